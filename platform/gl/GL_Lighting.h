#pragma once
// The device's 3D program: a GLSL 1.20 vertex and fragment shader pair that
// lights, textures and fogs as Direct3D 8's fixed-function pipeline does,
// where GL's own fixed function differs (a point light ends at its range).
//
// The model, per vertex in view space:
//   colour = emissive + ambient_m x (ambient + sum of att x ambient_l)
//            + diffuse_m x sum of att x spot x diffuse_l x max(N . L, 0)
// clamped to 0..1, alpha the diffuse material's. diffuse_m is the vertex
// colour when the vertex has one, else the material's. A point or spot light
// adds nothing to a vertex farther than its range; nearer, att =
// 1 / (a0 + a1 d + a2 d^2). Directional lights have att 1. Unlit, the colour
// is the vertex colour (white without one).
// Per pixel: texture stage 0 (the Direct3D operations the device knows, on
// the texture and the colour above), then fog: the colour goes to the fog
// colour by f = (end - depth) / (end - start) clamped to 0..1 (exp and exp2
// by density), where depth is the eye distance along the view (the
// projection's w) under a perspective projection and the projected z (0..1)
// otherwise; vertex fog uses the eye depth, or the distance to the eye with
// range fog.
//
// All calls on the device's thread with its context current.
#include <array>
#include <cstdint>

#include "platform/gl/D3D_Types.h"

// Everything the program reads, in Direct3D's terms (lights already in view
// space).
struct RGLLightingInputs {
    static constexpr int kLights = 8;
    struct RLight {
        float pos[4]{};      // position, or the direction towards the light (unit, w 0)
        float diffuse[3]{};  // colour
        float ambient[3]{};
        float atten[4]{};  // attenuation 0, 1, 2 and range
        float spot[4]{};   // cos(theta / 2), cos(phi / 2), falloff, 1 for a spot light
        float spotDir[3]{};
        bool operator==(const RLight&) const = default;
    };
    bool lighting = false;
    bool colorVertex = false;  // the diffuse material comes from the vertex colour
    bool normalize = false;
    float matDiffuse[4]{}, matAmbient[4]{}, matEmissive[4]{};
    float ambient[3]{};
    int lightCount = 0;
    std::array<RLight, kLights> lights{};
    // Texture stage 0: textured, operations and arguments (see the .cpp).
    bool textured = false;
    int colorOp = 0, alphaOp = 0;
    int colorArgs[4]{}, alphaArgs[4]{};  // source and modifier of argument 1, then of argument 2
    // Fog: mode 0 off, 1 linear, 2 exp, 3 exp2; depth 0 the projected z, 1
    // the eye depth (view z), 2 the distance to the eye.
    int fogMode = 0, fogDepth = 0;
    float fogColor[3]{};
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    bool operator==(const RGLLightingInputs&) const = default;
};

// The inputs for a Direct3D state: material, ambient colour (0xAARRGGBB),
// the render states and stage 0's states; the caller adds the lights.
RGLLightingInputs GL_LightingInputs(const uint32_t* renderStates, const uint32_t* stageStates, bool textured,
                                    uint32_t fvf, const D3DMATERIAL8& material, const D3DMATRIX& proj);
// Light `l` as seen through `view`.
RGLLightingInputs::RLight GL_LightInView(const D3DLIGHT8& l, const D3DMATRIX& view);

class TGLLighting {
public:
    TGLLighting() = default;
    ~TGLLighting() = default;  // GL objects go with the context
    TGLLighting(const TGLLighting&) = delete;
    TGLLighting& operator=(const TGLLighting&) = delete;

    // Compiles and links the pair once; false when the context cannot.
    bool Ready();
    // Makes the program current and sends the inputs that changed.
    void Use(const RGLLightingInputs& in);
    // Back to fixed function.
    void Leave();

private:
    void Upload(const RGLLightingInputs& in);
    unsigned l_program = 0;
    bool l_tried = false, l_bound = false, l_sent = false;
    RGLLightingInputs l_last;
    struct RLocations {
        int lighting, colorVertex, normalize, matDiffuse, matAmbient, matEmissive, ambient, lightCount;
        int lightPos, lightDiffuse, lightAmbient, lightAtten, lightSpot, lightSpotDir;
        int textured, texture, colorOp, alphaOp, colorArgs, alphaArgs;
        int fogMode, fogDepth, fogColor, fogStart, fogEnd, fogDensity;
    } l_loc{};
};
