// gamedataset FOLDER: writes the default data set (tools/gamedata/dataset.h) into FOLDER.
#include <cstdio>
#include <string>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/dataset.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedataset FOLDER\n");
    return 2;
  }
  // The game's widgets are made as the game makes them.
  InstallGameWidgets();
  std::string error;
  const bool ok = WriteDataSet(argv[1], error);
  ReleaseGameWidgetArt();
  if (!ok) {
    std::fprintf(stderr, "gamedataset: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
