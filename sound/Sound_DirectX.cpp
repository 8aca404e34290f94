#include "sound/Sound_DirectX.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/Support_Text.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_System.h"

namespace {

std::vector<RSoundSample> SoundSamples;
TAudioDevice* g_performance = nullptr;  // the device samples play on; none until made
bool g_deviceFailed = false;

// The media player: one voice, one file at a time.
struct RMediaPlayer {
    bool made = false;
    int voice = -1;
    std::string fname;
    std::string decodedFile;  // whose data the voice holds
};
RMediaPlayer g_player;

int32_t g_masterVolume = 0;
float g_tempo = 1.0f;
std::string g_searchDir;

int RoundInt(double v) {
    const double r = std::nearbyint(v);
    if (!(r == r)) return 0;
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

double GainOf(int32_t hundredthsDb) { return std::pow(10.0, hundredthsDb / 2000.0); }

RSoundSample* Get(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= SoundSamples.size()) return nullptr;
    RSoundSample& s = SoundSamples[static_cast<std::size_t>(id)];
    return s.inuse ? &s : nullptr;
}

// A sample whose parameters the device serves (not the media player).
RSoundSample* GetOwn(int id) {
    RSoundSample* s = Get(id);
    return s && s->kind != kSoundMedia ? s : nullptr;
}

bool EnsureDevice() {
    if (!g_performance) Sound_Init(1);
    return g_performance != nullptr;
}

bool ReadFile(const std::string& fname, std::vector<uint8_t>& out) {
    std::ifstream f(fname, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// Decodes what the engine itself plays: WAV and MIDI.
bool DecodeOwn(RSoundSample& s, const std::vector<uint8_t>& data) {
    if (Audio_IsMidi(data.data(), data.size())) {
        if (!Audio_RenderMidi(data.data(), data.size(), g_tempo, s.dry)) return false;
        s.midi = data;
        s.renderedTempo = g_tempo;
        return true;
    }
    return Audio_IsWave(data.data(), data.size()) && Audio_Decode(data.data(), data.size(), s.dry);
}

void ApplyGain(RSoundSample& s) {
    if (g_performance && s.path >= 0)
        g_performance->VoiceSetGain(
            s.path, static_cast<float>(GainOf(Sound_CurrentVolume(static_cast<int>(&s - SoundSamples.data())))));
}

void Rebuild(int id) {
    RSoundSample* s = GetOwn(id);
    if (!s || !s->segment || !g_performance || s->path < 0) return;
    g_performance->VoiceSetData(s->path, Sound_RenderSample(id));
}

void FadeTick();
TTimer& FadeTimer();

void FadeTick() {
    bool running = false;
    for (std::size_t i = 0; i < SoundSamples.size(); ++i) {
        RSoundSample& s = SoundSamples[i];
        if (!s.inuse || s.fadeMs <= 0) continue;
        ApplyGain(s);
        if (System_MonotonicMicroseconds() - s.fadeStart >= static_cast<long long>(s.fadeMs) * 1000) s.fadeMs = 0;
        else running = true;
    }
    if (!running) FadeTimer().SetEnabled(false);
}

// The fade timer; made after the application object, so that it goes first.
TTimer& FadeTimer() {
    Application();
    static TTimer timer(20, FadeTick, false);
    return timer;
}

void FreeSlot(RSoundSample& s) {
    if (g_performance && s.path >= 0) g_performance->VoiceFree(s.path);
    s = RSoundSample();
}

}  // namespace

void Sound_Init(int deviceFlag) {
    if (deviceFlag > 0 && Sound_CreateDevice()) Sound_SetGlobalVolume(1);
}

bool Sound_CreateDevice() {
    // A device that failed before is tried again from the start; the samples
    // made meanwhile (media-player samples) keep their ids.
    if (g_deviceFailed) {
        g_player = RMediaPlayer();
        Audio_Close();
    }
    g_performance = nullptr;
    bool failed = false;
    TAudioDevice* device = Audio_Open(failed);
    g_deviceFailed = failed;
    if (!g_player.made) {
        g_player = RMediaPlayer();
        g_player.made = true;
        g_player.voice = device->VoiceCreate(false);
    }
    if (failed) {
        Dialog_Message("No sound device detected. Sounds might not play.");
        return false;
    }
    g_performance = device;
    return true;
}

void Sound_End() {
    if (!g_performance && !g_player.made) return;
    Sound_DeleteAllSamples();
    if (TAudioDevice* d = Audio_Current(); d && g_player.voice >= 0) d->VoiceFree(g_player.voice);
    g_player = RMediaPlayer();
    FadeTimer().SetEnabled(false);
    g_performance = nullptr;
    g_deviceFailed = false;
    Audio_Close();
}

int Sound_NewSample(int kind) {
    std::size_t slot = 0;
    while (slot < SoundSamples.size() && SoundSamples[slot].inuse) ++slot;
    if (slot == SoundSamples.size()) SoundSamples.emplace_back();
    RSoundSample& s = SoundSamples[slot];
    s = RSoundSample();
    s.inuse = true;
    s.kind = g_performance ? kind : kSoundMedia;
    if (s.kind >= kSoundNormal && s.kind <= kSound3D) {
        s.path = g_performance->VoiceCreate(s.kind == kSound3D);
        if (s.path < 0) s.kind = kSoundMedia;
    } else {
        s.kind = kSoundMedia;
    }
    return static_cast<int>(slot);
}

int Sound_LoadSampleFromStream(const std::vector<uint8_t>& data, int kind) {
    if (!EnsureDevice()) return -1;
    const int id = Sound_NewSample(kind);
    RSoundSample& s = SoundSamples[static_cast<std::size_t>(id)];
    if (s.kind != kSoundMedia) {
        s.segment = DecodeOwn(s, data);
        if (s.segment) {
            Rebuild(id);
            ApplyGain(s);
            return id;
        }
    }
    FreeSlot(s);
    return -1;
}

int Sound_LoadSampleFromFile(const std::string& fname, int kind) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fname, ec)) return -1;
    EnsureDevice();
    const int id = Sound_NewSample(kind);
    RSoundSample& s = SoundSamples[static_cast<std::size_t>(id)];
    if (s.kind != kSoundMedia) {
        std::vector<uint8_t> data;
        s.segment = ReadFile(fname, data) && DecodeOwn(s, data);
        if (s.segment) {
            Rebuild(id);
            ApplyGain(s);
            return id;
        }
        if (g_performance && s.path >= 0) g_performance->VoiceFree(s.path);
        s.path = -1;
        s.dry = TAudioPCM();
        s.midi.clear();
        s.kind = kSoundMedia;
    }
    s.fname = fname;
    return id;
}

