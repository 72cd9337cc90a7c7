// The data-set builder writes through the game's rows below the shell, never through the shell.
#include "game/shell/app.h"
