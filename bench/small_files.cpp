// Small image files that claim to be huge, each loaded as sprite_add loads it
// (reader, frames, masks, textures), in a process of its own: the time it
// takes and the peak memory of that process (VmHWM, after the device is up).
// Each should stay well within a second and 200 MB, refused or not.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bench_Common.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "tests/support/Test_SmallFiles.h"

namespace {

void LoadInChild(const std::string& label, const std::string& path) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        TGameWindow* form = GR_Window_MakeForm();
        GR_Window_Init(form);
        const bool device = GR_D3D_Init(form, 640, 480, false);
        const double before = Bench_PeakMB();
        const auto start = std::chrono::steady_clock::now();
        CSprite sprite;
        const bool loaded = sprite.LoadFromFile(path, 1, false, false, 0, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-44s %8zu bytes: %s in %.3f s, peak %.0f MB (%.0f MB before)%s\n", label.c_str(),
                    static_cast<std::size_t>(std::filesystem::file_size(path)), loaded ? "loaded" : "refused", seconds,
                    Bench_PeakMB(), before, device ? "" : " [no device]");
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

std::string Write(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench-small-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    LoadInChild("PNG, text chunk declaring 1.4 GB", Write(dir, "text.png", smallfiles::PngHugeTextChunk()));
    LoadInChild("BMP, RLE8 declaring 8192 x 8192", Write(dir, "rle.bmp", smallfiles::Rle8Huge()));
    LoadInChild("PNG, 1 x 1 with text inflating to 256 MB",
                Write(dir, "bomb.png", smallfiles::PngWithTextBomb(std::size_t(256) << 20)));
    std::filesystem::remove_all(dir);
    return 0;
}
