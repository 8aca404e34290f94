#include "graphics/Graphics_Surface.h"

// No surfaces exist yet.
void GR_Surface_FreeAll() {}
