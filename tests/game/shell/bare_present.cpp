// The least a program can do to show frames: an 800 x 600 window with the game's GL attributes,
// cleared and presented `frames` times (the first argument, 1 without one), then closed. The
// benchmarks run it beside the program as shipped, under the same software renderer: for many frames,
// and for one (no argument) as the start-up's baseline.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/sdl_bridge.h"
#include "software_gl.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
  ChooseSoftwareGL();
  if (!PlatformInitVideo()) return 2;
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (window == nullptr) return 3;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 4;
  SDL_GL_SetSwapInterval(0);
  for (int i = 0; i < frames; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
