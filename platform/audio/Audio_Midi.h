#pragma once
// Live MIDI: a standard MIDI file (or RIFF RMID) synthesised by FluidSynth
// with a GM soundfont while it plays, as the producer of a streamed voice.
// Nothing is rendered ahead: the work follows the playing time, so a file's
// own timing (however long it claims to be) costs only what is heard.
//
// FluidSynth never sees the file as it came: the file is read here first
// (every chunk length against the bytes, the header's track count against
// the chunks, each event against its track) and written anew as one track of
// plain events, so that a damaged or hostile file can at worst be silent.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/Audio.h"

// The soundfont MIDI is synthesised with ("" when none is installed).
std::string Audio_SoundFont();
// Starts loading the soundfont on a thread of its own, once: the first MIDI
// sound made playable (Audio_MidiOpen) asks for it, nothing before. With
// `wait`, returns when the loading has ended; true once it has.
bool Audio_MidiLoadSoundFont(bool wait);
// Whether the soundfont has been asked for yet.
bool Audio_MidiSoundFontAsked();

// A play ends at most this long after it started (a looping play loops for
// as long as it is wanted); later events of a file are dropped.
constexpr double kMidiMaxPlaySeconds = 3600;
// The notes' release after the last event: until silence, at most this long.
constexpr double kMidiTailSeconds = 2;
// The synthesiser's voices at once: notes beyond them take the place of the
// oldest, so the work per frame stays bounded however many a file strikes.
constexpr int kMidiPolyphony = 256;
// Larger files are not read as MIDI.
constexpr std::size_t kMidiMaxBytes = std::size_t(16) << 20;
// A block that takes more processor time than this to synthesise ends the
// play.
constexpr double kMidiBlockBudgetSeconds = 0.5;

// A MIDI file as the synthesiser is given it.
struct RMidiSong {
    std::vector<uint8_t> file;  // format 0: one track, every event with its status byte
    int division = 96;          // ticks per quarter note
    int64_t ticks = 0;          // where the music ends (its last event or end of track)
    // Tempo changes (tick, microseconds per quarter note), by tick; before
    // the first, 500000.
    std::vector<std::pair<int64_t, uint32_t>> tempo;
    double seconds = 0;  // the length at the file's own tempo

    double SecondsAt(int64_t tick) const;
    // The first tick at or after the time (ticks at most).
    int64_t TickAt(double seconds) const;
};

// The song of a file, or nullptr when it is not a MIDI file (or its header
// or first chunks do not fit in the data). A track chunk that claims more
// bytes than there are is read to the end of the data; an event that does
// not fit in its track ends the track. The work is linear in the size.
std::shared_ptr<const RMidiSong> Audio_MidiRead(const uint8_t* data, std::size_t size);
// Its length in seconds at its own tempo, -1 when it is not a MIDI file.
double Audio_MidiSeconds(const uint8_t* data, std::size_t size);

struct _fluid_synth_t;
struct _fluid_player_t;

// Start and Read run on the device's streaming thread; SetTempo, Seconds and
// Voices may be called from any thread at any time.
class TAudioMidi final : public TAudioProducer {
public:
    // Plays the song from `from` seconds to `to` (-1: its end); a looping
    // play goes back to the start.
    explicit TAudioMidi(std::shared_ptr<const RMidiSong> song, double from = 0, double to = -1);
    ~TAudioMidi() override;
    int Rate() const override { return kRate; }
    int Channels() const override { return 2; }
    void Start(bool loop) override;
    int Read(float* out, int frames) override;
    double Seconds() const override;
    // The tempo factor (1 the file's own), heard from the next block on.
    void SetTempo(double factor);
    // True when a soundfont is installed (the synthesiser itself is made at
    // the first Start; until the soundfont has loaded, a play gives silence).
    bool Ready() const;
    // The synthesiser's voices sounding after the last block (0 before the
    // first play).
    int Voices() const { return m_voices.load(); }
    const RMidiSong& Song() const { return *m_song; }

    static constexpr int kRate = 44100;

private:
    void Begin();
    void StopPlayer();
    std::shared_ptr<const RMidiSong> m_song;
    int64_t m_fromTick = 0;
    int64_t m_toTick = 0;
    double m_seconds = 0;  // of one pass at the file's own tempo
    std::mutex m_lock;     // Start and Read (one thread, but a caller may test them directly)
    _fluid_synth_t* m_synth = nullptr;
    _fluid_player_t* m_player = nullptr;
    std::atomic<double> m_tempo{1.0};
    double m_tempoSet = 0;  // the factor the player has
    std::atomic<int> m_voices{0};
    bool m_loop = false;
    bool m_waiting = false;  // for the soundfont, in silence
    bool m_ended = true;
    bool m_atEnd = false;  // the last event has played
    int64_t m_played = 0;  // frames since the start
    int64_t m_tail = 0;    // frames since the last event
};

// A producer of the file (or of a song read before), or nullptr when it is
// not a MIDI file or no soundfont is installed.
std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const std::vector<uint8_t>> data);
std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const RMidiSong> song);
