// The immediate-mode 3D submit node, in the least form a reset needs until the node is built:
// there is no index buffer to give back or make again yet.
#include "facet/driver/d3d8/d3d8submit.h"

int32_t nodeD3D8SubmitNoLight_Open() { return 1; }

void nodeD3D8SubmitNoLight_Close() {}
