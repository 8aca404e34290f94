/*
 * Implements the script's file built-ins and registers them through the kRows table. Numbered
 * binary files live in g_binary slots 1..32 and numbered text files in g_text slots 1..32, while
 * g_text[0] holds the single implicit text file. Each numbered open takes the lowest free slot and
 * returns its number, or -1 on failure, and the other functions check that number before they
 * touch the stream. Before any write descriptor is opened, the code runs the secure-mode and
 * File_MayWrite checks, and it builds every stream on a descriptor from FS_OpenConfined or
 * File_OpenForWriting. Function_File_Register must run first, because it decides SecureMode and
 * resets all slot and search state.
 */
#include "builtins/Function_File.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "builtins/Function_Args.h"
#include "builtins/Function_Families.h"
#include "core/DataNew_Class.h"
#include "core/DataNew_Main.h"
#include "core/Support_Limits.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Registry.h"
#include "script/Code_Error.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Function.h"

namespace fs = std::filesystem;

using arg::Int32;

namespace {

// Deleter for TFilePtr, so a slot's stream is fclosed whenever the slot is reset or reassigned. It
// drops fclose's result, which is why F_file_close releases the stream and closes it by hand.
struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

// How a binary slot may be used: mode 0 gives Read, 1 gives Write and any other mode gives
// ReadWrite. read_byte refuses Write slots and write_byte refuses Read slots.
enum class TAccess { Read, Write, ReadWrite };

// A slot is free exactly when f is empty; F_file_bin_open scans for that and BinarySlot checks it.
struct RBinarySlot {
    TFilePtr f;
    std::string name;  // as the game gave it
    // The mapped native path, kept so file_bin_rewrite can reopen the same file truncated.
    std::string path;
    TAccess access = TAccess::Read;
    bool lastWrite = false;  // the last transfer wrote (stdio needs a seek between directions)
};

// 0 closed, 1 open for reading, 2 open for writing
struct RTextSlot {
    // TextSlot and Implicit return the slot only when this matches the state they ask for, so a
    // reading slot cannot be written and a writing slot cannot be read.
    int state = 0;
    TFilePtr f;
};

// Both tables have kSlots + 1 entries so file numbers index them directly; binary index 0 is never
// used.
constexpr int kSlots = 32;
std::array<RBinarySlot, kSlots + 1> g_binary;  // 1..32
std::array<RTextSlot, kSlots + 1> g_text;      // 0 is the implicit file

// The running directory search: the names still to hand out.
struct RSearch {
    // Set by file_find_first once a listing was taken; while it is false, file_find_next returns
    // an empty string.
    bool running = false;
    std::vector<std::string> names;
    // Index of the next name to hand out; file_find_first itself consumes index 0 when anything
    // matched.
    std::size_t next = 0;
};
RSearch g_search;

// Callers return right after reporting, so result keeps whatever they set first, usually -1 or an
// empty string.
void Report(const std::string& message) { Error_Runtime(message, false); }

// A stream on a descriptor from File_OpenForWriting; empty when there is none.
TFilePtr Stream(int fd, const char* mode) {
    // A negative descriptor means the open failed or was refused, so no stream is made.
    if (fd < 0) return nullptr;
    TFilePtr f(::fdopen(fd, mode));
    // If fdopen fails, the descriptor still belongs to this code and is closed so it does not
    // leak; on success the FILE owns it.
    if (!f) ::close(fd);
    return f;
}

// Shared prefix of the refusal message; each use appends the file name.
const std::string kWriteRefusal = "In secure mode you cannot write file ";

// --- binary files ---

RBinarySlot* BinarySlot(const RValue& arg) {
    int n = Int32(arg);
    // Numbers 0, negatives, numbers past 32 and closed slots all give nullptr, which callers
    // report as not opened.
    if (n < 1 || n > kSlots || !g_binary[static_cast<std::size_t>(n)].f) return nullptr;
    return &g_binary[static_cast<std::size_t>(n)];
}

// stdio needs a positioning call between a write and a read on one stream.
void Turn(RBinarySlot& s, bool toWrite) {
    // A seek of 0 from SEEK_CUR keeps the position but meets the C rule that reads and writes on
    // one stream must be separated by a positioning call or flush; without it, bytes can be lost
    // or garbled.
    if (s.lastWrite != toWrite) std::fseek(s.f.get(), 0, SEEK_CUR);
    s.lastWrite = toWrite;
}

void F_file_bin_open(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    // -1 is the result on every failure path below, so it is set before any early return.
    result.SetReal(-1);
    // Finds the lowest free slot: with 1 and 2 open and 3 closed the scan stops at 3, and with all
    // 32 open slot reaches 33 and the call fails.
    int slot = 1;
    while (slot <= kSlots && g_binary[static_cast<std::size_t>(slot)].f) ++slot;
    if (slot > kSlots) return Report("Cannot open another file (maximum exceeded).");
    const std::string& fname = args[0].str;
    int mode = Int32(args[1]);
    // Any mode other than 0 writes, so it needs the write check; File_MayWrite is handed the
    // refusal text, so nothing more is reported here.
    if (mode != 0 && !File_MayWrite(fname, kWriteRefusal + fname)) return;
    std::string path = File_MapName(fname);
    std::error_code ec;
    // A directory cannot be opened as a binary file; ec keeps the filesystem queries from
    // throwing.
    if (fs::is_directory(path, ec)) return Report("Error opening binary file.");
    // Both modes first create a missing file, because neither the read-only open nor the r+b open
    // below creates one.
    if (!fs::exists(path, ec)) {
        // A missing file is made empty, but secure mode makes nothing outside the game's folder.
        if (SecureMode && File_HasFolderPart(fname)) return Report("Error opening binary file.");
        // O_CREAT without O_TRUNC, so a file that appeared in the meantime is not emptied; the
        // descriptor only serves to make the file and is closed at once.
        int made = File_OpenForWriting(path, O_WRONLY | O_CREAT);
        if (made < 0) return Report("Error opening binary file.");
        ::close(made);
    }
    // Mode 0 goes through FS_OpenConfined read-only, and modes 1 and 2 both open read-write as
    // r+b, so the Write restriction is enforced only by the access field.
    TFilePtr f = mode == 0 ? Stream(FS_OpenConfined(path, O_RDONLY, ""), "rb")
                           : Stream(File_OpenForWriting(path, O_RDWR), "r+b");
    if (!f) return Report("Error opening binary file.");
    RBinarySlot& s = g_binary[static_cast<std::size_t>(slot)];
    s.f = std::move(f);
    s.name = fname;
    s.path = path;
    s.access = mode == 0 ? TAccess::Read : mode == 1 ? TAccess::Write : TAccess::ReadWrite;
    // Starts as if the last transfer was a read; a first write then makes Turn issue a seek that
    // leaves the position unchanged.
    s.lastWrite = false;
    // The slot number, 1..32, is the handle the game passes back to the other binary functions.
    result.SetReal(slot);
}

void F_file_bin_rewrite(CInstance*, CInstance*, int, RValue* args, RValue&) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("Trying to rewrite unopened file.");
    // Emptying a file is writing it, also when it was opened for reading.
    if (!File_MayWrite(s->name, kWriteRefusal + s->name)) return;
    // The old stream is flushed before a second descriptor truncates the file. Without this, its
    // buffered bytes would land in the emptied file when the old stream is closed by the
    // assignment below.
    std::fflush(s->f.get());
    // w+b also allows reading, and O_CREAT recreates the file if it was removed.
    TFilePtr f = Stream(File_OpenForWriting(s->path, O_RDWR | O_CREAT | O_TRUNC), "w+b");
    // On failure the old stream stays in the slot unchanged.
    if (!f) return Report("Error rewriting file.");
    s->f = std::move(f);
    // A Read slot becomes ReadWrite so the emptied file can be written; Write and ReadWrite slots
    // keep their access.
    if (s->access == TAccess::Read) s->access = TAccess::ReadWrite;
    s->lastWrite = false;
}

