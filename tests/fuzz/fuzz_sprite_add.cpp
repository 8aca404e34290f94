// Image files through sprite_add and background_add on a device, as a game
// adds them at run time: read, cut into frames, masked and made textures.
// The first byte gives the options (bits 0-2 the frame count, bit 3 remove
// the background, bit 4 smooth edges); the rest is the file, named by the
// kind its first bytes show.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/Fuzz_Support.h"

namespace {

const char* Extension(const uint8_t* data, std::size_t size) {
    if (size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0) return ".png";
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) return ".gif";
    if (size >= 2 && std::memcmp(data, "BM", 2) == 0) return ".bmp";
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ".jpg";
    return ".png";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fuzz::TInFolder in;
    fuzz::StartDevice();
    const uint8_t options = data[0];
    const std::string name = std::string("picture") + Extension(data + 1, size - 1);
    fuzz::PutFile(name, data + 1, size - 1);
    const double frames = options & 7, removeback = (options >> 3) & 1, smooth = (options >> 4) & 1;
    RValue sprite = fuzz::Call("sprite_add", {RValue(name), frames, removeback, smooth, 3.0, 4.0});
    RValue back = fuzz::Call("background_add", {RValue(name), removeback, smooth});
    if (sprite.val >= 0) fuzz::Call("sprite_delete", {sprite});
    if (back.val >= 0) fuzz::Call("background_delete", {back});
    return 0;
}
