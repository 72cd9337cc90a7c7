// The Toolbox reaching up into the game.
#include "game/shell/app.h"
