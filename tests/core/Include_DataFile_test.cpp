// Included files: the record and the section, the start-up export by action,
// what is removed at the end, and names that would leave their folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/DataNew_Class.h"
#include "core/DataNew_Main.h"
#include "core/Option_Main.h"
#include "core/Support_File.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

// Tests switch this global on, and TearDown sets it back to false so secure mode never carries
// over into the next test.
extern bool SecureMode;

namespace fs = std::filesystem;

namespace {

// By default a record describes "f.txt", existing and stored with the 4-byte content "data",
// action 2, no export folder, no overwrite, content freed after export and the file removed at the
// end. Each test changes only the fields it checks.
struct RRecord {
    std::string filename = "f.txt";
    bool exists = true, store = true;
    std::string content = "data";
    int action = 2;
    std::string exportdir;
    bool overwrite = false, freedata = true, removeend = true;
};

// Writes the fields in record order: version, name, original name ("orig/" plus the name), exists,
// size, stored, the content stream only when the file both exists and is stored, action, export
// folder, then the three flags. The size is written even when no content follows. The position is
// reset to 0 so the stream can be loaded at once.
CStream Record(const RRecord& r, int version = 800) {
    CStream s;
    s.WriteInteger(version);
    s.WriteString(r.filename);
    s.WriteString("orig/" + r.filename);
    s.WriteBoolean(r.exists);
    s.WriteInteger(static_cast<int32_t>(r.content.size()));
    s.WriteBoolean(r.store);
    if (r.exists && r.store) s.WriteStream(CStream(std::vector<uint8_t>(r.content.begin(), r.content.end())));
    s.WriteInteger(r.action);
    s.WriteString(r.exportdir);
    s.WriteBoolean(r.overwrite);
    s.WriteBoolean(r.freedata);
    s.WriteBoolean(r.removeend);
    s.SetPosition(0);
    return s;
}

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The file is opened in binary mode, so its bytes are exactly the text.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct IncludeTest : ::testing::Test {
    fs::path dir;
    std::optional<testrun::InFolder> in;
    // Each test runs in dir/run, a new scratch folder. Names relative to the working folder land
    // there, and dir itself stands for what lies outside it, such as up.txt or outside.txt. Errors
    // are neither shown nor logged, but Error_Last still records them.
    void SetUp() override {
        testrun::ResetRuntime();
        Option_SetDefaults();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        SecureMode = false;
        dir = testrun::ScratchDir();
        fs::create_directories(dir / "run");
        in.emplace(dir / "run");
    }
    void TearDown() override {
        SecureMode = false;
        in.reset();
        testrun::ResetRuntime();
    }
    // Loads a version-800 record; a failed load is reported but the file is still returned.
    std::unique_ptr<CDataFile> File(const RRecord& r) {
        auto f = std::make_unique<CDataFile>();
        CStream s = Record(r);
        EXPECT_TRUE(f->LoadFromStream(s));
        return f;
    }
};

TEST_F(IncludeTest, SectionAndRecord) {
    CStream s;
    // A section holds its own version 800, the record count, then each record as a counted stream.
    s.WriteInteger(800);
    s.WriteInteger(2);
    RRecord a;
    a.filename = "a.txt";
    RRecord b;
    b.filename = "b.txt";
    b.exists = false;
    s.WriteStreamC(Record(a));
    s.WriteStreamC(Record(b));
    s.SetPosition(0);
    ASSERT_TRUE(DataFile_LoadAll(s));
    EXPECT_EQ(DataFile_Count(), 2);
    EXPECT_EQ(DataFile_Find("b.txt"), 1);
    // Find matches names case-sensitively, and Get returns null for any index outside 0 to Count -
    // 1.
    EXPECT_EQ(DataFile_Find("B.txt"), -1);
    EXPECT_EQ(DataFile_Get(2), nullptr);
    EXPECT_EQ(DataFile_Get(-1), nullptr);
    CDataFile* f = DataFile_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->s_origname, "orig/a.txt");
    // Four bytes, the default content "data".
    EXPECT_EQ(f->s_data.Size(), 4);
    EXPECT_FALSE(DataFile_Get(1)->s_exists);

    // A copy takes the content only from a file that exists and is stored.
    CDataFile copy;
    copy.Assign(*f);
    EXPECT_EQ(copy.s_data.Size(), 4);
    EXPECT_EQ(copy.s_filename, "a.txt");

