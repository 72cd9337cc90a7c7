// The Toolbox including a library only the platform may include.
#include <SDL2/SDL.h>
