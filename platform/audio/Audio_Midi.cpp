#include "platform/audio/Audio_Midi.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fluidsynth.h>

#include "platform/Platform_Loader.h"

namespace {

void QuietLog(int, const char*, void*) {}

// The soundfont, loaded once (on a thread of its own, so that neither the
// caller nor the streaming thread waits for it) by a synthesiser that only
// holds it, and shared by the synthesisers of the producers (one each, made
// fresh, so that no play hears what another left in the synthesiser's
// reverb).
struct RSoundFont {
    std::mutex lock;
    std::condition_variable loaded;
    enum { kNone, kLoading, kDone } state = kNone;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* holder = nullptr;
    fluid_sfont_t* font = nullptr;
};
// Made once and never freed: the loading thread may still run at exit.
RSoundFont& Font() {
    static RSoundFont* font = new RSoundFont;
    return *font;
}

void LoadFont() {
    RSoundFont& f = Font();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* holder = nullptr;
    fluid_sfont_t* font = nullptr;
    if (settings) {
        fluid_settings_setnum(settings, "synth.sample-rate", TAudioMidi::kRate);
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        fluid_settings_setint(settings, "synth.polyphony", kMidiPolyphony);
        holder = new_fluid_synth(settings);
        const int id = holder ? fluid_synth_sfload(holder, Audio_SoundFont().c_str(), 0) : FLUID_FAILED;
        if (id != FLUID_FAILED) font = fluid_synth_get_sfont_by_id(holder, id);
    }
    std::lock_guard<std::mutex> guard(f.lock);
    f.settings = settings;
    f.holder = holder;
    f.font = font;
    f.state = RSoundFont::kDone;
    f.loaded.notify_all();
}

// A synthesiser with the soundfont; nullptr when there is none, or (with
// `later` set) while it is still loading.
fluid_synth_t* SynthMake(bool& later) {
    later = !Audio_MidiLoadSoundFont(false);
    RSoundFont& f = Font();
    std::lock_guard<std::mutex> guard(f.lock);
    if (later || !f.font) return nullptr;
    fluid_synth_t* s = new_fluid_synth(f.settings);
    if (s && fluid_synth_add_sfont(s, f.font) == FLUID_FAILED) {
        delete_fluid_synth(s);
        s = nullptr;
    }
    return s;
}

void SynthFree(fluid_synth_t* s) {
    if (!s) return;
    fluid_synth_remove_sfont(s, Font().font);
    delete_fluid_synth(s);
}

// The processor time the calling thread has used (time it waited for the
// processor does not count).
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// --- reading a file ---

// Ticks beyond this are dropped: every gap between two events then fits in
// one variable-length quantity, and the synthesiser's tick counter (an int)
// cannot overflow.
constexpr int64_t kMaxTicks = 0x0FFFFFFF;
// System-exclusive messages longer than this are dropped (resets and
// tunings are far shorter).
constexpr uint32_t kMaxSysex = 4096;
constexpr uint32_t kDefaultTempo = 500000;

// One event of the file: its tick, the track it came from, and its bytes in
// the pool (with the status byte; a tempo change has tempo set instead).
struct REvent {
    int64_t tick;
    uint32_t at, size;
    uint32_t tempo;
};

// A variable-length quantity of at most four bytes; false when it runs past
// the end or goes on for a fifth byte.
bool ReadVar(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

void PutVar(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
}

// Reads the events of one track chunk; returns the tick where the track
// ends (its end-of-track event, else its last event). Reading stops at the
// first thing that does not fit: a quantity or a message past the chunk's
// end, a data byte where a status byte must be, a system message that a
// file cannot hold.
int64_t ReadTrack(const uint8_t* q, const uint8_t* end, std::vector<REvent>& events, std::vector<uint8_t>& pool) {
    int64_t tick = 0;
    uint8_t status = 0;
    while (q < end) {
        uint32_t delta = 0;
        if (!ReadVar(q, end, delta)) break;
        tick = std::min<int64_t>(tick + delta, kMaxTicks + 1);
        if (q >= end) break;
        uint8_t b = *q;
        if (b >= 0x80) {
            ++q;
            if (b == 0xFF) {
                if (q >= end) break;
                const uint8_t type = *q++;
                uint32_t n = 0;
                if (!ReadVar(q, end, n) || n > static_cast<std::size_t>(end - q)) break;
                if (type == 0x2F) return tick;
                if (type == 0x51 && n == 3) {
                    const uint32_t us = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
                    events.push_back({tick, 0, 0, std::max<uint32_t>(us, 1)});
                }
                q += n;
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {
                uint32_t n = 0;
                if (!ReadVar(q, end, n) || n > static_cast<std::size_t>(end - q)) break;
                if (b == 0xF0 && n <= kMaxSysex) {
                    events.push_back({tick, static_cast<uint32_t>(pool.size()), 0, 0});
                    pool.push_back(0xF0);
                    PutVar(pool, n);
                    pool.insert(pool.end(), q, q + n);
                    events.back().size = static_cast<uint32_t>(pool.size() - events.back().at);
                }
                q += n;
                continue;
            }
            if (b > 0xF0) break;
            status = b;
        } else if (status == 0) {
            break;
        }
        const int hi = status & 0xF0;
        const int n = hi == 0xC0 || hi == 0xD0 ? 1 : 2;
        if (end - q < n || q[0] >= 0x80 || (n == 2 && q[1] >= 0x80)) break;
        events.push_back({tick, static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(n + 1), 0});
        pool.push_back(status);
        pool.insert(pool.end(), q, q + n);
        q += n;
    }
    return tick;
}

}  // namespace

std::string Audio_SoundFont() {
    for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::string();
}

bool Audio_MidiLoadSoundFont(bool wait) {
    RSoundFont& f = Font();
    std::unique_lock<std::mutex> guard(f.lock);
    if (f.state == RSoundFont::kNone) {
        if (Audio_SoundFont().empty() || !Loader_Load(kLoaderSynth)) {
            f.state = RSoundFont::kDone;
        } else {
            f.state = RSoundFont::kLoading;
            for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, QuietLog, nullptr);
            std::thread(LoadFont).detach();
        }
    }
    if (wait) f.loaded.wait(guard, [&] { return f.state == RSoundFont::kDone; });
    return f.state == RSoundFont::kDone;
}

bool Audio_MidiSoundFontAsked() {
    RSoundFont& f = Font();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.state != RSoundFont::kNone;
}

double RMidiSong::SecondsAt(int64_t tick) const {
    double seconds = 0;
    int64_t at = 0;
    uint32_t us = kDefaultTempo;
    for (const auto& [t, value] : tempo) {
        if (t >= tick) break;
        seconds += static_cast<double>(t - at) * us / 1e6 / division;
        at = t;
        us = value;
    }
    return seconds + static_cast<double>(tick - at) * us / 1e6 / division;
}

int64_t RMidiSong::TickAt(double s) const {
    double seconds = 0;
    int64_t at = 0;
    uint32_t us = kDefaultTempo;
    for (const auto& [t, value] : tempo) {
        const double next = seconds + static_cast<double>(t - at) * us / 1e6 / division;
        if (next >= s) break;
        seconds = next;
        at = t;
        us = value;
    }
    const double more = std::ceil((s - seconds) * 1e6 * division / us - 1e-9);
    return std::clamp<int64_t>(at + static_cast<int64_t>(std::clamp(more, 0.0, 1e12)), 0, ticks);
}

std::shared_ptr<const RMidiSong> Audio_MidiRead(const uint8_t* data, std::size_t size) {
    if (!Audio_IsMidi(data, size) || size > kMidiMaxBytes) return nullptr;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    if (std::memcmp(p, "RIFF", 4) == 0) {
        // RMID: the "data" chunk holds the standard file.
        const uint8_t* q = p + 12;
        while (q + 8 <= end && std::memcmp(q, "data", 4) != 0) {
            const uint32_t len = q[4] | q[5] << 8 | q[6] << 16 | uint32_t(q[7]) << 24;
            if (len > static_cast<std::size_t>(end - q - 8)) return nullptr;
            q += 8 + len + (len & 1);
        }
        if (q + 8 > end) return nullptr;
        const uint32_t len = q[4] | q[5] << 8 | q[6] << 16 | uint32_t(q[7]) << 24;
        p = q + 8;
        end = p + std::min<std::size_t>(len, static_cast<std::size_t>(end - p));
        if (end - p < 14 || std::memcmp(p, "MThd", 4) != 0) return nullptr;
    }
    const uint32_t hlen = Be32(p + 4);
    if (hlen < 6 || hlen > static_cast<std::size_t>(end - p - 8)) return nullptr;
    const int tracks = p[10] << 8 | p[11];
    const int division = p[12] << 8 | p[13];
    if (division == 0) return nullptr;
    auto song = std::make_shared<RMidiSong>();
    bool smpte = false;
    if (division & 0x8000) {
        // Frames per second (29 is 29.97) and ticks per frame become ticks
        // per quarter note at one quarter note a second.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame <= 0) return nullptr;
        song->division = static_cast<int>(std::lround((fps == 29 ? 29.97 : fps) * perFrame));
        smpte = true;
    } else {
        song->division = division;
    }
    p += 8 + hlen;
    std::vector<REvent> events;
    std::vector<uint8_t> pool;
    int64_t last = 0;
    // The header's count of track chunks, of those there are; chunks of
    // other kinds are passed over.
    for (int t = 0; t < tracks && end - p >= 8;) {
        const bool track = std::memcmp(p, "MTrk", 4) == 0;
        const std::size_t len = std::min<std::size_t>(Be32(p + 4), static_cast<std::size_t>(end - p - 8));
        p += 8;
        if (track) {
            last = std::max(last, ReadTrack(p, p + len, events, pool));
            ++t;
        }
        p += len;
    }
    // One track in time order (a stable sort keeps the order of each
    // track and puts earlier tracks first at one tick).
    std::stable_sort(events.begin(), events.end(), [](const REvent& a, const REvent& b) { return a.tick < b.tick; });
    if (smpte) {
        song->tempo.push_back({0, 1000000});
    } else {
        for (const REvent& e : events) {
            if (!e.tempo || e.tick > kMaxTicks) continue;
            if (!song->tempo.empty() && song->tempo.back().first == e.tick) song->tempo.back().second = e.tempo;
            else song->tempo.push_back({e.tick, e.tempo});
        }
    }
    // Nothing after the longest play, nor past the tick bound.
    song->ticks = kMaxTicks;
    song->ticks = std::min({last, kMaxTicks, song->TickAt(kMidiMaxPlaySeconds)});
    std::vector<uint8_t> body;
    body.reserve(pool.size() + events.size() * 2 + 16);
    int64_t at = 0;
    auto put = [&](int64_t tick) {
        PutVar(body, static_cast<uint32_t>(tick - at));
        at = tick;
    };
    for (const REvent& e : events) {
        if (e.tick > song->ticks) break;
        if (e.tempo) {
            if (smpte) continue;
            put(e.tick);
            const uint8_t meta[] = {0xFF,
                                    0x51,
                                    0x03,
                                    static_cast<uint8_t>(e.tempo >> 16),
                                    static_cast<uint8_t>(e.tempo >> 8),
                                    static_cast<uint8_t>(e.tempo)};
            body.insert(body.end(), meta, meta + sizeof meta);
        } else {
            put(e.tick);
            body.insert(body.end(), pool.begin() + e.at, pool.begin() + e.at + e.size);
        }
    }
    if (smpte) {
        // The tempo that makes a quarter note last a second, first.
        const uint8_t meta[] = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
        body.insert(body.begin(), meta, meta + sizeof meta);
    }
    put(song->ticks);
    const uint8_t eot[] = {0xFF, 0x2F, 0x00};
    body.insert(body.end(), eot, eot + sizeof eot);
    std::vector<uint8_t>& f = song->file;
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    f.assign(header, header + sizeof header);
    f.push_back(static_cast<uint8_t>(song->division >> 8));
    f.push_back(static_cast<uint8_t>(song->division));
    const uint8_t mtrk[] = {'M', 'T', 'r', 'k'};
    f.insert(f.end(), mtrk, mtrk + 4);
    const auto len = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(len >> shift));
    f.insert(f.end(), body.begin(), body.end());
    song->seconds = song->SecondsAt(song->ticks);
    return song;
}

