// The simulation never uses the platform.
#include "platform/window.h"
