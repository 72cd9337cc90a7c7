/*
 * Keeps a growable array of material pointers, each slot holding one reference on its material,
 * and reads and writes it as a material-list chunk. Appending, copying and reading take a
 * reference per slot, and deinitializing drops one per slot and frees the array. In the chunk, a
 * struct sub-chunk carries the count and one index per entry from earlierEntry. It is followed by
 * a material chunk only for each entry whose material has not appeared before, so a repeated
 * material is stored once. StreamGetSize and StreamWrite both decide which entries get a material
 * chunk through earlierEntry, so their sizes agree.
 */
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bamateri.h"
#include "facet/world/readexact_internal.h"

namespace {

// Slots added per growth, so appending costs one realloc per 20 entries.
constexpr int32_t LIST_GROWTH = 20;

// The per-entry index of the list chunk: -1 when the entry's material is first
// written here, else the nearest earlier entry holding the same material.
int32_t earlierEntry(const MaterialList* list, int32_t entry) {
  // Scanning back from the entry gives the nearest match: entries A, B, A give indices -1, -1 and
  // 0. Each call is linear, so sizing and writing a list are quadratic in its length.
  for (int32_t i = entry - 1; i >= 0; --i) {
    if (list->materials[i] == list->materials[entry]) return i;
  }
  return -1;
}

}  // namespace

MaterialList* bamatlst_Initialize(MaterialList* list) {
  list->materials = nullptr;
  list->numMaterials = 0;
  list->space = 0;
  return list;
}

MaterialList* bamatlst_Deinitialize(MaterialList* list) {
  // Each slot's reference is dropped before the array is freed. Count and space are reset even
  // when there is no array, so the list can be reused or deinitialized again.
  if (list->materials != nullptr) {
    for (int32_t i = 0; i < list->numMaterials; ++i) {
      bamateri_Destroy(list->materials[i]);
      list->materials[i] = nullptr;
    }
    bamemory_Free(list->materials);
    list->materials = nullptr;
  }
  list->numMaterials = 0;
  list->space = 0;
  return list;
}

int32_t bamatlst_AppendMaterial(MaterialList* list, Material* material) {
  // Grows only when full: at space 20 with 20 entries the array is reallocated to 40 pointers. On
  // failure the list is left unchanged and -1 is returned.
  if (list->space <= list->numMaterials) {
    const size_t bytes = sizeof(Material*) * static_cast<size_t>(list->space + LIST_GROWTH);
    auto* grown = static_cast<Material**>(bamemory_Realloc(list->materials, bytes));
    if (grown == nullptr) {
      baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
      return -1;
    }
    list->materials = grown;
    list->space += LIST_GROWTH;
  }
  list->materials[list->numMaterials] = material;
  // The list takes its own reference. The same material may be appended more than once, each slot
  // counting one.
  ++material->refCount;
  return list->numMaterials++;
}

int32_t bamatlst_FindMaterial(const MaterialList* list, const Material* material) {
  // Scanning from the end returns the last slot holding the material, or -1.
  for (int32_t i = list->numMaterials - 1; i >= 0; --i) {
    if (list->materials[i] == material) return i;
  }
  return -1;
}

