#pragma once
// The effect records of a sample's effect chain: chorus, echo, flanger,
// gargle, parametric equalizer, reverb, compressor, distortion and the room
// (I3DL2) reverb. Each effect has one parameter record with the defaults a
// fresh effect starts with and the ranges it accepts; a record whose values
// lie outside them is refused as a whole (the effect keeps its previous
// parameters). TFXChain runs the effects of a set on the sound itself.
#include <cstdint>
#include <memory>
#include <vector>

// The effect set: a bit set. The chain runs in this order: chorus, echo,
// flanger, gargle, equalizer, reverb, compressor, distortion, room reverb
// (not the order of the bits).
enum : int32_t {
    kFX_Chorus = 1,
    kFX_Echo = 2,
    kFX_Flanger = 4,
    kFX_Gargle = 8,
    kFX_Reverb = 16,
    kFX_Compressor = 32,
    kFX_Equalizer = 64,
    kFX_Distortion = 128,
    kFX_RoomReverb = 256,
    kFX_All = 511,
};

// The chain's order, as effect bits.
constexpr int32_t kFX_ChainOrder[] = {kFX_Chorus, kFX_Echo,       kFX_Flanger,    kFX_Gargle,    kFX_Equalizer,
                                      kFX_Reverb, kFX_Compressor, kFX_Distortion, kFX_RoomReverb};

// Waves: 0 triangle, 1 sine. Phase (right LFO against the left one): 0 -180°,
// 1 -90°, 2 0°, 3 90°, 4 180°. Delays in ms, wet/dry, depth and feedback in
// percent, frequencies in Hz.
struct RFXChorus {
    float wetdry = 50, depth = 10, feedback = 25, frequency = 1.1f;
    int wave = 1;
    float delay = 16;
    int phase = 3;
};
struct RFXFlanger {
    float wetdry = 50, depth = 100, feedback = -50, frequency = 0.25f;
    int wave = 1;
    float delay = 2;
    int phase = 2;
};
// pandelay 1 swaps the channels at each repeat.
struct RFXEcho {
    float wetdry = 50, feedback = 50, leftdelay = 500, rightdelay = 500;
    int pandelay = 0;
};
// rate in Hz; wave 0 triangle, 1 square.
struct RFXGargle {
    int rate = 20;
    int wave = 0;
};
// center in Hz, bandwidth in semitones, gain in dB.
struct RFXEqualizer {
    float center = 8000, bandwidth = 12, gain = 0;
};
// gain (input gain) and mix (level of the reverb) in dB, time in ms, ratio of
// the high-frequency decay time.
struct RFXReverb {
    float gain = 0, mix = 0, time = 1000, ratio = 0.001f;
};
// gain and threshold in dB, attack, release and delay in ms.
struct RFXCompressor {
    float gain = 0, attack = 10, release = 200, threshold = -20, ratio = 3, delay = 4;
};
// gain in dB, edge in percent, frequencies in Hz.
struct RFXDistortion {
    float gain = -18, edge = 15, posteqcenter = 2400, posteqbandwidth = 2400, prelowpass = 8000;
};

// The parameters of every effect of one chain.
struct RFXParams {
    RFXChorus chorus;
    RFXFlanger flanger;
    RFXEcho echo;
    RFXGargle gargle;
    RFXEqualizer equalizer;
    RFXReverb reverb;
    RFXCompressor compressor;
    RFXDistortion distortion;
};

bool FX_Valid(const RFXChorus& p);
bool FX_Valid(const RFXFlanger& p);
bool FX_Valid(const RFXEcho& p);
bool FX_Valid(const RFXGargle& p);
bool FX_Valid(const RFXEqualizer& p);
bool FX_Valid(const RFXReverb& p);
bool FX_Valid(const RFXCompressor& p);

// The effects of one set run one after the other in the chain's order on
// blocks of interleaved frames (one or two channels) at one rate. A mono
// sound takes each effect's left-hand settings. Not shared between threads:
// one thread sets and runs a chain.
class TFXChain {
public:
    TFXChain(int rate, int channels);
    ~TFXChain();
    TFXChain(const TFXChain&) = delete;
    TFXChain& operator=(const TFXChain&) = delete;
    // Installs the set with these parameters from the next frame on; an
    // effect that stays in the set keeps its state (its tail rings on), a
    // new one starts silent.
    void Set(int32_t effects, const RFXParams& params);
    int32_t Effects() const { return c_effects; }
    int Rate() const { return c_rate; }
    int Channels() const { return c_channels; }
    // Runs the chain over `frames` frames in place.
    void Process(float* samples, int frames);
    // Whether the chain still holds sound that silence coming in would bring
    // out (its tail rings on); false once it has died away.
    bool Ringing() const;

    class TStage;

private:
    int c_rate;
    int c_channels;
    int32_t c_effects = 0;
    std::vector<std::unique_ptr<TStage>> c_stages;  // in the chain's order
};

// Flushes tiny floating-point values to zero on the calling thread, so that
// decaying effect tails never fall into the slow subnormal range.
void FX_FlushDenormals();
