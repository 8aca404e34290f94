#pragma once
// The action functions: the rows of the built-in function table whose names
// begin with "action_". The action performer calls them with the action's
// argument values (at most 7) and the relative flag ArgumentRelative set;
// code may call them by name like any built-in.
//
// Shared rules of every handler: an integer argument (index, count, colour,
// choice) is rounded ties-to-even; a Boolean is true at 0.5 or more unless
// the handler says otherwise; a bad argument is reported as a non-fatal
// run-time error and nothing more happens; a handler that is not a question
// leaves the result real 0. Self is the calling instance; a handler that
// needs self does nothing without one.
//
// Function_Action.cpp holds the one table of rows in registration order and
// the registration routine; the handlers live in Function_Action_*.cpp.
#include "script/Code_Function.h"

// Motion (Function_Action_Motion.cpp). Relative offsets are noted per handler.
void FA_Move(CInstance*, CInstance*, int, RValue*, RValue&);           // directions, speed (relative speed)
void FA_SetMotion(CInstance*, CInstance*, int, RValue*, RValue&);      // direction, speed (relative: added vector)
void FA_SetHSpeed(CInstance*, CInstance*, int, RValue*, RValue&);      // hspeed (relative)
void FA_SetVSpeed(CInstance*, CInstance*, int, RValue*, RValue&);      // vspeed (relative)
void FA_SetGravity(CInstance*, CInstance*, int, RValue*, RValue&);     // direction, gravity (relative both)
void FA_SetFriction(CInstance*, CInstance*, int, RValue*, RValue&);    // friction (relative)
void FA_MovePoint(CInstance*, CInstance*, int, RValue*, RValue&);      // x, y, speed (relative x, y)
void FA_MoveTo(CInstance*, CInstance*, int, RValue*, RValue&);         // x, y (relative)
void FA_MoveStart(CInstance*, CInstance*, int, RValue*, RValue&);      // none
void FA_MoveRandom(CInstance*, CInstance*, int, RValue*, RValue&);     // hsnap, vsnap
void FA_Snap(CInstance*, CInstance*, int, RValue*, RValue&);           // hsnap, vsnap
void FA_Wrap(CInstance*, CInstance*, int, RValue*, RValue&);           // 0 horizontal, 1 vertical, 2 both
void FA_ReverseXDir(CInstance*, CInstance*, int, RValue*, RValue&);    // none
void FA_ReverseYDir(CInstance*, CInstance*, int, RValue*, RValue&);    // none
void FA_MoveContact(CInstance*, CInstance*, int, RValue*, RValue&);    // direction, maximum, against all
void FA_Bounce(CInstance*, CInstance*, int, RValue*, RValue&);         // precise, against (exactly 1: all)
void FA_Path(CInstance*, CInstance*, int, RValue*, RValue&);           // path, speed, end action, absolute
void FA_PathEnd(CInstance*, CInstance*, int, RValue*, RValue&);        // none
void FA_PathPosition(CInstance*, CInstance*, int, RValue*, RValue&);   // position (relative)
void FA_PathSpeed(CInstance*, CInstance*, int, RValue*, RValue&);      // speed (relative)
void FA_LinearStep(CInstance*, CInstance*, int, RValue*, RValue&);     // x, y, step, stop at all (relative x, y)
void FA_PotentialStep(CInstance*, CInstance*, int, RValue*, RValue&);  // x, y, step, avoid all (relative x, y)

// Instances and sprites (Function_Action_Instance.cpp).
void FA_KillObject(CInstance*, CInstance*, int, RValue*, RValue&);          // none
void FA_CreateObject(CInstance*, CInstance*, int, RValue*, RValue&);        // object, x, y (relative x, y)
void FA_CreateObjectMotion(CInstance*, CInstance*, int, RValue*, RValue&);  // object, x, y, speed, direction
void FA_CreateObjectRandom(CInstance*, CInstance*, int, RValue*, RValue&);  // object 1 to 4, x, y
void FA_ChangeObject(CInstance*, CInstance*, int, RValue*, RValue&);        // object, perform events
void FA_KillPosition(CInstance*, CInstance*, int, RValue*, RValue&);        // x, y (relative)
void FA_SetSprite(CInstance*, CInstance*, int, RValue*, RValue&);           // sprite, scale
void FA_SpriteSet(CInstance*, CInstance*, int, RValue*, RValue&);           // sprite, subimage, speed
void FA_SpriteTransform(CInstance*, CInstance*, int, RValue*, RValue&);     // xscale, yscale, angle, mirror
void FA_SpriteColor(CInstance*, CInstance*, int, RValue*, RValue&);         // colour, alpha

