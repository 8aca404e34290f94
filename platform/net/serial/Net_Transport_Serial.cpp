// The serial transport: one link over a serial line (a cable between two
// machines, or a modem call), with the line set up through termios.
//
// Frames on the line: 0x7E, the escaped body, 0x7E. In the body 0x7E, 0x7D
// and the XON/XOFF bytes 0x11 and 0x13 are sent as 0x7D and the byte XOR
// 0x20; the body is a type byte, the type's fields and a CRC-32 (zlib's) of
// both, little-endian. A frame whose CRC does not match is dropped, as is
// anything between frames (a modem's result codes).
//   1 datagram (finding): data
//   2 open (tag u32), 3 accepted (tag): a link starts; the tag names it
//   4 data (tag, sequence u32, last u8, up to 1024 bytes): reliable, in order
//   5 ack (tag, next sequence expected)
//   6 plain (tag, data): unreliable
//   7 close (tag), 8 ping (tag): a link that hears nothing for 10 s is lost
// Reliable data goes in pieces, a window of them at a time; pieces not
// acknowledged in time are sent again from the first one missing.
//
// A modem is spoken to in AT commands until it connects: ATZ when the
// connection is made (it must answer OK), ATDT and the number when sessions
// are first looked for, ATA when it reports RING to a host; then the line
// carries frames until the modem reports NO CARRIER. Closing drops DTR, which
// hangs the modem up.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/net/Net_Hash.h"
#include "platform/net/Net_Transport.h"
#include "platform/net/Net_Wire.h"
#include "platform/net/serial/Net_Serial.h"

namespace {

enum : uint8_t { kDatagram = 1, kOpen, kAccepted, kData, kAck, kPlain, kClose, kPing };
constexpr uint8_t kFlag = 0x7E, kEscape = 0x7D;
// Four full pieces fit the window, so at most 4096 data bytes are unacknowledged at once.
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kWindowBytes = 4096;
// A received body may hold a full message plus room for the type's fields; Byte adds 5 more for
// the type byte and the CRC.
constexpr std::size_t kFrameLimit = kNetMaxMessage + 64;
constexpr std::size_t kOutLimit = 256u << 10;  // unsent bytes before plain frames are dropped
constexpr int kOpenRetryMs = 500;
constexpr int kOpenWaitMs = 3000;
constexpr int kPingMs = 1000;
constexpr int kSilenceMs = 10000;
constexpr int kModemReplyMs = 5000;
// How long Dial waits for CONNECT or a failure report before it abandons the call.
constexpr int kDialWaitMs = 60000;
constexpr uint32_t kModemBaud = 115200;

using Clock = std::chrono::steady_clock;

// The bytes SendFrame escapes; the receiver flips back any byte after 0x7D, so this set only has
// to cover bytes that must not appear raw on the line.
bool Escaped(uint8_t b) { return b == kFlag || b == kEscape || b == 0x11 || b == 0x13; }

// Digits and the dialling marks modems take; nothing that ends the command
// or starts another one.
bool DialableNumber(const std::string& phone) {
    // The length cap keeps the ATDT command short; an empty number passes here, but Dial refuses
    // it.
    if (phone.size() > 64) return false;
    return std::all_of(phone.begin(), phone.end(),
                       [](char c) { return (c >= '0' && c <= '9') || std::strchr("*#+,-() WwPpTt!@", c) != nullptr; });
}

// rfind from position 0 can only match at the start, so "CONNECT 115200" starts with "CONNECT".
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// One piece of a reliable message: its sequence number, whether it ends the message, and up to
// kPiece bytes.
struct RPiece {
    uint32_t seq;
    bool last;
    std::vector<uint8_t> bytes;
};

// One object owns the open descriptor and carries at most one link at a time; Poll drives all
// receiving, timers and retransmission through Pump, while sending only queues bytes in s_out
// until Flush writes them.
class TNetTransportSerial final : public TNetTransport {
public:
    // A zero rate becomes 9600, so Patience never divides by zero.
    TNetTransportSerial(int fd, uint32_t baud, bool modem, std::string phone, void (*idle)())
        : s_fd(fd), s_baud(baud ? baud : 9600), s_modem(modem), s_phone(std::move(phone)), s_idle(idle) {}
    ~TNetTransportSerial() override {
        if (s_modem) {
            // Dropping DTR hangs the modem up.
            termios t;
            if (tcgetattr(s_fd, &t) == 0) {
                cfsetospeed(&t, B0);
                cfsetispeed(&t, B0);
                tcsetattr(s_fd, TCSANOW, &t);
            }
        }
        ::close(s_fd);
    }

