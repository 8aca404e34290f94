/*
 * Decodes sound files held in memory into float PCM through libsndfile, converts PCM between one
 * and two channels, and keeps the one audio device of the process. Audio_Decode gives libsndfile a
 * cursor over the caller's bytes through the Mem* callbacks, so the data is read where it lies.
 * Audio_Open makes the device once and returns the same one until Audio_Close drops it;
 * Audio_Current only reports it.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sndfile.h>

namespace {

// The device Audio_Open makes; null before that and after Audio_Close.
std::unique_ptr<TAudioDevice> g_device;

// libsndfile's reads from a byte range.
struct RMemFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t MemLength(void* user) { return static_cast<RMemFile*>(user)->size; }
// Any whence other than SEEK_SET or SEEK_CUR counts from the end: with size 100, SEEK_END and
// offset -10 gives 90. A target outside 0..size fails with -1 and keeps the position.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<RMemFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    sf_count_t to = base + offset;
    if (to < 0 || to > f->size) return -1;
    f->pos = to;
    return to;
}
// Copies at most what is left after pos; at the end it returns 0, which libsndfile takes as the
// end of the data.
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<RMemFile*>(user);
    sf_count_t n = std::min(count, f->size - f->pos);
    if (n <= 0) return 0;
    std::memcpy(ptr, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
// Nothing is written: the file is opened only for reading.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<RMemFile*>(user)->pos; }

}  // namespace

bool Audio_IsWave(const uint8_t* d, std::size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0;
}

bool Audio_IsMidi(const uint8_t* d, std::size_t n) {
    // A standard MIDI header is 14 bytes (id, length, six bytes of data); a RIFF MIDI file is told
    // apart from a wave by the form type at offset 8.
    if (n >= 14 && std::memcmp(d, "MThd", 4) == 0) return true;
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "RMID", 4) == 0;
}

bool Audio_Decode(const uint8_t* data, std::size_t size, TAudioPCM& out) {
    // Cleared first, so every false return leaves an empty PCM.
    out = TAudioPCM();
    if (!data || size == 0) return false;
    RMemFile mem{data, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
    if (!f) return false;
    // Files outside 1..8 channels or 1000..384000 Hz are refused as a whole; out is reset after
    // closing.
    bool ok = info.channels >= 1 && info.channels <= 8 && info.samplerate >= 1000 && info.samplerate <= 384000;
    if (ok) {
        // The voices play mono or stereo: more channels fold into two, the
        // even ones to the left and the odd ones to the right.
        const int ch = info.channels;
        out.rate = info.samplerate;
        out.channels = std::min(ch, 2);
        std::vector<float> chunk(static_cast<std::size_t>(4096 * ch));
        for (;;) {
            sf_count_t got = sf_readf_float(f, chunk.data(), 4096);
            if (got <= 0) break;
            // A chunk that would pass kAudioMaxFrames ends decoding; the frames read so far are
            // kept and the call still succeeds.
            if (out.Frames() + got > kAudioMaxFrames) break;
            if (ch <= 2) {
                out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + got * ch);
                continue;
            }
            for (sf_count_t n = 0; n < got; ++n)
                for (int side = 0; side < 2; ++side) {
                    float sum = 0;
                    int count = 0;
                    // With 6 channels, left is the mean of 0, 2 and 4 and right of 1, 3 and 5;
                    // with 3, left averages 0 and 2 and right is channel 1 alone.
                    for (int c = side; c < ch; c += 2, ++count) sum += chunk[static_cast<std::size_t>(n * ch + c)];
                    out.samples.push_back(sum / static_cast<float>(count));
                }
        }
    }
    sf_close(f);
    if (!ok) out = TAudioPCM();
    return ok;
}

TAudioPCM Audio_Stereo(const TAudioPCM& pcm) {
    // Stereo comes back as a copy; any other count is treated as one channel, each sample written
    // to both sides.
    if (pcm.channels == 2) return pcm;
    TAudioPCM out;
    out.rate = pcm.rate;
    out.channels = 2;
    out.samples.reserve(pcm.samples.size() * 2);
    for (float v : pcm.samples) {
        out.samples.push_back(v);
        out.samples.push_back(v);
    }
    return out;
}

TAudioPCM Audio_Mono(const TAudioPCM& pcm) {
    if (pcm.channels == 1) return pcm;
    TAudioPCM out;
    out.rate = pcm.rate;
    out.channels = 1;
    // Frames() rounds down, so a trailing partial frame is dropped; each output sample is the mean
    // of its frame's channels.
    const int64_t frames = pcm.Frames();
    out.samples.resize(static_cast<std::size_t>(frames));
    for (int64_t n = 0; n < frames; ++n) {
        float sum = 0;
        for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[static_cast<std::size_t>(n * pcm.channels + c)];
        out.samples[static_cast<std::size_t>(n)] = sum / static_cast<float>(pcm.channels);
    }
    return out;
}

TAudioDevice* Audio_Open(bool& failed) {
    failed = false;
    // A device already open is returned with failed false, even when it is the headless one.
    if (g_device) return g_device.get();
    g_device = Audio_OpenALDevice();
    // failed tells only of the OpenAL attempt; the headless device then takes its place.
    failed = !g_device;
    if (!g_device) g_device = Audio_NullDevice();
    return g_device.get();
}

TAudioDevice* Audio_Current() { return g_device.get(); }

void Audio_Close() { g_device.reset(); }
