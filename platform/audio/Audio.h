#pragma once
// The audio layer: decoded PCM, sound-file decoding (libsndfile for WAV, OGG,
// FLAC and whatever else the installed library reads; FluidSynth with a GM
// soundfont for MIDI), and a device of voices. The device is chosen once when
// it is opened: OpenAL Soft when it opens a device, else a headless device
// that keeps every voice's state and timing with no output
// (ALSOFT_DRIVERS=null asks for the headless one directly).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// Renders a standard MIDI file (or RIFF RMID) to stereo PCM at 44.1 kHz,
// its tempo scaled by `tempo`; false without a soundfont or for bad data.
bool Audio_RenderMidi(const uint8_t* data, std::size_t size, double tempo, TAudioPCM& out);
// The file's bytes through Audio_RenderMidi or Audio_Decode, by content.
bool Audio_DecodeAny(const uint8_t* data, std::size_t size, double tempo, TAudioPCM& out);
// The soundfont MIDI is rendered with ("" when none is installed).
std::string Audio_SoundFont();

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

// A device of voices. A voice holds one PCM buffer and plays it once or
// looping; a positional voice plays mono data at a 3D position.
class TAudioDevice {
public:
    virtual ~TAudioDevice() = default;
    virtual bool Headless() const = 0;
    // A new voice's id (>= 0), or -1 when the device has no more.
    virtual int VoiceCreate(bool positional) = 0;
    virtual void VoiceFree(int voice) = 0;
    // Replaces the voice's data; a playing voice goes on at the same place.
    virtual void VoiceSetData(int voice, const TAudioPCM& pcm) = 0;
    // Plays from the start.
    virtual void VoicePlay(int voice, bool loop) = 0;
    virtual void VoiceStop(int voice) = 0;
    virtual bool VoiceIsPlaying(int voice) = 0;
    // Linear gain (1 unchanged).
    virtual void VoiceSetGain(int voice, float gain) = 0;
    virtual void VoiceSet3D(int voice, const TVoice3D& settings) = 0;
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
