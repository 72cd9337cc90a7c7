// What the engine core and the game call in the world layer. Attach runs
// after engine init and before engine open; it registers the world's engine
// plugins and its plugin data on the core registries.
#pragma once

#include <cstdint>

// Returns 1 on success, 0 when a registration failed.
int32_t baworld_PluginAttach();
