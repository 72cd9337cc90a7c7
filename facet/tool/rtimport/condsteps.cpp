/*
 * Rebuilds a BuildSector's vertex and boundary arrays one conditioning step at a time. In the
 * boundary array each polygon is a run of corner entries ended by a terminator entry whose vertex
 * is null and which holds the polygon's material and user data. Steps that rebuild the vertex
 * array first write each vertex's new index into scratch0, then repoint every boundary entry
 * through it, so scratch0 holds meaning only within one step. User data of dropped vertices and
 * polygons is released, and that of copies is cloned, through the shared helpers.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/cond_internal.h"

bool nhscond_ResizeVertices(BuildSector* sector, int32_t count) {
  WorldImportVertex* vertices = nullptr;
  if (count > 0) {
    vertices = static_cast<WorldImportVertex*>(bamemory_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(count)));
    if (vertices == nullptr) {
      // A smaller array is only a saving: the sector keeps the larger one.
      if (count > sector->numVertices) nhs_RecordError(BAERR_NOMEM);
      return count <= sector->numVertices;
    }
    const int32_t kept = std::min(count, sector->numVertices);
    if (kept > 0) std::memcpy(vertices, sector->vertices, sizeof(WorldImportVertex) * static_cast<size_t>(kept));
  }
  // Each entry keeps its index by pointer offset; this has to run before the old array is freed,
  // since the offset is taken from sector->vertices.
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) e.vertex = vertices + (e.vertex - sector->vertices);
  }
  bamemory_Free(sector->vertices);
  sector->vertices = vertices;
  return true;
}

bool nhscond_IsTriangleSector(const BuildSector* sector) {
  // Triangles take exactly four entries each, so three polygons need twelve entries; any other
  // total rules out a triangle sector at once.
  if (sector->numBoundaries != 4 * sector->numPolygons) return false;
  for (int32_t i = 0; i < sector->numBoundaries; i += 4) {
    const BoundaryEntry* t = sector->boundaries + i;
    if (t[0].vertex == nullptr || t[1].vertex == nullptr || t[2].vertex == nullptr || t[3].vertex != nullptr) {
      return false;
    }
  }
  return true;
}

void nhscond_ReleaseVertexData(WorldImportVertex* vertex) {
  const WorldImportUserDataCallBacks& c = nhs_Toolkit().userData;
  if (vertex->userData != nullptr && c.destroyVertexUserData != nullptr) c.destroyVertexUserData(&vertex->userData);
  vertex->userData = nullptr;
}

void nhscond_ReleasePolygonData(BoundaryEntry* terminator) {
  const WorldImportUserDataCallBacks& c = nhs_Toolkit().userData;
  if (terminator->userData != nullptr && c.destroyPolygonUserData != nullptr) {
    c.destroyPolygonUserData(&terminator->userData);
  }
  terminator->userData = nullptr;
}

void nhscond_CloneVertexData(WorldImportVertex* copy, WorldImportVertex* source) {
  const WorldImportUserDataCallBacks& c = nhs_Toolkit().userData;
  if (c.cloneVertexUserData == nullptr) return;
  // The struct copy gave the copy the source's pointer; clearing it lets the callback fill an
  // empty slot.
  copy->userData = nullptr;
  c.cloneVertexUserData(&copy->userData, &source->userData);
}

namespace {

// |(b - c) x (c - a)|^2 above 2^-12: an area above 1/128. Not a number has none.
bool hasArea(const WorldImportVertex* a, const WorldImportVertex* b, const WorldImportVertex* c) {
  // The differences are taken in double so that close float coordinates keep their precision; u
  // and w are two edges of the triangle.
  const double u[3] = {double{b->position.x} - c->position.x, double{b->position.y} - c->position.y,
                       double{b->position.z} - c->position.z};
  const double w[3] = {double{c->position.x} - a->position.x, double{c->position.y} - a->position.y,
                       double{c->position.z} - a->position.z};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1.0 / 4096;
}

// The sort key of one polygon in SortPolygons: where its run of entries starts and how long it is,
// so that runs can be copied whole in centroid order.
struct PolygonKey {
  V3d centroid;
  int32_t first;   // entry index
  int32_t length;  // entries, terminator included
};

}  // namespace

// Compacts polygons in place, testing only the first three corners. Entries A B C T D E T keep the
// first polygon when it has area and drop the second, which has length 3 and only two corners,
// releasing its terminator's user data. Vertices left unreferenced stay in the array.
int32_t nhscond_CullZeroAreaPolygons(BuildSector* sector) {
  BoundaryEntry* e = sector->boundaries;
  int32_t out = 0;
  int32_t kept = 0;
  int32_t start = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (e[i].vertex != nullptr) continue;
    const int32_t length = i + 1 - start;
    if (length >= 4 && hasArea(e[start].vertex, e[start + 1].vertex, e[start + 2].vertex)) {
      // Kept runs slide down over dropped ones, and the ranges may overlap, hence memmove.
      if (out != start) std::memmove(e + out, e + start, sizeof(BoundaryEntry) * static_cast<size_t>(length));
      out += length;
      ++kept;
    } else {
      nhscond_ReleasePolygonData(&e[i]);
    }
    start = i + 1;
  }
  sector->numBoundaries = out;
  sector->numPolygons = kept;
  if (out == 0) {
    bamemory_Free(sector->boundaries);
    sector->boundaries = nullptr;
  } else if (void* shrunk = bamemory_Realloc(e, sizeof(BoundaryEntry) * static_cast<size_t>(out))) {
    sector->boundaries = static_cast<BoundaryEntry*>(shrunk);
  }
  return 1;
}

// Numbers vertices in order of first use by boundary entries, so the kept array follows boundary
// order: entries using v2, v0, v2 give v2 index 0 and v0 index 1, and v1 has its user data
// released.
int32_t nhscond_RemoveUnusedVertices(BuildSector* sector) {
  for (int32_t i = 0; i < sector->numVertices; ++i) sector->vertices[i].scratch0 = -1;
  int32_t met = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    WorldImportVertex* v = sector->boundaries[i].vertex;
    if (v != nullptr && v->scratch0 < 0) v->scratch0 = met++;
  }
  // When every vertex is in use, the array and its order stay as they are.
  if (met == sector->numVertices) return 1;
  WorldImportVertex* kept = nullptr;
  if (met > 0) {
    kept = static_cast<WorldImportVertex*>(nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(met)));
    if (kept == nullptr) return 0;
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& v = sector->vertices[i];
    if (v.scratch0 >= 0) {
      kept[v.scratch0] = v;
    } else {
      nhscond_ReleaseVertexData(&v);
    }
  }
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) e.vertex = kept + e.vertex->scratch0;
  }
  bamemory_Free(sector->vertices);
  sector->vertices = kept;
  sector->numVertices = met;
  return 1;
}

// The first polygon to reach a vertex whose materialTag is -1 claims it for its material; corners
// of polygons on other materials are moved to a copy tagged with that material. The copies of each
// original vertex form a chain in nextCopy, starting at the original's index.
int32_t nhscond_SplitVerticesByMaterial(BuildSector* sector) {
  const int32_t corners = sector->numBoundaries - sector->numPolygons;
  if (sector->numVertices == 0 || corners <= 0) return 1;
  // Every copy is met at a corner of its own, so the array never needs more room.
  const int64_t room = int64_t{sector->numVertices} + corners;
  if (room > INT32_MAX) {
    nhs_RecordError(BAERR_NOMEM);
    return 0;
  }
  // Each vertex's next copy on another material, -1 at the end of the chain.
  auto* nextCopy = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * static_cast<size_t>(room)));
  if (nextCopy == nullptr) return 0;
  const int32_t original = sector->numVertices;
  // The array is grown to its worst case before the loop, because corner pointers into it must not
  // move while copies are added.
  if (!nhscond_ResizeVertices(sector, static_cast<int32_t>(room))) {
    bamemory_Free(nextCopy);
    return 0;
  }
  for (int64_t i = 0; i < room; ++i) nextCopy[i] = -1;
  int32_t count = original;
  int32_t start = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    const int32_t material = sector->boundaries[i].materialIndex;
    for (int32_t k = start; k < i; ++k) {
      WorldImportVertex*& corner = sector->boundaries[k].vertex;
      if (corner->materialTag == -1) corner->materialTag = material;
      if (corner->materialTag == material) continue;
      // The copy this vertex already has on the polygon's material, or a new one.
      const int32_t base = static_cast<int32_t>(corner - sector->vertices);
      int32_t copy = nextCopy[base];
      while (copy >= 0 && sector->vertices[copy].materialTag != material) copy = nextCopy[copy];
      if (copy < 0) {
        copy = count++;
        sector->vertices[copy] = *corner;
        sector->vertices[copy].materialTag = material;
        nhscond_CloneVertexData(&sector->vertices[copy], corner);
        // The new copy is put at the head of the base's chain.
        nextCopy[copy] = nextCopy[base];
        nextCopy[base] = copy;
      }
      corner = sector->vertices + copy;
    }
    start = i + 1;
  }
  bamemory_Free(nextCopy);
  // numVertices is set to room so the resize copies every record made. With 4 vertices and 6
  // corners room is 10; two copies leave count at 6. A failed shrink keeps the larger array, so
  // its result can be ignored.
  sector->numVertices = static_cast<int32_t>(room);
  nhscond_ResizeVertices(sector, count);
  sector->numVertices = count;
  return 1;
}

// Counting sort by material: stable, so vertices keep their relative order within each group.
int32_t nhscond_SortVerticesByMaterial(BuildSector* sector, const MaterialList* materials) {
  if (sector->numVertices == 0) return 1;
  // One group per material; vertices of any other tag keep their order after them.
  const int32_t groups = std::max(materials->numMaterials, 0) + 1;
  auto* next = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * static_cast<size_t>(groups)));
  auto* sorted = next != nullptr ? static_cast<WorldImportVertex*>(nhs_Malloc(
                                       sizeof(WorldImportVertex) * static_cast<size_t>(sector->numVertices)))
                                 : nullptr;
  if (sorted == nullptr) {
    bamemory_Free(next);
    return 0;
  }
  auto groupOf = [&](const WorldImportVertex& v) {
    return v.materialTag >= 0 && v.materialTag < groups - 1 ? v.materialTag : groups - 1;
  };
  // The counts become start offsets: sizes 2, 0, 3 give starts 0, 2, 2.
  std::fill(next, next + groups, 0);
  for (int32_t i = 0; i < sector->numVertices; ++i) ++next[groupOf(sector->vertices[i])];
  for (int32_t g = 0, at = 0; g < groups; ++g) {
    const int32_t size = next[g];
    next[g] = at;
    at += size;
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& v = sector->vertices[i];
    // scratch0 takes the vertex's new index, which the entries are repointed through below.
    v.scratch0 = next[groupOf(v)]++;
    sorted[v.scratch0] = v;
  }
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) e.vertex = sorted + e.vertex->scratch0;
  }
  bamemory_Free(sector->vertices);
  sector->vertices = sorted;
  bamemory_Free(next);
  return 1;
}

// Compares x, then y, then z, each in nhscond_Order's NaN-last order.
int32_t nhscond_ComparePolygonKeys(const V3d& a, const V3d& b) {
  if (const int32_t x = nhscond_Order(a.x, b.x)) return x;
  if (const int32_t y = nhscond_Order(a.y, b.y)) return y;
  return nhscond_Order(a.z, b.z);
}

// Orders polygons by their corners' centroid. std::sort is not stable, so polygons with equal
// centroids may change places.
int32_t nhscond_SortPolygons(BuildSector* sector) {
  if (sector->numPolygons < 2) return 1;
  auto* keys = static_cast<PolygonKey*>(nhs_Malloc(sizeof(PolygonKey) * static_cast<size_t>(sector->numPolygons)));
  auto* entries = keys != nullptr ? static_cast<BoundaryEntry*>(nhs_Malloc(
                                        sizeof(BoundaryEntry) * static_cast<size_t>(sector->numBoundaries)))
                                  : nullptr;
  if (entries == nullptr) {
    bamemory_Free(keys);
    return 0;
  }
  int32_t numKeys = 0;
  int32_t start = 0;
  // numKeys is checked so that the key array, sized by numPolygons, is never overrun.
  for (int32_t i = 0; i < sector->numBoundaries && numKeys < sector->numPolygons; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    V3d sum = {0, 0, 0};
    for (int32_t k = start; k < i; ++k) {
      const V3d& p = sector->boundaries[k].vertex->position;
      sum.x += p.x, sum.y += p.y, sum.z += p.z;
    }
    // A polygon with only a terminator divides by 1 and gets the centroid 0, 0, 0.
    const float n = static_cast<float>(std::max(i - start, 1));
    keys[numKeys++] = {{sum.x / n, sum.y / n, sum.z / n}, start, i + 1 - start};
    start = i + 1;
  }
  std::sort(keys, keys + numKeys, [](const PolygonKey& a, const PolygonKey& b) {
    return nhscond_ComparePolygonKeys(a.centroid, b.centroid) < 0;
  });
  int32_t out = 0;
  for (int32_t k = 0; k < numKeys; ++k) {
    std::memcpy(entries + out, sector->boundaries + keys[k].first, sizeof(BoundaryEntry) * static_cast<size_t>(keys[k].length));
    out += keys[k].length;
  }
  bamemory_Free(sector->boundaries);
  sector->boundaries = entries;
  sector->numBoundaries = out;
  bamemory_Free(keys);
  return 1;
}

// Works only on triangle sectors, so that each triangle sits at 4 * i; other sectors pass through
// untouched.
int32_t nhscond_RemoveDegeneratePolygons(BuildSector* sector) {
  if (!nhscond_IsTriangleSector(sector)) return 1;
  int32_t i = 0;
  // i does not advance after a removal, since the triangle moved into slot i has still to be
  // checked; with five triangles and triangle 1 degenerate, triangle 4 moves to slot 1 and is
  // tested next. The array keeps its size; entries past numBoundaries are left as they are.
  while (i < sector->numPolygons) {
    BoundaryEntry* t = sector->boundaries + 4 * i;
    if (!nhscond_IsDegenerate(t)) {
      ++i;
      continue;
    }
    // The last triangle takes its place and is looked at next.
    nhscond_ReleasePolygonData(&t[3]);
    const int32_t last = sector->numPolygons - 1;
    if (i != last) std::memcpy(t, sector->boundaries + 4 * last, sizeof(BoundaryEntry) * 4);
    --sector->numPolygons;
    sector->numBoundaries -= 4;
  }
  return 1;
}
