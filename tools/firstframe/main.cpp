// firstframe OUTPUT.png [WIDTH HEIGHT]: draws the engine's first frame on a hidden window and
// writes it as a PNG (160 x 120 unless a size is given).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/firstframe/firstframe.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: firstframe OUTPUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  int width = 160, height = 120;
  if (argc == 4) {
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
    if (width < 8 || height < 8 || width > 4096 || height > 4096) {
      std::fprintf(stderr, "firstframe: the size must be from 8 to 4096 pixels each way\n");
      return 2;
    }
  }
  FirstFrame frame;
  std::string error;
  if (!FirstFrameDraw(width, height, &frame, &error) || !FirstFrameWritePng(argv[1], frame, &error)) {
    std::fprintf(stderr, "firstframe: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
