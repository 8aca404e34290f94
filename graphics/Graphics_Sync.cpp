#include "graphics/Graphics_Sync.h"

void GR_Sync_WaitVerticalBlank() {}
