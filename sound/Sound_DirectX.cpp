/*
 * Manages the sound samples on the audio device and a single media player. Samples live in
 * SoundSamples, each id being its slot index, and Sound_NewSample reuses freed slots. A
 * device-kind sample holds a decoded buffer or a MIDI song and plays through its own voices, which
 * carry its volume, pan or 3D settings and its effect chain. A media-kind sample holds only a file
 * name and plays on the player's one voice, reached through Audio_Current even when g_performance
 * stays null. EnsureDevice makes the device on first need; volumes are kept in hundredths of a dB,
 * and a timer drives fades by reapplying the interpolated gain.
 */
#include "sound/Sound_DirectX.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>

#include "core/Support_Text.h"
#include "platform/Platform_App.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_System.h"
#include "platform/audio/Platform_MCI.h"

namespace {

// The slot index is the public id; a slot counts only while its inuse flag is set, so Get ignores
// freed slots.
std::vector<RSoundSample> SoundSamples;
TAudioDevice* g_performance = nullptr;  // the device samples play on; none until made
// Set when the last Audio_Open reported failure; the next Sound_CreateDevice then closes
// everything before trying again.
bool g_deviceFailed = false;

// The media player: one voice, one file at a time.
struct RMediaPlayer {
    bool made = false;
    int voice = -1;
    int buffer = -1;  // the decoded file it holds, when not a MIDI file
    std::string fname;
    std::string decodedFile;  // whose data the voice holds
};
RMediaPlayer g_player;

int32_t g_masterVolume = 0;
float g_tempo = 1.0f;
std::string g_searchDir;

int RoundInt(double v) {
    const double r = std::nearbyint(v);
    // r == r is false only for NaN, which gives 0; other values are clamped to the int range
    // before conversion.
    if (!(r == r)) return 0;
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Converts hundredths of a dB to amplitude: -600 gives 10^(-0.3) ≈ 0.5, and 0 gives 1.
double GainOf(int32_t hundredthsDb) { return std::pow(10.0, hundredthsDb / 2000.0); }

RSoundSample* Get(int id) {
    // The returned pointer stays valid only until SoundSamples grows, since appending a slot may
    // reallocate the vector.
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
    // Sound_Init(1) tries to create the device; on failure g_performance stays null, and callers
    // that need it return.
    if (!g_performance) Sound_Init(1);
    return g_performance != nullptr;
}

bool ReadFile(const std::string& fname, std::vector<uint8_t>& out) {
    auto bytes = FS_ReadFile(fname);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// Prepares what the engine itself plays: WAV on a buffer of the device (one
// channel for 3D samples, two for the others), MIDI synthesised live.
bool DecodeOwn(RSoundSample& s, std::vector<uint8_t> data) {
    if (Audio_IsMidi(data.data(), data.size())) {
        auto song = Audio_MidiRead(data.data(), data.size());
        if (!Audio_MidiOpen(song)) return false;
        s.midi = std::move(song);
        return true;
    }
    TAudioPCM pcm;
    if (!Audio_IsWave(data.data(), data.size()) || !Audio_Decode(data.data(), data.size(), pcm)) return false;
    // The device positions 3D voices, so their buffer is mixed down to mono; other kinds get
    // stereo.
    s.buffer = g_performance->BufferCreate(s.kind == kSound3D ? Audio_Mono(pcm) : Audio_Stereo(pcm));
    return s.buffer >= 0;
}

// Valid only for a reference into SoundSamples: the id is the element's offset in the vector.
int IdOf(const RSoundSample& s) { return static_cast<int>(&s - SoundSamples.data()); }

void ApplyGain(RSoundSample& s) {
    if (!g_performance) return;
    const float gain = static_cast<float>(GainOf(Sound_CurrentVolume(IdOf(s))));
    for (const RSoundVoice& v : s.voices) g_performance->VoiceSetGain(v.id, gain);
}

// A new voice of the sample with the sample's settings, or -1.
RSoundVoice* AddVoice(RSoundSample& s) {
    RSoundVoice v;
    v.id = g_performance->VoiceCreate(s.kind == kSound3D);
    if (v.id < 0) return nullptr;
    if (s.midi) {
        // Each voice opens its own stream over the shared song, so the voices of one MIDI sample
        // play independently; each starts at the global tempo.
        v.midi = Audio_MidiOpen(s.midi);
        if (!v.midi) {
            g_performance->VoiceFree(v.id);
            return nullptr;
        }
        v.midi->SetTempo(g_tempo);
        g_performance->VoiceSetStream(v.id, v.midi);
    } else {
        g_performance->VoiceSetBuffer(v.id, s.buffer);
    }
    // A new voice starts at the current volume, which may be mid-fade, and takes the sample's pan
    // or 3D settings and its effect chain.
    g_performance->VoiceSetGain(v.id, static_cast<float>(GainOf(Sound_CurrentVolume(IdOf(s)))));
    if (s.kind == kSound3D) g_performance->VoiceSet3D(v.id, s.settings3d);
    else g_performance->VoiceSetPan(v.id, s.pan);
    g_performance->VoiceSetChain(v.id, s.chain);
    s.voices.push_back(std::move(v));
    return &s.voices.back();
}

// The voice the next play starts: background music has one; the others take
// one that is free, else a new one, else the one that started longest ago.
// The voice moves to the end of the list.
int VoiceForPlay(RSoundSample& s) {
    std::size_t pick = s.voices.size();
    if (s.kind == kSoundBackground) {
        if (!s.voices.empty()) pick = 0;
    } else {
        for (std::size_t i = 0; i < s.voices.size() && pick == s.voices.size(); ++i)
            if (!g_performance->VoiceIsPlaying(s.voices[i].id)) pick = i;
        // When all kSoundMaxVoices voices are busy, index 0 is reused. Each picked voice moves to
        // the end, so index 0 is the one started longest ago. Example: voices A, B, C with B free
        // plays B and leaves the order A, C, B.
        if (pick == s.voices.size() && s.voices.size() >= static_cast<std::size_t>(kSoundMaxVoices)) pick = 0;
    }
    if (pick == s.voices.size()) {
        const RSoundVoice* v = AddVoice(s);
        return v ? v->id : -1;
    }
    RSoundVoice v = std::move(s.voices[pick]);
    s.voices.erase(s.voices.begin() + static_cast<std::ptrdiff_t>(pick));
    s.voices.push_back(std::move(v));
    return s.voices.back().id;
}

void FadeTick();
TTimer& FadeTimer();

void FadeTick() {
    bool running = false;
    for (std::size_t i = 0; i < SoundSamples.size(); ++i) {
        RSoundSample& s = SoundSamples[i];
        if (!s.inuse || s.fadeMs <= 0) continue;
        ApplyGain(s);
        // A fade whose time has elapsed ends after this last update, and the gain just applied was
        // already the target.
        if (System_MonotonicMicroseconds() - s.fadeStart >= static_cast<long long>(s.fadeMs) * 1000) s.fadeMs = 0;
        else running = true;
    }
    // The timer stops once no sample is fading; Sound_SetSampleVolume turns it on again.
    if (!running) FadeTimer().SetEnabled(false);
}

// The fade timer; made after the application object, so that it goes first.
TTimer& FadeTimer() {
    Application();
    static TTimer timer(20, FadeTick, false);
    return timer;
}

// Lets go of the sample's voices, data and chain on the device.
void FreeDeviceParts(RSoundSample& s) {
    if (g_performance) {
        // Only a live device can free these parts; without one, the fields are reset anyway.
        for (const RSoundVoice& v : s.voices) g_performance->VoiceFree(v.id);
        if (s.buffer >= 0) g_performance->BufferFree(s.buffer);
        if (s.chain >= 0) g_performance->ChainFree(s.chain);
    }
    s.voices.clear();
    s.buffer = -1;
    s.chain = -1;
    s.midi.reset();
}

void FreeSlot(RSoundSample& s) {
    FreeDeviceParts(s);
    s = RSoundSample();
}

void PlayerRelease() {
    TAudioDevice* d = Audio_Current();
    // Freed through Audio_Current rather than g_performance, since the player voice exists even
    // when the device failed. Resetting g_player clears made, so Sound_CreateDevice makes a new
    // voice.
    if (d && g_player.voice >= 0) d->VoiceFree(g_player.voice);
    if (d && g_player.buffer >= 0) d->BufferFree(g_player.buffer);
    g_player = RMediaPlayer();
}

}  // namespace

void Sound_Init(int deviceFlag) {
    // A play that waits goes on serving the windows and gives up when the
    // program is asked to end (a termination signal, the window's close
    // button), as the game's other waits do.
    MCI_SetWaitStep([] {
        TApplication& app = Application();
        if (app.Terminated() || app.QuitRequested()) return false;
        app.WaitMessages(10);
        return true;
    });
    // Value 1 sets the master to 1000 hundredths of a dB, which is unity gain on the device.
    if (deviceFlag > 0 && Sound_CreateDevice()) Sound_SetGlobalVolume(1);
}

bool Sound_CreateDevice() {
    // A device that failed before is tried again from the start; the samples
    // made meanwhile (media-player samples) keep their ids.
    if (g_deviceFailed) {
        PlayerRelease();
        MCI_CloseAll();
        Audio_Close();
    }
    // Cleared before opening, so after a failure Sound_NewSample gives media kind to every new
    // sample.
    g_performance = nullptr;
    bool failed = false;
    TAudioDevice* device = Audio_Open(failed);
    g_deviceFailed = failed;
    // The player voice is made once, on the first call or after PlayerRelease, whether or not the
    // open failed.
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
    // There is nothing to tear down when neither the device nor the player was ever made.
    if (!g_performance && !g_player.made) return;
    // Samples go first, while the device can still free their voices, buffers and chains; the
    // audio layer closes last.
    Sound_DeleteAllSamples();
    PlayerRelease();
    FadeTimer().SetEnabled(false);
    g_performance = nullptr;
    // Cleared so that a later Sound_CreateDevice does not close again what is already closed.
    g_deviceFailed = false;
    MCI_CloseAll();
    Audio_Close();
}

int Sound_NewSample(int kind) {
    std::size_t slot = 0;
    while (slot < SoundSamples.size() && SoundSamples[slot].inuse) ++slot;
    if (slot == SoundSamples.size()) SoundSamples.emplace_back();
    RSoundSample& s = SoundSamples[slot];
    s = RSoundSample();
    s.inuse = true;
    // Without a device, or for a kind outside kSoundNormal..kSound3D, the sample becomes media
    // kind.
    s.kind = g_performance && kind >= kSoundNormal && kind <= kSound3D ? kind : kSoundMedia;
    return static_cast<int>(slot);
}

int Sound_LoadSampleFromStream(const std::vector<uint8_t>& data, int kind) {
    if (!EnsureDevice()) return -1;
    const int id = Sound_NewSample(kind);
    RSoundSample& s = SoundSamples[static_cast<std::size_t>(id)];
    // There is no media fallback from memory: the slot is freed and -1 returned. CSound::Restore
    // then writes the bytes to a file and loads that as media.
    if (s.kind != kSoundMedia) {
        s.segment = DecodeOwn(s, data);
        if (s.segment) return id;
    }
    FreeSlot(s);
    return -1;
}

int Sound_LoadSampleFromFile(const std::string& fname, int kind) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fname, ec)) return -1;
    // The result is not checked, because without a device the sample becomes media kind.
    EnsureDevice();
    const int id = Sound_NewSample(kind);
    RSoundSample& s = SoundSamples[static_cast<std::size_t>(id)];
    if (s.kind != kSoundMedia) {
        std::vector<uint8_t> data;
        s.segment = ReadFile(fname, data) && DecodeOwn(s, std::move(data));
        if (s.segment) return id;
        // A file the device cannot decode stays as media kind under the same id, and the player
        // plays it by name.
        FreeDeviceParts(s);
        s.kind = kSoundMedia;
    }
    s.fname = fname;
    return id;
}

