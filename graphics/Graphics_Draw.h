#pragma once
// Untextured 2D shapes in room coordinates, the draw colour and alpha, the
// circle precision, clearing, and user-built primitives of up to 1001
// vertices (optionally textured). Every shape goes to the device at once, in
// the current projection and at the current depth (GR_3D_Depth).
//
// Colours: a TColor is 0x00BBGGRR; inside the engine a colour with alpha is
// 0xAARRGGBB. Rounding is to nearest, ties to even.
#include <cstdint>

// Shape vertex (format XYZ | DIFFUSE).
struct GR_VertexColor {
    float x, y, z;
    uint32_t color;  // 0xAARRGGBB
};
constexpr uint32_t GR_FVF_VertexColor = 0x42;

extern uint32_t GR_Draw_Color;  // 0xAARRGGBB, the draw alpha in the top byte
extern double GR_Draw_Alpha;
extern int GR_Draw_CirclePrecision;

// Colour helpers.
uint32_t GR_ColorToARGB(uint32_t color, double alpha);
uint32_t GR_SetARGBAlpha(uint32_t argb, double alpha);
uint32_t GR_ARGBToColor(uint32_t argb);
uint32_t GR_MergeColor(uint32_t c1, uint32_t c2, double f);

void GR_Draw_SetColor(uint32_t color);
void GR_Draw_SetAlpha(double alpha);
uint32_t GR_Draw_GetColor();
double GR_Draw_GetAlpha();
uint32_t GR_Draw_GetColorARGB();
// Clear the current viewport (target and z-buffer).
void GR_Draw_Clear(uint32_t color);
void GR_Draw_ClearAlpha(uint32_t color, double alpha);

void GR_Draw_Point(double x, double y);
void GR_Draw_PointColor(double x, double y, uint32_t c);
void GR_Draw_Line(double x1, double y1, double x2, double y2);
void GR_Draw_LineColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(double x1, double y1, double x2, double y2, double w);
void GR_Draw_LineWidthColor(double x1, double y1, double x2, double y2, double w, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline);
void GR_Draw_TriangleColor(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline);
void GR_Draw_Rectangle(double x1, double y1, double x2, double y2, bool outline);
// Colours at the sorted corners top-left, top-right, bottom-right, bottom-left.
void GR_Draw_RectangleColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, bool outline);
void GR_Draw_Circle(double x, double y, double r, bool outline);
void GR_Draw_CircleColor(double x, double y, double r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(double x1, double y1, double x2, double y2, bool outline);
void GR_Draw_EllipseColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_RoundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH, bool outline);
void GR_Draw_RoundRectColor(double x1, double y1, double x2, double y2, double cornerW, double cornerH, uint32_t c1,
                            uint32_t c2, bool outline);
// Workers; colours 0xAARRGGBB.
void GR_Draw_EllipseGeneral(uint32_t centre, uint32_t edge, bool outline, double x1, double y1, double x2, double y2);
void GR_Draw_RoundRectGeneral(uint32_t centre, uint32_t edge, bool outline, double left, double top, double right,
                              double bottom, double cornerW, double cornerH);
void GR_Draw_Arrow(double x1, double y1, double x2, double y2, double size);
void GR_Draw_Button(double x1, double y1, double x2, double y2, bool up);
void GR_Draw_Healthbar(double x1, double y1, double x2, double y2, double amount, uint32_t backColor, uint32_t minColor,
                       uint32_t midColor, uint32_t maxColor, int direction, bool showback, bool showborder);
// Clamped to 4..64 and rounded down to a multiple of 4.
void GR_Draw_SetCirclePrecision(int n);

// Primitives: kinds 1 point list .. 6 triangle fan; texture id -1 for none.
void GR_Draw_PrimitiveBegin(int kind, int texture);
void GR_Draw_Vertex(double x, double y);
void GR_Draw_VertexColor(double x, double y, uint32_t c, double alpha);
void GR_Draw_VertexTexture(double x, double y, double u, double v);
void GR_Draw_VertexTextureColor(double x, double y, double u, double v, uint32_t c, double alpha);
void GR_Draw_PrimitiveEnd();
