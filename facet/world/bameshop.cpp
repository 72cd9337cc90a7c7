/*
 * Turns a mesh builder's triangles into a mesh header, either through the strip callback or as
 * triangle lists. Pointers to the builder entries are sorted by bameshop_CompareMaterials, so the
 * triangles of one material form one contiguous run. Each run becomes a mesh whose indices are
 * copied in sorted order. Each mesh's triangles are then reordered in passes, so that triangles
 * placed in the same pass share no vertex. The strip callback and its data are file-wide state,
 * set through bameshop_SetStripCallBack and used by bameshop_BuildMeshHeader.
 */
#include "facet/world/bameshop.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "facet/core/baerr.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/world/bamateri.h"
#include "facet/world/bameshop_internal.h"

namespace {

// Used when strips are requested; replaced only through bameshop_SetStripCallBack.
MeshStripCallBack stripCallBack = bameshop_DefaultStripBuild;
void* stripCallBackData = nullptr;

// Raster pixel formats with alpha: 1555, 4444 and 8888.
bool formatHasAlpha(uint8_t format) {
  // Only the low four bits of the format are tested.
  const uint8_t nibble = format & 0x0F;
  return nibble == 1 || nibble == 3 || nibble == 5;
}

bool materialHasAlpha(const Material* material) {
  if (material == nullptr) return false;
  // A material counts as having alpha when its colour is not opaque or its texture's raster format
  // has alpha. A null material has none.
  if (material->color.alpha != 255) return true;
  return material->texture != nullptr && material->texture->raster != nullptr &&
         formatHasAlpha(material->texture->raster->format);
}

int32_t compareAddresses(const void* a, const void* b) {
  if (a == b) return 0;
  // std::less gives a total order even for unrelated pointers, where < would not.
  return std::less<const void*>()(a, b) ? -1 : 1;
}

}  // namespace

int32_t bameshop_CompareMaterials(const Material* a, const Material* b) {
  if (a == b) return 0;
  const bool alphaA = materialHasAlpha(a);
  const bool alphaB = materialHasAlpha(b);
  // Opaque materials sort before ones with alpha. Among equals the order is raster, pipeline,
  // texture, then the material's own address, so 0 comes only for the same material.
  if (alphaA != alphaB) return alphaA ? 1 : -1;
  const Texture* textureA = a != nullptr ? a->texture : nullptr;
  const Texture* textureB = b != nullptr ? b->texture : nullptr;
  const Raster* rasterA = textureA != nullptr ? textureA->raster : nullptr;
  const Raster* rasterB = textureB != nullptr ? textureB->raster : nullptr;
  if (int32_t c = compareAddresses(rasterA, rasterB)) return c;
  if (int32_t c = compareAddresses(a != nullptr ? a->pipeline : nullptr, b != nullptr ? b->pipeline : nullptr)) return c;
  if (int32_t c = compareAddresses(textureA, textureB)) return c;
  return compareAddresses(a, b);
}

namespace meshop {

// Sorts pointers and leaves the builder's triangles in place. std::sort is not stable, so the
// order of triangles within a material is not kept.
MeshBuilderEntry** sortedEntries(const MeshBuilder* builder) {
  const size_t bytes = sizeof(MeshBuilderEntry*) * builder->numTriangles;
  auto* sorted = static_cast<MeshBuilderEntry**>(bamemory_Malloc(bytes));
  if (sorted == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  for (uint32_t i = 0; i < builder->numTriangles; ++i) sorted[i] = &builder->triangles[i];
  std::sort(sorted, sorted + builder->numTriangles, [](const MeshBuilderEntry* a, const MeshBuilderEntry* b) {
    return bameshop_CompareMaterials(a->material, b->material) < 0;
  });
  return sorted;
}

uint32_t countGroups(MeshBuilderEntry* const* sorted, uint32_t count) {
  uint32_t groups = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Equal materials compare 0 only for the same pointer, so each material forms one run and the
    // count is the number of distinct materials.
    if (i == 0 || sorted[i]->material != sorted[i - 1]->material) ++groups;
  }
  return groups;
}

void fillGroups(MeshBuilderEntry* const* sorted, uint32_t count, Group* groups) {
  // Starts one before the array, so the first entry's new group lands at index 0. The groups array
  // needs room for countGroups entries.
  Group* group = groups - 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0 || sorted[i]->material != sorted[i - 1]->material) {
      ++group;
      *group = {i, 0, sorted[i]->material};
    }
    ++group->count;
  }
}

}  // namespace meshop

