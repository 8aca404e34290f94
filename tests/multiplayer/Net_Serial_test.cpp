// Sessions over serial lines: the line settings as the terminal takes them,
// a session over a cable of two pseudo-terminals (clean and noisy), and calls
// between two scripted modems.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Net_TestLine.h"
#include "Net_TestSupport.h"
#include "platform/net/serial/Net_Serial.h"
#include "tests/support/Test_Run.h"

using namespace nettest;

namespace {

RNetAddress SerialAddress(uint32_t port, const std::string& device, uint32_t baud = 57600) {
    ::setenv(("RUNNER_SERIAL_PORT_" + std::to_string(port)).c_str(), device.c_str(), 1);
    RNetAddress a;
    a.kind = TNetConnection::Serial;
    uint32_t values[5] = {port, baud, 0, 0, 0};
    std::copy(values, values + 5, a.comPort);
    return a;
}

RNetAddress ModemAddress(const std::string& device, const std::string& phone) {
    RNetAddress a;
    a.kind = TNetConnection::Modem;
    a.modem = device;
    a.phone = phone;
    return a;
}

// A host on one line and a joiner on another, each with its player.
struct TLinePair {
    std::unique_ptr<TNetPlay> host = Net_CreatePlay(), joiner = Net_CreatePlay();
    uint32_t hostId = 0, joinerId = 0;
    bool Meet(const RNetAddress& hostLine, const RNetAddress& joinLine) {
        RNetSession s;
        s.application = kApp;
        s.name = "on the line";
        if (!host->InitializeConnection(hostLine) || !host->Open(s, true) || !host->CreatePlayer("hal", hostId))
            return false;
        if (!joiner->InitializeConnection(joinLine)) return false;
        std::vector<RNetSession> found = Find(*joiner);
        return found.size() == 1 && found[0].name == "on the line" && joiner->Open(found[0], false) &&
               joiner->CreatePlayer("jo", joinerId);
    }
};

// Sends messages both ways, guaranteed ones in order and complete (one of
// the largest size among them), then the joiner's last words as it leaves.
void TalkAndPart(TLinePair& p) {
    std::vector<uint8_t> big(kNetMaxMessage);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13 + 1);
    ASSERT_TRUE(p.joiner->Send(p.joinerId, p.hostId, true, big.data(), big.size()));
    for (int i = 0; i < 30; ++i) {
        uint8_t up[2] = {1, static_cast<uint8_t>(i)}, down[2] = {2, static_cast<uint8_t>(i)};
        ASSERT_TRUE(p.joiner->Send(p.joinerId, 0, true, up, 2));
        ASSERT_TRUE(p.host->Send(p.hostId, p.joinerId, true, down, 2));
    }
    std::vector<RGot> atHost, atJoiner;
    ASSERT_TRUE(Test_PumpUntil(
        {p.host.get(), p.joiner.get()},
        [&] {
            for (RGot& g : Drain(*p.host)) atHost.push_back(g);
            for (RGot& g : Drain(*p.joiner)) atJoiner.push_back(g);
            return atHost.size() >= 31 && atJoiner.size() >= 30;
        },
        30));
    EXPECT_EQ(atHost[0].from, p.joinerId);
    EXPECT_EQ(atHost[0].data, big);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(atHost[1 + i].data, Bytes({1, i}));
        EXPECT_EQ(atJoiner[i].from, p.hostId);
        EXPECT_EQ(atJoiner[i].data, Bytes({2, i}));
    }
    uint8_t last[3] = {'b', 'y', 'e'};
    ASSERT_TRUE(p.joiner->Send(p.joinerId, p.hostId, true, last, 3));
    ASSERT_TRUE(p.joiner->Close());
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({p.host.get()}, [&] {
        for (RGot& g : Drain(*p.host)) got.push_back(g);
        return !got.empty();
    }));
    EXPECT_EQ(got[0].data, Bytes({'b', 'y', 'e'}));
    ASSERT_TRUE(Test_PumpUntil({p.host.get()}, [&] { return Players(*p.host).empty(); }));
}

}  // namespace

