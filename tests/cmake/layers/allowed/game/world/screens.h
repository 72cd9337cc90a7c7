// The lake's table of what it calls of the screens.
#pragma once
#include "game/sim/boat.h"
#include "platform/window.h"
