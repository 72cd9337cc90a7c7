/*
 * Merges neighbouring triangles of a build sector into larger polygons and re-triangulates them. A
 * sector not made purely of triangles is left unchanged. nhswing_MergePolygons builds one WingFace
 * per triangle and registers its three edges in EdgeHash, 256 buckets each holding a four-way tree
 * of WingEdge records; an edge shared by two faces holds both. Each bucket's tree is walked
 * children first, and tryMerge joins the faces on each edge when their bases and texture mapping
 * agree. Spikes are then removed, nhssmplx_TriangulateFace writes each face into a new boundary
 * array, and polygon user data is handed over before the sector takes that array.
 */
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/wing_internal.h"

namespace {

constexpr int32_t numBuckets = 256;

// Copies the raw bits, so equal floats hash alike, although 0.0 and -0.0 differ.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Equal positions give equal hashes, whatever the vertex addresses.
uint32_t vertexHash(const WorldImportVertex* v) {
  return bitsOf(v->position.x) ^ bitsOf(v->position.y) ^ bitsOf(v->position.z);
}

// Folds the sum of both end hashes into 0..255; the sum gives the same bucket whichever end comes
// first.
int32_t bucketOf(const WorldImportVertex* a, const WorldImportVertex* b) {
  const uint32_t key = vertexHash(a) + vertexHash(b);
  const uint32_t k = key + (key >> 16);
  return static_cast<int32_t>(((k >> 8) + k) & 255);
}

struct EdgeHash {
  // Root of each bucket's four-way tree of edges.
  WingEdge* root[numBuckets];
  FreeList* edges;
  const WorldImportVertex* base;
  // Number of edges made, which sizes the merge stack.
  int32_t count;
};

// The edge between a and b whose side from a is still free, made when there is none.
WingEdge* findEdge(EdgeHash& hash, WorldImportVertex* a, WorldImportVertex* b, int32_t side) {
  WorldImportVertex* lo = side == 0 ? a : b;
  WorldImportVertex* hi = side == 0 ? b : a;
  WingEdge** slot = &hash.root[bucketOf(lo, hi)];
  while (WingEdge* e = *slot) {
    if (e->start[0] == lo && e->start[1] == hi && e->face[side] == nullptr) return e;
    // Descends by comparing each end with the node's: both ends at or above go to child 3, both
    // below to child 0.
    const int32_t c = 2 * ((lo - e->start[0]) >= 0 ? 1 : 0) + ((hi - e->start[1]) >= 0 ? 1 : 0);
    slot = &e->child[c];
  }
  auto* e = static_cast<WingEdge*>(bamemory_FreeListAlloc(hash.edges));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, sizeof(*e));
  e->start[0] = lo;
  e->start[1] = hi;
  *slot = e;
  ++hash.count;
  return e;
}

// Fills one face from a triangle's four entries, three corners and the terminator, and links its
// three edge references into a ring. Returns false when an edge cannot be allocated.
bool makeFace(EdgeHash& hash, WingFace& face, const BoundaryEntry* entries, int32_t polygon) {
  std::memset(&face, 0, sizeof(face));
  for (int j = 0; j < 3; ++j) face.corner[j] = entries[j].vertex;
  face.terminator = entries[3];
  face.polygon = polygon;
  // valid is whatever nhsbary_TriangleBasis reports; invalid faces are never merged.
  face.valid = nhsbary_TriangleBasis(face.basis, &face.doubledArea, &face.corner[0]->position,
                                     &face.corner[1]->position, &face.corner[2]->position);
  EdgeRef ring[3];
  for (int j = 0; j < 3; ++j) {
    WorldImportVertex* a = face.corner[j];
    WorldImportVertex* b = face.corner[(j + 1) % 3];
    // Kept in double so texturesAgree can project them through the survivor's basis.
    face.edgeVector[j][0] = double{b->position.x} - a->position.x;
    face.edgeVector[j][1] = double{b->position.y} - a->position.y;
    face.edgeVector[j][2] = double{b->position.z} - a->position.z;
    // Differences of the first two texture sets along the edge; texturesAgree checks only the
    // first set.
    face.texDiff[j][0] = b->texCoords[0].x - a->texCoords[0].x;
    face.texDiff[j][1] = b->texCoords[0].y - a->texCoords[0].y;
    face.texDiff[j][2] = b->texCoords[1].x - a->texCoords[1].x;
    face.texDiff[j][3] = b->texCoords[1].y - a->texCoords[1].y;
    // Uses the same address test as findEdge, so side 0 always runs from the lower address.
    const int32_t side = a < b ? 0 : 1;
    ring[j] = {findEdge(hash, a, b, side), side};
    if (ring[j].edge == nullptr) return false;
    ring[j].edge->face[side] = &face;
  }
  for (int j = 0; j < 3; ++j) {
    // Next and prev follow corner order: edge j is followed by edge j+1, wrapping to 0.
    nhswing_Next(ring[j]) = ring[(j + 1) % 3];
    nhswing_Prev(ring[j]) = ring[(j + 2) % 3];
  }
  face.start = ring[0];
  face.numCorners = 3;
  return true;
}

