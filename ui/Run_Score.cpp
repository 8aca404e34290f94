/*
 * Stores the high-score table in the registry and shows it in a form where a new entry types its
 * name. Score_Encode turns each rank's entry into a hex string under a per-game key, and
 * Score_ReadEntry reads it back, falling back to the empty-rank entry when the value is missing or
 * does not decode. Score_Add and Score_Clear are built on reading and writing single ranks.
 * Score_Show inserts the score with an empty name and fills the single lazily made TScoreForm from
 * the stored table. The key and text handlers let the player type into TScoreForm::typed, and the
 * typed name is then written back at the new rank.
 */
#include "ui/Run_Score.h"

#include <cstdio>
#include <memory>

#include "core/Runner_Form.h"
#include "graphics/Background_Class.h"
#include "graphics/Background_Main.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Registry.h"
#include "core/Support_Various.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Widgets.h"
#include "ui/Support_Message.h"
#include "ui/Support_Text.h"

// Read afresh by Fill and Score_Show at each showing, and by Score_ReadEntry for the empty-rank
// name, so changes take effect the next time these run.
RScoreSettings ScoreSettings;

namespace {

constexpr int kRanks = 10;

// Advances the 32-bit state, wrapping modulo 2^32, and returns its top byte; encoding and decoding
// must call it once per byte in the same order for the XOR to cancel.
uint8_t NextKey(uint32_t& seed) {
    seed = seed * 134775813u + 1u;
    return static_cast<uint8_t>(seed >> 24);
}

// Game 7, rank 3 gives the seed 7003; a negative id wraps through uint32_t.
uint32_t Seed(int32_t gameId, int rank) { return static_cast<uint32_t>(gameId) * 1000u + static_cast<uint32_t>(rank); }

// Appends v least-significant byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void PutInt(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads four bytes from at as little-endian; the caller must make sure that at + 4 <= in.size().
uint32_t GetInt(const std::string& in, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

// Only upper-case hex digits count, matching what Score_Encode writes, so lower-case text fails to
// decode.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Score_Encode(int32_t gameId, int rank, const RScoreEntry& entry) {
    std::string raw;
    PutInt(raw, static_cast<uint32_t>(entry.score));
    // The record is 8 header bytes plus the name, and each byte becomes two hex digits: the name
    // "Ann" gives 11 bytes and 22 characters.
    PutInt(raw, static_cast<uint32_t>(entry.name.size()));
    raw += entry.name;
    uint32_t seed = Seed(gameId, rank);
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(raw.size() * 2);
    for (char c : raw) {
        const uint8_t b = static_cast<uint8_t>(c) ^ NextKey(seed);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool Score_Decode(int32_t gameId, int rank, const std::string& text, RScoreEntry& entry) {
    // Sixteen characters is the 8-byte header with an empty name; odd-length or shorter text
    // cannot be a record.
    if (text.size() % 2 != 0 || text.size() < 16) return false;
    uint32_t seed = Seed(gameId, rank);
    std::string raw;
    raw.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        raw.push_back(static_cast<char>((hi << 4 | lo) ^ NextKey(seed)));
    }
    // The stored name length must equal the bytes after the header; text scrambled for another
    // game or rank decodes to different bytes and is turned away here unless the length happens to
    // match.
    const uint32_t length = GetInt(raw, 4);
    if (length != raw.size() - 8) return false;
    entry.score = static_cast<int32_t>(GetInt(raw, 0));
    entry.name = raw.substr(8);
    return true;
}

std::string Score_Key() { return "\\Software\\Vantrel\\Scores\\" + std::to_string(Game_Id); }

RScoreEntry Score_ReadEntry(int rank) {
    // Every early return gives the empty-rank name with score 0.
    RScoreEntry entry{ScoreSettings.nobody, 0};
    if (rank < 1 || rank > kRanks) return entry;
    auto value = Registry_ReadValue(TRegistryRoot::CurrentUser, Score_Key(), "Rank" + std::to_string(rank));
    // A value of any kind other than string is treated as missing.
    if (!value || value->kind != RRegistryValue::Kind::String) return entry;
    RScoreEntry stored;
    if (Score_Decode(Game_Id, rank, value->data, stored)) entry = stored;
    return entry;
}

std::string Score_GetName(int rank) { return Score_ReadEntry(rank).name; }
int Score_GetValue(int rank) { return Score_ReadEntry(rank).score; }

void Score_WriteEntry(int rank, const std::string& name, int score) {
    // Ranks outside 1 to 10 are ignored without writing anything.
    if (rank < 1 || rank > kRanks) return;
    Registry_WriteValue(TRegistryRoot::CurrentUser, Score_Key(), "Rank" + std::to_string(rank),
                        RRegistryValue::String(Score_Encode(Game_Id, rank, {name, score})));
}

void Score_Clear() {
    for (int r = 1; r <= kRanks; ++r) Score_WriteEntry(r, ScoreSettings.nobody, 0);
}

int Score_Add(const std::string& name, int score) {
    // Index 0 stays unused so that array indices match ranks 1 to 10.
    RScoreEntry table[kRanks + 1];
    for (int r = 1; r <= kRanks; ++r) table[r] = Score_ReadEntry(r);
    int at = -1;
    // The first rank with a strictly lower score wins, so an equal score goes below the existing
    // ones: with 500, 300, 300, 100 on top, a new 300 lands at rank 4.
    for (int r = 1; r <= kRanks && at < 0; ++r)
        if (table[r].score < score) at = r;
    if (at < 0) return -1;
    // The shift writes from the copy read above, moving rank 9 to 10 first, and the old rank 10 is
    // dropped.
    for (int r = kRanks - 1; r >= at; --r) Score_WriteEntry(r + 1, table[r].name, table[r].score);
    Score_WriteEntry(at, name, score);
    return at;
}

bool Score_TypeKey(std::string& name, uint32_t character) {
    // Escape (27) and Enter (13) leave the name unchanged and report that the form closes.
    if (character == 27 || character == 13) return false;
    if (character == 8) {
        // Removes the whole last UTF-8 character.
        while (!name.empty()) {
            const unsigned char c = static_cast<unsigned char>(name.back());
            name.pop_back();
            // Continuation bytes have the form 10xxxxxx, so popping stops right after the lead
            // byte: "é" (C3 A9) pops A9, then C3, then stops.
            if ((c & 0xC0) != 0x80) break;
        }
    } else if (character >= 32) {
        String_AppendUtf8(name, static_cast<char32_t>(character));
    }
    return true;
}

namespace {

// Draws a picture stretched over the whole box.
void Stretch(TBitmap& dst, const TBitmap& src) {
    if (src.Empty()) return;
    for (int y = 0; y < dst.height; ++y) {
        // Each destination pixel takes the source pixel at index y * src.height / dst.height, and
        // likewise for x; the products are computed in long long, and the alpha is forced opaque.
        const int sy = static_cast<int>(static_cast<long long>(y) * src.height / dst.height);
        for (int x = 0; x < dst.width; ++x)
            dst.At(x, y) =
                src.At(static_cast<int>(static_cast<long long>(x) * src.width / dst.width), sy) | 0xFF000000u;
    }
}

struct TScoreForm {
    TWindow form;
    TPaintBox back;
    TBitmap backPicture;
    TTextLabel closeLabel;
    TTextLabel rank[kRanks + 1];
    TTextLabel name[kRanks + 1];
    TTextLabel score[kRanks + 1];
    // Stays at -1 while no new score is being named; otherwise it holds the rank from Score_Add,
    // which gates text input and the highlighted row.
    int newRank = -1;
    std::string typed;

    TScoreForm() {
        form.SetClientSize(360, 400);
        form.SetStayOnTop(true);
        back.OnPaint = [this](TBitmap& b) { Stretch(b, backPicture); };
        back.SetVisible(false);
        back.SetName("BackImage");
        form.Place(back, 0, 0, 360, 400);
        auto label = [this](TTextLabel& lab, const std::string& id, int l, int t, int w, int h, TAlignment align) {
            lab.SetAlignment(align);
            lab.SetVerticalCenter(true);
            lab.SetName(id);
            form.Place(lab, l, t, w, h);
        };
        for (int r = 1; r <= kRanks; ++r) {
            // Rows start at 48 and are 32 pixels apart, so rank 10 sits at 48 + 32 * 9 = 336.
            const int top = 48 + 32 * (r - 1);
            label(rank[r], "Rank" + std::to_string(r), 8, top, 33, 25, TAlignment::Right);
            label(name[r], "Name" + std::to_string(r), 48, top, 209, 25, TAlignment::Left);
            label(score[r], "Score" + std::to_string(r), 264, top, 73, 25, TAlignment::Right);
        }
        label(closeLabel, "CloseLabel", 112, 376, 240, 20, TAlignment::Left);
        closeLabel.SetVerticalCenter(false);
        form.OnKeyDown = [this](const TKeyEvent& k) {
            // Only Escape, Enter and Backspace are handled as keys, while printable characters
            // arrive through OnText; Escape and Enter close the form even when no rank is new.
            if (k.key == 27 || k.key == 13 || k.key == 8) {
                if (!Score_TypeKey(typed, static_cast<uint32_t>(k.key))) form.SetModalResult(TModalResult::Ok);
                ShowTyped();
                return true;
            }
            return false;
        };
        form.OnText = [this](const std::string& utf8) {
            // Text is ignored unless a new rank is being named, and each UTF-8 code point goes
            // through Score_TypeKey one at a time.
            if (newRank < 0) return;
            std::size_t pos = 0;
            while (pos < utf8.size()) Score_TypeKey(typed, Font_NextCodepoint(utf8, pos));
            ShowTyped();
        };
    }

    void ShowTyped() {
        // The bar after the typed text marks the insertion point, and it is shown only on a new
        // rank's row.
        if (newRank < 1) return;
        name[newRank].SetText(typed + "|");
    }

    // What FormShow puts on the form.
    void Fill() {
        const RScoreSettings& s = ScoreSettings;
        form.SetColor(Text_SwapRB(s.formColor));
        bool shown = false;
        // The background is used only when it exists, has a positive size and yields a bitmap;
        // otherwise the picture box stays hidden and the form colour shows through.
        if (CBackground* b = Background_Get(s.background); b && b->Width() > 0 && b->Height() > 0) {
            if (auto bmp = b->Bitmap().CreateBitmap()) {
                backPicture = std::move(*bmp);
                shown = true;
            }
        }
        back.SetVisible(shown);
        back.Invalidate();
        form.SetCaption(s.caption);
        TFontSpec font;
        font.family = s.fontName;
        font.size = s.fontSize;
        // fontStyle 1 or 3 sets bold and 2 or 3 sets italic, so 3 gives both.
        font.bold = s.fontStyle == 1 || s.fontStyle == 3;
        font.italic = s.fontStyle == 2 || s.fontStyle == 3;
        font.color = Text_SwapRB(s.otherColor);
        // The close hint keeps its own font and takes only the colour.
        TFontSpec hint;
        hint.size = 8;
        hint.family = "MS Sans Serif";
        hint.color = font.color;
        closeLabel.SetFont(hint);
        closeLabel.SetText(s.escape);
        for (int r = 1; r <= kRanks; ++r) {
            const RScoreEntry e = Score_ReadEntry(r);
            TFontSpec f = font;
            // The new rank's row uses newColor, and every other row uses otherColor.
            if (r == newRank) f.color = Text_SwapRB(s.newColor);
            for (TTextLabel* l : {&rank[r], &name[r], &score[r]}) l->SetFont(f);
            rank[r].SetText(std::to_string(r) + ".");
            name[r].SetText(e.name);
            score[r].SetText(std::to_string(e.score));
        }
        // typed is cleared so that each showing starts with an empty name, and the new row shows
        // only the bar.
        typed.clear();
        ShowTyped();
    }
};

TScoreForm& Form() {
    static std::unique_ptr<TScoreForm> f = std::make_unique<TScoreForm>();
    return *f;
}

}  // namespace

TWindow& Score_Form() { return Form().form; }

// Out-of-range ranks give an empty string instead of indexing the label arrays.
std::string Score_ShownName(int rank) { return rank >= 1 && rank <= kRanks ? Form().name[rank].Text() : ""; }

TFontSpec Score_ShownFont(int rank) {
    return rank >= 1 && rank <= kRanks ? Form().name[rank].Font() : Form().closeLabel.Font();
}

void Score_Show(int score) {
    TScoreForm& f = Form();
    // The score is stored with an empty name first, so the table that Fill reads already shows it
    // at its rank.
    f.newRank = Score_Add("", score);
    f.form.SetBorderStyle(ScoreSettings.border ? TBorderStyle::Dialog : TBorderStyle::None);
    f.form.CenterOnScreen();
    f.Fill();
    std::optional<std::string> scripted;
    // A scripted answer is taken only when the score entered the table; otherwise none is used up.
    if (f.newRank > 0) scripted = Dialog_NextScriptedAnswer();
    if (scripted) {
        // Answered, it prints its line as an answered message box does.
        Dialog_ReportLine(ScoreSettings.caption);
        f.typed = *scripted;
    } else if (Dialog_HaveDisplay()) {
        f.form.ShowModal();
    } else {
        Dialog_ReportLine(ScoreSettings.caption);
    }
    // The typed name is written over the inserted entry, keeping the score read back from that
    // rank; when the score entered no rank, nothing is written.
    if (f.newRank > 0) Score_WriteEntry(f.newRank, f.typed, Score_GetValue(f.newRank));
    // Reset so that text input is ignored until the next Score_Show.
    f.newRank = -1;
}
