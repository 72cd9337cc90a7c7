// volpack FOLDER OUTPUT.tbv: packs the files of a folder into a resource volume.
#include <cstdio>
#include <string>

#include "tools/volpack/volpack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: volpack FOLDER OUTPUT.tbv\n");
    return 2;
  }
  std::string error;
  if (!VolpackFolder(argv[1], argv[2], error)) {
    std::fprintf(stderr, "volpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