void Sound_DeleteSample(int id) {
    RSoundSample* s = Get(id);
    if (!s) return;
    Sound_StopSample(id);
    FreeSlot(*s);
}

void Sound_DeleteAllSamples() {
    for (std::size_t i = 0; i < SoundSamples.size(); ++i) Sound_DeleteSample(static_cast<int>(i));
    SoundSamples.clear();
}

void Sound_PlaySample(int id, bool loop) {
    RSoundSample* s = Get(id);
    if (!s || !g_player.made) return;
    if (s->kind != kSoundMedia) {
        if (!g_performance || s->path < 0) return;
        if (!s->midi.empty() && s->renderedTempo != g_tempo) {
            TAudioPCM pcm;
            if (Audio_RenderMidi(s->midi.data(), s->midi.size(), g_tempo, pcm)) {
                s->dry = std::move(pcm);
                s->renderedTempo = g_tempo;
                Rebuild(id);
            }
        }
        // Background music replaces the music playing before.
        if (s->kind == kSoundBackground)
            for (std::size_t i = 0; i < SoundSamples.size(); ++i)
                if (static_cast<int>(i) != id && SoundSamples[i].inuse && SoundSamples[i].kind == kSoundBackground &&
                    SoundSamples[i].path >= 0)
                    g_performance->VoiceStop(SoundSamples[i].path);
        g_performance->VoicePlay(s->path, loop);
        return;
    }
    // The player takes names of up to 126 characters (UTF-16 units).
    if (Text_Utf16Length(s->fname) >= 127) {
        Dialog_Message("Music file name too long for player.");
        return;
    }
    std::error_code ec;
    TAudioDevice* device = Audio_Current();
    if (!device || g_player.voice < 0 || !std::filesystem::is_regular_file(s->fname, ec)) return;
    device->VoiceStop(g_player.voice);
    g_player.fname = s->fname;
    if (g_player.decodedFile != s->fname) {
        std::vector<uint8_t> data;
        TAudioPCM pcm;
        if (!ReadFile(s->fname, data) || !Audio_DecodeAny(data.data(), data.size(), 1.0, pcm)) return;
        device->VoiceSetData(g_player.voice, pcm);
        g_player.decodedFile = s->fname;
    }
    device->VoicePlay(g_player.voice, loop);
}

