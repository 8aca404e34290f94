/*
 * Implements the 3D drawing calls on the global device: the mode switch and depth, cameras, the
 * world transform with a fixed-size stack, lights, immediate primitives and solid shapes. A
 * primitive is built in the one shared g_prim between GR_3D_PrimitiveBegin and GR_3D_PrimitiveEnd.
 * PrimitiveEnd records it into GR_3D_Recorder when one is set and otherwise draws it at once.
 * Every shape is made of such primitives, so shapes drawn while a recorder is set are recorded
 * too. Lights, the ambient colour and a kept world transform are copied here so that
 * GR_3D_RestoreDeviceState can reapply them after the device loses them.
 */
#include "graphics/Graphics_3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "platform/gl/GL_Device.h"

bool GR_3D_Mode = false;
double GR_3D_Depth = 0.0;
CGraphicsRecorder* GR_3D_Recorder = nullptr;

namespace {

// Saved world transforms. g_stackTop indexes the top entry, and -1 means empty.
std::array<D3DMATRIX, GR_3D_StackSize> g_stack;
int g_stackTop = -1;
// The last ambient colour asked for, kept even without a device so a restore can reapply it.
uint32_t g_ambient = 0;

// What the device forgets on a reset: the lights as defined and enabled, the
// material and ambient colour (once defined) and the world transform.
struct RLightState {
    D3DLIGHT8 light{};
    bool defined = false, enabled = false;
};
// Keyed by light index. An entry can be enabled without ever being defined.
std::map<int, RLightState> g_lights;
bool g_ambientDefined = false;
D3DMATRIX g_keptWorld;
bool g_worldKept = false;

struct RPrimitive {
    int kind = 0;
    int texture = -1;
    int count = 0;
    // Vertices past this capacity are dropped by AddVertex rather than stored.
    std::array<GR_Vertex3D, GR_3D_MaxVertices> verts;
};
RPrimitive g_prim;

float F(double v) { return static_cast<float>(v); }
// This converts degrees to radians with the sign reversed. For example, 90 becomes -pi/2, so
// positive angles turn the opposite way to the device's rotation functions.
float Radians(double angle) { return static_cast<float>(-angle * M_PI / 180.0); }

D3DMATRIX World() {
    D3DMATRIX m;
    // With no device, or when the device cannot report the world transform, the identity stands
    // in. Callers such as the stack push then store the identity.
    if (!GR_D3D_Device || D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_WORLD, &m))) GR_D3DX8_MatrixIdentity(m);
    return m;
}
void SetWorld(const D3DMATRIX& m) {
    if (GR_D3D_Device) GR_D3D_Device->SetTransform(D3DTS_WORLD, &m);
}
void AddWorld(const D3DMATRIX& m) {
    if (!GR_D3D_Device) return;
    D3DMATRIX w = World();
    // The new matrix is multiplied after the current world, so it acts on vertices after the
    // existing transform. For example, AddScaling then AddTranslation scales first and then moves.
    D3DXMatrixMultiply(&w, &w, &m);
    SetWorld(w);
}

D3DMATRIX Translation(double x, double y, double z) {
    D3DMATRIX m;
    return *D3DXMatrixTranslation(&m, F(x), F(y), F(z));
}
D3DMATRIX Scaling(double x, double y, double z) {
    D3DMATRIX m;
    return *D3DXMatrixScaling(&m, F(x), F(y), F(z));
}
D3DMATRIX RotationX(double angle) {
    D3DMATRIX m;
    return *D3DXMatrixRotationX(&m, Radians(angle));
}
D3DMATRIX RotationY(double angle) {
    D3DMATRIX m;
    return *D3DXMatrixRotationY(&m, Radians(angle));
}
D3DMATRIX RotationZ(double angle) {
    D3DMATRIX m;
    return *D3DXMatrixRotationZ(&m, Radians(angle));
}
D3DMATRIX RotationAxis(double xa, double ya, double za, double angle) {
    D3DMATRIX m;
    D3DVECTOR axis{F(xa), F(ya), F(za)};
    return *D3DXMatrixRotationAxis(&m, &axis, Radians(angle));
}

D3DMATRIX LookAt(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto, double xup, double yup,
                 double zup) {
    D3DVECTOR eye{F(xfrom), F(yfrom), F(zfrom)}, at{F(xto), F(yto), F(zto)}, up{F(xup), F(yup), F(zup)};
    D3DMATRIX m;
    return *D3DXMatrixLookAtLH(&m, &eye, &at, &up);
}

