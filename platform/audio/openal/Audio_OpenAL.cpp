// The OpenAL Soft device. A buffer is one AL buffer, with a copy of its
// samples; a voice is one AL source. Positional voices take mono data at a
// position in the listener's space; the others play stereo data relative to
// the listener, unattenuated, and pan by moving the quieter side's channel
// (AL_EXT_STEREO_ANGLES).
//
// Streamed voices are fed by one thread of the device, the streaming
// thread, through a short queue of small blocks: a producer's voice, and
// every voice heard through an effect chain. The chain is our own processing
// (TFXChain), since this OpenAL cannot route one effect into another: the
// streaming thread reads the voice's data (its buffer's samples from the play
// position, or its producer), runs the chain over each block, and queues the
// block on the source. When the data ends the chain goes on with silence
// until its tail has died away. Volume, pan and 3D apply on the source, after
// the chain. Changes of the chain reach the next block, so they are heard
// within the queue's length (about 140 ms, more after the queue ran dry).
//
// The streaming thread does its work (producers, chains) without the
// device's lock, so the caller's thread never waits for it: each voice has a
// generation that every change of what it plays moves on, and blocks made
// for an older generation are dropped.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

using Clock = std::chrono::steady_clock;

// Blocks of about 12 ms, 12 of them queued at first; a voice whose queue
// ran dry (the streaming thread was held up longer than the queue lasts)
// queues 4 more each time, up to 48.
constexpr int kQueueBlocks = 12;
constexpr int kMaxQueueBlocks = 48;
constexpr double kBlockSeconds = 512.0 / 44100;
// A tail rings on for at most this long after its voice's data ended.
constexpr double kMaxTailSeconds = 20;
constexpr float kPi = std::numbers::pi_v<float>;

int BlockFrames(int rate) { return std::clamp(static_cast<int>(rate * kBlockSeconds), 64, 8192); }

std::vector<int16_t> ToInt16(const float* v, std::size_t n) {
    std::vector<int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(v[i], -1.0f, 1.0f) * 32767));
    return out;
}

