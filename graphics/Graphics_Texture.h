#pragma once
// The texture table: every image the engine draws lives in a device texture
// named by its index (the texture id). Sprites, backgrounds and font atlases
// make textures here from 32-bit pixels; surfaces make render-target
// textures. Also the textured quads through which every sprite, background,
// surface and glyph is drawn.
//
// A new texture takes the lowest free slot, else the table grows by one; the
// table never shrinks. Pixels are 0xAARRGGBB, rows from the top (TBitmap32's
// layout). Drawing with an id that does not exist draws nothing. Quad corners
// are shifted by -0.5 so that texels fall on pixel centres; their z is the
// current depth (GR_3D_Depth). Colours are TColor (0x00BBGGRR) with an alpha
// 0..1. Angles in radians.
#include <cstdint>
#include <memory>
#include <vector>

class TD3DTexture;
class TD3DSurface;
class TBitmap32;

// One slot of the table.
struct RTexture {
    std::unique_ptr<TD3DTexture> tex;
    int w = 0, h = 0;    // the image size asked for
    int wt = 0, ht = 0;  // the texture's real size (at least w, h)
    bool used = false;
};

// The vertex of every quad and textured primitive (format XYZ | DIFFUSE | TEX1).
struct GR_VertexTexture {
    float x, y, z;
    uint32_t color;  // 0xAARRGGBB
    float u, v;
};
constexpr uint32_t GR_FVF_VertexTexture = 0x142;

// The table itself (slot index = id).
extern std::vector<RTexture> GR_Textures;

int GR_Texture_Create(int w, int h, bool renderTarget);
// Copies a w x h image (the slot's size) into the texture; where the texture
// is larger, one more column and row repeat the image's edge.
bool GR_Texture_SetData(int id, const uint32_t* pixels);
// A managed texture of the bitmap's size with its pixels; -1 for a null or
// empty bitmap or a failure.
int GR_Texture_CreateFromBitmap(const TBitmap32* bitmap);
// The same from raw pixels (w x h of them).
int GR_Texture_CreateFromPixels(int w, int h, const uint32_t* pixels);
// White pixels with the given alpha bytes (w x h of them): font atlases.
int GR_Texture_CreateFromAlpha(int w, int h, const uint8_t* alpha);
void GR_Texture_ClearAll();
bool GR_Texture_Exists(int id);
void GR_Texture_Free(int id);
// The part of the u (v) range the image fills: w / wt (h / ht); 1 for a bad id.
double GR_Texture_GetWidth(int id);
double GR_Texture_GetHeight(int id);
void GR_Texture_Preload(int id);
void GR_Texture_SetPriority(int id, int priority);
// Sets stage 0 to the texture, or none for an id that does not exist.
void GR_Texture_Set(int id);
// The texture's level-0 surface, or null.
TD3DSurface* GR_Texture_GetSurface(int id);
// The device texture of an id, or null.
TD3DTexture* GR_Texture_Get(int id);

void GR_Texture_DrawSimple(int id, double x, double y);
void GR_Texture_Draw(int id, uint32_t color, double xorig, double yorig, double x, double y, double xscale,
                     double yscale, double angle, double alpha);
void GR_Texture_DrawPart(int id, uint32_t color, double left, double top, double width, double height, double x,
                         double y, double xscale, double yscale, double angle, double alpha);
// Corner colours: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
void GR_Texture_DrawGeneral(int id, uint32_t c1, uint32_t c2, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle, uint32_t c3, uint32_t c4,
                            double alpha);
// The whole image on the corners top-left, top-right, bottom-right, bottom-left.
void GR_Texture_DrawPos(int id, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double alpha);
void GR_Texture_DrawTiled(int id, bool htiled, bool vtiled, double xorig, double yorig, double x, double y,
                          double xscale, double yscale, double areaLeft, double areaTop, double areaWidth,
                          double areaHeight, uint32_t color, double alpha);

// Lower primitives; colours here are 0xAARRGGBB.
void GR_Texture_DrawQuad(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double ul,
                         double vt, double ur, double vb);
void GR_Texture_DrawQuadPos(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double x3,
                            double y3, double x4, double y4, double ul, double vt, double ur, double vb);
void GR_Texture_DrawQuadColors(TD3DTexture* tex, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double x1,
                               double y1, double x2, double y2, double x3, double y3, double x4, double y4, double ul,
                               double vt, double ur, double vb);