void Sound_DeleteSample(int id) {
    RSoundSample* s = Get(id);
    if (!s) return;
    // Stopped first so that no voice keeps playing; FreeSlot then frees the device parts and
    // resets the slot.
    Sound_StopSample(id);
    FreeSlot(*s);
}

void Sound_DeleteAllSamples() {
    for (std::size_t i = 0; i < SoundSamples.size(); ++i) Sound_DeleteSample(static_cast<int>(i));
    // Clearing the vector starts the ids again from 0.
    SoundSamples.clear();
}

namespace {

// The media player takes the file: a MIDI file is synthesised live, any
// other is decoded whole.
bool PlayerLoad(TAudioDevice& device, const std::string& fname) {
    std::vector<uint8_t> data;
    if (!ReadFile(fname, data)) return false;
    if (Audio_IsMidi(data.data(), data.size())) {
        // MIDI data moves into a shared buffer and is streamed; any earlier decoded buffer stays
        // in g_player.buffer until a later decode replaces it.
        auto midi = Audio_MidiOpen(std::make_shared<const std::vector<uint8_t>>(std::move(data)));
        if (!midi) return false;
        device.VoiceSetStream(g_player.voice, midi);
    } else {
        TAudioPCM pcm;
        if (!Audio_Decode(data.data(), data.size(), pcm)) return false;
        const int buffer = device.BufferCreate(Audio_Stereo(pcm));
        if (buffer < 0) return false;
        // The voice switches to the new buffer before the old one is freed, so it never refers to
        // a freed buffer.
        device.VoiceSetBuffer(g_player.voice, buffer);
        if (g_player.buffer >= 0) device.BufferFree(g_player.buffer);
        g_player.buffer = buffer;
    }
    // Remembered so that replaying the same file skips the read and the decode.
    g_player.decodedFile = fname;
    return true;
}

}  // namespace

