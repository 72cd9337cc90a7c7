/*
 * Holds the installed online table; InstallOnline copies the given table over it.
 */
#include "game/world/online.h"

OnlineImports Online{};

void InstallOnline(const OnlineImports& table) { Online = table; }