    // A modem must answer the reset command.
    bool ModemReady() {
        // Write flushes at once, and no read happens before WaitModem, so clearing s_ok after it
        // still means only an OK read during the wait counts.
        Write("ATZ\r");
        s_ok = false;
        return WaitModem(kModemReplyMs, [&] { return s_ok; });
    }

    bool Start(TNetTransportMode mode) override {
        // A second Start without a Stop fails. Host and both-ways modes accept incoming opens; a
        // modem host also starts waiting for RING, but only from the idle command state.
        if (s_started) return false;
        s_started = true;
        s_accept = mode != TNetTransportMode::kOutgoing;
        if (s_modem && mode == TNetTransportMode::kHost && s_state == kCommand) s_state = kWaitRing;
        return true;
    }

    void Stop() override {
        // The close frame is queued before the link state is cleared, and the Flush at the end
        // pushes it onto the line at once.
        if (s_link) SendFrame(kClose, Tagged());
        EndLink();
        s_started = s_accept = false;
        if (s_modem && s_state == kWaitRing) s_state = kCommand;
        Flush();
    }

    bool AnswerFinders() override { return true; }

    bool BeginFind(const std::vector<uint8_t>& query) override {
        // A modem that is not yet in a call dials first; a failed dial gives false and sends
        // nothing.
        if (s_modem && s_state != kOnline && !Dial()) return false;
        SendFrame(kDatagram, query);
        Flush();
        return true;
    }
    void EndFind() override {}
    bool FindsOne() const override { return true; }

    // There is only one other end of the line, so the event is not needed to address the reply.
    void Reply(const RNetEvent&, const std::vector<uint8_t>& bytes) override { SendFrame(kDatagram, bytes); }

    TNetLink Connect(const RNetEndpoint&) override {
        // Only one link at a time, and only after Start and while any modem call is up; 0 means no
        // link.
        if (!s_started || s_link || !Online()) return 0;
        TNetDigest r = Net_RandomBytes();
        uint32_t tag;
        // The first four random bytes name the link, so an open from a restarted peer can be told
        // from a repeat of the current one.
        std::memcpy(&tag, r.data(), sizeof tag);
        BeginLink(tag);
        s_opening = true;
        s_openSince = s_lastOpen = Clock::now();
        SendFrame(kOpen, Tagged());
        return s_link;
    }

    bool Send(TNetLink link, bool reliable, const std::vector<uint8_t>& bytes) override {
        // Sending fails on a link that is still opening or is being closed.
        if (!link || link != s_link || s_opening || s_closing) return false;
        if (!reliable) {
            // Past the cap the data is dropped, but the send still reports success.
            if (s_out.size() > kOutLimit) return true;  // plain data may be lost
            std::vector<uint8_t> body = Tagged();
            body.insert(body.end(), bytes.begin(), bytes.end());
            SendFrame(kPlain, body);
            return true;
        }
        // Reliable data is only queued here; Pump moves it into the window. The do-while turns an
        // empty message into one empty last piece, and 2500 bytes become pieces of 1024, 1024 and
        // 452, with the last flag on the third.
        std::size_t at = 0;
        do {
            std::size_t n = std::min(kPiece, bytes.size() - at);
            s_waiting.push_back({s_nextSeq++, at + n == bytes.size(),
                                 std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n)});
            at += n;
        } while (at < bytes.size());
        return true;
    }