// The room rectangle's camera: looking at its centre from z = eyeZ, turned.
D3DMATRIX RoomView(double x, double y, double w, double h, double angle, double eyeZ) {
    double a = -angle * M_PI / 180.0;
    double cx = x + w / 2, cy = y + h / 2;
    // The up vector is (sin a, cos a, 0). Angle 0 gives (0, 1, 0), and 90 gives (-1, 0, 0) through
    // the negated angle.
    return LookAt(cx, cy, eyeZ, cx, cy, 0, std::sin(a), std::cos(a), 0);
}

void SetCamera(const D3DMATRIX& view, const D3DMATRIX* proj) {
    // There is no device check here. Every caller returns before this when there is no device.
    GR_D3D_Device->SetTransform(D3DTS_VIEW, &view);
    if (proj) GR_D3D_Device->SetTransform(D3DTS_PROJECTION, proj);
}

// Red, green and blue of a TColor as 0..1, and the given alpha.
D3DCOLORVALUE ColorValue(uint32_t color, float alpha) {
    // A TColor keeps red in its lowest byte. For example, 0x0000FF gives red 1, green 0, blue 0.
    return {(color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f, alpha};
}

void AddVertex(double x, double y, double z, double nx, double ny, double nz, double u, double v, uint32_t color) {
    if (g_prim.count > GR_3D_MaxVertices - 1) return;
    g_prim.verts[static_cast<std::size_t>(g_prim.count++)] = {F(x), F(y), F(z), F(nx), F(ny), F(nz), color, F(u), F(v)};
}
// The draw colour is stored with bit 0 clear and own colours with bit 0 set. This lets a recorder
// recolour only the vertices that followed the draw colour, at the cost of the lowest bit of blue.
uint32_t DrawColor() { return GR_Draw_GetColorARGB() & ~1u; }
uint32_t OwnColor(uint32_t color, double alpha) { return GR_ColorToARGB(color, alpha) | 1u; }

// The number of whole primitives that n vertices of a kind make (0 for a
// kind outside 1..6).
int PrimitiveCount(int kind, int n) {
    // The kind values match the device primitive types 1..6: point list, line list, line strip,
    // triangle list, triangle strip and triangle fan. For example, a fan of 2 vertices gives 0,
    // and PrimitiveEnd then does nothing.
    switch (kind) {
    case 1: return n;
    case 2: return n / 2;
    case 3: return n - 1;
    case 4: return n / 3;
    case 5:
    case 6: return n - 2;
    default: return 0;
    }
}

// Texture repeat on for the life of a shape, then as it was.
class RRepeatOn {
public:
    // The repeat setting is saved on construction and put back by the destructor, however the
    // shape's function returns.
    RRepeatOn() : r_saved(GR_D3D_Get_Texture_Repeat()) { GR_D3D_Set_Texture_Repeat(true); }
    ~RRepeatOn() { GR_D3D_Set_Texture_Repeat(r_saved); }
    RRepeatOn(const RRepeatOn&) = delete;
    RRepeatOn& operator=(const RRepeatOn&) = delete;

private:
    bool r_saved;
};

struct RCorner {
    double x, y, z, u, v;
};

// One triangle fan of four corners with one normal.
void Quad(int tex, double nx, double ny, double nz, const RCorner (&c)[4]) {
    // A fan of four corners draws the triangles (0,1,2) and (0,2,3). The corners must go round the
    // quad in order.
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, tex);
    for (const RCorner& p : c) GR_3D_VertexNormalTexture(p.x, p.y, p.z, nx, ny, nz, p.u, p.v);
    GR_3D_PrimitiveEnd();
}

// For example, steps 1 becomes 3 and steps 500 becomes 128.
int ClampSteps(int steps) { return std::clamp(steps, 3, 128); }

