// modelviewer MODEL.dff OUTPUT.png [WIDTH HEIGHT]: draws the model under a directional and an
// ambient light on a hidden window and writes the frame as a PNG (320 x 240 unless a size is
// given). It runs headless: SDL's offscreen driver and software OpenGL unless told otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/modelviewer/modelviewer.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: modelviewer MODEL.dff OUTPUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  int width = 320, height = 240;
  if (argc == 5) {
    width = std::atoi(argv[3]);
    height = std::atoi(argv[4]);
    if (width < 8 || height < 8 || width > 4096 || height > 4096) {
      std::fprintf(stderr, "modelviewer: the size must be from 8 to 4096 pixels each way\n");
      return 2;
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string error;
  if (!ViewerRenderFile(argv[1], argv[2], width, height, &error)) {
    std::fprintf(stderr, "modelviewer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
