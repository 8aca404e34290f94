/*
 * Plays room transitions between two surfaces the size of the drawing region. Prepare draws the
 * old room into A and sends drawing to B. Run then draws steps + 1 frames that mix A and B on the
 * screen and frees both. Built-in kinds go through DrawStep's switch to small helpers, each
 * drawing A and then some part or placement of B for the fraction f; defined kinds call their
 * bound script or extension function instead. Cancel runs at the start of Prepare and the end of
 * Run, freeing the surfaces and setting g_kind back to 0.
 */
#include "graphics/Graphics_Transition.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Numbers.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Sync.h"
#include "graphics/Room_Draw.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"

namespace {

int g_surfaceA = -1;  // the old room's image
int g_surfaceB = -1;  // the new room's image
int g_kind = 0;       // the prepared kind; -1 after a failed prepare
// 80 until set; SetSteps keeps it at least 1, so Run's division by steps always has a nonzero
// divisor.
int g_steps = 80;

struct RTransitionFunction {
    int id = -1;  // callable id, -1 none
    std::string name;
};
std::vector<RTransitionFunction> GR_Transition_Functions;

constexpr uint32_t kWhite = 0xFFFFFF;

// nearbyint rounds under the current rounding mode (ties to even by default), so 2.5 gives 2 and
// 3.5 gives 4.
double Round(double v) { return std::nearbyint(v); }

void RegionSize(double& w, double& h) {
    int iw = 0, ih = 0;
    GR_D3D_Get_Region_Size(iw, ih);
    w = iw;
    h = ih;
}

// The part (left, top, width, height) of B drawn at its own place.
void DrawPartOfB(double left, double top, double width, double height) {
    if (width <= 0 || height <= 0) return;
    GR_Surface_DrawPart(g_surfaceB, kWhite, left, top, width, height, left, top, 1, 1, 1);
}

// A stays whole, and a strip of B as wide (or tall) as f of the region grows from the left or top
// for a positive direction, from the right or bottom for a negative one. With w = 640 and f =
// 0.25, dx = 1 shows B's columns 0..160 and dx = -1 its columns 480..640.
void Create(int dx, int dy, double f) {
    double w, h;
    RegionSize(w, h);
    GR_Surface_Draw(g_surfaceA, 0, 0);
    if (dx != 0) {
        double rw = Round(w * f);
        DrawPartOfB(dx > 0 ? 0 : w - rw, 0, rw, h);
    } else {
        double rh = Round(h * f);
        DrawPartOfB(0, dy > 0 ? 0 : h - rh, w, rh);
    }
}

void CreateCenter(double f) {
    double w, h;
    RegionSize(w, h);
    GR_Surface_Draw(g_surfaceA, 0, 0);
    // The shown rectangle of B is f of the region, centred: with w = 640 and f = 0.5 it starts at
    // 160 and is 320 wide.
    DrawPartOfB(Round((w - w * f) / 2), Round((h - h * f) / 2), Round(w * f), Round(h * f));
}

void Shift(int dx, int dy, double f) {
    double w, h;
    RegionSize(w, h);
    GR_Surface_Draw(g_surfaceA, 0, 0);
    // B's offset runs from -w * dx at f = 0 (fully outside) to 0 at f = 1, so B slides in over an
    // unmoving A.
    GR_Surface_Draw(g_surfaceB, dx * (Round(w * f) - w), dy * (Round(h * f) - h));
}

void Push(int dx, int dy, double f) {
    double w, h;
    RegionSize(w, h);
    // A moves away by the same amount B moves in, so the two stay edge to edge.
    GR_Surface_Draw(g_surfaceA, dx * Round(w * f), dy * Round(h * f));
    GR_Surface_Draw(g_surfaceB, dx * (Round(w * f) - w), dy * (Round(h * f) - h));
}

// The first half adds every other stripe of B one by one from the chosen
// side; the second half wipes the rest in from the same side.
void Interlaced(int dx, int dy, double f) {
    double w, h;
    RegionSize(w, h);
    const int s = g_steps;
    // c counts the steps reached so far and g is half the steps. With 80 steps, c goes 0..80 and g
    // is 40; stripes are w / 80 wide and lie 2w / 80 apart.
    const int c = static_cast<int>(Round(f * s));
    const int g = s / 2;
    if (c >= s) {
        GR_Surface_Draw(g_surfaceB, 0, 0);
        return;
    }
    // Past the halfway step the wipe fraction (c - g) / g runs 0..1 over the second half.
    if (g < c) Create(dx, dy, static_cast<double>(c - g) / g);
    else GR_Surface_Draw(g_surfaceA, 0, 0);
    for (int k = 0; k <= g; ++k) {
        // A positive direction shows stripes 0..c; a negative one shows stripes g - c..g. At c =
        // 10 with g = 40, these are stripes 0..10 or 30..40.
        bool shown = (dx > 0 || dy > 0) ? c >= k : k >= g - c;
        if (!shown) continue;
        if (dx != 0) DrawPartOfB(Round(2.0 * k * w / s), 0, Round(w / s), h);
        else DrawPartOfB(0, Round(2.0 * k * h / s), w, Round(h / s));
    }
}

void Rotate(bool clockwise, double f) {
    double w, h;
    RegionSize(w, h);
    // Because the angle follows sqrt(f), B turns fastest at the start: f = 0.25 already gives half
    // a turn, and f = 1 gives a full one.
    double a = 2 * M_PI * std::sqrt(f);
    if (clockwise) a = -a;
    GR_Surface_Draw(g_surfaceA, 0, 0);
    // The drawing point is the region's centre minus B's scaled half-size (w f / 2, h f / 2)
    // turned by a.
    double x = w / 2 - w * f * std::cos(a) / 2 - h * f * std::sin(a) / 2;
    double y = h / 2 + w * f * std::sin(a) / 2 - h * f * std::cos(a) / 2;
    GR_Surface_DrawExt(g_surfaceB, kWhite, x, y, f, f, a * 180 / M_PI, 1);
}

void FreeSurfaces() {
    GR_Surface_Free(g_surfaceA);
    GR_Surface_Free(g_surfaceB);
    g_surfaceA = g_surfaceB = -1;
}

}  // namespace

