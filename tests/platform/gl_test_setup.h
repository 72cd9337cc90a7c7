// For tests that draw through OpenGL under the sanitizers.
#pragma once

#include <SDL2/SDL.h>

#include "platform/sdl_bridge.h"
#include "software_gl.h"

// Call before a test's first window: the renderer of tests/software_gl.h. Keeping the GL library
// loaded after the last window keeps Mesa's own allocations attributable to Mesa, for the leak
// check's suppressions.
inline bool PrepareGLForTests() {
  ChooseSoftwareGL();
  if (!PlatformInitVideo()) return false;
  static const bool pinned = SDL_GL_LoadLibrary(nullptr) == 0;
  return pinned;
}
