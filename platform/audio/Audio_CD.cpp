/*
 * Reads audio sectors from a CD drive or a disc image through libcdio, with cd-paranoia's checked
 * reader where it opens, and streams a sector range as 16-bit stereo turned into float. TCDDisc
 * owns the libcdio handle, the track table and the paranoia reader, and runs reads and ejecting
 * under d_lock. TCDStream is a producer: Start launches a reader thread that fills c_ready up to
 * about two seconds ahead, Read drains it on the device's thread and wakes the reader, and where
 * the drive lags the gap plays as silence and is counted in c_waited. Restarting or destroying the
 * stream joins the thread first.
 */
#include "platform/audio/Audio_CD.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cstring>

#include "platform/Platform_Loader.h"

namespace {

CdIo_t* Cdio(void* p) { return static_cast<CdIo_t*>(p); }

// The library's own messages below errors (a drive that has no disc, an image
// it probes) are not shown; the rest go to its own handler.
void QuietLog(cdio_log_level_t level, const char* message);
// The first call installs QuietLog and keeps the handler it replaced; every later call returns
// that kept handler.
cdio_log_handler_t ShownLog() {
    static const cdio_log_handler_t shown = cdio_log_set_handler(QuietLog);
    return shown;
}
void QuietLog(cdio_log_level_t level, const char* message) {
    // By the time QuietLog runs ShownLog has installed it, so this reaches the replaced handler,
    // not QuietLog again.
    if (level >= CDIO_LOG_ERROR) ShownLog()(level, message);
}

// Read-ahead: about two seconds; the reader reads this many sectors at once.
constexpr std::size_t kAheadSamples = 2 * kCDSectorsPerSecond * kCDFramesPerSector * 2;
// Sectors per disc read, taken while the stream's lock is released.
constexpr int kReadSectors = 8;

}  // namespace

TCDDisc::TCDDisc(const std::string& source) : d_source(source) {
    // A nonempty source names an image file; an empty one means the default drive.
    d_image = !source.empty();
    // Without the library no disc is there.
    if (!Loader_Load(kLoaderCD)) return;
    // The quiet handler goes in before libcdio probes anything.
    ShownLog();
    d_cdio = d_image ? cdio_open(source.c_str(), DRIVER_UNKNOWN) : cdio_open(nullptr, DRIVER_DEVICE);
    if (!d_cdio) return;
    const track_t first = cdio_get_first_track_num(Cdio(d_cdio));
    const track_t count = cdio_get_num_tracks(Cdio(d_cdio));
    // Any invalid count leaves d_tracks 0, so MediaPresent is false while the handle stays open.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > 99) return;
    d_tracks = count;
    // One start more than there are tracks: the last is the lead-out, so track t ends where t+1
    // starts. Subtracting the pregap turns lba 150 into sector 0.
    for (int t = 0; t <= d_tracks; ++t) {
        const track_t n =
            t == d_tracks ? static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK) : static_cast<track_t>(first + t);
        d_starts.push_back(cdio_get_track_lba(Cdio(d_cdio), n) - CDIO_PREGAP_SECTORS);
        if (t < d_tracks) d_audio.push_back(cdio_get_track_format(Cdio(d_cdio), n) == TRACK_FORMAT_AUDIO);
    }
    // paranoia's reader on the same disc; without it sectors are read plainly.
    char** none = nullptr;
    cdrom_drive_t* drive = cdio_cddap_identify_cdio(Cdio(d_cdio), CDDA_MESSAGE_FORGETIT, none);
    if (drive && cdio_cddap_open(drive) == 0) {
        d_drive = drive;
        cdrom_paranoia_t* p = cdio_paranoia_init(drive);
        if (p) {
            // Full checking without never-skip, so the reader may give up on a sector it cannot
            // verify rather than retry it without end.
            cdio_paranoia_modeset(p, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            d_paranoia = p;
        }
    } else if (drive) {
        // A drive that was identified but would not open is closed without freeing the libcdio
        // handle, which the disc still owns.
        cdio_cddap_close_no_free_cdio(drive);
    }
}

TCDDisc::~TCDDisc() {
    CloseReader();
    if (d_cdio) cdio_destroy(Cdio(d_cdio));
}

// paranoia's reader and its drive refer to the libcdio handle: they go first.
void TCDDisc::CloseReader() {
    if (d_paranoia) cdio_paranoia_free(static_cast<cdrom_paranoia_t*>(d_paranoia));
    if (d_drive) cdio_cddap_close_no_free_cdio(static_cast<cdrom_drive_t*>(d_drive));
    d_paranoia = nullptr;
    d_drive = nullptr;
    // A forgotten cursor makes the next paranoia read seek.
    d_cursor = -1;
}

bool TCDDisc::MediaPresent() const { return d_cdio && d_tracks > 0; }
int TCDDisc::Tracks() const { return MediaPresent() ? d_tracks : 0; }

int32_t TCDDisc::TrackStart(int track) const {
    // Tracks 1..d_tracks plus one more, the lead-out, are valid; anything else reads 0.
    if (track < 1 || track > static_cast<int>(d_starts.size())) return 0;
    return d_starts[static_cast<std::size_t>(track - 1)];
}

// The last track starting at or before lba; with starts 0, 15000, 30000, lba 20000 gives 2, and an
// lba before every start still gives 1.
int TCDDisc::TrackAt(int32_t lba) const {
    int track = 1;
    for (int t = 1; t <= d_tracks; ++t)
        if (lba >= TrackStart(t)) track = t;
    return track;
}