bool GR_Transition_IsBuiltIn(int kind) { return kind >= 1 && kind <= 21; }

bool GR_Transition_IsDefined(int kind) {
    return kind >= 1 && static_cast<std::size_t>(kind) < GR_Transition_Functions.size() &&
           GR_Transition_Functions[static_cast<std::size_t>(kind)].id >= 0;
}

bool GR_Transition_Exists(int kind) { return GR_Transition_IsBuiltIn(kind) || GR_Transition_IsDefined(kind); }

bool GR_Transition_Define(int kind, const std::string& name) {
    int id = -1;
    if (!Function_Find(name, id)) return false;
    // The answer tells whether the name was found; a number the table
    // cannot hold is left undefined all the same.
    GR_Transition_Store(kind, name, id);
    return true;
}

void GR_Transition_Store(int kind, const std::string& name, int id) {
    if (kind < 1 || kind > 999999) return;
    std::size_t k = static_cast<std::size_t>(kind);
    // Growing 1000 entries past kind leaves room for nearby kinds without another resize.
    if (k >= GR_Transition_Functions.size()) GR_Transition_Functions.resize(k + 1000);
    GR_Transition_Functions[k].id = id;
    GR_Transition_Functions[k].name = name;
}

int GR_Transition_GetSteps() { return g_steps; }

void GR_Transition_SetSteps(int steps) { g_steps = steps < 1 ? 1 : steps; }

void GR_Transition_Cancel() {
    FreeSurfaces();
    g_kind = 0;
}

void GR_Transition_Prepare(int kind) {
    // What an earlier prepare left (its room start did not draw) goes first,
    // so that its surfaces neither leak nor keep the screen from being drawn.
    GR_Transition_Cancel();
    g_kind = kind;
    // An unknown kind stays in g_kind with no surfaces, so Run only cancels it and ends the frame.
    if (!GR_Transition_Exists(kind)) return;
    int w = 0, h = 0;
    GR_D3D_Get_Region_Size(w, h);
    g_surfaceA = GR_Surface_Create(w, h);
    if (g_surfaceA < 0 || !GR_Surface_SetTarget(g_surfaceA)) {
        FreeSurfaces();
        g_kind = -1;
        return;
    }
    // The room draws its events only while no room request is pending.
    const int saved = Run_NewRoom;
    Run_NewRoom = kRunNone;
    Room_DrawAll();
    // An abort requested while drawing is kept; any other request made by the room's draw events
    // is replaced by the saved one.
    if (Run_NewRoom != kRunAbort) Run_NewRoom = saved;
    g_surfaceB = GR_Surface_Create(w, h);
    if (g_surfaceB < 0 || !GR_Surface_SetTarget(g_surfaceB)) {
        // Drawing is still aimed at A at this point, so it is put back on the screen before A is
        // freed.
        GR_Surface_ResetTarget();
        FreeSurfaces();
        g_kind = -1;
    }
}