void Sound_StopSample(int id) {
    RSoundSample* s = Get(id);
    if (!s || !g_player.made) return;
    if (s->kind != kSoundMedia) {
        if (g_performance && s->path >= 0) g_performance->VoiceStop(s->path);
        return;
    }
    if (g_player.fname == s->fname && Audio_Current() && g_player.voice >= 0)
        Audio_Current()->VoiceStop(g_player.voice);
}

bool Sound_IsSamplePlaying(int id) {
    RSoundSample* s = Get(id);
    if (!s || !g_player.made) return false;
    if (s->kind != kSoundMedia) return g_performance && s->path >= 0 && g_performance->VoiceIsPlaying(s->path);
    return g_player.fname == s->fname && Audio_Current() && g_player.voice >= 0 &&
           Audio_Current()->VoiceIsPlaying(g_player.voice);
}

void Sound_StopAll() {
    for (std::size_t i = 0; i < SoundSamples.size(); ++i) Sound_StopSample(static_cast<int>(i));
}

void Sound_SetSampleVolume(int id, int timeMs, double volume) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s) return;
    const int32_t target = RoundInt(volume * 9600) - 9600;
    s->fadeFrom = Sound_CurrentVolume(id);
    s->volume = target;
    s->fadeMs = std::max(0, timeMs);
    s->fadeStart = System_MonotonicMicroseconds();
    ApplyGain(*s);
    if (s->fadeMs > 0) FadeTimer().SetEnabled(true);
}

int32_t Sound_CurrentVolume(int id) {
    const RSoundSample* s = Get(id);
    if (!s) return 0;
    if (s->fadeMs <= 0) return s->volume;
    const double t = (System_MonotonicMicroseconds() - s->fadeStart) / (s->fadeMs * 1000.0);
    if (t >= 1) return s->volume;
    return RoundInt(s->fadeFrom + (s->volume - s->fadeFrom) * std::max(0.0, t));
}

void Sound_SetSamplePan(int id, double pan) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s) return;
    const int32_t value = RoundInt(pan * 10000);
    if (value == s->pan) return;
    s->pan = value;
    Rebuild(id);
}

void Sound_SetSampleEffects(int id, int32_t effects) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s) return;
    // A new chain starts with fresh effects, at their defaults.
    s->effects = effects & 511;
    s->params = RFXParams();
    Rebuild(id);
}

namespace {

// The parameters of an effect in the chain take a valid record.
template <class T>
void SetParams(int id, int32_t bit, T RFXParams::*field, const T& record) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s || !(s->effects & bit) || !FX_Valid(record)) return;
    s->params.*field = record;
    Rebuild(id);
}

float F(double v) { return static_cast<float>(v); }

}  // namespace

void Sound_EffectChorus(int id, double wetdry, double depth, double feedback, double frequency, int wave, double delay,
                        int phase) {
    SetParams(id, kFX_Chorus, &RFXParams::chorus,
              RFXChorus{F(wetdry), F(depth), F(feedback), F(frequency), wave, F(delay), phase});
}

void Sound_EffectCompressor(int id, double gain, double attack, double release, double threshold, double ratio,
                            double delay) {
    SetParams(id, kFX_Compressor, &RFXParams::compressor,
              RFXCompressor{F(gain), F(attack), F(release), F(threshold), F(ratio), F(delay)});
}

void Sound_EffectEcho(int id, double wetdry, double feedback, double leftdelay, double rightdelay, int pandelay) {
    SetParams(id, kFX_Echo, &RFXParams::echo, RFXEcho{F(wetdry), F(feedback), F(leftdelay), F(rightdelay), pandelay});
}

void Sound_EffectFlanger(int id, double wetdry, double depth, double feedback, double frequency, int wave, double delay,
                         int phase) {
    SetParams(id, kFX_Flanger, &RFXParams::flanger,
              RFXFlanger{F(wetdry), F(depth), F(feedback), F(frequency), wave, F(delay), phase});
}

void Sound_EffectGargle(int id, int rate, int wave) {
    SetParams(id, kFX_Gargle, &RFXParams::gargle, RFXGargle{rate, wave});
}

void Sound_EffectEqualizer(int id, double center, double bandwidth, double gain) {
    SetParams(id, kFX_Equalizer, &RFXParams::equalizer, RFXEqualizer{F(center), F(bandwidth), F(gain)});
}

void Sound_EffectReverb(int id, double gain, double mix, double time, double ratio) {
    SetParams(id, kFX_Reverb, &RFXParams::reverb, RFXReverb{F(gain), F(mix), F(time), F(ratio)});
}

namespace {

RSoundSample* Get3D(int id) {
    if (!EnsureDevice()) return nullptr;
    RSoundSample* s = Get(id);
    return s && s->kind == kSound3D ? s : nullptr;
}

void Apply3D(RSoundSample& s) {
    if (g_performance && s.path >= 0) g_performance->VoiceSet3D(s.path, s.settings3d);
}

}  // namespace

