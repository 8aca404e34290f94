/*
 * Interprets MCI-style text commands (open, close, play, stop, pause, resume, seek, status, set,
 * setaudio) against a table of open devices, each either the CD drive or a file. MCI_SendString
 * hands a command to an installed sender or to Interpret, which splits it into words, lowers the
 * arguments, and opens or closes a device or dispatches to CDCommand or FileCommand. Each device
 * plays through a voice of the current audio output: the CD through a TCDStream, a sequencer file
 * through TAudioMidi, and any other file through a TPcmStream over PCM decoded at open. Positions
 * are worked out from the voice when asked, and an ended play is only noticed then: the cursor
 * moves to the play's end at that moment. All state lives in the globals below.
 */
#include "platform/audio/Platform_MCI.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Platform_File.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Audio_CD.h"
#include "platform/audio/Audio_Midi.h"

namespace {

// Error codes of the interpreter (any non-zero code leaves the reply empty).
constexpr int kErrUnknown = 274;      // unrecognised command or keyword
constexpr int kErrDevice = 263;       // no device of that name is open
constexpr int kErrDeviceOpen = 291;   // the name is in use already
constexpr int kErrNotReady = 20;      // no disc, or the door is open
constexpr int kErrFile = 275;         // the file cannot be opened or read
constexpr int kErrRange = 296;        // a position outside the media
constexpr int kErrUnsupported = 276;  // the device cannot do that

// When set, MCI_SendString gives every command to it instead of Interpret, and its reply goes
// through the same clearing and truncation.
TMCISender g_sender;
// Called over and over during a "play ... wait"; a false return ends the wait. When null, the wait
// sleeps in 10 ms steps instead.
TMCIWaitStep g_waitStep = nullptr;
// Given to every TCDDisc made at open and at "set door closed"; MCI_SetCDSource closes the CD
// devices when it changes.
std::string g_cdSource;  // "" the first drive, else an image

// Time formats of positions; only a CD device changes its format, and file devices answer in
// milliseconds only.
enum class EFormat { Msf, Tmsf, Ms };

// A stream of decoded PCM from frame `from` to `to`, looping back to 0 when
// asked (the whole file is decoded at open).
class TPcmStream final : public TAudioProducer {
public:
    // Frame indices into the shared PCM, so one decode at open serves every play of the device.
    TPcmStream(std::shared_ptr<const TAudioPCM> pcm, int64_t from, int64_t to)
        : p_pcm(std::move(pcm)), p_from(from), p_to(to) {}
    int Rate() const override { return p_pcm->rate; }
    int Channels() const override { return p_pcm->channels; }
    // Each start rewinds to the play's own start, so a voice can replay the same stream.
    void Start(bool loop) override {
        p_at = p_from;
        p_loop = loop;
    }
    // Copies interleaved frames; at `to` it either stops (a short count marks the end) or loops
    // back to frame 0, not to `from`: with from 100 and to 200, a loop plays 100..200 and then
    // 0..200. The `p_to <= 0` test keeps an empty range from looping with n stuck at 0.
    int Read(float* out, int frames) override {
        int done = 0;
        while (done < frames) {
            if (p_at >= p_to) {
                if (!p_loop || p_to <= 0) break;
                p_at = 0;
            }
            // Bounded by both what is left of the request and what is left of the range, so it
            // fits in an int.
            const int n = static_cast<int>(std::min<int64_t>(frames - done, p_to - p_at));
            // Samples are interleaved, so a frame index scales by the channel count for both
            // source and destination.
            std::copy_n(p_pcm->samples.begin() + p_at * p_pcm->channels, n * p_pcm->channels,
                        out + done * p_pcm->channels);
            done += n;
            p_at += n;
        }
        return done;
    }
    // The length of one pass from `from`, whether or not the play loops.
    double Seconds() const override { return static_cast<double>(p_to - p_from) / p_pcm->rate; }

private:
    std::shared_ptr<const TAudioPCM> p_pcm;
    int64_t p_from, p_to, p_at = 0;
    bool p_loop = false;
};

// One open device: the CD drive, or a file played by a wave-audio,
// sequencer or media-player device.
struct RMCIDevice {
    // What open replies with: the lowest number no other open device holds.
    int id = 0;
    std::string name;  // what commands call it (lower case)
    // One of the four names IsType accepts; "cdaudio" routes commands to CDCommand and every other
    // type to FileCommand.
    std::string type;
    EFormat format = EFormat::Ms;
    // Index of the output voice, -1 for none; a file device creates it at open, a CD device at its
    // first play, and CDRelease frees it.
    int voice = -1;
    // cdaudio
    std::shared_ptr<TCDDisc> disc;
    // Present while a play runs or is paused, and after a play ends until CDPosition notices and
    // releases it.
    std::shared_ptr<TCDStream> cdStream;
    // Set by "set door open"; MediaPresent is false while it holds, whatever the disc reports.
    bool doorOpen = false;
    int32_t cursor = 0;  // sectors (cdaudio) or frames (files): where play goes on
    // files
    std::shared_ptr<const TAudioPCM> pcm;
    std::shared_ptr<const RMidiSong> song;  // a sequencer's file
    int64_t playFrom = 0;                   // frames (files): where the current play started
    int64_t playTo = 0;                     // and where it ends
    bool started = false;                   // a play was started and not stopped since
    // For a sequencer these are milliseconds (rate 1000), capped at kMidiMaxPlaySeconds.
    int64_t frames = 0;                     // the file's length in frames
    // Frames per second of cursor, playFrom, playTo and frames; 1000 for a sequencer.
    int rate = 44100;
};

// Open devices in the order they were opened; Open refuses a name already present, so names are
// unique.
std::vector<std::unique_ptr<RMCIDevice>> g_devices;

// Goes through unsigned char so that tolower gets a valid value for bytes above 127.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The words of a command; a quoted word keeps its spaces (without the quotes).
std::vector<std::string> Words(const std::string& command) {
    // Example: `open "C:\My Music\a.wav" alias x` gives open, C:\My Music\a.wav, alias, x. An
    // unclosed quote takes the rest of the line; `""` gives an empty word.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && std::isspace(static_cast<unsigned char>(command[i]))) ++i;
        if (i >= command.size()) break;
        std::string w;
        if (command[i] == '"') {
            const std::size_t end = command.find('"', i + 1);
            w = command.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? command.size() : end + 1;
        } else {
            while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i]))) w += command[i++];
        }
        out.push_back(w);
    }
    return out;
}

