#pragma once
// Operations on the instances of the current room shared by the built-in
// functions and the actions: shape queries, counting, nearest and furthest,
// place tests, snapping, wrapping, moving to contact and outside, bouncing,
// creating, destroying and changing; and the room and game requests.
// Every operation works on Run_CurrentRoom; without one the queries find
// nothing and the commands do nothing.
#include <vector>

class CInstance;

// Object arguments: -3 all, 100000 and above an instance id, otherwise an
// object index with its descendants. Marked instances are never found.
CInstance* Instance_CollisionPoint(CInstance* self, int obj, double x, double y, bool prec, bool notme);
CInstance* Instance_CollisionRectangle(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                       bool notme);
CInstance* Instance_CollisionEllipse(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                     bool notme);
CInstance* Instance_CollisionLine(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                  bool notme);
int Instance_Number(int obj);
// The first unmarked active instance with that id (a lookup table kept in
// step with the room), nullptr when none.
CInstance* Instance_FindId(int id);
CInstance* Instance_Position(int obj, double x, double y);
CInstance* Instance_Nearest(int obj, double x, double y);
CInstance* Instance_Furthest(int obj, double x, double y);
CInstance* Instance_Place(CInstance* self, int obj, double x, double y);
bool Place_Empty(CInstance* self, double x, double y);
bool Place_Free(CInstance* self, double x, double y);
bool Place_Meeting(CInstance* self, int obj, double x, double y);
// The number of unmarked instances of object obj and its descendants (-1
// for all, noone, an instance id or no room) and their list (the room's
// Obj_List_Recursive, nullptr when none): remembered while the lists and
// the marks (Instance_Marks) are unchanged.
int Instance_UnmarkedCount(int obj, const std::vector<CInstance*>*& list);
bool Place_Test(CInstance* self, bool all, double x, double y);
void Move_Snap(CInstance* self, double hsnap, double vsnap);
void Move_Wrap(CInstance* self, bool horizontal, bool vertical);
void Move_TowardsPoint(CInstance* self, double x, double y, double speed);
void Move_Contact(CInstance* self, bool all, double direction, double maxdist);
bool Move_Outside(CInstance* self, bool all, double direction, double maxdist);
void Move_Bounce(CInstance* self, bool advanced, bool all);
CInstance* Instance_Create(int object, double x, double y);
void Instance_Destroy(CInstance* inst);
void Instance_Change(CInstance* inst, int object, bool perform);
void Position_Destroy(double x, double y);
void Position_Change(int object, bool perform, double x, double y);
bool Position_Meeting(int obj, double x, double y);
void Instance_SetSprite(CInstance* inst, int sprite);

// Room and game requests; they take effect after the step.
void Room_Goto(int room, int transition);
void Room_GotoPrevious(int transition);
void Room_GotoNext(int transition);
void Room_Restart(int transition);
void Game_RequestEnd();
void Game_RequestRestart();
