#pragma once
// The device's shadow of GL's state: what it last sent GL of the stored
// states, and which groups of them changed since. The device's Apply brings
// GL in line with the stored states by sending only those.
#include <array>
#include <cstdint>

#include "platform/gl/D3D_Types.h"

struct RGLShadow {
    // Nothing of GL's state is known (a new context, or GL was used for
    // something else): everything goes again.
    bool first = true;
    // The groups changed since they were sent.
    bool dirtyStates = true, dirtyMatrices = true, dirtyTarget = true, dirtyLights = true, dirtyTexture = true;
    // The render states sent, and the stage states the combiners were set from.
    std::array<uint32_t, D3DRS_COUNT> rs{};
    std::array<uint32_t, D3DTSS_COUNT> tss{};
    bool flat = false;   // GL's shade model is flat
    unsigned plain = 0;  // the plain program GL has bound (0: none of them)

    // Everything goes to GL again before the next draw.
    void Forget() {
        first = true;
        dirtyStates = dirtyMatrices = dirtyTarget = dirtyLights = dirtyTexture = true;
    }
};
