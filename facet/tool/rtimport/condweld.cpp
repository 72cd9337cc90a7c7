#include <cmath>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/cond_internal.h"

namespace {

constexpr float sixteenth = 1.0f / 16;
constexpr float eighth = 1.0f / 8;

// The four texture values a weld compares: u and v of sets 0 and 1.
float& texValue(WorldImportVertex& v, int32_t i) { return i < 2 ? (&v.texCoords[0].x)[i] : (&v.texCoords[1].x)[i - 2]; }
float texValue(const WorldImportVertex& v, int32_t i) { return texValue(const_cast<WorldImportVertex&>(v), i); }
uint8_t channel(const RGBA& c, int32_t i) { return i == 0 ? c.red : i == 1 ? c.green : i == 2 ? c.blue : c.alpha; }

// Vertices that become one: a copy of the first, and the sums of all of them.
struct WeldCluster {
  int32_t number;
  int32_t source;  // the vertex the representative was copied from
  WorldImportVertex representative;
  float position[3];
  float normal[3];
  float tex[4];
  int32_t colour[4];
  int32_t count;
  WeldCluster* less;
  WeldCluster* greater;
};

// Vertices within the weld distance whose attributes agree up to whole texture
// shifts; their clusters tell them apart by those shifts.
struct WeldNode {
  const WorldImportVertex* representative;
  WeldCluster* clusters;
  WeldNode* child[4];
};

struct Weld {
  BuildSector* sector;
  WeldNode** roots;  // one per material, and one for vertices of no material
  int32_t numRoots;
  FreeList* nodes;
  FreeList* clusters;
  WeldCluster** byNumber;
  int32_t numClusters;
  float threshold;
  float angular;
  bool keepCreases;
  bool wrap;
};

int32_t signOf(float d) { return d < 0 ? -1 : 1; }

int32_t positionClass(const Weld& w, const WorldImportVertex& v, const WorldImportVertex& r) {
  const float d[3] = {v.position.x - r.position.x, v.position.y - r.position.y, v.position.z - r.position.z};
  for (float x : d) {
    if (!(x >= -w.threshold && x <= w.threshold)) return signOf(x);
  }
  if (!w.keepCreases) return 0;
  const float dot = v.normal.x * r.normal.x + v.normal.y * r.normal.y + v.normal.z * r.normal.z;
  if (!(dot < w.angular)) return 0;
  const float n[3] = {v.normal.x - r.normal.x, v.normal.y - r.normal.y, v.normal.z - r.normal.z};
  for (float x : n) {
    if (x != 0) return signOf(x);
  }
  return 0;
}

// Texture values must agree modulo 1 within a sixteenth, colours within one step.
int32_t attributeClass(const WorldImportVertex& v, const WorldImportVertex& r) {
  for (int32_t i = 0; i < 4; ++i) {
    const float x = texValue(v, i) + sixteenth - texValue(r, i);
    const float f = x - std::floor(x);
    if (!(f <= eighth)) return 1;
  }
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t d = channel(v.preLitColor, i) - channel(r.preLitColor, i);
    if (d < -1) return -1;
    if (d > 1) return 1;
  }
  return 0;
}

void* allocEntry(FreeList* list) {
  void* entry = bamemory_FreeListAlloc(list);
  if (entry == nullptr) nhs_RecordError(BAERR_NOMEM);
  return entry;
}

}  // namespace

// The node of the vertex's material tree it belongs to, made when there is none;
// null when memory runs out.
static WeldNode* nhscond_FindWeldNode(Weld& w, const WorldImportVertex* v) {
  const int32_t tag = v->materialTag;
  WeldNode** slot = &w.roots[tag >= 0 && tag < w.numRoots - 1 ? tag : w.numRoots - 1];
  while (WeldNode* node = *slot) {
    const int32_t p = positionClass(w, *v, *node->representative);
    const int32_t a = attributeClass(*v, *node->representative);
    if (p == 0 && a == 0) return node;
    slot = &node->child[2 * (p >= 0) + (a >= 0)];
  }
  auto* node = static_cast<WeldNode*>(allocEntry(w.nodes));
  if (node == nullptr) return nullptr;
  *node = {v, nullptr, {nullptr, nullptr, nullptr, nullptr}};
  *slot = node;
  return node;
}

