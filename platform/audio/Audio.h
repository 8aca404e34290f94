#pragma once
// The audio layer: decoded PCM, sound-file decoding (libsndfile for WAV, OGG,
// FLAC and whatever else the installed library reads), live MIDI
// (Audio_Midi.h), and a device of buffers, voices and effect chains. The
// device is chosen once when it is opened: OpenAL Soft when it opens a device
// (ALSOFT_DRIVERS=null gives OpenAL Soft's own silent device, which still
// mixes in real time), else a headless device that keeps every voice's state
// and timing with no output.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio_Effects.h"

// Interleaved 32-bit float samples, -1..1.
struct TAudioPCM {
    int rate = 44100;
    int channels = 2;
    std::vector<float> samples;

    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

// The limit on decoded length (frames per channel), so that damaged or
// hostile files cannot exhaust memory: one hour at 48 kHz.
constexpr int64_t kAudioMaxFrames = int64_t(48000) * 3600;

// "RIFF....WAVE" and "MThd" (also RIFF "RMID") headers.
bool Audio_IsWave(const uint8_t* data, std::size_t size);
bool Audio_IsMidi(const uint8_t* data, std::size_t size);
// Decodes a sound file held in memory with libsndfile; false when it cannot.
bool Audio_Decode(const uint8_t* data, std::size_t size, TAudioPCM& out);
// The same data with two channels (one channel is copied to both) or with
// one (the mean of both).
TAudioPCM Audio_Stereo(const TAudioPCM& pcm);
TAudioPCM Audio_Mono(const TAudioPCM& pcm);

// The data of a streamed voice, made while the voice plays. Start and Read
// run on the device's streaming thread (the headless device, which reads
// nothing, starts on the caller's); Rate, Channels and Seconds may be asked
// on the caller's at any time. An implementation that the caller changes
// while it plays guards its own state.
class TAudioProducer {
public:
    virtual ~TAudioProducer() = default;
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;  // 1 or 2
    // From the start, once or looping (a looping producer never ends).
    virtual void Start(bool loop) = 0;
    // Up to `frames` interleaved frames into `out`; fewer only at the end.
    virtual int Read(float* out, int frames) = 0;
    // The length of one pass in seconds, -1 when unknown (the headless
    // device uses it to tell when a voice ends).
    virtual double Seconds() const = 0;
};

// 3D settings of a positional voice (units and angles as the caller gives
// them; the device maps them to its own conventions).
struct TVoice3D {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> velocity{0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 1.0e9f;
    std::array<float, 3> coneOrientation{0, 0, 1};
    int coneInside = 360;   // degrees
    int coneOutside = 360;  // degrees
    float coneOutsideGain = 1.0f;
};

// A device of buffers, voices and effect chains. A buffer holds PCM that any
// number of voices play at once. A voice plays a buffer, or a producer's
// stream, once or looping; a positional voice plays mono data at a 3D
// position. An effect chain holds the effects of one effect set with their
// parameters; each voice attached to it is heard through the effects one
// after the other (TFXChain), and they ring on after the voice ends or is
// stopped. Ids are >= 0; -1 is none. Every operation ignores ids that are not
// in use. The caller's thread never waits for what a producer or a chain
// does.
class TAudioDevice {
public:
    virtual ~TAudioDevice() = default;
    virtual bool Headless() const = 0;

    virtual int BufferCreate(const TAudioPCM& pcm) = 0;
    // Voices that play the buffer stop.
    virtual void BufferFree(int buffer) = 0;

    virtual int ChainCreate() = 0;
    // Voices attached to the chain are heard without it from then on.
    virtual void ChainFree(int chain) = 0;
    // Installs the effects of the set with these parameters, at once on
    // every attached voice; effects that stay in the set keep their state
    // (a ringing tail goes on).
    virtual void ChainSet(int chain, int32_t effects, const RFXParams& params) = 0;

    // A new voice (-1 when the device has no more).
    virtual int VoiceCreate(bool positional) = 0;
    virtual void VoiceFree(int voice) = 0;
    // What the voice plays; a playing voice stops.
    virtual void VoiceSetBuffer(int voice, int buffer) = 0;
    virtual void VoiceSetStream(int voice, std::shared_ptr<TAudioProducer> producer) = 0;
    // Plays from the start.
    virtual void VoicePlay(int voice, bool loop) = 0;
    virtual void VoiceStop(int voice) = 0;
    virtual void VoicePause(int voice) = 0;
    // A paused voice goes on from where it paused.
    virtual void VoiceResume(int voice) = 0;
    // Playing (a paused voice is not).
    virtual bool VoiceIsPlaying(int voice) = 0;
    virtual bool VoiceIsPaused(int voice) = 0;
    // Frames of the voice's data heard since it started (a stream counts
    // every frame of its producer, over loops too).
    virtual int64_t VoicePosition(int voice) = 0;
    // Linear gain (1 unchanged).
    virtual void VoiceSetGain(int voice, float gain) = 0;
    // Balance in hundredths of a decibel: -10000 (right silent) .. 10000
    // (left silent); 0 plays both sides as they are. Not for positional voices.
    virtual void VoiceSetPan(int voice, int32_t pan) = 0;
    virtual void VoiceSet3D(int voice, const TVoice3D& settings) = 0;
    // Heard through the chain (-1: no effects).
    virtual void VoiceSetChain(int voice, int chain) = 0;
    // Linear gain of everything.
    virtual void SetMasterGain(float gain) = 0;
};

// Opens the device (OpenAL Soft, else headless); `failed` tells whether a
// real device was wanted and could not be opened. The device stays until
// Audio_Close.
TAudioDevice* Audio_Open(bool& failed);
TAudioDevice* Audio_Current();
void Audio_Close();

// The two back ends (platform/audio/openal, platform/audio/null).
std::unique_ptr<TAudioDevice> Audio_OpenALDevice();  // nullptr when none opens
std::unique_ptr<TAudioDevice> Audio_NullDevice();
