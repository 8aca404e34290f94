/*
 * Checks the file layer against a small scratch tree that SetUp builds under testrun::ScratchDir()
 * before each test. FS_MapPath turns backslashed or wrongly cased paths into the spelling on disk.
 * The create, list, read, write, copy, rename and delete calls report success as booleans or
 * optionals. FS_Stat, FS_DeleteTree and FS_IsWithin treat symbolic links as links, not as their
 * targets. FS_OpenConfined and the calls that take a root folder refuse any path that would lead
 * outside that folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Platform_File.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Each test gets the same layout: Data/Levels with one file, two names in Data that differ only in
// case, and a sibling data2 holding x.txt, which the link tests use as the outside target.
class FileTest : public ::testing::Test {
protected:
    // The directories are made first because Touch writes through std::ofstream, which does not
    // create missing parent folders.
    void SetUp() override {
        root = testrun::ScratchDir().string();
        fs::create_directories(root + "/Data/Levels");
        fs::create_directories(root + "/data2");
        Touch("Data/Levels/Level1.TXT", "one");
        Touch("Data/readme.txt", "r");
        Touch("data2/x.txt", "x");
        // Two names that differ only in case.
        Touch("Data/Twin.txt", "upper");
        // Both twin names must exist as separate files, because the listing and mapping cases
        // expect both spellings.
        Touch("Data/twin.txt", "lower");
    }
    // Writes text to a path relative to root. The temporary stream closes at the end of the
    // statement, so the file is complete before the next line runs.
    void Touch(const std::string& rel, const std::string& text) { std::ofstream(root + "/" + rel) << text; }
    // Absolute scratch folder kept as a string, so paths can be built by plain concatenation.
    std::string root;
};

TEST_F(FileTest, MapPathTurnsBackslashesAndMatchesComponentsWithoutCase) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\\Data\\Levels\\Level1.TXT", "/Data/Levels/Level1.TXT"},  // exact after the separators
        {"\\DATA\\levels\\level1.txt", "/Data/Levels/Level1.TXT"},  // every component by case
        {"/data/README.TXT", "/Data/readme.txt"},
        {"/DATA2/X.TXT", "/data2/x.txt"},
        {"/data/twin.txt", "/Data/twin.txt"},              // the exact spelling wins
        {"/data/TWIN.TXT", "/Data/Twin.txt"},              // else the first in byte order
        {"/data/levels/New.txt", "/Data/Levels/New.txt"},  // a file to be made keeps its name
        {"/data/NewDir/Sub/f.txt", "/Data/NewDir/Sub/f.txt"},
        {"/data//levels/", "/Data/Levels/"},
        {"/data/readme.txt/more", "/Data/readme.txt/more"},
    };
    // Each input is prefixed with root, and root comes back unchanged; only the components below
    // it are matched without case.
    for (const Case& c : cases) EXPECT_EQ(FS_MapPath(root + c.in), root + c.out) << c.in;
    // An empty path maps to an empty string, not to the current directory.
    EXPECT_EQ(FS_MapPath(""), "");

    // Relative paths are mapped against the current directory and stay relative.
    std::string cwd = FS_CurrentDirectory();
    // The current directory belongs to the whole process, so it is set back to cwd at the end for
    // the other tests.
    ASSERT_TRUE(FS_SetCurrentDirectory(root));
    // Only existing components are matched: data and LEVELS take the spelling found on disk.
    EXPECT_EQ(FS_MapPath("data\\LEVELS\\level1.txt"), "Data/Levels/Level1.TXT");
    // The leading dot component is kept as it is, and only the components after it are matched.
    EXPECT_EQ(FS_MapPath(".\\DATA2\\x.TXT"), "./data2/x.txt");
    // Nothing by these names exists, so only the separators change.
    EXPECT_EQ(FS_MapPath("nothing\\here"), "nothing/here");
    ASSERT_TRUE(FS_SetCurrentDirectory(cwd));
}

TEST_F(FileTest, CreateListDeleteAndCopy) {
    EXPECT_TRUE(FS_DirectoryExists(root + "/Data"));
    EXPECT_FALSE(FS_FileExists(root + "/Data"));
    EXPECT_TRUE(FS_FileExists(root + "/Data/readme.txt"));
    EXPECT_FALSE(FS_DirectoryExists(root + "/Data/readme.txt"));

    EXPECT_TRUE(FS_CreateDirectories(root + "/a/b/c"));
    EXPECT_TRUE(FS_CreateDirectories(root + "/a/b/c"));  // already there
    EXPECT_FALSE(FS_CreateDirectory(root + "/a"));       // exists
    // A regular file in the middle of the path makes creation fail.
    EXPECT_FALSE(FS_CreateDirectories(root + "/Data/readme.txt/x"));

    auto list = FS_List(root + "/Data");
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name);
    // Entries come in byte order, so the upper-case Twin.txt sorts before readme.txt. The dot
    // entries are not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"Levels", "Twin.txt", "readme.txt", "twin.txt"}));
    EXPECT_TRUE(list[0].isDirectory);
    // list[1] is Twin.txt, which holds the five bytes of "upper".
    EXPECT_EQ(list[1].size, 5u);
    EXPECT_TRUE(FS_List(root + "/missing").empty());

    auto bytes = FS_ReadFile(root + "/Data/Twin.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "upper");
    // The second argument is a byte limit. A five-byte file over a limit of 4 gives no value
    // rather than a truncated read.
    EXPECT_FALSE(FS_ReadFile(root + "/Data/Twin.txt", 4));  // over the limit
    EXPECT_FALSE(FS_ReadFile(root + "/Data"));
    EXPECT_FALSE(FS_ReadFile(root + "/missing"));

    EXPECT_TRUE(FS_WriteFile(root + "/w.bin", "abc", 3, true));
    // The final true asks for a whole-file write, so four bytes replace the earlier three instead
    // of being appended.
    EXPECT_TRUE(FS_WriteFile(root + "/w.bin", "defg", 4, true));
    EXPECT_EQ(FS_Stat(root + "/w.bin")->size, 4u);
    // Only four entries remain, so the whole-file writes left no temporary file behind.
    EXPECT_EQ(FS_List(root).size(), 4u);  // no temporary file left: Data, a, data2, w.bin

    EXPECT_TRUE(FS_CopyFile(root + "/w.bin", root + "/c.bin"));
    EXPECT_EQ(*FS_ReadFile(root + "/c.bin"), *FS_ReadFile(root + "/w.bin"));
    // Rename does not overwrite an existing target.
    EXPECT_FALSE(FS_Rename(root + "/w.bin", root + "/c.bin"));  // target exists
    EXPECT_TRUE(FS_Rename(root + "/w.bin", root + "/r.bin"));
    EXPECT_FALSE(FS_Exists(root + "/w.bin"));

    EXPECT_FALSE(FS_DeleteFile(root + "/a"));  // never a directory
    EXPECT_TRUE(FS_DeleteFile(root + "/r.bin"));
    EXPECT_FALSE(FS_DeleteFile(root + "/r.bin"));
    // Directory a still holds b/c, so removing it fails.
    EXPECT_FALSE(FS_RemoveDirectory(root + "/a"));  // not empty
}

TEST_F(FileTest, DeleteTreeRemovesLinksWithoutFollowingThem) {
    std::string outside = root + "/data2";
    std::string tree = root + "/tree";
    ASSERT_TRUE(FS_CreateDirectories(tree + "/sub"));
    // sub/link points at data2, so a delete that followed it would remove x.txt.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/x.txt").c_str(), (tree + "/filelink").c_str()), 0);
    // FS_Stat describes the link itself, not the file it points to.
    auto st = FS_Stat(tree + "/filelink");
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->isSymlink);
    EXPECT_FALSE(st->isDirectory);

    // A link to a directory is not a tree to delete.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/dirlink").c_str()), 0);
    // A tree root that is itself a link is refused, and nothing in data2 is touched.
    EXPECT_FALSE(FS_DeleteTree(root + "/dirlink"));
    EXPECT_TRUE(FS_FileExists(outside + "/x.txt"));

    EXPECT_TRUE(FS_DeleteTree(tree));
    EXPECT_FALSE(FS_Exists(tree));
    EXPECT_TRUE(FS_FileExists(outside + "/x.txt"));
}

TEST_F(FileTest, WithinComparesCanonicalPathsOnSeparators) {
    ASSERT_TRUE(FS_CreateDirectories(root + "/a"));
    ASSERT_TRUE(FS_CreateDirectories(root + "/ab"));
    // a/out points at the sibling ab, so a path through it reads as being under a but leads
    // outside.
    ASSERT_EQ(::symlink((root + "/ab").c_str(), (root + "/a/out").c_str()), 0);
    struct Case {
        std::string path;
        bool within;
    } cases[] = {
        {root + "/a", true},     {root + "/a/", true},       {root + "/a/x/y", true},
        {root + "/ab", false},   {root + "/ab/x", false},    {root + "/a/../ab", false},
        {root + "/a/./x", true}, {root + "/a/out/x", false},  // the link leads out
    };
    // Paths are compared after canonicalising. For example, a/../ab becomes ab, and ab starts with
    // the text of a but is not under it, so the match has to end on a separator.
    for (const Case& c : cases) EXPECT_EQ(FS_IsWithin(c.path, root + "/a"), c.within) << c.path;
    EXPECT_EQ(FS_DirName("a/b/c.txt"), "a/b");
    EXPECT_EQ(FS_DirName("c.txt"), ".");
    // A bare name has "." as its folder, and a file at the top level has "/".
    EXPECT_EQ(FS_DirName("/c.txt"), "/");
    EXPECT_EQ(FS_Join("a/", "b"), "a/b");
    // When the second part is absolute, FS_Join returns it alone.
    EXPECT_EQ(FS_Join("a", "/b"), "/b");
}

// Writes confined to a folder never leave it through what was planted there
// (links, a second name, a FIFO, a linked folder), and nothing outside is
// created or emptied on the way.
TEST_F(FileTest, ConfinedOpensStayInTheirFolder) {
    const std::string game = root + "/game", out = root + "/data2/x.txt";
    ASSERT_TRUE(FS_CreateDirectories(game));
    Touch("game/own.txt", "own");
    // A link inside game that points at the outside file out.
    ASSERT_EQ(::symlink(out.c_str(), (game + "/link").c_str()), 0);
    // A dangling link whose target, data2/new.txt, does not exist, so an open with O_CREAT that
    // followed it would create a file outside.
    ASSERT_EQ(::symlink((root + "/data2/new.txt").c_str(), (game + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/data2").c_str(), (game + "/dir").c_str()), 0);
    // A hard link shares out's inode, so writing to it would change out even though its path is
    // under game.
    ASSERT_EQ(::link(out.c_str(), (game + "/hard").c_str()), 0);
    // Opening a FIFO for writing blocks until a reader appears, so the open has to be refused, not
    // just tried.
    ASSERT_EQ(::mkfifo((game + "/fifo").c_str(), 0600), 0);
    // Only the plain file and a new name directly inside game may open. The folder itself, with or
    // without a trailing slash, is not a file.
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {game + "/own.txt", true},
        {game + "/fresh.txt", true},
        {game + "/link", false},
        {game + "/dangling", false},
        {game + "/dir/x.txt", false},
        {game + "/dir/made.txt", false},
        {game + "/hard", false},
        {game + "/fifo", false},
        {game + "/../data2/x.txt", false},
        {out, false},
        {game + "/", false},
        {game, false},
    };
    for (const auto& c : cases) {
        // O_TRUNC would empty any outside file the open reached, and the checks after the loop
        // show that none was emptied.
        const int fd = FS_OpenConfined(c.path, O_WRONLY | O_CREAT | O_TRUNC, game);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (fd >= 0) ::close(fd);
        // The false argument takes the write that goes straight to the path, not through a
        // temporary file, and it must obey the same confinement as the open.
        EXPECT_EQ(FS_WriteFile(c.path, "w", 1, false, game), c.opens) << c.path;
    }
    // own.txt was written twice with one byte each time, which leaves size 1.
    EXPECT_EQ(FS_Stat(game + "/own.txt")->size, 1u);
    EXPECT_EQ(*FS_ReadFile(out), std::vector<uint8_t>{'x'});
    // The dangling link and the linked folder created nothing in data2.
    EXPECT_FALSE(FS_Exists(root + "/data2/new.txt"));
    EXPECT_FALSE(FS_Exists(root + "/data2/made.txt"));
    // Copying onto a link that points outside is refused as well.
    EXPECT_FALSE(FS_CopyFile(game + "/own.txt", game + "/link", game));
    EXPECT_EQ(*FS_ReadFile(out), std::vector<uint8_t>{'x'});

    // A whole-file write through a temporary file replaces a link, never its target.
    EXPECT_TRUE(FS_WriteFile(game + "/link", "new", 3, true, game));
    // The temporary file was renamed over the link's name, so a regular file now stands there.
    EXPECT_FALSE(FS_Stat(game + "/link")->isSymlink);
    EXPECT_EQ(*FS_ReadFile(out), std::vector<uint8_t>{'x'});
    // A linked folder is still refused, because the temporary file would be made inside data2.
    EXPECT_FALSE(FS_WriteFile(game + "/dir/x.txt", "new", 3, true, game));

    // Without a root the links are followed as they always were; a copy onto
    // itself keeps the file.
    EXPECT_TRUE(FS_WriteFile(game + "/link", "y", 1));
    // Without a root, the write goes through the linked folder and changes out to "z".
    EXPECT_TRUE(FS_WriteFile(game + "/dir/x.txt", "z", 1));
    EXPECT_EQ(*FS_ReadFile(out), std::vector<uint8_t>{'z'});
    // hard is a second name for out, so this copy would be onto the same file. It fails and leaves
    // out holding "z".
    EXPECT_FALSE(FS_CopyFile(out, game + "/hard"));
    EXPECT_EQ(*FS_ReadFile(out), std::vector<uint8_t>{'z'});
}

}  // namespace
