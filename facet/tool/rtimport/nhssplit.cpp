// The recursion that cuts the root build sector into leaves, and the split of one
// sector along a plane with its vertices made on edges.
#include <cfloat>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// Within this of the plane a vertex counts as on it.
constexpr float onPlane = 0.001f;
constexpr uint32_t edgeRecordsPerBlock = 100;

void* makeLeaf(BuildSector* sector) {
  ImportToolkit& t = nhs_Toolkit();
  t.polygonsDone += sector->numPolygons;
  const float done = t.totalPolygons > 0 ? 100.0f * static_cast<float>(t.polygonsDone) / static_cast<float>(t.totalPolygons)
                                         : 100.0f;
  rtimport_Progress(1, done);
  return sector;
}

// A leaf that holds one triangle and misses the limits only by its box: no plane can
// make it fit (every cut leaves a piece of more than one triangle), so it stays whole.
bool loneTriangle(BuildSector* sector) {
  const WorldImportParameters& p = nhs_Toolkit().parameters;
  if (p.maxPolygonsPerSector != 1 || sector->numPolygons != 1 || sector->numBoundaries != 4) return false;
  return sector->numVertices <= SECTOR_MAX_VERTICES;
}

bool handedOverContains(ListArray* handedOver, void* userData) {
  if (handedOver == nullptr || userData == nullptr) return false;
  for (int32_t i = 0; i < balist_GetCount(handedOver); ++i) {
    if ((*static_cast<BoundaryEntry**>(balist_GetEntry(handedOver, i)))->userData == userData) return true;
  }
  return false;
}

void setSideFlags(BuildSector* sector, int32_t axis, float value) {
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& v = sector->vertices[i];
    const float d = nhs_Component(v.position, axis) - value;
    v.scratch0 = (d <= onPlane ? 1 : 0) + (d >= -onPlane ? 2 : 0);
  }
}

bool append(ListArray* list, const BoundaryEntry& entry) {
  auto* slot = static_cast<BoundaryEntry*>(balist_AddEntry(list));
  if (slot == nullptr) return false;
  *slot = entry;
  return true;
}

bool appendPolygon(ListArray* list, const BoundaryEntry* first, const BoundaryEntry* terminator) {
  for (const BoundaryEntry* e = first; e <= terminator; ++e) {
    if (!append(list, *e)) return false;
  }
  return true;
}

bool createCache(EdgeCache* cache) {
  cache->records = bamemory_FreeListCreate(sizeof(EdgeRecord), edgeRecordsPerBlock, alignof(EdgeRecord));
  cache->head.next = cache->head.prev = &cache->head;
  return cache->records != nullptr;
}

void releaseCache(EdgeCache* cache, const WorldImportUserDataCallBacks* callbacks) {
  if (cache->records == nullptr) return;
  for (EdgeRecord* r = cache->head.next; r != &cache->head;) {
    EdgeRecord* next = r->next;
    if (callbacks != nullptr && callbacks->destroyVertexUserData != nullptr && r->vertex.userData != nullptr) {
      callbacks->destroyVertexUserData(&r->vertex.userData);
    }
    bamemory_FreeListFree(cache->records, r);
    r = next;
  }
  bamemory_FreeListDestroy(cache->records);
  cache->records = nullptr;
}

