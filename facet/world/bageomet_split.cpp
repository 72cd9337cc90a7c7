// A copy of a geometry in which every vertex belongs to one material: each
// (material, vertex) pair of the triangles' corners becomes a vertex of its own.
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/world/bageomet.h"
#include "facet/world/bageomet_internal.h"

namespace {

// One corner of a source triangle, with the material and vertex it names; two corners become the
// same new vertex exactly when both of these match.
struct Corner {
  uint32_t key;  // corner (0..2) << 30 | triangle
  int16_t material;
  uint16_t vertex;
};

}  // namespace

// Collects every corner, sorts them so equal (material, vertex) pairs lie together, gives each
// distinct pair one new vertex, and copies that vertex's data from the old vertex it maps to.
Geometry* bageomet_SplitVerticesByMaterial(const Geometry* source, GeometrySplitCallBack callback) {
  const auto numCorners = static_cast<size_t>(3 * source->numTriangles);
  // At least one element, so a geometry with no triangles still gets a real allocation.
  auto* corners = static_cast<Corner*>(bamemory_Malloc(sizeof(Corner) * (numCorners > 0 ? numCorners : 1)));
  if (corners == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, sizeof(Corner) * numCorners));
    return nullptr;
  }
  for (int32_t t = 0; t < source->numTriangles; ++t) {
    for (uint32_t c = 0; c < 3; ++c) {
      // The corner sits in the top two bits and the triangle in the low 30 bits: corner 2 of
      // triangle 5 gives 0x80000005, which is decoded again at the write-back below.
      corners[3 * t + c] = {c << 30 | static_cast<uint32_t>(t), source->triangles[t].matIndex,
                            source->triangles[t].vertIndex[c]};
    }
  }
  // Only pairs need to be adjacent, so the order of corners within a pair does not matter.
  std::sort(corners, corners + numCorners, [](const Corner& a, const Corner& b) {
    return a.material != b.material ? a.material < b.material : a.vertex < b.vertex;
  });
  // Counts the distinct pairs: vertex 4 used under materials 0 and 1 counts as two new vertices.
  int32_t count = 0;
  for (size_t i = 0; i < numCorners; ++i) {
    if (i == 0 || corners[i].material != corners[i - 1].material || corners[i].vertex != corners[i - 1].vertex) {
      ++count;
    }
  }
  auto* map = static_cast<uint16_t*>(bamemory_Malloc(sizeof(uint16_t) * static_cast<size_t>(count > 0 ? count : 1)));
  const uint32_t format = (static_cast<uint32_t>(source->numTexCoordSets) & 0xFF) << 16 | source->flags;
  Geometry* split = map != nullptr ? bageomet_Create(count, source->numTriangles, format) : nullptr;
  if (split == nullptr) {
    if (map != nullptr) bamemory_Free(map);
    bamemory_Free(corners);
    return nullptr;
  }
  // Locking everything drops the mesh header, so the unlock at the end builds a new one from the
  // rewritten triangles.
  bageomet_Lock(split, GEOMETRY_LOCKALL);

  // Starting at -1 gives the first pair index 0; map[k] records the old vertex behind new vertex
  // k.
  int32_t k = -1;
  for (size_t i = 0; i < numCorners; ++i) {
    if (i == 0 || corners[i].material != corners[i - 1].material || corners[i].vertex != corners[i - 1].vertex) {
      ++k;
      map[k] = corners[i].vertex;
    }
    const uint32_t triangle = corners[i].key & 0x3FFFFFFF;
    const uint32_t corner = corners[i].key >> 30;
    split->triangles[triangle].vertIndex[corner] = static_cast<uint16_t>(k);
    split->triangles[triangle].matIndex = source->triangles[triangle].matIndex;
  }
  bamemory_Free(corners);

  bool ok = split->numMorphTargets >= source->numMorphTargets ||
            bageomet_AddMorphTargets(split, source->numMorphTargets - split->numMorphTargets) >= 0;
  for (int32_t m = 0; ok && m < source->numMorphTargets; ++m) {
    const MorphTarget& from = source->morphTarget[m];
    MorphTarget& to = split->morphTarget[m];
    for (int32_t v = 0; v < count; ++v) {
      if (from.verts != nullptr && to.verts != nullptr) to.verts[v] = from.verts[map[v]];
      if (from.normals != nullptr && to.normals != nullptr) to.normals[v] = from.normals[map[v]];
    }
    // The sphere is recomputed because the new target holds only the copied positions.
    bageomet_CalcMorphTargetBoundingSphere(&to, &to.boundingSphere);
  }
  for (int32_t v = 0; ok && v < count; ++v) {
    if (split->preLitLum != nullptr && source->preLitLum != nullptr) split->preLitLum[v] = source->preLitLum[map[v]];
    for (int32_t s = 0; s < source->numTexCoordSets; ++s) {
      if (split->texCoords[s] != nullptr) split->texCoords[s][v] = source->texCoords[s][map[v]];
    }
  }
  if (ok) {
    // The source's list replaces the one Create made, so the material indices copied into the
    // triangles still name the same materials.
    bamatlst_Deinitialize(&split->matList);
    ok = bamatlst_Copy(&split->matList, &source->matList) != nullptr;
  }
  if (ok) {
    // Plugin data goes over byte for byte, not through the copy callbacks.
    for (const PluginEntry* entry = geometry::registry.firstRegEntry; entry != nullptr; entry = entry->next) {
      std::memcpy(reinterpret_cast<uint8_t*>(split) + entry->offset,
                  reinterpret_cast<const uint8_t*>(source) + entry->offset, static_cast<size_t>(entry->size));
    }
    // The map is still valid during the callback and is freed right after it.
    if (callback != nullptr) callback(source, split, map, count);
  }
  bamemory_Free(map);
  // On any failure, destroying the split frees it together with the materials it has taken.
  if (!ok || bageomet_Unlock(split) == nullptr) {
    bageomet_Destroy(split);
    return nullptr;
  }
  return split;
}