// Keyword lookup in the words after the device name (lower case).
struct RArgs {
    std::vector<std::string> w;
    // Matches the keyword anywhere among the words, so keyword order does not matter; a value
    // equal to a keyword matches as well.
    bool Has(const std::string& k) const { return std::find(w.begin(), w.end(), k) != w.end(); }
    // The word after `k`, or "".
    std::string After(const std::string& k) const {
        // Uses the first occurrence of the keyword.
        auto it = std::find(w.begin(), w.end(), k);
        return it != w.end() && it + 1 != w.end() ? *(it + 1) : std::string();
    }
};

// Compares against the stored lower-case names, so callers pass a lowered name.
RMCIDevice* Find(const std::string& name) {
    for (auto& d : g_devices)
        if (d->name == name) return d.get();
    return nullptr;
}

// Uses the current output, or opens one on first need; callers treat null as no output and answer
// "not ready".
TAudioDevice* Output() {
    bool failed = false;
    return Audio_Current() ? Audio_Current() : Audio_Open(failed);
}

// Clamped to 0..99 so it always fits the buffer as two digits: 7 gives "07", 123 gives "99", -3
// gives "00".
std::string Two(long v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02ld", std::clamp(v, 0L, 99L));
    return b;
}

// Minutes, seconds, and sectors within the second of a sector count; minutes past 99 show as 99.
std::string MsfText(long sectors) {
    return Two(sectors / (60 * kCDSectorsPerSecond)) + ":" + Two(sectors / kCDSectorsPerSecond % 60) + ":" +
           Two(sectors % kCDSectorsPerSecond);
}

