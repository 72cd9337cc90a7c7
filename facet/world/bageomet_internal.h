// What the geometry's files share: its plugin registry and its making.
#pragma once

#include <cstdint>

#include "facet/core/baplugin.h"
#include "facet/world/bageomet.h"

namespace geometry {

extern PluginRegistry registry;

// bageomet_Create; without `markTriangles` the triangles and the first morph
// target's vertex arrays are left unset, for a reader that fills every one. A
// reader that fills them from a file where they lie gives `arraysAt` and
// `verticesAt`, where the arrays and the first target's vertex data begin in the
// file: each then begins at the same place in a cache line (when that keeps it
// 4-aligned), which the system's copy from the file takes faster. -1 for none.
Geometry* Create(int32_t numVertices, int32_t numTriangles, uint32_t format, bool markTriangles,
                 int64_t arraysAt = -1, int64_t verticesAt = -1);

}  // namespace geometry
