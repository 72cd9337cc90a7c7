// The recursion that cuts the root build sector into leaves, and the split of one
// sector along a plane with its vertices made on edges.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/tool/rtimport/scheme_internal.h"

namespace {

// Within this of the plane a vertex counts as on it.
constexpr float onPlane = 0.001f;
constexpr uint32_t edgeRecordsPerBlock = 100;

// The report of a leaf placed.
void reportLeaf(int32_t numPolygons) {
  ImportToolkit& t = nhs_Toolkit();
  t.polygonsDone += numPolygons;
  nhs_ReportPolygonShare(1, t.polygonsDone);
}

// The sector as a leaf, with vertices of its own; null when memory runs out.
void* makeLeaf(BuildSector* sector, const WorldImportUserDataCallBacks* callbacks) {
  if (!nhssplit_OwnVertices(sector, callbacks)) return nullptr;
  // A leaf may be changed later (merged, mended): its box is found again when needed.
  sector->usedBoxKnown = 0;
  reportLeaf(sector->numPolygons);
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

// The plane of a split and how far a polygon may reach across it and still go whole to a side.
struct SplitPlane {
  int32_t axis;
  float value;
  float allowLeft;
  float allowRight;
  float maxExtent;
};

// A vertex's side flags: 1 below (or on) the plane, 2 above (or on), 3 on it, 0 for no number.
int32_t sideFlags(const WorldImportVertex& v, int32_t axis, float value) {
  const float d = nhs_Component(v.position, axis) - value;
  return (d <= onPlane ? 1 : 0) + (d >= -onPlane ? 2 : 0);
}

// The side of a polygon in the plane or across it, as wholeSideOf gives it.
int32_t sideInOrAcross(int32_t acc, const BoundaryEntry* first, const BoundaryEntry* terminator, const SplitPlane& s) {
  const int32_t axis = s.axis;
  const float p = s.value;
  if (acc == 3) {
    if (terminator - first < 3) return 1;
    // In the plane: to the side the unnormalised normal of the last three corners points to.
    const V3d& p0 = terminator[-3].vertex->position;
    const V3d& p1 = terminator[-2].vertex->position;
    const V3d& p2 = terminator[-1].vertex->position;
    const V3d e1 = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const V3d e2 = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const V3d n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    return nhs_Component(p0, axis) + nhs_Component(n, axis) < p ? 0 : 1;
  }
  // A straddler goes whole to the side it reaches deeper into when the other side takes its
  // shallower reach; one wider across the plane than a sector may be is always cut.
  float leftDepth = 0.0f, rightDepth = 0.0f;
  for (const BoundaryEntry* e = first; e < terminator; ++e) {
    const WorldImportVertex* v = e->vertex;
    const float d = nhs_Component(v->position, axis) - p;
    if (v->scratch0 == 1 && -d > leftDepth) leftDepth = -d;
    if (v->scratch0 == 2 && d > rightDepth) rightDepth = d;
  }
  if (leftDepth + rightDepth > s.maxExtent || (leftDepth > s.allowLeft && rightDepth > s.allowRight)) return -1;
  if (leftDepth > rightDepth) return rightDepth > s.allowRight ? -1 : 0;
  return leftDepth > s.allowLeft ? -1 : 1;
}

// The side (0 below, 1 above) a polygon of flagged corners goes to whole, their flags ANDed to
// `acc`; -1 when it is cut.
inline int32_t wholeSideOf(int32_t acc, const BoundaryEntry* first, const BoundaryEntry* terminator,
                           const SplitPlane& s) {
  if (acc == 1) return 0;
  if (acc == 2) return 1;
  return sideInOrAcross(acc, first, terminator, s);
}

// With `clearMarks`, also clears scratch1, where a split whose sides share their vertices marks
// the sides each vertex went to.
void setSideFlags(BuildSector* sector, int32_t axis, float value, bool clearMarks) {
  auto flag = [axis, value, clearMarks](WorldImportVertex& v) {
    v.scratch0 = sideFlags(v, axis, value);
    if (clearMarks) v.scratch1 = 0;
  };
  if (!nhs_SharesVertices(sector)) {
    for (int32_t i = 0; i < sector->numVertices; ++i) flag(sector->vertices[i]);
    return;
  }
  // Shared vertices: those the entries use (a vertex used twice is flagged alike twice).
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) flag(*sector->boundaries[i].vertex);
  }
}

