// The OpenAL Soft device: one source and one buffer per voice. Positional
// voices take mono data at a position in the listener's space; the others
// play relative to the listener, unattenuated.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/Audio.h"

namespace {

struct RALVoice {
    bool used = false;
    bool positional = false;
    ALuint source = 0;
    ALuint buffer = 0;
};

std::vector<int16_t> ToInt16(const TAudioPCM& pcm) {
    std::vector<int16_t> out(pcm.samples.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float v = std::clamp(pcm.samples[i], -1.0f, 1.0f);
        out[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    return out;
}

class TOpenALDevice final : public TAudioDevice {
public:
    TOpenALDevice(ALCdevice* device, ALCcontext* context) : a_device(device), a_context(context) {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    }
    ~TOpenALDevice() override {
        for (std::size_t i = 0; i < a_voices.size(); ++i) VoiceFree(static_cast<int>(i));
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(a_context);
        alcCloseDevice(a_device);
    }
    bool Headless() const override { return false; }

    int VoiceCreate(bool positional) override {
        std::size_t slot = 0;
        while (slot < a_voices.size() && a_voices[slot].used) ++slot;
        if (slot == a_voices.size()) a_voices.emplace_back();
        RALVoice v;
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) return -1;
        alGenBuffers(1, &v.buffer);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &v.source);
            return -1;
        }
        v.used = true;
        v.positional = positional;
        if (!positional) {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(v.source, AL_POSITION, 0, 0, 0);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
        }
        a_voices[slot] = v;
        return static_cast<int>(slot);
    }
    void VoiceFree(int id) override {
        RALVoice* v = Get(id);
        if (!v) return;
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, 0);
        alDeleteSources(1, &v->source);
        alDeleteBuffers(1, &v->buffer);
        *v = RALVoice{};
    }
    void VoiceSetData(int id, const TAudioPCM& pcm) override {
        RALVoice* v = Get(id);
        if (!v || pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty()) return;
        ALint state = AL_STOPPED, offset = 0, looping = AL_FALSE;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(v->source, AL_LOOPING, &looping);
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, 0);
        // A buffer in use cannot change: the voice takes a fresh one.
        alDeleteBuffers(1, &v->buffer);
        alGenBuffers(1, &v->buffer);
        const std::vector<int16_t> data = ToInt16(pcm);
        alBufferData(v->buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.data(),
                     static_cast<ALsizei>(data.size() * sizeof(int16_t)), pcm.rate);
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(v->buffer));
        if (state == AL_PLAYING && offset < pcm.Frames()) {
            alSourcei(v->source, AL_LOOPING, looping);
            alSourcei(v->source, AL_SAMPLE_OFFSET, offset);
            alSourcePlay(v->source);
        }
    }
    void VoicePlay(int id, bool loop) override {
        RALVoice* v = Get(id);
        if (!v) return;
        alSourceStop(v->source);
        alSourceRewind(v->source);
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(v->source);
    }
    void VoiceStop(int id) override {
        if (RALVoice* v = Get(id)) alSourceStop(v->source);
    }
    bool VoiceIsPlaying(int id) override {
        RALVoice* v = Get(id);
        if (!v) return false;
        ALint state = AL_STOPPED;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    void VoiceSetGain(int id, float gain) override {
        if (RALVoice* v = Get(id)) alSourcef(v->source, AL_GAIN, std::max(0.0f, gain));
    }
    void VoiceSet3D(int id, const TVoice3D& s) override {
        RALVoice* v = Get(id);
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
    void SetMasterGain(float gain) override { alListenerf(AL_GAIN, std::max(0.0f, gain)); }

private:
    RALVoice* Get(int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= a_voices.size() || !a_voices[static_cast<std::size_t>(id)].used)
            return nullptr;
        return &a_voices[static_cast<std::size_t>(id)];
    }
    ALCdevice* a_device;
    ALCcontext* a_context;
    std::vector<RALVoice> a_voices;
};

}  // namespace

std::unique_ptr<TAudioDevice> Audio_OpenALDevice() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<TOpenALDevice>(device, context);
}