void Sound_PlaySample(int id, bool loop) {
    RSoundSample* s = Get(id);
    // Every play returns while the player was never made, device-kind samples included.
    if (!s || !g_player.made) return;
    if (s->kind != kSoundMedia) {
        if (!g_performance || !s->segment) return;
        // Background music replaces the music playing before.
        if (s->kind == kSoundBackground)
            for (std::size_t i = 0; i < SoundSamples.size(); ++i)
                if (static_cast<int>(i) != id && SoundSamples[i].inuse && SoundSamples[i].kind == kSoundBackground)
                    for (const RSoundVoice& v : SoundSamples[i].voices) g_performance->VoiceStop(v.id);
        // Takes a free or new voice, or reuses the oldest; on -1 no voice could be made and
        // nothing plays.
        const int voice = VoiceForPlay(*s);
        if (voice >= 0) g_performance->VoicePlay(voice, loop);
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
    // Whatever the player was playing stops, because the media sample takes over its single voice.
    device->VoiceStop(g_player.voice);
    g_player.fname = s->fname;
    // Decoding happens only for a file other than the one the voice already holds.
    if (g_player.decodedFile != s->fname && !PlayerLoad(*device, s->fname)) return;
    device->VoicePlay(g_player.voice, loop);
}

void Sound_StopSample(int id) {
    RSoundSample* s = Get(id);
    if (!s || !g_player.made) return;
    if (s->kind != kSoundMedia) {
        if (g_performance)
            for (const RSoundVoice& v : s->voices) g_performance->VoiceStop(v.id);
        return;
    }
    // The player stops only when its current file is this sample's, so stopping one media sample
    // does not cut another's music.
    if (g_player.fname == s->fname && Audio_Current() && g_player.voice >= 0)
        Audio_Current()->VoiceStop(g_player.voice);
}

int Sound_PlayingVoices(int id) {
    RSoundSample* s = Get(id);
    // Media samples report 0, since the player's voice is not counted for any one sample.
    if (!s || !g_performance || s->kind == kSoundMedia) return 0;
    int n = 0;
    for (const RSoundVoice& v : s->voices) n += g_performance->VoiceIsPlaying(v.id) ? 1 : 0;
    return n;
}

bool Sound_IsSamplePlaying(int id) {
    RSoundSample* s = Get(id);
    if (!s || !g_player.made) return false;
    if (s->kind != kSoundMedia) {
        if (!g_performance) return false;
        for (const RSoundVoice& v : s->voices)
            if (g_performance->VoiceIsPlaying(v.id)) return true;
        return false;
    }
    // A media sample counts as playing while the player's file name matches its own and the voice
    // plays; samples sharing a file share this answer.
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
    // The device takes attenuations only: above full volume is full volume.
    const int32_t target = std::clamp(RoundInt(volume * 9600) - 9600, -9600, 0);
    // The fade starts from the current volume, which may be mid-fade, so a new fade continues from
    // where the old one stood.
    s->fadeFrom = Sound_CurrentVolume(id);
    s->volume = target;
    // Negative times become 0, an instant change; ApplyGain then already uses the target.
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
    // Interpolates linearly in hundredths of a dB: a fade from -9600 to 0 over 1000 ms gives -7200
    // at 250 ms.
    return RoundInt(s->fadeFrom + (s->volume - s->fadeFrom) * std::max(0.0, t));
}

void Sound_SetSamplePan(int id, double pan) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s) return;
    // Pan -1..1 becomes -10000..10000. 3D samples keep the value, but their voices are placed by
    // the 3D settings instead.
    s->pan = std::clamp(RoundInt(pan * 10000), -10000, 10000);
    if (s->kind == kSound3D) return;
    for (const RSoundVoice& v : s->voices) g_performance->VoiceSetPan(v.id, s->pan);
}

