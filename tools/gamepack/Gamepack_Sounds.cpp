// The sounds section of gamepack: each sound's file is stored whole in its
// record, with the kind, effects, volume, pan and preload flag.
#include <filesystem>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// Writes the record's fields in a fixed order. A given file is read whole through ctx.ReadAsset,
// and its extension and file name become the defaults for "extension" and "origname". For example,
// "snd/jump.wav" yields ".wav" and "jump.wav".
void SoundRecord(RPackContext& ctx, JObjectReader& r, CStream& record) {
    const int kind = r.Int("kind", 0, 0, 3);
    std::vector<uint8_t> data;
    std::string ext, orig;
    bool hasData = false;
    // A missing or null "file" writes false and no byte stream, and the extension and name default
    // to empty.
    if (const JValue* file = r.Get("file"); file && !file->IsNull()) {
        const std::string path = r.PathOf("file");
        const std::string name = Json_ToString(*file, path);
        data = ctx.ReadAsset(name, path);
        hasData = true;
        ext = std::filesystem::path(name).extension().string();
        orig = std::filesystem::path(name).filename().string();
    }
    ext = r.String("extension", ext);
    orig = r.String("origname", orig);
    record.WriteInteger(kVersionSound);
    record.WriteInteger(kind);
    record.WriteString(ext);
    record.WriteString(orig);
    record.WriteBoolean(hasData);
    if (hasData) {
        CStream bytes(std::move(data));
        record.WriteStream(bytes);
    }
    // effects is limited to 0 to 127, volume to 0 to 1 and pan to -1 to 1.
    record.WriteInteger(r.Int("effects", 0, 0, 127));
    record.WriteReal(r.Real("volume", 1.0, 0.0, 1.0));
    record.WriteReal(r.Real("pan", 0.0, -1.0, 1.0));
    record.WriteBoolean(r.Bool("preload", true));
}

}  // namespace

void Gamepack_WriteSounds(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "sounds", kVersionSection, SoundRecord);
}