    void Disconnect(TNetLink link) override {
        // The link stays until Pump has sent every queued piece and had each one acknowledged;
        // then Pump sends the close and reports the link lost.
        if (link && link == s_link) s_closing = true;
    }

    void Drop(TNetLink link) override {
        if (!link || link != s_link) return;
        SendFrame(kClose, Tagged());
        // Unlike Disconnect, pieces still queued or unacknowledged are thrown away.
        EndLink();
    }

    // A link without room leaves the pieces that come unacknowledged: the
    // other side sends them again later.
    void Keep(TNetLink link, long bytes) override {
        if (!link || link != s_link) return;
        // A positive count adds to what the layer above holds and a negative one takes it away,
        // stopping at zero: with 100 kept, -300 leaves 0.
        const std::size_t n = static_cast<std::size_t>(bytes < 0 ? -bytes : bytes);
        s_kept = bytes >= 0 ? s_kept + n : s_kept - std::min(s_kept, n);
    }

    bool Linked() const override { return s_link != 0; }
    // A serial line has no address or port, so these are empty.
    RNetEndpoint EndpointOf(TNetLink) const override { return {}; }
    uint16_t LinkPort() const override { return 0; }

    bool Poll(RNetEvent& ev) override {
        // Reading and timers run only when no event is waiting, so events already queued are
        // handed out first.
        if (s_events.empty()) Pump();
        if (s_events.empty()) return false;
        ev = std::move(s_events.front());
        s_events.pop_front();
        return true;
    }

    void Flush() override {
        while (!s_out.empty()) {
            // The descriptor is non-blocking: a short write leaves the rest in s_out, and a zero
            // or failed write stops the loop until the next call.
            ssize_t n = ::write(s_fd, s_out.data(), s_out.size());
            if (n <= 0) break;
            s_out.erase(s_out.begin(), s_out.begin() + n);
            s_lastSent = Clock::now();
        }
    }

private:
    enum TModemState { kCommand, kWaitRing, kAnswering, kDialling, kOnline };

    // A plain serial line is always online; a modem is online only between CONNECT and the end of
    // the call.
    bool Online() const { return !s_modem || s_state == kOnline; }

    void Write(const std::string& text) {
        s_out.insert(s_out.end(), text.begin(), text.end());
        Flush();
    }

    template <class Pred>
    bool WaitModem(int ms, Pred done) {
        // Reads, writes and calls the idle hook every 2 ms until the condition holds; it gives
        // false only when time runs out with the condition still false.
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() >= deadline) {
                // A slow idle call may have used up the time while the reply
                // was already waiting on the line.
                Read();
                return done();
            }
            Read();
            Flush();
            if (s_idle) s_idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool Dial() {
        // Dialling starts only from the idle command state and only with a number; ModemLine moves
        // the state on CONNECT or on a failure report.
        if (s_phone.empty() || s_state != kCommand) return false;
        s_state = kDialling;
        Write("ATDT" + s_phone + "\r");
        WaitModem(kDialWaitMs, [&] { return s_state != kDialling; });
        // Still dialling after the wait: the call is abandoned and the modem goes back to taking
        // commands.
        if (s_state == kDialling) {
            Write("\r");  // any character stops a modem's dialling
            s_state = kCommand;
        }
        return s_state == kOnline;
    }

