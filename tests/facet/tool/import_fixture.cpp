/*
 * Helpers for world-import tests: fixture setup and teardown that reset the toolkit, building
 * sectors from positions and polygon lists and reading them back, boxes and partitions, scratch
 * files, counted user data for the toolkit's callbacks, and a reference computation of quantile
 * split candidates to compare with the toolkit's enumerator. A sector's boundaries form one flat
 * run of entries. Each corner entry points at a vertex, and an entry with a null vertex ends its
 * polygon and carries that polygon's material and user data. MakeSector writes this layout and
 * PolygonsOf reads it back.
 */
#include "facet/tool/import_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/world_fixture.h"
#include "tools/modelwriter/modelwriter.h"

// Resets the toolkit's process-wide state and parameters before each test, so settings one test
// changes never reach the next.
void ImportTest::SetUp() {
  EngineTest::SetUp();
  rtimport_ResetToolkit();
  rtimport_ParametersInit();
}

// Fails the test at once if the world library cannot be attached.
void ImportTest::beforeOpen() { ASSERT_TRUE(ModelwriterAttach()); }

void ImportTest::TearDown() {
  // The toolkit is reset before the engine shuts down, while its state can still be released.
  rtimport_ResetToolkit();
  EngineTest::TearDown();
}

BuildSector* MakeSector(const std::vector<V3d>& positions, const std::vector<PolygonSpec>& polygons,
                        int32_t numMaterials, const BoundingBox* box) {
  BuildSector* sector = nhsutil_CreateBuildSector();
  sector->numVertices = static_cast<int32_t>(positions.size());
  if (!positions.empty()) {
    // Vertices are zeroed first, then given an up normal and a material tag of -1.
    sector->vertices = static_cast<WorldImportVertex*>(bamemory_Malloc(sizeof(WorldImportVertex) * positions.size()));
    std::memset(sector->vertices, 0, sizeof(WorldImportVertex) * positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      sector->vertices[i].position = positions[i];
      sector->vertices[i].normal = {0, 1, 0};
      sector->vertices[i].materialTag = -1;
    }
  }
  size_t entries = 0;
  // One entry per corner plus one terminator per polygon. For example, two triangles need 8
  // entries.
  for (const PolygonSpec& p : polygons) entries += p.corners.size() + 1;
  if (entries > 0) {
    sector->boundaries = static_cast<BoundaryEntry*>(bamemory_Malloc(sizeof(BoundaryEntry) * entries));
    std::memset(sector->boundaries, 0, sizeof(BoundaryEntry) * entries);
  }
  BoundaryEntry* e = sector->boundaries;
  for (const PolygonSpec& p : polygons) {
    // Corner indices become pointers into the vertex array, so every index must lie within
    // positions.
    for (int c : p.corners) (e++)->vertex = sector->vertices + c;
    // The entry after the corners still has the null vertex left by memset, which makes it the
    // polygon's terminator.
    e->materialIndex = static_cast<int16_t>(p.material);
    e->userData = p.userData;
    ++e;
  }
  sector->numBoundaries = static_cast<int32_t>(entries);
  sector->numPolygons = static_cast<int32_t>(polygons.size());
  sector->maxNumMaterials = numMaterials;
  if (box != nullptr) {
    sector->boundingBox = *box;
  } else if (!positions.empty()) {
    // With no box given, the box is computed from the positions. With neither a box nor positions,
    // the sector keeps the box it was created with.
    babbox_Calculate(&sector->boundingBox, positions.data(), static_cast<int32_t>(positions.size()));
  }
  return sector;
}

std::vector<PolygonSpec> PolygonsOf(const BuildSector* sector) {
  // Starts with one open polygon. Each terminator closes it and opens the next, and the final
  // empty one is popped. Corners after the last terminator are dropped with it, and a sector with
  // no entries gives an empty list.
  std::vector<PolygonSpec> out(1);
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    const BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) {
      out.back().corners.push_back(static_cast<int>(e.vertex - sector->vertices));
    } else {
      out.back().material = e.materialIndex;
      out.back().userData = e.userData;
      out.emplace_back();
    }
  }
  out.pop_back();
  return out;
}

// The aggregate takes sup first and inf second.
BoundingBox Box(V3d inf, V3d sup) { return {sup, inf}; }

Partition Plane(int32_t type, float value) {
  Partition p = {};
  p.type = type;
  p.value = value;
  return p;
}

