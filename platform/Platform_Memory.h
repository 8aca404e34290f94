#pragma once
// The process's memory allocator.
#include <cstddef>

// Tells the C library's allocator to keep what the program frees: freed
// memory at the top of the heap is returned to the system only beyond a
// large threshold, the heap grows in large steps, and blocks up to the
// largest size the allocator allows come from the heap rather than from
// mappings of their own. A frame that frees and takes back the same memory
// then costs no system calls and no page faults. Called once, at start.
void Memory_KeepHeap();

// Asks the system to back the whole 2 MB pieces of [data, data + size) with
// large pages when they are first touched: one page fault and one page
// table entry per 2 MB instead of per 4 KB, for buffers of many megabytes
// that are filled at once. A hint: failures are ignored.
void Memory_AdviseLargePages(void* data, std::size_t size);

// Makes about `bytes` (at most the amount the heap keeps when freed, see
// Memory_KeepHeap) of free memory at the top of the heap, advised for large
// pages, for the many allocations that are about to follow (a game load's
// texts and images).
void Memory_PrepareHeap(std::size_t bytes);

// Gives the memory of the whole 2 MB pieces of [data, data + size) back to
// the system at once; they read as zeros afterwards. For the part of a large
// buffer that has been read and is never read again, so that the memory can
// be taken up again by what is built from it. A hint: failures are ignored.
void Memory_ReleaseLargePages(void* data, std::size_t size);

// Whether this is a build with a sanitizer, whose shadow memory is private
// and writable (the process-wide bound is left out there).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
constexpr bool kMemorySanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kMemorySanitized = true;
#else
constexpr bool kMemorySanitized = false;
#endif
#else
constexpr bool kMemorySanitized = false;
#endif

// Bounds the memory the whole process may take for its data (RLIMIT_DATA:
// its heap and its private writable mappings) to three quarters of the
// machine's physical memory, or the bound it already had when that is lower,
// so that a game that makes many large things, each within its own limit,
// runs out of memory itself (and ends as memory that runs out does) before
// the machine does. Left out in builds with a sanitizer, whose shadow memory
// is private and writable. Called once, at start.
void Memory_BoundProcess();
// Lifts the bound while a program is started (`starting`), so that the
// program gets the limit the process started with, and sets it again
// afterwards.
void Memory_BoundForChild(bool starting);
