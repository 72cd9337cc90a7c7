// animwriter FOLDER: writes the test models' animations "x.anm" and "x-01.anm" into a folder.
#include <cstdio>
#include <string>

#include "tools/animwriter/animwriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: animwriter FOLDER\n");
    return 2;
  }
  AnimwriterEngine engine;
  if (!engine.ok) {
    std::fprintf(stderr, "animwriter: the engine did not start\n");
    return 1;
  }
  std::string error;
  if (!AnimwriterWriteChain(argv[1], error)) {
    std::fprintf(stderr, "animwriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