void F_file_bin_close(CInstance*, CInstance*, int, RValue* args, RValue&) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("Trying to close unopened file.");
    // Resetting f is what frees the slot for the next file_bin_open; access and lastWrite are
    // overwritten when the slot is reused.
    s->f.reset();
    s->path.clear();
    s->name.clear();
}

void F_file_bin_position(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("File is not opened.");
    long pos = std::ftell(s->f.get());
    if (pos < 0) return Report("Error retrieving file position.");
    result.SetReal(static_cast<double>(pos));
}

void F_file_bin_size(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("File is not opened.");
    std::FILE* f = s->f.get();
    // The size comes from seeking to the end and reading the offset, and the old position is then
    // restored. At offset 10 of a 100-byte file, the call returns 100 and stays at 10.
    long pos = std::ftell(f);
    long size = -1;
    if (pos >= 0 && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // Any failure along the way, including failing to seek back, is reported as one error.
    if (pos < 0 || size < 0 || std::fseek(f, pos, SEEK_SET) != 0) return Report("Error retrieving file size.");
    result.SetReal(static_cast<double>(size));
}

void F_file_bin_seek(CInstance*, CInstance*, int, RValue* args, RValue&) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("File is not opened.");
    // The offset is read as 64-bit and limited to 0..INT32_MAX so it always fits a long; fseek
    // accepts offsets past the end.
    int64_t pos = arg::Int64(args[1]);
    if (pos < 0 || pos > INT32_MAX || std::fseek(s->f.get(), static_cast<long>(pos), SEEK_SET) != 0)
        return Report("Error seeking.");
}

void F_file_bin_read_byte(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("File is not opened.");
    // Write-only slots refuse reads even though their stream was opened r+b.
    if (s->access == TAccess::Write) return Report("Error reading byte.");
    Turn(*s, false);
    int c = std::fgetc(s->f.get());
    // EOF stands for both the end of the file and a read error; both give the same report and
    // leave result untouched.
    if (c == EOF) return Report("Error reading byte.");
    result.SetReal(c);
}

