// The room's drawing of many instances (depth order with ties in instance
// order, frame index rounding and wrapping, a texture per frame, scale,
// turn, blend colour and alpha, invisible and marked instances) against the
// same sprites drawn one by one: each quad built here from the drawing rules,
// sent alone and drawn at once. Both pictures must match exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Window.h"
#include "platform/gl/GL_Device.h"
#include "tests/graphics/Graphics_TestDevice.h"
#include "tests/support/Test_Reset.h"

namespace {

uint32_t g_seed = 4321;
double Random(double n) {
    // The state advances as a 32-bit linear congruential sequence with unsigned wraparound, then
    // scales to [0, n). The fixed seed makes every run build the same scene.
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<double>(g_seed) / 4294967296.0 * n;
}
// A random multiple of 1/8 below n: exact in floats, so both ways round alike.
double Eighths(double n) { return std::floor(Random(n * 8)) / 8; }

class RoomDrawTest : public GraphicsDeviceTest {
protected:
    void SetUp() override {
        GraphicsDeviceTest::SetUp();
        // Stops if the device could not be made, since the room and globals below would be of no
        // use.
        if (HasFatalFailure()) return;
        Run_CursorSprite = -1;
        room_ = std::make_unique<CRoom>();
        room_->r_showcolor = false;
        Run_CurrentRoom = room_.get();
    }
    void TearDown() override {
        // The global pointer is cleared before the room is freed, so it never points at a
        // destroyed room.
        Run_CurrentRoom = nullptr;
        room_.reset();
        testrun::ResetRuntime();
        GraphicsDeviceTest::TearDown();
    }

    // A sprite of `frames` frames of w x h, each frame its own pattern.
    static int AddSprite(int frames, int w, int h, int xo, int yo) {
        const int s = Sprite_AddEmpty();
        CSprite* spr = Sprite_Get(s);
        for (int f = 0; f < frames; ++f) {
            TBitmap32 bm(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Alpha is 0, 0x90 or 0xFF by position, so each frame mixes transparent,
                    // half-covered and opaque pixels. Red, green and blue vary with x, y and the
                    // frame, so a wrong frame, offset or texture coordinate changes the picture.
                    const uint32_t a = (x + y + f) % 5 == 0 ? 0x00u : (x * 7 + f * 50) % 2 ? 0xFFu : 0x90u;
                    bm.SetPixel(x, y,
                                a << 24 | uint32_t((x * 40 + f * 90) & 255) << 16 |
                                    uint32_t((y * 30 + f * 60) & 255) << 8 | uint32_t(f * 80 & 255));
                }
            spr->AppendFrame(std::move(bm));
        }
        spr->SetXOrigin(xo);
        spr->SetYOrigin(yo);
        // Runs after the frames and origins are set.
        spr->InitTexture();
        return s;
    }

    // One instance's sprite drawn as the drawing rules describe it, alone.
    static void DrawOne(const CInstance& inst) {
        const CSprite* spr = Sprite_Get(inst.i_spriteindex);
        // Instances given sprite 3 (no frames) or 999 (no sprite) draw nothing.
        if (!spr || spr->Count() == 0) return;
        const int64_t n = spr->Count(), img = static_cast<int64_t>(std::floor(inst.i_imageindex));
        // Frames wrap from the floored index, e.g. with 3 frames, -1.125 floors to -2 and gives
        // ((-2 % 3) + 3) % 3 = 1.
        const int id = spr->GetTexture(((img % n) + n) % n);
        ASSERT_TRUE(GR_Texture_Exists(id));
        const RTexture& t = GR_Textures[static_cast<std::size_t>(id)];
        const double a = std::nearbyint(std::clamp(inst.i_imagealpha, 0.0, 1.0) * 255);
        const uint32_t c = static_cast<uint32_t>(inst.i_imageblend);
        // Alpha is clamped to [0, 1], scaled by 255 and rounded to the nearest integer. The blend
        // value keeps red in its low byte, so the bytes are swapped into ARGB order with red at
        // bits 16–23.
        const uint32_t argb = static_cast<uint32_t>(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        // The edges are measured from the scaled origin minus half a pixel. For scale 1, origin 8
        // and width 16, left is -8.5 and right is 7.5. A scale of -1.5 mirrors: left is 11.5 and
        // right is -12.5.
        const double left = -inst.i_imagescalex * spr->XOrigin() - 0.5, right = t.w * inst.i_imagescalex + left;
        const double top = -inst.i_imagescaley * spr->YOrigin() - 0.5, bottom = t.h * inst.i_imagescaley + top;
        const double angle = inst.i_imageangle * M_PI / 180;
        const double dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
        // The frame's place on its texture page, or its own texture.
        TD3DTexture* tex = GR_Texture_Get(id);
        // By default the UVs cover the used w × h part of the frame's own wt × ht texture. A frame
        // with one piece instead lies on a shared page at (tx, ty), scaled by su and sv.
        double ul = 0, vt = 0, ur = double(t.w) / t.wt, vb = double(t.h) / t.ht;
        if (t.pieces.size() == 1) {
            const RTexturePiece& pc = t.pieces[0];
            tex = pc.tex.get();
            ul = pc.tx * pc.su, vt = pc.ty * pc.sv, ur = (pc.tx + t.w) * pc.su, vb = (pc.ty + t.h) * pc.sv;
        }
        const double u[4] = {ul, ur, ur, ul}, v[4] = {vt, vt, vb, vb};
        GR_VertexTexture q[4];
        for (int k = 0; k < 4; ++k) {
            double px = inst.i_x + dx[k], py = inst.i_y + dy[k];
            // Angles under 0.001 radians are not turned; the 0.02 degrees used for kind 2 is about
            // 0.00035 radians, so those quads stay axis-aligned.
            if (std::fabs(angle) >= 0.001) {
                px = inst.i_x + dx[k] * std::cos(angle) + dy[k] * std::sin(angle);
                py = inst.i_y - dx[k] * std::sin(angle) + dy[k] * std::cos(angle);
            }
            q[k] = {float(px), float(py), 0.0f, argb, float(u[k]), float(v[k])};
        }
        TD3DDevice* dev = GR_D3D_Device.get();
        // Clamping stops edge texels from wrapping round to the opposite side of the texture.
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetTexture(0, tex);
        dev->SetVertexShader(GR_FVF_VertexTexture);
        // Four fan vertices form two triangles. The flush sends each sprite alone before the next.
        dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof q[0]);
        dev->Flush();
    }

