#pragma once
// Surfaces: off-screen render targets the game draws into.

// Frees every surface (their render targets must be gone before a device reset).
void GR_Surface_FreeAll();