void Sound_3D_SetPosition(int id, double x, double y, double z) {
    if (RSoundSample* s = Get3D(id)) {
        s->settings3d.position = {F(x), F(y), F(z)};
        Apply3D(*s);
    }
}

void Sound_3D_SetVelocity(int id, double x, double y, double z) {
    if (RSoundSample* s = Get3D(id)) {
        s->settings3d.velocity = {F(x), F(y), F(z)};
        Apply3D(*s);
    }
}

void Sound_3D_SetDistance(int id, double mindist, double maxdist) {
    if (RSoundSample* s = Get3D(id)) {
        s->settings3d.minDistance = mindist < 0 ? 0.0f : F(mindist);
        s->settings3d.maxDistance = F(maxdist);
        Apply3D(*s);
    }
}

void Sound_3D_SetCone(int id, double x, double y, double z, int anglein, int angleout, double voloutside) {
    if (RSoundSample* s = Get3D(id)) {
        s->settings3d.coneOrientation = {F(x), F(y), F(z)};
        s->settings3d.coneInside = anglein;
        s->settings3d.coneOutside = angleout;
        s->settings3d.coneOutsideGain = F(GainOf(RoundInt(voloutside * 10000 - 10000)));
        Apply3D(*s);
    }
}

void Sound_SetGlobalVolume(double value) {
    if (!EnsureDevice()) return;
    g_masterVolume = std::clamp(RoundInt(value * 11000 - 10000), -10000, 1000);
    // The default +10 dB plays the samples at their own level; full volume
    // here would clip every sound recorded near full scale.
    g_performance->SetMasterGain(F(GainOf(g_masterVolume - 1000)));
}

void Sound_SetBackgroundTempo(double factor) {
    if (!EnsureDevice()) return;
    float f = F(factor);
    if (!(f >= 0.01f)) f = 0.01f;
    if (f > 100.0f) f = 100.0f;
    g_tempo = f;
}

void Sound_SetSearchDirectory(const std::string& folder) {
    if (!EnsureDevice()) return;
    g_searchDir = folder;
}

const RSoundSample* Sound_GetSample(int id) { return Get(id); }
int Sound_SampleCount() { return static_cast<int>(SoundSamples.size()); }
bool Sound_HasDevice() { return g_performance != nullptr; }
int32_t Sound_GlobalVolume() { return g_masterVolume; }
float Sound_BackgroundTempo() { return g_tempo; }
const std::string& Sound_SearchDirectory() { return g_searchDir; }
const std::string& Sound_PlayerFile() { return g_player.fname; }

TAudioPCM Sound_RenderSample(int id) {
    const RSoundSample* s = Get(id);
    if (!s || !s->segment) return TAudioPCM();
    TAudioPCM pcm = s->dry;
    if (s->kind == kSound3D && pcm.channels > 1) {
        // A positional voice plays one channel: the mean of all.
        TAudioPCM mono;
        mono.rate = pcm.rate;
        mono.channels = 1;
        const int64_t frames = pcm.Frames();
        mono.samples.resize(static_cast<std::size_t>(frames));
        for (int64_t n = 0; n < frames; ++n) {
            float sum = 0;
            for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[static_cast<std::size_t>(n * pcm.channels + c)];
            mono.samples[static_cast<std::size_t>(n)] = sum / static_cast<float>(pcm.channels);
        }
        pcm = std::move(mono);
    }
    FX_Apply(s->effects, s->params, pcm);
    if (s->kind != kSound3D && s->pan != 0 && pcm.channels <= 2) {
        // Pan attenuates the other side: pan p < 0 lowers the right by |p|
        // hundredths of a decibel, p > 0 the left.
        if (pcm.channels == 1) {
            TAudioPCM stereo;
            stereo.rate = pcm.rate;
            stereo.channels = 2;
            stereo.samples.reserve(pcm.samples.size() * 2);
            for (float v : pcm.samples) {
                stereo.samples.push_back(v);
                stereo.samples.push_back(v);
            }
            pcm = std::move(stereo);
        }
        const float left = F(s->pan > 0 ? GainOf(-s->pan) : 1.0);
        const float right = F(s->pan < 0 ? GainOf(s->pan) : 1.0);
        for (std::size_t i = 0; i + 1 < pcm.samples.size(); i += 2) {
            pcm.samples[i] *= left;
            pcm.samples[i + 1] *= right;
        }
    }
    return pcm;
}