    // Wrong versions and counts beyond the data.
    CStream bad;
    bad.WriteInteger(800);
    bad.WriteInteger(1);
    // A single record with version 801 fails the whole load and leaves no files counted.
    bad.WriteStreamC(Record(a, 801));
    bad.SetPosition(0);
    EXPECT_FALSE(DataFile_LoadAll(bad));
    EXPECT_EQ(DataFile_Count(), 0);
    CStream huge;
    huge.WriteInteger(800);
    // A count far beyond the data throws EReadError rather than returning false, and so does -1.
    huge.WriteInteger(0x7FFFFFFF);
    huge.SetPosition(0);
    EXPECT_THROW(DataFile_LoadAll(huge), EReadError);
    CStream negative;
    negative.WriteInteger(800);
    negative.WriteInteger(-1);
    negative.SetPosition(0);
    EXPECT_THROW(DataFile_LoadAll(negative), EReadError);
    CStream version;
    // A section version of 700 is refused with false.
    version.WriteInteger(700);
    version.WriteInteger(0);
    version.SetPosition(0);
    EXPECT_FALSE(DataFile_LoadAll(version));
}

// A file the player had before the run is neither overwritten nor deleted.
TEST_F(IncludeTest, ExistingFileIsKeptAndNotRemoved) {
    WriteText("f.txt", "mine");
    auto f = File({});
    // Without overwrite, an existing file makes Prepare fail, so Remove fails too and the player's
    // text stays.
    EXPECT_FALSE(f->Prepare());
    EXPECT_EQ(ReadText("f.txt"), "mine");
    EXPECT_FALSE(f->Remove());
    EXPECT_EQ(ReadText("f.txt"), "mine");
}

TEST_F(IncludeTest, WrittenFileIsRemovedAtTheEnd) {
    RRecord r;
    // With overwrite, "old" is replaced by "data", and since removeend is set, Remove deletes the
    // file.
    r.overwrite = true;
    WriteText("f.txt", "old");
    auto f = File(r);
    EXPECT_TRUE(f->Prepare());
    EXPECT_EQ(ReadText("f.txt"), "data");
    EXPECT_TRUE(f->Remove());
    EXPECT_FALSE(fs::exists("f.txt"));

    RRecord keep;
    keep.filename = "k.txt";
    // With removeend off, Remove still succeeds but leaves the file in place.
    keep.removeend = false;
    auto k = File(keep);
    EXPECT_TRUE(k->Prepare());
    EXPECT_TRUE(k->Remove());
    EXPECT_TRUE(fs::exists("k.txt"));
}

TEST_F(IncludeTest, FreedDataCannotBeExportedAgain) {
    auto f = File({});
    // freedata is on by default, so once exported the content is released and a second export
    // writes nothing.
    EXPECT_TRUE(f->Prepare());
    EXPECT_FALSE(f->s_exists);
    EXPECT_FALSE(f->ExportIt((dir / "again.txt").string()));
    EXPECT_FALSE(fs::exists(dir / "again.txt"));

    RRecord r;
    r.filename = "g.txt";
    // With freedata off, the content survives export until Discard releases it.
    r.freedata = false;
    auto g = File(r);
    EXPECT_TRUE(g->Prepare());
    EXPECT_TRUE(g->ExportIt((dir / "again.txt").string()));
    g->Discard();
    EXPECT_FALSE(g->s_exists);
}

