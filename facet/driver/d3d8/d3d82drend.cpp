// Immediate-mode 2D drawing, in the least form device start and reset need until its drawing
// hooks are built: there is no shared index buffer to make or give back yet.
#include "facet/driver/d3d8/d3d82drend.h"

int32_t d3d82drend_Open() { return 1; }

void d3d82drend_Close() {}
