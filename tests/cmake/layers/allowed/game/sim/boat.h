// The simulation and the lake world call each other: one row.
#pragma once
#include "game/world/screens.h"
#include "toolbox/tbfile.h"
