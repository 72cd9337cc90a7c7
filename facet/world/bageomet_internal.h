// What the geometry's files share: its plugin registry and its making.
#pragma once

#include <cstdint>

#include "facet/core/baplugin.h"
#include "facet/world/bageomet.h"

namespace geometry {

extern PluginRegistry registry;

// bageomet_Create; without `markTriangles` the triangles and the first morph
// target's vertex arrays are left unset, for a reader that fills every one.
Geometry* Create(int32_t numVertices, int32_t numTriangles, uint32_t format, bool markTriangles);

}  // namespace geometry