// Truncates toward zero.
long SectorsToMs(long s) { return s * 1000 / kCDSectorsPerSecond; }

// --- cdaudio ---

bool MediaPresent(const RMCIDevice& d) { return d.disc && !d.doorOpen && d.disc->MediaPresent(); }

bool CDPlaying(RMCIDevice& d) { return d.cdStream && Output() && Output()->VoiceIsPlaying(d.voice); }
bool CDPaused(RMCIDevice& d) { return d.cdStream && Output() && Output()->VoiceIsPaused(d.voice); }

// Lets go of the play: its voice, and with it the stream and its reader.
void CDRelease(RMCIDevice& d) {
    // Uses Audio_Current rather than Output, so releasing never opens an output device.
    if (TAudioDevice* out = Audio_Current(); out && d.voice >= 0) out->VoiceFree(d.voice);
    d.voice = -1;
    d.cdStream.reset();
}

// The sector heard now (while a play runs or is paused), else the cursor.
int32_t CDPosition(RMCIDevice& d) {
    // The position is the voice position less the stream's Waited() frames, floored at 0, in whole
    // sectors after From(). Querying a play that has ended moves the cursor to its end and
    // releases it, so any status or play call finishes off ended plays.
    if (!d.cdStream || !Output()) return d.cursor;
    const int64_t heard = Output()->VoicePosition(d.voice) - d.cdStream->Waited();
    const int64_t at = d.cdStream->From() + std::max<int64_t>(0, heard) / kCDFramesPerSector;
    if (!CDPlaying(d) && !CDPaused(d)) {
        // The play ended: the cursor stays where it ended.
        d.cursor = d.cdStream->To();
        CDRelease(d);
        return d.cursor;
    }
    // Capped at the play's end so a position past it is never reported.
    return static_cast<int32_t>(std::min<int64_t>(at, d.cdStream->To()));
}

// Reads the position before releasing, because the release drops the stream the position comes
// from.
void CDStop(RMCIDevice& d) {
    if (!d.cdStream) return;
    d.cursor = CDPosition(d);
    CDRelease(d);
}

// Msf adds the same 150 that CDParsePosition subtracts, so a position printed and parsed back
// round-trips; Tmsf is relative to the start of the track holding the sector.
std::string CDFormatPosition(RMCIDevice& d, int32_t lba) {
    switch (d.format) {
    case EFormat::Ms: return std::to_string(SectorsToMs(lba));
    case EFormat::Msf: return MsfText(lba + 150);
    case EFormat::Tmsf: {
        const int t = d.disc->TrackAt(lba);
        return Two(t) + ":" + MsfText(lba - d.disc->TrackStart(t));
    }
    }
    return std::string();
}

// A length is a span, so it takes no 150 offset in Msf.
std::string CDFormatLength(const RMCIDevice& d, long sectors) {
    return d.format == EFormat::Ms ? std::to_string(SectorsToMs(sectors)) : MsfText(sectors);
}

