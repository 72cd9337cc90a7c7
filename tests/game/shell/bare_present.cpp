// The least a program can do to show frames: an 800 x 600 window with the game's GL attributes,
// cleared and presented `frames` times (the first argument, 1 without one), then closed. The
// benchmarks run it beside the program as shipped, under the same software renderer: for many frames,
// and for one (no argument) as the start-up's baseline. With "paced" as the second argument each
// frame waits for the display's refresh period (60 Hz where the display tells none), as the game's
// loop does, and a quit request (SIGTERM) ends it early: the baseline of a program standing still.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl_bridge.h"
#include "software_gl.h"

namespace {

Uint32 RefreshPeriod() {
  constexpr int kSettledRate = 60;
  SDL_DisplayMode mode;
  const int rate = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 1 ? mode.refresh_rate : kSettledRate;
  return static_cast<Uint32>(1000 / rate);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
  const bool paced = argc > 2 && std::strcmp(argv[2], "paced") == 0;
  ChooseSoftwareGL();
  if (!PlatformInitVideo()) return 2;
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (window == nullptr) return 3;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 4;
  SDL_GL_SetSwapInterval(0);
  const Uint32 period = paced ? RefreshPeriod() : 0;
  Uint32 deadline = SDL_GetTicks();
  bool quit = false;
  for (int i = 0; i < frames && !quit; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    deadline += period;
    const Uint32 now = SDL_GetTicks();
    if (paced && static_cast<Sint32>(deadline - now) > 0) SDL_Delay(deadline - now);
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
