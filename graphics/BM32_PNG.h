#pragma once
// The PNG writer behind TBitmap32::SaveToImageFile: 8-bit RGBA (colour type
// 6), one IDAT chunk holding a zlib stream at the default compression level,
// every row with filter type 0, no other chunks.
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;

// The complete PNG file of a bitmap; empty for an empty bitmap, which has no
// valid PNG form.
std::vector<uint8_t> BM32_PNG_Encode(const TBitmap32& bitmap);
// Builds the file in memory and writes it to fname (created or overwritten),
// whatever its extension. True when the file was written; false for an empty
// bitmap (nothing is written) and on any file-system error (no file is left
// behind by a failed write).
bool BM32_PNG_Save(const TBitmap32& bitmap, const std::string& fname);