// Whether the survivor's mapping carries across every edge of the absorbed triangle.
bool texturesAgree(const WingFace& survivor, const WingFace& absorbed) {
  // One sixteenth of a texture unit per edge.
  constexpr double limit = 1.0 / 16;
  for (int j = 0; j < 3; ++j) {
    const double* e = absorbed.edgeVector[j];
    double du = 0, dv = 0;
    for (int k = 0; k < 3; ++k) {
      // Row k of the survivor's basis turns the edge vector into a change of the k-th weight.
      // Weighting each corner's coordinates by that change predicts the texture change along the
      // absorbed edge.
      const double dw = survivor.basis[k][0] * e[0] + survivor.basis[k][1] * e[1] + survivor.basis[k][2] * e[2];
      du += dw * survivor.corner[k]->texCoords[0].x;
      dv += dw * survivor.corner[k]->texCoords[0].y;
    }
    if (!(std::fabs(absorbed.texDiff[j][0] - du) < limit && std::fabs(absorbed.texDiff[j][1] - dv) < limit)) {
      return false;
    }
  }
  return true;
}

// Splices the absorbed face's ring into the survivor's around the shared edge.
void joinFaces(WingEdge* edge, WingFace* survivor, WingFace* absorbed) {
  const int32_t sideS = edge->face[0] == survivor ? 0 : 1;
  const EdgeRef s = {edge, sideS}, a = {edge, 1 - sideS};
  const EdgeRef prevS = nhswing_Prev(s), nextS = nhswing_Next(s);
  const EdgeRef prevA = nhswing_Prev(a), nextA = nhswing_Next(a);
  EdgeRef r = nextA;
  // Relabels the absorbed ring's edges other than the shared one, numCorners - 1 of them, starting
  // after it.
  for (int32_t i = 0; i < absorbed->numCorners - 1; ++i, r = nhswing_Next(r)) r.edge->face[r.side] = survivor;
  // Splices the rings: on each face, the edges before and after the shared edge are joined across
  // to the other face's.
  nhswing_Next(prevS) = nextA;
  nhswing_Prev(nextA) = prevS;
  nhswing_Next(prevA) = nextS;
  nhswing_Prev(nextS) = prevA;
  // The start must not stay on the shared edge, which leaves the ring.
  if (survivor->start.edge == edge) survivor->start = nextA;
  // Two triangles give 3 + 3 - 2 = 4 corners; the absorbed face ends with none.
  survivor->numCorners += absorbed->numCorners - 2;
  absorbed->numCorners = 0;
  edge->face[0] = edge->face[1] = nullptr;
}

void tryMerge(WingEdge* edge) {
  WingFace* f0 = edge->face[0];
  WingFace* f1 = edge->face[1];
  // Skips an edge with one face, an edge with both sides on one face (as after an earlier merge),
  // and faces without a valid basis.
  if (f0 == nullptr || f1 == nullptr || f0 == f1) return;
  if (!f0->valid || !f1->valid) return;
  const double dotNormals =
      f0->basis[3][0] * f1->basis[3][0] + f0->basis[3][1] * f1->basis[3][1] + f0->basis[3][2] * f1->basis[3][2];
  // The first three entries of the faces' last basis rows must have a dot product of at least
  // 0.9375; the negated test also rejects NaN.
  if (!(dotNormals >= 0.9375)) return;
  const double offset = f0->basis[3][3] - f1->basis[3][3];
  // The fourth entries of those rows must differ by less than one sixteenth.
  if (!(offset > -1.0 / 16 && offset < 1.0 / 16)) return;
  // The face with the larger doubled area survives; on a tie, f0 does.
  WingFace* survivor = f1->doubledArea > f0->doubledArea ? f1 : f0;
  WingFace* absorbed = survivor == f0 ? f1 : f0;
  if (!texturesAgree(*survivor, *absorbed)) return;

  joinFaces(edge, survivor, absorbed);
}

