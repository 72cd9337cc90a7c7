/*
 * Compiles a vertex and a fragment shader, links them into one program and returns the program's
 * name, or 0 after writing the driver's message into the caller's log. The shader objects are
 * deleted as soon as the link has run, so a returned program keeps them alive and they go away
 * with it.
 */
#include "platform/gl_program.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

void Report(std::string* log, const std::string& text) {
  if (log != nullptr) *log = text;
}

// On a compile error the log gets the driver's message followed by the whole source text, and the
// failed shader is deleted before 0 is returned.
GLuint Compile(GLenum type, const std::string& source, std::string* log) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    // Passing one byte less than the buffer keeps the zeroed last byte as the string's terminator.
    glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
    Report(log, std::string(buffer) + "\n" + source);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned int PlatformBuildGLProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                    const char* fragmentOutput, std::string* log) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
  if (vs == 0) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // This must come before glLinkProgram, because the output binding only takes effect when the
  // program is linked.
  if (fragmentOutput != nullptr) glBindFragDataLocation(program, 0, fragmentOutput);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
    Report(log, buffer);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}
