#include "platform/audio/Platform_MCI.h"

#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/mmc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

constexpr int kErrUnknown = 274;  // unrecognised command
constexpr int kErrDevice = 263;   // no such device
constexpr int kErrNotReady = 20;

TMCISender g_sender;

enum class ETimeFormat { Msf, Tmsf, Ms };

struct RCDDevice {
    CdIo_t* cdio = nullptr;
    ETimeFormat format = ETimeFormat::Msf;
    bool paused = false;
};
RCDDevice g_cd;

std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> out;
    std::istringstream in(command);
    std::string w;
    while (in >> w) {
        std::transform(w.begin(), w.end(), w.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.push_back(w);
    }
    return out;
}

bool Has(const std::vector<std::string>& w, const std::string& word) {
    return std::find(w.begin(), w.end(), word) != w.end();
}

// The word after `key`, or "".
std::string After(const std::vector<std::string>& w, const std::string& key) {
    auto it = std::find(w.begin(), w.end(), key);
    return it != w.end() && it + 1 != w.end() ? *(it + 1) : std::string();
}

bool MediaPresent() {
    if (!g_cd.cdio) return false;
    return cdio_get_num_tracks(g_cd.cdio) != CDIO_INVALID_TRACK && cdio_get_num_tracks(g_cd.cdio) > 0;
}

int Tracks() { return MediaPresent() ? cdio_get_num_tracks(g_cd.cdio) : 0; }

lba_t TrackStart(int t) { return cdio_get_track_lba(g_cd.cdio, static_cast<track_t>(t)); }
lba_t DiscEnd() { return cdio_get_track_lba(g_cd.cdio, CDIO_CDROM_LEADOUT_TRACK); }

constexpr long kFramesPerSecond = 75;

long FramesToMs(long frames) { return frames * 1000 / kFramesPerSecond; }

std::string Two(long v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02ld", std::clamp(v, 0L, 99L));
    return b;
}

std::string MsfText(long frames) {
    return Two(frames / (60 * kFramesPerSecond)) + ":" + Two(frames / kFramesPerSecond % 60) + ":" +
           Two(frames % kFramesPerSecond);
}

// Where the drive plays now (absolute lba and the track).
bool Position(lba_t& lba, int& track, int& status) {
    cdio_subchannel_t sub{};
    if (cdio_audio_read_subchannel(g_cd.cdio, &sub) != DRIVER_OP_SUCCESS) return false;
    lba = cdio_msf_to_lba(&sub.abs_addr);
    track = sub.track;
    status = sub.audio_status;
    return true;
}

// A position in the current format: tmsf "t:m:s:f" or a track alone, ms,
// msf "m:s:f"; false when it does not read.
bool ParsePosition(const std::string& text, lba_t& lba) {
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
    switch (g_cd.format) {
    case ETimeFormat::Ms:
        if (parts.size() != 1) return false;
        lba = static_cast<lba_t>(TrackStart(1) + parts[0] * kFramesPerSecond / 1000);
        return true;
    case ETimeFormat::Msf: {
        parts.resize(3, 0);
        lba = static_cast<lba_t>((parts[0] * 60 + parts[1]) * kFramesPerSecond + parts[2] + CDIO_PREGAP_SECTORS);
        return true;
    }
    case ETimeFormat::Tmsf: {
        parts.resize(4, 0);
        if (parts[0] < 1 || parts[0] > Tracks()) return false;
        lba = static_cast<lba_t>(TrackStart(static_cast<int>(parts[0])) +
                                 (parts[1] * 60 + parts[2]) * kFramesPerSecond + parts[3]);
        return true;
    }
    }
    return false;
}

std::string FormatPosition(lba_t lba, int track) {
    switch (g_cd.format) {
    case ETimeFormat::Ms: return std::to_string(FramesToMs(lba - TrackStart(1)));
    case ETimeFormat::Msf: return MsfText(lba);
    case ETimeFormat::Tmsf: return Two(track) + ":" + MsfText(lba - TrackStart(track)).substr(0, 8);
    }
    return std::string();
}

int PlayRange(lba_t from, lba_t to) {
    msf_t a, b;
    cdio_lba_to_msf(from, &a);
    cdio_lba_to_msf(to, &b);
    g_cd.paused = false;
    return cdio_audio_play_msf(g_cd.cdio, &a, &b) == DRIVER_OP_SUCCESS ? 0 : kErrNotReady;
}