struct Frame {
  WingEdge* edge;
  int32_t child;
};

// Children first, then the edge, without recursion.
bool mergeBucket(WingEdge* root, Frame* frames, int32_t capacity) {
  int32_t depth = 0;
  if (root == nullptr) return true;
  frames[depth++] = {root, 0};
  while (depth > 0) {
    Frame& top = frames[depth - 1];
    // Each frame steps through its four children before its own edge is merged.
    if (top.child < 4) {
      WingEdge* c = top.edge->child[top.child++];
      if (c != nullptr) {
        if (depth >= capacity) return false;
        frames[depth++] = {c, 0};
      }
      continue;
    }
    tryMerge(top.edge);
    --depth;
  }
  return true;
}

// Detects an edge whose two sides belong to one face and whose next reference is its own other
// side, so the ring goes out along it and straight back.
bool isSpike(EdgeRef r) {
  return r.edge->face[0] == r.edge->face[1] && nhswing_Same(nhswing_Next(r), {r.edge, 1 - r.side});
}

// Removes the dangling spikes merging leaves, one per walk, until a walk finds none.
void removeSpikes(WingFace& face) {
  // Every removal changes the ring, so the walk restarts from start. Each removal drops two
  // corners, and the loop ends at two corners or fewer.
  while (face.numCorners > 2) {
    bool removed = false;
    EdgeRef r = face.start;
    for (int32_t i = 0; i < face.numCorners && !removed; ++i, r = nhswing_Next(r)) {
      if (!isSpike(r)) continue;
      const EdgeRef before = nhswing_Prev(r);
      const EdgeRef after = nhswing_Next({r.edge, 1 - r.side});
      nhswing_Next(before) = after;
      nhswing_Prev(after) = before;
      // Moves the start off the removed edge so later walks stay on the ring.
      if (face.start.edge == r.edge) face.start = after;
      r.edge->face[0] = r.edge->face[1] = nullptr;
      face.numCorners -= 2;
      removed = true;
    }
    if (!removed) return;
  }
}

// A face's first triangle keeps its polygon's user data and the others get copies
// through the split callback (without one they share it); the data of polygons that
// were absorbed or left no triangle goes.
void handOverUserData(WingFace* faces, int32_t n, BoundaryEntry* entries) {
  const WorldImportUserDataCallBacks& c = nhs_Toolkit().userData;
  int32_t t = 0;
  for (int32_t i = 0; i < n; ++i) {
    void*& data = faces[i].terminator.userData;
    // Faces left with no triangles, including absorbed ones, lose their data.
    if (data != nullptr && faces[i].triangles == 0 && c.destroyPolygonUserData != nullptr) c.destroyPolygonUserData(&data);
    for (int32_t k = 1; k < faces[i].triangles && data != nullptr && c.splitPolygonUserData != nullptr; ++k) {
      // Entries hold the faces' triangles in face order, four entries each, so t + k is this
      // face's k-th triangle and entry 3 is its terminator.
      BoundaryEntry& terminator = entries[4 * (t + k) + 3];
      terminator.userData = nullptr;
      c.splitPolygonUserData(&terminator.userData, &data);
    }
    t += faces[i].triangles;
  }
}

}  // namespace

// Calls callback on each edge reference of the face's ring. Stops and returns null as soon as a
// call returns null; otherwise returns face.
WingFace* nhswing_ForAllFaceEdges(WingFace* face, EdgeRef* (*callback)(EdgeRef* edge, void* data), void* data) {
  EdgeRef r = face->start;
  for (int32_t i = 0; i < face->numCorners; ++i) {
    EdgeRef here = r;
    // Advances before the call, so the callback can relink the edge it is given without derailing
    // the walk.
    r = nhswing_Next(r);
    if (callback(&here, data) == nullptr) return nullptr;
  }
  return face;
}

