// Sound files as the sound resources decode them: WAV (and whatever else the
// sound-file library reads) decoded, MIDI synthesised with the soundfont.
// What decodes is within the length limit and in one or two channels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#if __has_include("platform/audio/Audio_Midi.h")
#include "platform/audio/Audio_Midi.h"
#define FUZZ_LIVE_MIDI 1
#endif

namespace {

void Fail(const char* what, long long a, long long b) {
    std::fprintf(stderr, "%s (%lld, %lld)\n", what, a, b);
    std::abort();
}

void CheckPCM(const TAudioPCM& pcm) {
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate <= 0 || pcm.Frames() > kAudioMaxFrames ||
        pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0)
        Fail("decoded channels and rate", pcm.channels, pcm.rate);
}

#ifdef FUZZ_LIVE_MIDI
// The first second of the music, in blocks as a streamed voice takes it.
void PlayMidi(const uint8_t* data, std::size_t size) {
    Audio_MidiSeconds(data, size);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::shared_ptr<TAudioMidi> midi = Audio_MidiOpen(bytes);
    if (!midi) return;
    midi->Start(false);
    std::vector<float> block(static_cast<std::size_t>(1024) * midi->Channels());
    for (int done = 0; done < midi->Rate();) {
        int got = midi->Read(block.data(), 1024);
        if (got < 0 || got > 1024) Fail("frames read", got, 1024);
        if (got == 0) break;
        done += got;
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TAudioPCM pcm;
    if (Audio_IsMidi(data, size)) {
#ifdef FUZZ_LIVE_MIDI
        PlayMidi(data, size);
#else
        if (Audio_RenderMidi(data, size, 1.0, pcm)) CheckPCM(pcm);
#endif
    } else if (Audio_Decode(data, size, pcm)) {
        CheckPCM(pcm);
    }
    return 0;
}
