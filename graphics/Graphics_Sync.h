#pragma once
// The vertical-blank wait. On OpenGL the wait happens in the buffer swap
// itself (the swap interval the synchronisation setting sets), so this
// returns at once.
void GR_Sync_WaitVerticalBlank();