void F_file_bin_write_byte(CInstance*, CInstance*, int, RValue* args, RValue&) {
    RBinarySlot* s = BinarySlot(args[0]);
    if (!s) return Report("File is not opened.");
    if (s->access == TAccess::Read) return Report("Error writing byte.");
    Turn(*s, true);
    // Only the low 8 bits are written: 256 becomes 0, 257 becomes 1, and -1 becomes 255 through
    // the unsigned cast.
    int byte = static_cast<int>(static_cast<uint64_t>(arg::Int64(args[1])) & 0xFF);
    if (std::fputc(byte, s->f.get()) == EOF) return Report("Error writing byte.");
}

// --- text files ---

constexpr int kCtrlZ = 0x1A;

// One-byte lookahead that pushes the byte back, so the position is unchanged; at end of file
// nothing is pushed back.
int Peek(std::FILE* f) {
    int c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
}

bool AtEof(std::FILE* f) {
    int c = Peek(f);
    // A kCtrlZ byte counts as end of file even when more bytes follow it.
    return c == EOF || c == kCtrlZ;
}

bool AtEoln(std::FILE* f) {
    int c = Peek(f);
    return c == EOF || c == kCtrlZ || c == '\r' || c == '\n';
}

// Long reads look every so many bytes whether the game is being ended.
constexpr uint64_t kReadCheckMask = (uint64_t(1) << 16) - 1;

// The rest of the line, without its end; nothing on a read failure.
// The rest of the current line. A line longer than a string may be is not
// read: `tooLong` is set and the file stays where it was.
std::optional<std::string> ReadString(std::FILE* f, bool& tooLong) {
    std::string out;
    // start is remembered so an over-long line can be rewound; if ftell fails, the rewind is
    // skipped.
    const long start = std::ftell(f);
    tooLong = false;
    while (!AtEoln(f)) {
        // The check comes before appending, so a line of exactly Limit_String.most bytes is still
        // returned; only a byte beyond the limit sets tooLong.
        if (static_cast<int64_t>(out.size()) == Limit_String.most) {
            tooLong = true;
            if (start >= 0) std::fseek(f, start, SEEK_SET);
            return std::nullopt;
        }
        // The line end is never consumed, so a readln must follow to move to the next line.
        out += static_cast<char>(std::getc(f));
        // Whenever the size's low 16 bits are zero, that is every 65536 bytes, Code_ShouldStop is
        // asked, so an endless line can be interrupted; the partial text is dropped.
        if ((out.size() & kReadCheckMask) == 0 && Code_ShouldStop()) return std::nullopt;
    }
    // A read error ends the loop because the failed getc looks like EOF to AtEoln, so the error
    // shows up only here.
    if (std::ferror(f)) return std::nullopt;
    return out;
}

bool ReadLn(std::FILE* f) {
    // A line without end (a device that never stops giving) is read until
    // the game is ended from outside.
    for (uint64_t n = 1; !AtEoln(f); ++n) {
        std::getc(f);
        if ((n & kReadCheckMask) == 0 && Code_ShouldStop()) return false;
    }
    int c = Peek(f);
    // Consumes one line end: CR LF, a lone CR or a lone LF. Reaching b in "a\r\r\nb" therefore
    // takes two readln calls. A kCtrlZ byte or EOF is left in place.
    if (c == '\r') {
        std::getc(f);
        if (Peek(f) == '\n') std::getc(f);
    } else if (c == '\n') {
        std::getc(f);
    }
    return !std::ferror(f);
}

// A real from the current line: blanks and tabs before the digits are
// skipped, each "-" before them makes the number negative, "," or "." starts
// the fraction once; the first other character ends it and is consumed. The
// digits are summed one by one (a fraction digit as digit / 10^k), so the
// value is the one that sum gives, not the nearest real to the text.
std::optional<double> ReadReal(std::FILE* f) {
    // For example, " -1,25x" skips the blank, sets sign, sums 1, then 2/10 and 5/100, consumes the
    // x and returns -1.25. An empty or non-numeric line gives 0. d is the divisor for the next
    // fraction digit: 10, 100, 1000 and so on.
    double value = 0, sign = 1, d = 10;
    bool fraction = false, digit = false;
    while (!AtEoln(f)) {
        int c = std::getc(f);
        if ((c == ' ' || c == '\t') && !digit) continue;
        if (c == '-' && !digit) {
            sign = -1;
            continue;
        }
        if (c >= '0' && c <= '9') {
            digit = true;
            if (fraction) {
                value += (c - '0') / d;
                d *= 10;
            } else {
                value = value * 10 + (c - '0');
            }
            continue;
        }
        if ((c == ',' || c == '.') && !fraction) {
            fraction = true;
            // digit is cleared so blanks and "-" right after the separator are skipped like
            // leading ones; "1.-5" gives -1.5.
            digit = false;
            continue;
        }
        // The ending character was already taken by getc; a line end is never taken, since the
        // loop checks AtEoln before reading.
        break;
    }
    if (std::ferror(f)) return std::nullopt;
    return sign * value;
}

bool Write(std::FILE* f, std::string_view bytes) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each write is flushed at once; success needs both the full byte count and a successful
    // flush.
    return std::fflush(f) == 0 && ok;
}