// The slot, from `slot` down, of the cluster whose texture values match the copy's
// within an eighth, or the empty slot where it belongs.
static WeldCluster** nhscond_FindCluster(WeldCluster** slot, const WorldImportVertex& k) {
  while (WeldCluster* c = *slot) {
    WeldCluster** next = nullptr;
    for (int32_t i = 0; i < 4 && next == nullptr; ++i) {
      const float g = texValue(k, i) + sixteenth - texValue(c->representative, i);
      if (g < 0) {
        next = &c->less;
      } else if (!(g <= eighth)) {
        next = &c->greater;
      }
    }
    if (next == nullptr) return slot;
    slot = next;
  }
  return slot;
}

static WeldCluster* nhscond_AddToCluster(Weld& w, WeldCluster** slot, const WorldImportVertex& k, int32_t source) {
  WeldCluster* c = *slot;
  if (c == nullptr) {
    c = static_cast<WeldCluster*>(allocEntry(w.clusters));
    if (c == nullptr) return nullptr;
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->number = w.numClusters;
    c->source = source;
    c->representative = k;
    w.byNumber[w.numClusters++] = c;
    *slot = c;
  }
  c->position[0] += k.position.x, c->position[1] += k.position.y, c->position[2] += k.position.z;
  c->normal[0] += k.normal.x, c->normal[1] += k.normal.y, c->normal[2] += k.normal.z;
  for (int32_t i = 0; i < 4; ++i) c->tex[i] += texValue(k, i);
  for (int32_t i = 0; i < 4; ++i) c->colour[i] += channel(k.preLitColor, i);
  ++c->count;
  return c;
}

// Files the triangle's corners into clusters and writes their numbers.
static bool nhscond_WeldPolygon(Weld& w, const BoundaryEntry* triangle, int32_t* numbers) {
  WeldNode* node[3];
  WorldImportVertex copy[3];
  WeldCluster** slot[3];
  for (int32_t i = 0; i < 3; ++i) {
    node[i] = nhscond_FindWeldNode(w, triangle[i].vertex);
    if (node[i] == nullptr) return false;
    copy[i] = *triangle[i].vertex;
    slot[i] = nhscond_FindCluster(&node[i]->clusters, copy[i]);
  }
  // Under wrapping a triangle that matches no cluster moves by whole numbers onto the
  // first cluster one of its corners' nodes holds.
  if (w.wrap && *slot[0] == nullptr && *slot[1] == nullptr && *slot[2] == nullptr) {
    for (int32_t k = 0; k < 3; ++k) {
      const WeldCluster* r = node[k]->clusters;
      if (r == nullptr) continue;
      float d[4];
      for (int32_t i = 0; i < 4; ++i) d[i] = texValue(r->representative, i) - texValue(copy[k], i);
      for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 4; ++i) texValue(copy[j], i) = j == k ? texValue(r->representative, i) : texValue(copy[j], i) + d[i];
        slot[j] = j == k ? &node[k]->clusters : nhscond_FindCluster(&node[j]->clusters, copy[j]);
      }
      break;
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    // An earlier corner of this triangle may have filled the slot: look on from there.
    WeldCluster* c = nhscond_AddToCluster(w, nhscond_FindCluster(slot[i], copy[i]), copy[i],
                                          static_cast<int32_t>(triangle[i].vertex - w.sector->vertices));
    if (c == nullptr) return false;
    numbers[i] = c->number;
  }
  return true;
}

