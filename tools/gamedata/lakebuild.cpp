// lakebuild FOLDER [NAME]: writes the builder's test lake into FOLDER/NAME (TestLake by default),
// the sky and water bitmaps into FOLDER/../models/textures and the tree set and the object models
// into FOLDER/../models.
// lakebuild FOLDER --recipe FILE: the lake of a recipe (lakerecipe.h) into FOLDER/<its name>, the
// same models beside; a recipe that cannot be read or built is refused with a message and 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/lakerecipe.h"

namespace {

int BuildFromRecipe(const std::string& folder, const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lakebuild: cannot read %s\n", file);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  LakeRecipe recipe;
  std::string error;
  if (!ParseLakeRecipe(text.str(), recipe, error) ||
      !BuildRecipeLake(folder, recipe, folder + "/../models", folder + "/../models/textures", error)) {
    std::fprintf(stderr, "lakebuild: %s: %s\n", file, error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "--recipe") return BuildFromRecipe(argv[1], argv[3]);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: lakebuild FOLDER [NAME]\n       lakebuild FOLDER --recipe FILE\n");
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
