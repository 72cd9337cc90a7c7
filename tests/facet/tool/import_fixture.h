// World-import tests: an engine session with the world library's modules and the
// toolkit's process-wide state reset before and after, and small build sectors made with
// the toolkit's own utilities.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "facet/engine_fixture.h"
#include "facet/owners.h"
#include "facet/tool/rtimport/nhsbuild.h"

inline void destroyBuildSector(BuildSector* sector) { nhsutil_DestroyBuildSector(sector, nullptr); }

// A sector whose user data the toolkit's callbacks own and destroy with it.
inline void destroyWithToolkitData(BuildSector* sector) { nhsutil_DestroyBuildSector(sector, &nhs_Toolkit().userData); }

template <> struct DestroyOf<WorldImport> : DestroyWith<rtimport_Destroy> {};
// Without user-data callbacks; a test of them destroys its sector itself.
template <> struct DestroyOf<BuildSector> : DestroyWith<destroyBuildSector> {};
template <> struct DestroyOf<GuideKDNode> : DestroyWith<nullkd_DestroyGuideKDTree> {};
template <> struct DestroyOf<ImportBoxList> : DestroyWith<rtimport_BoxListDestroy> {};

class ImportTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The whole world library, which imports use and world builds fill.
  void beforeOpen() override;
};

class OutOfMemoryImportTest : public ImportTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
};

struct PolygonSpec {
  std::vector<int> corners;
  int material = 0;
  void* userData = nullptr;
};

// A build sector over the positions with the polygons' entries; its box is the
// vertices' box unless one is given. Own it (Owned<BuildSector>) or destroy it with
// nhsutil_DestroyBuildSector.
BuildSector* MakeSector(const std::vector<V3d>& positions, const std::vector<PolygonSpec>& polygons,
                        int32_t numMaterials = 1, const BoundingBox* box = nullptr);
// Each polygon's corners as vertex indices, and its material.
std::vector<PolygonSpec> PolygonsOf(const BuildSector* sector);
BoundingBox Box(V3d inf, V3d sup);
// Eight triangles in a strip along x in [0, 4], z in [0, 1], flat in y: no free space
// and no gaps. The first four (x up to 2) use material 0, the rest `secondMaterial`.
BuildSector* Strip(int32_t secondMaterial = 0);
// A file of that name in the test's scratch folder, and its bytes read or written whole.
std::string ScratchFile(const char* name);
std::vector<uint8_t> FileBytes(const std::string& name);
void PutFile(const std::string& name, const std::vector<uint8_t>& bytes);
// A partition with only its plane set.
// A quantile candidate as its plane type and the bits of its value (NaN and the sign of zero
// included).
using QuantileCandidate = std::pair<int32_t, uint32_t>;
// Each axis of the positions sorted whole: its keys at ranks 40 % to 60 %, the first of each
// bucket of their span in order (a bucket the last axis ended in not proposed again); a span of
// none proposes the 40 % key once.
std::vector<QuantileCandidate> CandidatesOfAFullSort(const std::vector<V3d>& positions, float buckets);
// What the quantile enumerator proposes for the sector, in order.
std::vector<QuantileCandidate> Enumerated(BuildSector* sector, float buckets);

Partition Plane(int32_t type, float value);
// A plane with the reach of its two sides set too.
Partition BoundedPlane(int32_t type, float value, float maxLeft, float minRight);

// User data for the callbacks: an int on the heap; LiveUserData counts those alive.
extern int LiveUserData;
void* NewUserData(int value);
void DestroyUserData(void** data);
// The clone and split callbacks: a new int of the same value.
void CloneUserData(void** dst, void** src);