TEST_F(IncludeTest, ExportActions) {
    RRecord none;
    // Action 0 succeeds without writing anything; the loop below finds no f.txt.
    none.action = 0;
    EXPECT_TRUE(File(none)->Prepare());
    RRecord missing;
    missing.exists = false;
    EXPECT_FALSE(File(missing)->Prepare());
    // An unknown action writes nothing, but the content is still released.
    for (int action : {4, -1}) {
        RRecord odd;
        odd.action = action;
        auto o = File(odd);
        // Actions 4 and -1 make Prepare fail while still releasing the content.
        EXPECT_FALSE(o->Prepare()) << action;
        EXPECT_FALSE(o->s_exists) << action;
        EXPECT_FALSE(fs::exists("f.txt")) << action;
    }

    // Existing but not stored: an empty file.
    RRecord empty;
    empty.filename = "empty.txt";
    // A file that exists but is not stored is written as an empty file, though its recorded size
    // is 4.
    empty.store = false;
    EXPECT_TRUE(File(empty)->Prepare());
    EXPECT_EQ(fs::file_size("empty.txt"), 0u);

    // Into a named folder, made with its parents; a folder in the file's
    // name is not made (as for the working folder), so that file fails.
    RRecord named;
    named.filename = "n.txt";
    // Action 3 writes into exportdir, creating the folder and its parents.
    named.action = 3;
    named.exportdir = (dir / "out" / "deep").string();
    auto n = File(named);
    EXPECT_TRUE(n->Prepare());
    EXPECT_EQ(ReadText(dir / "out" / "deep" / "n.txt"), "data");
    EXPECT_TRUE(n->Remove());
    EXPECT_FALSE(fs::exists(dir / "out" / "deep" / "n.txt"));
    RRecord nested = named;
    // A backslash counts as a folder separator, and that folder is not created, so the export
    // fails until it exists.
    nested.filename = "sub\\n.txt";
    EXPECT_FALSE(File(nested)->Prepare());
    EXPECT_FALSE(fs::exists(dir / "out" / "deep" / "sub"));
    fs::create_directories(dir / "out" / "deep" / "sub");
    EXPECT_TRUE(File(nested)->Prepare());
    EXPECT_EQ(ReadText(dir / "out" / "deep" / "sub" / "n.txt"), "data");
    RRecord working;
    // A folder in the name fails in the working folder too, and "sub" is not created.
    working.filename = "sub/w.txt";
    EXPECT_FALSE(File(working)->Prepare());
    EXPECT_FALSE(fs::exists("sub"));

    // Into the run's temporary folder.
    ASSERT_TRUE(File_MakeTempDirectory((dir / "tmp").string()));
    RRecord temp;
    temp.filename = "t.txt";
    // Action 1 writes into the folder File_MakeTempDirectory made, which is deleted afterwards.
    temp.action = 1;
    auto t = File(temp);
    EXPECT_TRUE(t->Prepare());
    EXPECT_EQ(ReadText(fs::path(File_TempDirectory()) / "t.txt"), "data");
    File_DeleteTempDirectory();
}

TEST_F(IncludeTest, NamesNeverLeaveTheirFolder) {
    // Parent steps, a drive prefix, an absolute path and a bare ".." are refused, even with
    // overwrite, both in the working folder and in a named export folder.
    for (const char* name : {"..\\up.txt", "../up.txt", "a/../../up.txt", "c:up.txt", "/tmp/abs.txt", ".."}) {
        RRecord r;
        r.filename = name;
        r.overwrite = true;
        EXPECT_FALSE(File(r)->Prepare()) << name;
        RRecord d = r;
        d.action = 3;
        d.exportdir = (dir / "out").string();
        EXPECT_FALSE(File(d)->Prepare()) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    // /tmp/abs.txt may already exist, so the check is only that it does not hold "data".
    EXPECT_FALSE(fs::exists("/tmp/abs.txt") && ReadText("/tmp/abs.txt") == "data");
    // A link in the folder that points outside is not written through.
    WriteText(dir / "outside.txt", "outside");
    // The link is named link.txt inside the run folder and points to outside.txt in dir.
    fs::create_symlink(dir / "outside.txt", "link.txt");
    RRecord link;
    link.filename = "link.txt";
    link.overwrite = true;
    EXPECT_FALSE(File(link)->Prepare());
    EXPECT_EQ(ReadText(dir / "outside.txt"), "outside");
    EXPECT_EQ(Error_Last, "");  // silent outside secure mode
}

TEST_F(IncludeTest, SecureModeRefusesFoldersWithAnError) {
    SecureMode = true;
    // In secure mode any folder part, drive prefix or ".." is refused with an error naming the
    // file. The check happens before export, so the content is kept and Remove fails.
    for (const char* name : {"a/b.txt", "a\\b.txt", "c:b.txt", ".."}) {
        Error_Last.clear();
        RRecord r;
        r.filename = name;
        auto f = File(r);
        EXPECT_FALSE(f->Prepare()) << name;
        EXPECT_NE(Error_Last.find(std::string("In secure mode you cannot export a data file to ") + name),
                  std::string::npos)
            << Error_Last;
        EXPECT_TRUE(f->s_exists);  // refused before anything was released
        EXPECT_FALSE(f->Remove());
    }
    Error_Last.clear();
    RRecord d;
    d.action = 3;
    d.exportdir = (dir / "out").string();
    // A named export folder is refused with its own message, and the folder is not created.
    EXPECT_FALSE(File(d)->Prepare());
    EXPECT_NE(Error_Last.find("In secure mode you cannot export a data file to an indicated directory."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out"));
    // A bare name still works.
    RRecord plain;
    // ".." inside a plain name is accepted, so the check applies to path parts rather than to the
    // characters.
    plain.filename = "plain..txt";
    EXPECT_TRUE(File(plain)->Prepare());
}

}  // namespace
