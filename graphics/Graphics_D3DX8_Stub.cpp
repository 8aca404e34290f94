// Placeholder for the built-in D3DX helpers' start until they exist: weak, so
// that the real GR_D3DX8_Load and GR_D3DX8_Free replace it. Delete this file
// when they land.
__attribute__((weak)) bool GR_D3DX8_Load() { return true; }
__attribute__((weak)) bool GR_D3DX8_Free() { return true; }
