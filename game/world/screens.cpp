/*
 * Holds the installed call table; installing copies the whole table.
 */
#include "game/world/screens.h"

ScreensImports Screens{};

void InstallScreens(const ScreensImports& table) { Screens = table; }