// The ring of a cylinder or cone: the centre, radii and cos/sin of 2 pi k / s.
struct RRing {
    double cx, cy, rx, ry;
    int s;
    // Index k = s gives the same point as k = 0. The loops that run k to s inclusive therefore
    // close the ring, while the texture coordinate u still reaches its full repeat.
    double Cos(int k) const { return std::cos(2 * M_PI * k / s); }
    double Sin(int k) const { return std::sin(2 * M_PI * k / s); }
    double X(int k) const { return cx + rx * Cos(k); }
    double Y(int k) const { return cy + ry * Sin(k); }
};
RRing MakeRing(double x1, double y1, double x2, double y2, int steps) {
    // The ring is the ellipse inscribed in the rectangle (x1, y1)-(x2, y2).
    return {(x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2, ClampSteps(steps)};
}

// The closing fan at the bottom (z1) of a cylinder or cone, facing down.
void BottomFan(int tex, const RRing& r, double z) {
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, tex);
    GR_3D_VertexNormalTexture(r.cx, r.cy, z, 0, 0, -1, 0, 0);
    // This walks the ring backwards, opposite to the top fan's order, so the triangles wind the
    // other way and face down.
    for (int k = r.s; k >= 0; --k) GR_3D_VertexNormalTexture(r.X(k), r.Y(k), z, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

}  // namespace

// ---------------------------------------------------------------- mode and depth

bool GR_3D_SetMode(bool on) {
    // The device settings change only on a real switch. Asking for the current mode does nothing
    // and still returns true.
    if (on != GR_3D_Mode) {
        GR_3D_Mode = on;
        GR_D3D_Set_Perspective(on);
        GR_D3D_Set_Hidden(on);
        if (GR_D3D_Device) GR_D3D_Device->UseLightingProgram(on);
    }
    return true;
}

void GR_3D_SetDepth(double z) {
    // Outside 3D mode the depth is always 0. std::clamp passes NaN through unchanged, so NaN is
    // caught on the next line and also becomes 0.
    GR_3D_Depth = GR_3D_Mode ? std::clamp(z, -16000.0, 16000.0) : 0.0;
    if (std::isnan(GR_3D_Depth)) GR_3D_Depth = 0.0;
}

void GR_3D_ClearDepthBuffer() {
    if (GR_3D_Mode && GR_D3D_Device) GR_D3D_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// ---------------------------------------------------------------- cameras

void GR_3D_SetProjection(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto, double xup,
                         double yup, double zup) {
    if (!GR_D3D_Device) return;
    // Only the view changes. The projection set by an earlier call stays in force.
    SetCamera(LookAt(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup), nullptr);
}

void GR_3D_SetProjectionExt(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto, double xup,
                            double yup, double zup, double angle, double aspect, double znear, double zfar) {
    if (!GR_D3D_Device) return;
    D3DMATRIX proj;
    // The field-of-view angle arrives in degrees and is converted here without the sign reversal
    // used for rotations.
    D3DXMatrixPerspectiveFovLH(&proj, F(angle * M_PI / 180.0), F(aspect), F(znear), F(zfar));
    SetCamera(LookAt(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup), &proj);
}

void GR_3D_SetProjectionOrtho(double x, double y, double w, double h, double angle) {
    if (!GR_D3D_Device) return;
    D3DMATRIX proj;
    // The negative height flips y so that room y grows downwards. With the eye at z = -16000, near
    // 1 and far 32000, the visible z runs from -15999 to 16000, matching the range allowed by
    // GR_3D_SetDepth.
    D3DXMatrixOrthoLH(&proj, F(w), F(-h), 1.0f, 32000.0f);
    SetCamera(RoomView(x, y, w, h, angle, -16000.0), &proj);
}

void GR_3D_SetProjectionPerspective(double x, double y, double w, double h, double angle) {
    if (!GR_D3D_Device) return;
    D3DMATRIX proj;
    // A view volume 1 wide and h / w high at the near plane 1, the eye w
    // away: depth 0 spans the rectangle. Unlike the flat view the height is
    // not negated, so room y grows upwards on the screen here.
    D3DXMatrixPerspectiveLH(&proj, 1.0f, F(h / w), 1.0f, 32000.0f);
    SetCamera(RoomView(x, y, w, h, angle, -w), &proj);
}

// ---------------------------------------------------------------- world transform

void GR_3D_TransformSetIdentity() {
    D3DMATRIX m;
    GR_D3DX8_MatrixIdentity(m);
    // The Set functions replace the world transform, unlike the Add functions below, which combine
    // with it.
    SetWorld(m);
}
void GR_3D_TransformSetTranslation(double x, double y, double z) { SetWorld(Translation(x, y, z)); }
void GR_3D_TransformSetScaling(double xs, double ys, double zs) { SetWorld(Scaling(xs, ys, zs)); }
void GR_3D_TransformSetRotationX(double angle) { SetWorld(RotationX(angle)); }
void GR_3D_TransformSetRotationY(double angle) { SetWorld(RotationY(angle)); }
void GR_3D_TransformSetRotationZ(double angle) { SetWorld(RotationZ(angle)); }
void GR_3D_TransformSetRotationAxis(double xa, double ya, double za, double angle) {
    SetWorld(RotationAxis(xa, ya, za, angle));
}
void GR_3D_TransformAddTranslation(double x, double y, double z) { AddWorld(Translation(x, y, z)); }
void GR_3D_TransformAddScaling(double xs, double ys, double zs) { AddWorld(Scaling(xs, ys, zs)); }
void GR_3D_TransformAddRotationX(double angle) { AddWorld(RotationX(angle)); }
void GR_3D_TransformAddRotationY(double angle) { AddWorld(RotationY(angle)); }
void GR_3D_TransformAddRotationZ(double angle) { AddWorld(RotationZ(angle)); }
void GR_3D_TransformAddRotationAxis(double xa, double ya, double za, double angle) {
    AddWorld(RotationAxis(xa, ya, za, angle));
}

// Clearing only resets the index. The world transform itself stays as it is.
void GR_3D_TransformStackClear() { g_stackTop = -1; }
bool GR_3D_TransformStackEmpty() { return g_stackTop < 0; }

bool GR_3D_TransformStackPush() {
    // A full stack refuses the push and returns false, leaving the world transform unchanged.
    if (g_stackTop >= GR_3D_StackSize - 1) return false;
    g_stack[static_cast<std::size_t>(++g_stackTop)] = World();
    return true;
}

bool GR_3D_TransformStackPop() {
    if (g_stackTop < 0) return false;
    // This restores the top transform and removes it. Top below restores without removing, and
    // Discard removes without restoring.
    SetWorld(g_stack[static_cast<std::size_t>(g_stackTop--)]);
    return true;
}

bool GR_3D_TransformStackTop() {
    if (g_stackTop < 0) return false;
    SetWorld(g_stack[static_cast<std::size_t>(g_stackTop)]);
    return true;
}

bool GR_3D_TransformStackDiscard() {
    if (g_stackTop < 0) return false;
    --g_stackTop;
    return true;
}

// ---------------------------------------------------------------- lights

void GR_3D_LightDefineAmbient(uint32_t color) {
    g_ambient = color;
    if (!GR_D3D_Device) return;
    // The colour is remembered before the device check, but it is marked for restore only when it
    // reached a device.
    g_ambientDefined = true;
    D3DMATERIAL8 m{};
    // The material is set to white along with the ambient colour.
    m.Diffuse = m.Ambient = m.Specular = {1, 1, 1, 1};
    m.Emissive = {0, 0, 0, 0};
    m.Power = 1;
    GR_D3D_Device->SetMaterial(&m);
    // The alpha byte of the ambient colour is cleared.
    GR_D3D_Device->SetRenderState(D3DRS_AMBIENT, GR_ColorToARGB(color, 0.0) & 0x00FFFFFFu);
}

void GR_3D_LightDefineDirection(int ind, uint32_t color, double dx, double dy, double dz) {
    if (!GR_D3D_Device || ind < 0) return;
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    // A directional light carries only a diffuse colour, with zero alpha.
    l.Diffuse = ColorValue(color, 0);
    l.Direction = {F(dx), F(dy), F(dz)};
    GR_D3D_Device->SetLight(static_cast<uint32_t>(ind), &l);
    g_lights[ind].light = l;
    g_lights[ind].defined = true;
}

void GR_3D_LightDefinePoint(int ind, uint32_t color, double x, double y, double z, double range) {
    if (!GR_D3D_Device || ind < 0) return;
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = ColorValue(color, 0);
    l.Position = {F(x), F(y), F(z)};
    l.Range = F(range);
    l.Attenuation0 = 1.0f;
    // Attenuation is 1 + (4 / range) x distance. At the edge of the range a light keeps 1 / 5 of
    // its strength, and a range of 0 or less gives no fall-off with distance.
    l.Attenuation1 = range > 0 ? F(4.0 / range) : 0.0f;
    GR_D3D_Device->SetLight(static_cast<uint32_t>(ind), &l);
    g_lights[ind].light = l;
    g_lights[ind].defined = true;
}

void GR_3D_LightEnable(int ind, bool on) {
    if (!GR_D3D_Device || ind < 0) return;
    GR_D3D_Device->LightEnable(static_cast<uint32_t>(ind), on);
    // The enabled flag is recorded even for an index never defined, so a restore enables it again.
    g_lights[ind].enabled = on;
}

void GR_3D_KeepDeviceState() {
    // This captures the world transform before a reset. A failed read leaves nothing kept.
    g_worldKept = GR_D3D_Device && !D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_WORLD, &g_keptWorld));
}

