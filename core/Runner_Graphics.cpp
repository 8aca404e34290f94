// The graphics steps of start-up and clean-up. Until the device exists the
// graphics start succeeds without doing anything.
#include "core/Runner_Form.h"

bool GR_D3DX8_Free();

bool Runner_InitGraphics() {
    Runner_EnableMMCSS();
    return true;
}

void Runner_CleanupGraphics() { GR_D3DX8_Free(); }
