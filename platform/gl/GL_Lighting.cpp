/*
 * Turns Direct3D 8 lighting, material, texture stage 0 and fog states into uniforms for one GLSL
 * program that stands in for the fixed-function pipeline. GL_LightingInputs fills an
 * RGLLightingInputs from the state arrays, and the caller then adds the lights, each converted by
 * GL_LightInView. TGLLighting builds the program lazily in Ready. Use makes it current and uploads
 * only when the inputs differ from the last ones sent. Leave returns to fixed function, and
 * l_tried, l_bound, l_sent and l_last carry this across calls.
 */
#include "platform/gl/GL_Lighting.h"

#include "platform/gl/GL_Program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>
#include <cmath>
#include <cstdio>

namespace {

// Lighting per vertex, in view space; the fog depth goes on to the pixels.
const char* const kVertexShader = R"(#version 120
uniform bool u_lighting;
uniform bool u_colorVertex;
uniform bool u_normalize;
uniform vec4 u_matDiffuse;
uniform vec4 u_matAmbient;
uniform vec4 u_matEmissive;
uniform vec3 u_ambient;
uniform int u_lightCount;
uniform vec4 u_lightPos[8];
uniform vec3 u_lightDiffuse[8];
uniform vec3 u_lightAmbient[8];
uniform vec4 u_lightAtten[8];
uniform vec4 u_lightSpot[8];
uniform vec3 u_lightSpotDir[8];
uniform int u_fogDepth;
varying float v_fogDepth;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * eye;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    if (u_fogDepth == 0) v_fogDepth = 0.5 * (gl_Position.z / gl_Position.w + 1.0);
    else if (u_fogDepth == 1) v_fogDepth = eye.z;
    else v_fogDepth = length(eye.xyz);
    if (!u_lighting) {
        gl_FrontColor = gl_Color;
        return;
    }
    vec4 diffuseM = u_colorVertex ? gl_Color : u_matDiffuse;
    vec3 n = gl_NormalMatrix * gl_Normal;
    if (u_normalize) {
        float len = length(n);
        n = len > 0.0 ? n / len : vec3(0.0);
    }
    vec3 ambient = u_ambient;
    vec3 diffuse = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= u_lightCount) break;
        vec3 l = u_lightPos[i].xyz;
        float att = 1.0;
        if (u_lightPos[i].w != 0.0) {
            vec3 d = u_lightPos[i].xyz - eye.xyz;
            float dist = length(d);
            vec4 a = u_lightAtten[i];
            if (dist > a.w) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0);
            float den = a.x + a.y * dist + a.z * dist * dist;
            att = den > 0.0 ? 1.0 / den : 1.0;
            vec4 spot = u_lightSpot[i];
            if (spot.w != 0.0) {
                float rho = dot(u_lightSpotDir[i], -l);
                if (rho <= spot.y) continue;
                if (rho < spot.x) att *= pow((rho - spot.y) / (spot.x - spot.y), spot.z);
            }
        }
        ambient += att * u_lightAmbient[i];
        diffuse += att * u_lightDiffuse[i] * max(dot(n, l), 0.0);
    }
    vec3 c = u_matEmissive.rgb + u_matAmbient.rgb * ambient + diffuseM.rgb * diffuse;
    gl_FrontColor = vec4(clamp(c, 0.0, 1.0), diffuseM.a);
}
)";

// Texture stage 0, then fog.
const char* const kFragmentShader = R"(#version 120
uniform sampler2D u_texture;
uniform bool u_textured;
uniform int u_colorOp;
uniform int u_alphaOp;
uniform ivec4 u_colorArgs;
uniform ivec4 u_alphaArgs;
uniform int u_fogMode;
uniform vec3 u_fogColor;
uniform float u_fogStart;
uniform float u_fogEnd;
uniform float u_fogDensity;
varying float v_fogDepth;

// Source 0 the colour, 1 the texture, 2 the (zero) factor; modifier bit 1
// takes the alpha, bit 0 the complement.
vec4 Arg(int source, int modifier, vec4 tex, vec4 colour) {
    vec4 a = source == 1 ? tex : source == 2 ? vec4(0.0) : colour;
    if (modifier >= 2) a = a.aaaa;
    if (modifier == 1 || modifier == 3) a = vec4(1.0) - a;
    return a;
}

