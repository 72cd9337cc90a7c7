// The lake's world: the game's own import over lake-sized terrains.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "facet/core/baframe.h"
#include "facet/tool/lake_import.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/world/world_tree_fixture.h"

namespace {

// Resets the import toolkit both before each test and after it, so toolkit state set by one test
// cannot carry into the next; the base fixture's SetUp runs before the reset and its TearDown
// after.
class LakeWorldTest : public WorldsTest {
 protected:
  void SetUp() override {
    WorldsTest::SetUp();
    rtimport_ResetToolkit();
  }
  void TearDown() override {
    rtimport_ResetToolkit();
    WorldsTest::TearDown();
  }
};

// Counts the levels of the sector tree by recursion: a sector with a negative type is a leaf and
// counts 1, any other is read as a plane sector one deeper than its deeper child, so a plane over
// two leaves gives 2.
int32_t LakeTreeDepth(const Sector* sector) {
  if (sector->type < 0) return 1;
  const auto* plane = reinterpret_cast<const PlaneSector*>(sector);
  return 1 + std::max(LakeTreeDepth(plane->left), LakeTreeDepth(plane->right));
}

// Exact equality with no tolerance, so an imported corner must keep the block's coordinates
// precisely.
bool Same(const V3d& a, const V3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One terrain shape: columns by rows square blocks of blockSize, heights held between bottom and
// top, with minSpan and maxSpan passed on to the terrain maker.
struct LakeCase {
  const char* name;
  int32_t columns, rows;
  float blockSize, bottom, top, minSpan, maxSpan;
};

TEST_F(LakeWorldTest, EveryBlocksTriangleLiesWholeInASectorOfItsOwn) {
  const LakeCase cases[] = {
      {"32 x 32 blocks of 64, heights 0 to 40", 32, 32, 64, 0, 40, 0, 40},
      {"128 x 128 blocks of 16, no span above 16", 128, 128, 16, 0, 40, 0, 16},
      {"16 x 16 blocks of 128 spanning the whole terrain", 16, 16, 128, 0, 127.5f, 127.5f, 127.5f},
      {"48 x 20 blocks of 32, heights 0 to 20", 48, 20, 32, 0, 20, 0, 20},
      {"64 x 64 blocks of 16 with spans up to 40", 64, 64, 16, 0, 40, 0, 40},
  };
  for (const LakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed is columns * 7 + rows, so each case builds the same terrain on every run; 32 by 32
    // gives 256.
    const SeededTerrain terrain = MakeSeededTerrain(c.columns, c.rows, c.blockSize, c.bottom, c.top, c.minSpan,
                                                c.maxSpan, static_cast<uint32_t>(c.columns * 7 + c.rows));
    auto world = owned(ImportSeededLake(terrain));
    ASSERT_NE(world, nullptr) << "error " << std::hex << takeError().errorCode;

    // One counter per block, indexed row * columns + col; a whole import leaves every counter at
    // exactly 1.
    std::vector<int32_t> found(static_cast<size_t>(c.columns * c.rows), 0);
    int32_t strays = 0;
    for (WorldSector* sector : sectorsOf(world.get())) {
      // An empty sector is allowed only if it also holds no vertices.
      if (sector->numTriangles == 0) {
        if (sector->numVertices != 0) ++strays;
        continue;
      }
      if (sector->numTriangles != 1 || sector->numVertices != 3) {
        ++strays;
        continue;
      }
      const V3d* v = sector->vertices;
      const float x = std::min({v[0].x, v[1].x, v[2].x}), z = std::min({v[0].z, v[1].z, v[2].z});
      // The block is taken from the triangle's smallest x and z; with blockSize 64 and a smallest
      // x of 128, col is 2.
      const int32_t col = static_cast<int32_t>(x / c.blockSize), row = static_cast<int32_t>(z / c.blockSize);
      V3d want[3];
      LakeBlockTriangle(terrain, col, row, want);
      const SectorTriangle& t = sector->triangles[0];
      // An index outside the grid starts whole as false, so such a sector counts as a stray.
      bool whole = col >= 0 && col < c.columns && row >= 0 && row < c.rows;
      // Each wanted corner may match any of the three corners the triangle references, so vertex
      // order does not matter.
      for (int32_t k = 0; whole && k < 3; ++k) {
        whole = Same(v[t.vertIndex[0]], want[k]) || Same(v[t.vertIndex[1]], want[k]) || Same(v[t.vertIndex[2]], want[k]);
      }
      if (whole) {
        ++found[static_cast<size_t>(row * c.columns + col)];
      } else {
        ++strays;
      }
    }
    EXPECT_EQ(strays, 0) << "sectors holding anything but one whole block triangle";
    // Counting blocks seen exactly once catches both missing and repeated blocks.
    EXPECT_EQ(std::count(found.begin(), found.end(), 1), c.columns * c.rows) << "each block once";
    EXPECT_LE(LakeTreeDepth(world->rootSector), 64);

    const BoundingBox& b = world->boundingBox;
    EXPECT_EQ(b.inf.x, 0.0f);
    EXPECT_EQ(b.inf.z, 0.0f);
    // For the first case, 32 columns of 64 give a box reaching 2048 on x.
    EXPECT_EQ(b.sup.x, c.columns * c.blockSize);
    EXPECT_EQ(b.sup.z, c.rows * c.blockSize);
    EXPECT_EQ(b.inf.y, c.bottom);
    EXPECT_EQ(b.sup.y, c.top);

    // A camera looking down on the middle block sees its sector and not the far corner's.
    const float midX = (c.columns / 2 + 0.5f) * c.blockSize, midZ = (c.rows / 2 + 0.5f) * c.blockSize;
    // The camera sits two blocks above the top height and looks straight down; for 32 columns of
    // 64 its x is (16 + 0.5) * 64 = 1056, the middle of the middle block.
    auto camera = ownedBy<destroyCamera>(cameraAt({midX, c.top + 2 * c.blockSize, midZ}, {0, -1, 0}, 0.1f, 10000.0f));
    baworobj_AddCamera(world.get(), camera.get());
    basync_SyncDirtyFrames();
    const std::vector<WorldSector*> seen = visibleSectors(camera.get());
    // A visible sector holds the block if it has one triangle and one of its first three vertices
    // equals the block's first wanted corner.
    auto holds = [&](int32_t col, int32_t row) {
      V3d want[3];
      LakeBlockTriangle(terrain, col, row, want);
      return std::any_of(seen.begin(), seen.end(), [&](WorldSector* s) {
        return s->numTriangles == 1 && (Same(s->vertices[0], want[0]) || Same(s->vertices[1], want[0]) ||
                                        Same(s->vertices[2], want[0]));
      });
    };
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(holds(c.columns / 2, c.rows / 2));
    EXPECT_FALSE(holds(0, 0));
    // Fewer than a quarter of all sectors may be visible, so culling has to drop most of the
    // terrain.
    EXPECT_LT(seen.size(), sectorsOf(world.get()).size() / 4);
    baworobj_RemoveCamera(world.get(), camera.get());
  }
}

}  // namespace
