#include "platform/audio/Audio_Midi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include <fluidsynth.h>

namespace {

void QuietLog(int, const char*, void*) {}

// Synthesisers with the soundfont loaded, kept for the run and handed out
// one per playing producer (FluidSynth shares the soundfont's samples).
struct RSynthPool {
    std::mutex lock;
    fluid_settings_t* settings = nullptr;
    std::vector<fluid_synth_t*> idle;
    bool tried = false;
    bool usable = false;
};
RSynthPool& Pool() {
    static RSynthPool pool;
    return pool;
}

fluid_synth_t* SynthTake() {
    RSynthPool& p = Pool();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.tried) {
        p.tried = true;
        if (!Audio_SoundFont().empty()) {
            for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, QuietLog, nullptr);
            p.settings = new_fluid_settings();
            fluid_settings_setnum(p.settings, "synth.sample-rate", TAudioMidi::kRate);
            fluid_settings_setstr(p.settings, "player.timing-source", "sample");
            fluid_settings_setint(p.settings, "synth.lock-memory", 0);
            fluid_settings_setint(p.settings, "synth.cpu-cores", 1);
            fluid_settings_setint(p.settings, "synth.polyphony", kMidiPolyphony);
            p.usable = p.settings != nullptr;
        }
    }
    if (!p.usable) return nullptr;
    if (!p.idle.empty()) {
        fluid_synth_t* s = p.idle.back();
        p.idle.pop_back();
        return s;
    }
    fluid_synth_t* s = new_fluid_synth(p.settings);
    if (s && fluid_synth_sfload(s, Audio_SoundFont().c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(s);
        s = nullptr;
        p.usable = false;
    }
    return s;
}

void SynthGive(fluid_synth_t* s) {
    if (!s) return;
    fluid_synth_system_reset(s);
    RSynthPool& p = Pool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.idle.push_back(s);
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A variable-length quantity; false past the end.
bool ReadVar(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return true;
}

}  // namespace

std::string Audio_SoundFont() {
    for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::string();
}

double Audio_MidiSeconds(const uint8_t* data, std::size_t size) {
    if (!Audio_IsMidi(data, size)) return -1;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    if (std::memcmp(p, "RIFF", 4) == 0) {
        // RMID: the "data" chunk holds the standard file.
        const uint8_t* q = p + 12;
        while (q + 8 <= end && std::memcmp(q, "data", 4) != 0) {
            const uint32_t len = q[4] | q[5] << 8 | q[6] << 16 | uint32_t(q[7]) << 24;
            if (len > static_cast<std::size_t>(end - q - 8)) return -1;
            q += 8 + len + (len & 1);
        }
        if (q + 8 > end) return -1;
        p = q + 8;
        if (end - p < 14 || std::memcmp(p, "MThd", 4) != 0) return -1;
    }
    const uint32_t hlen = Be32(p + 4);
    if (hlen < 6 || hlen > static_cast<std::size_t>(end - p - 8)) return -1;
    const int tracks = p[10] << 8 | p[11];
    const int division = p[12] << 8 | p[13];
    if (division == 0) return -1;
    p += 8 + hlen;
    // Tempo changes by tick (the last one at a tick holds), and the end.
    std::map<uint64_t, uint32_t> tempo;
    uint64_t last = 0;
    for (int t = 0; t < tracks && end - p >= 8; ++t) {
        const uint32_t len = Be32(p + 4);
        const bool track = std::memcmp(p, "MTrk", 4) == 0;
        p += 8;
        const uint8_t* tend = p + std::min<std::size_t>(len, static_cast<std::size_t>(end - p));
        if (!track) {
            p = tend;
            --t;
            continue;
        }
        uint64_t tick = 0;
        uint8_t status = 0;
        const uint8_t* q = p;
        while (q < tend) {
            uint32_t delta = 0;
            if (!ReadVar(q, tend, delta)) break;
            tick += delta;
            if (q >= tend) break;
            uint8_t b = *q;
            if (b >= 0x80) {
                status = b;
                ++q;
            } else if (status == 0) {
                break;
            }
            if (status == 0xFF) {
                if (q >= tend) break;
                const uint8_t type = *q++;
                uint32_t n = 0;
                if (!ReadVar(q, tend, n) || n > static_cast<std::size_t>(tend - q)) break;
                if (type == 0x51 && n == 3) tempo[tick] = uint32_t(q[0]) << 16 | q[1] << 8 | q[2];
                q += n;
                if (type == 0x2F) break;
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t n = 0;
                if (!ReadVar(q, tend, n) || n > static_cast<std::size_t>(tend - q)) break;
                q += n;
                status = 0;
            } else {
                const int hi = status & 0xF0;
                const int bytes = hi == 0xC0 || hi == 0xD0 ? 1 : 2;
                if (tend - q < bytes) break;
                q += bytes;
            }
            last = std::max(last, tick);
        }
        p = tend;
    }
    if (division & 0x8000) {
        // SMPTE: frames per second and ticks per frame.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame <= 0) return -1;
        return static_cast<double>(last) / (fps * perFrame);
    }
    double seconds = 0;
    uint64_t at = 0;
    uint32_t us = 500000;
    for (const auto& [tick, value] : tempo) {
        if (tick >= last) break;
        seconds += static_cast<double>(tick - at) * us / 1e6 / division;
        at = tick;
        us = value;
    }
    seconds += static_cast<double>(last - at) * us / 1e6 / division;
    return seconds;
}