// Runs the same walk over the vertex nhswing_From gives for each edge reference.
WingFace* nhswing_ForAllFaceVertices(WingFace* face, WorldImportVertex* (*callback)(WorldImportVertex* vertex, void* data),
                                     void* data) {
  EdgeRef r = face->start;
  for (int32_t i = 0; i < face->numCorners; ++i, r = nhswing_Next(r)) {
    if (callback(nhswing_From(r), data) == nullptr) return nullptr;
  }
  return face;
}

// Returns 1 without touching the sector when it has no polygons, or when it is not all triangles
// of four entries each ending in a terminator. Returns 0 on memory failure.
int32_t nhswing_MergePolygons(BuildSector* sector, const WorldImportParameters*, int32_t) {
  const int32_t n = sector->numPolygons;
  if (n <= 0 || sector->numBoundaries != 4 * n) return 1;
  for (int32_t i = 0; i < n; ++i) {
    const BoundaryEntry* p = sector->boundaries + 4 * i;
    if (p[0].vertex == nullptr || p[1].vertex == nullptr || p[2].vertex == nullptr || p[3].vertex != nullptr) return 1;
  }
  // On any memory failure the sector stays as it was.
  auto* faces = static_cast<WingFace*>(nhs_Malloc(sizeof(WingFace) * static_cast<size_t>(n)));
  EdgeHash* hash = faces != nullptr ? static_cast<EdgeHash*>(nhs_Malloc(sizeof(EdgeHash))) : nullptr;
  if (hash == nullptr) {
    bamemory_Free(faces);
    return 0;
  }
  std::memset(hash, 0, sizeof(*hash));
  hash->edges = bamemory_FreeListCreate(sizeof(WingEdge), 20, 8);
  bool ok = hash->edges != nullptr;
  for (int32_t i = 0; i < n && ok; ++i) ok = makeFace(*hash, faces[i], sector->boundaries + 4 * i, i);
  Frame* stack = nullptr;
  if (ok) {
    // One frame per edge covers the deepest tree.
    stack = static_cast<Frame*>(nhs_Malloc(sizeof(Frame) * static_cast<size_t>(hash->count)));
    ok = stack != nullptr;
  }
  BoundaryEntry* entries = nullptr;
  int32_t written = 0;
  if (ok) {
    for (int32_t b = 0; b < numBuckets && ok; ++b) ok = mergeBucket(hash->root[b], stack, hash->count);
    for (int32_t i = 0; i < n; ++i) removeSpikes(faces[i]);
  
    // A face of c corners triangulates into c - 2 triangles; merged-away faces have none.
    int64_t room = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (faces[i].numCorners >= 3) room += faces[i].numCorners - 2;
    }
    entries = static_cast<BoundaryEntry*>(nhs_Malloc(sizeof(BoundaryEntry) * 4 * static_cast<size_t>(room)));
    ok = entries != nullptr;
    for (int32_t i = 0; i < n && ok; ++i) {
      if (faces[i].numCorners >= 3) {
        // The remaining room is passed so a face cannot write past the array; a negative count
        // means failure.
        const int32_t made = nhssmplx_TriangulateFace(&faces[i], entries + 4 * written, static_cast<int32_t>(room) - written);
        ok = made >= 0;
        faces[i].triangles = ok ? made : 0;
        written += faces[i].triangles;
      }
    }
  }
  if (ok) {
    // User data is moved only once the whole new array exists.
    handOverUserData(faces, n, entries);
    // The old boundaries are freed only after the handover, which reads terminators from the faces
    // rather than from this array.
    bamemory_Free(sector->boundaries);
    sector->boundaries = entries;
    sector->numBoundaries = 4 * written;
    sector->numPolygons = written;
  } else {
    bamemory_Free(entries);
  }
  bamemory_Free(stack);
  if (hash->edges != nullptr) bamemory_FreeListDestroy(hash->edges);
  bamemory_Free(hash);
  bamemory_Free(faces);
  return ok ? 1 : 0;
}
