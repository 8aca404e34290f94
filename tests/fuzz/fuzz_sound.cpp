// Sound files as the sound resources decode them: WAV (and whatever else the
// sound-file library reads) decoded, MIDI rendered with the soundfont. What
// decodes is within the length limit and in one or two channels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/Audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TAudioPCM pcm;
    if (Audio_DecodeAny(data, size, 1.0, pcm)) {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate <= 0 || pcm.Frames() > kAudioMaxFrames ||
            pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0) {
            std::fprintf(stderr, "decoded %d channels at %d Hz, %zu samples\n", pcm.channels, pcm.rate,
                         pcm.samples.size());
            std::abort();
        }
    }
    return 0;
}