void GR_Transition_Run() {
    const int kind = g_kind;
    if (!GR_Transition_Exists(kind) || !GR_Surface_Exists(g_surfaceA) || !GR_Surface_Exists(g_surfaceB)) {
        GR_Transition_Cancel();
        GR_D3D_Finish_Frame();
        return;
    }
    // The frames of the transition go to the screen, no longer to B.
    GR_Surface_ResetTarget();
    const int steps = g_steps;
    // A defined kind is checked first, so a binding on 1..21 replaces the built-in drawing.
    const bool defined = GR_Transition_IsDefined(kind);
    for (int i = 0; i <= steps; ++i) {
        // With 80 steps the fractions are 0, 0.0125, ..., 1 over 81 frames.
        const double f = static_cast<double>(i) / steps;
        GR_D3D_Start_Frame();
        if (defined) GR_Transition_CallFunction(kind, f);
        else GR_Transition_DrawStep(kind, f);
        GR_Sync_WaitVerticalBlank();
        GR_D3D_Finish_Frame();
    }
    GR_Transition_Cancel();
}

void GR_Transition_DrawStep(int kind, double f) {
    switch (kind) {
    case 1: Create(1, 0, f); break;
    case 2: Create(-1, 0, f); break;
    case 3: Create(0, 1, f); break;
    case 4: Create(0, -1, f); break;
    case 5: CreateCenter(f); break;
    case 6: Shift(1, 0, f); break;
    case 7: Shift(-1, 0, f); break;
    case 8: Shift(0, 1, f); break;
    case 9: Shift(0, -1, f); break;
    case 10: Interlaced(1, 0, f); break;
    case 11: Interlaced(-1, 0, f); break;
    case 12: Interlaced(0, 1, f); break;
    case 13: Interlaced(0, -1, f); break;
    case 14: Push(1, 0, f); break;
    case 15: Push(-1, 0, f); break;
    case 16: Push(0, 1, f); break;
    case 17: Push(0, -1, f); break;
    case 18: Rotate(false, f); break;
    case 19: Rotate(true, f); break;
    case 20:
        GR_Surface_Draw(g_surfaceA, 0, 0);
        GR_Surface_DrawExt(g_surfaceB, kWhite, 0, 0, 1, 1, 0, f);
        break;
    case 21:
        GR_Draw_Clear(0);
        // The screen is cleared to black, A fades out until f = 0.5, then B fades in; at f = 0.75,
        // B's alpha is 0.5.
        if (f > 0.5) GR_Surface_DrawExt(g_surfaceB, kWhite, 0, 0, 1, 1, 0, 2 * f - 1);
        else GR_Surface_DrawExt(g_surfaceA, kWhite, 0, 0, 1, 1, 0, 1 - 2 * f);
        break;
    default: break;
    }
}

void GR_Transition_CallFunction(int kind, double f) {
    if (!GR_Transition_IsDefined(kind)) {
        Error_Show("Transition Function does not exist.", false);
        return;
    }
    const RTransitionFunction& fn = GR_Transition_Functions[static_cast<std::size_t>(kind)];
    auto temp = std::make_unique<CInstance>(0, 0, 0, 0);
    int w = 0, h = 0;
    GR_D3D_Get_Region_Size(w, h);
    std::array<RValue, kMaxFunctionArgs> args;
    args[0].SetReal(g_surfaceA);
    args[1].SetReal(g_surfaceB);
    args[2].SetReal(w);
    args[3].SetReal(h);
    args[4].SetReal(f);
    RValue result;
    bool ok = true;
    // Ids at or above each base are offsets into that kind of callable. A built-in function's id
    // matches neither base, so nothing is called and ok stays true.
    if (fn.id >= kExtensionCallableBase) {
        if (Code_ExtensionCall)
            ok = Code_ExtensionCall(fn.id - kExtensionCallableBase, temp.get(), temp.get(), 5, args.data(), result);
    } else if (fn.id >= kScriptCallableBase) {
        ok = Script_Call(fn.id - kScriptCallableBase, temp.get(), temp.get(), 5, args.data(), false, result);
    }
    if (!ok) {
        Error_Show("ERROR in transition function " + fn.name + "\r" + ErrorText, false);
        // Clearing the pending error lets the transition go on to its next frame rather than
        // aborting.
        ErrorPending = false;
    }
}
