// T-junction repair: a vertex that a split made on one side of a plane is put into the
// edges of other leaves that pass through it, so that neighbouring sectors meet
// without cracks.
#include <cmath>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

constexpr float apart = 1.0f / 1024.0f;

bool differ(const V3d& a, const V3d& b) {
  return std::fabs(a.x - b.x) >= apart || std::fabs(a.y - b.y) >= apart || std::fabs(a.z - b.z) >= apart;
}

V3d sub(const V3d& a, const V3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(const V3d& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Where along v -> w the point lies (0 < t < 1), or a negative value when it is not on the edge.
float placeOnEdge(const V3d& v, const V3d& w, const V3d& r, int32_t axis, float value) {
  const float va = nhs_Component(v, axis);
  const float wa = nhs_Component(w, axis);
  if (!((va < value && value < wa) || (wa < value && value < va))) return -1.0f;
  if (!differ(v, w) || !differ(v, r)) return -1.0f;
  const V3d edge = sub(w, v);
  const V3d toR = sub(r, v);
  const float l = length(edge);
  const float d = length(toR);
  if (!(d < l && d > 0.0f)) return -1.0f;
  const V3d u = {edge.x / l - toR.x / d, edge.y / l - toR.y / d, edge.z / l - toR.z / d};
  if (!(std::fabs(u.x) < apart && std::fabs(u.y) < apart && std::fabs(u.z) < apart)) return -1.0f;
  return d / l;
}

// Puts a vertex made on the edge from entry `at` into the polygon [start, end); 0 when
// memory runs out. The polygon is stored again as the insertion rule orders it.
bool insertVertex(BuildSector* sector, int32_t start, int32_t end, int32_t at, const WorldImportVertex& made) {
  const int32_t n = sector->numVertices;
  auto* vertices = static_cast<WorldImportVertex*>(nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(n + 1)));
  auto* entries =
      static_cast<BoundaryEntry*>(nhs_Malloc(sizeof(BoundaryEntry) * static_cast<size_t>(sector->numBoundaries + 1)));
  if (vertices == nullptr || entries == nullptr) {
    bamemory_Free(vertices);
    bamemory_Free(entries);
    return false;
  }
  if (n > 0) std::memcpy(vertices, sector->vertices, sizeof(WorldImportVertex) * static_cast<size_t>(n));
  vertices[n] = made;
  // Entries before the polygon and after it keep their order.
  std::memcpy(entries, sector->boundaries, sizeof(BoundaryEntry) * static_cast<size_t>(start));
  std::memcpy(entries + end + 1, sector->boundaries + end, sizeof(BoundaryEntry) * static_cast<size_t>(sector->numBoundaries - end));
  const BoundaryEntry* old = sector->boundaries;
  const BoundaryEntry added = {sector->vertices + n, nullptr, 0, 0};  // repointed below with the rest
  const int32_t last = end - 1;
  BoundaryEntry* out = entries + start;
  if (at != start && at != last) {
    for (int32_t i = start; i <= at; ++i) *out++ = old[i];
    *out++ = added;
    for (int32_t i = at + 1; i < end; ++i) *out++ = old[i];
  } else if (at == start) {
    // last, start, new, then the rest in order
    *out++ = old[last];
    *out++ = old[start];
    *out++ = added;
    for (int32_t i = start + 1; i < last; ++i) *out++ = old[i];
  } else {
    // the one before the last, the last, new, then the start and those after it
    *out++ = old[last - 1];
    *out++ = old[last];
    *out++ = added;
    for (int32_t i = start; i < last - 1; ++i) *out++ = old[i];
  }
  for (int32_t i = 0; i <= sector->numBoundaries; ++i) {
    if (entries[i].vertex != nullptr) entries[i].vertex = vertices + (entries[i].vertex - sector->vertices);
  }
  bamemory_Free(sector->vertices);
  bamemory_Free(sector->boundaries);
  sector->vertices = vertices;
  sector->numVertices = n + 1;
  sector->boundaries = entries;
  sector->numBoundaries += 1;
  return true;
}

}  // namespace

int32_t nhssplit_InsertVertexOnEdges(const SplitVertex* record, BuildSector* sector,
                                     const WorldImportUserDataCallBacks* callbacks) {
  const int32_t axis = nhs_AxisIndex(record->type);
  const float value = record->value;
  const V3d& r = record->vertex.position;
  int32_t start = 0;
  for (int32_t end = 0; end < sector->numBoundaries; ++end) {
    if (sector->boundaries[end].vertex != nullptr) continue;
    bool restarted = true;
    while (restarted) {
      restarted = false;
      if (end - start < 3) break;
      for (int32_t at = start; at < end; ++at) {
        const WorldImportVertex* v = sector->boundaries[at].vertex;
        const WorldImportVertex* w = sector->boundaries[at + 1 < end ? at + 1 : start].vertex;
        const float t = placeOnEdge(v->position, w->position, r, axis, value);
        if (t < 0.0f) continue;
        WorldImportVertex made;
        nhs_InterpolateVertex(&made, v, w, t, callbacks);
        made.position = r;
        const bool inner = at != start && at != end - 1;
        if (!insertVertex(sector, start, end, at, made)) {
          if (made.userData != nullptr && callbacks != nullptr && callbacks->destroyVertexUserData != nullptr) {
            callbacks->destroyVertexUserData(&made.userData);
          }
          return 0;
        }
        ++end;
        if (inner) {
          ++at;  // on from the new entry, whose edges cannot take the vertex again
          continue;
        }
        restarted = true;
        break;
      }
    }
    start = end + 1;
  }
  return 1;
}

void* nhssplit_RepairTJunctions(void* node, ListArray* splitVertices, int32_t depth, int32_t* repeat,
                                int32_t* abortFlag, const WorldImportUserDataCallBacks* callbacks) {
  if (node == nullptr) return nullptr;
  if (nhs_NodeType(node) >= 0) {
    auto* plane = static_cast<BuildPlaneSector*>(node);
    void* left = nhssplit_RepairTJunctions(plane->left, splitVertices, depth + 1, repeat, abortFlag, callbacks);
    if (left == nullptr) return nullptr;
    plane->left = nhs_AsSector(left);
    void* right = nhssplit_RepairTJunctions(plane->right, splitVertices, depth + 1, repeat, abortFlag, callbacks);
    if (right == nullptr) return nullptr;
    plane->right = nhs_AsSector(right);
    return node;
  }
  if (nhs_NodeType(node) == ATOMICSECTOR_TYPE) return node;  // an empty leaf: no edge to mend
  auto* sector = static_cast<BuildSector*>(node);
  // Indexed: a rebuild below appends to the list.
  for (int32_t i = 0; i < balist_GetCount(splitVertices); ++i) {
    const SplitVertex record = *static_cast<const SplitVertex*>(balist_GetEntry(splitVertices, i));
    if (!nhssplit_InsertVertexOnEdges(&record, sector, callbacks)) return nullptr;
  }
  int32_t d = depth;
  if (!nhs_Toolkit().parameters.checkLimits || nhssplit_SectorWithinLimits(sector, &d, nullptr)) return sector;
  void* rebuilt = nhssplit_BuildSectorTree(sector, depth, splitVertices, abortFlag, callbacks);
  // A leaf that could not be cut further stays as it is; asking again would change nothing.
  if (rebuilt != nullptr && rebuilt != sector) *repeat = 1;
  return rebuilt;
}