ALenum Format(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

struct RALBuffer {
    bool used = false;
    ALuint buffer = 0;
    int channels = 2;
    int rate = 44100;
    std::shared_ptr<const std::vector<int16_t>> samples;  // what the AL buffer holds
};

struct RALChain {
    bool used = false;
    int32_t effects = 0;
    RFXParams params;
    uint64_t version = 0;  // new at every change (unique over all chains)
};

// What the streaming thread makes a voice's blocks of; only that thread
// touches it (the voice hands it commands through the device).
struct RRender {
    std::shared_ptr<TAudioProducer> producer;
    std::shared_ptr<const std::vector<int16_t>> samples;  // a buffer's, when no producer
    int channels = 2;
    int rate = 44100;
    int64_t cursor = 0;  // the next frame of the samples
    bool loop = false;
    bool dataEnded = true;
    bool done = true;  // no more blocks (the data and the tail have ended)
    int64_t tail = 0;  // frames the chain made after the data ended
    std::unique_ptr<TFXChain> fx;
    uint64_t fxVersion = 0;  // of the chain it was set from, 0 without
    // The voice's generation, set by the caller's thread: blocks for an
    // older one stop being made.
    std::atomic<uint64_t> generation{0};
};

struct RQueued {
    int frames;  // of the block
    int data;    // of them the voice's data (the rest is a chain's tail)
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
    std::shared_ptr<TAudioProducer> producer;
    // Streamed: fed block by block (a producer, or a buffer through a chain).
    bool streamed = false;
    std::shared_ptr<RRender> render;
    uint64_t generation = 0;     // moves on at every change of what it plays
    std::vector<ALuint> spare;   // AL buffers not queued
    int blocks = 0;              // AL buffers the voice has
    std::deque<RQueued> queued;  // those queued, oldest first
    int64_t heard = 0;           // data frames of the blocks played and taken back since the play began
    int64_t rendered = 0;        // data frames queued since the play began
    int64_t startFrame = 0;      // the buffer's frame the play went on from when it began streaming
    bool playing = false;        // the data is wanted (until it has all been heard)
    bool paused = false;
    bool loop = false;
    bool drained = false;  // the data has all been queued
    bool active = false;   // the streaming thread has blocks to make or queued ones to see played
    bool lastBlock = false;
    // Commands for the streaming thread, taken with the next blocks.
    bool startData = false;
    bool stopData = false;
    int64_t startFrom = 0;
};

// One voice's share of a pass of the streaming thread.
struct RWork {
    std::size_t voice;
    uint64_t generation;
    std::shared_ptr<RRender> render;
    int blocks;
    bool start, stop, loop;
    int64_t from;
    bool configure;
    uint64_t version;
    int32_t effects;
    RFXParams params;
    std::vector<std::vector<int16_t>> made;
    std::vector<RQueued> sizes;
};

class TOpenALDevice final : public TAudioDevice {
public:
    TOpenALDevice(ALCdevice* device, ALCcontext* context) : a_device(device), a_context(context) {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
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
        for (std::size_t i = 0; i < a_buffers.size(); ++i) BufferFree(static_cast<int>(i));
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(a_context);
        alcCloseDevice(a_device);
    }
    bool Headless() const override { return false; }

    int BufferCreate(const TAudioPCM& pcm) override {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty() || pcm.rate <= 0) return -1;
        auto samples = std::make_shared<const std::vector<int16_t>>(ToInt16(pcm.samples.data(), pcm.samples.size()));
        std::lock_guard<std::mutex> guard(a_lock);
        RALBuffer b;
        alGetError();
        alGenBuffers(1, &b.buffer);
        if (alGetError() != AL_NO_ERROR) return -1;
        alBufferData(b.buffer, Format(pcm.channels), samples->data(),
                     static_cast<ALsizei>(samples->size() * sizeof(int16_t)), pcm.rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &b.buffer);
            return -1;
        }
        b.used = true;
        b.channels = pcm.channels;
        b.rate = pcm.rate;
        b.samples = std::move(samples);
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
        c.version = ++a_versions;
        return Put(a_chains, c);
    }
    void ChainFree(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALChain* c = Get(a_chains, id);
        if (!c) return;
        *c = RALChain{};
        for (RALVoice& v : a_voices)
            if (v.used && v.chain == id) {
                v.chain = -1;
                Restream(v);
            }
    }
    void ChainSet(int id, int32_t effects, const RFXParams& params) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALChain* c = Get(a_chains, id);
        if (!c) return;
        c->effects = effects & kFX_All;
        c->params = params;
        c->version = ++a_versions;
        a_wake.notify_all();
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
        Restream(*v);
    }
    void VoiceSetStream(int id, std::shared_ptr<TAudioProducer> producer) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v || !producer) return;
        Detach(*v);
        v->channels = std::clamp(producer->Channels(), 1, 2);
        v->producer = std::move(producer);
        ApplyPan(*v);
        Restream(*v);
    }
    void VoicePlay(int id, bool loop) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        alSourceStop(v->source);
        if (!v->streamed) {
            if (v->buffer < 0) return;
            alSourceRewind(v->source);
            alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
            alSourcePlay(v->source);
            return;
        }
        Begin(*v, loop, 0);
    }
    void VoiceStop(int id) override {
        std::lock_guard<std::mutex> guard(a_lock);
        RALVoice* v = Get(a_voices, id);
        if (!v) return;
        alSourceStop(v->source);
        v->paused = false;
        if (!v->streamed) return;
        Restart(*v);
        v->playing = false;
        // The data ends here; a chain's tail rings on.
        v->stopData = true;
        v->startData = false;
        v->active = v->chain >= 0;
        a_wake.notify_all();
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
        if (!v->streamed || !v->queued.empty()) alSourcePlay(v->source);
        a_wake.notify_all();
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
        if (!v->streamed) {
            ALint offset = 0;
            alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
            return offset;
        }
        return PositionLocked(*v);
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
        Restream(*v);
        a_wake.notify_all();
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

    ALint State(const RALVoice& v) {
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        return state;
    }

    // The voice's data frames heard since the play began.
    int64_t HeardLocked(RALVoice& v) {
        int64_t data = 0;
        if (State(v) == AL_STOPPED) {
            // A stopped source has played all it holds.
            for (const RQueued& q : v.queued) data += q.data;
        } else {
            ALint offset = 0;
            alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
            for (const RQueued& q : v.queued) {
                if (offset < q.frames) {
                    data += std::min(offset, q.data);
                    break;
                }
                data += q.data;
                offset -= q.frames;
            }
        }
        return v.heard + data;
    }

    int64_t PositionLocked(RALVoice& v) {
        const int64_t heard = HeardLocked(v);
        if (v.producer) return heard;
        const RALBuffer* b = Get(a_buffers, v.buffer);
        const int64_t frames = b ? static_cast<int64_t>(b->samples->size()) / b->channels : 0;
        const int64_t at = v.startFrame + heard;
        return frames <= 0 ? 0 : v.loop ? at % frames : std::min(at, frames);
    }

    bool PlayingLocked(RALVoice& v) {
        if (!v.streamed) return State(v) == AL_PLAYING;
        return v.playing && !v.paused && !(v.drained && HeardLocked(v) >= v.rendered);
    }

    // The stream starts again: the queue is emptied and blocks made before
    // are not queued.
    void Restart(RALVoice& v) {
        v.generation = ++a_generations;
        if (v.render) v.render->generation = v.generation;
        alSourceStop(v.source);
        Unqueue(v);
        v.heard = v.rendered = 0;
        v.drained = v.lastBlock = false;
    }

    // A streamed play of the data from `from`, handed to the streaming thread.
    void Begin(RALVoice& v, bool loop, int64_t from) {
        Restart(v);
        // A queue that loops would play its blocks again: the stream loops itself.
        alSourcei(v.source, AL_LOOPING, AL_FALSE);
        v.startFrame = from;
        v.playing = true;
        v.paused = false;
        v.loop = loop;
        v.active = true;
        v.startData = true;
        v.stopData = false;
        v.startFrom = from;
        if (!a_feeder.joinable()) a_feeder = std::thread([this] { Feed(); });
        a_wake.notify_all();
    }

    // Stops the voice and lets go of its buffer or stream.
    void Detach(RALVoice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        EndStream(v);
        v.producer.reset();
        v.buffer = -1;
        v.playing = v.paused = false;
    }

    void EndStream(RALVoice& v) {
        if (!v.streamed) return;
        Restart(v);
        alDeleteBuffers(static_cast<ALsizei>(v.spare.size()), v.spare.data());
        v.spare.clear();
        v.blocks = 0;
        v.render.reset();
        v.streamed = false;
        v.active = false;
    }

    // Streams the voice when it needs the streaming thread (a producer, or a
    // chain), plays it from its buffer otherwise; a play goes on from where
    // it is.
    void Restream(RALVoice& v) {
        const bool want = v.producer || (v.chain >= 0 && v.buffer >= 0);
        if (want == v.streamed) return;
        RALBuffer* b = Get(a_buffers, v.buffer);
        if (want) {
            const ALint state = State(v);
            ALint offset = 0, looping = AL_FALSE;
            alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
            alGetSourcei(v.source, AL_LOOPING, &looping);
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            v.spare.assign(kQueueBlocks, 0);
            alGetError();
            alGenBuffers(kQueueBlocks, v.spare.data());
            if (alGetError() != AL_NO_ERROR) {
                v.spare.clear();
                if (b) alSourcei(v.source, AL_BUFFER, static_cast<ALint>(b->buffer));
                return;
            }
            v.blocks = kQueueBlocks;
            v.streamed = true;
            v.render = std::make_shared<RRender>();
            v.render->generation = v.generation;
            v.render->producer = v.producer;
            if (!v.producer) {
                v.render->samples = b->samples;
                v.render->rate = b->rate;
            } else {
                v.render->rate = v.producer->Rate();
            }
            v.render->channels = v.channels;
            if (!v.producer && (state == AL_PLAYING || state == AL_PAUSED)) {
                Begin(v, looping == AL_TRUE, offset);
                v.paused = state == AL_PAUSED;
            }
            return;
        }
        // Back to the buffer, without the chain.
        const bool playing = PlayingLocked(v), paused = v.paused, loop = v.loop;
        const int64_t at = PositionLocked(v);
        EndStream(v);
        if (!b) return;
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(b->buffer));
        alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (!playing && !paused) return;
        alSourcei(v.source, AL_SAMPLE_OFFSET, static_cast<ALint>(at));
        alSourcePlay(v.source);
        if (paused) alSourcePause(v.source);
        v.paused = paused;
    }

    // Takes back the buffers the source has played (all when it is stopped).
    void Unqueue(RALVoice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !v.queued.empty(); --processed) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            v.heard += v.queued.front().data;
            v.queued.pop_front();
            v.spare.push_back(b);
        }
    }

    // --- the streaming thread ---

    void Feed() {
        FX_FlushDenormals();
        std::vector<RWork> work;
        std::unique_lock<std::mutex> guard(a_lock);
        while (!a_quit) {
            work.clear();
            for (std::size_t i = 0; i < a_voices.size(); ++i) {
                RALVoice& v = a_voices[i];
                if (!v.used || !v.streamed || !v.active || v.paused) continue;
                if (!v.queued.empty() && !v.lastBlock && State(v) == AL_STOPPED) Deepen(v);
                Unqueue(v);
                if (v.lastBlock && v.queued.empty()) {
                    v.active = false;
                    continue;
                }
                if (v.spare.empty() || v.lastBlock) continue;
                RWork w;
                w.voice = i;
                w.generation = v.generation;
                w.render = v.render;
                w.blocks = static_cast<int>(v.spare.size());
                w.start = std::exchange(v.startData, false);
                w.stop = std::exchange(v.stopData, false);
                w.loop = v.loop;
                w.from = v.startFrom;
                const RALChain* c = Get(a_chains, v.chain);
                w.version = c ? c->version : 0;
                w.configure = w.version != v.render->fxVersion;
                w.effects = c ? c->effects : 0;
                if (c && w.configure) w.params = c->params;
                work.push_back(std::move(w));
            }
            guard.unlock();
            for (RWork& w : work) Make(w);
            guard.lock();
            bool more = false;  // a voice left blocks for the next pass
            for (RWork& w : work) {
                more = more || (static_cast<int>(w.made.size()) < w.blocks && !w.render->done);
                Deliver(w);
            }
            if (!more) a_wake.wait_for(guard, std::chrono::milliseconds(5));
        }
    }

    // The queue ran dry: more blocks for it.
    void Deepen(RALVoice& v) {
        const int more = std::min(4, kMaxQueueBlocks - v.blocks);
        if (more <= 0) return;
        std::vector<ALuint> buffers(static_cast<std::size_t>(more), 0);
        alGetError();
        alGenBuffers(more, buffers.data());
        if (alGetError() != AL_NO_ERROR) return;
        v.spare.insert(v.spare.end(), buffers.begin(), buffers.end());
        v.blocks += more;
    }

    // Makes the blocks of one voice (without the device's lock).
    static void Make(RWork& w) {
        RRender& r = *w.render;
        if (w.configure) {
            if (w.version == 0) {
                r.fx.reset();
            } else {
                if (!r.fx) r.fx = std::make_unique<TFXChain>(r.rate, r.channels);
                r.fx->Set(w.effects, w.params);
            }
            r.fxVersion = w.version;
        }
        if (w.start) {
            r.cursor = w.from;
            r.loop = w.loop;
            r.dataEnded = false;
            r.done = false;
            r.tail = 0;
            if (r.producer) r.producer->Start(w.loop);
        }
        if (w.stop) {
            r.dataEnded = true;
            r.done = !r.fx;
            r.tail = 0;
        }
        const int size = BlockFrames(r.rate);
        const auto maxTail = static_cast<int64_t>(kMaxTailSeconds * r.rate);
        std::vector<float> block(static_cast<std::size_t>(size) * r.channels);
        // A voice whose blocks are slow to make leaves the others their turn.
        const Clock::time_point began = Clock::now();
        for (int n = 0; n < w.blocks && !r.done && r.generation.load() == w.generation; ++n) {
            if (n > 0 && Clock::now() - began > std::chrono::milliseconds(20)) break;
            const int data = r.dataEnded ? 0 : Read(r, block.data(), size);
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(data) * r.channels, block.end(), 0.0f);
            int frames = data;
            if (r.fx) {
                r.fx->Process(block.data(), size);
                frames = size;
                if (r.dataEnded) r.tail += size - data;
                if (r.dataEnded && (!r.fx->Ringing() || r.tail >= maxTail)) r.done = true;
            } else if (r.dataEnded) {
                r.done = true;
            }
            if (frames == 0) break;
            w.made.push_back(ToInt16(block.data(), static_cast<std::size_t>(frames) * r.channels));
            w.sizes.push_back({frames, data});
        }
    }

    // Up to `frames` frames of the voice's data; fewer at its end.
    static int Read(RRender& r, float* out, int frames) {
        if (r.producer) {
            const int got = std::clamp(r.producer->Read(out, frames), 0, frames);
            if (got < frames) r.dataEnded = true;
            return got;
        }
        const std::vector<int16_t>& s = *r.samples;
        const int64_t total = static_cast<int64_t>(s.size()) / r.channels;
        int done = 0;
        while (done < frames) {
            if (r.cursor >= total) {
                if (!r.loop || total == 0) break;
                r.cursor = 0;
            }
            const int n = static_cast<int>(std::min<int64_t>(frames - done, total - r.cursor));
            const int16_t* from = s.data() + r.cursor * r.channels;
            for (int i = 0; i < n * r.channels; ++i) out[done * r.channels + i] = from[i] / 32768.0f;
            done += n;
            r.cursor += n;
        }
        if (done < frames) r.dataEnded = true;
        return done;
    }

    // Queues the blocks made, unless the voice has changed meanwhile.
    void Deliver(RWork& w) {
        if (w.voice >= a_voices.size()) return;
        RALVoice& v = a_voices[w.voice];
        if (!v.used || !v.streamed || v.generation != w.generation) return;
        for (std::size_t i = 0; i < w.made.size() && !v.spare.empty(); ++i) {
            const ALuint b = v.spare.back();
            v.spare.pop_back();
            alBufferData(b, Format(w.render->channels), w.made[i].data(),
                         static_cast<ALsizei>(w.made[i].size() * sizeof(int16_t)), w.render->rate);
            alSourceQueueBuffers(v.source, 1, &b);
            v.queued.push_back(w.sizes[i]);
            v.rendered += w.sizes[i].data;
        }
        v.drained = w.render->dataEnded;
        v.lastBlock = w.render->done;
        // Ran dry before these blocks came (what it had, it played), or a
        // new play: go on with them. (A stopped source counts every buffer
        // it holds as played, so it starts again at once.)
        if (!v.queued.empty() && !v.paused && State(v) != AL_PLAYING) alSourcePlay(v.source);
        if (v.lastBlock && v.queued.empty()) v.active = false;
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
    bool a_angles = false;
    std::vector<RALBuffer> a_buffers;
    std::vector<RALChain> a_chains;
    std::vector<RALVoice> a_voices;
    uint64_t a_versions = 0;
    uint64_t a_generations =
        0;  // unique over all voices, so that a slot taken again never takes blocks made for the one before
    std::mutex a_lock;
    std::condition_variable a_wake;
    bool a_quit = false;
    std::thread a_feeder;
};

}  // namespace

std::unique_ptr<TAudioDevice> Audio_OpenALDevice() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    // Room for many layered voices.
    const ALCint attrs[] = {ALC_MONO_SOURCES, 1024, ALC_STEREO_SOURCES, 1024, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<TOpenALDevice>(device, context);
}