// A side's entries as a split makes them: the build's scratch block of the kind (else a block
// of its own), grown by doubling from a guess; the side gets a copy of its size.
class EntryRun {
 public:
  explicit EntryRun(Scratch kind) : kind_(kind) {}
  ~EntryRun() { nhs_ScratchGiveBack(kind_, data_); }
  EntryRun(const EntryRun&) = delete;
  EntryRun& operator=(const EntryRun&) = delete;

  // The room the first entry makes (none is made before it).
  void Expect(int32_t room) { first_ = room; }

  // False, with the error recorded, when memory runs out.
  bool Reserve(int32_t room) {
    if (room <= room_) return true;
    void* bigger = nhs_ScratchGrow(kind_, data_, sizeof(BoundaryEntry) * static_cast<size_t>(room));
    if (bigger == nullptr) return false;
    data_ = static_cast<BoundaryEntry*>(bigger);
    room_ = room;
    return true;
  }
  bool Add(const BoundaryEntry& entry) {
    if (count_ == room_ && !Reserve(Grown(room_))) return false;
    if (count_ == room_) return false;
    data_[count_++] = entry;
    return true;
  }
  // The entries first to terminator in one copy, the room grown as entry by entry.
  bool AddPolygon(const BoundaryEntry* first, const BoundaryEntry* terminator) {
    const int64_t wanted = int64_t{count_} + (terminator - first) + 1;
    if (wanted > room_) {
      int32_t room = room_;
      while (room < wanted && room < INT32_MAX) room = Grown(room);
      if (room < wanted || !Reserve(room)) return false;
    }
    std::memcpy(static_cast<void*>(data_ + count_), first,
                sizeof(BoundaryEntry) * static_cast<size_t>(wanted - count_));
    count_ = static_cast<int32_t>(wanted);
    return true;
  }
  int32_t Count() const { return count_; }
  // The room that follows `room` when it is full: the expected room first, then doubling.
  int32_t Grown(int32_t room) const {
    return room == 0 && first_ > 0 ? first_ : room < INT32_MAX / 2 ? room * 2 + 8 : INT32_MAX;
  }
  BoundaryEntry* Data() const { return data_; }
  // The entries into `out` (null for none), the run then empty: a copy of their size out of the
  // scratch, else the block itself trimmed. False, with the error recorded and the run as it
  // was, when memory runs out.
  bool Detach(BoundaryEntry** out) {
    *out = nullptr;
    if (count_ == 0) return true;
    const size_t bytes = sizeof(BoundaryEntry) * static_cast<size_t>(count_);
    if (nhs_IsScratch(kind_, data_)) {
      auto* copy = static_cast<BoundaryEntry*>(nhs_Malloc(bytes));
      if (copy == nullptr) return false;
      std::memcpy(static_cast<void*>(copy), data_, bytes);
      *out = copy;
      count_ = 0;
      return true;
    }
    *out = data_;
    if (count_ < room_) {
      void* trimmed = bamemory_Realloc(data_, bytes);
      if (trimmed != nullptr) *out = static_cast<BoundaryEntry*>(trimmed);
    }
    data_ = nullptr;
    count_ = room_ = 0;
    return true;
  }

 private:
  Scratch kind_;
  BoundaryEntry* data_ = nullptr;
  int32_t count_ = 0;
  int32_t room_ = 0;
  int32_t first_ = 0;
};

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

