/*
 * Brings fixed-function GL in line with the device's stored Direct3D-style render, texture-stage,
 * light and transform states. Apply drives it: it makes the context current and reads the shadow's
 * dirty flags and its copies of the states last sent. It then sends only the groups that changed:
 * target framebuffer, render states, texture and combiners, lights, viewport and matrices. Last it
 * picks what shades: the 3D program when it is switched on and ready, else a plain program when
 * the states are simple enough, else fixed function. ApplyLights borrows the model-view matrix and
 * marks the matrices dirty, so the matrix step after it restores world times view. SetupArrays and
 * SetupPointArrays describe the vertex layouts to GL's client arrays.
 */
#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/gl/GL_Device.h"
#include "platform/gl/GL_DeviceParts.h"

using namespace GLDevice;

namespace {

// Maps a Direct3D blend factor to GL's; any value without a case falls back to GL_ONE.
GLenum BlendFactor(uint32_t b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Maps a Direct3D comparison to GL's; D3DCMP_ALWAYS and any value without a case become GL_ALWAYS.
GLenum CompareFunc(uint32_t f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Any address mode without a case becomes GL_REPEAT.
GLint AddressMode(uint32_t a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// A texture argument as a combiner source and operand.
void TextureArg(uint32_t arg, bool alpha, GLint& source, GLint& operand) {
    // The low four bits pick the argument: the texture reads the bound texture, the tex factor
    // reads the combiner's constant colour, and any other value reads the primary colour.
    switch (arg & 0xF) {
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    default: source = GL_PRIMARY_COLOR; break;  // diffuse, or "current" at stage 0
    }
    // The complement bit gives one minus the source, and the alpha combiner or the replicate bit
    // reads the source's alpha; e.g. both bits set on the colour combiner give
    // GL_ONE_MINUS_SRC_ALPHA.
    bool complement = arg & 0x10, replicate = arg & 0x20;
    if (alpha || replicate) operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Sets one channel group (colour or alpha) of the texture environment.
void SetCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2) {
    // Picks the RGB or the alpha name of each texture-environment parameter, so one body serves
    // both channel groups.
    GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
    GLenum opd0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, opd1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
    GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    GLint s1, o1, s2, o2;
    TextureArg(arg1, alpha, s1, o1);
    TextureArg(arg2, alpha, s2, o2);
    // Modulate with a scale of 1 is the starting choice, so D3DTOP_MODULATE and every operation
    // without a case multiply the two arguments.
    GLint mode = GL_MODULATE;
    GLfloat sc = 1.0f;
    switch (op) {
    // Disable passes the vertex colour through and ignores both arguments.
    case D3DTOP_DISABLE:
        mode = GL_REPLACE;
        s1 = GL_PRIMARY_COLOR;
        o1 = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    // GL_REPLACE reads only source 0, so selecting argument 2 moves its source and operand into
    // that slot.
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        s1 = s2;
        o1 = o2;
        break;
    // The 2x and 4x variants keep GL_MODULATE and scale the product, e.g. 0.5 × 0.6 × 2 = 0.6; GL
    // clamps results above 1.
    case D3DTOP_MODULATE2X: sc = 2.0f; break;
    case D3DTOP_MODULATE4X: sc = 4.0f; break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    glTexEnvi(GL_TEXTURE_ENV, src0, s1);
    glTexEnvi(GL_TEXTURE_ENV, opd0, o1);
    glTexEnvi(GL_TEXTURE_ENV, src1, s2);
    glTexEnvi(GL_TEXTURE_ENV, opd1, o2);
    // The scale is sent on every call, so a 1.0 here undoes a 2 or 4 left by an earlier operation.
    glTexEnvf(GL_TEXTURE_ENV, scale, sc);
}

}  // namespace

// Binds the back buffer's framebuffer when there is no target or the target is the back buffer: 0
// when drawing directly to the window, d_fbo otherwise. A texture target gets a framebuffer of its
// own.
void TD3DDevice::ApplyTarget() {
    if (!d_shadow.dirtyTarget) return;
    d_shadow.dirtyTarget = false;
    // The window's rows run the other way: its origin is put at the top, so
    // that faces keep their turn and edges through pixel centres fill as in
    // the offscreen buffer.
    if (g_clipControl) g_clipControl(ToWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    if (!d_target || d_target->s_kind == TD3DSurface::Kind::BackBuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, d_direct ? 0 : d_fbo);
        return;
    }
    TD3DTexture* t = d_target->s_texture;
    // The framebuffer and its colour attachment are made once per texture and kept in t_fbo for
    // later binds.
    if (!t->t_fbo) {
        glGenFramebuffers(1, &t->t_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t->t_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->t_name, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t->t_fbo);
    // The depth attachment is rebuilt only when the depth surface differs from the one last
    // attached to this texture's framebuffer; 0 means none.
    unsigned depth = d_targetDepth ? d_targetDepth->s_renderbuffer : 0;
    if (t->t_fboDepth != depth) {
        // Both depth attachment points are cleared first, because the previous surface may have
        // used either one.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depth) {
            // A 16-bit depth format attaches as depth only; every other format attaches as
            // depth-stencil.
            bool d16 = d_targetDepth->s_format == D3DFMT_D16;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, d16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                      GL_RENDERBUFFER, depth);
        }
        t->t_fboDepth = depth;
    }
}

// Sets filtering and wrapping on the texture bound to GL_TEXTURE_2D and caches the values on t, so
// t must be the bound texture. A parameter is sent only when it differs from the cached value.
// exact forces nearest filtering both ways.
void TD3DDevice::ApplySampler(TD3DTexture* t, bool exact) {
    GLint mag = exact ? GL_NEAREST : FilterMode(d_tss[D3DTSS_MAGFILTER]);
    GLint min = exact ? GL_NEAREST : FilterMode(d_tss[D3DTSS_MINFILTER]);
    GLint ws = AddressMode(d_tss[D3DTSS_ADDRESSU]), wt = AddressMode(d_tss[D3DTSS_ADDRESSV]);
    if (t->t_glMag != mag) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->t_glMag = mag);
    if (t->t_glMin != min) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->t_glMin = min);
    if (t->t_glWrapS != ws) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->t_glWrapS = ws);
    if (t->t_glWrapT != wt) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->t_glWrapT = wt);
}