RTextSlot* TextSlot(const RValue& arg, int state) {
    int n = Int32(arg);
    // Index 0 can never be reached here, because the implicit file is only found through Implicit.
    if (n < 1 || n > kSlots || g_text[static_cast<std::size_t>(n)].state != state) return nullptr;
    return &g_text[static_cast<std::size_t>(n)];
}

// Returns kSlots + 1 when every slot is in use; slot 0 is skipped because it belongs to the
// implicit file.
int FreeTextSlot() {
    int slot = 1;
    while (slot <= kSlots && g_text[static_cast<std::size_t>(slot)].state != 0) ++slot;
    return slot;
}

enum class TOpen { Read, Write, Append };

// Opens a text file into the slot; false (slot untouched) when it cannot.
bool OpenText(RTextSlot& slot, const std::string& fname, TOpen how) {
    std::string path = File_MapName(fname);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    // Read uses FS_OpenConfined read-only, Write truncates or creates, and Append creates and puts
    // every write at the end through O_APPEND.
    TFilePtr f = how == TOpen::Read    ? Stream(FS_OpenConfined(path, O_RDONLY, ""), "rb")
                 : how == TOpen::Write ? Stream(File_OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC), "wb")
                                       : Stream(File_OpenForWriting(path, O_WRONLY | O_CREAT | O_APPEND), "ab");
    if (!f) return false;
    slot.f = std::move(f);
    // The state is set only once a stream exists, so a failed open leaves the slot closed.
    slot.state = how == TOpen::Read ? 1 : 2;
    return true;
}

// The secure-mode check before a text file is opened for writing or appending.
bool MayOpenText(const std::string& fname, TOpen how) {
    // Writing and appending go through the same File_MayWrite check and differ only in the refusal
    // message.
    return File_MayWrite(fname,
                         (how == TOpen::Write ? kWriteRefusal : "In secure mode you cannot append to file ") + fname);
}

