// The shell uses every game row and the platform.
#include "game/online/session.h"
#include "game/screens/menu.h"
#include "game/sim/boat.h"
#include "game/world/screens.h"
#include "platform/window.h"
