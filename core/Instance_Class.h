#pragma once
// CInstance: an instance of an object in a room.
class CInstance;
