#include "facet/plugin/plugins.h"

// The plugins have no data yet, so nothing registers; attaching succeeds.
int32_t rpcollis_PluginAttach() { return 1; }
int32_t rpmatfx_PluginAttach() { return 1; }
int32_t rpmorph_PluginAttach() { return 1; }
int32_t rphanim_PluginAttach() { return 1; }
int32_t rpskin_PluginAttach() { return 1; }
int32_t rppatch_PluginAttach() { return 1; }
int32_t rpptank_PluginAttach() { return 1; }