// A side of a split: its entries become the new sector's, its vertices a compact copy.
// Null when memory runs out, the list then left as it was.
BuildSector* makeSide(ListArray* entries, int32_t numPolygons, const BuildSector* parent, int32_t axis, float value,
                      bool below, const WorldImportUserDataCallBacks* callbacks) {
  BuildSector* side = nhsutil_CreateBuildSector();
  int32_t numVertices = -1;
  const int32_t numEntries = balist_GetCount(entries);
  if (side != nullptr) {
    side->vertices = nhssplit_CompactVertices(static_cast<BoundaryEntry*>(balist_GetEntry(entries, 0)), numEntries,
                                              &numVertices, callbacks);
  }
  if (numVertices < 0) {
    nhsutil_DestroyBuildSector(side, nullptr);
    return nullptr;
  }
  side->numVertices = numVertices;
  side->boundaries = static_cast<BoundaryEntry*>(balist_DetachData(entries));
  side->numBoundaries = numEntries;
  side->numPolygons = numPolygons;
  side->maxNumMaterials = parent->maxNumMaterials;
  side->boundingBox = parent->boundingBox;
  nhs_Component(below ? side->boundingBox.sup : side->boundingBox.inf, axis) = value;
  // The side's vertices are exactly those its entries use, in order of first use: their box
  // is the entries' box.
  BoundingBox own = side->boundingBox;
  if (numVertices > 0) {
    own.inf = own.sup = side->vertices[0].position;
    for (int32_t i = 1; i < numVertices; ++i) {
      const V3d& p = side->vertices[i].position;
      if (p.x < own.inf.x) own.inf.x = p.x;
      if (p.y < own.inf.y) own.inf.y = p.y;
      if (p.z < own.inf.z) own.inf.z = p.z;
      if (p.x > own.sup.x) own.sup.x = p.x;
      if (p.y > own.sup.y) own.sup.y = p.y;
      if (p.z > own.sup.z) own.sup.z = p.z;
    }
  }
  side->overlap = 0.0f;
  if (below && nhs_Component(own.sup, axis) > value) {
    side->overlap = nhs_Component(own.sup, axis) - value;
    nhs_Component(side->boundingBox.sup, axis) = nhs_Component(own.sup, axis);
  } else if (!below && nhs_Component(own.inf, axis) < value) {
    side->overlap = value - nhs_Component(own.inf, axis);
    nhs_Component(side->boundingBox.inf, axis) = nhs_Component(own.inf, axis);
  }
  return side;
}

}  // namespace

int32_t nhssplit_EdgePlaneVertex(EdgeCache* cache, const BoundaryEntry* a, const BoundaryEntry* b, int32_t type,
                                 float value, BoundaryEntry* out, const WorldImportUserDataCallBacks* callbacks) {
  // A split makes its caches with the first vertex it needs: most splits cut no polygon.
  if (cache->records == nullptr && !createCache(cache)) {
    nhs_RecordError(BAERR_NOMEM);
    return 0;
  }
  if (b < a) std::swap(a, b);
  WorldImportVertex* p0 = a->vertex;
  WorldImportVertex* p1 = b->vertex;
  for (EdgeRecord* r = cache->head.next; r != &cache->head; r = r->next) {
    if (r->a == p0 && r->b == p1) {
      *out = {&r->vertex, nullptr, 0, 0};
      return 1;
    }
  }
  auto* r = static_cast<EdgeRecord*>(bamemory_FreeListAlloc(cache->records));
  if (r == nullptr) {
    nhs_RecordError(BAERR_NOMEM);
    return 0;
  }
  r->next = cache->head.next;
  r->prev = &cache->head;
  cache->head.next->prev = r;
  cache->head.next = r;
  r->a = p0;
  r->b = p1;
  const int32_t axis = nhs_AxisIndex(type);
  const float t = (value - nhs_Component(p0->position, axis)) /
                  (nhs_Component(p1->position, axis) - nhs_Component(p0->position, axis));
  r->t = t;
  nhs_InterpolateVertex(&r->vertex, p0, p1, t, callbacks);
  *out = {&r->vertex, nullptr, 0, 0};
  return 1;
}

WorldImportVertex* nhssplit_CompactVertices(BoundaryEntry* entries, int32_t numEntries, int32_t* count,
                                            const WorldImportUserDataCallBacks* callbacks) {
  for (int32_t i = 0; i < numEntries; ++i) {
    if (entries[i].vertex != nullptr) entries[i].vertex->scratch0 = -1;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < numEntries; ++i) {
    WorldImportVertex* v = entries[i].vertex;
    if (v != nullptr && v->scratch0 < 0) v->scratch0 = n++;
  }
  *count = 0;
  if (n == 0) return nullptr;
  auto* vertices = static_cast<WorldImportVertex*>(nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(n)));
  if (vertices == nullptr) {
    *count = -1;
    return nullptr;
  }
  // Each vertex is copied at its first use, where its number is turned into -2 - number
  // to say so; later entries only follow it.
  for (int32_t i = 0; i < numEntries; ++i) {
    WorldImportVertex* v = entries[i].vertex;
    if (v == nullptr) continue;
    int32_t index = v->scratch0;
    if (index >= 0) {
      WorldImportVertex* copy = vertices + index;
      *copy = *v;
      if (callbacks != nullptr && callbacks->cloneVertexUserData != nullptr) {
        copy->userData = nullptr;
        callbacks->cloneVertexUserData(&copy->userData, &v->userData);
      }
      v->scratch0 = -2 - index;
    } else {
      index = -2 - index;
    }
    entries[i].vertex = vertices + index;
  }
  *count = n;
  return vertices;
}