// The vertices a shared split hands one side, as it appends them: how many distinct ones (each
// marked with the side's bit in scratch1) and their box, grown as makeSide's walk over the
// side's entries would grow it.
class SideVertices {
 public:
  explicit SideVertices(int32_t bit) : bit_(bit) {}
  void Add(WorldImportVertex* v) {
    if (!started_) {
      box_.inf = box_.sup = v->position;
      started_ = true;
    }
    Grow(v);
  }
  void AddRun(const BoundaryEntry* first, const BoundaryEntry* end) {
    if (first == end) return;
    Add(first->vertex);
    for (const BoundaryEntry* e = first + 1; e < end; ++e) Grow(e->vertex);
  }
  int32_t Count() const { return count_; }
  const BoundingBox& Box() const { return box_; }

 private:
  // Once started: the vertex marked (and counted the first time) and the box grown by it with
  // nhs_AddToBox's comparisons, each a choice rather than a branch.
  void Grow(WorldImportVertex* v) {
    const int32_t marks = v->scratch1;
    count_ += (marks & bit_) == 0 ? 1 : 0;
    v->scratch1 = marks | bit_;
    const V3d& p = v->position;
    box_.inf.x = p.x < box_.inf.x ? p.x : box_.inf.x;
    box_.inf.y = p.y < box_.inf.y ? p.y : box_.inf.y;
    box_.inf.z = p.z < box_.inf.z ? p.z : box_.inf.z;
    box_.sup.x = p.x > box_.sup.x ? p.x : box_.sup.x;
    box_.sup.y = p.y > box_.sup.y ? p.y : box_.sup.y;
    box_.sup.z = p.z > box_.sup.z ? p.z : box_.sup.z;
  }

  int32_t bit_;
  int32_t count_ = 0;
  bool started_ = false;
  BoundingBox box_ = {};
};

