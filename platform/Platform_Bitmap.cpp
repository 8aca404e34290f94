#include "platform/Platform_Bitmap.h"

// Placeholder codec: the full reader comes with the platform layer.
bool Bitmap_ReadBMP(const uint8_t*, std::size_t, TBitmap&) { return false; }

std::vector<uint8_t> Bitmap_WriteBMP(const TBitmap&) { return {}; }
