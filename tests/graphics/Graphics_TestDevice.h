#pragma once
// A fixture with the game window and a device made as start-up makes them,
// inside an open scene, for pixel tests that read the drawing region back.
#include <gtest/gtest.h>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Window.h"
#include "platform/gl/GL_Device.h"

class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form && form->Valid());
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 640, 480, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        GR_Draw_SetAlpha(1.0);
        GR_Draw_SetColor(0);
        GR_D3D_Set_Blend_Mode(0);
        GR_Draw_Clear(0);
    }
    void TearDown() override {
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    // TColor (0x00BBGGRR) at region (x, y).
    static uint32_t Px(int x, int y) { return GR_D3D_Get_Pixel(x, y); }
};