MeshHeader* bameshop_BuildMeshHeader(MeshBuilder* builder, int32_t strips) {
  if (builder == nullptr) return nullptr;
  // An empty builder is consumed and the shared empty header is returned.
  if (builder->numTriangles == 0) {
    bamesh_BuilderDestroy(builder);
    return bamesh_EmptyHeader();
  }
  MeshHeader* header =
      strips ? stripCallBack(builder, stripCallBackData) : bameshop_BuildTriangleList(builder);
  // On failure the builder is not destroyed and stays with the caller.
  if (header == nullptr) return nullptr;
  bamesh_BuilderDestroy(builder);
  return header;
}

int32_t bameshop_SetStripCallBack(MeshStripCallBack callback, void* data) {
  // A null callback restores the default and clears its data.
  if (callback == nullptr) {
    stripCallBack = bameshop_DefaultStripBuild;
    stripCallBackData = nullptr;
  } else {
    stripCallBack = callback;
    stripCallBackData = data;
  }
  return 1;
}

int32_t bameshop_GetStripCallBack(MeshStripCallBack* callback, void** data) {
  if (callback != nullptr) *callback = stripCallBack;
  if (data != nullptr) *data = stripCallBackData;
  return 1;
}

MeshHeader* bameshop_BuildTriangleList(MeshBuilder* builder) {
  const uint32_t count = builder->numTriangles;
  MeshBuilderEntry** sorted = meshop::sortedEntries(builder);
  if (sorted == nullptr) return nullptr;
  const uint32_t groups = meshop::countGroups(sorted, count);
  // Three indices per triangle and one mesh per material. The serial number is set after
  // allocation.
  MeshHeader* header = bamesh_HeaderAllocate(MESHHEADER_TRILIST, groups, 3 * count, 0);
  if (header == nullptr) {
    bamemory_Free(sorted);
    return nullptr;
  }
  header->serialNum = bamesh_GetNextSerialNumber();
  Mesh* meshes = bamesh_Meshes(header);
  uint16_t* next = bamesh_HeaderIndices(header, groups);
  // Starts one before the first mesh, so the first triangle's run opens mesh 0.
  Mesh* mesh = meshes - 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0 || sorted[i]->material != sorted[i - 1]->material) {
      ++mesh;
      *mesh = {next, 0, sorted[i]->material};
    }
    std::memcpy(next, sorted[i]->vertIndex, sizeof(sorted[i]->vertIndex));
    next += 3;
    mesh->numIndices += 3;
  }
  bamemory_Free(sorted);
  // Runs after the sorted array is freed; each mesh's indices are reordered in place.
  for (uint32_t m = 0; m < groups; ++m) bameshop_OrderIndependentTriangles(&meshes[m]);
  return header;
}

void bameshop_OrderIndependentTriangles(Mesh* mesh) {
  const uint32_t numTriangles = mesh->numIndices / 3;
  if (numTriangles < 2) return;
  uint32_t highest = 0;
  // The OR of all indices is at least the largest one, so the bitmap covers every vertex. For
  // example, indices 5 and 40 give 45, which needs two 32-bit words.
  for (uint32_t i = 0; i < mesh->numIndices; ++i) highest |= mesh->indices[i];
  const uint32_t words = highest / 32 + 1;
  meshop::Scratch<uint32_t> seen(words);
  meshop::Scratch<uint16_t> copy(3 * numTriangles);
  meshop::Scratch<uint8_t> placed(numTriangles);
  if (!seen || !copy || !placed) return;  // the mesh keeps its order
  std::memcpy(copy.get(), mesh->indices, sizeof(uint16_t) * 3 * numTriangles);
  std::memset(placed.get(), 0, numTriangles);
  uint32_t out = 0;
  // Each pass clears the bitmap and places every unplaced triangle whose vertices are all unseen.
  // The first unplaced triangle in a pass always qualifies, so each pass places at least one and
  // the loop ends. For example, (0,1,2), (2,3,4), (5,6,7) come out as the first, the third, then
  // the second.
  while (out < numTriangles) {
    std::memset(seen.get(), 0, sizeof(uint32_t) * words);
    for (uint32_t t = 0; t < numTriangles; ++t) {
      if (placed[t]) continue;
      const uint16_t* v = &copy[3 * t];
      const auto isSet = [&](uint16_t i) { return (seen[i >> 5] >> (i & 31)) & 1u; };
      if (isSet(v[0]) || isSet(v[1]) || isSet(v[2])) continue;
      for (int k = 0; k < 3; ++k) seen[v[k] >> 5] |= 1u << (v[k] & 31);
      std::memcpy(&mesh->indices[3 * out], v, 3 * sizeof(uint16_t));
      placed[t] = 1;
      ++out;
    }
  }
}
