// Stand-alone sprite and background files through sprite_add_sprite and
// background_add_background on a device. The first byte's bit 0 stores the
// file's compressed body plain (so that changes reach the record); the rest
// is the file, tried as either kind.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "graphics/Background_Class.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Rect.h"
#include "tests/fuzz/Fuzz_Support.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// A two-frame sprite file and a background file, each stored and plain.
void WriteSeeds() {
    CSprite sprite;
    TBitmap32 frame(3, 2, 0xFF102030u);
    sprite.AppendFrame(frame);
    sprite.AppendFrame(TBitmap32(3, 2, 0x80FFFFFFu));
    CBackground back;
    back.SetBitmap(TBitmap32(5, 4, 0xFF00FF00u));
    for (bool plain : {false, true}) {
        CStream::PlainSubstreams = plain;
        const std::string path = fuzz::Folder() + "/seed";
        for (int kind = 0; kind < 2; ++kind) {
            if (kind == 0) Gamepack_WriteSpriteFile(path, sprite, 0, 10, true, 2, TRect{0, 0, 2, 1});
            else Gamepack_WriteBackgroundFile(path, back);
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> seed{static_cast<uint8_t>(plain ? 1 : 0)};
            seed.insert(seed.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fuzz::WriteSeed(std::string(kind == 0 ? "sprite" : "background") + (plain ? "-plain" : "-stored"), seed);
        }
    }
    CStream::PlainSubstreams = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzz::SeedsOnly([] {
        fuzz::StartDevice();
        WriteSeeds();
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fuzz::TInFolder in;
    fuzz::StartDevice();
    CStream::PlainSubstreams = (data[0] & 1) != 0;
    const std::string name = "resource.file";
    fuzz::PutFile(name, data + 1, size - 1);
    RValue sprite = fuzz::Call("sprite_add_sprite", {RValue(name)});
    RValue back = fuzz::Call("background_add_background", {RValue(name)});
    if (sprite.val >= 0) fuzz::Call("sprite_delete", {sprite});
    if (back.val >= 0) fuzz::Call("background_delete", {back});
    CStream::PlainSubstreams = false;
    return 0;
}
