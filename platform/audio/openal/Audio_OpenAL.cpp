// The OpenAL Soft device. A buffer is one AL buffer; a voice is one AL
// source. Positional voices take mono data at a position in the listener's
// space; the others play stereo data relative to the listener, unattenuated,
// and pan by moving the quieter side's channel (AL_EXT_STEREO_ANGLES). An
// effect chain is a set of auxiliary effect slots (EFX), one per effect, in
// the chain's order; every voice attached to it sends to each slot. Streamed
// voices are fed by one thread of the device from their producers through a
// short queue of buffers, so that what a producer changes is heard within
// kStreamFrames * kStreamBuffers frames.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

constexpr int kStreamFrames = 1024;
constexpr int kStreamBuffers = 4;
constexpr int kChainSlots = 9;
constexpr float kPi = std::numbers::pi_v<float>;

std::vector<int16_t> ToInt16(const float* v, std::size_t n) {
    std::vector<int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(v[i], -1.0f, 1.0f) * 32767));
    return out;
}

ALenum Format(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

float Clamp(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }
float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// --- the effect records on EFX ---
//
// The chain as heard: every effect of the set takes the voices' sound in
// parallel (this OpenAL Soft has no way to route one slot into another).
// Chorus, echo, flanger and both reverbs add their wet sound to the dry
// sound; each one's send carries its wet share and the dry sound keeps the
// product of their dry shares, so that one such effect sounds exactly as in
// a chain. Gargle, equalizer, compressor and distortion change the whole
// sound: the first of them in the chain's order takes the dry sound in place
// of the direct path, and later ones of that kind in the same set are not
// heard.

// Whether the effect changes the whole sound (rather than adding to it).
bool IsInsert(int32_t bit) {
    return bit == kFX_Gargle || bit == kFX_Equalizer || bit == kFX_Compressor || bit == kFX_Distortion;
}

// The wet share an effect adds and the dry share it keeps.
void Shares(int32_t bit, const RFXParams& p, float& wet, float& dry) {
    wet = 1;
    dry = 1;
    switch (bit) {
    case kFX_Chorus: wet = Clamp(p.chorus.wetdry, 0, 100) / 100; break;
    case kFX_Echo: wet = Clamp(p.echo.wetdry, 0, 100) / 100; break;
    case kFX_Flanger: wet = Clamp(p.flanger.wetdry, 0, 100) / 100; break;
    case kFX_Reverb:
        // Input gain on everything, the mix on the reverb (both -96..0 dB).
        dry = DbToGain(Clamp(p.reverb.gain, -96, 0));
        wet = dry * DbToGain(Clamp(p.reverb.mix, -96, 0));
        return;
    default: return;
    }
    dry = 1 - wet;
}

// Chorus and flanger phase 0..4: -180, -90, 0, 90, 180 degrees (EFX takes
// -180..180). Wave 0 triangle, 1 sine (EFX: 0 sinusoid, 1 triangle).
int Phase(int phase) { return (std::clamp(phase, 0, 4) - 2) * 90; }
int Wave(int wave) { return wave == 0 ? AL_CHORUS_WAVEFORM_TRIANGLE : AL_CHORUS_WAVEFORM_SINUSOID; }

// Chorus and flanger take the same record; only EFX's names differ.
struct RModulatedNames {
    ALenum type, waveform, phase, rate, depth, feedback, delay;
    float maxDelay;
};

template <class TRecord>
void FillModulated(ALuint e, const RModulatedNames& n, const TRecord& r) {
    alEffecti(e, AL_EFFECT_TYPE, n.type);
    alEffecti(e, n.waveform, Wave(r.wave));
    alEffecti(e, n.phase, Phase(r.phase));
    alEffectf(e, n.rate, Clamp(r.frequency, 0, 10));
    alEffectf(e, n.depth, Clamp(r.depth / 100, 0, 1));
    alEffectf(e, n.feedback, Clamp(r.feedback / 100, -1, 1));
    alEffectf(e, n.delay, Clamp(r.delay / 1000, 0, n.maxDelay));
}

// Fills the EFX effect object for one effect of the chain.
void FillEffect(ALuint e, int32_t bit, const RFXParams& p) {
    switch (bit) {
    case kFX_Chorus:
        // depth 0..100 % -> 0..1; feedback -99..99 % -> -1..1; frequency
        // 0..10 Hz -> rate 0..10 Hz; delay 0..20 ms -> 0..0.016 s (clamped).
        FillModulated(e,
                      {AL_EFFECT_CHORUS, AL_CHORUS_WAVEFORM, AL_CHORUS_PHASE, AL_CHORUS_RATE, AL_CHORUS_DEPTH,
                       AL_CHORUS_FEEDBACK, AL_CHORUS_DELAY, AL_CHORUS_MAX_DELAY},
                      p.chorus);
        break;
    case kFX_Flanger:
        // As chorus; delay 0..4 ms -> 0..0.004 s.
        FillModulated(e,
                      {AL_EFFECT_FLANGER, AL_FLANGER_WAVEFORM, AL_FLANGER_PHASE, AL_FLANGER_RATE, AL_FLANGER_DEPTH,
                       AL_FLANGER_FEEDBACK, AL_FLANGER_DELAY, AL_FLANGER_MAX_DELAY},
                      p.flanger);
        break;
    case kFX_Echo: {
        // Left and right delays 1..2000 ms become EFX's two taps: the first at
        // the shorter delay (0..0.207 s), the second that much later again
        // (0..0.404 s); repeats come at the sum, fed back by feedback 0..100 %
        // -> 0..1. Equal delays give one repeat period. Delays past the taps'
        // reach are clamped. The taps lie on the side of their delay; pandelay
        // spreads them fully even when the delays are equal. No damping.
        const float l = Clamp(p.echo.leftdelay, 1, 2000) / 1000, r = Clamp(p.echo.rightdelay, 1, 2000) / 1000;
        const float first = std::min(std::min(l, r), AL_ECHO_MAX_DELAY);
        const float second = Clamp(std::max(l, r) - first, 0, AL_ECHO_MAX_LRDELAY);
        float spread = l < r ? -1.0f : l > r ? 1.0f : 0.0f;
        if (p.echo.pandelay && spread == 0) spread = -1;
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_ECHO);
        alEffectf(e, AL_ECHO_DELAY, first);
        alEffectf(e, AL_ECHO_LRDELAY, second);
        alEffectf(e, AL_ECHO_DAMPING, 0);
        alEffectf(e, AL_ECHO_FEEDBACK, Clamp(p.echo.feedback / 100, 0, 1));
        alEffectf(e, AL_ECHO_SPREAD, spread);
        break;
    }
    case kFX_Gargle:
        // Rate 1..1000 Hz -> ring modulator frequency 0..8000 Hz; wave 0
        // triangle (nearest EFX has: sinusoid), 1 square. No high-pass.
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_RING_MODULATOR);
        alEffectf(e, AL_RING_MODULATOR_FREQUENCY, Clamp(static_cast<float>(p.gargle.rate), 0, 8000));
        alEffectf(e, AL_RING_MODULATOR_HIGHPASS_CUTOFF, 0);
        alEffecti(e, AL_RING_MODULATOR_WAVEFORM,
                  p.gargle.wave == 1 ? AL_RING_MODULATOR_SQUARE : AL_RING_MODULATOR_SINUSOID);
        break;
    case kFX_Equalizer: {
        // One peaking band: centre 80..16000 Hz on EFX's lower mid band
        // (200..3000 Hz) up to 3000 Hz, else on the upper one (1000..8000 Hz),
        // clamped; bandwidth 1..36 semitones -> 0.01..1 octave (clamped);
        // gain -15..15 dB -> 0.126..7.943. The other bands stay flat.
        const float centre = Clamp(p.equalizer.center, 80, 16000);
        const float width = Clamp(p.equalizer.bandwidth / 12, 0.01f, 1);
        const float gain = Clamp(DbToGain(p.equalizer.gain), 0.126f, 7.943f);
        const bool low = centre <= 3000;
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_EQUALIZER);
        alEffectf(e, AL_EQUALIZER_LOW_GAIN, 1);
        alEffectf(e, AL_EQUALIZER_HIGH_GAIN, 1);
        alEffectf(e, AL_EQUALIZER_MID1_GAIN, low ? gain : 1);
        alEffectf(e, AL_EQUALIZER_MID2_GAIN, low ? 1 : gain);
        if (low) {
            alEffectf(e, AL_EQUALIZER_MID1_CENTER, Clamp(centre, 200, 3000));
            alEffectf(e, AL_EQUALIZER_MID1_WIDTH, width);
        } else {
            alEffectf(e, AL_EQUALIZER_MID2_CENTER, Clamp(centre, 1000, 8000));
            alEffectf(e, AL_EQUALIZER_MID2_WIDTH, width);
        }
        break;
    }
    case kFX_Reverb:
        // Time 0.001..3000 ms -> decay 0.1..20 s (clamped); high-frequency
        // ratio 0.001..0.999 -> 0.2..2 (clamped: EFX takes 0.1, but this
        // OpenAL Soft aborts on ratios below about 0.14 with a decay near
        // one second). Gain and mix are the send's.
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        alEffectf(e, AL_REVERB_DECAY_TIME, Clamp(p.reverb.time / 1000, 0.1f, 20));
        alEffectf(e, AL_REVERB_DECAY_HFRATIO, Clamp(p.reverb.ratio, 0.2f, 2));
        alEffectf(e, AL_REVERB_GAIN, 1);
        break;
    case kFX_Compressor:
        // EFX's compressor is an automatic gain control that is on or off:
        // the record's gain, attack, release, threshold, ratio and delay have
        // no counterpart there.
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_COMPRESSOR);
        alEffecti(e, AL_COMPRESSOR_ONOFF, 1);
        break;
    case kFX_Distortion:
        // Gain -60..0 dB -> 0.01..1 (clamped); edge 0..100 % -> 0..1; the
        // post-EQ centre and bandwidth and the pre-low-pass 100..8000 Hz map
        // onto EFX's 80..24000 Hz as they are.
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_DISTORTION);
        alEffectf(e, AL_DISTORTION_GAIN, Clamp(DbToGain(p.distortion.gain), 0.01f, 1));
        alEffectf(e, AL_DISTORTION_EDGE, Clamp(p.distortion.edge / 100, 0, 1));
        alEffectf(e, AL_DISTORTION_EQCENTER, Clamp(p.distortion.posteqcenter, 80, 24000));
        alEffectf(e, AL_DISTORTION_EQBANDWIDTH, Clamp(p.distortion.posteqbandwidth, 80, 24000));
        alEffectf(e, AL_DISTORTION_LOWPASS_CUTOFF, Clamp(p.distortion.prelowpass, 80, 24000));
        break;
    case kFX_RoomReverb:
        // The room reverb's defaults (room -1000 mB, room HF -100 mB, decay
        // 1.49 s at HF ratio 0.83, reflections -2602 mB after 7 ms, reverb
        // +200 mB after 11 ms, full diffusion and density, HF reference
        // 5000 Hz), as EAX reverb gains (mB -> 10^(mB/2000)).
        alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        alEffectf(e, AL_EAXREVERB_GAIN, std::pow(10.0f, -1000 / 2000.0f));
        alEffectf(e, AL_EAXREVERB_GAINHF, std::pow(10.0f, -100 / 2000.0f));
        alEffectf(e, AL_EAXREVERB_DECAY_TIME, 1.49f);
        alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, 0.83f);
        alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, std::pow(10.0f, -2602 / 2000.0f));
        alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, 0.007f);
        alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, std::pow(10.0f, 200 / 2000.0f));
        alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, 0.011f);
        alEffectf(e, AL_EAXREVERB_DIFFUSION, 1);
        alEffectf(e, AL_EAXREVERB_DENSITY, 1);
        alEffectf(e, AL_EAXREVERB_HFREFERENCE, 5000);
        break;
    default: break;
    }
}

