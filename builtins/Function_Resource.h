/*
 * Declares each resource-family handler once, with the common built-in signature of two instance
 * pointers, an argument count, the argument array and the result slot, so the handler files and
 * the row table agree on every name. Declarations are grouped by resource kind under a heading
 * naming the file that defines them, and each of the eight groups opens with its _name and _exists
 * handlers. What follows differs per kind: some groups read properties before changing them, while
 * the time line and room groups declare no getter at all. Reordering these declarations changes
 * nothing at run time, because only the row table decides registration order.
 */
#pragma once
// The resource family of built-in functions: sprites, backgrounds, sounds,
// fonts, scripts, paths, time lines, objects and rooms as resources. Through
// them a game inspects, adds, copies, changes and deletes its resources at
// run time.
//
// Shared rules of every handler: an index or count is rounded ties-to-even;
// a flag is true at 0.5 or more unless the handler says otherwise; the
// "_exists" functions answer 1 or 0; "_name" and "_get_name" answer
// "<undefined>" for an empty slot; a numeric getter answers -1 for a missing
// resource and reports nothing; a function that must change a missing
// resource reports a non-fatal run-time error and answers 0; a function that
// appends a resource answers the new index.
//
// Function_Resource.cpp holds the one table of rows in registration order and
// the registration routine; the handlers live in Function_Resource_*.cpp.
#include "script/Code_Function.h"