bool ExistsAsFile(const std::string& fname) {
    std::error_code ec;
    auto st = fs::status(File_MapName(fname), ec);
    // True only for an existing entry that is not a directory; a status error, such as a missing
    // path, gives false.
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

void F_file_text_open_read(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    result.SetReal(-1);
    int slot = FreeTextSlot();
    if (slot > kSlots) return Report("Cannot open another file (maximum exceeded).");
    // A missing file is not an error: result stays -1 and nothing is reported.
    if (!ExistsAsFile(args[0].str)) return;
    if (!OpenText(g_text[static_cast<std::size_t>(slot)], args[0].str, TOpen::Read))
        return Report("Error opening file for reading.");
    result.SetReal(slot);
}

void OpenTextForWriting(RValue* args, RValue& result, TOpen how) {
    result.SetReal(-1);
    int slot = FreeTextSlot();
    if (slot > kSlots) return Report("Cannot open another file (maximum exceeded).");
    const std::string& fname = args[0].str;
    // The permission check runs before anything is opened, so a refusal never creates or truncates
    // the file.
    if (!MayOpenText(fname, how)) return;
    if (!OpenText(g_text[static_cast<std::size_t>(slot)], fname, how))
        return Report(how == TOpen::Write ? "Error opening file for writing." : "Error opening file for appending.");
    result.SetReal(slot);
}

void F_file_text_open_write(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    OpenTextForWriting(args, result, TOpen::Write);
}

void F_file_text_open_append(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    OpenTextForWriting(args, result, TOpen::Append);
}

void F_file_text_close(CInstance*, CInstance*, int, RValue* args, RValue&) {
    int n = Int32(args[0]);
    // Any number 1..32 is accepted, even one already closed; closing twice just resets an empty
    // slot.
    if (n < 1 || n > kSlots) return Report("Trying to close unexisting text file.");
    RTextSlot& s = g_text[static_cast<std::size_t>(n)];
    s.f.reset();
    s.state = 0;
}

// The reading and writing operations, shared by the numbered and the implicit files.
void DoReadString(RTextSlot* s, const char* notOpen, RValue& result) {
    if (!s) return Report(notOpen);
    bool tooLong = false;
    auto text = ReadString(s->f.get(), tooLong);
    // An over-long line reports the limit's own text and leaves the file at the start of that
    // line.
    if (tooLong) return Report(Limit_String.text);
    if (!text) return Report("Error reading string.");
    result.SetString(std::move(*text));
}

void DoReadReal(RTextSlot* s, const char* notOpen, RValue& result) {
    if (!s) return Report(notOpen);
    auto value = ReadReal(s->f.get());
    if (!value) return Report("Error reading real.");
    result.SetReal(*value);
}

void DoReadLn(RTextSlot* s, const char* notOpen) {
    if (!s) return Report(notOpen);
    if (!ReadLn(s->f.get())) return Report("Error reading line.");
}

void DoEof(RTextSlot* s, RValue& result) {
    if (!s) return Report("File is not opened for reading.");
    result.SetReal(AtEof(s->f.get()) ? 1 : 0);
}

void DoEoln(RTextSlot* s, RValue& result) {
    if (!s) return Report("File is not opened for reading.");
    result.SetReal(AtEoln(s->f.get()) ? 1 : 0);
}

void DoWrite(RTextSlot* s, std::string_view bytes) {
    if (!s) return Report("File not opened for writing.");
    Write(s->f.get(), bytes);
}

void F_file_text_read_string(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    // The numbered and the implicit functions differ only in how the slot is found and in the
    // wording of the not-opened message.
    DoReadString(TextSlot(args[0], 1), "File is not opened for reading.", result);
}
void F_file_text_read_real(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    DoReadReal(TextSlot(args[0], 1), "File is not opened for reading.", result);
}
void F_file_text_readln(CInstance*, CInstance*, int, RValue* args, RValue&) {
    DoReadLn(TextSlot(args[0], 1), "File is not opened for reading.");
}
void F_file_text_eof(CInstance*, CInstance*, int, RValue* args, RValue& result) { DoEof(TextSlot(args[0], 1), result); }
void F_file_text_eoln(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    DoEoln(TextSlot(args[0], 1), result);
}
void F_file_text_write_string(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // No line end is added; writeln writes CR LF separately.
    DoWrite(TextSlot(args[0], 2), args[1].str);
}
void F_file_text_write_real(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // Reals are written as File_RealText formats them, leading blank included, so 2.5 becomes "
    // 2.500000".
    DoWrite(TextSlot(args[0], 2), File_RealText(args[1].val));
}
void F_file_text_writeln(CInstance*, CInstance*, int, RValue* args, RValue&) { DoWrite(TextSlot(args[0], 2), "\r\n"); }

// --- the implicit file ---

RTextSlot* Implicit(int state) { return g_text[0].state == state ? &g_text[0] : nullptr; }

// Every implicit open calls this first, so at most one implicit file is open and a failed open
// leaves none.
void CloseImplicit() {
    g_text[0].f.reset();
    g_text[0].state = 0;
}

void F_file_open_read(CInstance*, CInstance*, int, RValue* args, RValue&) {
    CloseImplicit();
    if (!ExistsAsFile(args[0].str)) return;
    if (!OpenText(g_text[0], args[0].str, TOpen::Read)) return Report("Error opening file for reading.");
}

void F_file_open_write(CInstance*, CInstance*, int, RValue* args, RValue&) {
    CloseImplicit();
    if (!MayOpenText(args[0].str, TOpen::Write)) return;
    if (!OpenText(g_text[0], args[0].str, TOpen::Write)) return Report("Error opening file for writing.");
}

void F_file_open_append(CInstance*, CInstance*, int, RValue* args, RValue&) {
    CloseImplicit();
    if (!MayOpenText(args[0].str, TOpen::Append)) return;
    if (!OpenText(g_text[0], args[0].str, TOpen::Append)) return Report("Error opening file for appending.");
}

void F_file_close(CInstance*, CInstance*, int, RValue*, RValue&) {
    // The stream is released and closed by hand so an fclose failure can be reported; the state is
    // cleared first, so the slot is free even when closing fails.
    if (g_text[0].state == 0) return;
    std::FILE* f = g_text[0].f.release();
    g_text[0].state = 0;
    if (f && std::fclose(f) != 0) Report("Error closing file.");
}

void F_file_read_string(CInstance*, CInstance*, int, RValue*, RValue& result) {
    DoReadString(Implicit(1), "File not opened for reading.", result);
}
void F_file_read_real(CInstance*, CInstance*, int, RValue*, RValue& result) {
    DoReadReal(Implicit(1), "File not opened for reading.", result);
}
void F_file_readln(CInstance*, CInstance*, int, RValue*, RValue&) {
    DoReadLn(Implicit(1), "File not opened for reading.");
}
void F_file_eof(CInstance*, CInstance*, int, RValue*, RValue& result) { DoEof(Implicit(1), result); }
void F_file_eoln(CInstance*, CInstance*, int, RValue*, RValue& result) { DoEoln(Implicit(1), result); }
void F_file_write_string(CInstance*, CInstance*, int, RValue* args, RValue&) { DoWrite(Implicit(2), args[0].str); }
void F_file_write_real(CInstance*, CInstance*, int, RValue* args, RValue&) {
    DoWrite(Implicit(2), File_RealText(args[0].val));
}
void F_file_writeln(CInstance*, CInstance*, int, RValue*, RValue&) { DoWrite(Implicit(2), "\r\n"); }

// --- files and directories ---

void F_file_exists(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    result.SetReal(ExistsAsFile(args[0].str) ? 1 : 0);
}

void F_file_delete(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // In secure mode, any name with a folder part is refused; bare names go on to File_MapName.
    if (SecureMode && File_HasFolderPart(args[0].str))
        return Report("In Secure mode you cannot delete file " + args[0].str);
    // Deleting a missing file or a directory does nothing and reports nothing.
    if (!ExistsAsFile(args[0].str)) return;
    std::error_code ec;
    fs::remove(File_MapName(args[0].str), ec);
}

void F_file_rename(CInstance*, CInstance*, int, RValue* args, RValue&) {
    const std::string &from = args[0].str, &to = args[1].str;
    if (SecureMode && (File_HasFolderPart(from) || File_HasFolderPart(to)))
        return Report("In Secure mode you cannot rename file " + from + " into " + to);
    std::string src = File_MapName(from), dst = File_MapName(to);
    std::error_code ec;
    // A move never replaces an existing file.
    if (!fs::exists(src, ec) || fs::exists(fs::symlink_status(dst, ec))) return;
    // symlink_status above also counts a dangling link at the target as existing.
    fs::rename(src, dst, ec);
    // Across file systems, rename fails with cross_device_link; a regular file is then copied, and
    // the source is removed only after the copy succeeded, so the data is never lost.
    if (ec == std::errc::cross_device_link && fs::is_regular_file(src, ec)) {
        if (fs::copy_file(src, dst, ec) && !ec) fs::remove(src, ec);
    }
}

void F_file_copy(CInstance*, CInstance*, int, RValue* args, RValue&) {
    const std::string &from = args[0].str, &to = args[1].str;
    const std::string refusal = "In Secure mode you cannot copy file " + from + " to " + to;
    if (SecureMode && File_HasFolderPart(from)) return Report(refusal);
    // The target must pass the write check, while the source is refused only when it has a folder
    // part in secure mode.
    if (!File_MayWrite(to, refusal)) return;
    FS_CopyFile(File_MapName(from), File_MapName(to), File_WriteRoot());
}

void F_directory_exists(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    std::error_code ec;
    result.SetReal(fs::is_directory(File_MapName(args[0].str), ec) ? 1 : 0);
}

void F_directory_create(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (SecureMode && File_HasFolderPart(args[0].str))
        return Report("In Secure mode you cannot create directory " + args[0].str);
    std::error_code ec;
    // create_directories makes every missing level of the path.
    fs::create_directories(File_MapName(args[0].str), ec);
}

// The attribute bits of a directory entry: fa_readonly 1, fa_hidden 2,
// fa_directory 16, fa_archive 32 (files). Nothing when it cannot be read.
std::optional<int> Attributes(const fs::path& path, const std::string& name) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    int attr = 0;
    // Read-only here means the owner lacks write permission in the mode bits.
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attr |= 1;
    // Dot-prefixed names count as hidden, except "." and "..", so ".cfg" gets 2.
    if (name.size() > 1 && name[0] == '.' && name != "..") attr |= 2;
    // Every existing entry gets exactly one of 16 or 32.
    if (fs::is_directory(st)) attr |= 16;
    else attr |= 32;
    return attr;
}

