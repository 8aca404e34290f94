// Loading a game whose block holds about 50 MB of compressed items (scripts
// with large texts), against plain zlib inflation of the same items.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <zlib.h>

#include "Bench_Common.h"
#include "core/Runner_Form.h"
#include "core/Support_Numbers.h"
#include "core/Support_Scramble.h"
#include "core/Support_Stream.h"
#include "platform/Platform_Memory.h"
#include "script/Script_Main.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// Converts a steady_clock duration to seconds as a double, so 1,500 ms becomes 1.5.
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    Memory_KeepHeap();  // as the runner's start-up does
    // BENCH_MB megabytes shifted left by 20 gives bytes, so the default 50 gives 52,428,800. The
    // loop below adds items until the compressed total reaches at least this.
    const std::size_t kTarget = std::size_t(EnvInt("BENCH_MB", 50)) << 20;
    // Each script text is 262,144 characters.
    const std::size_t kItemText = 256 << 10;
    uint32_t seed = 12345;
    JValue game;
    game.kind = JValue::Kind::Object;
    JValue scripts;
    scripts.kind = JValue::Kind::Array;
    std::vector<std::vector<uint8_t>> packedItems;  // the same items, compressed alone
    std::vector<std::size_t> plainSizes;
    std::size_t packedTotal = 0;
    while (packedTotal < kTarget) {
        std::string text(kItemText, ' ');
        for (char& c : text) {
            // A linear congruential step. Bits 16 to 19 of the seed pick one of the 16 letters, so
            // the text compresses but not trivially.
            seed = seed * 1103515245u + 12345u;
            c = "etaoinshrdlucmfw"[(seed >> 16) & 15];
        }
        JValue item;
        item.kind = JValue::Kind::Object;
        JValue name, code;
        name.kind = code.kind = JValue::Kind::String;
        name.text = "scr_" + std::to_string(scripts.items.size());
        code.text = text;
        item.members = {{"name", name}, {"code", code}};
        scripts.items.push_back(item);

        CStream plain;  // what the item holds: exists, name, record
        plain.WriteBoolean(true);
        plain.WriteString(name.text);
        plain.WriteInteger(kVersionScript);
        plain.WriteString(text);
        // Each item is deflated on its own. Its uncompressed size is kept so that the inflation
        // loop can size its output buffer exactly.
        packedItems.push_back(CStream::Deflate(plain.Data(), plain.Bytes().size()));
        plainSizes.push_back(plain.Bytes().size());
        packedTotal += packedItems.back().size();
    }
    JValue order;
    order.kind = JValue::Kind::Array;
    JValue zero;
    zero.kind = JValue::Kind::Number;
    order.items.push_back(zero);
    game.members = {{"scripts", scripts}, {"room_order", order}};

    std::vector<uint8_t> content = Gamepack_BuildContent(game, ".");
    std::vector<uint8_t> file(4096, 0x7F);
    // The container is built for the offset file.size(), which is 4096, and the insert below
    // places it at that offset after the 0x7F prefix.
    std::vector<uint8_t> block = Scramble_MakeContainer(content, file.size());
    file.insert(file.end(), block.begin(), block.end());
    std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_load_game.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    auto t0 = std::chrono::steady_clock::now();
    // Only the runner's load falls between t0 and t1. Building the data and deleting the file are
    // outside the timing.
    bool ok = Runner_LoadGameData(path.string());
    auto t1 = std::chrono::steady_clock::now();
    std::filesystem::remove(path);
    // The load counts as good only if it succeeds and yields one script per packed item.
    if (!ok || Script_Count() != static_cast<int>(packedItems.size())) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    Script_ClearAll();

    std::vector<uint8_t> out;
    auto t2 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < packedItems.size(); ++i) {
        // uncompress needs an output buffer at least as large as the item's plain bytes. Any
        // result other than Z_OK, including a buffer that is too small, ends the run with 1.
        out.resize(plainSizes[i]);
        uLongf len = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &len, packedItems[i].data(), static_cast<uLong>(packedItems[i].size())) != Z_OK)
            return 1;
    }
    auto t3 = std::chrono::steady_clock::now();

    // The ratio load / inflation shows how many times longer the full load takes than inflating
    // the same items alone.
    double load = Seconds(t1 - t0), inflate = Seconds(t3 - t2);
    std::printf("game block: %zu items, %.1f MB compressed, %.1f MB file\n", packedItems.size(),
                packedTotal / 1048576.0, file.size() / 1048576.0);
    std::printf("runner load (read file, unscramble, check, read sections): %.3f s\n", load);
    std::printf("plain zlib inflation of the same items:                  %.3f s\n", inflate);
    std::printf("ratio load / inflation: %.2f\n", load / inflate);
    return 0;
}