struct RALBuffer {
    bool used = false;
    ALuint buffer = 0;
    int channels = 2;
};

struct RALSlot {
    int32_t bit = 0;
    ALuint slot = 0;
    ALuint effect = 0;
    float send = 0;  // gain of the voices' send
};

struct RALChain {
    bool used = false;
    std::vector<RALSlot> slots;  // in the chain's order
    std::vector<RALSlot> spare;  // made before, holding no effect now
    float direct = 1;            // gain of the voices' direct path
};

struct RALVoice {
    bool used = false;
    bool positional = false;
    ALuint source = 0;
    int buffer = -1;
    int channels = 2;
    int chain = -1;
    float gain = 1;
    int32_t pan = 0;
    // A stream: its producer, the AL buffers not queued, the frames of each
    // queued one, and the frames unqueued since the start.
    std::shared_ptr<TAudioProducer> producer;
    std::vector<ALuint> spare;
    std::deque<int> queued;
    int64_t heard = 0;
    bool playing = false;  // a stream wanted playing (also while it refills)
    bool paused = false;
    bool drained = false;  // the producer has ended
};

class TOpenALDevice final : public TAudioDevice {
public:
    TOpenALDevice(ALCdevice* device, ALCcontext* context) : a_device(device), a_context(context) {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        a_efx = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
        if (a_efx) {
            alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &a_sends);
            alGenFilters(1, &a_filter);
            alFilteri(a_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            alFilterf(a_filter, AL_LOWPASS_GAINHF, 1);
        }
        a_angles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
    }
    ~TOpenALDevice() override {
        if (a_feeder.joinable()) {
            {
                std::lock_guard<std::mutex> guard(a_lock);
                a_quit = true;
            }
            a_wake.notify_all();
            a_feeder.join();
        }
        for (std::size_t i = 0; i < a_voices.size(); ++i) VoiceFree(static_cast<int>(i));
        for (std::size_t i = 0; i < a_chains.size(); ++i) ChainFree(static_cast<int>(i));
        for (std::size_t i = 0; i < a_buffers.size(); ++i) BufferFree(static_cast<int>(i));
        if (a_filter) alDeleteFilters(1, &a_filter);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(a_context);
        alcCloseDevice(a_device);
    }
    bool Headless() const override { return false; }

