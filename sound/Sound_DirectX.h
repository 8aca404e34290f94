#pragma once
// The sound engine: a table of playable samples addressed by sound id, one
// media player for the sounds the engine cannot serve itself, and the
// operations on samples (load, play, stop, query, volume, pan, tempo, master
// volume, the effect chain with each effect's parameters, 3D positioning).
//
// Samples play on voices of the audio device (platform/audio): a sample's
// decoded data is one buffer of the device, and each play of a normal or 3D
// sample starts a voice of its own on it (up to kSoundMaxVoices at once, the
// oldest giving way after that), so that plays layer; background music plays
// on one voice. A MIDI sample is synthesised live on each voice. Volume, pan,
// effects and 3D settings apply to every voice of the sample, at once. The
// first operation that needs the device makes it; without a device every
// sample is a media-player sample. Ids out of range or of free slots are ignored
// (queries answer false); volume, pan and effects do nothing for
// media-player samples; the 3D operations act only on 3D samples.
#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "platform/audio/Audio.h"
#include "platform/audio/Audio_Midi.h"

// Sample kinds (shared with CSound).
enum : int { kSoundNormal = 0, kSoundBackground = 1, kSound3D = 2, kSoundMedia = 3 };

// The voices a sample plays on at most at once.
constexpr int kSoundMaxVoices = 64;

// One voice of a sample on the device, with the synthesiser of a MIDI sample.
struct RSoundVoice {
    int id = -1;
    std::shared_ptr<TAudioMidi> midi;
};

struct RSoundSample {
    bool inuse = false;
    int kind = kSoundNormal;
    bool segment = false;                   // playable data present (kinds 0 to 2)
    int buffer = -1;                        // the decoded data on the device
    std::shared_ptr<const RMidiSong> midi;  // a MIDI sample's music
    std::vector<RSoundVoice> voices;        // least recently started first
    int chain = -1;                         // the effect chain on the device
    std::string fname;                      // the file a media-player sample plays

    int32_t effects = 0;
    RFXParams params;
    int32_t volume = 0;  // hundredths of a decibel, 0 full, -9600 silent
    int32_t pan = 0;     // -10000 (left only) .. 10000 (right only)
    TVoice3D settings3d;
    // The running fade: from `fadeFrom` to `volume` over fadeMs from fadeStart (µs).
    int32_t fadeFrom = 0;
    int fadeMs = 0;
    long long fadeStart = 0;
};

// Starts the engine: the device is made when deviceFlag > 0, and then the
// master volume is set to 1.
void Sound_Init(int deviceFlag);
// Makes the device and the media player; true when the device exists.
// Shows "No sound device detected. Sounds might not play." when none opens.
bool Sound_CreateDevice();
// Deletes every sample, closes the device and the media player.
void Sound_End();

int Sound_NewSample(int kind);
// A sample from a sound file's bytes (WAV or MIDI; anything else is left
// to the media player by the caller), or -1.
int Sound_LoadSampleFromStream(const std::vector<uint8_t>& data, int kind);
// A sample of a file; -1 when it does not exist. A file the engine cannot
// decode itself makes a media-player sample that remembers the file.
int Sound_LoadSampleFromFile(const std::string& fname, int kind);
void Sound_DeleteSample(int id);
void Sound_DeleteAllSamples();
void Sound_PlaySample(int id, bool loop);
void Sound_StopSample(int id);
bool Sound_IsSamplePlaying(int id);
void Sound_StopAll();
// volume 0..1 (1 full, 0 -96 dB), reached over timeMs.
void Sound_SetSampleVolume(int id, int timeMs, double volume);
void Sound_SetSamplePan(int id, double pan);
void Sound_SetSampleEffects(int id, int32_t effects);
void Sound_EffectChorus(int id, double wetdry, double depth, double feedback, double frequency, int wave, double delay,
                        int phase);
void Sound_EffectCompressor(int id, double gain, double attack, double release, double threshold, double ratio,
                            double delay);
void Sound_EffectEcho(int id, double wetdry, double feedback, double leftdelay, double rightdelay, int pandelay);
void Sound_EffectFlanger(int id, double wetdry, double depth, double feedback, double frequency, int wave, double delay,
                         int phase);
void Sound_EffectGargle(int id, int rate, int wave);
void Sound_EffectEqualizer(int id, double center, double bandwidth, double gain);
void Sound_EffectReverb(int id, double gain, double mix, double time, double ratio);
void Sound_3D_SetPosition(int id, double x, double y, double z);
void Sound_3D_SetVelocity(int id, double x, double y, double z);
void Sound_3D_SetDistance(int id, double mindist, double maxdist);
void Sound_3D_SetCone(int id, double x, double y, double z, int anglein, int angleout, double voloutside);
void Sound_SetGlobalVolume(double value);
void Sound_SetBackgroundTempo(double factor);
void Sound_SetSearchDirectory(const std::string& folder);

// --- state, for the built-ins and tests ---
// The sample of an id in use, else nullptr.
const RSoundSample* Sound_GetSample(int id);
int Sound_SampleCount();
bool Sound_HasDevice();
int32_t Sound_GlobalVolume();  // hundredths of a decibel, -10000 .. 1000
float Sound_BackgroundTempo();
const std::string& Sound_SearchDirectory();
// The file the media player holds ("" when none).
const std::string& Sound_PlayerFile();
// The volume a fade has reached now.
int32_t Sound_CurrentVolume(int id);
// The number of the sample's voices that play now.
int Sound_PlayingVoices(int id);