double Audio_MidiSeconds(const uint8_t* data, std::size_t size) {
    const auto song = Audio_MidiRead(data, size);
    return song ? song->seconds : -1;
}

TAudioMidi::TAudioMidi(std::shared_ptr<const RMidiSong> song, double from, double to) : m_song(std::move(song)) {
    m_fromTick = from > 0 ? m_song->TickAt(from) : 0;
    m_toTick = to >= 0 ? m_song->TickAt(to) : m_song->ticks;
    m_toTick = std::max(m_toTick, m_fromTick);
    m_seconds = m_song->SecondsAt(m_toTick) - m_song->SecondsAt(m_fromTick);
}

bool TAudioMidi::Ready() const {
    static const bool font = !Audio_SoundFont().empty();
    return font;
}

TAudioMidi::~TAudioMidi() {
    StopPlayer();
    SynthFree(m_synth);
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
    // A song that ends where it starts has nothing to loop.
    m_loop = loop && m_toTick > 0;
    m_ended = false;
    m_atEnd = false;
    m_played = 0;
    m_tail = 0;
    m_waiting = false;
    Begin();
}

void TAudioMidi::Begin() {
    // The synthesiser comes with the first play; a play again keeps it, and
    // what still rings of the play before. While the soundfont loads, the
    // play waits in silence.
    if (!m_synth) {
        bool later = false;
        m_synth = SynthMake(later);
        m_waiting = later;
        if (later) return;
    }
    m_ended = true;
    if (!m_synth) return;
    fluid_synth_system_reset(m_synth);
    m_player = new_fluid_player(m_synth);
    if (!m_player) return;
    if (fluid_player_add_mem(m_player, m_song->file.data(), m_song->file.size()) != FLUID_OK) {
        StopPlayer();
        return;
    }
    // One pass: the loop is ours (see Read), so that the player never goes
    // round a song of no length for ever.
    fluid_player_set_loop(m_player, 1);
    m_tempoSet = m_tempo.load();
    fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_INTERNAL, m_tempoSet);
    // (The player passes over the notes at the tick it seeks to: one tick
    // before, they sound.)
    if (m_fromTick > 0) fluid_player_seek(m_player, static_cast<int>(m_fromTick - 1));
    if (fluid_player_play(m_player) != FLUID_OK) {
        StopPlayer();
        return;
    }
    m_ended = false;
}

