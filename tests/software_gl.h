// Which of Mesa's software renderers the tests and the programs they start draw with: llvmpipe,
// rasterizing in the drawing thread (worker threads only add their start and hand-overs to the
// small frames of a test). Under the address sanitizer with full unwinding at each allocation
// (fast_unwind_on_malloc=0) llvmpipe deadlocks: it registers the frames of the code it compiles
// and allocates under the unwinder's lock, where the malloc hook unwinds again; softpipe, which
// compiles nothing, draws then. Variables already set win. The renderer is chosen once a process,
// at its first window, so the test programs call this from their entry.
// Mesa's shader cache is on only in a folder the caller names (MESA_SHADER_CACHE_DIR: CTest names
// one in the build): llvmpipe then loads the machine code of a shader that an earlier test or process
// compiled instead of compiling it again, which under the address sanitizer's allocator was most of
// a small drawing test's time; the code is the same, so are the pixels. A test never reads or writes
// the home folder's cache.
#pragma once

#include <cstdlib>
#include <cstring>

#include "sanitizers.h"

inline void ChooseSoftwareGL() {
  setenv("MESA_SHADER_CACHE_DISABLE", std::getenv("MESA_SHADER_CACHE_DIR") != nullptr ? "false" : "true", 0);
#if TIDEWAKE_ADDRESS_SANITIZED
  const char* options = std::getenv("ASAN_OPTIONS");
  if (options != nullptr && std::strstr(options, "fast_unwind_on_malloc=0") != nullptr) {
    setenv("GALLIUM_DRIVER", "softpipe", 0);
    return;
  }
#endif
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("LP_NUM_THREADS", "0", 0);
}