// A side's box and overlap, its entries and vertex count set: the parent's box cut at the plane,
// grown across it as far as the side's vertices reach, or with `shared`, as the split found them.
void shapeSide(BuildSector* side, const BuildSector* parent, int32_t axis, float value, bool below,
               const SideVertices* shared) {
  const int32_t numVertices = side->numVertices;
  side->maxNumMaterials = parent->maxNumMaterials;
  side->boundingBox = parent->boundingBox;
  nhs_Component(below ? side->boundingBox.sup : side->boundingBox.inf, axis) = value;
  // The side's vertices are exactly those its entries use, in order of first use: their box
  // is the entries' box (a vertex met again changes nothing).
  BoundingBox own = side->boundingBox;
  if (shared != nullptr && numVertices > 0) {
    own = shared->Box();
    side->usedBox = own;
    side->usedBoxKnown = 1;
  } else if (numVertices > 0) {
    const BoundaryEntry* e = side->boundaries;
    while (e->vertex == nullptr) ++e;
    own.inf = own.sup = e->vertex->position;
    for (const BoundaryEntry* end = side->boundaries + side->numBoundaries; e < end; ++e) {
      if (e->vertex != nullptr) nhs_AddToBox(own, e->vertex->position);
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
}

// A side of a split: its entries become the new sector's, its vertices a compact copy, or
// with `shared` those of the parent and the split, as the split counted them. Null when
// memory runs out, the list then left as it was.
BuildSector* makeSide(EntryRun& entries, int32_t numPolygons, const BuildSector* parent, int32_t axis, float value,
                      bool below, const SideVertices* shared, const WorldImportUserDataCallBacks* callbacks) {
  const bool share = shared != nullptr;
  BuildSector* side = nhsutil_CreateBuildSector();
  int32_t numVertices = -1;
  const int32_t numEntries = entries.Count();
  BoundaryEntry* first = entries.Data();
  if (side != nullptr && share) {
    numVertices = shared->Count();
  } else if (side != nullptr) {
    side->vertices = nhssplit_CompactVertices(first, numEntries, &numVertices, callbacks);
  }
  if (numVertices < 0) {
    nhsutil_DestroyBuildSector(side, nullptr);
    return nullptr;
  }
  side->numVertices = numVertices;
  if (!entries.Detach(&side->boundaries)) {
    // The entries stay with the run; only the side's copies of vertices go with it.
    WorldImportUserDataCallBacks own = {};
    if (callbacks != nullptr) own.destroyVertexUserData = callbacks->destroyVertexUserData;
    nhsutil_DestroyBuildSector(side, &own);
    return nullptr;
  }
  side->numBoundaries = numEntries;
  side->numPolygons = numPolygons;
  shapeSide(side, parent, axis, value, below, shared);
  return side;
}

// Three corners and a terminator.
bool isTriangle(const BoundaryEntry* e) {
  return e[0].vertex != nullptr && e[1].vertex != nullptr && e[2].vertex != nullptr && e[3].vertex == nullptr;
}

// What a split gives each side when it cuts no polygon.
struct WholeSides {
  int32_t entries[2] = {0, 0};
  int32_t polygons[2] = {0, 0};
  bool userData = false;  // a polygon that goes to a side carries data
  bool triangles = true;  // every entry is a triangle's
};

// Flags the corners of the sector's polygons (and clears their marks with `clearMarks`) and
// counts what each side gets, polygon by polygon; false at the first polygon the plane cuts.
bool countWholeSides(const BuildSector* sector, const SplitPlane& s, bool clearMarks, WholeSides* sides) {
  const BoundaryEntry* first = sector->boundaries;
  const BoundaryEntry* end = first + sector->numBoundaries;
  auto flag = [&s, clearMarks](WorldImportVertex* v) {
    const int32_t f = sideFlags(*v, s.axis, s.value);
    v->scratch0 = f;
    if (clearMarks) v->scratch1 = 0;
    return f;
  };
  int32_t acc = 3;
  for (const BoundaryEntry* e = first; e < end; ++e) {
    // Most polygons are triangles: three corners and the terminator.
    if (e == first && end - e >= 4 && isTriangle(e)) {
      const int32_t side = wholeSideOf(flag(e[0].vertex) & flag(e[1].vertex) & flag(e[2].vertex), e, e + 3, s);
      if (side < 0) return false;
      sides->entries[side] += 4;
      ++sides->polygons[side];
      if (e[3].userData != nullptr) sides->userData = true;
      e += 3;
      first = e + 1;
      continue;
    }
    sides->triangles = false;
    if (WorldImportVertex* v = e->vertex; v != nullptr) {
      acc &= flag(v);
      continue;
    }
    if (e > first) {
      const int32_t side = wholeSideOf(acc, first, e, s);
      if (side < 0) return false;
      sides->entries[side] += static_cast<int32_t>(e - first) + 1;
      ++sides->polygons[side];
      if (e->userData != nullptr) sides->userData = true;
    }
    first = e + 1;
    acc = 3;
  }
  return true;
}

// Each polygon's entries, terminator included, onto the end of its side's run (a polygon without
// corners goes to neither); with `handed`, the sides' vertices counted and bounded as they go.
void fillWholeSides(const BuildSector* sector, const SplitPlane& s, bool triangles, BoundaryEntry* out[2],
                    SideVertices* handed) {
  const BoundaryEntry* first = sector->boundaries;
  const BoundaryEntry* end = first + sector->numBoundaries;
  // A triangle's three corners and terminator in one copy.
  auto placeTriangle = [&](const BoundaryEntry* t) {
    const int32_t side = wholeSideOf(t[0].vertex->scratch0 & t[1].vertex->scratch0 & t[2].vertex->scratch0, t, t + 3, s);
    std::memcpy(static_cast<void*>(out[side]), t, 4 * sizeof(BoundaryEntry));
    out[side] += 4;
    if (handed != nullptr) handed[side].AddRun(t, t + 3);
  };
  if (triangles) {
    for (; first < end; first += 4) placeTriangle(first);
    return;
  }
  while (first < end) {
    if (end - first >= 4 && isTriangle(first)) {
      placeTriangle(first);
      first += 4;
      continue;
    }
    int32_t acc = 3;
    const BoundaryEntry* e = first;
    for (; e < end && e->vertex != nullptr; ++e) acc &= e->vertex->scratch0;
    if (e == end) return;  // corners without a terminator belong to no polygon
    if (e > first) {
      const int32_t side = wholeSideOf(acc, first, e, s);
      BoundaryEntry* to = out[side];
      for (const BoundaryEntry* c = first; c <= e; ++c) *to++ = *c;
      out[side] = to;
      if (handed != nullptr) handed[side].AddRun(first, e);
    }
    first = e + 1;
  }
}

// A side of a split that cut no polygon over `entries`, which it owns once made; with `shared`
// its vertices are the parent's, else a compact copy. Null when memory runs out, the entries
// then still the caller's.
BuildSector* wholeSide(BoundaryEntry* entries, int32_t numEntries, int32_t numPolygons, const BuildSector* parent,
                       const SplitPlane& s, bool below, const SideVertices* shared,
                       const WorldImportUserDataCallBacks* callbacks) {
  BuildSector* side = nhsutil_CreateBuildSector();
  if (side == nullptr) return nullptr;
  int32_t numVertices = shared != nullptr ? shared->Count() : -1;
  if (shared == nullptr) side->vertices = nhssplit_CompactVertices(entries, numEntries, &numVertices, callbacks);
  if (numVertices < 0) {
    nhsutil_DestroyBuildSector(side, nullptr);
    return nullptr;
  }
  side->numVertices = numVertices;
  side->boundaries = entries;
  side->numBoundaries = numEntries;
  side->numPolygons = numPolygons;
  shapeSide(side, parent, s.axis, s.value, below, shared);
  return side;
}

// The split when it cuts no polygon: each side's entries copied once into a block of their
// size. 0, with the error recorded and nothing made, when memory runs out.
int32_t splitWhole(BuildSector* sector, const SplitPlane& s, const WholeSides& counts, BuildSector** left,
                   BuildSector** right, bool share, const WorldImportUserDataCallBacks* callbacks) {
  BoundaryEntry* blocks[2] = {nullptr, nullptr};
  BuildSector* sides[2] = {nullptr, nullptr};
  auto fail = [&] {
    // A made side holds the parent's polygon data: only its own vertex copies go with it.
    WorldImportUserDataCallBacks own = {};
    if (callbacks != nullptr) own.destroyVertexUserData = callbacks->destroyVertexUserData;
    for (int32_t i = 0; i < 2; ++i) {
      if (sides[i] != nullptr) {
        nhsutil_DestroyBuildSector(sides[i], &own);
      } else if (blocks[i] != nullptr) {
        bamemory_Free(blocks[i]);
      }
    }
    nhs_RecordError(BAERR_NOMEM);
    return 0;
  };
  for (int32_t i = 0; i < 2; ++i) {
    if (counts.entries[i] == 0) continue;
    blocks[i] = static_cast<BoundaryEntry*>(nhs_Malloc(sizeof(BoundaryEntry) * static_cast<size_t>(counts.entries[i])));
    if (blocks[i] == nullptr) return fail();
  }
  SideVertices handed[2] = {SideVertices(1), SideVertices(2)};
  BoundaryEntry* out[2] = {blocks[0], blocks[1]};
  fillWholeSides(sector, s, counts.triangles, out, share ? handed : nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    sides[i] = wholeSide(blocks[i], counts.entries[i], counts.polygons[i], sector, s, i == 0,
                         share ? &handed[i] : nullptr, callbacks);
    if (sides[i] == nullptr) return fail();
  }
  if (counts.userData) {
    // The polygons' data now belongs to the sides.
    for (int32_t i = 1; i < sector->numBoundaries; ++i) {
      BoundaryEntry& e = sector->boundaries[i];
      if (e.vertex == nullptr && sector->boundaries[i - 1].vertex != nullptr) e.userData = nullptr;
    }
  }
  *left = sides[0];
  *right = sides[1];
  return 1;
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

namespace {

// The split of nhssplit_SplitBuildSector. With `kept`, the sides share their vertices and
// the split's two edge caches go to `kept` (also when the split fails), for the caller to
// release once the sides are done.
int32_t splitSector(BuildSector* sector, const Partition* partition, BuildSector** left, BuildSector** right,
                    ListArray* splitVertices, const WorldImportUserDataCallBacks* callbacks, EdgeCache* kept) {
  *left = *right = nullptr;
  const float maxExtent = nhs_Toolkit().parameters.maxSectorExtent;
  const int32_t type = partition->type;
  const int32_t axis = nhs_AxisIndex(type);
  const float p = partition->value;
  const float allowLeft = p - partition->minRightValue;
  const float allowRight = partition->maxLeftValue - p;
  const bool share = kept != nullptr;
  const SplitPlane plane = {axis, p, allowLeft, allowRight, maxExtent};
  // Most splits cut no polygon: then each side's entries are counted first and copied once.
  WholeSides whole;
  if (countWholeSides(sector, plane, share, &whole)) {
    if (!splitWhole(sector, plane, whole, left, right, share, callbacks)) return 0;
    nhs_Toolkit().totalPolygons += whole.polygons[0] + whole.polygons[1] - sector->numPolygons;
    return 1;
  }
  setSideFlags(sector, axis, p, share);
  SideVertices handed[2] = {SideVertices(1), SideVertices(2)};

  EntryRun lists[2] = {EntryRun(Scratch::leftEntries), EntryRun(Scratch::rightEntries)};
  // An edge cache's list starts at its own head: a kept one is made where it is kept.
  EdgeCache local[2] = {};
  EdgeCache* caches = kept != nullptr ? kept : local;
  // Most polygons go whole to one side or the other; a small sector's often all to one, so a
  // side makes its room with its first entry, and no more than the sector's entries.
  const int32_t guess = std::min(sector->numBoundaries / 2 + 8, std::max(sector->numBoundaries, 1));
  lists[0].Expect(guess);
  lists[1].Expect(guess);
  bool ok = true;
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
    for (const BoundaryEntry* e = first; e < terminator; ++e) acc &= e->vertex->scratch0;
    const int32_t side = wholeSideOf(acc, first, terminator, plane);
    if (side >= 0) {
      if (share) handed[side].AddRun(first, terminator);
      ok = lists[side].AddPolygon(first, terminator);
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
        if (share) handed[s].Add(e->vertex);
        ok = lists[s].Add({e->vertex, nullptr, 0, 0});
        reached[s] = true;
      }
      if (!ok || (f & next->vertex->scratch0) != 0) continue;
      BoundaryEntry made[2];
      ok = nhssplit_EdgePlaneVertex(&caches[0], e, next, type, p, &made[0], callbacks) &&
           nhssplit_EdgePlaneVertex(&caches[1], e, next, type, p, &made[1], callbacks) && lists[0].Add(made[0]) &&
           lists[1].Add(made[1]);
      if (ok && share) handed[0].Add(made[0].vertex), handed[1].Add(made[1].vertex);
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
        ok = lists[s].Add(copy);
        if (!ok && copy.userData != nullptr && callbacks->destroyPolygonUserData != nullptr) {
          callbacks->destroyPolygonUserData(&copy.userData);
        }
        ++counts[s];
      }
    } else {
      for (int32_t s = 0; ok && s < 2; ++s) {
        if (!reached[s]) continue;
        ok = lists[s].Add(*terminator);
        ++counts[s];
      }
      if (ok && terminator->userData != nullptr) ok = handOver(terminator);
    }
  }

  if (ok) {
    *left = makeSide(lists[0], counts[0], sector, axis, p, true, share ? &handed[0] : nullptr, callbacks);
    ok = *left != nullptr;
  }
  if (ok) {
    *right = makeSide(lists[1], counts[1], sector, axis, p, false, share ? &handed[1] : nullptr, callbacks);
    ok = *right != nullptr;
  }
  if (!share) {
    releaseCache(&caches[0], callbacks);
    releaseCache(&caches[1], callbacks);
  }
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
    for (EntryRun& list : lists) {
      if (own.destroyPolygonUserData == nullptr) continue;
      for (int32_t i = 0; i < list.Count(); ++i) {
        BoundaryEntry* e = list.Data() + i;
        if (e->vertex == nullptr && e->userData != nullptr && !handedOverContains(handedOver, e->userData)) {
          own.destroyPolygonUserData(&e->userData);
        }
      }
    }
  }
  if (handedOver != nullptr) balist_Destroy(handedOver);
  return ok ? 1 : 0;
}

