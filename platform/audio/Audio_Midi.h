#pragma once
// Live MIDI: a standard MIDI file (or RIFF RMID) synthesised by FluidSynth
// with a GM soundfont while it plays, as the producer of a streamed voice.
// Nothing is rendered ahead: the work follows the playing time, so a file's
// own timing (however long it claims to be) costs only what is heard.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/Audio.h"

// The soundfont MIDI is synthesised with ("" when none is installed).
std::string Audio_SoundFont();

// The length of the file's events in seconds at its own tempo, from its
// header, tracks and tempo changes; -1 when it is not a MIDI file or its
// chunks do not fit in the data. The work is bounded by the data's size.
double Audio_MidiSeconds(const uint8_t* data, std::size_t size);

// A play ends at most this long after it started (a looping play loops for
// as long as it is wanted).
constexpr double kMidiMaxPlaySeconds = 3600;
// The notes' release after the last event: until silence, at most this long.
constexpr double kMidiTailSeconds = 2;
// The synthesiser's voices at once: notes beyond them take the place of the
// oldest, so the work per frame stays bounded however many a file strikes.
constexpr int kMidiPolyphony = 256;

struct _fluid_synth_t;
struct _fluid_player_t;

class TAudioMidi final : public TAudioProducer {
public:
    // The file's bytes stay shared with the caller.
    TAudioMidi(std::shared_ptr<const std::vector<uint8_t>> data, double seconds);
    ~TAudioMidi() override;
    int Rate() const override { return kRate; }
    int Channels() const override { return 2; }
    void Start(bool loop) override;
    int Read(float* out, int frames) override;
    double Seconds() const override;
    // The tempo factor (1 the file's own), heard from the next block on.
    void SetTempo(double factor);
    // True when a soundfont is installed (the synthesiser itself is made,
    // or taken from those given back, at the first Start).
    bool Ready() const;
    // The synthesiser's voices sounding now (0 before the first play).
    int Voices() const;

    static constexpr int kRate = 44100;

private:
    void StopPlayer();
    std::shared_ptr<const std::vector<uint8_t>> m_data;
    double m_seconds;
    mutable std::mutex m_lock;
    _fluid_synth_t* m_synth = nullptr;
    _fluid_player_t* m_player = nullptr;
    double m_tempo = 1.0;
    bool m_loop = false;
    bool m_ended = true;
    int64_t m_played = 0;  // frames since the start
    int64_t m_tail = -1;   // frames since the last event, -1 before
};

// A producer of the file, or nullptr when it is not a MIDI file or no
// soundfont is installed.
std::shared_ptr<TAudioMidi> Audio_MidiOpen(std::shared_ptr<const std::vector<uint8_t>> data);
