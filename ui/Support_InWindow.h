#pragma once
// Showing a picture inside the game window while the game does not step:
// the game information and splash screens shown there. The picture is drawn
// over the whole drawing region each time the window's messages have been
// taken off the queue, until the caller's flag says the showing has ended.
#include <functional>

struct TBitmap;

// The size of the picture to paint: the drawing region's.
void InWindow_Size(int& width, int& height);
// Paints with `paint` (into a bitmap of InWindow_Size, again whenever
// `repaint` answers true) and presents it, dispatching messages (and the
// input script's events) until `ended` answers true. When nothing could end
// the wait (no display and no scripted input left) and `endsByItself` is
// false, it returns after the first frame.
void InWindow_Run(const std::function<void(TBitmap&)>& paint, const std::function<bool()>& repaint,
                  const std::function<bool()>& ended, bool endsByItself);
