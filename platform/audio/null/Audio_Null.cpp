// The headless device: no output; each voice remembers its data's length and
// when it started, so that a voice played once stops being "playing" when its
// length has passed, as it would on a real device.
#include <chrono>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RNullVoice {
    bool used = false;
    double seconds = 0;
    bool playing = false;
    bool loop = false;
    Clock::time_point started;
};

RNullVoice Used() {
    RNullVoice v;
    v.used = true;
    return v;
}

class TNullDevice final : public TAudioDevice {
public:
    bool Headless() const override { return true; }
    int VoiceCreate(bool) override {
        for (std::size_t i = 0; i < n_voices.size(); ++i)
            if (!n_voices[i].used) {
                n_voices[i] = Used();
                return static_cast<int>(i);
            }
        n_voices.push_back(Used());
        return static_cast<int>(n_voices.size()) - 1;
    }
    void VoiceFree(int v) override {
        if (RNullVoice* p = Get(v)) *p = RNullVoice{};
    }
    void VoiceSetData(int v, const TAudioPCM& pcm) override {
        RNullVoice* p = Get(v);
        if (!p) return;
        // A playing voice keeps its start; the new length applies from now.
        p->seconds = pcm.Seconds();
    }
    void VoicePlay(int v, bool loop) override {
        RNullVoice* p = Get(v);
        if (!p) return;
        p->playing = p->seconds > 0;
        p->loop = loop;
        p->started = Clock::now();
    }
    void VoiceStop(int v) override {
        if (RNullVoice* p = Get(v)) p->playing = false;
    }
    bool VoiceIsPlaying(int v) override {
        RNullVoice* p = Get(v);
        if (!p || !p->playing) return false;
        if (p->loop) return true;
        const double elapsed = std::chrono::duration<double>(Clock::now() - p->started).count();
        if (elapsed >= p->seconds) p->playing = false;
        return p->playing;
    }
    void VoiceSetGain(int, float) override {}
    void VoiceSet3D(int, const TVoice3D&) override {}
    void SetMasterGain(float) override {}

private:
    RNullVoice* Get(int v) {
        if (v < 0 || static_cast<std::size_t>(v) >= n_voices.size() || !n_voices[static_cast<std::size_t>(v)].used)
            return nullptr;
        return &n_voices[static_cast<std::size_t>(v)];
    }
    std::vector<RNullVoice> n_voices;
};

}  // namespace

std::unique_ptr<TAudioDevice> Audio_NullDevice() { return std::make_unique<TNullDevice>(); }
