// gamedataset FOLDER [LAYOUTS]: writes the default data set (tools/gamedata/dataset.h) into FOLDER,
// built beside it first and moved in whole with its manifest (tools/gamedata/datasetbuild.h); on
// failure a message, status 1 and the previous data set in place. The screens' layouts come from
// the descriptions in LAYOUTS (by default the source tree's, tools/gamedata/layouts).
#include <cstdio>
#include <string>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/datasetbuild.h"
#include "tools/gamedata/firstrun.h"
#include "tools/gamedata/layoutsource.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: gamedataset FOLDER [LAYOUTS]\n");
    return 2;
  }
  if (argc == 3) SetLayoutSourceFolder(argv[2]);
  // The game's widgets are made as the game makes them.
  InstallGameWidgets();
  std::string error;
  // The first start's settings go beside the data set, into the player's own settings file: never
  // part of the data set that a rebuild replaces.
  const bool ok = BuildDataSet(argv[1], WriteDataSet, error) && WriteFirstRunSettings(argv[1], error);
  ReleaseGameWidgetArt();
  if (!ok) {
    std::fprintf(stderr, "gamedataset: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
