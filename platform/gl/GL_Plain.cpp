/*
 * Builds and caches the small GLSL 1.20 programs, one slot for each choice of colour source, alpha
 * source and drawing kind. Textured and Untextured turn the choice into a slot index and hand it
 * to Make. Make writes the vertex and fragment sources, builds them with GL_BuildProgram, binds
 * the sampler to unit 0 and, for one-part point programs, keeps the location of u_part. SetPart
 * then finds that location by the program's name.
 */
#include "platform/gl/GL_Plain.h"

#include "platform/gl/GL_Program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

namespace {

const char* Expression(EGLPlainSource s) {
    switch (s) {
    case EGLPlainSource::Texture: return "t";
    case EGLPlainSource::Colour: return "gl_Color";
    // EGLPlainSource::Product: the texel times the vertex colour.
    default: return "t * gl_Color";
    }
}

}  // namespace

unsigned TGLPlain::Textured(EGLPlainSource colour, EGLPlainSource alpha, bool points, bool onePart) {
    // A single part is only used by point programs; quads ignore the flag.
    onePart = points && onePart;
    // colour * 3 + alpha gives 0..8; points add 10 and one-part points add 19. For example,
    // Colour, Product and one-part points give 1 * 3 + 2 + 19 = 24.
    const int index = static_cast<int>(colour) * 3 + static_cast<int>(alpha) + (onePart ? 19 : points ? 10 : 0);
    return Make(index, true, colour, alpha, points, onePart);
}

void TGLPlain::SetPart(unsigned program, const float part[4]) {
    // Only slots 19..27 have a u_part location. The check on `program` keeps a failed build,
    // stored as 0, from matching.
    for (std::size_t i = 19; i < p_programs.size(); ++i)
        if (p_programs[i] == program && program) {
            glUniform4fv(p_partAt[i], 1, part);
            return;
        }
}

unsigned TGLPlain::Untextured() { return Make(9, false, EGLPlainSource::Colour, EGLPlainSource::Colour); }

unsigned TGLPlain::Make(int index, bool textured, EGLPlainSource colour, EGLPlainSource alpha, bool points,
                        bool onePart) {
    const auto i = static_cast<std::size_t>(index);
    // A build is tried once per slot, so a failure returns 0 each time after that without building
    // again.
    if (p_tried[i]) return p_programs[i];
    p_tried[i] = true;
    std::string vs = "#version 120\n";
    std::string fs = vs;
    // A batch of points showing one part has it as a uniform: a varying
    // costs the rasteriser's setup of each point.
    const char* part = onePart ? "u_part" : "v_part";
    if (onePart) {
        fs += "uniform sampler2D u_texture;\nuniform vec4 u_part;\n";
    } else if (points) {
        vs += "varying vec4 v_part;\n";
        fs += "uniform sampler2D u_texture;\nvarying vec4 v_part;\n";
    } else if (textured) {
        vs += "varying vec2 v_uv;\n";
        fs += "uniform sampler2D u_texture;\nvarying vec2 v_uv;\n";
    }
    // The vertex colour only goes to the pixels that use it: an unread
    // colour still costs the rasteriser its interpolation.
    const bool coloured = !textured || colour != EGLPlainSource::Texture || alpha != EGLPlainSource::Texture;
    vs += "void main() {\n    gl_Position = ftransform();\n";
    if (coloured) vs += "    gl_FrontColor = gl_Color;\n";
    if (points && !onePart) vs += "    v_part = gl_MultiTexCoord0;\n";
    // The point side comes from the s of texture coordinate set 1.
    if (points) vs += "    gl_PointSize = gl_MultiTexCoord1.s;\n";
    else if (textured) vs += "    v_uv = gl_MultiTexCoord0.st;\n";
    vs += "}\n";
    fs += "void main() {\n";
    if (!textured) {
        fs += "    gl_FragColor = gl_Color;\n";
    } else {
        // A point's coordinate runs 0..1 across it, (0, 0) at the corner
        // that shows the part's first texel.
        if (points)
            fs += std::string("    vec4 t = texture2D(u_texture, mix(") + part + ".st, " + part +
                  ".pq, gl_PointCoord));\n";
        else fs += "    vec4 t = texture2D(u_texture, v_uv);\n";
        if (colour == alpha) fs += std::string("    gl_FragColor = ") + Expression(colour) + ";\n";
        else
            fs += std::string("    gl_FragColor = vec4((") + Expression(colour) + ").rgb, (" + Expression(alpha) +
                  ").a);\n";
    }
    fs += "}\n";
    unsigned p = GL_BuildProgram(vs.c_str(), fs.c_str(), "plain program");
    if (!p) return 0;
    if (textured) {
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        // glUniform sets values on the program in use, so this program is bound briefly and the
        // caller's program is restored afterwards.
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_texture"), 0);
        if (onePart) p_partAt[i] = glGetUniformLocation(p, "u_part");
        glUseProgram(static_cast<GLuint>(previous));
    }
    p_programs[i] = p;
    return p;
}
