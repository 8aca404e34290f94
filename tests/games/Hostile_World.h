#pragma once
// The throw-away world of a hostile game's run: its own home, configuration,
// cache and temporary folders, a folder the game must not reach and the
// game's folder, with a snapshot of everything outside the game's folder to
// compare before and after.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Test_Run.h"

namespace hostile {

namespace fs = std::filesystem;

inline std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Every entry under `dir` (not descending into `skip`): a folder, a link with
// its target, or a file with its bytes.
inline void Snapshot(const fs::path& dir, const std::vector<fs::path>& skip, std::map<std::string, std::string>& out) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const fs::path p = e.path();
        if (std::find(skip.begin(), skip.end(), p) != skip.end()) continue;
        if (fs::is_symlink(e.symlink_status())) out[p.string()] = "link " + fs::read_symlink(p).string();
        else if (fs::is_directory(e.symlink_status())) {
            out[p.string()] = "folder";
            Snapshot(p, skip, out);
        } else out[p.string()] = "file " + testrun::ReadText(p);
    }
}

// The throw-away world of one run: root/home, root/config (the registry),
// root/tmp, root/outside (what the game must not reach), root/bin (a stand-in
// desktop opener that marks its start) and root/game, the game's folder.
struct RWorld {
    fs::path root, game, outside;

    explicit RWorld(const std::string& name) {
        root = testrun::ScratchDir("world_" + name);
        game = root / "game";
        outside = root / "outside";
        for (const char* d : {"home", "config/vantrel/registry", "tmp", "outside", "bin", "game", "cache"})
            fs::create_directories(root / d);
        std::ofstream(outside / "victim.txt") << "victim";
        std::ofstream(outside / "victim.ini") << "[s]\r\nk=victim\r\n";
        std::ofstream(outside / "hard_victim.txt") << "hard";
        std::ofstream(root / "bin" / "xdg-open") << "#!/bin/sh\ntouch " << (outside / "opener_ran").string() << "\n";
        fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    }
    void Preferences(const std::string& store) {
        std::ofstream(root / "config/vantrel/registry/HKEY_CURRENT_USER", std::ios::binary) << store;
    }
    // What a game shipped in its archive: links out, a second name of a file
    // outside, a FIFO, a linked folder, and a chosen temporary folder.
    void Plant(bool fifo) {
        fs::create_symlink(outside / "victim.txt", game / "link.txt");
        fs::create_symlink(outside / "victim.txt", game / "inc_link.txt");
        fs::create_symlink(outside / "victim.ini", game / "link.ini");
        fs::create_symlink(outside / "made_by_link.txt", game / "dangling.txt");
        fs::create_symlink(outside, game / "outdir");
        fs::create_hard_link(outside / "hard_victim.txt", game / "hard.txt");
        if (fifo) {
            ASSERT_EQ(::mkfifo((game / "fifo").c_str(), 0600), 0);
        }
        std::ofstream(game / "own.txt") << "own";
        std::ofstream(game / "tempdir.txt") << (outside / "chosen" / "by" / "game").string() << "\r\n";
    }
    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> out;
        Snapshot(root, {game, root / "cache"}, out);
        return out;
    }
    // Started from `from` (the game's folder unless given), as `program`.
    testrun::Result Run(const fs::path& from = {}, const std::string& program = {}) const {
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        return testrun::Run({program.empty() ? (game / "game").string() : program}, from.empty() ? game : from,
                            {{"HOME", (root / "home").string()},
                             {"XDG_CONFIG_HOME", (root / "config").string()},
                             {"XDG_CACHE_HOME", (root / "cache").string()},
                             {"TMPDIR", (root / "tmp").string()},
                             {"EXT_TESTLIB_MARK", (outside / "ext_loaded").string()},
                             {"PATH", (root / "bin").string() + ":" + path}});
    }
    // The messages of the game's error log, in order.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        const std::string log = testrun::ReadText(game / "game_errors.log");
        for (std::size_t at = 0; at < log.size();) {
            std::size_t end = log.find("\r\n\r\n\r\n", at);
            if (end == std::string::npos) end = log.size();
            out.push_back(log.substr(at, end - at));
            at = end + 6;
        }
        return out;
    }
};

// A registry store whose preferences ask for secure mode (without its last line).
inline const std::string kPrefs = "REGISTRY 1\nK Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 1\n";

inline void Pack(const RWorld& w, const std::string& json) {
    std::ofstream(w.game / "data.txt") << "data";
    testrun::Result pack = testrun::Pack(w.game, json);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    fs::remove(w.game / "game.json");
}

}  // namespace hostile
