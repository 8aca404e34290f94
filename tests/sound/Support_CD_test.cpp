// The CD procedures' command strings, against a scripted device, and the
// answers without a drive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/audio/Platform_MCI.h"
#include "sound/Support_CD.h"

namespace {

// A 10-track disc; the replies are scripted per command, the commands recorded.
class CDScript : public ::testing::Test {
protected:
    // Ten tracks with a disc present. The sender logs each command before looking it up. For an
    // unscripted command it leaves `reply` untouched and still returns 0, so such a command
    // succeeds with an unchanged reply.
    void SetUp() override {
        replies = {{"status cdaudio media present", "true"}, {"status cdaudio number of tracks", "10"}};
        MCI_SetSender([this](const std::string& cmd, std::string& reply, std::size_t) {
            sent.push_back(cmd);
            auto it = replies.find(cmd);
            if (it == replies.end()) return 0;
            reply = it->second;
            return 0;
        });
    }
    // The sender captures `this`, so it is cleared before the fixture goes and later tests reach
    // the sender installed by default.
    void TearDown() override { MCI_SetSender(nullptr); }
    // The commands sent since the last call, without the "open cdaudio"s and
    // presence checks around them.
    std::vector<std::string> Acts() {
        std::vector<std::string> out;
        for (const std::string& c : sent)
            if (c != "open cdaudio" && c != "status cdaudio media present") out.push_back(c);
        // Clearing `sent` makes each call cover only the commands since the one before; the bare
        // `Acts()` below uses this to drop the position queries.
        sent.clear();
        return out;
    }
    std::map<std::string, std::string> replies;
    std::vector<std::string> sent;
};

using V = std::vector<std::string>;

}  // namespace

// Tracing the expectations: (0, 2) is sent as "from 1 to 3", with the end as the track after the
// last. With (4, 2) the first track lies past the last, so nothing is played. With (3, 10) the
// last track is the disc's tenth, so no "to" is sent.
TEST_F(CDScript, PlayNamesTheTrackAfterTheLast) {
    CD_Play(0, 2);
    EXPECT_EQ(Acts(),
              (V{"set cdaudio time format tmsf wait", "status cdaudio number of tracks", "play cdaudio from 1 to 3"}));
    CD_Play(4, 2);
    EXPECT_EQ(Acts(), (V{"set cdaudio time format tmsf wait"}));
    CD_Play(3, 10);
    EXPECT_EQ(Acts(),
              (V{"set cdaudio time format tmsf wait", "status cdaudio number of tracks", "play cdaudio from 3"}));
}

// Track 11 lies past the disc's 10 tracks, so only the count is asked. A length is read in
// milliseconds, and the time format goes back to tmsf afterwards.
TEST_F(CDScript, TrackLengthOutsideTheDiscSendsNothingMore) {
    EXPECT_EQ(CD_TrackLength(11), 0);
    EXPECT_EQ(Acts(), (V{"status cdaudio number of tracks"}));
    replies["status cdaudio length track 4"] = "245000";
    EXPECT_EQ(CD_TrackLength(4), 245000);
    EXPECT_EQ(Acts(), (V{"status cdaudio number of tracks", "set cdaudio time format milliseconds wait",
                         "status cdaudio length track 4", "set cdaudio time format tmsf wait"}));
}

// "02:01:30:12" is track 2 at 1 min 30 s, so 60000 + 30000 = 90000 ms; the 12 frames count for
// nothing.
TEST_F(CDScript, PositionsReadFromTheTmsfReply) {
    replies["status cdaudio position"] = "02:01:30:12";
    EXPECT_EQ(CD_Track(), 2);
    EXPECT_EQ(CD_TrackPosition(), 90000);
    replies["status cdaudio position"] = "03:00:10:00";
    replies["status cdaudio mode"] = "playing";
    Acts();
    // 125999 ms is 2 min 5 s; the 999 ms are dropped, so the request is 3:2:5. While the mode is
    // "playing" it goes out as a play.
    CD_SetTrackPosition(2 * 60000 + 5 * 1000 + 999);
    const V acts = Acts();
    ASSERT_FALSE(acts.empty());
    EXPECT_EQ(acts[acts.size() - 2], "play cdaudio from 3:2:5");
    EXPECT_EQ(acts.back(), "set cdaudio time format tmsf");
    replies["status cdaudio mode"] = "stopped";
    // 65000 ms is 1:05. With the mode "stopped" a seek is sent in place of a play, and afterwards
    // the drive reports paused, not playing.
    CD_SetTrackPosition(65000);
    const V stopped = Acts();
    ASSERT_GE(stopped.size(), 2u);
    EXPECT_EQ(stopped[stopped.size() - 2], "seek cdaudio to 3:1:5");
    EXPECT_TRUE(CD_Paused());
    EXPECT_FALSE(CD_Playing());
}

TEST_F(CDScript, ParseNumberKeepsOnlyDigits) {
    // Each digit is kept in order and everything else is skipped; text without digits gives 0.
    EXPECT_EQ(CD_ParseNumber("12:34:56"), 123456);
    EXPECT_EQ(CD_ParseNumber("abc"), 0);
    EXPECT_EQ(CD_ParseNumber(""), 0);
    EXPECT_EQ(CD_ParseNumber(" 7 x 8"), 78);
}

TEST_F(CDScript, WithoutADiscTheQueriesAnswerZeroAndTheActionsDoNothing) {
    replies["status cdaudio media present"] = "false";
    EXPECT_FALSE(CD_Present());
    EXPECT_EQ(CD_Number(), 0);
    EXPECT_EQ(CD_Length(), 0);
    // Only the commands of the four actions below are checked: each must be a status query or an
    // open.
    sent.clear();
    CD_Play(1, 3);
    CD_Stop();
    CD_Pause();
    CD_Resume();
    for (const std::string& c : sent) EXPECT_EQ(c.rfind("status", 0) == 0 || c == "open cdaudio", true) << c;
    // The door command goes out even though no disc is present.
    CD_OpenDoor();
    EXPECT_EQ(sent.back(), "set cdaudio door open");
}

TEST(CDDrive, CommandsWithoutADriveOrForOtherDevicesReplyNothing) {
    // The reply is preset so that the checks show a failed command clears it.
    std::string reply = "x";
    EXPECT_NE(MCI_SendString("status waveaudio mode", reply, 255), 0);
    EXPECT_EQ(reply, "");
    EXPECT_NE(MCI_SendString("fly me to the moon", reply, 255), 0);
    EXPECT_EQ(reply, "");
    // The test machines have no CD drive.
    if (MCI_SendString("open cdaudio", reply, 255) == 0) GTEST_SKIP() << "a CD drive is present";
    // After the open failed, each query answers 0.
    EXPECT_FALSE(CD_Present());
    EXPECT_EQ(CD_Number(), 0);
    EXPECT_EQ(CD_Track(), 0);
}
