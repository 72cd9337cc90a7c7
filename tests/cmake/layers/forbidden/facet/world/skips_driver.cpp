// The world reaching the platform past the driver.
#include "platform/window.h"
