// Which of Mesa's software renderers the tests and the programs they start draw with: llvmpipe,
// rasterizing in the drawing thread (worker threads only add their start and hand-overs to the
// small frames of a test). Under the address sanitizer with full unwinding at each allocation
// (fast_unwind_on_malloc=0) llvmpipe deadlocks: it registers the frames of the code it compiles
// and allocates under the unwinder's lock, where the malloc hook unwinds again; softpipe, which
// compiles nothing, draws then. Variables already set win. The renderer is chosen once a process,
// at its first window, so the test programs call this from their entry. Mesa's shader cache stays
// off: its writer thread, still running at exit, crashed the leak checker's stop of the threads now
// and then, and a test should not read or write the home folder's cache.
#pragma once

#include <cstdlib>
#include <cstring>

inline void ChooseSoftwareGL() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#ifdef __SANITIZE_ADDRESS__
  const char* options = std::getenv("ASAN_OPTIONS");
  if (options != nullptr && std::strstr(options, "fast_unwind_on_malloc=0") != nullptr) {
    setenv("GALLIUM_DRIVER", "softpipe", 0);
    return;
  }
#endif
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("LP_NUM_THREADS", "0", 0);
}
