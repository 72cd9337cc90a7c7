// What the front end gives the lake world of the screens: the table the shell installs
// (InstallScreens, game/world/screens.h), filled with the screens' own functions and globals.
#pragma once

#include "game/world/screens.h"

ScreensImports ScreensExports();
