// The driver may use the platform.
#include "platform/window.h"
