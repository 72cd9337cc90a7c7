// Online play uses the screens and the lake.
#pragma once
#include "game/screens/menu.h"
#include "game/world/screens.h"