int TAudioMidi::Read(float* out, int frames) {
    std::lock_guard<std::mutex> guard(m_lock);
    const double began = CpuSeconds();
    // FluidSynth's own block: the end of a pass is seen within it, and a
    // loop goes back to the start as closely.
    constexpr int kBlock = 64;
    const int64_t maxFrames = static_cast<int64_t>(kMidiMaxPlaySeconds * kRate);
    const int64_t maxTail = static_cast<int64_t>(kMidiTailSeconds * kRate);
    if (m_waiting) Begin();
    if (m_waiting) {
        std::fill(out, out + 2 * frames, 0.0f);
        return frames;
    }
    if (m_player && m_tempo.load() != m_tempoSet) {
        m_tempoSet = m_tempo.load();
        fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_INTERNAL, m_tempoSet);
    }
    int done = 0;
    while (!m_ended && done < frames) {
        const int n = std::min(kBlock, frames - done);
        float* block = out + 2 * done;
        if (fluid_synth_write_float(m_synth, n, block, 0, 2, block, 1, 2) != FLUID_OK) {
            m_ended = true;
            break;
        }
        done += n;
        m_played += n;
        if (!m_loop && m_played >= maxFrames) m_ended = true;
        if (!m_atEnd && fluid_player_get_current_tick(m_player) >= m_toTick) {
            if (m_loop) {
                fluid_player_seek(m_player, 0);
            } else {
                m_atEnd = true;
                // Played to a point before the end: no more events.
                if (m_toTick < m_song->ticks) {
                    fluid_player_stop(m_player);
                    fluid_synth_all_notes_off(m_synth, -1);
                }
            }
        }
        if (m_atEnd) {
            m_tail += n;
            float peak = 0;
            for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(block[i]));
            if (peak < 3e-4f || m_tail >= maxTail) m_ended = true;
        }
        if (CpuSeconds() - began > kMidiBlockBudgetSeconds) m_ended = true;
    }
    m_voices = m_synth ? fluid_synth_get_active_voice_count(m_synth) : 0;
    return done;
}

double TAudioMidi::Seconds() const { return std::min(kMidiMaxPlaySeconds, m_seconds / m_tempo.load()); }

void TAudioMidi::SetTempo(double factor) { m_tempo = factor > 0 ? factor : 1.0; }

std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const RMidiSong> song) {
    if (!song) return nullptr;
    auto midi = std::make_shared<TAudioMidi>(std::move(song));
    if (!midi->Ready()) return nullptr;
    Audio_MidiLoadSoundFont(false);
    return midi;
}

std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const std::vector<uint8_t>> data) {
    if (!data) return nullptr;
    return Audio_MidiOpen(Audio_MidiRead(data->data(), data->size()));
}