// Only the build's own terminators are known to read no vertex of a sector: with another,
// or another selector, every sector gets vertices of its own.
bool buildSharesVertices() {
  const ImportToolkit& t = nhs_Toolkit();
  const WorldImportPartitionTerminator own[] = {
      nhssplit_DefaultTerminator, nhssplit_VertexLimitTerminator, nhssplit_GuideTreeTerminator,
      nhssplit_DepthTerminator,   nhssplit_SizeTerminator,        nhssplit_AxisSizeTerminator,
      nhssplit_HeightScaledSizeTerminator};
  if (t.selector != nhsscheme_DefaultSelector) return false;
  if (t.terminator == nullptr) return true;
  for (WorldImportPartitionTerminator k : own) {
    if (t.terminator == k) return true;
  }
  return false;
}

// A sector without vertices, entries or polygons.
bool isEmpty(const BuildSector* sector) {
  return sector->numVertices == 0 && sector->numBoundaries == 0 && sector->numPolygons == 0;
}

// Under the build's own scheme an empty sector's subtree depends only on its box: the selector
// finds no plane in it, so it stays whole once it fits the limits and is otherwise halved at the
// centre of its longest axis (the centre search's plane; splitting nothing, the halves are the
// box's two halves, without overlap). These build that subtree from the box alone, without the
// split, the statistics or any sector but the leaves. Null when the build stops (aborted, too
// deep, out of memory); nothing they made is then left.
void* emptyTree(const BuildSector& shape, int32_t depth, int32_t* abortFlag,
                const WorldImportUserDataCallBacks* callbacks);

