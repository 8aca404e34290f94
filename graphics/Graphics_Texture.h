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
//
// Pages. Images made while pages are open (GR_Texture_BeginPages to the
// matching GR_Texture_EndPages) share device textures, the pages, where they
// fit: each keeps its id, size and coordinates, and lies on its page inside
// a border of one texel that repeats its edge, so that it draws, filtered or
// not, as with a texture of its own; the quads of different images of one
// page go to the device as one draw. An image longer than the largest
// texture lies on several textures, each holding a part with a border of
// the neighbouring texels, and its quads are cut at the seams. Where an
// image's own coordinates 0..1 must reach the device (primitives, models, a
// texture's surface), the image gets a texture of its own on demand: a copy
// from its page, or for an image longer than the largest texture a copy
// scaled down to fit. Pages are invisible to the game: they take no ids.
#include <cstdint>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

class TD3DTexture;
class TD3DSurface;
class TBitmap32;

// A part of an image on a device texture (a page, or one of the textures of
// an image longer than a texture).
struct RTexturePiece {
    std::shared_ptr<TD3DTexture> tex;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the part of the image, in image pixels
    int tx = 0, ty = 0;                  // the texel that holds image pixel (x0, y0)
    double su = 1, sv = 1;               // 1 / the texture's width and height
};

// One slot of the table.
struct RTexture {
    std::unique_ptr<TD3DTexture> tex;  // its own texture; null while only its pieces hold it
    int w = 0, h = 0;                  // the image size asked for
    int wt = 0, ht = 0;                // the size of its own texture (at least w, h)
    bool used = false;
    std::vector<RTexturePiece> pieces;  // one on a page, several for a long image, none for its own
    // The part of the image (in image pixels, x0 y0 x1 y1, x1 and y1 not
    // included) outside which every pixel is fully transparent, grown by a
    // pixel each way as filtering reaches that far; everything while the
    // pixels are not known here (render targets, textures handed out).
    int shown[4] = {0, 0, INT_MAX, INT_MAX};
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

// A texture of its own for an image of w x h (-1 when the device cannot make
// one that holds the whole image).
int GR_Texture_Create(int w, int h, bool renderTarget);
// Copies a w x h image (the slot's size) into the slot's own texture; where
// the texture is larger, one more column and row repeat the image's edge.
// False for a slot without a texture of its own.
bool GR_Texture_SetData(int id, const uint32_t* pixels);
// Replaces the w x h pixels at (x, y) of the texture of an image made whole
// (not cut into pieces) with `pixels` (rows w apart); from then on the whole
// image counts as shown.
bool GR_Texture_SetPart(int id, int x, int y, int w, int h, const uint32_t* pixels);
// A managed texture of the bitmap's size with its pixels; -1 for a null or
// empty bitmap or a failure.
int GR_Texture_CreateFromBitmap(const TBitmap32* bitmap);
// The same from raw pixels (w x h of them). While pages are open the pixels
// must stay as they are until the pages are closed.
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
// The image's own device texture (made on demand), or null.
TD3DTexture* GR_Texture_Get(int id);

// Opens pages (calls nest): images made until the matching close share
// pages where they fit. The outermost close makes the pages and fills the
// images' slots; until then those ids exist but draw nothing.
void GR_Texture_BeginPages();
void GR_Texture_EndPages();
// Pages open for the lifetime of the object.
class GR_TexturePages {
public:
    GR_TexturePages() { GR_Texture_BeginPages(); }
    ~GR_TexturePages() { GR_Texture_EndPages(); }
    GR_TexturePages(const GR_TexturePages&) = delete;
    GR_TexturePages& operator=(const GR_TexturePages&) = delete;
};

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

// Many draws of whole images exactly as GR_Texture_Draw makes them (the
// particles of a system), each image worked out once: the part of it that
// shows and its place on its texture. A prepared image holds while the
// device's states, the run of quads and the image stay as they are.
struct GR_TextureImage {
    int id = -1;
    int kind = 0;  // 0 draws nothing, 1 one quad on tex, 2 drawn by GR_Texture_Draw itself
    double w = 0, h = 0;
    bool cut = false;  // the quad is cut to s0..s1 along its top edge, u0..u1 down its left edge
    double s0 = 0, s1 = 1, u0 = 0, u1 = 1;
    TD3DTexture* tex = nullptr;
    double uv[4] = {};
};
void GR_Texture_PrepareImage(int id, GR_TextureImage& image);
// GR_Texture_Draw of the prepared image.
void GR_Texture_DrawImage(const GR_TextureImage& image, uint32_t color, double xorig, double yorig, double x, double y,
                          double xscale, double yscale, double angle, double alpha);

// For callers that lay out many quads of one image themselves: the device
// texture and the coordinates u0, v0, u1, v1 that show the part (l, t) to
// (r, b) of image id (in its pixels), exactly as GR_Texture_DrawPart's quads
// of one colour would take them; false when those quads would be cut (the
// part crosses the image's pieces or what shows of it).
bool GR_Texture_PartCoords(int id, double l, double t, double r, double b, TD3DTexture*& tex, double uv[4]);
// The vertex colour of a TColor and an alpha, as the quads above take it.
uint32_t GR_Texture_VertexColor(uint32_t color, double alpha);
// Sets the device up for quads of GR_VertexTexture on tex.
void GR_Texture_SetupQuads(TD3DTexture* tex);
// Between these, the quads drawn here gather in the device's run of quads
// (TD3DDevice::BeginQuadRun) and go into its batch per run of one texture,
// saving a call per quad. The caller changes no device state in between.
void GR_Texture_BeginQuadRun();
void GR_Texture_EndQuadRun();

// Whether a fully transparent texel leaves the target as it is under the
// device's present states (normal or additive blending of the texture's
// alpha, no depth written for it): quads may then leave out the parts of an
// image that show nothing.
bool GR_Texture_ClearShowsNothing();
// The part (x0, y0, x1, y1; x1 and y1 not included) of the w x h rectangle
// at (left, top) of an image of iw x ih pixels, `pixel(x, y)` giving alpha,
// outside which it is fully transparent, grown by a pixel each way (filtering
// reaches that far) and kept inside the rectangle, relative to it; x0 >= x1
// when nothing shows. The whole rectangle when it reaches outside the image.
template <class Alpha>
void GR_Texture_ShownPart(int iw, int ih, int left, int top, int w, int h, Alpha alpha, int out[4]) {
    out[0] = 0, out[1] = 0, out[2] = w, out[3] = h;
    if (w <= 0 || h <= 0 || left < 0 || top < 0 || left + w > iw || top + h > ih) return;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (alpha(left + x, top + y) != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = std::max(x0 - 1, 0), out[1] = std::max(y0 - 1, 0);
    out[2] = std::min(x1 + 2, w), out[3] = std::min(y1 + 2, h);
}

// Lower primitives on a device texture; colours here are 0xAARRGGBB.
void GR_Texture_DrawQuad(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double ul,
                         double vt, double ur, double vb);
void GR_Texture_DrawQuadPos(TD3DTexture* tex, uint32_t color, double x1, double y1, double x2, double y2, double x3,
                            double y3, double x4, double y4, double ul, double vt, double ur, double vb);
void GR_Texture_DrawQuadColors(TD3DTexture* tex, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double x1,
                               double y1, double x2, double y2, double x3, double y3, double x4, double y4, double ul,
                               double vt, double ur, double vb);