int DriveCommand(const std::string& command, std::string& reply) {
    const std::vector<std::string> w = Words(command);
    if (w.size() < 2) return kErrUnknown;
    if (w[1] != "cdaudio") return kErrDevice;
    const std::string& verb = w[0];
    if (verb == "open") {
        if (!g_cd.cdio) g_cd.cdio = cdio_open(nullptr, DRIVER_DEVICE);
        return g_cd.cdio ? 0 : kErrDevice;
    }
    if (verb == "close") {
        if (g_cd.cdio) cdio_destroy(g_cd.cdio);
        g_cd = RCDDevice();
        return 0;
    }
    if (!g_cd.cdio) return kErrDevice;
    if (verb == "set") {
        if (Has(w, "door")) {
            if (Has(w, "open")) {
                cdio_eject_media(&g_cd.cdio);
                g_cd.cdio = cdio_open(nullptr, DRIVER_DEVICE);
            } else if (Has(w, "closed")) {
                cdio_close_tray(nullptr, nullptr);
            }
            return 0;
        }
        const std::string f = After(w, "format");
        if (f == "tmsf") g_cd.format = ETimeFormat::Tmsf;
        else if (f == "ms" || f == "milliseconds") g_cd.format = ETimeFormat::Ms;
        else if (f == "msf") g_cd.format = ETimeFormat::Msf;
        else return kErrUnknown;
        return 0;
    }
    if (verb == "status") {
        if (Has(w, "present")) {
            reply = MediaPresent() ? "true" : "false";
            return 0;
        }
        if (!MediaPresent()) return kErrNotReady;
        if (w.size() < 3) return kErrUnknown;
        if (Has(w, "tracks")) {
            reply = std::to_string(Tracks());
            return 0;
        }
        lba_t lba = 0;
        int track = 1, status = 0;
        if (w[2] == "mode") {
            const bool got = Position(lba, track, status);
            reply = got && status == CDIO_MMC_READ_SUB_ST_PLAY     ? "playing"
                    : got && status == CDIO_MMC_READ_SUB_ST_PAUSED ? "paused"
                                                                   : "stopped";
            return 0;
        }
        if (w[2] == "length") {
            const std::string t = After(w, "track");
            long frames = 0;
            if (!t.empty()) {
                const int n = std::atoi(t.c_str());
                if (n < 1 || n > Tracks()) return kErrUnknown;
                frames = (n == Tracks() ? DiscEnd() : TrackStart(n + 1)) - TrackStart(n);
            } else {
                frames = DiscEnd() - TrackStart(1);
            }
            reply = g_cd.format == ETimeFormat::Ms ? std::to_string(FramesToMs(frames)) : MsfText(frames);
            return 0;
        }
        if (w[2] == "position") {
            if (!Position(lba, track, status)) return kErrNotReady;
            track = std::clamp(track, 1, std::max(1, Tracks()));
            reply = FormatPosition(lba, track);
            return 0;
        }
        return kErrUnknown;
    }
    if (!MediaPresent()) return kErrNotReady;
    if (verb == "stop") {
        g_cd.paused = false;
        return cdio_audio_stop(g_cd.cdio) == DRIVER_OP_SUCCESS ? 0 : kErrNotReady;
    }
    if (verb == "pause") {
        g_cd.paused = true;
        return cdio_audio_pause(g_cd.cdio) == DRIVER_OP_SUCCESS ? 0 : kErrNotReady;
    }
    if (verb == "play" || verb == "seek") {
        lba_t from = 0, to = DiscEnd();
        const std::string f = After(w, verb == "seek" ? "to" : "from");
        const std::string t = After(w, "to");
        if (verb == "play" && f.empty() && t.empty()) {
            if (g_cd.paused) {
                g_cd.paused = false;
                return cdio_audio_resume(g_cd.cdio) == DRIVER_OP_SUCCESS ? 0 : kErrNotReady;
            }
            from = TrackStart(1);
        } else if (!f.empty() && !ParsePosition(f, from)) {
            return kErrUnknown;
        }
        if (f.empty()) from = TrackStart(1);
        if (verb == "play" && !t.empty() && !ParsePosition(t, to)) return kErrUnknown;
        if (verb == "seek") {
            // Seeking leaves the drive paused at the place.
            const int rc = PlayRange(from, to);
            if (rc == 0) cdio_audio_pause(g_cd.cdio);
            g_cd.paused = false;
            return rc;
        }
        return PlayRange(from, to);
    }
    return kErrUnknown;
}

}  // namespace

int MCI_SendString(const std::string& command, std::string& reply, std::size_t replySize) {
    reply.clear();
    const int rc = g_sender ? g_sender(command, reply, replySize) : DriveCommand(command, reply);
    if (rc != 0) reply.clear();
    if (replySize == 0) reply.clear();
    else if (reply.size() > replySize - 1) reply.resize(replySize - 1);
    return rc;
}

void MCI_SetSender(TMCISender sender) { g_sender = std::move(sender); }