// The plane node over the two halves of an empty sector shaped like `shape` at `depth`.
void* emptyHalves(const BuildSector& shape, const Partition& plane, int32_t depth, int32_t* abortFlag,
                  const WorldImportUserDataCallBacks* callbacks) {
  BuildPlaneSector* node = nhsutil_CreatePlaneNode(plane.type, plane.value);
  if (node == nullptr) return nullptr;
  const int32_t axis = nhs_AxisIndex(plane.type);
  BuildSector lower = shape;
  BuildSector upper = shape;
  nhs_Component(lower.boundingBox.sup, axis) = plane.value;
  nhs_Component(upper.boundingBox.inf, axis) = plane.value;
  lower.overlap = upper.overlap = 0.0f;
  // As a split's sides give them (a plane at -0 has a left value of +0).
  node->leftValue = plane.value + lower.overlap;
  node->rightValue = plane.value - upper.overlap;
  void* leftTree = emptyTree(lower, depth + 1, abortFlag, callbacks);
  if (leftTree == nullptr) {
    nhsutil_FreePlaneNode(node);
    return nullptr;
  }
  void* rightTree = emptyTree(upper, depth + 1, abortFlag, callbacks);
  if (rightTree == nullptr) {
    nhsutil_DestroyBuildTree(leftTree, callbacks);
    nhsutil_FreePlaneNode(node);
    return nullptr;
  }
  node->left = nhs_AsSector(leftTree);
  node->right = nhs_AsSector(rightTree);
  return node;
}

