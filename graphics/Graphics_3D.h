#pragma once
// 3D mode: the depth of 2D drawing, cameras, the world transform and its
// stack, lights and the ambient colour, user primitives of up to 32001
// vertices with normals and texture coordinates, and the solid shapes (block,
// cylinder, cone, ellipsoid, wall, floor).
//
// Every operation that reaches the device does nothing without one; the
// transform stack and the primitive under construction are kept here and work
// without a device. Angles are degrees and turn as rotations by
// -angle x pi / 180. Matrices are row-vector, left-handed (see
// Graphics_D3DX8). Main thread only.
#include <cstdint>

class CGraphicsRecorder;

// Whether 3D mode is on (z-buffer, alpha test, perspective views).
extern bool GR_3D_Mode;
// The z of every 2D vertex and quad: 0 outside 3D mode, -16000..16000 in it.
extern double GR_3D_Depth;
// While a model is being recorded, finished primitives go here instead of to
// the device (not owned).
extern CGraphicsRecorder* GR_3D_Recorder;

// A 3D vertex (format XYZ | NORMAL | DIFFUSE | TEX1, 36 bytes). The lowest
// bit of the colour tells where it came from: 0 the draw colour, 1 a colour
// given with the vertex.
struct GR_Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(GR_Vertex3D) == 36);
constexpr uint32_t GR_FVF_Vertex3D = 0x152;
constexpr int GR_3D_MaxVertices = 32001;
constexpr int GR_3D_StackSize = 1001;

// Mode and depth. SetMode answers true; a change also sets the perspective
// and hidden-surface settings to the new value, and while the mode is on the
// device lights, textures and fogs with its 3D program (Direct3D's model).
bool GR_3D_SetMode(bool on);
void GR_3D_SetDepth(double z);
// Clears the z-buffer of the viewport in 3D mode; nothing otherwise.
void GR_3D_ClearDepthBuffer();

// Cameras. SetProjection sets only the view (look-at); the others set view
// and projection.
void GR_3D_SetProjection(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto, double xup,
                         double yup, double zup);
void GR_3D_SetProjectionExt(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto, double xup,
                            double yup, double zup, double angle, double aspect, double znear, double zfar);
// The room rectangle (x, y, w, h) turned by angle, seen orthographically from
// z -16000, or in perspective from z -w.
void GR_3D_SetProjectionOrtho(double x, double y, double w, double h, double angle);
void GR_3D_SetProjectionPerspective(double x, double y, double w, double h, double angle);

// World transform: Set replaces it, Add applies a further transform after it.
void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(double x, double y, double z);
void GR_3D_TransformSetScaling(double xs, double ys, double zs);
void GR_3D_TransformSetRotationX(double angle);
void GR_3D_TransformSetRotationY(double angle);
void GR_3D_TransformSetRotationZ(double angle);
void GR_3D_TransformSetRotationAxis(double xa, double ya, double za, double angle);
void GR_3D_TransformAddTranslation(double x, double y, double z);
void GR_3D_TransformAddScaling(double xs, double ys, double zs);
void GR_3D_TransformAddRotationX(double angle);
void GR_3D_TransformAddRotationY(double angle);
void GR_3D_TransformAddRotationZ(double angle);
void GR_3D_TransformAddRotationAxis(double xa, double ya, double za, double angle);

// The stack of 1001 world matrices. Push answers false when full; Pop, Top
// and Discard false when empty (the world matrix then stays).
void GR_3D_TransformStackClear();
bool GR_3D_TransformStackEmpty();
bool GR_3D_TransformStackPush();
bool GR_3D_TransformStackPop();
bool GR_3D_TransformStackTop();
bool GR_3D_TransformStackDiscard();

// Lights. Colours are TColor (0x00BBGGRR).
void GR_3D_LightDefineAmbient(uint32_t color);
void GR_3D_LightDefineDirection(int ind, uint32_t color, double dx, double dy, double dz);
void GR_3D_LightDefinePoint(int ind, uint32_t color, double x, double y, double z, double range);
void GR_3D_LightEnable(int ind, bool on);

// A device reset forgets the world transform, the lights, the material and
// the ambient colour. Keep reads the world transform before the reset;
// Restore, after it, sets all four again as they were.
// A new device starts without lights: Forget drops what was kept of the old one.
void GR_3D_KeepDeviceState();
void GR_3D_RestoreDeviceState();
void GR_3D_ForgetDeviceState();

// Primitives: kind 1..6 (point list .. triangle fan), texture id or -1.
// Vertices past the 32001st are ignored.
void GR_3D_PrimitiveBegin(int kind, int texture);
void GR_3D_Vertex(double x, double y, double z);
void GR_3D_VertexColor(double x, double y, double z, uint32_t color, double alpha);
void GR_3D_VertexTexture(double x, double y, double z, double u, double v);
void GR_3D_VertexTextureColor(double x, double y, double z, double u, double v, uint32_t color, double alpha);
void GR_3D_VertexNormal(double x, double y, double z, double nx, double ny, double nz);
void GR_3D_VertexNormalColor(double x, double y, double z, double nx, double ny, double nz, uint32_t color,
                             double alpha);
void GR_3D_VertexNormalTexture(double x, double y, double z, double nx, double ny, double nz, double u, double v);
void GR_3D_VertexNormalTextureColor(double x, double y, double z, double nx, double ny, double nz, double u, double v,
                                    uint32_t color, double alpha);
void GR_3D_PrimitiveEnd();
// The primitive under construction (for tests and the recorder).
int GR_3D_PrimitiveCount();
const GR_Vertex3D* GR_3D_PrimitiveVertices();

// Solid shapes in the draw colour; the texture repeats hrepeat times across
// and vrepeat times down each face. Steps are clamped to 3..128. Texture
// repeat is on while a shape is drawn and restored afterwards.
void GR_3D_DrawBlock(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                     double vrepeat);
void GR_3D_DrawCylinder(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                        double vrepeat, bool closed, int steps);
void GR_3D_DrawCone(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                    double vrepeat, bool closed, int steps);
void GR_3D_DrawEllipsoid(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                         double vrepeat, int steps);
void GR_3D_DrawWall(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                    double vrepeat);
void GR_3D_DrawFloor(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                     double vrepeat);
