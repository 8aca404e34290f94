#pragma once
// The graphics family's test world: the family's rows registered, the game
// window and a device made as start-up makes them inside an open scene, and
// a script world to run code in; Run runs code and captures the region.
// (The platform's window header is left out: the script world brings the
// form header, and the two do not go together.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Color.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Bitmap.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"

inline void RegisterGraphicsFamily() {
    Function_Clear();
    Function_Graphics_Register();
}

// Forgets the last report, so that the next one is recorded (headless, the
// error form answers Abort, and an abort drops later reports).
inline void ClearReport() { Error_Reset(false); }

class GraphicsDraw : public ::testing::Test {
protected:
    void SetUp() override {
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form);
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_Draw_SetAlpha(1.0);
        GR_Draw_SetColor(0);
        GR_D3D_Set_Blend_Mode(0);
        GR_D3D_Set_Interpolation(false);
        GR_Draw_Clear(0);
        RegisterGraphicsFamily();
        GR_Draw_SetCirclePrecision(24);
        world_ = std::make_unique<ScriptWorld>();
    }
    void TearDown() override {
        world_.reset();
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    // Runs code as `self` (the throwaway instance when null), then captures.
    void Run(const std::string& code, CInstance* self = nullptr) {
        auto res = world_->Run(code, self);
        ASSERT_TRUE(res.ok) << code << ": " << res.error;
        shot_ = GR_D3D_Capture_Screen();
        ASSERT_TRUE(shot_);
    }
    // TColor of the last capture at (x, y).
    uint32_t At(int x, int y) const { return GR_ARGBToColor(shot_->At(x, y)); }
    std::unique_ptr<ScriptWorld> world_;
    std::unique_ptr<TBitmap> shot_;
};