namespace {

// Installs the sample's effect set on the device: a chain that every voice
// of the sample is heard through, made at the first set that is not empty
// and kept with the sample (an empty set leaves it without effects).
void ApplyEffects(RSoundSample& s) {
    // No chain is made for an empty set. Once a chain exists, an empty set still reaches ChainSet,
    // which clears its effects.
    if (s.effects == 0 && s.chain < 0) return;
    if (s.chain < 0) {
        s.chain = g_performance->ChainCreate();
        for (const RSoundVoice& v : s.voices) g_performance->VoiceSetChain(v.id, s.chain);
    }
    g_performance->ChainSet(s.chain, s.effects, s.params);
}

}  // namespace

void Sound_SetSampleEffects(int id, int32_t effects) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    if (!s) return;
    // A new chain starts with fresh effects, at their defaults.
    s->effects = effects & kFX_All;
    s->params = RFXParams();
    ApplyEffects(*s);
}

namespace {

// The parameters of an effect in the chain take a valid record.
template <class T>
void SetParams(int id, int32_t bit, T RFXParams::*field, const T& record) {
    if (!EnsureDevice()) return;
    RSoundSample* s = GetOwn(id);
    // A record for an effect missing from the sample's set, or with any value outside FX_Valid's
    // ranges, is ignored with no error.
    if (!s || !(s->effects & bit) || !FX_Valid(record)) return;
    s->params.*field = record;
    ApplyEffects(*s);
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
    // Only 3D samples take these settings; calls on other kinds do nothing.
    return s && s->kind == kSound3D ? s : nullptr;
}

void Apply3D(RSoundSample& s) {
    if (!g_performance) return;
    for (const RSoundVoice& v : s.voices) g_performance->VoiceSet3D(v.id, s.settings3d);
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
        // A negative minimum distance becomes 0; the maximum is passed on as given.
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
        // voloutside 0..1 becomes hundredths of a dB and then amplitude: 0.5 gives -5000 and a
        // gain of 10^(-2.5) ≈ 0.003.
        s->settings3d.coneOutsideGain = F(GainOf(RoundInt(voloutside * 10000 - 10000)));
        Apply3D(*s);
    }
}