    void ModemLine(const std::string& line) {
        // OK is noted in any state, for ModemReady.
        if (line == "OK") s_ok = true;
        if (s_state == kWaitRing && line == "RING") {
            s_state = kAnswering;
            // The answer comes back through later reads, as CONNECT or a failure report.
            Write("ATA\r");
        } else if ((s_state == kAnswering || s_state == kDialling) && StartsWith(line, "CONNECT")) {
            s_state = kOnline;
            // Anything collected before the call went up is not frame data.
            s_frame.clear();
        } else if (s_state == kAnswering &&
                   (line == "NO CARRIER" || line == "ERROR" || line == "NO ANSWER" || line == "BUSY")) {
            // A failed answer goes back to waiting for the next ring; a failed dial goes back to
            // the command state, which makes Dial return false.
            s_state = kWaitRing;
        } else if (s_state == kDialling && (line == "NO CARRIER" || line == "ERROR" || line == "NO ANSWER" ||
                                            line == "BUSY" || line == "NO DIALTONE")) {
            s_state = kCommand;
        }
    }

    // The call has ended: the link with it.
    void HungUp() {
        if (s_link) {
            s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
            EndLink();
        }
        // A host that is still started goes back to waiting for the next ring; otherwise the modem
        // stays in the command state.
        s_state = s_started && s_accept ? kWaitRing : kCommand;
        s_frame.clear();
    }

    // A body that holds only the link's tag, used by the open, accepted, close and ping frames.
    std::vector<uint8_t> Tagged() const {
        TNetWriter w;
        w.U32(s_tag);
        return std::move(w.bytes);
    }

    void SendFrame(uint8_t type, const std::vector<uint8_t>& body) {
        // While a modem is offline nothing is queued, so frames are lost rather than reaching the
        // modem as command text.
        if (!Online()) return;
        std::vector<uint8_t> plain;
        // Room for the type byte and the 4 CRC bytes; escaping happens later, into s_out.
        plain.reserve(body.size() + 5);
        plain.push_back(type);
        plain.insert(plain.end(), body.begin(), body.end());
        // The CRC covers the type byte and the body before escaping, and is appended low byte
        // first.
        uint32_t crc = static_cast<uint32_t>(crc32(0L, plain.data(), static_cast<uInt>(plain.size())));
        for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        s_out.push_back(kFlag);
        for (uint8_t b : plain) {
            if (Escaped(b)) {
                s_out.push_back(kEscape);
                s_out.push_back(b ^ 0x20);
            } else {
                s_out.push_back(b);
            }
        }
        s_out.push_back(kFlag);
    }

    void BeginLink(uint32_t tag) {
        // Link handles count up from 1, so 0 never names a link; sequence numbers restart at 0 for
        // each new link.
        s_link = ++s_nextLink;
        s_tag = tag;
        s_opening = s_closing = false;
        s_nextSeq = s_expect = 0;
        s_waiting.clear();
        s_unacked.clear();
        s_partial.clear();
        s_discard = false;
        s_kept = 0;
        // The silence timer starts afresh, so a new link is not lost to a quiet spell from before
        // it.
        s_lastHeard = Clock::now();
    }
    void EndLink() {
        // The tag and the sequence counters are left as they are until BeginLink resets them;
        // events already queued for the link stay in s_events.
        s_link = 0;
        s_opening = s_closing = false;
        s_waiting.clear();
        s_unacked.clear();
        s_partial.clear();
    }