void nhs_InterpolateVertex(WorldImportVertex* out, const WorldImportVertex* a0, const WorldImportVertex* a1, float t,
                           const WorldImportUserDataCallBacks* callbacks) {
  auto lerp = [t](float x0, float x1) { return x0 + t * (x1 - x0); };
  auto lerp3 = [&](const V3d& x0, const V3d& x1) { return V3d{lerp(x0.x, x1.x), lerp(x0.y, x1.y), lerp(x0.z, x1.z)}; };
  constexpr float reciprocal255 = 0.003921569f;
  auto colour = [&](uint8_t c0, uint8_t c1) {
    const float f0 = c0 * reciprocal255;
    const float f1 = c1 * reciprocal255;
    return static_cast<uint8_t>(static_cast<int32_t>(((f1 - f0) * t + f0) * 255.0f + 0.5f));
  };
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  out->position = lerp3(a0->position, a1->position);
  out->normal = lerp3(a0->normal, a1->normal);
  out->preLitColor = {colour(a0->preLitColor.red, a1->preLitColor.red),
                      colour(a0->preLitColor.green, a1->preLitColor.green),
                      colour(a0->preLitColor.blue, a1->preLitColor.blue),
                      colour(a0->preLitColor.alpha, a1->preLitColor.alpha)};
  const int32_t sets = nhs_Toolkit().parameters.numTexCoordSets;
  for (int32_t k = 0; k < sets && k < 8; ++k) {
    out->texCoords[k] = {lerp(a0->texCoords[k].x, a1->texCoords[k].x), lerp(a0->texCoords[k].y, a1->texCoords[k].y)};
  }
  out->materialTag = a0->materialTag;
  if (callbacks != nullptr && callbacks->interpVertexUserData != nullptr) {
    callbacks->interpVertexUserData(&out->userData, const_cast<void**>(&a0->userData),
                                    const_cast<void**>(&a1->userData), t);
  }
}