// A position in the current format; false when it does not read or lies
// outside the disc.
bool CDParsePosition(RMCIDevice& d, const std::string& text, int32_t& lba) {
    // Colon-separated fields of 1 to 9 digits each (few enough for stol to hold); an empty field
    // or any other character fails. Missing trailing fields count as 0, so in Tmsf "2:1:30" means
    // track 2, 1 minute 30 seconds, 0 sectors.
    std::vector<long> parts;
    std::string cur;
    for (char c : text + ":") {
        if (c == ':') {
            if (cur.empty()) return false;
            parts.push_back(std::stol(cur));
            cur.clear();
        } else if (std::isdigit(static_cast<unsigned char>(c)) && cur.size() < 9) {
            cur += c;
        } else {
            return false;
        }
    }
    long at = 0;
    switch (d.format) {
    case EFormat::Ms:
        if (parts.size() != 1) return false;
        at = parts[0] * kCDSectorsPerSecond / 1000;
        break;
    case EFormat::Msf:
        if (parts.size() > 3) return false;
        parts.resize(3, 0);
        at = (parts[0] * 60 + parts[1]) * kCDSectorsPerSecond + parts[2] - 150;
        break;
    case EFormat::Tmsf:
        if (parts.size() > 4) return false;
        parts.resize(4, 0);
        if (parts[0] < 1 || parts[0] > d.disc->Tracks()) return false;
        at = d.disc->TrackStart(static_cast<int>(parts[0])) + (parts[1] * 60 + parts[2]) * kCDSectorsPerSecond +
             parts[3];
        break;
    }
    // Accepted only from the first track's start up to the disc end inclusive.
    if (at < d.disc->TrackStart(1) || at > d.disc->DiscEnd()) return false;
    lba = static_cast<int32_t>(at);
    return true;
}

// Stops any current play first so its position becomes the cursor, reuses the voice if one exists,
// and streams from this device's disc over [from, to).
int CDPlay(RMCIDevice& d, int32_t from, int32_t to) {
    TAudioDevice* out = Output();
    if (!out || to <= from) return kErrRange;
    CDStop(d);
    if (d.voice < 0) d.voice = out->VoiceCreate(false);
    if (d.voice < 0) return kErrNotReady;
    d.cdStream = std::make_shared<TCDStream>(d.disc, from, to);
    out->VoiceSetStream(d.voice, d.cdStream);
    out->VoicePlay(d.voice, false);
    return 0;
}

// Answers present, mode, ready and time format even without a disc; everything else needs media.
// "track N" picks the track for type, length and position, and 0 means the whole disc.
int CDStatus(RMCIDevice& d, const RArgs& a, std::string& reply) {
    if (a.Has("present")) {
        reply = MediaPresent(d) ? "true" : "false";
        return 0;
    }
    if (a.Has("mode")) {
        reply = d.doorOpen         ? "open"
                : !MediaPresent(d) ? "not ready"
                : CDPaused(d)      ? "paused"
                : CDPlaying(d)     ? "playing"
                                   : "stopped";
        return 0;
    }
    if (a.Has("ready")) {
        reply = MediaPresent(d) ? "true" : "false";
        return 0;
    }
    if (a.Has("time") && a.Has("format")) {
        reply = d.format == EFormat::Ms ? "milliseconds" : d.format == EFormat::Msf ? "msf" : "tmsf";
        return 0;
    }
    if (!MediaPresent(d)) return kErrNotReady;
    const std::string track = a.After("track");
    int t = 0;
    if (!track.empty()) {
        t = std::atoi(track.c_str());
        if (t < 1 || t > d.disc->Tracks()) return kErrRange;
    }
    if (a.Has("tracks")) {
        reply = std::to_string(d.disc->Tracks());
    } else if (a.Has("current")) {
        reply = std::to_string(d.disc->TrackAt(CDPosition(d)));
    } else if (a.Has("type")) {
        if (t == 0) return kErrUnknown;
        reply = d.disc->IsAudio(t) ? "audio" : "other";
    } else if (a.Has("length")) {
        const long s =
            t ? d.disc->TrackStart(t + 1) - d.disc->TrackStart(t) : d.disc->DiscEnd() - d.disc->TrackStart(1);
        reply = CDFormatLength(d, s);
    } else if (a.Has("position")) {
        reply = CDFormatPosition(d, t ? d.disc->TrackStart(t) : CDPosition(d));
    } else {
        return kErrUnknown;
    }
    return 0;
}

