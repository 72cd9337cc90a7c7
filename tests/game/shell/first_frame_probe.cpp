// Preloaded into a program (LD_PRELOAD), notes what the process has spent and loaded by its first
// presented frame, seen from outside the program: at the first swap of an OpenGL window it writes
// to the file named by TIDEWAKE_FIRST_FRAME_NOTE, one "key value" a line,
//   cpu <processor seconds of every thread so far>
//   ffmpeg <1 when libavcodec is loaded, else 0>
//   fluidsynth <1 when libfluidsynth is loaded, else 0>
// and ends the process with status 0. Shared by the start-up benchmark and the shipped program's
// test; it links nothing of ours.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

namespace {

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Whether a library of that name is in the process (RTLD_NOLOAD opens nothing new).
int Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return 0;
  dlclose(handle);
  return 1;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  const double cpu = ProcessorSeconds();
  const char* path = std::getenv("TIDEWAKE_FIRST_FRAME_NOTE");
  if (path == nullptr) return;
  std::FILE* note = std::fopen(path, "w");
  if (note == nullptr) _exit(95);
  std::fprintf(note, "cpu %.6f\nffmpeg %d\nfluidsynth %d\n", cpu, Loaded(TIDEWAKE_AVCODEC_SONAME),
               Loaded(TIDEWAKE_FLUIDSYNTH_SONAME));
  _exit(std::fclose(note) == 0 ? 0 : 95);
}