MaterialList* bamatlst_Copy(MaterialList* dst, const MaterialList* src) {
  // The copy keeps the source's capacity, nulls the unused slots and takes one reference per used
  // slot. On failure dst is left empty.
  dst->numMaterials = src->numMaterials;
  dst->space = src->space;
  dst->materials = nullptr;
  if (src->materials == nullptr) return dst;
  const size_t bytes = sizeof(Material*) * static_cast<size_t>(src->space);
  dst->materials = static_cast<Material**>(bamemory_Malloc(bytes));
  if (dst->materials == nullptr) {
    dst->numMaterials = dst->space = 0;
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  for (int32_t i = 0; i < src->space; ++i) {
    dst->materials[i] = i < src->numMaterials ? src->materials[i] : nullptr;
    if (i < src->numMaterials) ++dst->materials[i]->refCount;
  }
  return dst;
}

MaterialList* bamatlst_SetSize(MaterialList* list, int32_t n) {
  // Only grows capacity; it never shrinks it or changes numMaterials.
  if (list->space >= n) return list;
  const size_t bytes = sizeof(Material*) * static_cast<size_t>(n);
  auto* grown = static_cast<Material**>(bamemory_Realloc(list->materials, bytes));
  if (grown == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  list->materials = grown;
  list->space = n;
  return list;
}

Material** bamatlst_AllocArray(int32_t n) {
  return static_cast<Material**>(bamemory_Malloc(sizeof(Material*) * static_cast<size_t>(n)));
}

uint32_t bamatlst_StreamGetSize(const MaterialList* list) {
  // Chunk header, count, and one 4-byte index per entry, plus a header and body for each first
  // occurrence. For example, A, B, A gives a 16-byte struct body plus two material chunks.
  uint32_t size = CHUNK_HEADER_SIZE + 4 + 4 * static_cast<uint32_t>(list->numMaterials);
  for (int32_t i = 0; i < list->numMaterials; ++i) {
    if (earlierEntry(list, i) < 0) size += CHUNK_HEADER_SIZE + bamateri_StreamGetSize(list->materials[i]);
  }
  return size;
}

const MaterialList* bamatlst_StreamWrite(const MaterialList* list, Stream* stream) {
  const uint32_t structSize = 4 + 4 * static_cast<uint32_t>(list->numMaterials);
  // The outer size passed here counts the struct chunk and every material chunk written below.
  if (babinary_WriteChunkHeader(stream, CHUNK_MATLIST, bamatlst_StreamGetSize(list), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, structSize, LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_StreamWriteInt32(stream, &list->numMaterials, 4) == nullptr) {
    return nullptr;
  }
  for (int32_t i = 0; i < list->numMaterials; ++i) {
    const int32_t index = earlierEntry(list, i);
    if (babinary_StreamWriteInt32(stream, &index, 4) == nullptr) return nullptr;
  }
  // Material chunks follow all the indices, in entry order, which is the order the reader consumes
  // them.
  for (int32_t i = 0; i < list->numMaterials; ++i) {
    if (earlierEntry(list, i) < 0 && bamateri_StreamWrite(list->materials[i], stream) == nullptr) return nullptr;
  }
  return list;
}

MaterialList* bamatlst_StreamRead(Stream* stream, MaterialList* list) {
  // Reset first, so each failure path below can deinitialize the list.
  bamatlst_Initialize(list);
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return nullptr;
  const world::ChunkBody body(stream, length);
  int32_t count = 0;
  if (body.stream() == nullptr || !world::readInt32(body.stream(), &count, 4)) return nullptr;
  if (count == 0) return list;
  // A count must be positive and its indices fit the struct chunk.
  if (count < 0 || static_cast<uint64_t>(count) * 4 + 4 > length) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  const size_t bytes = sizeof(Material*) * static_cast<size_t>(count);
  list->materials = static_cast<Material**>(bamemory_Malloc(bytes));
  auto* indices = static_cast<int32_t*>(bamemory_Malloc(sizeof(int32_t) * static_cast<size_t>(count)));
  if (list->materials == nullptr || indices == nullptr) {
    if (indices != nullptr) bamemory_Free(indices);
    bamatlst_Deinitialize(list);
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  // Space equals count, so the appends below never reallocate.
  list->space = count;
  bool ok = world::readInt32(body.stream(), indices, 4 * static_cast<uint32_t>(count));
  for (int32_t i = 0; ok && i < count; ++i) {
    Material* material = nullptr;
    const int32_t index = indices[i];
    // An earlier entry has already been appended, since entries are appended in order, so its slot
    // is filled.
    if (index >= 0 && index < i) {
      material = list->materials[index];
      ++material->refCount;
    } else if (index == -1) {
      ok = babinary_FindChunk(stream, CHUNK_MATERIAL, nullptr, nullptr) &&
           (material = bamateri_StreamRead(stream)) != nullptr;
    } else {
      // Neither a new material nor an earlier entry.
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      ok = false;
    }
    if (ok) {
      // The append takes the list's reference. The Destroy then balances the one taken by the read
      // or by the increment above, leaving one reference per slot.
      bamatlst_AppendMaterial(list, material);
      bamateri_Destroy(material);
    }
  }
  bamemory_Free(indices);
  if (!ok) {
    // Releases every material appended before the failure.
    bamatlst_Deinitialize(list);
    return nullptr;
  }
  return list;
}