void GR_3D_ForgetDeviceState() {
    g_lights.clear();
    g_ambientDefined = false;
    // This clears the copies rather than restoring them. A later restore then puts back nothing
    // until lights are defined again.
    g_worldKept = false;
}

void GR_3D_RestoreDeviceState() {
    if (!GR_D3D_Device) return;
    if (g_worldKept) SetWorld(g_keptWorld);
    // The kept transform is used once. A second restore without a new Keep leaves the world
    // transform alone.
    g_worldKept = false;
    // This goes through the ambient definition again, which also sets the white material back.
    if (g_ambientDefined) GR_3D_LightDefineAmbient(g_ambient);
    for (const auto& [ind, st] : g_lights) {
        if (st.defined) GR_D3D_Device->SetLight(static_cast<uint32_t>(ind), &st.light);
        // Enabling a light that was never defined makes the device's default light.
        if (st.enabled) GR_D3D_Device->LightEnable(static_cast<uint32_t>(ind), true);
    }
}

// ---------------------------------------------------------------- primitives

void GR_3D_PrimitiveBegin(int kind, int texture) {
    g_prim.kind = kind;
    g_prim.texture = texture;
    // Any vertices from an unfinished primitive are discarded. Begin, the vertex calls and End
    // must come in that order on the one shared g_prim.
    g_prim.count = 0;
}

