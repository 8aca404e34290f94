#pragma once
// Audio CDs read digitally: a disc in a drive (libcdio), or a disc image
// (BIN/CUE and the other images libcdio opens like a drive), and a producer
// that streams a range of its sectors, read with libcdio-paranoia on a
// thread of its own, so that a slow drive never holds up the caller or the
// device. Positions are sectors (lba) from the start of the disc's data;
// 75 sectors make a second, 588 stereo frames at 44.1 kHz each.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"

constexpr int kCDSectorsPerSecond = 75;
constexpr int kCDFramesPerSector = 588;

class TCDDisc {
public:
    // The first drive ("" for `source`) or an image file; Open() tells
    // whether it opened.
    explicit TCDDisc(const std::string& source);
    ~TCDDisc();
    TCDDisc(const TCDDisc&) = delete;
    TCDDisc& operator=(const TCDDisc&) = delete;
    bool Open() const { return d_cdio != nullptr; }
    // A disc is there (it has tracks).
    bool MediaPresent() const;
    int Tracks() const;
    // The first sector of a track (1 .. Tracks()), or of the lead-out for
    // Tracks() + 1.
    int32_t TrackStart(int track) const;
    int32_t DiscEnd() const { return TrackStart(Tracks() + 1); }
    // The track a sector lies in (1 when before the first).
    int TrackAt(int32_t lba) const;
    bool IsAudio(int track) const;
    // Ejects or loads the disc (a real drive only). An ejected disc reads
    // nothing more; a stream still holding it gives silence.
    void Eject();
    void CloseTray();
    bool IsImage() const { return d_image; }

    // Reads `count` sectors from `lba` as 16-bit stereo samples; false when
    // they cannot be read. Safe beside Eject on another thread.
    bool Read(int32_t lba, int count, std::vector<int16_t>& out);

private:
    void CloseReader();
    std::mutex d_lock;           // the handles below, between Read and Eject
    void* d_cdio = nullptr;      // CdIo_t
    void* d_drive = nullptr;     // cdrom_drive_t (paranoia's view)
    void* d_paranoia = nullptr;  // cdrom_paranoia_t
    int32_t d_cursor = -1;       // the sector paranoia reads next
    std::string d_source;
    bool d_image = false;
    int d_tracks = 0;
    std::vector<int32_t> d_starts;
    std::vector<bool> d_audio;
};

// The producer of a range of sectors [from, to) of a disc, read ahead on a
// thread. Read gives silence while the drive has not caught up (counted, so
// that the position does not move). The producer keeps the disc open.
class TCDStream final : public TAudioProducer {
public:
    TCDStream(std::shared_ptr<TCDDisc> disc, int32_t from, int32_t to);
    ~TCDStream() override;
    int Rate() const override { return 44100; }
    int Channels() const override { return 2; }
    void Start(bool loop) override;
    int Read(float* out, int frames) override;
    double Seconds() const override;
    // The frames of silence Read gave in place of data not yet read.
    int64_t Waited() const;
    int32_t From() const { return c_from; }
    int32_t To() const { return c_to; }

private:
    void Reader();
    void StopReader();
    std::shared_ptr<TCDDisc> c_disc;
    int32_t c_from, c_to;
    mutable std::mutex c_lock;
    std::condition_variable c_wake;
    std::deque<int16_t> c_ready;  // samples read ahead
    int32_t c_next = 0;           // the next sector to read
    bool c_done = false;          // no more to read
    bool c_quit = false;
    int64_t c_waited = 0;
    std::thread c_thread;
};