// Rooms, timing, the game, messages, resources, code and the cursor
// (Function_Action_Other.cpp).
void FA_AnotherRoom(CInstance*, CInstance*, int, RValue*, RValue&);          // room, transition
void FA_CurrentRoom(CInstance*, CInstance*, int, RValue*, RValue&);          // transition
void FA_PreviousRoom(CInstance*, CInstance*, int, RValue*, RValue&);         // transition
void FA_NextRoom(CInstance*, CInstance*, int, RValue*, RValue&);             // transition
void FA_SetAlarm(CInstance*, CInstance*, int, RValue*, RValue&);             // steps, alarm (relative steps)
void FA_Sleep(CInstance*, CInstance*, int, RValue*, RValue&);                // milliseconds, redraw
void FA_SetTimeline(CInstance*, CInstance*, int, RValue*, RValue&);          // time line, position
void FA_TimelineSet(CInstance*, CInstance*, int, RValue*, RValue&);          // time line, position, start, loop
void FA_TimelineStart(CInstance*, CInstance*, int, RValue*, RValue&);        // none
void FA_TimelinePause(CInstance*, CInstance*, int, RValue*, RValue&);        // none
void FA_TimelineStop(CInstance*, CInstance*, int, RValue*, RValue&);         // none
void FA_SetTimelinePosition(CInstance*, CInstance*, int, RValue*, RValue&);  // position (relative)
void FA_SetTimelineSpeed(CInstance*, CInstance*, int, RValue*, RValue&);     // speed (relative)
void FA_Message(CInstance*, CInstance*, int, RValue*, RValue&);              // text ("#" breaks lines)
void FA_EndGame(CInstance*, CInstance*, int, RValue*, RValue&);              // none
void FA_RestartGame(CInstance*, CInstance*, int, RValue*, RValue&);          // none
void FA_SaveGame(CInstance*, CInstance*, int, RValue*, RValue&);             // file name
void FA_LoadGame(CInstance*, CInstance*, int, RValue*, RValue&);             // file name (after the step)
void FA_ReplaceSprite(CInstance*, CInstance*, int, RValue*, RValue&);        // sprite, file, images
void FA_ReplaceBackground(CInstance*, CInstance*, int, RValue*, RValue&);    // background, file
void FA_ExecuteScript(CInstance*, CInstance*, int, RValue*, RValue&);        // script, argument 0 to 4
void FA_Inherited(CInstance*, CInstance*, int, RValue*, RValue&);            // none
void FA_SetCursor(CInstance*, CInstance*, int, RValue*, RValue&);            // sprite, show

// Questions, score, lives, health and caption (Function_Action_Question.cpp).
// A question answers real 1 or 0 (action_if: a copy of its argument);
// operations 1 smaller, 2 larger, anything else equal.
void FA_IfPreviousRoom(CInstance*, CInstance*, int, RValue*, RValue&);  // none
void FA_IfNextRoom(CInstance*, CInstance*, int, RValue*, RValue&);      // none
void FA_IfEmpty(CInstance*, CInstance*, int, RValue*, RValue&);         // x, y, objects (relative x, y)
void FA_IfCollision(CInstance*, CInstance*, int, RValue*, RValue&);     // x, y, objects (relative x, y)
void FA_If(CInstance*, CInstance*, int, RValue*, RValue&);              // value
void FA_IfNumber(CInstance*, CInstance*, int, RValue*, RValue&);        // object, number, operation
void FA_IfObject(CInstance*, CInstance*, int, RValue*, RValue&);        // object, x, y (relative x, y)
void FA_IfQuestion(CInstance*, CInstance*, int, RValue*, RValue&);      // question (a Yes/No box)
void FA_IfDice(CInstance*, CInstance*, int, RValue*, RValue&);          // sides
void FA_IfMouse(CInstance*, CInstance*, int, RValue*, RValue&);         // button
void FA_IfAligned(CInstance*, CInstance*, int, RValue*, RValue&);       // hsnap, vsnap
void FA_IfVariable(CInstance*, CInstance*, int, RValue*, RValue&);      // value, compare with, operation
void FA_IfScore(CInstance*, CInstance*, int, RValue*, RValue&);         // value, operation
void FA_IfLife(CInstance*, CInstance*, int, RValue*, RValue&);          // value, operation
void FA_IfHealth(CInstance*, CInstance*, int, RValue*, RValue&);        // value, operation
void FA_SetScore(CInstance*, CInstance*, int, RValue*, RValue&);        // value (relative)
void FA_DrawScore(CInstance*, CInstance*, int, RValue*, RValue&);       // x, y, caption (relative x, y)
void FA_SetLife(CInstance*, CInstance*, int, RValue*, RValue&);         // value (relative)
void FA_DrawLife(CInstance*, CInstance*, int, RValue*, RValue&);        // x, y, caption (relative x, y)
void FA_DrawLifeImages(CInstance*, CInstance*, int, RValue*, RValue&);  // x, y, sprite (relative x, y)
void FA_SetHealth(CInstance*, CInstance*, int, RValue*, RValue&);       // value (relative)
void FA_SetCaption(CInstance*, CInstance*, int, RValue*, RValue&);      // show/caption of score, lives, health

