#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fluidsynth.h>
#include <sndfile.h>

namespace {

std::unique_ptr<TAudioDevice> g_device;

// libsndfile's reads from a byte range.
struct RMemFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t MemLength(void* user) { return static_cast<RMemFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<RMemFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    sf_count_t to = base + offset;
    if (to < 0 || to > f->size) return -1;
    f->pos = to;
    return to;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<RMemFile*>(user);
    sf_count_t n = std::min(count, f->size - f->pos);
    if (n <= 0) return 0;
    std::memcpy(ptr, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<RMemFile*>(user)->pos; }

// One synthesizer with the soundfont loaded, kept for the run.
struct RMidiSynth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool tried = false;
};
RMidiSynth g_midi;
std::mutex g_midiLock;

void QuietLog(int, const char*, void*) {}

fluid_synth_t* MidiSynth() {
    if (g_midi.tried) return g_midi.synth;
    g_midi.tried = true;
    const std::string font = Audio_SoundFont();
    if (font.empty()) return nullptr;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, QuietLog, nullptr);
    g_midi.settings = new_fluid_settings();
    fluid_settings_setnum(g_midi.settings, "synth.sample-rate", 44100.0);
    fluid_settings_setstr(g_midi.settings, "player.timing-source", "sample");
    fluid_settings_setint(g_midi.settings, "synth.lock-memory", 0);
    fluid_settings_setint(g_midi.settings, "synth.cpu-cores", 1);
    g_midi.synth = new_fluid_synth(g_midi.settings);
    if (g_midi.synth && fluid_synth_sfload(g_midi.synth, font.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(g_midi.synth);
        g_midi.synth = nullptr;
    }
    return g_midi.synth;
}

}  // namespace

bool Audio_IsWave(const uint8_t* d, std::size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0;
}

bool Audio_IsMidi(const uint8_t* d, std::size_t n) {
    if (n >= 14 && std::memcmp(d, "MThd", 4) == 0) return true;
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "RMID", 4) == 0;
}

bool Audio_Decode(const uint8_t* data, std::size_t size, TAudioPCM& out) {
    out = TAudioPCM();
    if (!data || size == 0) return false;
    RMemFile mem{data, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
    if (!f) return false;
    bool ok = info.channels >= 1 && info.channels <= 8 && info.samplerate >= 1000 && info.samplerate <= 384000;
    if (ok) {
        // The voices play mono or stereo: more channels fold into two, the
        // even ones to the left and the odd ones to the right.
        const int ch = info.channels;
        out.rate = info.samplerate;
        out.channels = std::min(ch, 2);
        std::vector<float> chunk(static_cast<std::size_t>(4096 * ch));
        for (;;) {
            sf_count_t got = sf_readf_float(f, chunk.data(), 4096);
            if (got <= 0) break;
            if (out.Frames() + got > kAudioMaxFrames) break;
            if (ch <= 2) {
                out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + got * ch);
                continue;
            }
            for (sf_count_t n = 0; n < got; ++n)
                for (int side = 0; side < 2; ++side) {
                    float sum = 0;
                    int count = 0;
                    for (int c = side; c < ch; c += 2, ++count) sum += chunk[static_cast<std::size_t>(n * ch + c)];
                    out.samples.push_back(sum / static_cast<float>(count));
                }
        }
    }
    sf_close(f);
    if (!ok) out = TAudioPCM();
    return ok;
}

std::string Audio_SoundFont() {
    for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::string();
}

bool Audio_RenderMidi(const uint8_t* data, std::size_t size, double tempo, TAudioPCM& out) {
    out = TAudioPCM();
    if (!Audio_IsMidi(data, size)) return false;
    std::lock_guard<std::mutex> lock(g_midiLock);
    fluid_synth_t* synth = MidiSynth();
    if (!synth) return false;
    fluid_synth_system_reset(synth);
    fluid_player_t* player = new_fluid_player(synth);
    if (!player) return false;
    bool ok = fluid_player_add_mem(player, data, size) == FLUID_OK;
    if (ok) {
        fluid_player_set_tempo(player, FLUID_PLAYER_TEMPO_INTERNAL, tempo);
        ok = fluid_player_play(player) == FLUID_OK;
    }
    out.rate = 44100;
    out.channels = 2;
    constexpr int kBlock = 1024;
    float block[kBlock * 2];
    // The notes' release after the last event: until silence, at most 2 s.
    int64_t tail = -1;
    while (ok && out.Frames() < kAudioMaxFrames) {
        const bool playing = fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
        if (!playing && tail < 0) tail = 0;
        if (fluid_synth_write_float(synth, kBlock, block, 0, 2, block, 1, 2) != FLUID_OK) break;
        out.samples.insert(out.samples.end(), block, block + kBlock * 2);
        if (tail >= 0) {
            float peak = 0;
            for (float v : block) peak = std::max(peak, std::abs(v));
            tail += kBlock;
            if (peak < 1e-4f || tail >= 2 * 44100) break;
        }
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
    fluid_synth_system_reset(synth);
    return ok;
}

bool Audio_DecodeAny(const uint8_t* data, std::size_t size, double tempo, TAudioPCM& out) {
    if (Audio_IsMidi(data, size)) return Audio_RenderMidi(data, size, tempo, out);
    return Audio_Decode(data, size, out);
}

TAudioDevice* Audio_Open(bool& failed) {
    failed = false;
    if (g_device) return g_device.get();
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    const bool headless = drivers && std::string(drivers) == "null";
    if (!headless) {
        g_device = Audio_OpenALDevice();
        failed = !g_device;
    }
    if (!g_device) g_device = Audio_NullDevice();
    return g_device.get();
}

TAudioDevice* Audio_Current() { return g_device.get(); }

void Audio_Close() { g_device.reset(); }
