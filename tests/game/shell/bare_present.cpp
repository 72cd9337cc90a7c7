// The least a program can do to show frames: an 800 x 600 window with the game's GL attributes,
// cleared and presented `frames` times (the first argument, 1 without one), then closed. The
// benchmarks run it beside the program as shipped, under the same software renderer: for many frames,
// and for one (no argument) as the start-up's baseline. With "paced" as the second argument each
// frame waits for the display's refresh period (60 Hz where the display tells none), as the game's
// loop does, and a quit request (SIGTERM) ends it early: the baseline of a program standing still.
// With "layers" as the second argument each frame shows two window-sized pictures, uploaded once, in
// two draws of a textured quad (the first opaque without blending, the second blended by its
// alpha, both sampled nearest): the least a program pays to show a menu of two full-window layers.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl_bridge.h"
#include "software_gl.h"

namespace {

Uint32 RefreshPeriod() {
  constexpr int kSettledRate = 60;
  SDL_DisplayMode mode;
  const int rate = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 1 ? mode.refresh_rate : kSettledRate;
  return static_cast<Uint32>(1000 / rate);
}

constexpr int kWidth = 800, kHeight = 600;

constexpr const char* kVertexShader = R"(#version 330 core
const vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
out vec2 at;
void main() {
  at = corners[gl_VertexID] * 0.5 + 0.5;
  gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
})";

constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D picture;
in vec2 at;
out vec4 colour;
void main() { colour = texture(picture, at); })";

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// A window-sized picture: a gradient, with alpha falling off towards the bottom when `translucent`.
GLuint Picture(bool translucent) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t alpha = translucent ? static_cast<uint32_t>(255 - y * 255 / kHeight) : 255u;
      pixels[static_cast<size_t>(y) * kWidth + x] =
          alpha << 24 | static_cast<uint32_t>(y % 256) << 8 | static_cast<uint32_t>(x % 256);
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return texture;
}

// The two layers' textures and the program that draws them; drawn by DrawLayers.
struct Layers {
  GLuint program = 0, vao = 0, textures[2] = {0, 0};
};

Layers MakeLayers() {
  Layers layers;
  layers.program = glCreateProgram();
  glAttachShader(layers.program, Compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(layers.program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
  glLinkProgram(layers.program);
  glGenVertexArrays(1, &layers.vao);
  layers.textures[0] = Picture(false);
  layers.textures[1] = Picture(true);
  return layers;
}

void DrawLayers(const Layers& layers) {
  glUseProgram(layers.program);
  glBindVertexArray(layers.vao);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, layers.textures[0]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, layers.textures[1]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
  const bool paced = argc > 2 && std::strcmp(argv[2], "paced") == 0;
  const bool layered = argc > 2 && std::strcmp(argv[2], "layers") == 0;
  ChooseSoftwareGL();
  if (!PlatformInitVideo()) return 2;
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (window == nullptr) return 3;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 4;
  SDL_GL_SetSwapInterval(0);
  const Layers layers = layered ? MakeLayers() : Layers{};
  const Uint32 period = paced ? RefreshPeriod() : 0;
  Uint32 deadline = SDL_GetTicks();
  bool quit = false;
  for (int i = 0; i < frames && !quit; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (layered) DrawLayers(layers);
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
