// The headless device: no output; each voice remembers its data's length and
// when it started, so that a voice played once stops being "playing" when its
// length has passed, as it would on a real device. A stream's length is its
// producer's (one that does not know it plays until stopped).
#include <chrono>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps only what the timing needs, the length in seconds and the rate, and never the samples; a
// position in frames is elapsed seconds times this rate.
struct RNullBuffer {
    bool used = false;
    double seconds = 0;
    int rate = 44100;
};

// Plays either a buffer or a producer; `started` is moved forward on resume so that the time spent
// paused is not counted as played.
struct RNullVoice {
    bool used = false;
    int buffer = -1;
    std::shared_ptr<TAudioProducer> producer;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    Clock::time_point started;
    double pausedAt = 0;  // seconds played when paused
};

// A voice that is still taken but plays nothing; used when its buffer or stream is replaced, and
// when its buffer is freed, so the caller's id stays valid.
RNullVoice Fresh() {
    RNullVoice v;
    v.used = true;
    return v;
}

struct RNullChain {
    bool used = false;
};

// Null for a negative id, an id past the table or a freed slot, so every method quietly ignores
// ids that are stale or were never handed out.
template <class T>
T* Get(std::vector<T>& table, int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= table.size() || !table[static_cast<std::size_t>(id)].used)
        return nullptr;
    return &table[static_cast<std::size_t>(id)];
}

// Takes the lowest free slot, else appends: with slots used, free, used the item lands in slot 1.
// It marks the item used itself, so callers pass plain records.
template <class T>
int Put(std::vector<T>& table, T item) {
    item.used = true;
    std::size_t slot = 0;
    while (slot < table.size() && table[slot].used) ++slot;
    if (slot == table.size()) table.emplace_back();
    table[slot] = std::move(item);
    return static_cast<int>(slot);
}

class TNullDevice final : public TAudioDevice {
public:
    bool Headless() const override { return true; }
    int BufferCreate(const TAudioPCM& pcm) override {
        // An empty buffer is refused with -1 rather than made with length 0.
        if (pcm.samples.empty()) return -1;
        RNullBuffer b;
        b.seconds = pcm.Seconds();
        b.rate = pcm.rate;
        return Put(n_buffers, b);
    }
    void BufferFree(int id) override {
        if (!Get(n_buffers, id)) return;
        // Voices on the freed buffer are reset in place, not freed, so their ids remain theirs.
        for (RNullVoice& v : n_voices)
            if (v.used && v.buffer == id) v = Fresh();
        n_buffers[static_cast<std::size_t>(id)] = RNullBuffer{};
    }
    int ChainCreate() override { return Put(n_chains, RNullChain{}); }
    void ChainFree(int id) override {
        if (Get(n_chains, id)) n_chains[static_cast<std::size_t>(id)] = RNullChain{};
    }
    void ChainSet(int, int32_t, const RFXParams&) override {}
    int VoiceCreate(bool) override { return Put(n_voices, RNullVoice{}); }
    void VoiceFree(int id) override {
        if (RNullVoice* v = Get(n_voices, id)) *v = RNullVoice{};
    }
    void VoiceSetBuffer(int id, int buffer) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v || !Get(n_buffers, buffer)) return;
        *v = Fresh();
        v->buffer = buffer;
    }
    void VoiceSetStream(int id, std::shared_ptr<TAudioProducer> producer) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v || !producer) return;
        *v = Fresh();
        v->producer = std::move(producer);
    }
    void VoicePlay(int id, bool loop) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v) return;
        if (v->producer) v->producer->Start(loop);
        // A voice with no length (no live buffer, or a producer reporting 0) never starts playing;
        // one reporting -1 plays until stopped.
        v->playing = Length(*v) != 0;
        v->paused = false;
        v->loop = loop;
        v->started = Clock::now();
    }
    void VoiceStop(int id) override {
        if (RNullVoice* v = Get(n_voices, id)) v->playing = v->paused = false;
    }
    void VoicePause(int id) override {
        RNullVoice* v = Get(n_voices, id);
        // Goes through VoiceIsPlaying so that a voice whose length has passed is not paused.
        if (!v || !VoiceIsPlaying(id)) return;
        v->pausedAt = Elapsed(*v);
        v->paused = true;
    }
    void VoiceResume(int id) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v || !v->paused) return;
        v->paused = false;
        // Backdates `started` by the seconds already played: paused at 2.5 s, Elapsed reads 2.5 s
        // right after the resume.
        v->started =
            Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(v->pausedAt));
    }
    bool VoiceIsPlaying(int id) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v || !v->playing || v->paused) return false;
        const double length = Length(*v);
        // A looping voice or one of unknown length stays playing; any other stops only when
        // queried after its length, and stays stopped.
        if (v->loop || length < 0) return true;
        if (Elapsed(*v) >= length) v->playing = false;
        return v->playing;
    }
    bool VoiceIsPaused(int id) override {
        RNullVoice* v = Get(n_voices, id);
        return v && v->paused;
    }
    int64_t VoicePosition(int id) override {
        RNullVoice* v = Get(n_voices, id);
        if (!v || (!v->playing && !v->paused)) return 0;
        // The rate comes from the producer, else the buffer; with neither it is 0, so the position
        // is 0.
        const int rate = v->producer                 ? v->producer->Rate()
                         : Get(n_buffers, v->buffer) ? Get(n_buffers, v->buffer)->rate
                                                     : 0;
        double t = v->paused ? v->pausedAt : Elapsed(*v);
        const double length = Length(*v);
        // A single play stands at its end: a 1.5 s buffer at 44100 Hz read after 2 s gives 66150.
        if (!v->loop && length >= 0) t = std::min(t, length);
        return static_cast<int64_t>(t * rate);
    }
    // Gain, pan, 3D, chains and master gain do not change timing, so they are accepted and
    // dropped.
    void VoiceSetGain(int, float) override {}
    void VoiceSetPan(int, int32_t) override {}
    void VoiceSet3D(int, const TVoice3D&) override {}
    void VoiceSetChain(int, int) override {}
    void SetMasterGain(float) override {}

private:
    // Seconds of one pass, -1 when unknown.
    double Length(RNullVoice& v) {
        // No producer and no live buffer gives 0, which VoicePlay treats as nothing to play.
        if (v.producer) return v.producer->Seconds();
        const RNullBuffer* b = Get(n_buffers, v.buffer);
        return b ? b->seconds : 0;
    }
    static double Elapsed(const RNullVoice& v) {
        return std::chrono::duration<double>(Clock::now() - v.started).count();
    }
    std::vector<RNullBuffer> n_buffers;
    std::vector<RNullChain> n_chains;
    std::vector<RNullVoice> n_voices;
};

}  // namespace

std::unique_ptr<TAudioDevice> Audio_NullDevice() { return std::make_unique<TNullDevice>(); }
