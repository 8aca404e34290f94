// Sound files as the sound resources read them: WAV (and whatever else the
// sound-file library reads) decoded within the length limit in one or two
// channels; MIDI measured from its events and synthesised for its first
// second, which costs no more than that second however long the file claims
// to be.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Audio_Midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (Audio_IsMidi(data, size)) {
        const double seconds = Audio_MidiSeconds(data, size);
        if (!std::isfinite(seconds) || seconds < -1) std::abort();
        auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
        if (auto midi = Audio_MidiOpen(bytes)) {
            midi->Start(false);
            std::vector<float> block(2 * 4096);
            for (int frames = 0; frames < TAudioMidi::kRate;) {
                const int n = midi->Read(block.data(), 4096);
                if (n < 0 || n > 4096) std::abort();
                if (n < 4096) break;
                frames += n;
            }
        }
        return 0;
    }
    TAudioPCM pcm;
    if (Audio_Decode(data, size, pcm)) {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate <= 0 || pcm.Frames() > kAudioMaxFrames ||
            pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0) {
            std::fprintf(stderr, "decoded %d channels at %d Hz, %zu samples\n", pcm.channels, pcm.rate,
                         pcm.samples.size());
            std::abort();
        }
    }
    return 0;
}
