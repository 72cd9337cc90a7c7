// The geometry-based form of a tank (quads in a real geometry, drawn by the atomic's pipeline)
// and the render callback that draws through the default render between the tank's blends.
#include <algorithm>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank/rpptank_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"

namespace {

constexpr float HIDDEN = -666.0f;

// Flags chosen from whether the tank has colours and normals; with no normals the result is the
// same with or without colours.
uint32_t geometryFormat(uint32_t dataFlags) {
  const bool colours = (dataFlags & (PTANK_COLOR | PTANK_VTXCOLOR | PTANK_CVTXCOLOR)) != 0;
  const bool normals = (dataFlags & PTANK_NORMAL) != 0;
  if (colours) return normals ? 0x7E : 0x0E;
  return normals ? 0x76 : 0x0E;
}

}  // namespace

int32_t ptank_RenderWithBlend(Atomic* atomic, PTankData* data) {
  // Without vertex alpha the caller runs the default render itself (1); with it, the engine's
  // blends are swapped around the default render and restored, and 0 stops a second draw.
  if (!data->vertexAlphaBlend) return 1;
  uintptr_t keptSrc = 0;
  uintptr_t keptDst = 0;
  baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &keptSrc);
  baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &keptDst);
  baimmedi_RenderStateSet(ENGINESTATE_SRCBLEND, reinterpret_cast<void*>(static_cast<uintptr_t>(data->srcBlend)));
  baimmedi_RenderStateSet(ENGINESTATE_DESTBLEND, reinterpret_cast<void*>(static_cast<uintptr_t>(data->dstBlend)));
  if (PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic)) tank->defaultRenderCallBack(atomic);
  baimmedi_RenderStateSet(ENGINESTATE_SRCBLEND, reinterpret_cast<void*>(keptSrc));
  baimmedi_RenderStateSet(ENGINESTATE_DESTBLEND, reinterpret_cast<void*>(keptDst));
  return 0;
}

Atomic* ptank_CreateGeometry(Atomic* atomic, int32_t maxPCount, uint32_t dataFlags) {
  if (maxPCount < 0) {
    baerr_Record(PLUGIN_ID_PTANK, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Four vertices a particle, of at most 65535.
  if (maxPCount > 65535 / 4) {
    baerr_Record(PLUGIN_ID_WORLD, GEOMETRY_ERR_TOOMANYVERTICES);
    return nullptr;
  }
  Geometry* geometry = bageomet_Create(4 * maxPCount, 2 * maxPCount, geometryFormat(dataFlags));
  if (geometry == nullptr) return nullptr;
  Material* material = bamateri_Create();
  if (material == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  material->surfaceProps = {0.3f, 1.0f, 1.0f};
  // Repeated every four vertices: vertex 6, corner 2 of particle 1, gets (1,1).
  const TexCoords corners[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  MorphTarget& target = geometry->morphTarget[0];
  bool made = true;
  // Every vertex starts at the origin, with normal +x and opaque black where the format has them.
  for (int32_t i = 0; i < 4 * maxPCount; ++i) {
    target.verts[i] = {0.0f, 0.0f, 0.0f};
    if (target.normals != nullptr) target.normals[i] = {1.0f, 0.0f, 0.0f};
    if (geometry->preLitLum != nullptr) geometry->preLitLum[i] = {0, 0, 0, 255};
    if (geometry->texCoords[0] != nullptr) geometry->texCoords[0][i] = corners[i % 4];
  }
  for (int32_t p = 0; p < maxPCount && made; ++p) {
    const auto first = static_cast<uint16_t>(4 * p);
    Triangle* two = &geometry->triangles[2 * p];
    // Triangles (2,1,0) and (3,2,0) of each quad: particle 1 gets (6,5,4) and (7,6,4).
    bageomet_SetTriangleVertexIndices(geometry, &two[0], first + 2, first + 1, first);
    bageomet_SetTriangleVertexIndices(geometry, &two[1], first + 3, first + 2, first);
    // The loop stops at the first material failure, and the unlock and set below are then skipped.
    made = bageomet_SetTriangleMaterial(geometry, &two[0], material) != nullptr &&
           bageomet_SetTriangleMaterial(geometry, &two[1], material) != nullptr;
  }
  made = made && bageomet_Unlock(geometry) != nullptr && baclump_SetAtomicGeometry(atomic, geometry, 0) != nullptr;
  // Released whatever the outcome.
  bamateri_Destroy(material);
  bageomet_Destroy(geometry);
  return made ? atomic : nullptr;
}

Atomic* ptank_HideParticles(Atomic* atomic, int32_t from, int32_t to) {
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || bageomet_Lock(geometry, GEOMETRY_LOCKVERTICES) == nullptr) return nullptr;
  // Only particles the geometry holds.
  const int32_t particles = geometry->numVertices / 4;
  // Clamped to the particles the geometry holds: on 100 particles, from -3 to 250 hides 0 to 99,
  // and a `to` below `from` hides nothing.
  from = std::clamp(from, 0, particles);
  to = std::clamp(to, from, particles);
  V3d* verts = geometry->morphTarget[0].verts;
  for (int32_t i = 4 * from; i < 4 * to; ++i) verts[i] = {HIDDEN, HIDDEN, HIDDEN};
  // Unlocked so the moved vertices take effect.
  bageomet_Unlock(geometry);
  return atomic;
}

Atomic* ptank_BeginGeometry(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  // Locks everything for direct writes to the geometry's arrays; pair with ptank_EndGeometry. Null
  // without a geometry or when the lock fails.
  return geometry != nullptr && bageomet_Lock(geometry, GEOMETRY_LOCKALL) != nullptr ? atomic : nullptr;
}

Atomic* ptank_EndGeometry(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  // Null without a geometry or when the unlock fails.
  return geometry != nullptr && bageomet_Unlock(geometry) != nullptr ? atomic : nullptr;
}