// "set" and "status" work with no disc or with the door open; every other verb first needs media.
int CDCommand(RMCIDevice& d, const std::string& verb, const RArgs& a, std::string& reply) {
    if (verb == "set") {
        if (a.Has("door")) {
            if (a.Has("open")) {
                CDStop(d);
                if (d.disc) d.disc->Eject();
                d.doorOpen = true;
            } else if (a.Has("closed")) {
                // The disc in the drive now may be another one; a play that
                // goes on keeps the disc it reads.
                if (d.disc) d.disc->CloseTray();
                d.doorOpen = false;
                // A fresh disc from the current source, with the cursor back at 0.
                d.disc = std::make_shared<TCDDisc>(g_cdSource);
                d.cursor = 0;
            } else {
                return kErrUnknown;
            }
            return 0;
        }
        // "set ... audio" is accepted and does nothing.
        if (a.Has("audio")) return 0;
        const std::string f = a.After("format");
        if (f == "tmsf") d.format = EFormat::Tmsf;
        else if (f == "ms" || f == "milliseconds") d.format = EFormat::Ms;
        else if (f == "msf") d.format = EFormat::Msf;
        else return kErrUnknown;
        return 0;
    }
    if (verb == "status") return CDStatus(d, a, reply);
    if (!MediaPresent(d)) return kErrNotReady;
    if (verb == "stop") {
        CDStop(d);
        return 0;
    }
    if (verb == "pause") {
        // CDPlaying is only true when Output() is non-null, so the call below has a device.
        if (CDPlaying(d)) Output()->VoicePause(d.voice);
        return 0;
    }
    if (verb == "resume") {
        if (CDPaused(d)) Output()->VoiceResume(d.voice);
        return 0;
    }
    if (verb == "seek") {
        int32_t to = 0;
        // After a seek the play is stopped and the cursor set, so a following plain "play" starts
        // there.
        if (a.Has("start")) to = d.disc->TrackStart(1);
        else if (a.Has("end")) to = d.disc->DiscEnd();
        else if (!CDParsePosition(d, a.After("to"), to)) return kErrRange;
        CDStop(d);
        d.cursor = to;
        return 0;
    }
    if (verb == "play") {
        const std::string f = a.After("from"), t = a.After("to");
        // Play on its own goes on where the disc stands (after a pause too).
        if (f.empty() && t.empty() && CDPaused(d)) {
            Output()->VoiceResume(d.voice);
            return 0;
        }
        // From defaults to the cursor, or to the sector heard now while playing; a start at or
        // past the disc end wraps to the first track, so replaying a disc that ran out starts it
        // over.
        int32_t from = CDPosition(d), to = d.disc->DiscEnd();
        if (!f.empty() && !CDParsePosition(d, f, from)) return kErrRange;
        if (!t.empty() && !CDParsePosition(d, t, to)) return kErrRange;
        if (from >= d.disc->DiscEnd()) from = d.disc->TrackStart(1);
        return CDPlay(d, from, to);
    }
    return kErrUnknown;
}

// --- file devices ---

int64_t FilePosition(RMCIDevice& d) {
    TAudioDevice* out = Output();
    // `started` tells a play that ran out (cursor jumps to its end) from one ended by stop or
    // seek, which set the cursor themselves.
    if (!out || d.voice < 0 || (!out->VoiceIsPlaying(d.voice) && !out->VoiceIsPaused(d.voice))) {
        // A play that ended stands at its end.
        if (d.started) d.cursor = d.playTo;
        d.started = false;
        return d.cursor;
    }
    int64_t at = d.playFrom + out->VoicePosition(d.voice) * d.rate / (d.song ? TAudioMidi::kRate : d.rate);
    if (d.frames > 0) at %= d.frames;
    return at;
}

// For a sequencer the frames are already milliseconds and pass through unchanged.
long FramesToMs(const RMCIDevice& d, int64_t frames) { return static_cast<long>(frames * 1000 / d.rate); }

