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