    void Read() {
        uint8_t buffer[4096];
        for (;;) {
            // With VMIN and VTIME at 0 and the descriptor non-blocking, read returns at once, so
            // this drains what is waiting and stops.
            ssize_t n = ::read(s_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            // Any bytes at all, even a damaged frame, count as hearing from the peer.
            if (s_link) s_lastHeard = Clock::now();
            for (ssize_t i = 0; i < n; ++i) Byte(buffer[i]);
        }
    }

    void Byte(uint8_t b) {
        // Offline, the bytes are modem text: printable characters gather into a line of up to 256,
        // and a CR or LF hands a non-empty line to ModemLine.
        if (!Online()) {
            if (b == '\r' || b == '\n') {
                if (!s_line.empty()) ModemLine(s_line);
                s_line.clear();
            } else if (b >= 0x20 && b < 0x7F && s_line.size() < 256) {
                s_line += static_cast<char>(b);
            }
            return;
        }
        if (b == kFlag) {
            // A flag both ends one frame and starts the next; back-to-back flags give an empty
            // frame that is skipped, and an overlong frame is dropped whole.
            if (!s_frame.empty() && !s_overflow) Frame();
            s_frame.clear();
            s_escape = s_overflow = false;
            return;
        }
        if (b == kEscape) {
            // The escape byte is not stored; the next byte is flipped back with XOR 0x20, so 0x7D
            // 0x5E becomes 0x7E.
            s_escape = true;
            return;
        }
        if (s_escape) b ^= 0x20;
        s_escape = false;
        // The body limit plus the type byte and 4 CRC bytes; past it the rest of the frame is
        // ignored until the next flag.
        if (s_frame.size() >= kFrameLimit + 5) {
            s_overflow = true;
            return;
        }
        s_frame.push_back(b);
        // A modem's report between frames: the call is over.
        if (s_modem && b == '\n' && (s_frame[0] == '\r' || s_frame[0] == '\n')) {
            // Text between frames gathers in s_frame too and would fail the CRC check, so it is
            // looked at here as each line ends.
            std::string text(s_frame.begin(), s_frame.end());
            if (text.find("NO CARRIER") != std::string::npos) HungUp();
        }
    }

    void Frame() {
        // A frame shorter than a type byte and a CRC has nothing to check.
        if (s_frame.size() < 5) return;
        std::size_t n = s_frame.size() - 4;
        uint32_t crc = 0;
        for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(s_frame[n + i]) << (8 * i);
        // A frame with a bad CRC is dropped without a word; the sender's timers resend reliable
        // data.
        if (crc != static_cast<uint32_t>(crc32(0L, s_frame.data(), static_cast<uInt>(n)))) return;
        uint8_t type = s_frame[0];
        TNetReader r(s_frame.data() + 1, n - 1);
        if (type == kDatagram) {
            RNetEvent ev;
            ev.kind = RNetEvent::kDatagram;
            ev.data.assign(r.p, r.p + r.left);
            // Once 64 events are queued, further datagrams are dropped, so finding traffic cannot
            // grow the queue without bound.
            if (s_events.size() < 64) s_events.push_back(std::move(ev));
            return;
        }
        // Every other type starts with the tag; a frame too short to hold it is dropped.
        uint32_t tag = r.U32();
        if (!r.ok) return;
        if (type == kOpen) {
            // Only a transport started in host or both-ways mode answers opens.
            if (!s_accept) return;
            // The same tag on an established link means the peer missed the accepted frame and is
            // retrying, so it is answered again without making a new link.
            if (s_link && tag == s_tag && !s_opening) {
                SendFrame(kAccepted, Tagged());  // our answer was lost
                return;
            }
            if (s_link) {
                // The other side started again: its old link is over.
                s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
                EndLink();
            }
            BeginLink(tag);
            SendFrame(kAccepted, Tagged());
            s_events.push_back({RNetEvent::kConnected, s_link, false, {}, {}, 0});
            return;
        }
        // Frames for another link, or when there is no link, are ignored, such as late frames from
        // a link that has ended.
        if (!s_link || tag != s_tag) return;
        switch (type) {
        case kAccepted:
            if (s_opening) {
                s_opening = false;
                s_events.push_back({RNetEvent::kConnected, s_link, false, {}, {}, 0});
            }
            return;
        case kData: {
            uint32_t seq = r.U32();
            bool last = r.U8() != 0;
            // Data that arrives before the link is accepted is dropped; the sender resends it.
            if (!r.ok || s_opening) return;
            // Every data frame, even a duplicate or one out of order, brings an ack of the next
            // sequence expected, which tells the sender where to resend from.
            s_ackDue = true;
            // Only the next piece in order is taken, and the others wait for a resend. The piece
            // is also refused while the bytes kept above plus the message being built reach
            // kNetLinkRoom.
            if (seq != s_expect || s_kept + s_partial.size() >= kNetLinkRoom) return;
            ++s_expect;
            // A message that grows past the limit is still read to its last piece, so the sequence
            // stays in step, but its bytes are not kept and no event is given.
            if (s_partial.size() + r.left > kNetMaxMessage + 64) s_discard = true;
            if (!s_discard) s_partial.insert(s_partial.end(), r.p, r.p + r.left);
            if (!last) return;
            if (!s_discard) s_events.push_back({RNetEvent::kReceived, s_link, true, std::move(s_partial), {}, 0});
            s_partial.clear();
            s_discard = false;
            return;
        }
        case kAck: {
            uint32_t next = r.U32();
            if (!r.ok) return;
            while (!s_unacked.empty() && static_cast<int32_t>(s_unacked.front().seq - next) < 0) s_unacked.pop_front();
            return;
        }
        case kPlain:
            // Unreliable data is delivered as it comes, with no check for order or duplicates.
            if (!s_opening) s_events.push_back({RNetEvent::kReceived, s_link, false, {r.p, r.p + r.left}, {}, 0});
            return;
        case kClose:
            // A close from the peer ends the link without an answer.
            s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
            EndLink();
            return;
        // A ping needs no handling here, since Read has already reset s_lastHeard for its bytes.
        default: return;
        }
    }

    // The data frame's body: tag, sequence, last flag, then the bytes.
    void SendPiece(const RPiece& p) {
        TNetWriter w;
        w.U32(s_tag);
        w.U32(p.seq);
        w.U8(p.last ? 1 : 0);
        w.Raw(p.bytes.data(), p.bytes.size());
        SendFrame(kData, w.bytes);
    }

    // Time to wait for an acknowledgement: a margin and twice what the
    // pieces in flight take on the line at its rate.
    std::chrono::milliseconds Patience() const {
        std::size_t bytes = 64;
        for (const RPiece& p : s_unacked) bytes += p.bytes.size() + 16;
        // With four full pieces in flight, bytes is 64 + 4 × 1040 = 4224; at 115200 the wait is
        // 400 + 2 × 4224 × 10 × 1000 / 115200 = 1133 ms, and at 9600 it is 9200 ms.
        return std::chrono::milliseconds(400 + 2 * bytes * 10 * 1000 / s_baud);
    }

    void Pump() {
        // Incoming bytes come first, so acks and accepts that have just arrived count before the
        // timers below.
        Read();
        auto now = Clock::now();
        if (s_link && s_opening) {
            // An open unanswered for 3 s is given up and reported lost; until then it is sent
            // again every 500 ms.
            if (now - s_openSince > std::chrono::milliseconds(kOpenWaitMs)) {
                s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
                EndLink();
            } else if (now - s_lastOpen > std::chrono::milliseconds(kOpenRetryMs)) {
                s_lastOpen = now;
                SendFrame(kOpen, Tagged());
            }
        }
        if (s_link && !s_opening) {
            // At most one ack goes out per pump, however many data frames came in.
            if (s_ackDue) {
                TNetWriter w;
                w.U32(s_tag);
                w.U32(s_expect);
                SendFrame(kAck, w.bytes);
                s_ackDue = false;
            }
            // When the wait for the oldest ack runs out, every unacknowledged piece is sent again,
            // starting from the first one.
            if (!s_unacked.empty() && now - s_lastPiece > Patience()) {
                for (const RPiece& p : s_unacked) SendPiece(p);
                s_lastPiece = now;
            }
            std::size_t inFlight = 0;
            for (const RPiece& p : s_unacked) inFlight += p.bytes.size();
            // Waiting pieces move into flight while the unacknowledged bytes stay within the
            // window; 4096 holds four full pieces, so a fifth waits for an ack.
            while (!s_waiting.empty() && inFlight + s_waiting.front().bytes.size() <= kWindowBytes) {
                inFlight += s_waiting.front().bytes.size();
                SendPiece(s_waiting.front());
                // The timer starts with the first piece sent into an empty window; later pieces do
                // not push it back.
                if (s_unacked.empty()) s_lastPiece = now;
                s_unacked.push_back(std::move(s_waiting.front()));
                s_waiting.pop_front();
            }
            // A graceful close waits until every piece is acknowledged; if the peer goes quiet
            // first, the silence check ends the link instead.
            if (s_closing && s_waiting.empty() && s_unacked.empty()) {
                SendFrame(kClose, Tagged());
                s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
                EndLink();
            } else if (now - s_lastHeard > std::chrono::milliseconds(kSilenceMs)) {
                s_events.push_back({RNetEvent::kLost, s_link, false, {}, {}, 0});
                EndLink();
            } else if (now - s_lastSent > std::chrono::milliseconds(kPingMs) && s_out.empty()) {
                SendFrame(kPing, Tagged());
            }
        }
        Flush();
    }

    int s_fd;
    uint32_t s_baud;
    bool s_modem;
    std::string s_phone;
    // Called on each turn of a modem wait; it may be null.
    void (*s_idle)();
    TModemState s_state = kCommand;
    // Set when the modem reports OK; ModemReady clears it before waiting.
    bool s_ok = false;
    std::string s_line;
    bool s_started = false, s_accept = false;
    // Bytes framed or written but not yet taken by the line.
    std::vector<uint8_t> s_out;
    std::vector<uint8_t> s_frame;
    // s_escape means the last byte was 0x7D; s_overflow means the frame has passed the limit and
    // will be dropped at the next flag.
    bool s_escape = false, s_overflow = false;
    std::deque<RNetEvent> s_events;
    // The link.
    TNetLink s_link = 0, s_nextLink = 0;
    // Names the link on the wire; it is checked on every frame except datagrams and opens.
    uint32_t s_tag = 0;
    bool s_opening = false, s_closing = false;
    Clock::time_point s_openSince, s_lastOpen, s_lastHeard, s_lastSent, s_lastPiece;
    // s_nextSeq is given to the next piece queued; s_expect is the next piece to be accepted in
    // order.
    uint32_t s_nextSeq = 0, s_expect = 0;
    // s_waiting holds pieces queued but not yet sent; s_unacked holds pieces sent, in sequence
    // order, waiting for an ack.
    std::deque<RPiece> s_waiting, s_unacked;
    std::vector<uint8_t> s_partial;
    // s_discard means the message in s_partial is too long and is being skipped; s_ackDue means a
    // data frame has come in since the last ack.
    bool s_discard = false, s_ackDue = false;
    std::size_t s_kept = 0;  // of the link's data, kept above (Keep)
};

}  // namespace