bool TCDDisc::IsAudio(int track) const {
    return track >= 1 && track <= d_tracks && d_audio[static_cast<std::size_t>(track - 1)];
}

void TCDDisc::Eject() {
    std::lock_guard<std::mutex> guard(d_lock);
    // Images and a disc already let go of do nothing.
    if (d_image || !d_cdio) return;
    CloseReader();
    // Ejecting frees the handle and clears it; a drive that refuses leaves
    // it, and the disc lets go of it all the same.
    CdIo_t* p = Cdio(d_cdio);
    cdio_eject_media(&p);
    if (p) cdio_destroy(p);
    d_cdio = nullptr;
}

void TCDDisc::CloseTray() {
    if (!d_image) cdio_close_tray(nullptr, nullptr);
}

bool TCDDisc::Read(int32_t lba, int count, std::vector<int16_t>& out) {
    // Sized before any check, so a failed read still leaves a full buffer (1176 samples per
    // 2352-byte sector) that the stream fills with silence.
    out.resize(static_cast<std::size_t>(std::max(count, 0)) * CDIO_CD_FRAMESIZE_RAW / 2);
    std::lock_guard<std::mutex> guard(d_lock);
    if (!d_cdio || count <= 0) return false;
    // Our sector numbers are libcdio's lsn (lba less the two-second pregap).
    if (d_paranoia) {
        auto* p = static_cast<cdrom_paranoia_t*>(d_paranoia);
        // Consecutive reads go on without seeking; the cursor is cleared while reading, so a read
        // that fails forces a seek next time.
        if (lba != d_cursor) cdio_paranoia_seek(p, lba, SEEK_SET);
        d_cursor = -1;
        for (int i = 0; i < count; ++i) {
            const int16_t* sector = cdio_paranoia_read(p, nullptr);
            if (!sector) return false;
            std::memcpy(out.data() + static_cast<std::size_t>(i) * CDIO_CD_FRAMESIZE_RAW / 2, sector,
                        CDIO_CD_FRAMESIZE_RAW);
        }
        d_cursor = lba + count;
        return true;
    }
    // Without paranoia the whole range is read in one call.
    return cdio_read_audio_sectors(Cdio(d_cdio), out.data(), lba, static_cast<uint32_t>(count)) == DRIVER_OP_SUCCESS;
}

// to is clamped up to from, so a reversed range is empty.
TCDStream::TCDStream(std::shared_ptr<TCDDisc> disc, int32_t from, int32_t to)
    : c_disc(std::move(disc)), c_from(from), c_to(std::max(from, to)) {}

TCDStream::~TCDStream() { StopReader(); }

void TCDStream::StopReader() {
    if (!c_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(c_lock);
        c_quit = true;
    }
    c_wake.notify_all();
    c_thread.join();
}

// loop is ignored: the range plays once. The old reader is stopped before the state is reset, so
// no thread sees it half reset.
void TCDStream::Start(bool) {
    StopReader();
    std::lock_guard<std::mutex> guard(c_lock);
    c_ready.clear();
    c_next = c_from;
    c_done = c_from >= c_to;
    c_quit = false;
    c_waited = 0;
    // An empty range starts no thread, and Read reports the end at once.
    if (!c_done) c_thread = std::thread([this] { Reader(); });
}

void TCDStream::Reader() {
    std::vector<int16_t> block;
    std::unique_lock<std::mutex> guard(c_lock);
    while (!c_quit && !c_done) {
        if (c_ready.size() >= kAheadSamples) {
            // Full: sleeps until Read drains some or StopReader sets c_quit.
            c_wake.wait(guard);
            continue;
        }
        const int32_t lba = c_next;
        const int count = std::min<int32_t>(kReadSectors, c_to - lba);
        // The lock is released while the disc is read, so Read on the device's thread never waits
        // for the drive.
        guard.unlock();
        // A sector that cannot be read plays as silence.
        if (!c_disc->Read(lba, count, block)) std::fill(block.begin(), block.end(), 0);
        guard.lock();
        c_ready.insert(c_ready.end(), block.begin(), block.end());
        c_next = lba + count;
        if (c_next >= c_to) c_done = true;
    }
}

int TCDStream::Read(float* out, int frames) {
    std::lock_guard<std::mutex> guard(c_lock);
    const std::size_t want = static_cast<std::size_t>(frames) * 2;
    const std::size_t have = std::min(want, c_ready.size());
    for (std::size_t i = 0; i < have; ++i) out[i] = c_ready[i] / 32768.0f;
    c_ready.erase(c_ready.begin(), c_ready.begin() + static_cast<std::ptrdiff_t>(have));
    c_wake.notify_all();
    // Fewer frames than asked only once the reader has finished and the queue is empty, which
    // marks the end.
    if (have == want || (c_done && c_ready.empty())) return static_cast<int>(have / 2);
    // The drive has not caught up: silence for the rest, not an end.
    std::fill(out + have, out + want, 0.0f);
    // Asked for 1024 frames with 600 samples ready: 300 frames are real, and 724 frames of silence
    // are counted.
    c_waited += static_cast<int64_t>((want - have) / 2);
    return frames;
}

// The range's length from its sector count, whether or not it has been read yet.
double TCDStream::Seconds() const { return static_cast<double>(c_to - c_from) / kCDSectorsPerSecond; }

int64_t TCDStream::Waited() const {
    // Under the lock, since Read changes it on the device's thread.
    std::lock_guard<std::mutex> guard(c_lock);
    return c_waited;
}
