// The simulation reaching online play past the lake's table.
#include "game/online/session.h"
