#pragma once
// What the parts of the device share (GL_Device.cpp, the interface; GL_Batch.cpp,
// the batch; GL_State.cpp, the GL state; GL_Present.cpp, the back buffer and
// the window): GL's declarations, what was learnt of the driver, and Direct3D's
// values as GL's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "platform/gl/D3D_Types.h"

namespace GLDevice {

extern int g_maxSamples;  // learnt when the first device is made
// The step to which the driver snaps vertices (GL_SUBPIXEL_BITS), learnt
// with the capability record.
extern double g_subpixelStep;
extern PFNGLCLIPCONTROLPROC g_clipControl;  // GL 4.5: where the window's origin is

inline D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

inline uint32_t FvfStride(uint32_t fvf) {
    uint32_t s = 0;
    if (fvf & D3DFVF_XYZ) s += 12;
    if (fvf & D3DFVF_NORMAL) s += 12;
    if (fvf & D3DFVF_DIFFUSE) s += 4;
    if (fvf & D3DFVF_TEX1) s += 8;
    return s;
}

inline void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

inline GLint FilterMode(uint32_t f) { return f == D3DTEXF_POINT || f == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR; }

inline uint32_t VertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

}  // namespace GLDevice
