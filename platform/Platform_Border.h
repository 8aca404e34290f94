#pragma once
// The border of a window: none, a fixed frame (game windows call it Single,
// dialogs Dialog) or a frame the user can resize.
enum class TBorderStyle { None, Single, Sizeable, Dialog = Single };