void Sound_SetGlobalVolume(double value) {
    if (!EnsureDevice()) return;
    // Value 0..1 maps to -10000..1000: 0.5 gives -4500, heard through the -1000 offset below as a
    // gain of 10^(-2.75) ≈ 0.0018.
    g_masterVolume = std::clamp(RoundInt(value * 11000 - 10000), -10000, 1000);
    // The default +10 dB plays the samples at their own level; full volume
    // here would clip every sound recorded near full scale.
    g_performance->SetMasterGain(F(GainOf(g_masterVolume - 1000)));
}

void Sound_SetBackgroundTempo(double factor) {
    if (!EnsureDevice()) return;
    float f = F(factor);
    // Written as a negated comparison so that NaN also becomes 0.01.
    if (!(f >= 0.01f)) f = 0.01f;
    if (f > 100.0f) f = 100.0f;
    g_tempo = f;
    // Music synthesised now follows at once.
    for (const RSoundSample& s : SoundSamples)
        for (const RSoundVoice& v : s.voices)
            if (v.midi) v.midi->SetTempo(f);
}

void Sound_SetSearchDirectory(const std::string& folder) {
    if (!EnsureDevice()) return;
    // Only stored here and read back through Sound_SearchDirectory.
    g_searchDir = folder;
}

// nullptr for an id out of range or for a freed slot.
const RSoundSample* Sound_GetSample(int id) { return Get(id); }
int Sound_SampleCount() { return static_cast<int>(SoundSamples.size()); }
bool Sound_HasDevice() { return g_performance != nullptr; }
int32_t Sound_GlobalVolume() { return g_masterVolume; }
float Sound_BackgroundTempo() { return g_tempo; }
const std::string& Sound_SearchDirectory() { return g_searchDir; }
const std::string& Sound_PlayerFile() { return g_player.fname; }