TEST(NetSerial, LineSettingsReachTheTerminal) {
    TPty pty;
    ASSERT_FALSE(pty.device.empty());
    int fd = Net_SerialOpen(pty.device);
    ASSERT_GE(fd, 0);
    struct RCase {
        uint32_t baud, stop, parity, flow;
        speed_t speed;
        tcflag_t cflag, iflag;  // of CSTOPB PARENB PARODD CMSPAR CRTSCTS, and of IXON IXOFF
    } cases[] = {
        {9600, 0, 0, 0, B9600, 0, 0},
        {19200, 2, 1, 1, B19200, CSTOPB | PARENB | PARODD, IXON | IXOFF},
        {57600, 1, 2, 2, B57600, CSTOPB | PARENB | CRTSCTS, 0},
        {115200, 0, 3, 3, B115200, PARENB | PARODD | CMSPAR | CRTSCTS, 0},
        {38400, 0, 4, 4, B38400, PARENB | CMSPAR | CRTSCTS, 0},
    };
    const tcflag_t kParity = PARENB | PARODD | CMSPAR;
    for (const RCase& c : cases) {
        termios made{};
        ASSERT_TRUE(Net_SerialSettings(made, c.stop, c.parity, c.flow));
        EXPECT_EQ(made.c_cflag & (CSTOPB | kParity | CRTSCTS), c.cflag) << c.baud;
        EXPECT_EQ(made.c_iflag & (IXON | IXOFF), c.iflag) << c.baud;
        EXPECT_EQ((made.c_iflag & INPCK) != 0, c.parity != 0) << c.baud;
        // The terminal takes all but the parity (a pseudo-terminal has none).
        ASSERT_TRUE(Net_SerialConfigure(fd, c.baud, c.stop, c.parity, c.flow)) << c.baud;
        termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), c.cflag & (CSTOPB | CRTSCTS)) << c.baud;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag) << c.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    }
    // A rate without a standard setting is still set.
    EXPECT_TRUE(Net_SerialConfigure(fd, 14400, 0, 0, 0));
    // Values that have no setting.
    EXPECT_FALSE(Net_SerialConfigure(fd, 0, 0, 0, 0));
    EXPECT_FALSE(Net_SerialConfigure(fd, 9600, 3, 0, 0));
    EXPECT_FALSE(Net_SerialConfigure(fd, 9600, 0, 5, 0));
    EXPECT_FALSE(Net_SerialConfigure(fd, 9600, 0, 0, 5));
    ::close(fd);

    // Only terminals are opened: a file named as a device is left as it is.
    auto dir = testrun::ScratchDir("net_serial_open");
    std::ofstream(dir / "not_a_line") << "keep";
    EXPECT_EQ(Net_SerialOpen((dir / "not_a_line").string()), -1);
    EXPECT_EQ(testrun::ReadText(dir / "not_a_line"), "keep");
    EXPECT_EQ(Net_SerialOpen((dir / "missing").string()), -1);
    auto p = Net_CreatePlay();
    EXPECT_FALSE(p->InitializeConnection(SerialAddress(9, (dir / "not_a_line").string())));
    EXPECT_FALSE(p->InitializeConnection(SerialAddress(0, pty.device)));  // ports count from 1
    EXPECT_EQ(Net_SerialDevice(0), "");
    ::unsetenv("RUNNER_SERIAL_PORT_3");
    EXPECT_EQ(Net_SerialDevice(3), "/dev/ttyS2");
    EXPECT_EQ(Net_ModemDevice(""), "/dev/modem");
    EXPECT_EQ(Net_ModemDevice("ttyACM0"), "/dev/ttyACM0");
    EXPECT_EQ(Net_ModemDevice("/dev/ttyUSB1"), "/dev/ttyUSB1");
}

TEST(NetSerial, SessionOverACable) {
    TCable cable;
    TLinePair p;
    ASSERT_TRUE(p.Meet(SerialAddress(7, cable.a.device), SerialAddress(8, cable.b.device)));
    EXPECT_EQ(Players(*p.joiner), (std::map<uint32_t, std::string>{{p.hostId, "hal"}}));
    TalkAndPart(p);
}

TEST(NetSerial, SessionOverANoisyCable) {
    TCable cable(20011);
    TLinePair p;
    // Finding and joining are tried again as a player would: their datagrams
    // may be damaged on the way.
    bool met = false;
    for (int i = 0; i < 5 && !met; ++i) {
        p = TLinePair();
        met = p.Meet(SerialAddress(7, cable.a.device), SerialAddress(8, cable.b.device));
    }
    ASSERT_TRUE(met);
    TalkAndPart(p);
}

TEST(NetSerial, CallsBetweenModems) {
    TModems modems("5551234");
    // Dial strings are only digits and dialling marks.
    for (const char* bad : {"555;ATH", "555\rATZ", "555\nATZ", "5551234X"})
        EXPECT_FALSE(Net_CreatePlay()->InitializeConnection(ModemAddress(modems.line[1].device, bad))) << bad;
    // A line with no modem behind it does not answer ATZ.
    TPty silent;
    EXPECT_FALSE(Net_CreatePlay()->InitializeConnection(ModemAddress(silent.device, "1")));

    TLinePair p;
    RNetSession s;
    s.application = kApp;
    s.name = "on the line";
    ASSERT_TRUE(p.host->InitializeConnection(ModemAddress(modems.line[0].device, "")));
    ASSERT_TRUE(p.host->Open(s, true));
    ASSERT_TRUE(p.host->CreatePlayer("hal", p.hostId));
    {
        // A wrong number is busy: nothing found.
        auto wrong = Net_CreatePlay();
        ASSERT_TRUE(wrong->InitializeConnection(ModemAddress(modems.line[1].device, "5550000")));
        EXPECT_FALSE(wrong->EnumSessions(kApp, [](const RNetSession*) { return true; }));
    }
    for (int call = 1; call <= 2; ++call) {
        p.joiner = Net_CreatePlay();
        ASSERT_TRUE(p.joiner->InitializeConnection(ModemAddress(modems.line[1].device, "5551234")));
        std::vector<RNetSession> found = Find(*p.joiner);
        ASSERT_EQ(found.size(), 1u) << "call " << call;
        ASSERT_TRUE(p.joiner->Open(found[0], false));
        ASSERT_TRUE(p.joiner->CreatePlayer("jo", p.joinerId));
        EXPECT_EQ(modems.calls, call);
        TalkAndPart(p);
        // Hanging up ends the call; the host waits for the next one.
        p.joiner.reset();
        ASSERT_TRUE(Test_PumpUntil({p.host.get()}, [&] { return !modems.online; }));
    }
}
