// The steps the model files share to put a clump together.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/bavector.h"

struct Atomic;
struct Clump;
struct Frame;
struct Geometry;
struct Material;
struct Skin;

namespace modelwriter {

// A clump on a fresh root frame turned `degrees` about `axis`, then moved by `at` (no turn or
// move when zero); null when a step fails.
Clump* clumpWithRoot(V3d axis, float degrees, V3d at = {0, 0, 0});
// The atomic on the frame, holding the geometry (the caller keeps its own reference); null
// when it cannot be made.
Atomic* addAtomic(Clump* clump, Frame* frame, Geometry* geometry);
// A white material holding a texture of the name (none when the name is null); null when it
// cannot be made.
Material* texturedMaterial(const char* textureName);
// The first morph target's sphere computed and the geometry unlocked; null (the geometry
// destroyed) when that fails.
Geometry* unlocked(Geometry* geometry);
// The skin set on the geometry, then `unlocked`; null (the geometry and the skin destroyed) when
// there is no skin or a step fails.
Geometry* skinnedAndUnlocked(Geometry* geometry, Skin* skin);
// Destroys the clump, when there is one; null.
Clump* failed(Clump* clump);

struct PanelTriangle {
  uint16_t a, b, c;
};
// One lit geometry of the vertices and triangles in the colour; one reference, null when the
// engine refuses a step.
Geometry* ObjectGeometry(const std::vector<V3d>& verts, const std::vector<V3d>& normals,
                         const std::vector<PanelTriangle>& triangles, RGBA colour);
// A clump on a fresh root holding one atomic of the geometry (whose reference it takes); null when
// a step fails.
Clump* ObjectClump(Geometry* geometry);

}  // namespace modelwriter
