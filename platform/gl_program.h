// Builds an OpenGL program from GLSL sources, for the code that draws through a window's
// context (the 2D presentation and the Direct3D stand-in). Call with that context current.
#pragma once

#include <string>

// Returns the linked program, or 0 with the compiler's or linker's words in *log (when given).
// A non-null fragmentOutput is bound to colour number 0 before linking.
unsigned int PlatformBuildGLProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                    const char* fragmentOutput, std::string* log);