// Digits only, at most 9 so stol cannot overflow, truncated to frames: "1500" at 44100 gives
// 66150. A value equal to the length is accepted.
bool ParseMs(const RMCIDevice& d, const std::string& text, int64_t& frames) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    frames = std::stol(text) * d.rate / 1000;
    return frames <= d.frames;
}

// Playing and paused are sampled once on entry and used by every verb below.
int FileCommand(RMCIDevice& d, const std::string& verb, const RArgs& a, std::string& reply) {
    TAudioDevice* out = Output();
    if (!out) return kErrNotReady;
    const bool playing = d.voice >= 0 && out->VoiceIsPlaying(d.voice);
    const bool paused = d.voice >= 0 && out->VoiceIsPaused(d.voice);
    if (verb == "status") {
        // Ready, present, tracks and time format have fixed answers for a file device.
        if (a.Has("mode")) reply = paused ? "paused" : playing ? "playing" : "stopped";
        else if (a.Has("ready") || a.Has("present")) reply = "true";
        else if (a.Has("length")) reply = std::to_string(FramesToMs(d, d.frames));
        else if (a.Has("position")) reply = std::to_string(FramesToMs(d, FilePosition(d)));
        else if (a.Has("tracks")) reply = "1";
        else if (a.Has("time") && a.Has("format")) reply = "milliseconds";
        else return kErrUnknown;
        return 0;
    }
    // Only a millisecond format is accepted; any other format is unsupported, and "audio" is
    // accepted without effect.
    if (verb == "set") {
        const std::string f = a.After("format");
        if (f == "ms" || f == "milliseconds") return 0;
        if (a.Has("audio")) return 0;
        return f.empty() ? kErrUnknown : kErrUnsupported;
    }
    // Volume runs from 0 to 1000 and is capped at 1000: 500 gives gain 0.5 and 2500 gives 1.0. Six
    // digits at most keeps stoi in range.
    if (verb == "setaudio") {
        const std::string v = a.After("to");
        if (!a.Has("volume") || v.empty() || !std::all_of(v.begin(), v.end(), ::isdigit) || v.size() > 6)
            return kErrUnknown;
        out->VoiceSetGain(d.voice, std::min(1000, std::stoi(v)) / 1000.0f);
        return 0;
    }
    if (verb == "stop") {
        // The position is read and `started` cleared before the voice stops; otherwise
        // FilePosition would see a finished play and jump the cursor to its end.
        d.cursor = FilePosition(d);
        d.started = false;
        out->VoiceStop(d.voice);
        return 0;
    }
    if (verb == "pause") {
        if (playing) out->VoicePause(d.voice);
        return 0;
    }
    if (verb == "resume") {
        if (paused) out->VoiceResume(d.voice);
        return 0;
    }
    // With "start" the target stays 0.
    if (verb == "seek") {
        int64_t to = 0;
        if (a.Has("end")) to = d.frames;
        else if (!a.Has("start") && !ParseMs(d, a.After("to"), to)) return kErrRange;
        out->VoiceStop(d.voice);
        d.started = false;
        d.cursor = to;
        return 0;
    }
    // A plain play resumes a pause, otherwise continues from the current position; a start at or
    // past the end restarts at 0. `to == from` is refused unless the file is empty, where 0..0 is
    // allowed. TAudioMidi takes seconds, hence the division by 1000. The new stream replaces the
    // voice's previous one.
    if (verb == "play") {
        const std::string f = a.After("from"), t = a.After("to");
        if (f.empty() && t.empty() && paused) {
            out->VoiceResume(d.voice);
            return 0;
        }
        int64_t from = FilePosition(d), to = d.frames;
        if (!f.empty() && !ParseMs(d, f, from)) return kErrRange;
        if (!t.empty() && !ParseMs(d, t, to)) return kErrRange;
        if (from >= d.frames) from = 0;
        const bool repeat = a.Has("repeat");
        if (to < from || (to == from && d.frames > 0)) return kErrRange;
        // (The sequencer's frames are milliseconds.)
        if (d.song) out->VoiceSetStream(d.voice, std::make_shared<TAudioMidi>(d.song, from / 1000.0, to / 1000.0));
        else out->VoiceSetStream(d.voice, std::make_shared<TPcmStream>(d.pcm, from, to));
        d.playFrom = from;
        d.playTo = to;
        d.started = true;
        out->VoicePlay(d.voice, repeat);
        return 0;
    }
    return kErrUnknown;
}