void* emptyTree(const BuildSector& shape, int32_t depth, int32_t* abortFlag,
                const WorldImportUserDataCallBacks* callbacks) {
  if (*abortFlag) return nullptr;
  if (depth > WORLD_MAX_DEPTH) {
    nhs_RecordError(IMPORTERR_TOODEEP);
    return nullptr;
  }
  BuildSector probe = shape;
  Partition plane = {};
  const bool fits = !nhs_Toolkit().parameters.checkLimits || nhssplit_SectorWithinLimits(&probe, &depth, nullptr) != 0;
  if (!fits && nhs_CentrePlane(&probe, &depth, &plane) != FLT_MAX) {
    return emptyHalves(probe, plane, depth, abortFlag, callbacks);
  }
  // In the world build the leaf is the world's empty sector at once, without a build sector.
  if (World* world = nhs_Toolkit().world; world != nullptr) {
    WorldSector* sector = nhsworld_EmptySector(world, &shape.boundingBox);
    if (sector != nullptr) reportLeaf(0);
    return sector;
  }
  BuildSector* leaf = nhsutil_CreateBuildSector();
  if (leaf == nullptr) return nullptr;
  *leaf = shape;
  void* made = makeLeaf(leaf, callbacks);
  if (made == nullptr) nhsutil_DestroyBuildSector(leaf, callbacks);
  return made;
}