    int BufferCreate(const TAudioPCM& pcm) override {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty() || pcm.rate <= 0) return -1;
        std::lock_guard<std::mutex> guard(a_lock);
        RALBuffer b;
        alGetError();
        alGenBuffers(1, &b.buffer);
        if (alGetError() != AL_NO_ERROR) return -1;
        const std::vector<int16_t> data = ToInt16(pcm.samples.data(), pcm.samples.size());
        alBufferData(b.buffer, Format(pcm.channels), data.data(), static_cast<ALsizei>(data.size() * sizeof(int16_t)),
                     pcm.rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &b.buffer);
            return -1;
        }
        b.used = true;
        b.channels = pcm.channels;
        return Put(a_buffers, b);
    }
    void BufferFree(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALBuffer* b = Get(a_buffers, id);
        if (!b) return;
        for (RALVoice& v : a_voices)
            if (v.used && v.buffer == id) Detach(v);
        alDeleteBuffers(1, &b->buffer);
        *b = RALBuffer{};
    }

    int ChainCreate() override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALChain c;
        c.used = true;
        return Put(a_chains, c);
    }
    void ChainFree(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALChain* c = Get(a_chains, id);
        if (!c) return;
        for (RALVoice& v : a_voices)
            if (v.used && v.chain == id) {
                v.chain = -1;
                Route(v);
            }
        for (RALSlot& s : c->slots) FreeSlot(s);
        for (RALSlot& s : c->spare) FreeSlot(s);
        *c = RALChain{};
    }
    void ChainSet(int id, int32_t effects, const RFXParams& params) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALChain* c = Get(a_chains, id);
        if (!c || !a_efx) return;
        // The effects of the set, in the chain's order (of the inserts only
        // the first).
        std::vector<int32_t> bits;
        bool insert = false;
        for (int32_t bit : kFX_ChainOrder) {
            if (!(effects & bit) || static_cast<int>(bits.size()) >= std::min(a_sends, kChainSlots)) continue;
            if (IsInsert(bit) && insert) continue;
            insert = insert || IsInsert(bit);
            bits.push_back(bit);
        }
        // Slots of effects that leave the set fall silent and wait for the
        // next set: making or deleting a slot waits for the mixer's next
        // pass, which a change of the set must not.
        for (RALSlot& s : c->slots)
            if (std::find(bits.begin(), bits.end(), s.bit) == bits.end()) {
                alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
                s.bit = 0;
                c->spare.push_back(s);
            }
        std::size_t added = 0;
        for (int32_t bit : bits)
            if (std::none_of(c->slots.begin(), c->slots.end(), [&](const RALSlot& o) { return o.bit == bit; })) ++added;
        if (added > c->spare.size()) {
            const std::size_t n = added - c->spare.size();
            std::vector<ALuint> ids(n), fx(n);
            alGetError();
            alGenAuxiliaryEffectSlots(static_cast<ALsizei>(n), ids.data());
            if (alGetError() == AL_NO_ERROR) {
                alGenEffects(static_cast<ALsizei>(n), fx.data());
                for (std::size_t i = 0; i < n; ++i) c->spare.push_back(RALSlot{0, ids[i], fx[i], 0});
            }
        }
        std::vector<RALSlot> slots;
        float dry = 1;
        for (int32_t bit : bits) {
            // An effect that stays keeps its slot, and with it its tail.
            RALSlot s;
            auto kept = std::find_if(c->slots.begin(), c->slots.end(), [&](const RALSlot& o) { return o.bit == bit; });
            if (kept != c->slots.end()) {
                s = *kept;
            } else if (!c->spare.empty()) {
                s = c->spare.back();
                c->spare.pop_back();
                s.bit = bit;
            } else {
                continue;
            }
            FillEffect(s.effect, bit, params);
            alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(s.effect));
            float wet = 1, keep = 1;
            Shares(bit, params, wet, keep);
            s.send = wet;
            if (!IsInsert(bit)) dry *= keep;
            slots.push_back(s);
        }
        // A wet share reaches the ear with the dry shares of the others; the
        // dry sound goes through the insert effect when there is one.
        for (RALSlot& s : slots) {
            if (IsInsert(s.bit)) continue;
            float others = 1;
            for (const RALSlot& o : slots) {
                if (&o == &s || IsInsert(o.bit)) continue;
                float w = 1, k = 1;
                Shares(o.bit, params, w, k);
                others *= k;
            }
            s.send *= others;
        }
        c->direct = dry;
        for (RALSlot& s : slots)
            if (IsInsert(s.bit)) {
                s.send = dry;
                c->direct = 0;
            }
        c->slots = std::move(slots);
        for (RALVoice& v : a_voices)
            if (v.used && v.chain == id) Route(v);
    }

    int VoiceCreate(bool positional) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice v;
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) return -1;
        v.used = true;
        v.positional = positional;
        if (!positional) {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(v.source, AL_POSITION, 0, 0, 0);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
        }
        return Put(a_voices, v);
    }
    void VoiceFree(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        Detach(*v);
        alDeleteSources(1, &v->source);
        *v = RALVoice{};
    }
    void VoiceSetBuffer(int id, int buffer) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        RALBuffer* b = Get(a_buffers, buffer);
        if (!v || !b) return;
        Detach(*v);
        v->buffer = buffer;
        v->channels = b->channels;
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(b->buffer));
        ApplyPan(*v);
    }
    void VoiceSetStream(int id, std::shared_ptr<TAudioProducer> producer) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || !producer) return;
        Detach(*v);
        v->spare.assign(kStreamBuffers, 0);
        alGetError();
        alGenBuffers(kStreamBuffers, v->spare.data());
        if (alGetError() != AL_NO_ERROR) {
            v->spare.clear();
            return;
        }
        v->channels = std::clamp(producer->Channels(), 1, 2);
        v->producer = std::move(producer);
        ApplyPan(*v);
        if (!a_feeder.joinable()) a_feeder = std::thread([this] { Feed(); });
    }
    void VoicePlay(int id, bool loop) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        alSourceStop(v->source);
        if (!v->producer) {
            if (v->buffer < 0) return;
            alSourceRewind(v->source);
            alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
            alSourcePlay(v->source);
            return;
        }
        Unqueue(*v, true);
        v->heard = 0;
        v->producer->Start(loop);
        v->playing = true;
        v->paused = false;
        v->drained = false;
        Refill(*v);
        if (!v->queued.empty()) alSourcePlay(v->source);
        else v->playing = false;
    }
    void VoiceStop(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        alSourceStop(v->source);
        v->playing = false;
        v->paused = false;
        if (v->producer) Unqueue(*v, true);
    }
    void VoicePause(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || !PlayingLocked(*v)) return;
        alSourcePause(v->source);
        v->paused = true;
    }
    void VoiceResume(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || !v->paused) return;
        v->paused = false;
        alSourcePlay(v->source);
    }
    bool VoiceIsPlaying(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        return v && PlayingLocked(*v);
    }
    bool VoiceIsPaused(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        return v && v->paused;
    }
    int64_t VoicePosition(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return 0;
        ALint offset = 0;
        alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
        return (v->producer ? v->heard : 0) + offset;
    }
    void VoiceSetGain(int id, float gain) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        v->gain = std::max(0.0f, gain);
        ApplyPan(*v);
    }
    void VoiceSetPan(int id, int32_t pan) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || v->positional) return;
        v->pan = std::clamp(pan, -10000, 10000);
        ApplyPan(*v);
    }
    void VoiceSet3D(int id, const TVoice3D& s) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || !v->positional) return;
        // The caller's space is left-handed (z into the screen); OpenAL's is right-handed.
        alSource3f(v->source, AL_POSITION, s.position[0], s.position[1], -s.position[2]);
        alSource3f(v->source, AL_VELOCITY, s.velocity[0], s.velocity[1], -s.velocity[2]);
        alSourcef(v->source, AL_REFERENCE_DISTANCE, std::max(0.0f, s.minDistance));
        alSourcef(v->source, AL_MAX_DISTANCE, std::max(0.0f, s.maxDistance));
        alSource3f(v->source, AL_DIRECTION, s.coneOrientation[0], s.coneOrientation[1], -s.coneOrientation[2]);
        alSourcef(v->source, AL_CONE_INNER_ANGLE, static_cast<float>(std::clamp(s.coneInside, 0, 360)));
        alSourcef(v->source, AL_CONE_OUTER_ANGLE, static_cast<float>(std::clamp(s.coneOutside, 0, 360)));
        alSourcef(v->source, AL_CONE_OUTER_GAIN, std::clamp(s.coneOutsideGain, 0.0f, 1.0f));
    }
    void VoiceSetChain(int id, int chain) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        v->chain = Get(a_chains, chain) ? chain : -1;
        Route(*v);
    }
    void SetMasterGain(float gain) override {
        std::lock_guard<std::mutex> guard(a_lock);
        alListenerf(AL_GAIN, std::max(0.0f, gain));
    }