// Sprites (Function_Resource_Graphics.cpp).
void FR_SpriteName(CInstance*, CInstance*, int, RValue*, RValue&);
// Existence is the check to make before a getter below when the property itself could be -1, since
// a getter answers -1 for a missing sprite without any report.
void FR_SpriteExists(CInstance*, CInstance*, int, RValue*, RValue&);
// Number, size and offset getters each read one property of an existing sprite; with ties-to-even
// rounding, an index of 2.5 asks about sprite 2 and 3.5 about sprite 4.
void FR_SpriteGetNumber(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetWidth(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetHeight(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetXOffset(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetYOffset(CInstance*, CInstance*, int, RValue*, RValue&);
// The four bounding-box getters follow the same rule, so a missing sprite gives -1 on every edge
// rather than an error.
void FR_SpriteGetBBoxLeft(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetBBoxRight(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetBBoxTop(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteGetBBoxBottom(CInstance*, CInstance*, int, RValue*, RValue&);
// From here on the sprite handlers change, add or remove sprites; one that must change a sprite
// that is missing reports a non-fatal error and answers 0, and the script keeps running.
void FR_SpriteSetOffset(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteSetAlphaFromSprite(CInstance*, CInstance*, int, RValue*, RValue&);
// Screen and surface capture come in Create and Add pairs; a handler that appends answers the new
// index, which the script must keep to reach that sprite later.
void FR_SpriteCreateFromScreen(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteAddFromScreen(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteCreateFromSurface(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteAddFromSurface(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteAdd(CInstance*, CInstance*, int, RValue*, RValue&);
// Replace works on an existing index and so falls under the missing-resource error, where Add
// beside it answers a new index instead.
void FR_SpriteReplace(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteAddSprite(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteReplaceSprite(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteDelete(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteDuplicate(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteAssign(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteMerge(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteSave(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteSaveStrip(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_SpriteCollisionMask(CInstance*, CInstance*, int, RValue*, RValue&);

// Backgrounds (Function_Resource_Graphics.cpp).
void FR_BackgroundName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundExists(CInstance*, CInstance*, int, RValue*, RValue&);
// Background size getters answer -1 for a missing background, so a width of -1 means absence, not
// a size.
void FR_BackgroundGetWidth(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundGetHeight(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundSetAlphaFromBackground(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundCreateFromScreen(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundCreateFromSurface(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundCreateColor(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundCreateGradient(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundReplace(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundAddBackground(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundReplaceBackground(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundDelete(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundDuplicate(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundAssign(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_BackgroundSave(CInstance*, CInstance*, int, RValue*, RValue&);

// Fonts (Function_Resource_Graphics.cpp).
void FR_FontName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontExists(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontGetFontname(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontGetSize(CInstance*, CInstance*, int, RValue*, RValue&);
// Bold and italic are numeric getters too, so a missing font answers -1 rather than reading as a
// cleared flag.
void FR_FontGetBold(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontGetItalic(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontGetFirst(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontGetLast(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontReplace(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontAddSprite(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontReplaceSprite(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_FontDelete(CInstance*, CInstance*, int, RValue*, RValue&);

// Scripts (Function_Resource_Model.cpp).
void FR_ScriptName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ScriptExists(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ScriptGetText(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ScriptExecute(CInstance*, CInstance*, int, RValue*, RValue&);

// Paths (Function_Resource_Model.cpp).
void FR_PathName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathExists(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetLength(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetKind(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetClosed(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetPrecision(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetNumber(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetPointX(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetPointY(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetPointSpeed(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetX(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetY(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathGetSpeed(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathSetKind(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathSetClosed(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathSetPrecision(CInstance*, CInstance*, int, RValue*, RValue&);
// PathAdd appends and answers the new index; the point editors below change an existing path and
// report the non-fatal error when it is missing.
void FR_PathAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathDuplicate(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathAssign(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathAppend(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathDelete(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathAddPoint(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathInsertPoint(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathChangePoint(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathDeletePoint(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathClearPoints(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathReverse(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathMirror(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathFlip(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathRotate(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathScale(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_PathShift(CInstance*, CInstance*, int, RValue*, RValue&);

// Time lines (Function_Resource_Model.cpp).
void FR_TimelineName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_TimelineExists(CInstance*, CInstance*, int, RValue*, RValue&);
// TimelineAdd appends and answers the new index; moment clear and moment add change an existing
// time line.
void FR_TimelineAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_TimelineDelete(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_TimelineClear(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_TimelineMomentClear(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_TimelineMomentAdd(CInstance*, CInstance*, int, RValue*, RValue&);

// Objects (Function_Resource_Model.cpp).
void FR_ObjectName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectExists(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetSprite(CInstance*, CInstance*, int, RValue*, RValue&);
// Solid, visible and persistent are numeric getters, so a missing object answers -1 rather than
// reading as a cleared flag.
void FR_ObjectGetSolid(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetVisible(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetDepth(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetPersistent(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetMask(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectGetParent(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectIsAncestor(CInstance*, CInstance*, int, RValue*, RValue&);
// Object setters change an existing object, so a missing one makes them report a non-fatal error
// and answer 0.
void FR_ObjectSetSprite(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetSolid(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetVisible(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetDepth(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetPersistent(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetMask(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectSetParent(CInstance*, CInstance*, int, RValue*, RValue&);
// ObjectAdd appends and answers the new index; the event handlers after ObjectDelete edit the
// events of an existing object.
void FR_ObjectAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectDelete(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectEventClear(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_ObjectEventAdd(CInstance*, CInstance*, int, RValue*, RValue&);

// Rooms (Function_Resource_Model.cpp).
void FR_RoomName(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomExists(CInstance*, CInstance*, int, RValue*, RValue&);
// Each room setter changes an existing room, so a missing room makes it report a non-fatal error
// and answer 0.
void FR_RoomSetWidth(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetHeight(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetCaption(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetPersistent(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetCode(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetBackgroundColor(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetBackground(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetView(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomSetViewEnabled(CInstance*, CInstance*, int, RValue*, RValue&);
// RoomAdd appends a room and answers its new index, as the family rule sets for every handler that
// appends.
void FR_RoomAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomDuplicate(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomAssign(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomInstanceAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomInstanceClear(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomTileAdd(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomTileAddExt(CInstance*, CInstance*, int, RValue*, RValue&);
void FR_RoomTileClear(CInstance*, CInstance*, int, RValue*, RValue&);