int Net_SerialOpen(const std::string& device) {
    // An empty name gives -1 at once, as for port 0 from Net_SerialDevice.
    if (device.empty()) return -1;
    // Non-blocking, so the open does not wait for a carrier and later reads and writes return at
    // once; close-on-exec keeps the line from child processes.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // A file that is not a terminal is refused before any setting is tried.
    if (!::isatty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Net_SerialSettings(termios& t, uint32_t stopBits, uint32_t parity, uint32_t flow) {
    // cfmakeraw turns off line editing, echo and byte translation; the flags below are then
    // cleared so that only the chosen options remain.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR);
    switch (stopBits) {
    // 0 leaves one stop bit; 1 and 2 both set two.
    case 0: break;
    case 1:
    case 2: t.c_cflag |= CSTOPB; break;
    default: return false;
    }
    switch (parity) {
    case 0: break;
    // Parity 1 is odd, 2 even, 3 mark and 4 space; with CMSPAR the parity bit is fixed, and PARODD
    // sets it to one.
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: return false;
    }
    // With parity on, incoming bytes are checked, and any with a parity error are dropped instead
    // of passed on.
    if (parity) t.c_iflag |= INPCK | IGNPAR;
    switch (flow) {
    case 0: break;
    // Software flow control, which is why SendFrame escapes XON and XOFF.
    case 1: t.c_iflag |= IXON | IXOFF; break;
    case 2:
    case 3:
    // Values 2, 3 and 4 all use the RTS/CTS lines.
    case 4: t.c_cflag |= CRTSCTS; break;
    default: return false;
    }
    return true;
}

bool Net_SerialConfigure(int fd, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow) {
    static const struct {
        uint32_t rate;
        speed_t code;
    } kRates[] = {{50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
                  {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
                  {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
                  {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
                  {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
    termios t;
    // A zero rate is refused, and the settings start from the line's current ones.
    if (baud == 0 || tcgetattr(fd, &t) != 0 || !Net_SerialSettings(t, stopBits, parity, flow)) return false;
    // Reads return at once with whatever is there, which Read relies on.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const auto* rate =
        std::find_if(std::begin(kRates), std::end(kRates), [&](const auto& r) { return r.rate == baud; });
    // A rate missing from the table, such as 250000, is first set as B38400 and then replaced with
    // the exact rate through termios2.
    speed_t code = rate != std::end(kRates) ? rate->code : B38400;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    if (rate == std::end(kRates) && !Net_SerialSetCustomSpeed(fd, baud)) return false;
    // Discards anything waiting in either direction from before the new settings.
    tcflush(fd, TCIOFLUSH);
    return true;
}

std::string Net_SerialDevice(uint32_t port) {
    // Port 0 means none; the empty name makes Net_SerialOpen fail.
    if (port == 0) return {};
    // Port n can be named by the environment variable RUNNER_SERIAL_PORT_n; otherwise port 1 is
    // /dev/ttyS0 and port 2 is /dev/ttyS1.
    if (const char* set = std::getenv(("RUNNER_SERIAL_PORT_" + std::to_string(port)).c_str())) return set;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string Net_ModemDevice(const std::string& name) {
    if (name.empty()) return "/dev/modem";
    // A name with a slash is used as given; a bare name such as ttyUSB0 becomes /dev/ttyUSB0, and
    // no name gives /dev/modem.
    if (name.find('/') != std::string::npos) return name;
    return "/dev/" + name;
}

std::unique_ptr<TNetTransport> Net_CreateSerialTransport(const RNetAddress& address, void (*idle)()) {
    bool modem = address.kind == TNetConnection::Modem;
    if (!modem && address.kind != TNetConnection::Serial) return nullptr;
    // The number is checked before the device is opened, so a bad number leaves the line
    // untouched.
    if (modem && !DialableNumber(address.phone)) return nullptr;
    int fd = Net_SerialOpen(modem ? Net_ModemDevice(address.modem) : Net_SerialDevice(address.comPort[0]));
    if (fd < 0) return nullptr;
    // A modem line always runs at 115200 with RTS/CTS and no parity or extra stop bit; a direct
    // line takes its rate, stop bits, parity and flow from comPort[1] to comPort[4], with
    // comPort[0] naming the port.
    uint32_t baud = modem ? kModemBaud : address.comPort[1];
    bool set = modem ? Net_SerialConfigure(fd, kModemBaud, 0, 0, 2)
                     : Net_SerialConfigure(fd, baud, address.comPort[2], address.comPort[3], address.comPort[4]);
    if (!set) {
        ::close(fd);
        return nullptr;
    }
    if (modem) {
        termios t;
        if (tcgetattr(fd, &t) == 0) {
            // HUPCL makes the line drop DTR when it is last closed, so closing it also hangs the
            // modem up.
            t.c_cflag |= HUPCL;
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    auto transport = std::make_unique<TNetTransportSerial>(fd, baud, modem, address.phone, idle);
    // A modem that does not answer ATZ with OK fails creation; the transport's destructor then
    // closes the line.
    if (modem && !transport->ModemReady()) return nullptr;
    return transport;
}
