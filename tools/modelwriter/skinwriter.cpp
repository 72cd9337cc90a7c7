// The skinned box: a bar of 24 vertices bent by the three-bone chain that "x.anm" animates.
#include <cmath>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr uint32_t BOX_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_PRELIT | GEOMETRY_NORMALS | GEOMETRY_LIGHT;
constexpr float HALF = 0.3f;  // half the bar's width and height

// Two weights a corner: the near end on bones 0 and 1, the far end on bones 2 and 1, the upper
// corners more on the end's own bone than the lower ones.
void cornerWeights(const V3d& p, MatrixWeights* weights, uint32_t* indices) {
  const float end = p.y > 0 ? 0.8f : 0.65f;
  *weights = {end, 1.0f - end, 0, 0};
  const uint32_t bone = p.x < 1.0f ? 0u : 2u;
  *indices = bone | 1u << 8;
}

// Six faces of four corners each from x = 0 to 2, every face its own colour, skinned on the
// chain's bones (at x = 0, 1 and 2 in the space of `owner`, the atomic's frame).
Geometry* boxGeometry(Material* material, const Frame* owner, const std::vector<Frame*>& bones) {
  constexpr int32_t VERTICES = 24;
  Geometry* geometry = bageomet_Create(VERTICES, 12, BOX_FORMAT);
  if (geometry == nullptr) return nullptr;
  const V3d normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const RGBA colours[6] = {{230, 120, 40, 255}, {60, 150, 230, 255}, {240, 220, 80, 255},
                           {140, 90, 200, 255}, {90, 210, 110, 255}, {200, 70, 90, 255}};
  V3d* verts = geometry->morphTarget[0].verts;
  MatrixWeights weights[VERTICES];
  uint32_t indices[VERTICES];
  for (int f = 0; f < 6; ++f) {
    const V3d n = normals[f];
    // Two axes across the face, so that the corners go round it anticlockwise seen from outside.
    const V3d u = n.x != 0 ? V3d{0, n.x, 0} : n.y != 0 ? V3d{0, 0, n.y} : V3d{n.z, 0, 0};
    const V3d v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    const float su[4] = {-1, 1, 1, -1};
    const float sv[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) {
      const int i = 4 * f + c;
      // A unit cube's corner, stretched to the bar.
      const V3d corner = {n.x + u.x * su[c] + v.x * sv[c], n.y + u.y * su[c] + v.y * sv[c],
                          n.z + u.z * su[c] + v.z * sv[c]};
      verts[i] = {1.0f + corner.x, HALF * corner.y, HALF * corner.z};
      geometry->morphTarget[0].normals[i] = n;
      geometry->preLitLum[i] = colours[f];
      cornerWeights(verts[i], &weights[i], &indices[i]);
    }
    Triangle* t = &geometry->triangles[2 * f];
    const auto base = static_cast<uint16_t>(4 * f);
    bageomet_SetTriangleVertexIndices(geometry, t, base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    bageomet_SetTriangleVertexIndices(geometry, t + 1, base, static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 3));
    if (bageomet_SetTriangleMaterial(geometry, t, material) == nullptr ||
        bageomet_SetTriangleMaterial(geometry, t + 1, material) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  Skin* skin = ModelwriterChainSkin(owner, bones, VERTICES, weights, indices);
  return modelwriter::skinnedAndUnlocked(geometry, skin);
}

}  // namespace

Clump* ModelwriterSkinnedBox() {
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, -20.0f);
  if (clump == nullptr) return nullptr;
  Frame* root = baclump_GetFrame(clump);
  std::vector<Frame*> bones;
  Material* material = ModelwriterChainFrames(root, true, bones) ? bamateri_Create() : nullptr;
  Geometry* geometry = material != nullptr ? boxGeometry(material, root, bones) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return modelwriter::failed(clump);
  Atomic* atomic = modelwriter::addAtomic(clump, root, geometry);
  bageomet_Destroy(geometry);
  if (atomic == nullptr) return modelwriter::failed(clump);
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  return clump;
}
