#include "facet/plugin/plugins.h"

// Material effects have no data yet, so nothing registers; attaching succeeds.
int32_t rpmatfx_PluginAttach() { return 1; }
// Materials carry no effects until the material-effects plugin exists.
int32_t effectPipesD3D8_MaterialIsBumpMapped(const Material*) { return 0; }
