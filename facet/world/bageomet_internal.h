// What the geometry's files share: its plugin registry.
#pragma once

#include "facet/core/baplugin.h"

namespace geometry {

extern PluginRegistry registry;

}  // namespace geometry