void TD3DDevice::ApplyLights() {
    bool lighting = d_rs[D3DRS_LIGHTING] != 0;
    // With lighting on and a diffuse colour in each vertex, the vertex colour drives the
    // material's diffuse, so the material's own diffuse is sent only otherwise.
    bool colorMaterial = lighting && (d_fvf & D3DFVF_DIFFUSE);
    if (colorMaterial) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    const D3DMATERIAL8& m = d_material;
    GLfloat diffuse[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
    GLfloat ambient[4] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
    GLfloat emissive[4] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
    GLfloat none[4] = {0, 0, 0, 1};
    if (!colorMaterial) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);  // specular highlights are off
    float amb[4];
    ColorToFloats(d_rs[D3DRS_AMBIENT], amb);
    // The ambient state's alpha is forced to 1.
    amb[3] = 1.0f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    // Light positions and directions are in world space: send them through
    // the view matrix alone.
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light's position by the model-view matrix current when it is set, so the
    // view matrix alone is loaded before the loop.
    glLoadMatrixf(&d_view.m[0][0]);
    int lit = 0;
    for (const auto& [index, entry] : d_lights) {
        // Lights are taken in d_lights' order. Lights that are off take no slot, and once kLights
        // slots are used the rest are skipped.
        if (!entry.on || lit == kLights) continue;
        GLenum L = GL_LIGHT0 + static_cast<GLenum>(lit++);
        const D3DLIGHT8& l = entry.light;
        GLfloat dif[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        GLfloat amb2[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        glLightfv(L, GL_DIFFUSE, dif);
        glLightfv(L, GL_AMBIENT, amb2);
        glLightfv(L, GL_SPECULAR, none);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // GL's directional light wants a vector pointing towards the light with w = 0, the
            // opposite of Direct3D's direction: direction (0, -1, 0) becomes position (0, 1, 0,
            // 0).
            GLfloat pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(L, GL_POSITION, pos);
            glLightf(L, GL_SPOT_CUTOFF, 180.0f);
            glLightf(L, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(L, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(L, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            GLfloat pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(L, GL_POSITION, pos);
            if (l.Type == D3DLIGHT_SPOT) {
                GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                glLightfv(L, GL_SPOT_DIRECTION, dir);
                // GL's cutoff is a half-angle in degrees within [0, 90], while Phi is the full
                // cone in radians: Phi = 1.0 gives 0.5 × 57.3 ≈ 28.6 degrees.
                glLightf(L, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.2957795f, 0.0f, 90.0f));
                // GL accepts spot exponents only in [0, 128].
                glLightf(L, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
            } else {
                // A cutoff of 180 is GL's value for a light without a cone, so a point light
                // shines in every direction.
                glLightf(L, GL_SPOT_CUTOFF, 180.0f);
            }
            glLightf(L, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(L, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(L, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        }
        glEnable(L);
    }
    // Slots past the last used one are switched off, so lights from an earlier call do not linger.
    for (; lit < kLights; ++lit) glDisable(GL_LIGHT0 + static_cast<GLenum>(lit));
    d_shadow.dirtyMatrices = true;  // the model-view matrix was borrowed
}

// The 3D program's inputs from the stored state; the lights are the first
// kLights enabled ones by index, as in ApplyLights.
void TD3DDevice::ApplyProgram() {
    // This is the same texture test as Apply's: a texture counts only while stage 0's colour
    // operation is not disabled.
    const bool textured = d_texture && d_tss[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    RGLLightingInputs in = GL_LightingInputs(d_rs.data(), d_tss.data(), textured, d_fvf, d_material, d_proj);
    for (const auto& [index, entry] : d_lights) {
        if (!entry.on) continue;
        // Each enabled light goes in transformed to view space. lightCount counts only enabled
        // entries, and the loop stops once it reaches kLights.
        in.lights[static_cast<std::size_t>(in.lightCount)] = GL_LightInView(entry.light, d_view);
        if (++in.lightCount == kLights) break;
    }
    d_program.Use(in);
}

// Stage 0's colour or alpha operation as a plain program's source; false
// for anything else.
static bool PlainSource(uint32_t op, uint32_t arg1, uint32_t arg2, EGLPlainSource& out) {
    // Arguments without modifiers only; at stage 0 "current" is the diffuse colour.
    auto kind = [](uint32_t arg) {
        // Kind 1 is the texture, 2 the diffuse colour and 0 anything else, arguments with modifier
        // bits included.
        return arg == D3DTA_TEXTURE ? 1 : arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT ? 2 : 0;
    };
    switch (op) {
    // A disabled stage shows the vertex colour.
    case D3DTOP_DISABLE: out = EGLPlainSource::Colour; return true;
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2: {
        int k = kind(op == D3DTOP_SELECTARG1 ? arg1 : arg2);
        if (!k) return false;
        out = k == 1 ? EGLPlainSource::Texture : EGLPlainSource::Colour;
        return true;
    }
    case D3DTOP_MODULATE:
        // Only texture times diffuse, in either order, sums to 3: texture times texture gives 2,
        // and diffuse times diffuse gives 4.
        if (kind(arg1) + kind(arg2) != 3) return false;
        out = EGLPlainSource::Product;
        return true;
    default: return false;
    }
}

// Returns a plain program for the current states, or 0 to stay with fixed function. Lighting
// always gives 0, and so does fog that is enabled with a mode.
unsigned TD3DDevice::PlainProgram(const RBatchTraits& traits, bool points) {
    if (d_rs[D3DRS_LIGHTING]) return 0;
    // A nonzero table fog mode wins over the vertex fog mode, as in Apply's fog step.
    const uint32_t fogMode = d_rs[D3DRS_FOGTABLEMODE] ? d_rs[D3DRS_FOGTABLEMODE] : d_rs[D3DRS_FOGVERTEXMODE];
    if (d_rs[D3DRS_FOGENABLE] && fogMode != D3DFOG_NONE) return 0;
    // Without a usable texture, lines and triangles get the untextured program, while points get
    // 0.
    if (!d_texture || d_tss[D3DTSS_COLOROP] == D3DTOP_DISABLE) return points ? 0 : d_plain.Untextured();
    EGLPlainSource colour, alpha;
    // Both the colour and the alpha operation must map to a plain source, or the whole draw stays
    // with fixed function.
    if (!PlainSource(d_tss[D3DTSS_COLOROP], d_tss[D3DTSS_COLORARG1], d_tss[D3DTSS_COLORARG2], colour) ||
        !PlainSource(d_tss[D3DTSS_ALPHAOP], d_tss[D3DTSS_ALPHAARG1], d_tss[D3DTSS_ALPHAARG2], alpha))
        return 0;
    if (traits.white) {
        // The texture times 1.0 is the texture, to the bit.
        if (colour == EGLPlainSource::Product) colour = EGLPlainSource::Texture;
        if (alpha == EGLPlainSource::Product) alpha = EGLPlainSource::Texture;
    }
    return d_plain.Textured(colour, alpha, points, traits.onePart);
}

void TD3DDevice::UsePlain(unsigned program) {
    // glUseProgram runs only on a change. A program of 0, which returns GL to fixed function, is
    // recorded like any other.
    if (program == d_shadow.plain) return;
    glUseProgram(program);
    d_shadow.plain = program;
}

void TD3DDevice::Apply(const RBatchTraits& traits, bool points) {
    MakeCurrent();
    // programInputs is worked out before the steps below clear the dirty flags, so the 3D
    // program's inputs are resent exactly when a group they depend on changed.
    const bool program = d_programOn && d_program.Ready();
    const bool programInputs = program && (d_shadow.first || d_shadow.dirtyStates || d_shadow.dirtyTexture ||
                                           d_shadow.dirtyLights || d_shadow.dirtyMatrices);
    // While the 3D program runs, the recorded plain program is reset to 0, so a later UsePlain
    // with a nonzero program binds it again.
    if (!program) d_program.Leave();
    else d_shadow.plain = 0;  // the 3D program replaces any plain one
    // A fresh context needs its framebuffer bound even when the target did not change.
    if (d_shadow.first) d_shadow.dirtyTarget = true;
    ApplyTarget();
    if (d_shadow.first) {
        // One-time defaults for a fresh context: the first vertex gives a flat primitive its
        // colour, the texture environment uses the combiners SetCombiner sets, and rows pack and
        // unpack with 4-byte alignment.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    if (d_shadow.dirtyStates || d_shadow.first) {
        // On a fresh context every state counts as changed; otherwise only the states that differ
        // from the copy last sent.
        auto changed = [&](int s) { return d_shadow.first || d_shadow.rs[s] != d_rs[s]; };
        const auto& rs = d_rs;
        if (changed(D3DRS_ZENABLE)) rs[D3DRS_ZENABLE] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        if (changed(D3DRS_ZWRITEENABLE)) glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (changed(D3DRS_ZFUNC)) glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        if (changed(D3DRS_ALPHATESTENABLE))
            rs[D3DRS_ALPHATESTENABLE] ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        if (changed(D3DRS_ALPHAFUNC) || changed(D3DRS_ALPHAREF))
            glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), (rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        if (changed(D3DRS_ALPHABLENDENABLE)) rs[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        if (changed(D3DRS_SRCBLEND) || changed(D3DRS_DESTBLEND))
            glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        if (changed(D3DRS_CULLMODE)) {
            // Inside the device y grows downwards like Direct3D's screen, so
            // Direct3D's counter-clockwise faces are GL's clockwise ones.
            uint32_t c = rs[D3DRS_CULLMODE];
            if (c == D3DCULL_CCW || c == D3DCULL_CW) {
                glEnable(GL_CULL_FACE);
                glCullFace(c == D3DCULL_CCW ? GL_BACK : GL_FRONT);
            } else {
                glDisable(GL_CULL_FACE);
            }
        }
        if (changed(D3DRS_LIGHTING)) rs[D3DRS_LIGHTING] ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        if (changed(D3DRS_NORMALIZENORMALS))
            rs[D3DRS_NORMALIZENORMALS] ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);
        if (changed(D3DRS_DITHERENABLE)) rs[D3DRS_DITHERENABLE] ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
        if (changed(D3DRS_FOGENABLE) || changed(D3DRS_FOGTABLEMODE) || changed(D3DRS_FOGVERTEXMODE)) {
            // A nonzero table mode wins over the vertex mode, and every mode other than exp and
            // exp2 becomes linear.
            uint32_t mode = rs[D3DRS_FOGTABLEMODE] ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
            if (rs[D3DRS_FOGENABLE] && mode != D3DFOG_NONE) {
                glEnable(GL_FOG);
                glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            } else {
                glDisable(GL_FOG);
            }
        }
        if (changed(D3DRS_FOGCOLOR)) {
            float c[4];
            ColorToFloats(rs[D3DRS_FOGCOLOR], c);
            glFogfv(GL_FOG_COLOR, c);
        }
        // Fog start, end and density are floats kept in the 32-bit state's bits, so they are
        // reinterpreted, not converted: the bits 0x3F800000 read as 1.0.
        if (changed(D3DRS_FOGSTART)) glFogf(GL_FOG_START, std::bit_cast<float>(rs[D3DRS_FOGSTART]));
        if (changed(D3DRS_FOGEND)) glFogf(GL_FOG_END, std::bit_cast<float>(rs[D3DRS_FOGEND]));
        if (changed(D3DRS_FOGDENSITY)) glFogf(GL_FOG_DENSITY, std::bit_cast<float>(rs[D3DRS_FOGDENSITY]));
        // The whole array is copied, so later comparisons are against what GL now holds.
        d_shadow.rs = d_rs;
        d_shadow.dirtyStates = false;
        d_shadow.dirtyMatrices = true;  // scissor
    }
    const bool textured = d_texture && d_tss[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    // The binding is redone only when the texture group is dirty. The combiners are reset only
    // when the stage states differ from those they were last set from.
    if (d_shadow.dirtyTexture || d_shadow.first) {
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, d_texture->t_name);
            ApplySampler(d_texture, traits.exact);
            if (d_shadow.first || d_shadow.tss != d_tss) {
                SetCombiner(false, d_tss[D3DTSS_COLOROP], d_tss[D3DTSS_COLORARG1], d_tss[D3DTSS_COLORARG2]);
                SetCombiner(true, d_tss[D3DTSS_ALPHAOP], d_tss[D3DTSS_ALPHAARG1], d_tss[D3DTSS_ALPHAARG2]);
                d_shadow.tss = d_tss;
            }
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        d_shadow.dirtyTexture = false;
    } else if (textured) {
        ApplySampler(d_texture, traits.exact);  // the bound texture; a batch's exactness changes its sampling
    }
    // Fixed-function lights are skipped while the 3D program runs, because its lights arrive
    // through ApplyProgram.
    if ((d_shadow.dirtyLights || d_shadow.first) && !program) {
        ApplyLights();
        d_shadow.dirtyLights = false;
    }
    if (d_shadow.dirtyMatrices || d_shadow.first) {
        const D3DVIEWPORT8& vp = d_viewport;
        // Width and height are at least 1, so the viewport stays valid and the half-pixel terms
        // below never divide by zero.
        GLsizei w = static_cast<GLsizei>(std::max<uint32_t>(vp.Width, 1));
        GLsizei h = static_cast<GLsizei>(std::max<uint32_t>(vp.Height, 1));
        const bool toWindow = ToWindow();
        GLint x = static_cast<GLint>(vp.X), y = static_cast<GLint>(vp.Y);
        if (toWindow) {
            // In the window the viewport shifts by the offset between the destination and source
            // rectangles, and y counts from the bottom: with d_dirH 600, vp.Y 100, Height 200 and
            // no offset, y = 600 − 100 − 200 = 300.
            x += d_dirDst.left - d_dirSrc.left;
            y = d_dirH - (y - d_dirSrc.top + d_dirDst.top) - static_cast<GLint>(vp.Height);
        }
        // In the window, subtracting h keeps the viewport's top at y + Height even when a zero
        // height was raised to 1.
        glViewport(x, toWindow ? y + static_cast<GLint>(vp.Height) - h : y, w, h);
        glDepthRange(vp.MinZ, vp.MaxZ);
        glEnable(GL_SCISSOR_TEST);
        // The scissor uses the true size, so a zero-sized viewport clips everything while the
        // viewport itself stays 1 × 1.
        glScissor(x, y, static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
        // After Direct3D's projection: z from [0, w] to GL's [-w, w], y turned
        // (rows are kept top first; in the window the origin at the top does
        // the same) and half a pixel to the right and down, where GL has the
        // pixel centres.
        D3DMATRIX c = Identity();
        c.m[1][1] = -1.0f;
        // With row vectors, z' = 2z − w: z = 0 goes to −w and z = w goes to w.
        c.m[2][2] = 2.0f;
        c.m[3][2] = -1.0f;
        // Clip x spans 2 across w pixels, so adding 1/w is half a pixel: 1/640 for a width of 640.
        c.m[3][0] = 1.0f / static_cast<float>(w);
        c.m[3][1] = 1.0f / static_cast<float>(h);
        D3DMATRIX p = GL_MatrixProduct(d_proj, c);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&p.m[0][0]);
        // World then view is loaded as GL's model-view, which also restores the matrix ApplyLights
        // borrowed.
        D3DMATRIX mv = GL_MatrixProduct(d_world, d_view);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&mv.m[0][0]);
        d_shadow.dirtyMatrices = false;
    }
    if (programInputs) {
        ApplyProgram();
        // The program's inputs include the lights, so sending them clears dirtyLights as well.
        d_shadow.dirtyLights = false;
    }
    if (!program) UsePlain(PlainProgram(traits, points));
    // Primitives of one colour each look the same flat and smooth, and flat
    // spares the rasteriser the colour's slopes (with a plain program only,
    // whose colour is the vertex's as given).
    const bool flatNow = d_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT || (traits.flat && d_shadow.plain != 0);
    // glShadeModel is sent only on a fresh context or when the choice changes.
    if (d_shadow.first || flatNow != d_shadow.flat) {
        glShadeModel(flatNow ? GL_FLAT : GL_SMOOTH);
        d_shadow.flat = flatNow;
    }
    // Cleared last, so every step above sees the fresh-context case.
    d_shadow.first = false;
}

// The offsets assume this layout within each stride: position as 3 floats, then an optional normal
// as 3 floats, an optional 4-byte diffuse colour and an optional 2-float texture coordinate.
void TD3DDevice::SetupArrays(const uint8_t* base, uint32_t fvf, uint32_t stride) {
    GLsizei st = static_cast<GLsizei>(stride);
    uint32_t off = 0;
    // With a vertex buffer bound, base is null and the pointers are offsets
    // into the buffer: added as integers, since null plus an offset is not a
    // pointer in C++.
    auto at = [base](uint32_t offset) {
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + offset);
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, st, base);
    off += 12;
    if (fvf & D3DFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, st, at(off));
        off += 12;
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // Missing attributes get fixed values (a zero normal, opaque white, texture coordinate 0,
        // 0), so nothing carries over from an earlier layout.
        glNormal3f(0, 0, 0);
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        // GL_BGRA as the size reads the 4 bytes of a little-endian packed ARGB colour in order.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, st, at(off));
        off += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
    }
    if (fvf & D3DFVF_TEX1) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, st, at(off));
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoord2f(0, 0);
    }
}

// Points feed four texture coordinates from u0 on unit 0 and the point size as a one-component
// coordinate on unit 1. The client-active unit goes back to 0 afterwards, so later
// texture-coordinate calls address unit 0.
void TD3DDevice::SetupPointArrays(const uint8_t* base) {
    const auto st = static_cast<GLsizei>(sizeof(RPointVertex));
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, st, base + offsetof(RPointVertex, x));
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, st, base + offsetof(RPointVertex, color));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, st, base + offsetof(RPointVertex, u0));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, st, base + offsetof(RPointVertex, size));
    glClientActiveTexture(GL_TEXTURE0);
}