// Uppercase for ASCII letters only, independent of locale; bytes of multi-byte characters pass
// through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Byte length of a UTF-8 sequence from its lead byte; continuation bytes (0x80..0xBF) give 1, so a
// stray one is stepped over alone.
std::size_t Utf8Len(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Wildcards: "*" any run of characters, "?" one character; letters match
// without regard to case.
bool MatchPlain(std::string_view name, std::string_view mask) {
    // Greedy matching with one backtrack point: starM is where the mask resumes after the last
    // "*", and starN is how far that star has absorbed the name. For "a*c" against "abbc", each
    // mismatch on a "b" lets the star swallow one more byte, until "c" meets "c".
    std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = ++m;
            starN = n;
        } else if (m < mask.size() && mask[m] == '?') {
            // "?" takes a whole UTF-8 character, clamped so a truncated sequence cannot step past
            // the name's end.
            n += std::min(Utf8Len(static_cast<unsigned char>(name[n])), name.size() - n);
            ++m;
        } else if (m < mask.size() && Upper(mask[m]) == Upper(name[n])) {
            ++n;
            ++m;
        } else if (starM != std::string_view::npos) {
            m = starM;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Trailing stars match an empty rest, so "abc" matches "abc**".
    return m == mask.size();
}

// A mask ending in ".*" also matches names without that extension, so "*.*" matches every name.
bool MatchMask(std::string_view name, std::string_view mask) {
    // "readme" fails against "*.*" but then matches the shortened mask "*".
    if (MatchPlain(name, mask)) return true;
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
           MatchPlain(name, mask.substr(0, mask.size() - 2));
}

// Case-insensitive order on ASCII letters, used to sort the listing.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

void F_file_find_first(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    // Any earlier search is dropped first, so a failing call leaves nothing for file_find_next.
    g_search = RSearch{};
    result.SetString("");
    const std::string& mask = args[0].str;
    int want = Int32(args[1]);
    std::size_t cut = mask.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? "" : mask.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    fs::path dir = folder.empty() ? fs::path(".") : fs::path(File_MapName(folder));
    // A mask ending in a slash has no pattern and finds nothing.
    if (pattern.empty()) return;

    std::vector<std::string> names;
    std::error_code ec;
    // directory_iterator never yields "." and "..", so they are added up front, except at "/".
    if (dir != fs::path("/")) {
        names.push_back(".");
        names.push_back("..");
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // A listing error gives an empty search only while no more than two names were gathered;
    // otherwise the names read so far are used.
    if (ec && names.size() <= 2) return;
    // Only the real entries are sorted; "." and ".." stay in front.
    std::sort(names.begin() + (dir != fs::path("/") ? 2 : 0), names.end(), LessNoCase);

    constexpr int kSpecial = 2 | 4 | 8 | 16;  // hidden, system, volume, directory
    g_search.running = true;
    for (const auto& name : names) {
        if (!MatchMask(name, pattern)) continue;
        auto attr = Attributes(dir / name, name);
        // An entry is skipped when it has a special bit that want lacks: a directory (16) is
        // skipped with want 0 and kept with want 16. Bits 1 and 32 never exclude an entry, and
        // entries whose status fails are skipped.
        if (!attr || (*attr & ~want & kSpecial) != 0) continue;
        g_search.names.push_back(name);
    }
    // The first match is returned at once, which moves next to 1.
    if (!g_search.names.empty()) result.SetString(g_search.names[g_search.next++]);
}

void F_file_find_next(CInstance*, CInstance*, int, RValue*, RValue& result) {
    result.SetString("");
    // After the last name, or without a running search, the result stays an empty string.
    if (g_search.running && g_search.next < g_search.names.size()) result.SetString(g_search.names[g_search.next++]);
}

void F_file_find_close(CInstance*, CInstance*, int, RValue*, RValue&) { g_search = RSearch{}; }

void F_file_attributes(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    std::string path = File_MapName(args[0].str);
    // The hidden bit is judged on the last component of the mapped path.
    auto attr = Attributes(path, fs::path(path).filename().string());
    // -1 means the path does not exist or its status could not be read; otherwise the result is 1
    // when any bit of the given mask is set.
    if (!attr) return result.SetReal(-1);
    result.SetReal((*attr & Int32(args[1])) != 0 ? 1 : 0);
}

// --- file names: "\", "/" and the drive colon are delimiters ---

std::size_t LastDelimiter(std::string_view name, std::string_view delimiters) {
    // With "\\/:" as delimiters, C:\dir\a.txt finds the last backslash at index 6 and returns 7.
    std::size_t at = name.find_last_of(delimiters);
    return at == std::string_view::npos ? 0 : at + 1;  // 1-based, 0 for none
}

bool IsSlash(char c) { return c == '\\' || c == '/'; }

void F_filename_name(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    // C:\dir\a.txt gives a.txt; filename_path gives C:\dir\, delimiter included.
    result.SetString(n.substr(LastDelimiter(n, "\\/:")));
}

void F_filename_path(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    result.SetString(n.substr(0, LastDelimiter(n, "\\/:")));
}

void F_filename_dir(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    std::size_t i = LastDelimiter(n, "\\/:");
    if (i > 1 && IsSlash(n[i - 1]) && !(IsSlash(n[i - 2]) || n[i - 2] == ':')) --i;
    result.SetString(n.substr(0, i));
}

void F_filename_drive(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    result.SetString("");
    // A name with a drive colon, such as "C:x", gives its first two characters.
    if (n.size() >= 2 && n[1] == ':') return result.SetString(n.substr(0, 2));
    if (n.size() >= 2 && IsSlash(n[0]) && IsSlash(n[1])) {
        // "\\server\share": up to the slash after the share
        std::size_t i = 2;
        int seen = 0;
        // For \\srv\share\f, i stops on the slash after share and steps back one, giving
        // \\srv\share without that slash; for \\srv\share alone, i stops on the last character.
        while (i + 1 < n.size() && seen < 2) {
            if (IsSlash(n[i])) ++seen;
            if (seen < 2) ++i;
        }
        if (IsSlash(n[i])) --i;
        result.SetString(n.substr(0, i + 1));
    }
}

void F_filename_ext(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    // The dot is one of the delimiters, so the extension exists only when the last delimiter is a
    // dot: a.tar.gz gives .gz, and dir.x\file gives "".
    std::size_t i = LastDelimiter(n, ".\\/:");
    result.SetString(i > 0 && n[i - 1] == '.' ? n.substr(i - 1) : "");
}

void F_filename_change_ext(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const std::string& n = args[0].str;
    std::size_t i = LastDelimiter(n, ".\\/:");
    // keep is where the old extension starts, or the whole length when there is none; both a.txt
    // and a with .bak give a.bak.
    std::size_t keep = (i > 0 && n[i - 1] == '.') ? i - 1 : n.size();
    // The new length is checked against the string limit before the string is built; when the
    // check fails, result is left unset.
    if (!Limit_Check(Limit_String, static_cast<int64_t>(keep + args[1].str.size()))) return;
    result.SetString(n.substr(0, keep) + args[1].str);
}

// --- included files ---

// The included file of exactly that name; reports `missing` when there is none.
CDataFile* IncludedFile(const RValue& name, const char* missing) {
    // A null from DataFile_Get is the only failure; it is reported with the caller's text, and
    // callers then skip their action.
    CDataFile* f = DataFile_Get(DataFile_Find(name.str));
    if (!f) Report(missing);
    return f;
}

void F_export_include_file(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (CDataFile* f = IncludedFile(args[0], "Trying to export non-existing file.")) f->Prepare();
}

void F_export_include_file_location(CInstance*, CInstance*, int, RValue* args, RValue&) {
    CDataFile* f = IncludedFile(args[0], "Trying to export non-existing file.");
    if (!f) return;
    // The name is checked first, so a missing file is reported ahead of the secure-mode refusal.
    if (SecureMode) {
        Report("In secure mode you cannot export a file to a location.");
        return;
    }
    // The target location goes through the same name mapping as every other file name.
    f->ExportIt(File_MapName(args[1].str));
}

void F_discard_include_file(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (CDataFile* f = IncludedFile(args[0], "Trying to discard non-existing file.")) f->Discard();
}

// The third field of each row equals the number of args entries its handler reads.
const RFunctionRow kRows[] = {
    {"file_bin_open", F_file_bin_open, 2},
    {"file_bin_rewrite", F_file_bin_rewrite, 1},
    {"file_bin_close", F_file_bin_close, 1},
    {"file_bin_position", F_file_bin_position, 1},
    {"file_bin_size", F_file_bin_size, 1},
    {"file_bin_seek", F_file_bin_seek, 2},
    {"file_bin_read_byte", F_file_bin_read_byte, 1},
    {"file_bin_write_byte", F_file_bin_write_byte, 2},
    {"file_text_open_read", F_file_text_open_read, 1},
    {"file_text_open_write", F_file_text_open_write, 1},
    {"file_text_open_append", F_file_text_open_append, 1},
    {"file_text_close", F_file_text_close, 1},
    {"file_text_read_string", F_file_text_read_string, 1},
    {"file_text_read_real", F_file_text_read_real, 1},
    {"file_text_readln", F_file_text_readln, 1},
    {"file_text_eof", F_file_text_eof, 1},
    {"file_text_eoln", F_file_text_eoln, 1},
    {"file_text_write_string", F_file_text_write_string, 2},
    {"file_text_write_real", F_file_text_write_real, 2},
    {"file_text_writeln", F_file_text_writeln, 1},
    {"file_open_read", F_file_open_read, 1},
    {"file_open_write", F_file_open_write, 1},
    {"file_open_append", F_file_open_append, 1},
    {"file_close", F_file_close, 0},
    {"file_read_string", F_file_read_string, 0},
    {"file_read_real", F_file_read_real, 0},
    {"file_readln", F_file_readln, 0},
    {"file_eof", F_file_eof, 0},
    {"file_eoln", F_file_eoln, 0},
    {"file_write_string", F_file_write_string, 1},
    {"file_write_real", F_file_write_real, 1},
    {"file_writeln", F_file_writeln, 0},
    {"file_exists", F_file_exists, 1},
    {"file_delete", F_file_delete, 1},
    {"file_rename", F_file_rename, 2},
    {"file_copy", F_file_copy, 2},
    {"directory_exists", F_directory_exists, 1},
    {"directory_create", F_directory_create, 1},
    {"file_find_first", F_file_find_first, 2},
    {"file_find_next", F_file_find_next, 0},
    {"file_find_close", F_file_find_close, 0},
    {"file_attributes", F_file_attributes, 2},
    {"filename_name", F_filename_name, 1},
    {"filename_path", F_filename_path, 1},
    {"filename_dir", F_filename_dir, 1},
    {"filename_drive", F_filename_drive, 1},
    {"filename_ext", F_filename_ext, 1},
    {"filename_change_ext", F_filename_change_ext, 2},
    {"export_include_file", F_export_include_file, 1},
    {"export_include_file_location", F_export_include_file_location, 2},
    {"discard_include_file", F_discard_include_file, 1},
};

}  // namespace

// Every game file name becomes a native path through FS_MapPath.
std::string File_MapName(const std::string& name) { return FS_MapPath(name); }

// -3.25 gives " -3.250000", 7 gives " 7" with no fraction, and 0.0000004 gives " 0" because the
// cut fraction is 0.
std::string File_RealText(double x) {
    std::string out = " ";
    if (x < 0) {
        out += '-';
        x = -x;
    }
    // The whole part, then six decimals cut (not rounded) from the rest.
    const double whole = std::floor(x);
    // 400 bytes hold the widest whole part that %.0f prints for any finite double, about 309
    // digits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    out += buf;
    const double f = std::floor((x - whole) * 1000000);
    // The fraction is left out when it cuts to zero or is not finite, as for infinite or NaN
    // input.
    if (f != 0 && std::isfinite(f)) {
        // %06.0f pads to six digits, so 1.0625 gives " 1.062500".
        std::snprintf(buf, sizeof buf, ".%06.0f", f);
        out += buf;
    }
    return out;
}

void Function_File_Register() {
    // Secure mode is decided before any function is registered, and every later secure-mode check
    // reads this value.
    SecureMode = File_ReadSecureMode(false);
    // Reassigning the slots closes any streams left open by an earlier registration.
    for (auto& s : g_binary) s = RBinarySlot{};
    for (auto& s : g_text) s = RTextSlot{};
    g_search = RSearch{};
    Function_AddRows(kRows);
    // The second half of the family is registered after these rows.
    Function_File_System_Register();
}
