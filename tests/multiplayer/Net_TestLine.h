#pragma once
// Serial lines for tests: two pseudo-terminals whose far ends a thread joins
// like a null-modem cable (optionally a noisy one), and the same two lines
// behind a pair of small scripted modems that can call each other.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// One pseudo-terminal: the test keeps the master, a program opens `device`.
struct TPty {
    int master = -1;
    std::string device;
    TPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) device = ::ptsname(master);
    }
    ~TPty() {
        if (master >= 0) ::close(master);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;
};

// Reads what the program on a pty wrote; false when nothing is there (a pty
// whose program has not opened it yet, or has closed it, reads as an error).
inline bool ReadPty(const TPty& p, std::vector<uint8_t>& out) {
    uint8_t buf[4096];
    ssize_t n = ::read(p.master, buf, sizeof buf);
    if (n <= 0) return false;
    out.assign(buf, buf + n);
    return true;
}
inline void WritePty(const TPty& p, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(p.master, data, size);
        if (n < 0 && errno != EAGAIN) return;
        if (n > 0) data += n, size -= static_cast<std::size_t>(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
inline void WritePty(const TPty& p, const std::string& text) {
    WritePty(p, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// Whether the program on the pty has closed it (after having opened it).
inline bool PtyHungUp(const TPty& p) {
    pollfd f{p.master, POLLIN, 0};
    return ::poll(&f, 1, 0) > 0 && (f.revents & POLLHUP);
}

// Two lines joined by a cable; with `noiseEvery` above 0 every so many bytes
// one is damaged on the way.
struct TCable {
    TPty a, b;
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit TCable(int noiseEvery = 0) {
        thread = std::thread([this, noiseEvery] {
            long count = 0;
            std::vector<uint8_t> bytes;
            while (!stop) {
                bool moved = false;
                for (int dir = 0; dir < 2; ++dir) {
                    const TPty& from = dir ? b : a;
                    const TPty& to = dir ? a : b;
                    while (ReadPty(from, bytes)) {
                        for (uint8_t& c : bytes)
                            if (noiseEvery > 0 && ++count % noiseEvery == 0) c ^= 0x5A;
                        WritePty(to, bytes.data(), bytes.size());
                        moved = true;
                    }
                }
                if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    ~TCable() {
        stop = true;
        thread.join();
    }
};

// Two modems on two lines, each speaking the AT commands a program needs:
// ATZ (OK), ATDT number (the other modem rings every half second when the
// number is `number`, else BUSY; after 20 rings the caller hears NO ANSWER),
// ATA (both report CONNECT and carry the data), and NO CARRIER to the other
// side when a program hangs up. Commands are echoed, as modems do.
struct TModems {
    TPty line[2];
    std::string number;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<bool> online{false};  // a call is up
    std::thread thread;
    explicit TModems(std::string callNumber) : number(std::move(callNumber)) {
        thread = std::thread([this] {
            std::string text[2];
            bool opened[2] = {false, false};
            int ringing = 0, caller = 0;
            auto lastRing = std::chrono::steady_clock::now();
            std::vector<uint8_t> bytes;
            while (!stop) {
                bool moved = false;
                for (int i = 0; i < 2; ++i) {
                    const TPty& me = line[i];
                    const TPty& other = line[1 - i];
                    if (online && opened[i] && PtyHungUp(me)) {
                        online = false;
                        opened[i] = false;
                        WritePty(other, "\r\nNO CARRIER\r\n");
                        continue;
                    }
                    while (ReadPty(me, bytes)) {
                        opened[i] = true;
                        moved = true;
                        if (online) {
                            WritePty(other, bytes.data(), bytes.size());
                            continue;
                        }
                        WritePty(me, bytes.data(), bytes.size());  // echo
                        for (uint8_t c : bytes) {
                            if (c != '\r') {
                                if (c != '\n') text[i] += static_cast<char>(c);
                                continue;
                            }
                            std::string cmd = text[i];
                            text[i].clear();
                            if (cmd == "ATZ") {
                                WritePty(me, "\r\nOK\r\n");
                            } else if (cmd.rfind("ATDT", 0) == 0) {
                                if (cmd.substr(4) == number) {
                                    ringing = 1;
                                    caller = i;
                                    ++calls;
                                    lastRing = std::chrono::steady_clock::now();
                                    // A line rings once its program has spoken: before
                                    // that its terminal may still echo what comes in.
                                    if (opened[1 - i]) WritePty(other, "\r\nRING\r\n");
                                } else {
                                    WritePty(me, "\r\nBUSY\r\n");
                                }
                            } else if (cmd == "ATA" && ringing && i != caller) {
                                ringing = 0;
                                online = true;
                                WritePty(me, "\r\nCONNECT 33600\r\n");
                                WritePty(other, "\r\nCONNECT 33600\r\n");
                            } else if (!cmd.empty()) {
                                WritePty(me, "\r\nERROR\r\n");
                            }
                        }
                    }
                }
                auto now = std::chrono::steady_clock::now();
                if (ringing && now - lastRing > std::chrono::milliseconds(500)) {
                    lastRing = now;
                    if (!opened[1 - caller]) {
                        // Not yet rung: the called program has not spoken yet.
                    } else if (++ringing > 20) {
                        ringing = 0;
                        WritePty(line[caller], "\r\nNO ANSWER\r\n");
                    } else {
                        WritePty(line[1 - caller], "\r\nRING\r\n");
                    }
                }
                if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    ~TModems() {
        stop = true;
        thread.join();
    }
};

}  // namespace nettest
