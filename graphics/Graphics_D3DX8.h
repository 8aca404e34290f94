#pragma once
// Matrices and texture helpers of the D3DX8 kind, built in. The game data
// carries a D3DX8 library; it is never written out or loaded: these functions
// take its place, and GR_D3DX8_Load only marks them ready.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gl/D3D_Types.h"

class TD3DDevice;
class TD3DTexture;
class TD3DSurface;

// Always true (the helpers are part of the program).
bool GR_D3DX8_Load();
// False when GR_D3DX8_Load was not called (or already freed).
bool GR_D3DX8_Free();
bool GR_D3DX8_Loaded();
// The text of a Direct3D or D3DX result code (at most 255 characters).
std::string GR_D3DX8_GetErrorString(HRESULT code);
void GR_D3DX8_Vector3(D3DVECTOR& v, float x, float y, float z);
void GR_D3DX8_MatrixIdentity(D3DMATRIX& m);

// Matrices for row vectors in a left-handed space, as D3DX makes them.
D3DMATRIX* D3DXMatrixScaling(D3DMATRIX* out, float sx, float sy, float sz);
D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* D3DXMatrixRotationX(D3DMATRIX* out, float angle);
D3DMATRIX* D3DXMatrixRotationY(D3DMATRIX* out, float angle);
D3DMATRIX* D3DXMatrixRotationZ(D3DMATRIX* out, float angle);
D3DMATRIX* D3DXMatrixRotationAxis(D3DMATRIX* out, const D3DVECTOR* axis, float angle);
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DMATRIX* D3DXMatrixPerspectiveLH(D3DMATRIX* out, float w, float h, float zn, float zf);
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float w, float h, float zn, float zf);

// Adjusts a texture's size to what the device can make: at least 1, at most
// the device's largest, a power of two where the device demands it.
HRESULT D3DXCheckTextureRequirements(TD3DDevice* dev, uint32_t* w, uint32_t* h, uint32_t* levels, uint32_t usage,
                                     D3DFORMAT* fmt, D3DPOOL pool);
HRESULT D3DXCreateTexture(TD3DDevice* dev, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, D3DFORMAT fmt,
                          D3DPOOL pool, std::unique_ptr<TD3DTexture>* out);
// Loads A8R8G8B8 pixels (pitch in bytes) into a rectangle of a surface of the
// same size (the unfiltered copy, D3DX_FILTER_NONE, is the one offered).
constexpr uint32_t D3DX_FILTER_NONE = 1;
HRESULT D3DXLoadSurfaceFromMemory(TD3DSurface* dst, const RECT* dstRect, const void* src, D3DFORMAT srcFormat,
                                  uint32_t srcPitch, const void* palette, const RECT* srcRect, uint32_t filter,
                                  D3DCOLOR colorKey);
HRESULT D3DXGetErrorStringA(HRESULT code, char* buffer, uint32_t size);