// What the wait loop polls: the CD check for a CD device, the voice state for the others.
bool Playing(RMCIDevice& d) {
    if (d.type == "cdaudio") return CDPlaying(d);
    TAudioDevice* out = Output();
    return out && d.voice >= 0 && out->VoiceIsPlaying(d.voice);
}

// By extension, ignoring case: .wav is waveaudio, .mid/.midi/.rmi are sequencer, and anything else
// is mpegvideo, which is decoded to PCM like a wave file.
std::string TypeOf(const std::string& element) {
    const std::string e = Lower(element);
    auto ends = [&](const char* ext) {
        const std::size_t n = std::char_traits<char>::length(ext);
        return e.size() >= n && e.compare(e.size() - n, n, ext) == 0;
    };
    if (ends(".wav")) return "waveaudio";
    if (ends(".mid") || ends(".midi") || ends(".rmi")) return "sequencer";
    return "mpegvideo";
}

bool IsType(const std::string& t) { return t == "cdaudio" || t == "waveaudio" || t == "sequencer" || t == "mpegvideo"; }

// The type comes from a "type!element" prefix, else the "type" keyword, else the element itself
// when it is a type name (a bare open, which only cdaudio allows), else the extension. "open
// waveaudio!Song.WAV alias s" opens Song.WAV as waveaudio named "s"; "open cdaudio" is named
// "cdaudio". The element keeps its case for the path.
int Open(const std::vector<std::string>& words, const RArgs& a, std::string& reply) {
    std::string element = words[1];
    std::string type = Lower(a.After("type"));
    if (const std::size_t bang = element.find('!'); bang != std::string::npos) {
        type = Lower(element.substr(0, bang));
        element = element.substr(bang + 1);
    }
    const bool bare = IsType(Lower(element)) && type.empty();
    if (bare) type = Lower(element);
    if (type.empty()) type = TypeOf(element);
    if (!IsType(type)) return kErrDevice;
    const std::string alias = Lower(a.After("alias"));
    const std::string name = alias.empty() ? Lower(element) : alias;
    if (Find(name)) return kErrDeviceOpen;
    auto d = std::make_unique<RMCIDevice>();
    d->name = name;
    d->type = type;
    if (type == "cdaudio") {
        if (!bare) return kErrUnsupported;
        d->disc = std::make_shared<TCDDisc>(g_cdSource);
        if (!d->disc->Open()) return kErrDevice;
        d->format = EFormat::Msf;
    } else {
        // The other devices play a file; without one there is nothing to play.
        if (bare) return kErrUnsupported;
        // The read is capped at 1 << 30 bytes.
        const auto bytes = FS_ReadFile(FS_MapPath(element), uint64_t(1) << 30);
        if (!bytes) return kErrFile;
        TAudioDevice* out = Output();
        if (!out) return kErrNotReady;
        if (type == "sequencer") {
            d->song = Audio_MidiRead(bytes->data(), bytes->size());
            if (!d->song || Audio_SoundFont().empty()) return kErrFile;
            // Sequencer positions count milliseconds: a song of 90.5 s gives 90500 frames, and a
            // longer song is cut at kMidiMaxPlaySeconds.
            d->rate = 1000;
            d->frames = static_cast<int64_t>(std::min(d->song->seconds, kMidiMaxPlaySeconds) * 1000);
        } else {
            TAudioPCM pcm;
            if (!Audio_Decode(bytes->data(), bytes->size(), pcm)) return kErrFile;
            // Decoded once at open and shared by every later play of the device.
            d->pcm = std::make_shared<const TAudioPCM>(Audio_Stereo(pcm));
            d->rate = d->pcm->rate;
            d->frames = d->pcm->Frames();
        }
        d->voice = out->VoiceCreate(false);
        if (d->voice < 0) return kErrNotReady;
    }
    // The lowest number no open device has.
    d->id = 1;
    while (std::any_of(g_devices.begin(), g_devices.end(), [&](const auto& o) { return o->id == d->id; })) ++d->id;
    reply = std::to_string(d->id);
    g_devices.push_back(std::move(d));
    return 0;
}

