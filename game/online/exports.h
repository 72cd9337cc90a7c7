// What online play gives the lake world: the table the shell installs (InstallOnline,
// game/world/online.h), filled with the session's and the screens' own functions.
#pragma once

#include "game/world/online.h"

OnlineImports OnlineExports();