vec4 Combine(int op, ivec4 args, vec4 tex, vec4 colour) {
    vec4 a1 = Arg(args.x, args.y, tex, colour), a2 = Arg(args.z, args.w, tex, colour);
    if (op == 1) return colour;
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 5) return clamp(2.0 * a1 * a2, 0.0, 1.0);
    if (op == 6) return clamp(4.0 * a1 * a2, 0.0, 1.0);
    if (op == 7) return clamp(a1 + a2, 0.0, 1.0);
    if (op == 8) return clamp(a1 + a2 - 0.5, 0.0, 1.0);
    if (op == 10) return clamp(a1 - a2, 0.0, 1.0);
    return a1 * a2;
}

void main() {
    vec4 c = gl_Color;
    if (u_textured) {
        vec4 tex = texture2D(u_texture, gl_TexCoord[0].st);
        c = vec4(Combine(u_colorOp, u_colorArgs, tex, c).rgb, Combine(u_alphaOp, u_alphaArgs, tex, c).a);
    }
    if (u_fogMode != 0) {
        float d = v_fogDepth;
        float f;
        if (u_fogMode == 1) {
            float span = u_fogEnd - u_fogStart;
            // Start and end together: a sharp edge rather than a division by zero.
            f = span != 0.0 ? (u_fogEnd - d) / span : (d < u_fogEnd ? 1.0 : 0.0);
        } else if (u_fogMode == 2) {
            f = exp(-u_fogDensity * d);
        } else {
            f = exp(-(u_fogDensity * d) * (u_fogDensity * d));
        }
        c.rgb = mix(u_fogColor, c.rgb, clamp(f, 0.0, 1.0));
    }
    gl_FragColor = c;
}
)";

// Splits 0xAARRGGBB into R, G, B, A floats and copies the first n, so n 3 drops alpha; 0x80FF0000
// gives 1, 0, 0 and then about 0.502 for alpha.
void ColorToFloats(uint32_t c, float* out, int n) {
    const float v[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                        ((c >> 24) & 0xFF) / 255.0f};
    for (int i = 0; i < n; ++i) out[i] = v[i];
}

// Copies the first n of r, g, b, a; with n 3 alpha is left out, matching the vec3 light colours.
void Copy(const D3DCOLORVALUE& c, float* out, int n) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < n; ++i) out[i] = v[i];
}

// (x, y, z, w) x m, the row-vector product.
void Transform(const D3DMATRIX& m, const float in[4], float out[4]) {
    // With w 0 the translation row m[3] drops out, so a direction is only rotated and scaled; with
    // w 1 the row is added as a position.
    for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

void Normalize(float* v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero-length vector becomes zero rather than dividing by zero.
    for (int i = 0; i < 3; ++i) v[i] = len > 0 ? v[i] / len : 0.0f;
}

// A stage argument as source and modifier (see Arg in the fragment shader).
void StageArg(uint32_t arg, int* out) {
    // The low four bits pick the source; anything other than texture or TFACTOR maps to 0, the
    // interpolated colour.
    const uint32_t source = arg & 0xF;
    out[0] = source == D3DTA_TEXTURE ? 1 : source == D3DTA_TFACTOR ? 2 : 0;
    // 0x20 (alpha replicate) sets bit 1 and 0x10 (complement) sets bit 0; D3DTA_TEXTURE | 0x10
    // gives {1, 1}, which the shader reads as 1 - tex, and 3 takes the alpha first, then
    // complements it.
    out[1] = ((arg & 0x20) ? 2 : 0) | ((arg & 0x10) ? 1 : 0);
}

// D3DFOG_NONE and any unknown mode give 0, which makes the fragment shader skip fog.
int FogMode(uint32_t d3dMode) {
    switch (d3dMode) {
    case D3DFOG_LINEAR: return 1;
    case D3DFOG_EXP: return 2;
    case D3DFOG_EXP2: return 3;
    default: return 0;
    }
}

}  // namespace