private:
    template <class T>
    static T* Get(std::vector<T>& table, int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= table.size() || !table[static_cast<std::size_t>(id)].used)
            return nullptr;
        return &table[static_cast<std::size_t>(id)];
    }
    template <class T>
    static int Put(std::vector<T>& table, const T& item) {
        std::size_t slot = 0;
        while (slot < table.size() && table[slot].used) ++slot;
        if (slot == table.size()) table.emplace_back();
        table[slot] = item;
        return static_cast<int>(slot);
    }

    static void FreeSlot(RALSlot& s) {
        if (s.slot) alDeleteAuxiliaryEffectSlots(1, &s.slot);
        if (s.effect) alDeleteEffects(1, &s.effect);
        s = RALSlot{};
    }

    bool PlayingLocked(RALVoice& v) {
        if (v.producer) return v.playing && !v.paused;
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    // Stops the voice and lets go of its buffer or stream.
    void Detach(RALVoice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        if (!v.spare.empty() || !v.queued.empty()) {
            Unqueue(v, true);
            alDeleteBuffers(static_cast<ALsizei>(v.spare.size()), v.spare.data());
        }
        v.spare.clear();
        v.queued.clear();
        v.producer.reset();
        v.buffer = -1;
        v.playing = v.paused = false;
    }

    // Takes back the buffers the source has played (all of them when stopped).
    void Unqueue(RALVoice& v, bool all) {
        if (all) alSourceStop(v.source);
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !v.queued.empty(); --processed) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            v.heard += v.queued.front();
            v.queued.pop_front();
            v.spare.push_back(b);
        }
    }

    void Refill(RALVoice& v) {
        std::vector<float>& block = a_block;
        block.resize(static_cast<std::size_t>(kStreamFrames) * v.channels);
        while (!v.spare.empty() && !v.drained) {
            const int got = std::clamp(v.producer->Read(block.data(), kStreamFrames), 0, kStreamFrames);
            if (got < kStreamFrames) v.drained = true;
            if (got == 0) break;
            const std::vector<int16_t> data = ToInt16(block.data(), static_cast<std::size_t>(got) * v.channels);
            const ALuint b = v.spare.back();
            v.spare.pop_back();
            alBufferData(b, Format(v.channels), data.data(), static_cast<ALsizei>(data.size() * sizeof(int16_t)),
                         v.producer->Rate());
            alSourceQueueBuffers(v.source, 1, &b);
            v.queued.push_back(got);
        }
    }

    // The streaming thread: keeps every playing stream's queue full.
    void Feed() {
        std::unique_lock<std::mutex> guard(a_lock);
        while (!a_quit) {
            for (RALVoice& v : a_voices) {
                if (!v.used || !v.producer || !v.playing || v.paused) continue;
                Unqueue(v, false);
                Refill(v);
                ALint state = AL_STOPPED;
                alGetSourcei(v.source, AL_SOURCE_STATE, &state);
                if (state == AL_PLAYING) continue;
                // Ran dry before the next block came (what it had, it played): go
                // on with the new blocks; ended: stop. (A stopped source counts
                // every buffer it holds as played, so it must start again at
                // once, or the next pass would take fresh blocks as heard.)
                if (!v.queued.empty()) alSourcePlay(v.source);
                else if (v.drained) v.playing = false;
            }
            a_wake.wait_for(guard, std::chrono::milliseconds(5));
        }
    }

    // The direct path and the sends of a voice, from its chain.
    void Route(RALVoice& v) {
        if (!a_efx) return;
        const RALChain* c = Get(a_chains, v.chain);
        alFilterf(a_filter, AL_LOWPASS_GAIN, c ? c->direct : 1.0f);
        alSourcei(v.source, AL_DIRECT_FILTER, static_cast<ALint>(a_filter));
        for (int i = 0; i < std::min(a_sends, kChainSlots); ++i) {
            if (c && i < static_cast<int>(c->slots.size())) {
                alFilterf(a_filter, AL_LOWPASS_GAIN, c->slots[static_cast<std::size_t>(i)].send);
                alSource3i(v.source, AL_AUXILIARY_SEND_FILTER,
                           static_cast<ALint>(c->slots[static_cast<std::size_t>(i)].slot), i,
                           static_cast<ALint>(a_filter));
            } else {
                alSource3i(v.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, i, AL_FILTER_NULL);
            }
        }
    }

    // Pan of a stereo voice: the quieter side's channel moves from its own
    // place (30 degrees off the front) towards the louder side's by 1 - a,
    // where a is the quieter side's attenuation (10^(pan/2000) of the
    // hundredths of a decibel); the voice's gain then falls by the share the
    // louder side gained (about sin(pi/2 u)^1.5 of OpenAL Soft's stereo
    // panning), so that a sound copied to both channels keeps its level.
    void ApplyPan(RALVoice& v) {
        float comp = 1;
        if (!v.positional && v.channels == 2 && a_angles) {
            const float a = std::pow(10.0f, -std::abs(static_cast<float>(v.pan)) / 2000.0f);
            const float u = v.pan == 0 ? 0.0f : 1 - a;
            const float side = kPi / 6;
            float angles[2] = {side, -side};
            if (v.pan < 0) angles[1] = -side + 2 * side * u;
            else if (v.pan > 0) angles[0] = side - 2 * side * u;
            alSourcefv(v.source, AL_STEREO_ANGLES, angles);
            comp = 1 / (1 + std::pow(std::sin(kPi / 2 * u), 1.5f));
        }
        alSourcef(v.source, AL_GAIN, v.gain * comp);
    }

    ALCdevice* a_device;
    ALCcontext* a_context;
    bool a_efx = false;
    bool a_angles = false;
    ALint a_sends = 0;
    ALuint a_filter = 0;
    std::vector<RALBuffer> a_buffers;
    std::vector<RALChain> a_chains;
    std::vector<RALVoice> a_voices;
    std::vector<float> a_block;
    std::mutex a_lock;
    std::condition_variable a_wake;
    bool a_quit = false;
    std::thread a_feeder;
};

}  // namespace

std::unique_ptr<TAudioDevice> Audio_OpenALDevice() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    // Room for many layered voices, and a send per effect of a full chain.
    const ALCint attrs[] = {ALC_MONO_SOURCES, 1024, ALC_STEREO_SOURCES, 1024, ALC_MAX_AUXILIARY_SENDS, kChainSlots, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<TOpenALDevice>(device, context);
}
