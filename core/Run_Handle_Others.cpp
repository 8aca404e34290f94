/*
 * Runs the step phases that need no input for the current room: the triggers and step events of
 * one moment, time lines, alarms, and the outside and boundary events for the room and each
 * visible view. Every phase returns as soon as a request is pending, so a room change or end
 * raised by one event runs no further events in that phase. Events go through the per-event object
 * lists, except time lines, which walk the room's instances directly.
 */
#include "core/Run_Handle_Others.h"

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Numbers.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"

void Handle_Dispatch(int type, int number) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    for (int obj : ObjectLists_Get(type, number)) {
        if (Run_RequestPending()) return;
        Event_PerformInstancesOf(obj, type, number);
    }
}

void Handle_Step(int moment) {
    if (!Run_CurrentRoom) return;
    // Triggers of the moment run before its step events; a request they raise skips the step
    // events.
    Trigger_TestAll(moment);
    if (Run_RequestPending()) return;
    Handle_Dispatch(kEvStep, moment);
}

void Handle_TimeLines() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int n = room->Number();
    // The count is read once, so instances created by moments run in this loop wait for the next
    // step; the second test stops the loop if the room's count shrinks meanwhile.
    for (int i = 0; i < n && i < room->Number(); ++i) {
        // An instance whose time line does not run is passed over at once:
        // whether a request stops the loop before it or after makes no odds.
        CInstance* inst = room->Instance(i);
        if (!inst->i_timelinerunning || inst->i_timelinespeed == 0 || inst->i_marked) continue;
        if (Run_RequestPending()) return;
        const int index = inst->i_timelineindex;
        const CTimeLine* tl = index >= 0 ? TimeLine_Get(index) : nullptr;
        if (!tl || tl->Count() == 0) continue;
        const double speed = inst->i_timelinespeed;
        if (speed > 0) {
            // Moments with index from b up to c run, in order, and the position moves between the
            // two lookups, so a moment passed by this step's advance runs once.
            const int b = tl->FindLarger(inst->i_timelineposition);
            inst->i_timelineposition += speed;
            const int c = tl->FindLarger(inst->i_timelineposition);
            for (int m = b; m < c; ++m) Event_PerformMoment(inst, inst, index, m);
            // Looping sends the position back to 0 only once it has passed the last moment's step;
            // without looping it keeps growing and no moment runs again.
            if (tl->Step(tl->Count() - 1) < inst->i_timelineposition && inst->i_timelineloop)
                inst->i_timelineposition = 0;
        } else {
            const int b = tl->FindSmaller(inst->i_timelineposition);
            inst->i_timelineposition += speed;
            const int c = tl->FindSmaller(inst->i_timelineposition);
            for (int m = b; m > c; --m) Event_PerformMoment(inst, inst, index, m);
            // Running backwards, dropping below 0 wraps to the last moment's step when looping.
            if (inst->i_timelineposition < 0 && inst->i_timelineloop)
                inst->i_timelineposition = tl->Step(tl->Count() - 1);
        }
    }
}

void Handle_Alarms() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // Alarm numbers form the outer loop: alarm 0 runs for every listed object before any alarm 1.
    for (int a = 0; a < kAlarmCount; ++a) {
        for (int obj : ObjectLists_Get(kEvAlarm, a)) {
            if (Run_RequestPending()) return;
            Event_PerformAlarmsOf(obj, a);
        }
    }
}

namespace {

struct RArea {
    double left, top, right, bottom;
};

// Without a sprite or mask, the instance counts as its position point.
bool HasShape(const CInstance* inst) { return Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex); }

// The box (or, without a shape, the position) touches the area.
bool Touches(const CInstance* inst, const RArea& a) {
    if (HasShape(inst)) {
        const RBBox& b = inst->BBox();
        // Edges that meet count as touching: a box with Right 0 touches an area with left 0.
        return b.Right >= a.left && b.Left <= a.right && b.Bottom >= a.top && b.Top <= a.bottom;
    }
    return a.left <= inst->i_x && inst->i_x <= a.right && a.top <= inst->i_y && inst->i_y <= a.bottom;
}

// The box lies wholly inside the area; without a shape, as Touches.
bool Inside(const CInstance* inst, const RArea& a) {
    if (!HasShape(inst)) return Touches(inst, a);
    const RBBox& b = inst->BBox();
    return b.Left >= a.left && b.Right <= a.right && b.Top >= a.top && b.Bottom <= a.bottom;
}

template <class Test>
void DispatchWhere(int number, Test test) {
    // The room is not checked here; each caller returns first when there is none.
    CRoom* room = Run_CurrentRoom;
    for (int obj : ObjectLists_Get(kEvOther, number)) {
        const int n = room->Obj_Number(obj);
        for (int i = 0; i < n; ++i) {
            if (Run_RequestPending()) return;
            CInstance* inst = room->Obj_Instance(obj, i);
            if (!inst || inst->i_marked) continue;
            if (test(inst)) Event_Perform(inst, inst, kEvOther, number);
        }
    }
}

}  // namespace

void Handle_Outside() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const RArea whole{0, 0, double(room->r_width), double(room->r_height)};
    // An instance lying across the room's edge touches the room but is not inside it, so it gets
    // the boundary event and not the outside event.
    DispatchWhere(kEvOutside, [&](const CInstance* inst) { return !Touches(inst, whole); });
    DispatchWhere(kEvBoundary, [&](const CInstance* inst) { return !Inside(inst, whole); });
    if (!room->r_enableviews) return;
    for (int v = 0; v < kViewCount; ++v) {
        const CView* view = room->View(v);
        if (!view || !view->visible) continue;
        // The view's area runs from its position to its position plus its size.
        const RArea area{double(view->xview), double(view->yview), double(view->xview) + view->wview,
                         double(view->yview) + view->hview};
        DispatchWhere(kEvOutsideView0 + v, [&](const CInstance* inst) { return !Touches(inst, area); });
        DispatchWhere(kEvBoundaryView0 + v, [&](const CInstance* inst) { return !Inside(inst, area); });
    }
}
