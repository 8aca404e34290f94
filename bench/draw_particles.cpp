// Particle systems updated and drawn every frame into a 640 x 480 drawing
// region, against LÖVE's particle systems on the same scene
// (bench/draw_particles/main.lua) in the same run, both timed from a
// finished frame to a finished frame: an emitter streams 75 particles per
// step (about 7,500 live), each living 80 to 120 steps, moving at 0.5 to 2
// pixels per step in any direction, turning from white to yellow and fading
// out. Scenes: the pixel and flare shapes and a 32 x 32 sprite, at sizes 1
// and 0.2, blended normally and additively. Prints both rates, both main
// threads' processor time per frame and the ratios. BENCH_WARMUP,
// BENCH_FRAMES and BENCH_ROUNDS change the measured frames; BENCH_SCENE
// (for example "flare 0.2 additive") runs the scenes whose name holds it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Bench_Frames.h"
#include "core/Support_Various.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Sprite_Main.h"
#include "particles/Particle_Main.h"

namespace {

constexpr int kShapePixel = 0, kShapeFlare = 8;

struct RScene {
    std::string name;
    int shape;  // -1: the sprite
    double size;
    bool additive;
};

// The 32 x 32 sprite of bench/draw_sprites: a disc fading to its rim.
TBitmap32 Disc() {
    TBitmap32 frame(32, 32);
    auto byte = [](double v) { return static_cast<uint32_t>(std::nearbyint(v * 255)); };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy) / 16;
            frame.SetPixel(x, y, byte(std::max(0.0, 1 - d)) << 24 | byte(x / 31.0) << 16 | byte(y / 31.0) << 8 | 0x80);
        }
    return frame;
}

// The scene's image as a PNG file for LÖVE.
std::string ImageFile(const RScene& scene, const std::filesystem::path& dir) {
    const std::string path = (dir / ("shape_" + std::to_string(scene.shape) + ".png")).string();
    if (scene.shape < 0) Disc().SaveToImageFile(path);
    else Particle_ShapeSprite(scene.shape)->Frame(0)->SaveToImageFile(path);
    return path;
}

RFrameRate OurRate(const RScene& scene, int warmup, int frames, const std::filesystem::path& dir, std::string& image) {
    if (!Bench_OpenWindow()) return {};
    Random_Seed = 12345;
    const int ps = ParticleSystem_Create();  // also builds the shape sprites
    const int t = ParticleType_Create();
    if (scene.shape < 0) {
        const int s = Sprite_AddEmpty();
        Sprite_Get(s)->AppendFrame(Disc());
        Sprite_Get(s)->SetXOrigin(16);
        Sprite_Get(s)->SetYOrigin(16);
        Sprite_Get(s)->InitTexture();
        ParticleType_SetSprite(t, s, false, false, false);
    } else {
        ParticleType_SetShape(t, scene.shape);
    }
    ParticleType_SetSize(t, scene.size, scene.size, 0, 0);
    ParticleType_SetLife(t, 80, 120);
    ParticleType_SetSpeed(t, 0.5, 2, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetColor2(t, 0xFFFFFF, 0x00FFFF);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetBlend(t, scene.additive);
    const int e = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, e, 120, 520, 90, 390, 0, 0);
    ParticleEmitter_SetStream(ps, e, t, 75);
    for (int i = 0; i < 120; ++i) ParticleSystem_Update(ps);  // the steady population
    const RFrameRate rate = Bench_Frames(warmup, frames, [&](int) {
        GR_Draw_Clear(0);
        ParticleSystem_Update(ps);
        ParticleSystem_Draw(ps);
    });
    std::printf("  %s: %d live particles\n", scene.name.c_str(), ParticleSystem_ParticleCount(ps));
    image = ImageFile(scene, dir);
    Particle_FreeAll();  // the shape sprites too: their textures go with the device
    Sprite_ClearAll();
    Bench_CloseWindow();
    return rate;
}

}  // namespace

int main() {
    const int warmup = EnvInt("BENCH_WARMUP", 10), frames = EnvInt("BENCH_FRAMES", 100),
              rounds = EnvInt("BENCH_ROUNDS", 2);
    const char* only = std::getenv("BENCH_SCENE");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_draw_particles";
    std::filesystem::create_directories(dir);
    std::printf("draw_particles: about 7,500 live particles updated and drawn per frame, 640x480, %d frames "
                "measured, best of %d\n",
                frames, rounds);
    for (const auto& [shapeName, shape] : {std::pair{"pixel", kShapePixel}, {"flare", kShapeFlare}, {"sprite", -1}})
        for (double size : {1.0, 0.2})
            for (bool additive : {false, true}) {
                char name[64];
                std::snprintf(name, sizeof name, "%s %g %s", shapeName, size, additive ? "additive" : "normal");
                const RScene scene{name, shape, size, additive};
                if (only && scene.name.find(only) == std::string::npos) continue;
                RFrameRate ours, love;
                for (int r = 1; r <= rounds; ++r) {
                    std::string image;
                    const RFrameRate o = OurRate(scene, warmup, frames, dir, image);
                    char env[512];
                    std::snprintf(env, sizeof env,
                                  "BENCH_WARMUP=%d BENCH_FRAMES=%d BENCH_IMAGE='%s' BENCH_SIZE=%g "
                                  "BENCH_BLEND=%s",
                                  warmup, frames, image.c_str(), size, additive ? "add" : "alpha");
                    Bench_Round(r, o, Bench_Love(env, "draw_particles"), ours, love);
                }
                Bench_Summary("draw_particles " + scene.name, ours, love);
            }
    std::filesystem::remove_all(dir);
    return 0;
}
