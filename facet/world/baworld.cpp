#include "facet/world/world.h"

// The world layer has no objects yet, so nothing registers; attaching succeeds.
int32_t baworld_PluginAttach() { return 1; }
