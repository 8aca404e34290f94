// The script, path, time line, object and room rows of the resource family.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "builtins/Function_Resource.h"
#include "builtins/Function_Resource_Args.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Support_Limits.h"
#include "core/TimeLine_Main.h"
#include "graphics/Background_Main.h"
#include "script/Script_Main.h"

using namespace res;

// --- scripts ---

BUILTIN_ROUTINE(FR_ScriptExists) { Answer(r, Script_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_ScriptName) { r.SetString(Script_GetName(Id(a[0]))); }
// A missing script gives an empty string.
BUILTIN_ROUTINE(FR_ScriptGetText) {
    const CScript* script = Script_Get(Id(a[0]));
    r.SetString(script ? script->Text() : std::string());
}
BUILTIN_ROUTINE(FR_ScriptExecute) {
    // Without arguments the index is real 0, as every missing argument.
    const int64_t ind = argc > 0 ? Id(a[0]) : 0;
    // This check covers the zero-argument case too, where index 0 is looked up.
    if (!Script_Exists(ind)) return Fail("Trying to execute non-existing script.");
    // The count excludes the index: argc 3 passes 2 arguments, and argc 0 gives -1, which clamps
    // to 0. The upper bound keeps one slot for the index.
    const int count = std::clamp(argc - 1, 0, kMaxFunctionArgs - 1);
    // Arguments start after the index. self and other pass through, and the script's result goes
    // straight into r.
    Script_Call(ind, self, other, count, a + 1, true, r);
    // An error left pending by the script is turned into a non-fatal report at this call. The text
    // is copied first because the flag is cleared before reporting.
    if (ErrorPending) {
        const std::string text = ErrorText;
        ErrorPending = false;
        Error_Runtime(text, false);
    }
}

// --- paths ---

BUILTIN_ROUTINE(FR_PathExists) { Answer(r, Path_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_PathName) { r.SetString(Path_GetName(Id(a[0]))); }

namespace {
// A missing path answers -1 through Property.
template <typename Get>
void PathProperty(const RValue& ind, RValue& r, Get get) {
    Property(Path_Get(Id(ind)), r, get);
}
// A missing path is skipped, with no report.
template <typename How>
void PathChange(const RValue& ind, How how) {
    Change(Path_Get(Id(ind)), how);
}
}  // namespace

BUILTIN_ROUTINE(FR_PathGetLength) {
    PathProperty(a[0], r, [](const CPath& p) { return p.PathLength(); });
}
BUILTIN_ROUTINE(FR_PathGetKind) {
    PathProperty(a[0], r, [](const CPath& p) { return p.Kind(); });
}
BUILTIN_ROUTINE(FR_PathGetClosed) {
    PathProperty(a[0], r, [](const CPath& p) { return p.Closed() ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_PathGetPrecision) {
    PathProperty(a[0], r, [](const CPath& p) { return p.Precision(); });
}
BUILTIN_ROUTINE(FR_PathGetNumber) {
    PathProperty(a[0], r, [](const CPath& p) { return p.Count(); });
}
// The point number is narrowed to int once and captured by value.
BUILTIN_ROUTINE(FR_PathGetPointX) {
    const int n = Id(a[1]);
    PathProperty(a[0], r, [n](const CPath& p) { return p.GetPoint(n).x; });
}
BUILTIN_ROUTINE(FR_PathGetPointY) {
    const int n = Id(a[1]);
    PathProperty(a[0], r, [n](const CPath& p) { return p.GetPoint(n).y; });
}
BUILTIN_ROUTINE(FR_PathGetPointSpeed) {
    const int n = Id(a[1]);
    PathProperty(a[0], r, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
// The position is a real value passed to the path's own interpolation.
BUILTIN_ROUTINE(FR_PathGetX) {
    const double pos = Real(a[1]);
    PathProperty(a[0], r, [pos](const CPath& p) { return p.XPosition(pos); });
}
BUILTIN_ROUTINE(FR_PathGetY) {
    const double pos = Real(a[1]);
    PathProperty(a[0], r, [pos](const CPath& p) { return p.YPosition(pos); });
}
BUILTIN_ROUTINE(FR_PathGetSpeed) {
    const double pos = Real(a[1]);
    PathProperty(a[0], r, [pos](const CPath& p) { return p.Speed(pos); });
}
BUILTIN_ROUTINE(FR_PathSetKind) {
    PathChange(a[0], [&](CPath& p) { p.SetKind(Int32(a[1])); });
}
BUILTIN_ROUTINE(FR_PathSetClosed) {
    PathChange(a[0], [&](CPath& p) { p.SetClosed(Bool(a[1])); });
}
BUILTIN_ROUTINE(FR_PathSetPrecision) {
    PathChange(a[0], [&](CPath& p) { p.SetPrecision(Int32(a[1])); });
}
// The answer is the index Path_Add returns.
BUILTIN_ROUTINE(FR_PathAdd) { r.SetReal(Path_Add()); }
BUILTIN_ROUTINE(FR_PathDuplicate) {
    const int64_t ind = Id(a[0]);
    if (!Path_Exists(ind)) return Fail("Trying to duplicate non-existing path.");
    r.SetReal(Path_Duplicate(ind));
}
BUILTIN_ROUTINE(FR_PathAssign) {
    // Failure is reported, and r is never set.
    if (!Path_Assign(Id(a[0]), Id(a[1]))) Fail("Error assigning a path.");
}
BUILTIN_ROUTINE(FR_PathAppend) {
    CPath* path = Path_Get(Id(a[0]));
    if (!path) return Fail("Appending to non-existing path.");
    const CPath* other_path = Path_Get(Id(a[1]));
    if (!other_path) return Fail("Appending a non-existing path.");
    // The combined count is checked: 10 points appended with 5 checks 15 against Limit_Path, and
    // an over-limit total appends nothing.
    if (Limit_Check(Limit_Path, int64_t{path->Count()} + other_path->Count())) path->Append(other_path);
}
BUILTIN_ROUTINE(FR_PathDelete) {
    if (!Path_Delete(Id(a[0]))) return Fail("Trying to delete non-existing path.");
    r.SetReal(1);
}
BUILTIN_ROUTINE(FR_PathAddPoint) {
    PathChange(a[0], [&](CPath& p) {
        // The count after the new point is checked; at the limit, no point is added.
        if (Limit_Check(Limit_Path, int64_t{p.Count()} + 1)) p.AddPoint(Real(a[1]), Real(a[2]), Real(a[3]));
    });
}
BUILTIN_ROUTINE(FR_PathInsertPoint) {
    PathChange(a[0], [&](CPath& p) {
        // a[1] is the position to insert at, and a[2..4] are x, y and speed.
        if (Limit_Check(Limit_Path, int64_t{p.Count()} + 1))
            p.InsertPoint(Id(a[1]), Real(a[2]), Real(a[3]), Real(a[4]));
    });
}
BUILTIN_ROUTINE(FR_PathChangePoint) {
    // A missing path is skipped, and the point number is passed on as it stands.
    PathChange(a[0], [&](CPath& p) { p.ChangePoint(Id(a[1]), Real(a[2]), Real(a[3]), Real(a[4])); });
}
BUILTIN_ROUTINE(FR_PathDeletePoint) {
    PathChange(a[0], [&](CPath& p) { p.DeletePoint(Id(a[1])); });
}
BUILTIN_ROUTINE(FR_PathClearPoints) {
    // These whole-path edits take no arguments beyond the path.
    PathChange(a[0], [](CPath& p) { p.Clear(); });
}
BUILTIN_ROUTINE(FR_PathReverse) {
    PathChange(a[0], [](CPath& p) { p.Reverse(); });
}
BUILTIN_ROUTINE(FR_PathMirror) {
    PathChange(a[0], [](CPath& p) { p.Mirror(); });
}
BUILTIN_ROUTINE(FR_PathFlip) {
    PathChange(a[0], [](CPath& p) { p.Flip(); });
}
BUILTIN_ROUTINE(FR_PathRotate) {
    PathChange(a[0], [&](CPath& p) { p.Rotate(Real(a[1])); });
}
BUILTIN_ROUTINE(FR_PathScale) {
    PathChange(a[0], [&](CPath& p) { p.Scale(Real(a[1]), Real(a[2])); });
}
BUILTIN_ROUTINE(FR_PathShift) {
    PathChange(a[0], [&](CPath& p) { p.Shift(Real(a[1]), Real(a[2])); });
}

// --- time lines ---

namespace {
// Appends a code action with `code` to `event` and compiles it at once; a
// compile error is reported by the action itself.
void AddCode(CEvent& event, const RValue& code) {
    // An action is compiled only when AddCodeAction returned one.
    if (CAction* act = event.AddCodeAction(Text(code))) act->Compile();
}
// What code may still be running is kept until the events being performed end.
void RetireActions(CEvent& event) {
    // The actions are moved into a shared list handed to Event_Retire, so the event itself is
    // emptied and can be cleared at once.
    Event_Retire(std::make_shared<decltype(event.e_actions)>(std::move(event.e_actions)));
    event.Clear();
}
}  // namespace

BUILTIN_ROUTINE(FR_TimelineExists) { Answer(r, TimeLine_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_TimelineName) { r.SetString(TimeLine_GetName(Id(a[0]))); }
BUILTIN_ROUTINE(FR_TimelineAdd) { r.SetReal(TimeLine_Add()); }
BUILTIN_ROUTINE(FR_TimelineDelete) {
    // On success the answer is 1; on failure r is not set.
    if (!TimeLine_Delete(Id(a[0]))) return Fail("Trying to delete non-existing timeline.");
    r.SetReal(1);
}
BUILTIN_ROUTINE(FR_TimelineClear) {
    CTimeLine* tl = TimeLine_Get(Id(a[0]));
    if (!tl) return;
    // Each moment's event is moved into a shared pointer and retired. Clear then removes the
    // emptied slots.
    for (auto& moment : tl->s_event) Event_Retire(std::shared_ptr<CEvent>(std::move(moment)));
    tl->Clear();
}
BUILTIN_ROUTINE(FR_TimelineMomentClear) {
    CTimeLine* tl = TimeLine_Get(Id(a[0]));
    if (!tl) return;
    const int32_t step = Int32(a[1]);
    // A step with no moment ends the call, with no report.
    const int moment = tl->Find(step);
    if (moment < 0) return;
    // The event is moved out before DeleteMoment removes its slot, so it survives the removal and
    // is retired.
    Event_Retire(std::shared_ptr<CEvent>(std::move(tl->s_event[static_cast<std::size_t>(moment)])));
    tl->DeleteMoment(step);
}
BUILTIN_ROUTINE(FR_TimelineMomentAdd) {
    CTimeLine* tl = TimeLine_Get(Id(a[0]));
    if (!tl) return;
    const int32_t step = Int32(a[1]);
    // A moment is added only if that step has none. The index is looked up again afterwards
    // because adding may shift it.
    if (tl->Find(step) < 0) tl->AddMoment(step);
    if (CEvent* ev = tl->Event(tl->Find(step))) AddCode(*ev, a[2]);
}

// --- objects ---

namespace {
template <typename Get>
void ObjectProperty(const RValue& ind, RValue& r, Get get) {
    Property(Object_Get(Id(ind)), r, get);
}
template <typename How>
void ObjectChange(const RValue& ind, How how) {
    Change(Object_Get(Id(ind)), how);
}
// After a change of events or parents: the per-event lists, and the running
// room's lists of instances by ancestor.
void ObjectsChanged() {
    Event_ListsChanged();
    ObjectLists_Build();
    if (Run_CurrentRoom) Run_CurrentRoom->Obj_Update_Recursive();
}
// After an object's event of that type and number gained or lost actions:
// parents are as they were, so only the lists of that event change.
void EventChanged(int type, int number) {
    // Only the lists for this type and number are rebuilt, not the whole parent structure.
    Event_ListsChanged();
    ObjectLists_EventChanged(type, number);
}
}  // namespace

BUILTIN_ROUTINE(FR_ObjectExists) { Answer(r, Object_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_ObjectName) { r.SetString(Object_GetName(Id(a[0]))); }
BUILTIN_ROUTINE(FR_ObjectGetSprite) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_spriteindex; });
}
BUILTIN_ROUTINE(FR_ObjectGetSolid) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_solid ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_ObjectGetVisible) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_visible ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_ObjectGetDepth) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_depth; });
}
BUILTIN_ROUTINE(FR_ObjectGetPersistent) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_persistent ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_ObjectGetMask) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_mask; });
}
BUILTIN_ROUTINE(FR_ObjectGetParent) {
    ObjectProperty(a[0], r, [](const CObject& o) { return o.o_parent; });
}
BUILTIN_ROUTINE(FR_ObjectIsAncestor) {
    const int ancestor = Id(a[1]);
    // A negative ancestor answers 0 without a lookup. A true result answers 1, and a missing
    // object answers -1.
    ObjectProperty(a[0], r, [ancestor](const CObject& o) { return ancestor >= 0 && o.IsDecendentOf(ancestor); });
}
BUILTIN_ROUTINE(FR_ObjectSetSprite) {
    ObjectChange(a[0], [&](CObject& o) { o.o_spriteindex = Int32(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetSolid) {
    ObjectChange(a[0], [&](CObject& o) { o.o_solid = Bool(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetVisible) {
    ObjectChange(a[0], [&](CObject& o) { o.o_visible = Bool(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetDepth) {
    ObjectChange(a[0], [&](CObject& o) { o.o_depth = Int32(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetPersistent) {
    ObjectChange(a[0], [&](CObject& o) { o.o_persistent = Bool(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetMask) {
    ObjectChange(a[0], [&](CObject& o) { o.o_mask = Int32(a[1]); });
}
BUILTIN_ROUTINE(FR_ObjectSetParent) {
    const int64_t ind = Id(a[0]);
    CObject* obj = Object_Get(ind);
    if (!obj) return;
    const int64_t parent = Id(a[1]);
    // Any negative parent clears the parent.
    if (parent < 0) {
        obj->o_parent = -1;
    } else {
        const CObject* p = Object_Get(parent);
        if (!p) return Fail("Setting a non-existing parent.");
        // A parent that is the object itself, or descends from it, is refused. For example,
        // setting 5 as the parent of 3 when 5 already descends from 3 fails.
        if (parent == ind || p->IsDecendentOf(static_cast<int>(ind)))
            return Fail("Creating a cycle in the parent relation.");
        obj->o_parent = static_cast<int32_t>(parent);
    }
    // The lists are rebuilt only after the parent actually changed.
    ObjectsChanged();
}
BUILTIN_ROUTINE(FR_ObjectAdd) { r.SetReal(Object_Add()); }
BUILTIN_ROUTINE(FR_ObjectDelete) {
    if (!Object_Delete(Id(a[0]))) return Fail("Trying to delete non-existing object.");
    // The lists are rebuilt before the answer of 1 is set.
    ObjectsChanged();
    r.SetReal(1);
}
BUILTIN_ROUTINE(FR_ObjectEventClear) {
    const CObject* obj = Object_Get(Id(a[0]));
    if (!obj) return;
    // Only an existing event is looked up and none is created, so clearing an absent event does
    // nothing.
    CEvent* ev = obj->GetEventDirect(Int32(a[1]), Int32(a[2]));
    if (!ev) return;
    RetireActions(*ev);
    EventChanged(Int32(a[1]), Int32(a[2]));
}
BUILTIN_ROUTINE(FR_ObjectEventAdd) {
    CObject* obj = Object_Get(Id(a[0]));
    if (!obj) return;
    // CreateEvent gives the event for this type and number; null ends the call before any list
    // changes.
    CEvent* ev = obj->CreateEvent(Int32(a[1]), Int32(a[2]));
    if (!ev) return;
    AddCode(*ev, a[3]);
    EventChanged(Int32(a[1]), Int32(a[2]));
}

// --- rooms ---

namespace {
template <typename How>
void RoomChange(const RValue& ind, How how) {
    Change(Room_Get(Id(ind)), how);
}
// A tile of background `back` added to room `ind`; its id, or `missing` when
// the room or the background does not exist.
void AddTile(const RValue* a, double xscale, double yscale, double alpha, double missing, RValue& r) {
    // The missing answer is set first, so every early return leaves it in r.
    r.SetReal(missing);
    const int back = Id(a[1]);
    // A missing background is reported, while a missing room is not.
    if (!Background_Exists(back)) return Fail("Background does not exist.");
    CRoom* room = Room_Get(Id(a[0]));
    if (!room) return;
    RTile t;
    t.index = back;
    t.xo = Int32(a[2]);
    t.yo = Int32(a[3]);
    t.w = Int32(a[4]);
    t.h = Int32(a[5]);
    t.x = Real(a[6]);
    t.y = Real(a[7]);
    t.depth = Real(a[8]);
    t.xscale = xscale;
    t.yscale = yscale;
    t.alpha = alpha;
    t.blend = 0xFFFFFF;
    t.visible = true;
    // The index AddTile returns is used to fetch the stored tile, and the tile's id is the answer.
    r.SetReal(room->GetTile(room->AddTile(t)).id);
}
}  // namespace

BUILTIN_ROUTINE(FR_RoomExists) { Answer(r, Room_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_RoomName) { r.SetString(Room_GetName(Id(a[0]))); }
BUILTIN_ROUTINE(FR_RoomSetWidth) {
    RoomChange(a[0], [&](CRoom& m) { m.r_width = Int32(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomSetHeight) {
    RoomChange(a[0], [&](CRoom& m) { m.r_height = Int32(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomSetCaption) {
    RoomChange(a[0], [&](CRoom& m) { m.r_caption = Text(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomSetPersistent) {
    RoomChange(a[0], [&](CRoom& m) { m.r_persistent = Bool(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomSetCode) {
    RoomChange(a[0], [&](CRoom& m) { m.r_code = Text(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomSetBackgroundColor) {
    RoomChange(a[0], [&](CRoom& m) {
        // The colour is narrowed to int32_t before it is stored.
        m.r_color = static_cast<int32_t>(Color(a[1]));
        m.r_showcolor = Bool(a[2]);
    });
}
BUILTIN_ROUTINE(FR_RoomSetBackground) {
    RoomChange(a[0], [&](CRoom& m) {
        // a[1] picks the background slot; a slot the room does not give is skipped.
        CBack* b = m.Back(Id(a[1]));
        if (!b) return;
        b->visible = Bool(a[2]);
        b->foreground = Bool(a[3]);
        b->index = Id(a[4]);
        b->x = Real(a[5]);
        b->y = Real(a[6]);
        b->htiled = Bool(a[7]);
        b->vtiled = Bool(a[8]);
        b->hspeed = Real(a[9]);
        b->vspeed = Real(a[10]);
        b->alpha = Real(a[11]);
        // Both scales are reset to 1, since this call takes none.
        b->xscale = 1;
        b->yscale = 1;
    });
}
BUILTIN_ROUTINE(FR_RoomSetView) {
    RoomChange(a[0], [&](CRoom& m) {
        CView* v = m.View(Id(a[1]));
        if (!v) return;
        // This helper converts each view argument by its position in a.
        auto i32 = [&](int k) { return Int32(a[k]); };
        v->visible = Bool(a[2]);
        v->xview = i32(3);
        v->yview = i32(4);
        v->wview = i32(5);
        v->hview = i32(6);
        v->xport = i32(7);
        v->yport = i32(8);
        v->wport = i32(9);
        v->hport = i32(10);
        v->hborder = i32(11);
        v->vborder = i32(12);
        v->hspeed = i32(13);
        v->vspeed = i32(14);
        v->index = i32(15);
    });
}
BUILTIN_ROUTINE(FR_RoomSetViewEnabled) {
    RoomChange(a[0], [&](CRoom& m) { m.r_enableviews = Bool(a[1]); });
}
BUILTIN_ROUTINE(FR_RoomAdd) { r.SetReal(Room_Add()); }
BUILTIN_ROUTINE(FR_RoomDuplicate) {
    const int64_t ind = Id(a[0]);
    if (!Room_Exists(ind)) return Fail("Trying to duplicate non-existing room.");
    r.SetReal(Room_Duplicate(ind));
}
BUILTIN_ROUTINE(FR_RoomAssign) {
    if (!Room_Assign(Id(a[0]), Id(a[1]))) Fail("Error assigning a room.");
}
BUILTIN_ROUTINE(FR_RoomInstanceAdd) {
    // -1 is set first, so a missing room or object answers -1.
    r.SetReal(-1);
    CRoom* room = Room_Get(Id(a[0]));
    const int obj = Id(a[3]);
    if (!room || !Object_Exists(obj)) return;
    // The answer is the new instance's id, not its position in the room.
    r.SetReal(room->AddInstance(Real(a[1]), Real(a[2]), obj)->i_id);
}
BUILTIN_ROUTINE(FR_RoomInstanceClear) {
    RoomChange(a[0], [](CRoom& m) { m.ClearInstances(); });
}
// This plain form uses scale 1, 1 and alpha 1, and answers -1 when the room or background is
// missing.
BUILTIN_ROUTINE(FR_RoomTileAdd) { AddTile(a, 1, 1, 1, -1, r); }
// The extended form reads scales and alpha from a[9..11], and its missing answer is 0.
BUILTIN_ROUTINE(FR_RoomTileAddExt) { AddTile(a, Real(a[9]), Real(a[10]), Real(a[11]), 0, r); }
BUILTIN_ROUTINE(FR_RoomTileClear) {
    RoomChange(a[0], [](CRoom& m) { m.ClearTiles(); });
}
