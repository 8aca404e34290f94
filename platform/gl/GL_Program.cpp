/*
 * Compiles a vertex and a fragment shader from text and links them into a GL program, returning 0
 * on any failure. Every object made along the way is deleted when a step fails, and the shaders
 * are deleted once linking has run.
 */
#include "platform/gl/GL_Program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace {

unsigned CompileShader(GLenum kind, const char* source, const char* what) {
    unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        // The zero-filled buffer keeps the text terminated, and a longer log is cut to fit 512
        // bytes with its terminator.
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s: %s\n", what, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned GL_BuildProgram(const char* vertexSource, const char* fragmentSource, const char* what) {
    unsigned v = CompileShader(GL_VERTEX_SHADER, vertexSource, what);
    // The fragment shader is compiled only after the vertex one succeeds, so a single failed
    // compile prints its log.
    unsigned f = v ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource, what) : 0;
    if (!f) {
        if (v) glDeleteShader(v);
        return 0;
    }
    unsigned p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // GL keeps attached shaders until the program releases them, so deleting them right after
    // linking only hands their lifetime to p.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}