TAudioMidi::TAudioMidi(std::shared_ptr<const std::vector<uint8_t>> data, double seconds)
    : m_data(std::move(data)), m_seconds(seconds) {}

bool TAudioMidi::Ready() const {
    static const bool font = !Audio_SoundFont().empty();
    return font;
}

TAudioMidi::~TAudioMidi() {
    StopPlayer();
    SynthGive(m_synth);
}

void TAudioMidi::StopPlayer() {
    if (!m_player) return;
    fluid_player_stop(m_player);
    delete_fluid_player(m_player);
    m_player = nullptr;
}

void TAudioMidi::Start(bool loop) {
    std::lock_guard<std::mutex> guard(m_lock);
    StopPlayer();
    m_loop = loop;
    m_ended = true;
    m_played = 0;
    m_tail = -1;
    // The synthesiser comes with the first play (making one loads the
    // soundfont), from those earlier plays gave back.
    if (!m_synth) m_synth = SynthTake();
    if (!m_synth) return;
    fluid_synth_system_reset(m_synth);
    m_player = new_fluid_player(m_synth);
    if (!m_player) return;
    if (fluid_player_add_mem(m_player, m_data->data(), m_data->size()) != FLUID_OK) {
        StopPlayer();
        return;
    }
    // A looping player goes back to the start when the last event has
    // played, without a gap.
    fluid_player_set_loop(m_player, loop ? -1 : 1);
    fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_INTERNAL, m_tempo);
    if (fluid_player_play(m_player) != FLUID_OK) {
        StopPlayer();
        return;
    }
    m_ended = false;
}

int TAudioMidi::Read(float* out, int frames) {
    std::lock_guard<std::mutex> guard(m_lock);
    int done = 0;
    constexpr int kBlock = 256;
    const int64_t maxFrames = static_cast<int64_t>(kMidiMaxPlaySeconds * kRate);
    const int64_t maxTail = static_cast<int64_t>(kMidiTailSeconds * kRate);
    while (!m_ended && done < frames) {
        const int n = std::min(kBlock, frames - done);
        const bool playing = fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING;
        float* block = out + 2 * done;
        if (fluid_synth_write_float(m_synth, n, block, 0, 2, block, 1, 2) != FLUID_OK) {
            m_ended = true;
            break;
        }
        done += n;
        m_played += n;
        if (!m_loop && m_played >= maxFrames) m_ended = true;
        if (playing) continue;
        if (m_tail < 0) m_tail = 0;
        m_tail += n;
        float peak = 0;
        for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(block[i]));
        if (peak < 3e-4f || m_tail >= maxTail) m_ended = true;
    }
    return done;
}

double TAudioMidi::Seconds() const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_seconds < 0) return -1;
    return std::min(kMidiMaxPlaySeconds, m_seconds / m_tempo);
}

int TAudioMidi::Voices() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_synth ? fluid_synth_get_active_voice_count(m_synth) : 0;
}

void TAudioMidi::SetTempo(double factor) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_tempo = factor > 0 ? factor : 1.0;
    if (m_player) fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_INTERNAL, m_tempo);
}

std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const std::vector<uint8_t>> data) {
    if (!data) return nullptr;
    const double seconds = Audio_MidiSeconds(data->data(), data->size());
    if (seconds < 0) return nullptr;
    auto midi = std::make_shared<TAudioMidi>(std::move(data), seconds);
    if (!midi->Ready()) return nullptr;
    return midi;
}
