#pragma once
// Building a GLSL program from a vertex and a fragment shader's text.
// Call on the device's thread with its context current.

// The linked program, or 0 when either shader does not compile (its log goes
// to standard error after `what`) or the program does not link.
unsigned GL_BuildProgram(const char* vertexSource, const char* fragmentSource, const char* what);
