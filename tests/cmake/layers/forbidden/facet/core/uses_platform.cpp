// The engine core reaching the platform.
#include "platform/window.h"
