#include "sound/Sound_DirectX.h"

// Placeholders until the sound engine exists.
void Sound_Init(int) {}
void Sound_End() {}