// CDRelease frees the voice of any device type, file devices included, and drops a CD stream.
void Close(RMCIDevice& d) { CDRelease(d); }

// The verb and device name are matched case-insensitively and all arguments are lowered; fewer
// than two words is an unknown command.
int Interpret(const std::string& command, std::string& reply) {
    const std::vector<std::string> words = Words(command);
    if (words.size() < 2) return kErrUnknown;
    const std::string verb = Lower(words[0]);
    RArgs a;
    for (std::size_t i = 2; i < words.size(); ++i) a.w.push_back(Lower(words[i]));
    if (verb == "open") return Open(words, a, reply);
    const std::string name = Lower(words[1]);
    if (verb == "close") {
        // "close all" releases every device, as MCI_CloseAll does.
        if (name == "all") {
            for (auto& d : g_devices) Close(*d);
            g_devices.clear();
            return 0;
        }
        auto it = std::find_if(g_devices.begin(), g_devices.end(), [&](const auto& d) { return d->name == name; });
        if (it == g_devices.end()) return kErrDevice;
        Close(**it);
        g_devices.erase(it);
        return 0;
    }
    RMCIDevice* d = Find(name);
    if (!d) return kErrDevice;
    const bool cd = d->type == "cdaudio";
    // On success a play may then wait below; on error MCI_SendString clears the reply.
    const int rc = cd ? CDCommand(*d, verb, a, reply) : FileCommand(*d, verb, a, reply);
    // A play with "wait" returns when it has ended; a repeating play never
    // ends, so it returns at once rather than hold the game for ever. The
    // wait goes on serving the windows and gives up when the program is
    // asked to end (a termination signal, the window's close button), as
    // the game's other waits do; the play itself goes on.
    if (rc == 0 && verb == "play" && a.Has("wait") && !a.Has("repeat")) {
        // Polls the device until its play stops or the wait step gives up.
        while (Playing(*d)) {
            if (!g_waitStep) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            else if (!g_waitStep()) break;
        }
    }
    return rc;
}

}  // namespace

// The reply is cleared on error and cut to replySize - 1 characters, leaving room for a terminator
// as in a C buffer: with replySize 3, "playing" becomes "pl", and replySize 0 gives an empty
// reply.
int MCI_SendString(const std::string& command, std::string& reply, std::size_t replySize) {
    reply.clear();
    const int rc = g_sender ? g_sender(command, reply, replySize) : Interpret(command, reply);
    if (rc != 0) reply.clear();
    if (replySize == 0) reply.clear();
    else if (reply.size() > replySize - 1) reply.resize(replySize - 1);
    return rc;
}

// An empty sender sends commands back to the built-in interpreter.
void MCI_SetSender(TMCISender sender) { g_sender = std::move(sender); }

void MCI_SetWaitStep(TMCIWaitStep step) { g_waitStep = step; }

// Closes every CD device so that later opens read from the new source; file devices are left open.
void MCI_SetCDSource(const std::string& source) {
    g_cdSource = source;
    for (auto it = g_devices.begin(); it != g_devices.end();)
        if ((*it)->type == "cdaudio") {
            Close(**it);
            it = g_devices.erase(it);
        } else {
            ++it;
        }
}

// Goes straight to the device table, whether or not a sender is installed.
void MCI_CloseAll() {
    for (auto& d : g_devices) Close(*d);
    g_devices.clear();
}