void GR_3D_Vertex(double x, double y, double z) { AddVertex(x, y, z, 0, 0, 0, 0, 0, DrawColor()); }
void GR_3D_VertexColor(double x, double y, double z, uint32_t color, double alpha) {
    AddVertex(x, y, z, 0, 0, 0, 0, 0, OwnColor(color, alpha));
}
void GR_3D_VertexTexture(double x, double y, double z, double u, double v) {
    AddVertex(x, y, z, 0, 0, 0, u, v, DrawColor());
}
void GR_3D_VertexTextureColor(double x, double y, double z, double u, double v, uint32_t color, double alpha) {
    AddVertex(x, y, z, 0, 0, 0, u, v, OwnColor(color, alpha));
}
void GR_3D_VertexNormal(double x, double y, double z, double nx, double ny, double nz) {
    AddVertex(x, y, z, nx, ny, nz, 0, 0, DrawColor());
}
void GR_3D_VertexNormalColor(double x, double y, double z, double nx, double ny, double nz, uint32_t color,
                             double alpha) {
    AddVertex(x, y, z, nx, ny, nz, 0, 0, OwnColor(color, alpha));
}
void GR_3D_VertexNormalTexture(double x, double y, double z, double nx, double ny, double nz, double u, double v) {
    AddVertex(x, y, z, nx, ny, nz, u, v, DrawColor());
}
void GR_3D_VertexNormalTextureColor(double x, double y, double z, double nx, double ny, double nz, double u, double v,
                                    uint32_t color, double alpha) {
    AddVertex(x, y, z, nx, ny, nz, u, v, OwnColor(color, alpha));
}

void GR_3D_PrimitiveEnd() {
    // count is primitives, not vertices. It guards both recording and drawing against too few
    // vertices or an unknown kind.
    const int count = PrimitiveCount(g_prim.kind, g_prim.count);
    if (count < 1) return;
    if (GR_3D_Recorder) {
        // While recording, the primitive's texture is not stored. The recorder's Draw takes its
        // own texture, and nothing reaches the device here.
        GR_3D_Recorder->AddPrims(g_prim.kind, g_prim.count, g_prim.verts.data());
        return;
    }
    if (!GR_D3D_Device) return;
    GR_Texture_Set(g_prim.texture);
    GR_D3D_Device->SetVertexShader(GR_FVF_Vertex3D);
    GR_D3D_Device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(g_prim.kind), static_cast<uint32_t>(count),
                                   g_prim.verts.data(), sizeof(GR_Vertex3D));
    // The texture is cleared after each primitive, so later drawing starts untextured.
    GR_Texture_Set(-1);
}

// This returns the vertices added so far, not the primitive count.
int GR_3D_PrimitiveCount() { return g_prim.count; }
const GR_Vertex3D* GR_3D_PrimitiveVertices() { return g_prim.verts.data(); }

// ---------------------------------------------------------------- solid shapes