Partition BoundedPlane(int32_t type, float value, float maxLeft, float minRight) {
  Partition p = Plane(type, value);
  p.maxLeftValue = maxLeft;
  p.minRightValue = minRight;
  return p;
}

BuildSector* Strip(int32_t secondMaterial) {
  std::vector<V3d> v;
  // Vertices alternate z = 0 and z = 1 for x = 0 to 4, so vertex 2i is (i,0,0) and vertex 2i+1 is
  // (i,0,1).
  for (int i = 0; i <= 4; ++i) v.push_back({static_cast<float>(i), 0, 0}), v.push_back({static_cast<float>(i), 0, 1});
  std::vector<PolygonSpec> polygons;
  for (int i = 0; i < 4; ++i) {
    const int material = i < 2 ? 0 : secondMaterial;
    polygons.push_back({{2 * i, 2 * i + 2, 2 * i + 1}, material});
    polygons.push_back({{2 * i + 1, 2 * i + 2, 2 * i + 3}, material});
  }
  // secondMaterial + 1 materials, so every index used stays below the count.
  return MakeSector(v, polygons, secondMaterial + 1);
}

// Other test processes (other checkouts too) share the folder: the name carries our id.
std::string ScratchFile(const char* name) { return ::testing::TempDir() + std::to_string(getpid()) + "_" + name; }

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Goes up on each NewUserData and down on each DestroyUserData. Zero at the end means every value
// was freed exactly once.
int LiveUserData = 0;

void* NewUserData(int value) {
  ++LiveUserData;
  return new int(value);
}

void DestroyUserData(void** data) {
  delete static_cast<int*>(*data);
  *data = nullptr;
  --LiveUserData;
}

// Copies by value into a new counted int, so the clone and the source are freed separately.
void CloneUserData(void** dst, void** src) { *dst = NewUserData(*static_cast<int*>(*src)); }

namespace {

// Truncates toward zero and clamps to the int64 range. A NaN key fails the first test and maps to
// INT64_MIN.
int64_t SortedBucketOf(double key, double scale) {
  const double b = std::trunc(key * scale);
  if (!(b > -9.0e18)) return INT64_MIN;
  if (b > 9.0e18) return INT64_MAX;
  return static_cast<int64_t>(b);
}

}  // namespace

std::vector<QuantileCandidate> CandidatesOfAFullSort(const std::vector<V3d>& positions, float buckets) {
  std::vector<QuantileCandidate> out;
  // Starts at -1. The value is kept across axes, so the next axis skips its first bucket when it
  // equals the last one proposed.
  int64_t lastBucket = -1;
  for (int32_t axis = 0; axis < 3; ++axis) {
    std::vector<float> keys;
    for (const V3d& p : positions) keys.push_back(nhs_Component(p, axis));
    std::sort(keys.begin(), keys.end());
    // Ranks come from integer division. For example, 10 keys give lo 4 and hi 6, and both ends are
    // included in the scan.
    const size_t lo = keys.size() * 40 / 100, hi = keys.size() * 60 / 100;
    const double spread = static_cast<double>(keys[hi]) - keys[lo];
    // The negated comparison also treats a NaN spread as no spread.
    if (!(spread > 0.0)) {
      // The plane type is axis * 4, giving 0, 4 or 8.
      out.emplace_back(axis * 4, std::bit_cast<uint32_t>(keys[lo]));
      continue;
    }
    // For example, 8 buckets over a spread of 2 give a scale of 4. Keys 1.0 and 1.2 then both fall
    // in bucket 4, so only 1.0 is proposed.
    const double scale = buckets / spread;
    for (size_t i = lo; i <= hi; ++i) {
      const int64_t bucket = SortedBucketOf(keys[i], scale);
      if (bucket == lastBucket) continue;
      lastBucket = bucket;
      out.emplace_back(axis * 4, std::bit_cast<uint32_t>(keys[i]));
    }
  }
  return out;
}

std::vector<QuantileCandidate> Enumerated(BuildSector* sector, float buckets) {
  std::vector<QuantileCandidate> out;
  Partition p = {};
  // The enumerator's state is passed by pointer and advanced by each call. The loop ends when the
  // call returns 0.
  int32_t depth = 1, counter = 0;
  while (nhsscheme_QuantileEnumerator(sector, &depth, &p, &buckets, &counter)) {
    out.emplace_back(p.type, std::bit_cast<uint32_t>(p.value));
  }
  return out;
}
