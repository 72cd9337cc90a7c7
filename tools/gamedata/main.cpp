// gamelayout DESCRIPTION OUTPUT.tbi: writes a game layout from a description (see
// tools/gamedata/gamelayout.h for the game's statements and widget types).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/gamelayout.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gamelayout DESCRIPTION OUTPUT.tbi\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "gamelayout: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The game's widgets are made as the game makes them.
  InstallGameWidgets();
  GameLayout layout;
  std::string error;
  const bool ok = GameLayoutParse(text, layout, error) && GameLayoutWrite(layout, argv[2], error);
  ReleaseGameWidgetArt();
  if (!ok) {
    std::fprintf(stderr, "gamelayout: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
