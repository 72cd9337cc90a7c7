// The screens use the lake and online play: the front end is one row over the lake.
#pragma once
#include "game/online/session.h"
#include "game/sim/boat.h"