// Drawing (Function_Action_Draw.cpp); every coordinate relative.
void FA_DrawHealth(CInstance*, CInstance*, int, RValue*, RValue&);           // x1, y1, x2, y2, back, bar colour
void FA_DrawVariable(CInstance*, CInstance*, int, RValue*, RValue&);         // value, x, y
void FA_DrawSprite(CInstance*, CInstance*, int, RValue*, RValue&);           // sprite, x, y, subimage
void FA_DrawBackground(CInstance*, CInstance*, int, RValue*, RValue&);       // background, x, y, tiled
void FA_DrawText(CInstance*, CInstance*, int, RValue*, RValue&);             // text, x, y
void FA_DrawTextTransformed(CInstance*, CInstance*, int, RValue*, RValue&);  // text, x, y, xscale, yscale, angle
void FA_DrawRectangle(CInstance*, CInstance*, int, RValue*, RValue&);        // x1, y1, x2, y2, outline
void FA_DrawGradientHor(CInstance*, CInstance*, int, RValue*, RValue&);      // x1, y1, x2, y2, left, right colour
void FA_DrawGradientVert(CInstance*, CInstance*, int, RValue*, RValue&);     // x1, y1, x2, y2, top, bottom colour
void FA_DrawEllipse(CInstance*, CInstance*, int, RValue*, RValue&);          // x1, y1, x2, y2, outline
void FA_DrawEllipseGradient(CInstance*, CInstance*, int, RValue*, RValue&);  // x1, y1, x2, y2, centre, edge colour
void FA_DrawLine(CInstance*, CInstance*, int, RValue*, RValue&);             // x1, y1, x2, y2
void FA_DrawArrow(CInstance*, CInstance*, int, RValue*, RValue&);            // x1, y1, x2, y2, tip size
void FA_Color(CInstance*, CInstance*, int, RValue*, RValue&);                // colour
void FA_Font(CInstance*, CInstance*, int, RValue*, RValue&);                 // font, alignment
void FA_FullScreen(CInstance*, CInstance*, int, RValue*, RValue&);           // 1 windowed, 2 full, else toggle
void FA_Snapshot(CInstance*, CInstance*, int, RValue*, RValue&);             // file name

// Sound and CD audio (Function_Sound_Actions.cpp).
void FA_Sound(CInstance*, CInstance*, int, RValue*, RValue&);         // sound, loop
void FA_EndSound(CInstance*, CInstance*, int, RValue*, RValue&);      // sound
void FA_IfSound(CInstance*, CInstance*, int, RValue*, RValue&);       // sound (question; missing: 0, silent)
void FA_ReplaceSound(CInstance*, CInstance*, int, RValue*, RValue&);  // sound, file (kind and preload kept)
void FA_CDPlay(CInstance*, CInstance*, int, RValue*, RValue&);        // first track, last track
void FA_CDStop(CInstance*, CInstance*, int, RValue*, RValue&);        // none
void FA_CDPause(CInstance*, CInstance*, int, RValue*, RValue&);       // none
void FA_CDResume(CInstance*, CInstance*, int, RValue*, RValue&);      // none
void FA_CDPresent(CInstance*, CInstance*, int, RValue*, RValue&);     // question
void FA_CDPlaying(CInstance*, CInstance*, int, RValue*, RValue&);     // question

// The handler of the obsolete names: does nothing.
void FA_Nothing(CInstance*, CInstance*, int, RValue*, RValue&);