int32_t nhssplit_SplitBuildSector(BuildSector* sector, const Partition* partition, BuildSector** left,
                                  BuildSector** right, ListArray* splitVertices,
                                  const WorldImportUserDataCallBacks* callbacks) {
  *left = *right = nullptr;
  const float maxExtent = nhs_Toolkit().parameters.maxSectorExtent;
  const int32_t type = partition->type;
  const int32_t axis = nhs_AxisIndex(type);
  const float p = partition->value;
  const float allowLeft = p - partition->minRightValue;
  const float allowRight = partition->maxLeftValue - p;
  setSideFlags(sector, axis, p);

  ListArray* lists[2] = {balist_Create(sizeof(BoundaryEntry)), balist_Create(sizeof(BoundaryEntry))};
  EdgeCache caches[2] = {};
  bool ok = lists[0] != nullptr && lists[1] != nullptr;
  int32_t counts[2] = {0, 0};
  // Terminators whose user data went whole to a side: the parent gives it up when the split
  // succeeds. Made with the first such terminator.
  ListArray* handedOver = nullptr;
  auto handOver = [&handedOver](BoundaryEntry* terminator) {
    if (handedOver == nullptr) handedOver = balist_Create(sizeof(BoundaryEntry*));
    auto* slot = handedOver != nullptr ? static_cast<BoundaryEntry**>(balist_AddEntry(handedOver)) : nullptr;
    if (slot != nullptr) *slot = terminator;
    return slot != nullptr;
  };
  const bool splitsData = callbacks != nullptr && callbacks->splitPolygonUserData != nullptr;

  int32_t start = 0;
  for (int32_t i = 0; ok && i < sector->numBoundaries; ++i) {
    BoundaryEntry* terminator = sector->boundaries + i;
    if (terminator->vertex != nullptr) continue;
    BoundaryEntry* first = sector->boundaries + start;
    const int32_t k = i - start;
    start = i + 1;
    if (k == 0) continue;
    int32_t acc = 3;
    float leftDepth = 0.0f, rightDepth = 0.0f;
    for (const BoundaryEntry* e = first; e < terminator; ++e) {
      const WorldImportVertex* v = e->vertex;
      acc &= v->scratch0;
      const float d = nhs_Component(v->position, axis) - p;
      if (v->scratch0 == 1 && -d > leftDepth) leftDepth = -d;
      if (v->scratch0 == 2 && d > rightDepth) rightDepth = d;
    }
    if (acc == 3 && k >= 3) {
      // In the plane: to the side the unnormalised normal of the last three corners points to.
      const V3d& p0 = terminator[-3].vertex->position;
      const V3d& p1 = terminator[-2].vertex->position;
      const V3d& p2 = terminator[-1].vertex->position;
      const V3d e1 = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
      const V3d e2 = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
      const V3d n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
      acc = nhs_Component(p0, axis) + nhs_Component(n, axis) < p ? 1 : 2;
    } else if (acc == 3) {
      acc = 2;
    }
    bool cut = false;
    if (acc == 0) {
      // A straddler wider across the plane than a sector may be is always cut.
      if (leftDepth + rightDepth > maxExtent || (leftDepth > allowLeft && rightDepth > allowRight)) {
        cut = true;
      } else if (leftDepth > rightDepth) {
        if (rightDepth > allowRight) cut = true; else acc = 1;
      } else {
        if (leftDepth > allowLeft) cut = true; else acc = 2;
      }
    }
    if (!cut) {
      const int32_t side = acc == 1 ? 0 : 1;
      ok = appendPolygon(lists[side], first, terminator);
      ++counts[side];
      if (ok && terminator->userData != nullptr) ok = handOver(terminator);
      continue;
    }
    int32_t received = 0;
    bool reached[2] = {false, false};
    for (BoundaryEntry* e = first; ok && e < terminator; ++e) {
      BoundaryEntry* next = e + 1 < terminator ? e + 1 : first;
      const int32_t f = e->vertex->scratch0;
      received |= f;
      for (int32_t s = 0; ok && s < 2; ++s) {
        if ((f & (1 << s)) == 0) continue;
        ok = append(lists[s], {e->vertex, nullptr, 0, 0});
        reached[s] = true;
      }
      if (!ok || (f & next->vertex->scratch0) != 0) continue;
      BoundaryEntry made[2];
      ok = nhssplit_EdgePlaneVertex(&caches[0], e, next, type, p, &made[0], callbacks) &&
           nhssplit_EdgePlaneVertex(&caches[1], e, next, type, p, &made[1], callbacks) && append(lists[0], made[0]) &&
           append(lists[1], made[1]);
      reached[0] = reached[1] = true;
      auto* record = ok ? static_cast<SplitVertex*>(balist_AddEntry(splitVertices)) : nullptr;
      ok = ok && record != nullptr;
      if (ok) {
        record->vertex = *made[1].vertex;
        record->vertex.userData = nullptr;
        record->type = type;
        record->value = p;
      }
    }
    if (!ok) break;
    if (received == 3 && terminator->userData != nullptr && splitsData) {
      for (int32_t s = 0; ok && s < 2; ++s) {
        BoundaryEntry copy = *terminator;
        copy.userData = nullptr;
        callbacks->splitPolygonUserData(&copy.userData, &terminator->userData);
        ok = append(lists[s], copy);
        if (!ok && copy.userData != nullptr && callbacks->destroyPolygonUserData != nullptr) {
          callbacks->destroyPolygonUserData(&copy.userData);
        }
        ++counts[s];
      }
    } else {
      for (int32_t s = 0; ok && s < 2; ++s) {
        if (!reached[s]) continue;
        ok = append(lists[s], *terminator);
        ++counts[s];
      }
      if (ok && terminator->userData != nullptr) ok = handOver(terminator);
    }
  }

  if (ok) {
    *left = makeSide(lists[0], counts[0], sector, axis, p, true, callbacks);
    ok = *left != nullptr;
    if (ok) lists[0] = nullptr;
  }
  if (ok) {
    *right = makeSide(lists[1], counts[1], sector, axis, p, false, callbacks);
    ok = *right != nullptr;
    if (ok) lists[1] = nullptr;
  }
  releaseCache(&caches[0], callbacks);
  releaseCache(&caches[1], callbacks);
  const int32_t numHandedOver = handedOver != nullptr ? balist_GetCount(handedOver) : 0;
  if (ok) {
    // The polygons' data now belongs to the sides.
    for (int32_t i = 0; i < numHandedOver; ++i) (*static_cast<BoundaryEntry**>(balist_GetEntry(handedOver, i)))->userData = nullptr;
    nhs_Toolkit().totalPolygons += counts[0] + counts[1] - sector->numPolygons;
  } else {
    nhs_RecordError(BAERR_NOMEM);
    // The sides hold the parent's polygon data besides their own split copies: only those go.
    WorldImportUserDataCallBacks own = {};
    if (callbacks != nullptr) {
      own.destroyVertexUserData = callbacks->destroyVertexUserData;
      own.destroyPolygonUserData = callbacks->destroyPolygonUserData;
    }
    for (BuildSector** side : {left, right}) {
      if (*side == nullptr) continue;
      for (int32_t i = 0; i < (*side)->numBoundaries; ++i) {
        BoundaryEntry& e = (*side)->boundaries[i];
        if (e.vertex == nullptr && handedOverContains(handedOver, e.userData)) e.userData = nullptr;
      }
      nhsutil_DestroyBuildSector(*side, &own);
      *side = nullptr;
    }
    for (ListArray* list : lists) {
      if (list == nullptr || own.destroyPolygonUserData == nullptr) continue;
      for (int32_t i = 0; i < balist_GetCount(list); ++i) {
        auto* e = static_cast<BoundaryEntry*>(balist_GetEntry(list, i));
        if (e->vertex == nullptr && e->userData != nullptr && !handedOverContains(handedOver, e->userData)) {
          own.destroyPolygonUserData(&e->userData);
        }
      }
    }
  }
  for (ListArray* list : lists) {
    if (list != nullptr) balist_Destroy(list);
  }
  if (handedOver != nullptr) balist_Destroy(handedOver);
  return ok ? 1 : 0;
}

