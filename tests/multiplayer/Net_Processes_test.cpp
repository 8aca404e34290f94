// Games in separate runner processes playing together: on 127.0.0.1, three
// players whose host quits, and two that leave right after guaranteed sends;
// over a cable of two pseudo-terminals; and over two scripted modems. The
// game (tests/multiplayer/play) takes its part from the command line and
// writes what it saw to results_<name>.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "Net_TestLine.h"
#include "Net_TestSupport.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;
using namespace nettest;

namespace {

std::string PlayFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/multiplayer/play/" + name; }

// Packs the game once into `dir`.
fs::path PackPlay(const fs::path& dir) {
    std::string json =
        R"({"settings": {"showerrors": false, "logerrors": true}, "guid": "7a6b5c4d3e2f10011223344556677889",
  "scripts": [)";
    const char* scripts[] = {"scr_line", "scr_connect", "scr_find", "scr_wait_players", "scr_receive", "scr_wait_data"};
    for (std::size_t i = 0; i < std::size(scripts); ++i)
        json += std::string(i ? ", " : "") + "{\"name\": \"" + scripts[i] + "\", \"code_file\": \"" +
                PlayFile((std::string(scripts[i]) + ".txt").c_str()) + "\"}";
    json += R"(], "rooms": [{"name": "room_play", "width": 32, "height": 32, "speed": 60, "code_file": ")" +
            PlayFile("room.txt") + "\"}]}";
    testrun::Result packed = testrun::Pack(dir, json);
    EXPECT_EQ(packed.exitStatus, 0) << packed.err;
    return dir / "game";
}

struct RPlayer {
    std::string name;
    std::vector<std::string> args;  // role, kind, address, phone
    std::map<std::string, std::string> env;
};

// Runs the players at once, each in a folder of its own, and gives each
// one's results (its exit status and standard error go into the failure).
std::map<std::string, std::vector<std::string>> Play(const std::string& test, const std::vector<RPlayer>& players) {
    fs::path dir = testrun::ScratchDir(test);
    fs::path game = PackPlay(dir);
    // Every copy is made before any program starts: a program started while
    // a copy is being written would hold it open and keep it from running.
    for (const RPlayer& p : players) {
        fs::create_directories(dir / p.name);
        fs::copy_file(game, dir / p.name / "game");
        fs::permissions(dir / p.name / "game", fs::perms::owner_all);
    }
    std::vector<std::future<testrun::Result>> runs;
    for (const RPlayer& p : players) {
        fs::path home = dir / p.name;
        std::vector<std::string> argv = {(home / "game").string(), p.args[0], p.name};
        argv.insert(argv.end(), p.args.begin() + 1, p.args.end());
        runs.push_back(std::async(std::launch::async, [argv, home, env = p.env] {
            return testrun::Run(argv, home, env, 120000);  // ended if it hangs
        }));
    }
    std::map<std::string, std::vector<std::string>> results;
    for (std::size_t i = 0; i < players.size(); ++i) {
        testrun::Result r = runs[i].get();
        const std::string& name = players[i].name;
        EXPECT_EQ(r.exitStatus, 0) << name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / name / "game_errors.log"))
            << name << ": " << testrun::ReadText(dir / name / "game_errors.log");
        results[name] = testrun::Lines(testrun::ReadText(dir / name / ("results_" + name + ".txt")));
    }
    return results;
}

using TLines = std::vector<std::string>;

}  // namespace

TEST(NetProcesses, ThreePlayersGoOnWhenTheHostQuits) {
    std::string port = std::to_string(Test_FreePort());
    auto results = Play("net_three", {{"hal", {"mhost", "tcpip", ":" + port, "-"}, {}},
                                      {"ann", {"mjoin", "tcpip", "127.0.0.1:" + port, "-"}, {}},
                                      {"ben", {"mjoin", "tcpip", "127.0.0.1:" + port, "-"}, {}}});
    EXPECT_EQ(results["hal"], (TLines{"connect 1", "create 1", "joined 1", "write 1", "send 1"}));
    // What the host left survives it, and the two go on with each other.
    EXPECT_EQ(results["ann"],
              (TLines{"join 1", "got bye from hal", "shared left by hal", "players 1", "status 2", "write 1", "send 1",
                      "got hello ann from ben by ben", "shared written by ben", "send 1", "both done"}));
    EXPECT_EQ(results["ben"],
              (TLines{"join 1", "got bye from hal", "shared left by hal", "players 1", "status 2", "write 1", "send 1",
                      "got hello ben from ann by ann", "shared written by ann", "send 1", "both done"}));
}

TEST(NetProcesses, LeavingDeliversGuaranteedMessagesBothWays) {
    std::string port = std::to_string(Test_FreePort());
    auto results = Play("net_leaving", {{"hal", {"lhost", "tcpip", ":" + port, "-"}, {}},
                                        {"jo", {"ljoin", "tcpip", "127.0.0.1:" + port, "-"}, {}}});
    TLines host, joiner;
    for (int i = 0; i < 5; ++i) {
        host.push_back("round " + std::to_string(i) + ": last words " + std::to_string(i));
        joiner.push_back("round " + std::to_string(i) + ": host words " + std::to_string(i));
    }
    EXPECT_EQ(results["hal"], host);
    EXPECT_EQ(results["jo"], joiner);
}

namespace {

const TLines kLineHost = {"connect 1",
                          "create 1",
                          "joined 1",
                          "send 1",
                          "write 1",
                          "got reply from jo",
                          "shared shared by jo",
                          "got last words from jo",
                          "left 1"};
const TLines kLineJoiner = {"connect 1", "join 1", "got hello from hal by hal", "shared shared by hal", "write 1",
                            "send 1",    "send 1"};

}  // namespace

TEST(NetProcesses, TwoPlayersOverASerialCable) {
    TCable cable;
    auto results =
        Play("net_serial", {{"hal", {"host", "serial", "-", "-"}, {{"RUNNER_SERIAL_PORT_1", cable.a.device}}},
                            {"jo", {"join", "serial", "-", "-"}, {{"RUNNER_SERIAL_PORT_1", cable.b.device}}}});
    EXPECT_EQ(results["hal"], kLineHost);
    EXPECT_EQ(results["jo"], kLineJoiner);
}

TEST(NetProcesses, TwoPlayersOverAModemCall) {
    TModems modems("5551234");
    auto results = Play("net_modem", {{"hal", {"host", "modem", modems.line[0].device, "-"}, {}},
                                      {"jo", {"join", "modem", modems.line[1].device, "5551234"}, {}}});
    EXPECT_EQ(results["hal"], kLineHost);
    EXPECT_EQ(results["jo"], kLineJoiner);
    EXPECT_EQ(modems.calls, 1);
}
