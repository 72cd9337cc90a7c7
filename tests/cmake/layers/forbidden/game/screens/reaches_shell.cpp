// A screen reaching up into the shell.
#include "game/shell/app.h"