void* nhssplit_BuildSectorTree(BuildSector* sector, int32_t depth, ListArray* splitVertices, int32_t* abortFlag,
                               const WorldImportUserDataCallBacks* callbacks) {
  ImportToolkit& t = nhs_Toolkit();
  if (*abortFlag) return nullptr;
  if (depth > WORLD_MAX_DEPTH) {
    nhs_RecordError(IMPORTERR_TOODEEP);
    return nullptr;
  }
  const bool stop = (t.terminator != nullptr && t.terminator(sector, &depth, t.terminatorData) != 0) ||
                    depth >= WORLD_MAX_DEPTH;
  const bool fits = !t.parameters.checkLimits || nhssplit_SectorWithinLimits(sector, &depth, nullptr) != 0;
  if (stop && fits) return makeLeaf(sector);
  if (!fits && loneTriangle(sector)) return makeLeaf(sector);
  Partition partition = {};
  float cost = t.selector != nullptr ? t.selector(sector, &depth, &partition, t.selectorData) : FLT_MAX;
  if (cost == FLT_MAX) {
    if (fits) return makeLeaf(sector);
    cost = nhsscheme_LargestExtentSelector(sector, &depth, &partition, nullptr);
    if (cost == FLT_MAX) return makeLeaf(sector);
  }
  BuildSector* left = nullptr;
  BuildSector* right = nullptr;
  if (!nhssplit_SplitBuildSector(sector, &partition, &left, &right, splitVertices, callbacks)) return nullptr;
  BuildPlaneSector* node = nhsutil_CreatePlaneNode(partition.type, partition.value);
  if (node == nullptr) {
    nhsutil_DestroyBuildSector(left, callbacks);
    nhsutil_DestroyBuildSector(right, callbacks);
    return nullptr;
  }
  node->leftValue = partition.value + left->overlap;
  node->rightValue = partition.value - right->overlap;
  void* leftTree = nhssplit_BuildSectorTree(left, depth + 1, splitVertices, abortFlag, callbacks);
  if (leftTree == nullptr) {
    nhsutil_DestroyBuildSector(left, callbacks);
    nhsutil_DestroyBuildSector(right, callbacks);
    nhsutil_FreePlaneNode(node);
    return nullptr;
  }
  void* rightTree = nhssplit_BuildSectorTree(right, depth + 1, splitVertices, abortFlag, callbacks);
  if (rightTree == nullptr) {
    nhsutil_DestroyBuildTree(leftTree, callbacks);
    nhsutil_DestroyBuildSector(right, callbacks);
    nhsutil_FreePlaneNode(node);
    return nullptr;
  }
  node->left = nhs_AsSector(leftTree);
  node->right = nhs_AsSector(rightTree);
  nhsutil_DestroyBuildSector(sector, callbacks);
  return node;
}
