#include <algorithm>
#include <cmath>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/cond_internal.h"

namespace {

struct CornerTexCoords {
  int32_t vertex;
  float u, v;
  int32_t entry;
};

// Two coordinates are one only when their difference is zero: never for NaN or infinity.
bool sameValue(float a, float b) { return a - b == 0.0f; }

bool sameCorner(const CornerTexCoords& a, const CornerTexCoords& b) {
  return a.vertex == b.vertex && sameValue(a.u, b.u) && sameValue(a.v, b.v);
}

// By vertex, then u, then v.
bool nhscond_CompareCornerTexCoords(const CornerTexCoords& a, const CornerTexCoords& b) {
  if (a.vertex != b.vertex) return a.vertex < b.vertex;
  if (const int32_t u = nhscond_Order(a.u, b.u)) return u < 0;
  return nhscond_Order(a.v, b.v) < 0;
}

// Brings a polygon's range [lo, hi] on one axis down to the limit by whole steps of
// it, then to zero when it still reaches past the limit; answers the integer shift.
// The steps are counted at once rather than taken one by one, which would not end
// for coordinates too large to lose a step.
double shiftFor(float lo, float hi, float limit) {
  double shift = 0;
  double low = lo;
  double high = hi;
  if (low > limit && std::isfinite(low)) {
    double steps = std::ceil(low / limit) - 1;
    if (low - steps * limit > limit) {
      steps += 1;
    } else if (steps > 0 && low - (steps - 1) * limit <= limit) {
      steps -= 1;
    }
    low -= steps * limit;
    high -= steps * limit;
    shift -= steps * std::trunc(double{limit});
  }
  if (high > limit && std::isfinite(low)) shift -= std::trunc(low);
  return shift;
}

int32_t limitTexCoords(BuildSector* sector, int32_t set, float limit) {
  if (!(limit > 0)) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return 0;
  }
  const int32_t corners = sector->numBoundaries - sector->numPolygons;
  if (sector->numVertices == 0 || corners <= 0) return 1;
  auto* records = static_cast<CornerTexCoords*>(nhs_Malloc(sizeof(CornerTexCoords) * static_cast<size_t>(corners)));
  if (records == nullptr) return 0;

  // The whole set moves up so that no coordinate is negative.
  float minU = INFINITY, minV = INFINITY;
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    const V2d& t = sector->vertices[i].texCoords[set];
    if (t.x < minU) minU = t.x;
    if (t.y < minV) minV = t.y;
  }
  const float offU = -std::floor(minU), offV = -std::floor(minV);
  if (offU > 0 || offV > 0) {
    for (int32_t i = 0; i < sector->numVertices; ++i) {
      V2d& t = sector->vertices[i].texCoords[set];
      t.x += offU;
      t.y += offV;
    }
  }

  // Each polygon moves by whole numbers until it lies within the limit where it can.
  int32_t numRecords = 0;
  int32_t start = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    float loU = INFINITY, hiU = -INFINITY, loV = INFINITY, hiV = -INFINITY;
    for (int32_t k = start; k < i; ++k) {
      const V2d& t = sector->boundaries[k].vertex->texCoords[set];
      loU = std::min(loU, t.x), hiU = std::max(hiU, t.x);
      loV = std::min(loV, t.y), hiV = std::max(hiV, t.y);
    }
    const float iu = static_cast<float>(shiftFor(loU, hiU, limit));
    const float iv = static_cast<float>(shiftFor(loV, hiV, limit));
    for (int32_t k = start; k < i && numRecords < corners; ++k) {
      const WorldImportVertex* v = sector->boundaries[k].vertex;
      records[numRecords++] = {static_cast<int32_t>(v - sector->vertices), v->texCoords[set].x + iu,
                               v->texCoords[set].y + iv, k};
    }
    start = i + 1;
  }

  // One vertex per vertex and coordinate pair its corners ended with.
  std::sort(records, records + numRecords, nhscond_CompareCornerTexCoords);
  int32_t count = 0;
  for (int32_t r = 0; r < numRecords; ++r) {
    if (r == 0 || !sameCorner(records[r - 1], records[r])) ++count;
  }
  auto* vertices = static_cast<WorldImportVertex*>(nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(count)));
  if (vertices == nullptr) {
    bamemory_Free(records);
    return 0;
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) sector->vertices[i].scratch0 = 0;
  int32_t made = -1;
  for (int32_t r = 0; r < numRecords; ++r) {
    const CornerTexCoords& c = records[r];
    if (r == 0 || !sameCorner(records[r - 1], c)) {
      WorldImportVertex& source = sector->vertices[c.vertex];
      WorldImportVertex& copy = vertices[++made];
      copy = source;
      copy.texCoords[set] = {c.u, c.v};
      // The first copy takes the user data over; further ones get their own.
      if (source.scratch0 != 0) nhscond_CloneVertexData(&copy, &source);
      source.scratch0 = 1;
    }
    sector->boundaries[c.entry].vertex = vertices + made;
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    if (sector->vertices[i].scratch0 == 0) nhscond_ReleaseVertexData(&sector->vertices[i]);
  }
  bamemory_Free(sector->vertices);
  sector->vertices = vertices;
  sector->numVertices = count;
  bamemory_Free(records);
  return 1;
}

}  // namespace

int32_t nhscond_LimitTexCoords(BuildSector* sector, float uvLimit) { return limitTexCoords(sector, 0, uvLimit); }

int32_t nhscond_LimitTexCoords2(BuildSector* sector, float uvLimit) { return limitTexCoords(sector, 1, uvLimit); }
