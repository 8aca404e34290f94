// The windows beside the game keep their state without a display: what code
// sets on a widget reads back, keys reach the window's handlers and its
// default and cancel buttons, greyed items do nothing. And text in fonts of
// other character sets, checked against Python's code pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/Platform_Charset.h"
#include "platform/Platform_Widgets.h"
#include "tests/support/Test_Run.h"

namespace {

TEST(Widgets, GridRowsCellsAndSelection) {
    TGridView g;
    g.SetColumns({"Expression", "Value"});
    EXPECT_EQ(g.ColumnTitle(1), "Value");
    EXPECT_EQ(g.ColumnTitle(2), "");
    EXPECT_EQ(g.SelectedRow(), -1);
    g.SetRowCount(3);
    g.SetCell(1, 2, "v");
    g.SetCell(5, 2, "ignored");
    g.SetCell(0, 3, "ignored");
    EXPECT_EQ(g.Cell(1, 2), "v");
    EXPECT_EQ(g.Cell(5, 2), "");
    g.SelectRow(7);
    EXPECT_EQ(g.SelectedRow(), 2);  // clamped to the rows there are
    g.SetRowCount(1);
    EXPECT_EQ(g.SelectedRow(), 0);
    EXPECT_EQ(g.Cell(1, 2), "");
}

TEST(Widgets, GreyedMenuItemsAndButtonsDoNothing) {
    int runs = 0, stops = 0;
    TMenuBar menu;
    const int m = menu.AddMenu("&Run");
    const int run = menu.AddItem(m, "&Run", "Ctrl+Alt+R", "Run", [&] { ++runs; });
    const int stop = menu.AddItem(m, "Stop", "Alt+F4", "Stop", [&] { ++stops; });
    EXPECT_EQ(menu.ItemShortcut(run), "Ctrl+Alt+R");
    menu.SetItemEnabled(run, false);
    menu.Activate(run);
    menu.Activate(stop);
    menu.Activate(99);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(menu.ItemEnabled(run));
    EXPECT_FALSE(menu.ItemEnabled(99));

    TToolBar bar;
    const int b = bar.AddButton("media-playback-start", "Run", "Run or resume the game", [&] { ++runs; });
    bar.AddSeparator();
    EXPECT_EQ(bar.ButtonCount(), 1);
    bar.SetButtonEnabled(b, false);
    bar.Click(b);
    EXPECT_EQ(runs, 0);
    bar.SetButtonEnabled(b, true);
    bar.Click(b);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(bar.ButtonHint(b), "Run or resume the game");
}

TEST(Widgets, KeysReachPreviewButtonsAndText) {
    TWindow w;
    TPushButton ok, cancel;
    ok.SetCaption("&OK");
    ok.SetDefault(true);
    ok.modalResult = TModalResult::Ok;
    cancel.isCancel = true;
    cancel.modalResult = TModalResult::Cancel;
    w.Place(ok, 10, 10, 75, 25);
    w.Place(cancel, 90, 10, 75, 25);
    std::string typed;
    std::vector<int> previewed;
    w.OnText = [&](const std::string& t) { typed += t; };
    w.OnKeyDown = [&](const TKeyEvent& k) {
        previewed.push_back(k.key);
        return k.key == 'Q';  // the preview takes Q
    };
    w.DeliverKey({'Q', 0, 'q'});
    w.DeliverKey({'A', kWidgetShift, 'A'});
    w.DeliverKey({0, 0, 0xE9});  // a key without a code still types its character
    EXPECT_EQ(typed, "A\xC3\xA9");
    w.DeliverKey({13, 0, 0});
    EXPECT_EQ(w.ModalResult(), TModalResult::Ok);
    w.DeliverKey({27, 0, 0});
    EXPECT_EQ(w.ModalResult(), TModalResult::Cancel);
    cancel.SetEnabled(false);
    w.SetModalResult(TModalResult::None);
    w.DeliverKey({27, 0, 0});
    EXPECT_EQ(w.ModalResult(), TModalResult::None);
    EXPECT_EQ(previewed, (std::vector<int>{'Q', 'A', 0, 13, 27, 27}));
}

TEST(Widgets, TextViewKeepsTextLinesAndPlace) {
    TTextView v;
    v.SetText("one\r\ntwo\r\nthree");
    EXPECT_EQ(v.Text(), "one\ntwo\nthree");
    EXPECT_EQ(v.LineCount(), 3);
    v.SetTopLine(9);
    EXPECT_EQ(v.TopLine(), 2);
    v.AppendLine("four");
    EXPECT_EQ(v.Text(), "one\ntwo\nthree\nfour\n");
    EXPECT_TRUE(v.CaretAtEnd());
    v.CaretToStart();
    EXPECT_FALSE(v.CaretAtEnd());
    v.Clear();
    v.AddParagraph(TAlignment::Center, 0, 0, {});
    v.AddRun("a", {});
    v.AddRun("b", TTextStyle{"Arial", 20, true});
    v.AddParagraph(TAlignment::Left, 10, 5, {});
    EXPECT_EQ(v.Text(), "ab\n");
}

// Each byte 0x80..0xFF, as the Windows-1252 character it reads as, shown in
// a font of another character set: the character Python's codec gives the
// byte, or the character itself where the code page has none.
TEST(Charset, EightBitTextInOtherCharacterSets) {
    const auto dir = testrun::ScratchDir("charset_codepages");
    const std::string script = (dir / "cp.py").string();
    {
        std::ofstream py(script);
        py << "import sys\n"
              "for cp in ['cp1250','cp1251','cp1253','cp1254','cp1255','cp1256','cp1257','cp874','cp437']:\n"
              "    out = []\n"
              "    for b in range(0x80, 0x100):\n"
              "        try: src = bytes([b]).decode('cp1252')\n"
              "        except UnicodeDecodeError: src = None\n"
              "        if src is None: continue\n"
              "        try: out.append(bytes([b]).decode(cp))\n"
              "        except UnicodeDecodeError: out.append(src)\n"
              "    sys.stdout.buffer.write((cp + ':' + ''.join(out) + '\\n').encode('utf-8'))\n";
    }
    const testrun::Result py = testrun::Run({"/usr/bin/python3", script}, dir);
    ASSERT_EQ(py.exitStatus, 0) << py.err;
    const std::map<std::string, int> sets = {{"cp1250", 238}, {"cp1251", 204}, {"cp1253", 161},
                                             {"cp1254", 162}, {"cp1255", 177}, {"cp1256", 178},
                                             {"cp1257", 186}, {"cp874", 222},  {"cp437", 255}};
    // The bytes as the Windows-1252 characters they read as (UTF-8).
    const testrun::Result ansi =
        testrun::Run({"/usr/bin/python3", "-c",
                      "import sys; sys.stdout.buffer.write(bytes([b for b in range(0x80, 0x100) if b not in "
                      "(0x81, 0x8d, 0x8f, 0x90, 0x9d)]).decode('cp1252').encode('utf-8'))"},
                     dir);
    ASSERT_EQ(ansi.exitStatus, 0) << ansi.err;
    const std::string& text = ansi.out;
    EXPECT_EQ(Charset_Apply(text, 0), text);
    EXPECT_EQ(Charset_Apply(text, 1), text);
    int checked = 0;
    for (const std::string& line : testrun::Lines(py.out)) {
        const std::size_t colon = line.find(':');
        const auto it = sets.find(line.substr(0, colon));
        ASSERT_NE(it, sets.end()) << line;
        EXPECT_EQ(Charset_Apply(text, it->second), line.substr(colon + 1)) << it->first;
        ++checked;
    }
    EXPECT_EQ(checked, 9);
    // Text that is not 8-bit stays; plain ASCII stays in every set.
    EXPECT_EQ(Charset_Apply("abc \xD0\x96", 204), "abc \xD0\x96");
    // A Shift-JIS pair (0x82 0xA0) is one character; the way back gives the bytes again.
    EXPECT_EQ(Charset_Apply("\xE2\x80\x9A\xC2\xA0", 128), "\xE3\x81\x82");
    EXPECT_EQ(Charset_Revert("\xE3\x81\x82", 128), "\xE2\x80\x9A\xC2\xA0");
    EXPECT_EQ(Charset_Revert(Charset_Apply(text, 204), 204), text);
}

}  // namespace