    std::unique_ptr<CRoom> room_;
};

TEST_F(RoomDrawTest, ManySpritesMatchTheSameDrawnOneByOne) {
    const int sprites[] = {AddSprite(3, 16, 12, 8, 6), AddSprite(4, 9, 20, 0, 19), AddSprite(1, 24, 24, 12, 12),
                           Sprite_AddEmpty(), 999};
    // Repeated depths create ties, which must keep instance order.
    const double depths[] = {-5, 0, 0, 3, 10, 10, 10, 250};
    for (int i = 0; i < 600; ++i) {
        CInstance* inst = room_->AddInstance(Eighths(640), Eighths(480), 0);
        inst->i_spriteindex = sprites[i % 23 == 0 ? 3 + i % 2 : static_cast<int>(Random(3))];
        inst->i_depth = depths[static_cast<int>(Random(8))];
        inst->i_imageindex = Eighths(14) - 5;  // fractional and negative frames
        const int kind = static_cast<int>(Random(4));
        if (kind > 0) {  // kind 0 keeps the plain sprite
            // Kind 1 scales without turning, kind 2 turns by less than the threshold at full
            // alpha, and kind 3 mirrors in x at any angle in [-360, 360).
            inst->i_imagescalex = kind == 3 ? -1.5 : Eighths(2) + 0.25;
            inst->i_imagescaley = kind == 3 ? 0.75 : Eighths(2) + 0.25;
            inst->i_imageangle = kind == 1 ? 0 : kind == 2 ? 0.02 : Random(720) - 360;
            inst->i_imageblend = static_cast<int32_t>(Random(16777216));
            inst->i_imagealpha = kind == 2 ? 1 : Eighths(1.25);
        }
        // Every 17th instance is invisible and every 29th is marked; the reference pass below
        // skips both.
        inst->i_visible = i % 17 != 0;
        inst->i_marked = i % 29 == 0;
    }
    room_->SortInstances();
    std::vector<const CInstance*> order;
    for (int i = 0; i < room_->Number(); ++i) order.push_back(room_->Instance(i));
    ASSERT_TRUE(std::is_sorted(order.begin(), order.end(), [](const CInstance* a, const CInstance* b) {
        return a->i_depth > b->i_depth || (a->i_depth == b->i_depth && a->i_id < b->i_id);
    })) << "larger depth first, ties in creation order";

    for (int mode : {0, 1}) {  // normal and additive blending
        GR_D3D_Set_Blend_Mode(mode);
        // The clear colour 0x402010 is compared below as 0x102040, its byte order in the captured
        // pixels.
        GR_Draw_Clear(0x402010);
        Room_DrawView(0, 0, 640, 480);
        auto fast = GR_D3D_Capture_Screen();
        GR_Draw_Clear(0x402010);
        for (const CInstance* inst : order)
            if (!inst->i_marked && inst->i_visible) DrawOne(*inst);
        auto ref = GR_D3D_Capture_Screen();
        ASSERT_TRUE(fast && ref);
        int differ = 0, drawn = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Only the low 24 bits are compared. drawn counts pixels the reference changed
                // from the backdrop, and only the first five mismatches are reported.
                if ((ref->At(x, y) & 0xFFFFFF) != 0x102040) ++drawn;
                if ((fast->At(x, y) & 0xFFFFFF) != (ref->At(x, y) & 0xFFFFFF) && ++differ <= 5)
                    ADD_FAILURE() << "mode " << mode << " (" << x << ", " << y << "): " << std::hex << fast->At(x, y)
                                  << " against " << ref->At(x, y);
            }
        EXPECT_EQ(differ, 0) << "mode " << mode;
        EXPECT_GT(drawn, 100000) << "the scene covers most of the region";
    }
}

}  // namespace
