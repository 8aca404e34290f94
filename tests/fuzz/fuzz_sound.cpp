// Sound files as the sound resources decode them: WAV (and whatever else the
// sound-file library reads) decoded, MIDI read, written anew and synthesised with the soundfont.
// What decodes is within the length limit and in one or two channels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Audio_Midi.h"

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

// The music as the synthesiser is given it reads back as itself; its first
// second plays in blocks as a streamed voice takes them, once and looping
// (from the middle).
void PlayMidi(const uint8_t* data, std::size_t size) {
    const std::shared_ptr<const RMidiSong> song = Audio_MidiRead(data, size);
    if (!song) return;
    const std::shared_ptr<const RMidiSong> again = Audio_MidiRead(song->file.data(), song->file.size());
    if (!again || again->file != song->file) Fail("the clean file reads back differently", 0, 0);
    if (song->seconds < 0 || song->seconds > kMidiMaxPlaySeconds + 1) Fail("length", 0, 0);
    if (!Audio_MidiOpen(song)) return;
    Audio_MidiLoadSoundFont(true);
    for (int pass = 0; pass < 2; ++pass) {
        TAudioMidi midi(song, pass == 0 ? 0 : song->seconds / 2);
        midi.Start(pass == 1);
        std::vector<float> block(static_cast<std::size_t>(1024) * midi.Channels());
        for (int done = 0; done < midi.Rate() / (pass + 1);) {
            int got = midi.Read(block.data(), 1024);
            if (got < 0 || got > 1024) Fail("frames read", got, 1024);
            if (got == 0) break;
            done += got;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TAudioPCM pcm;
    if (Audio_IsMidi(data, size)) {
        PlayMidi(data, size);
    } else if (Audio_Decode(data, size, pcm)) {
        CheckPCM(pcm);
    }
    return 0;
}