// The cluster's vertex: its first member with the members' mean position, texture
// values and colour and their unit normal.
static void nhscond_FinishCluster(const WeldCluster& c, WorldImportVertex* out) {
  *out = c.representative;
  const float n = static_cast<float>(c.count);
  out->position = {c.position[0] / n, c.position[1] / n, c.position[2] / n};
  const float length = std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] + c.normal[2] * c.normal[2]);
  out->normal = length > 0 ? V3d{c.normal[0] / length, c.normal[1] / length, c.normal[2] / length} : V3d{0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) texValue(*out, i) = c.tex[i] / n;
  uint8_t colour[4];
  for (int32_t i = 0; i < 4; ++i) colour[i] = static_cast<uint8_t>(static_cast<int64_t>(std::nearbyint(c.colour[i] / n)) & 0xFF);
  out->preLitColor = {colour[0], colour[1], colour[2], colour[3]};
}

namespace {

void releaseWeld(Weld& w) {
  if (w.nodes != nullptr) bamemory_FreeListDestroy(w.nodes);
  if (w.clusters != nullptr) bamemory_FreeListDestroy(w.clusters);
  bamemory_Free(w.roots);
  bamemory_Free(w.byNumber);
}

// Every corner to its cluster's vertex. False when memory runs out; the sector is then
// unchanged.
bool weld(Weld& w, int32_t* numbers) {
  BuildSector* sector = w.sector;
  for (int32_t t = 0; t < sector->numPolygons; ++t) {
    if (!nhscond_WeldPolygon(w, sector->boundaries + 4 * t, numbers + 4 * t)) return false;
  }
  WorldImportVertex* vertices = nullptr;
  if (w.numClusters > 0) {
    vertices = static_cast<WorldImportVertex*>(
        nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(w.numClusters)));
    if (vertices == nullptr) return false;
  }
  // The first cluster of a vertex takes its user data over, further ones get their own;
  // the data of vertices that became no cluster's goes.
  for (int32_t i = 0; i < sector->numVertices; ++i) sector->vertices[i].scratch0 = 0;
  for (int32_t n = 0; n < w.numClusters; ++n) {
    const WeldCluster& c = *w.byNumber[n];
    nhscond_FinishCluster(c, &vertices[n]);
    WorldImportVertex& source = sector->vertices[c.source];
    if (source.scratch0 != 0) nhscond_CloneVertexData(&vertices[n], &source);
    source.scratch0 = 1;
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    if (sector->vertices[i].scratch0 == 0) nhscond_ReleaseVertexData(&sector->vertices[i]);
  }
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) e.vertex = vertices + numbers[i];
  }
  bamemory_Free(sector->vertices);
  sector->vertices = vertices;
  sector->numVertices = w.numClusters;
  return true;
}

}  // namespace

int32_t nhscond_WeldVertices(BuildSector* sector, const WorldImportParameters* parameters,
                             const MaterialList* materials) {
  if (!nhscond_IsTriangleSector(sector)) return 1;
  Weld w = {};
  w.sector = sector;
  w.numRoots = (materials->numMaterials > 0 ? materials->numMaterials : 0) + 1;
  w.threshold = nhsutil_GetWeldThreshold();
  w.angular = nhsutil_GetAngularThreshold();
  w.keepCreases = parameters->keepCreases != 0;
  w.wrap = parameters->textureAddressMode == 1;
  w.roots = static_cast<WeldNode**>(nhs_Malloc(sizeof(WeldNode*) * static_cast<size_t>(w.numRoots)));
  w.byNumber = static_cast<WeldCluster**>(nhs_Malloc(sizeof(WeldCluster*) * 3 * static_cast<size_t>(sector->numPolygons)));
  auto* numbers = static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * static_cast<size_t>(sector->numBoundaries)));
  bool ok = w.roots != nullptr && w.byNumber != nullptr && numbers != nullptr;
  if (ok) {
    std::memset(w.roots, 0, sizeof(WeldNode*) * static_cast<size_t>(w.numRoots));
    w.nodes = bamemory_FreeListCreate(sizeof(WeldNode), 20, 8);
    w.clusters = w.nodes != nullptr ? bamemory_FreeListCreate(sizeof(WeldCluster), 20, 8) : nullptr;
    ok = w.clusters != nullptr;
    if (!ok) nhs_RecordError(BAERR_NOMEM);
  }
  ok = ok && weld(w, numbers);
  bamemory_Free(numbers);
  releaseWeld(w);
  return ok ? 1 : 0;
}