// A split's edge caches, released when the recursion leaves the split's sector.
struct KeptCaches {
  // A cache is made with its first vertex, its head set then: until then only its records say so.
  explicit KeptCaches(const WorldImportUserDataCallBacks* c) : callbacks(c) {
    caches[0].records = caches[1].records = nullptr;
  }
  ~KeptCaches() {
    releaseCache(&caches[0], callbacks);
    releaseCache(&caches[1], callbacks);
  }
  KeptCaches(const KeptCaches&) = delete;
  KeptCaches& operator=(const KeptCaches&) = delete;
  EdgeCache caches[2];
  const WorldImportUserDataCallBacks* callbacks;
};

}  // namespace

int32_t nhssplit_SplitBuildSector(BuildSector* sector, const Partition* partition, BuildSector** left,
                                  BuildSector** right, ListArray* splitVertices,
                                  const WorldImportUserDataCallBacks* callbacks) {
  return splitSector(sector, partition, left, right, splitVertices, callbacks, nullptr);
}

int32_t nhssplit_SplitSharingVertices(BuildSector* sector, const Partition* partition, BuildSector** left,
                                      BuildSector** right, ListArray* splitVertices,
                                      const WorldImportUserDataCallBacks* callbacks, EdgeCache caches[2]) {
  return splitSector(sector, partition, left, right, splitVertices, callbacks, caches);
}

void nhssplit_ReleaseEdgeCaches(EdgeCache caches[2], const WorldImportUserDataCallBacks* callbacks) {
  releaseCache(&caches[0], callbacks);
  releaseCache(&caches[1], callbacks);
}

int32_t nhssplit_OwnVertices(BuildSector* sector, const WorldImportUserDataCallBacks* callbacks) {
  if (!nhs_SharesVertices(sector)) return 1;
  int32_t count = -1;
  WorldImportVertex* vertices = nhssplit_CompactVertices(sector->boundaries, sector->numBoundaries, &count, callbacks);
  if (count < 0) return 0;
  sector->vertices = vertices;
  sector->numVertices = count;
  return 1;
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
  if (stop && fits) return makeLeaf(sector, callbacks);
  if (!fits && loneTriangle(sector)) return makeLeaf(sector, callbacks);
  Partition partition = {};
  if (isEmpty(sector) && buildSharesVertices()) {
    if (fits || nhs_CentrePlane(sector, &depth, &partition) == FLT_MAX) return makeLeaf(sector, callbacks);
    void* tree = emptyHalves(*sector, partition, depth, abortFlag, callbacks);
    if (tree != nullptr) nhsutil_DestroyBuildSector(sector, callbacks);
    return tree;
  }
  float cost = t.selector != nullptr ? t.selector(sector, &depth, &partition, t.selectorData) : FLT_MAX;
  if (cost == FLT_MAX) {
    if (fits) return makeLeaf(sector, callbacks);
    cost = nhsscheme_LargestExtentSelector(sector, &depth, &partition, nullptr);
    if (cost == FLT_MAX) return makeLeaf(sector, callbacks);
  }
  BuildSector* left = nullptr;
  BuildSector* right = nullptr;
  // Shared vertices spare each level a copy of its sector's vertices.
  KeptCaches kept(callbacks);
  if (!splitSector(sector, &partition, &left, &right, splitVertices, callbacks,
                   buildSharesVertices() ? kept.caches : nullptr)) {
    return nullptr;
  }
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