void GR_3D_DrawBlock(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                     double vrepeat) {
    RRepeatOn repeat;
    const double h = hrepeat, v = vrepeat;
    // Each of the six faces gets an outward normal and the full h by v texture repeat. The faces
    // are, in order: the z1 side, z2, y2, x2, y1 and x1.
    Quad(tex, 0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0}});
    Quad(tex, 0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v}});
    Quad(tex, 0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0}});
    Quad(tex, 1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0}});
    Quad(tex, 0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0}});
    Quad(tex, -1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0}});
}

void GR_3D_DrawCylinder(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                        double vrepeat, bool closed, int steps) {
    RRepeatOn repeat;
    const RRing r = MakeRing(x1, y1, x2, y2, steps);
    if (closed) {
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, tex);
        GR_3D_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, 0, vrepeat);
        // Every cap vertex shares the texture coordinate (0, vrepeat).
        for (int k = 0; k <= r.s; ++k) GR_3D_VertexNormalTexture(r.X(k), r.Y(k), z2, 0, 0, 1, 0, vrepeat);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, tex);
    // s + 1 top and bottom pairs make 2(s + 1) vertices, or 2s triangles. For example, steps 16
    // gives 34 vertices and 32 triangles.
    for (int k = 0; k <= r.s; ++k) {
        const double u = k * hrepeat / r.s;
        GR_3D_VertexNormalTexture(r.X(k), r.Y(k), z2, r.Cos(k), r.Sin(k), 0, u, vrepeat);
        GR_3D_VertexNormalTexture(r.X(k), r.Y(k), z1, r.Cos(k), r.Sin(k), 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomFan(tex, r, z1);
}

void GR_3D_DrawCone(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                    double vrepeat, bool closed, int steps) {
    RRepeatOn repeat;
    const RRing r = MakeRing(x1, y1, x2, y2, steps);
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, tex);
    for (int k = 0; k <= r.s; ++k) {
        const double u = k * hrepeat / r.s;
        // The apex is repeated once per ring point with a matching u, so the texture wraps around
        // the side without a seam at the tip.
        GR_3D_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, u, vrepeat);
        GR_3D_VertexNormalTexture(r.X(k), r.Y(k), z1, r.Cos(k), r.Sin(k), 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomFan(tex, r, z1);
}

void GR_3D_DrawEllipsoid(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                         double vrepeat, int steps) {
    RRepeatOn repeat;
    const RRing r = MakeRing(x1, y1, x2, y2, steps);
    const double cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
    // For example, s = 16 gives 8 bands, and each band covers pi / 8 of the angle from the top
    // (z2) to the bottom (z1).
    const int bands = (r.s + 1) / 2;
    auto point = [&](double t, int k, double u, double v) {
        const double st = std::sin(t), ct = std::cos(t);
        // The normal is the unit-sphere direction, not scaled by the radii, so it is exact only
        // when all three radii are equal.
        GR_3D_VertexNormalTexture(r.cx + r.rx * st * r.Cos(k), r.cy + r.ry * st * r.Sin(k), cz + rz * ct, st * r.Cos(k),
                                  st * r.Sin(k), ct, u, v);
    };
    for (int j = 0; j < bands; ++j) {
        const double a = j * M_PI / bands, a2 = (j + 1) * M_PI / bands;
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, tex);
        for (int k = 0; k <= r.s; ++k) {
            const double u = k * hrepeat / r.s;
            point(a, k, u, j * vrepeat / bands);
            point(a2, k, u, (j + 1) * vrepeat / bands);
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                    double vrepeat) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    // A wall of zero length in x and y draws nothing. The repeat setting is not touched in that
    // case.
    if (len == 0) return;
    RRepeatOn repeat;
    // The normal is (dy, -dx) / len. For example, a wall from (0, 0) to (10, 0) faces (0, -1, 0).
    Quad(tex, (y2 - y1) / len, -(x2 - x1) / len, 0,
         {{x1, y1, z1, 0, 0}, {x2, y2, z1, hrepeat, 0}, {x2, y2, z2, hrepeat, vrepeat}, {x1, y1, z2, 0, vrepeat}});
}

void GR_3D_DrawFloor(int tex, double x1, double y1, double z1, double x2, double y2, double z2, double hrepeat,
                     double vrepeat) {
    RRepeatOn repeat;
    // The corners at x1 take z1 and those at x2 take z2, so the floor slopes along x. The normal
    // stays (0, 0, 1) even when it slopes.
    Quad(tex, 0, 0, 1,
         {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vrepeat}, {x2, y2, z2, hrepeat, vrepeat}, {x2, y1, z2, hrepeat, 0}});
}
