#pragma once
// The one FreeType library handle of the process, opened on first use;
// nullptr when FreeType cannot start.
#include <ft2build.h>
#include FT_FREETYPE_H

FT_Library Platform_FreeType();
