#pragma once
// The sound engine. Until it exists these do nothing.
// Starts the engine; the device is made only when deviceFlag > 0.
void Sound_Init(int deviceFlag);
// Ends the engine (game end, a failed graphics start, clean-up).
void Sound_End();
