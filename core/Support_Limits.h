#pragma once
// The largest sizes that a game, or a file it reads, can ask for, each with
// the text that refuses a request beyond it. Built-in functions report the
// text as a non-fatal run-time error (Error_Runtime) and then do nothing
// more, answering what they answer for any other refusal; operators fail the
// code with it as with their other errors. The limits sit far above what a
// game needs, so that a runaway count or a crafted file is stopped before it
// costs gigabytes or minutes, and memory that still runs out below them ends
// the game through its normal end (Limit_OutOfMemory). The whole run's memory
// is bounded as well (Memory_BoundProcess), so that many things each within
// its limit run out of it before the machine does.
//
// The image readers of the platform layer, the stream reader and the particle
// systems keep their own bounds (Bitmap_MaxPixels, CStream::kMaxInflatedSize,
// kParticleMaxPerSystem); the ones a game can meet are named here as well.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/Platform_Bitmap.h"

struct RLimit {
    int64_t most;      // the largest size allowed
    const char* text;  // the message that refuses a larger one
};

// Bytes of one string: results of operators and of string functions, the
// text forms of data structures, lines read from files.
inline constexpr RLimit Limit_String = {int64_t(1) << 28, "Resulting string is too long (more than 268435456 bytes)."};
// The operators' own texts for the same limit.
inline constexpr const char* Limit_ConcatenationText = "Result of string concatenation is too long.";
inline constexpr const char* Limit_RepetitionText = "Result of string repetition is too long.";
// Bytes of one piece of code to compile (game data, execute_string, code
// added to objects and time lines): a compile error beyond it.
inline constexpr RLimit Limit_Code = {int64_t(1) << 23, "Code is too long (more than 8388608 bytes)."};
// Bytes of string constants that folding may make in one compile; an
// operation whose result would go past it is left for run time, where its
// result (or its error) is the same.
inline constexpr int64_t Limit_FoldBytes = int64_t(1) << 16;
// Bytes of the elements of one array variable (its rows together, the plain
// value aside), 16 bytes each: 67,108,864 elements.
inline constexpr RLimit Limit_Array = {int64_t(1) << 30, "Array is too large (more than 1073741824 bytes)."};
inline constexpr int64_t Limit_ArrayElements = Limit_Array.most / 16;
// Cells of one data-structure grid.
inline constexpr RLimit Limit_Grid = {int64_t(1) << 24, "Grid is too large (more than 16777216 cells)."};
// Cells of one motion-planning grid.
inline constexpr RLimit Limit_MotionGrid = {int64_t(1) << 25, "Grid is too large (more than 33554432 cells)."};
// Pixels of one image: a surface, a background, one image of a sprite, an
// image file read.
inline constexpr RLimit Limit_Image = {Bitmap_MaxPixels, "Image is too large (more than 67108864 pixels)."};
inline constexpr RLimit Limit_Surface = {Bitmap_MaxPixels, "Surface is too large (more than 67108864 pixels)."};
// Pixels of all images of one sprite together, when a game adds images.
inline constexpr RLimit Limit_Sprite = {Bitmap_MaxPixels,
                                        "Sprite is too large (more than 67108864 pixels in all its images)."};
// Way points of one path.
inline constexpr RLimit Limit_Path = {int64_t(1) << 20, "Path has too many points (more than 1048576)."};
// Interpolated points of one smooth path: a curve that would need more is
// subdivided less deeply (silently; its way points stay as they are).
inline constexpr int64_t Limit_PathCurvePoints = int64_t(1) << 22;
// Live particles of one particle system (creates beyond it make nothing).
inline constexpr RLimit Limit_Particles = {1000000, "Particle system is full (at most 1000000 particles)."};

// The fatal error that ends a game whose memory ran out.
inline constexpr const char* Limit_OutOfMemoryText = "Out of memory: the game cannot go on.";

// a × b for counts that may be negative (taken as 0) or large, saturating.
int64_t Limit_Product(int64_t a, int64_t b);
// True when `size` is within the limit; otherwise reports its text as a
// non-fatal run-time error and gives false.
bool Limit_Check(const RLimit& limit, int64_t size);

// True for the exceptions an allocation failure throws (std::bad_alloc, and
// std::length_error for a size the library cannot even represent).
bool Limit_IsOutOfMemory(const std::exception_ptr& e);
// Start of the run: keeps memory aside for the report below, so that the
// report can be made however full the memory is when it runs out.
void Limit_KeepReserve();
// Reports Limit_OutOfMemoryText as a fatal run-time error (by the game's
// settings: the error form or standard error, "game_errors.log"), which asks
// the game to abort, and records that the run is to end with a failure
// status. The memory kept aside is given back first. A second call while the
// game ends again only aborts.
void Limit_OutOfMemory();
// True once Limit_OutOfMemory was called in this run.
bool Limit_MemoryRanOut();
