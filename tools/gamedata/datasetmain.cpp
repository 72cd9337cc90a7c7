// gamedataset FOLDER: writes the default data set (tools/gamedata/dataset.h) into FOLDER, built
// beside it first and moved in whole with its manifest (tools/gamedata/datasetbuild.h); on failure
// a message, status 1 and the previous data set in place.
#include <cstdio>
#include <string>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/datasetbuild.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedataset FOLDER\n");
    return 2;
  }
  // The game's widgets are made as the game makes them.
  InstallGameWidgets();
  std::string error;
  const bool ok = BuildDataSet(argv[1], WriteDataSet, error);
  ReleaseGameWidgetArt();
  if (!ok) {
    std::fprintf(stderr, "gamedataset: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
