// For tests that draw through OpenGL under the sanitizers.
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/sdl_bridge.h"

// Call before a test's first window. llvmpipe registers the frames of the code it compiles and
// allocates under the unwinder's lock, where the sanitizer's full-stack malloc hook unwinds again
// and deadlocks; softpipe compiles nothing. Keeping the GL library loaded after the last window
// keeps Mesa's own allocations attributable to Mesa, for the leak check's suppressions.
inline bool PrepareGLForTests() {
#ifdef __SANITIZE_ADDRESS__
  setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
  if (!PlatformInitVideo()) return false;
  static const bool pinned = SDL_GL_LoadLibrary(nullptr) == 0;
  return pinned;
}