// lightCount stays 0 and the lights stay zeroed; the stage operations are passed as raw D3DTOP
// numbers, and any operation the shader does not list multiplies its two arguments.
RGLLightingInputs GL_LightingInputs(const uint32_t* rs, const uint32_t* tss, bool textured, uint32_t fvf,
                                    const D3DMATERIAL8& m, const D3DMATRIX& proj) {
    RGLLightingInputs in;
    in.lighting = rs[D3DRS_LIGHTING] != 0;
    // The diffuse material follows the vertex colour whenever the vertex format carries one; no
    // render state is read for that choice.
    in.colorVertex = (fvf & D3DFVF_DIFFUSE) != 0;
    in.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    Copy(m.Diffuse, in.matDiffuse, 4);
    Copy(m.Ambient, in.matAmbient, 4);
    Copy(m.Emissive, in.matEmissive, 4);
    ColorToFloats(rs[D3DRS_AMBIENT], in.ambient, 3);
    in.textured = textured;
    // Untextured, the operations and arguments stay 0, and the shader skips the stage because
    // u_textured is false.
    if (textured) {
        in.colorOp = static_cast<int>(tss[D3DTSS_COLOROP]);
        in.alphaOp = static_cast<int>(tss[D3DTSS_ALPHAOP]);
        StageArg(tss[D3DTSS_COLORARG1], in.colorArgs);
        StageArg(tss[D3DTSS_COLORARG2], in.colorArgs + 2);
        StageArg(tss[D3DTSS_ALPHAARG1], in.alphaArgs);
        StageArg(tss[D3DTSS_ALPHAARG2], in.alphaArgs + 2);
    }
    // With fog off, fogMode stays 0 and start, end and density keep their defaults of 0, 1 and 1.
    if (rs[D3DRS_FOGENABLE]) {
        if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            // Pixel fog goes by the eye depth when the projection is a
            // perspective one (its w is the depth), by the projected z when not.
            in.fogMode = FogMode(rs[D3DRS_FOGTABLEMODE]);
            in.fogDepth = proj.m[2][3] != 0.0f ? 1 : 0;
        } else {
            in.fogMode = FogMode(rs[D3DRS_FOGVERTEXMODE]);
            // Range fog measures the full distance to the eye (mode 2); otherwise the vertex's
            // view-space z is used (mode 1).
            in.fogDepth = rs[D3DRS_RANGEFOGENABLE] ? 2 : 1;
        }
        ColorToFloats(rs[D3DRS_FOGCOLOR], in.fogColor, 3);
        // Render states hold floats as their bit patterns in DWORDs, so the bits are reinterpreted
        // rather than converted; 1.0f is stored as 0x3F800000.
        in.fogStart = std::bit_cast<float>(rs[D3DRS_FOGSTART]);
        in.fogEnd = std::bit_cast<float>(rs[D3DRS_FOGEND]);
        in.fogDensity = std::bit_cast<float>(rs[D3DRS_FOGDENSITY]);
    }
    return in;
}

// A directional light yields only colours and a w-0 direction. A point or spot light gets a
// view-space position with w 1, plus attenuation and range. Only a spot light gets cone values, so
// spot.w stays 0 for the others and the shader skips the cone test.
RGLLightingInputs::RLight GL_LightInView(const D3DLIGHT8& l, const D3DMATRIX& view) {
    RGLLightingInputs::RLight out;
    Copy(l.Diffuse, out.diffuse, 3);
    Copy(l.Ambient, out.ambient, 3);
    const float dir[4] = {l.Direction.x, l.Direction.y, l.Direction.z, 0.0f};
    float dirView[4];
    Transform(view, dir, dirView);
    // The view may scale, so the direction is made unit again; the shader dots it with a unit
    // light vector for the cone and with the normal for a directional light.
    Normalize(dirView);
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
        // Negated so it points from the vertex towards the light, as N . L needs.
        for (int i = 0; i < 3; ++i) out.pos[i] = -dirView[i];
        out.pos[3] = 0.0f;
        return out;
    }
    const float pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
    Transform(view, pos, out.pos);
    // Forced to 1 whatever the transform left there, so the shader takes the positional branch.
    out.pos[3] = 1.0f;
    out.atten[0] = l.Attenuation0;
    out.atten[1] = l.Attenuation1;
    out.atten[2] = l.Attenuation2;
    out.atten[3] = l.Range;
    if (l.Type == D3DLIGHT_SPOT) {
        // Theta and Phi are full cone angles in radians, so each is halved before the cosine.
        // Theta π/3 and Phi π/2 give 0.866 and 0.707. A vertex at rho 0.8 is then scaled by (0.093
        // / 0.159)^falloff, about 0.585^falloff.
        out.spot[0] = std::cos(l.Theta / 2);
        out.spot[1] = std::cos(l.Phi / 2);
        out.spot[2] = l.Falloff;
        // The shader tests spot.w to tell a spot light from a point light.
        out.spot[3] = 1.0f;
        for (int i = 0; i < 3; ++i) out.spotDir[i] = dirView[i];
    }
    return out;
}

