// lakebuild FOLDER [NAME]: writes the builder's test lake into FOLDER/NAME (TestLake by default),
// the sky and water bitmaps into FOLDER/../models/textures and the tree set and the object models
// into FOLDER/../models.
#include <cstdio>
#include <string>

#include "tools/gamedata/lakebuilder.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: lakebuild FOLDER [NAME]\n");
    return 2;
  }
  LakeBuildParams params;
  if (argc == 3) params.name = argv[2];
  params.modelFolder = std::string(argv[1]) + "/../models";  // the game reads "./Lakes/..." and "./models"
  params.modelTextures = std::string(argv[1]) + "/../models/textures";  // models/ beside the lakes
  std::string error;
  if (!BuildLakeFolder(argv[1], params, error)) {
    std::fprintf(stderr, "lakebuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