bool TGLLighting::Ready() {
    // l_tried is set before building, so a failed build is not retried on every draw and each
    // later call returns the cached outcome.
    if (l_tried) return l_program != 0;
    l_tried = true;
    unsigned p = GL_BuildProgram(kVertexShader, kFragmentShader, "3D program");
    if (!p) return false;
    l_program = p;
    // The names must follow RLocations' field order, since the struct is filled positionally. A
    // uniform the linker removed gets location -1, which glUniform calls ignore.
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    l_loc = {at("u_lighting"),     at("u_colorVertex"), at("u_normalize"),  at("u_matDiffuse"),   at("u_matAmbient"),
             at("u_matEmissive"),  at("u_ambient"),     at("u_lightCount"), at("u_lightPos"),     at("u_lightDiffuse"),
             at("u_lightAmbient"), at("u_lightAtten"),  at("u_lightSpot"),  at("u_lightSpotDir"), at("u_textured"),
             at("u_texture"),      at("u_colorOp"),     at("u_alphaOp"),    at("u_colorArgs"),    at("u_alphaArgs"),
             at("u_fogMode"),      at("u_fogDepth"),    at("u_fogColor"),   at("u_fogStart"),     at("u_fogEnd"),
             at("u_fogDensity")};
    return true;
}

void TGLLighting::Use(const RGLLightingInputs& in) {
    if (!Ready()) return;
    // l_bound records that this object made the program current; only Leave clears it.
    if (!l_bound) {
        glUseProgram(l_program);
        l_bound = true;
    }
    // Uniform values belong to the program object, so they survive Leave and a later rebind. Equal
    // inputs therefore need no new upload.
    if (l_sent && in == l_last) return;
    Upload(in);
    l_last = in;
    l_sent = true;
}

void TGLLighting::Leave() {
    // Repeated calls do nothing; glUseProgram(0) restores fixed-function drawing.
    if (!l_bound) return;
    glUseProgram(0);
    l_bound = false;
}

// Any change resends every uniform, not just the changed ones.
void TGLLighting::Upload(const RGLLightingInputs& in) {
    const RLocations& u = l_loc;
    glUniform1i(u.lighting, in.lighting);
    glUniform1i(u.colorVertex, in.colorVertex);
    glUniform1i(u.normalize, in.normalize);
    glUniform4fv(u.matDiffuse, 1, in.matDiffuse);
    glUniform4fv(u.matAmbient, 1, in.matAmbient);
    glUniform4fv(u.matEmissive, 1, in.matEmissive);
    glUniform3fv(u.ambient, 1, in.ambient);
    glUniform1i(u.lightCount, in.lightCount);
    constexpr int n = RGLLightingInputs::kLights;
    // Array uniforms take packed floats, so the per-light structs are flattened into one
    // contiguous array per field.
    float pos[n * 4], diffuse[n * 3], ambient[n * 3], atten[n * 4], spot[n * 4], spotDir[n * 3];
    for (int i = 0; i < n; ++i) {
        const RGLLightingInputs::RLight& l = in.lights[static_cast<std::size_t>(i)];
        for (int k = 0; k < 4; ++k) {
            pos[i * 4 + k] = l.pos[k];
            atten[i * 4 + k] = l.atten[k];
            spot[i * 4 + k] = l.spot[k];
        }
        for (int k = 0; k < 3; ++k) {
            diffuse[i * 3 + k] = l.diffuse[k];
            ambient[i * 3 + k] = l.ambient[k];
            spotDir[i * 3 + k] = l.spotDir[k];
        }
    }
    // All eight lights are sent even beyond lightCount; the shader's loop stops at lightCount.
    glUniform4fv(u.lightPos, n, pos);
    glUniform3fv(u.lightDiffuse, n, diffuse);
    glUniform3fv(u.lightAmbient, n, ambient);
    glUniform4fv(u.lightAtten, n, atten);
    glUniform4fv(u.lightSpot, n, spot);
    glUniform3fv(u.lightSpotDir, n, spotDir);
    glUniform1i(u.textured, in.textured);
    // The sampler always reads texture unit 0, i.e. stage 0.
    glUniform1i(u.texture, 0);
    glUniform1i(u.colorOp, in.colorOp);
    glUniform1i(u.alphaOp, in.alphaOp);
    glUniform4iv(u.colorArgs, 1, in.colorArgs);
    glUniform4iv(u.alphaArgs, 1, in.alphaArgs);
    glUniform1i(u.fogMode, in.fogMode);
    glUniform1i(u.fogDepth, in.fogDepth);
    glUniform3fv(u.fogColor, 1, in.fogColor);
    glUniform1f(u.fogStart, in.fogStart);
    glUniform1f(u.fogEnd, in.fogEnd);
    glUniform1f(u.fogDensity, in.fogDensity);
}
