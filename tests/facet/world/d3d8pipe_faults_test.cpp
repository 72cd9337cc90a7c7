// The device refusing buffers and locks while atomics and sectors are instanced: nothing is
// drawn, nothing is left behind, the failure is reported, and the next render draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Creation faults are injected through D3D8FailCreations and lock faults through
// D3D8FailBufferLocks. Which buffer takes the fault depends on whether the case's mesh is indexed.
enum class Fault { IndexBufferCreation, IndexBufferLock, VertexBufferCreation, VertexBufferLock };
enum class Object { Atomic, Sector };

struct Case {
  const char* what;
  Object object;
  Fault fault;
  bool unindexed;  // so that the first device object made or locked is the vertex buffer
  int32_t error;   // what is reported
};

// Counts both kinds of draw in a device trace. rfind at position 0 is a prefix test, and neither
// name is a prefix of the other, so no line is counted twice.
size_t draws(const std::vector<std::string>& trace) {
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("DrawIndexedPrimitive", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0;
  }));
}

// SetUp puts the recording callbacks on the atomic node but only DrawingRender on the sector node.
// The sector is therefore instanced by its node's own callback, while both objects draw into the
// trace and log in renderCalls.
class DeviceFaultsTest : public WorldOnD3D8Test, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    WorldOnD3D8Test::SetUp();
    useTestCallBacks();
    D3D8pipe_SetNodeRenderCallBack(sectorNode(), DrawingRender);
  }

  // One render of the case's object; true when its node succeeded.
  bool render() {
    if (atomic_ != nullptr) return baclump_AtomicDefaultRender(atomic_) != nullptr;
    // The sector render runs with world_ as the engine's current world, and the earlier value is
    // put back afterwards.
    void* previous = badevice_engineInstance->currentWorld;
    badevice_engineInstance->currentWorld = world_;
    const bool ok = baworld_DefaultSectorRender(sector_) != nullptr;
    badevice_engineInstance->currentWorld = previous;
    return ok;
  }
  // The atomic's geometry has one morph target, so its entry hangs on the geometry rather than on
  // the atomic.
  ResEntry* entry() const { return atomic_ != nullptr ? geometry_->repEntry : sector_->instanceData; }

  void make(const Case& c) {
    if (c.object == Object::Atomic) {
      geometry_ = stripOfTriangles(6);
      // An unindexed trilist mesh of six slots covers the strip's six vertices, so no index buffer
      // is made and the vertex buffer is the first device object.
      if (c.unindexed) {
        replaceHeader(geometry_, headerOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {{0, 0, 0, 0, 0, 0}},
                                          geometry_->matList.materials[0], 40));
      }
      atomic_ = atomicWith(geometry_);
      return;
    }
    const BoundingBox tight = {{4, 2, 6}, {-4, -2, -6}};
    world_ = ModelwriterWorld(reinterpret_cast<Sector*>(ModelwriterSector(tight, 6, 4, 0, 1)), tight, 0, 0, 2);
    sector_ = basector_Atomic(world_->rootSector);
    if (c.unindexed) {
      // The material is read before the old header is destroyed, since it is reached through that
      // header's meshes.
      Material* material = bamesh_Meshes(sector_->meshHeader)[0].material;
      bamesh_HeaderDestroy(sector_->meshHeader);
      sector_->meshHeader = headerOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {{0, 0, 0, 0, 0, 0}}, material, 41);
    }
  }

  // The atomic holds its own reference to the geometry, so each is released separately; members
  // left null are skipped.
  void unmake() {
    if (atomic_ != nullptr) destroyAtomicAndFrame(atomic_);
    if (geometry_ != nullptr) bageomet_Destroy(geometry_);
    if (world_ != nullptr) baworld_Destroy(world_);
  }

  Geometry* geometry_ = nullptr;
  Atomic* atomic_ = nullptr;
  World* world_ = nullptr;
  WorldSector* sector_ = nullptr;
};

TEST_P(DeviceFaultsTest, NothingIsDrawnOrLeftAndTheNextRenderDraws) {
  const Case& c = GetParam();
  make(c);
  ASSERT_TRUE(atomic_ != nullptr || sector_ != nullptr);
  // Counted before the render, so any object the failed render leaves behind shows as a
  // difference.
  const UINT before = D3D8LiveObjects(device());
  // Drains the trace so that the draw count below covers only the failing render.
  Trace();
  if (c.fault == Fault::IndexBufferCreation || c.fault == Fault::VertexBufferCreation) {
    // Only one creation or lock fails, so the second render below runs on a device that behaves
    // normally.
    D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  } else {
    D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  }
  EXPECT_FALSE(render());
  EXPECT_EQ(entry(), nullptr);
  EXPECT_TRUE(renderCalls.empty());
  EXPECT_EQ(draws(Trace()), 0u);
  EXPECT_EQ(takeError().errorCode, c.error);
  // The only object that may be left is a managed buffer, kept by the manager and wholly free.
  const bool bufferMade = c.fault == Fault::VertexBufferLock;
  EXPECT_EQ(D3D8LiveObjects(device()), before + (bufferMade ? 1 : 0));
  D3D8FreeRange ranges[4];
  // A single free range at offset 0 means the manager's positions buffer is wholly free.
  const uint32_t count = D3D8VertexBufferManager_FreeRanges(D3DFVF_XYZ, ranges, 4);
  EXPECT_EQ(count, bufferMade ? 1u : 0u);
  if (count == 1) {
    EXPECT_EQ(ranges[0].offset, 0u);
  }

  // The fault is used up, so the same object now instances and draws.
  EXPECT_TRUE(render());
  EXPECT_NE(entry(), nullptr);
  EXPECT_EQ(renderCalls.size(), 1u);
  EXPECT_GT(draws(Trace()), 0u);
  unmake();
  // Emptying the arena frees the rebuilt entry; what remains is the manager's buffer, which exists
  // by now in every case.
  baresour_EmptyArena();
  EXPECT_EQ(D3D8LiveObjects(device()), before + 1);  // the manager's buffer only
}

const Case cases[] = {
    {"AtomicIndexBufferCreation", Object::Atomic, Fault::IndexBufferCreation, false, BAERR_NOMEM},
    {"AtomicIndexBufferLock", Object::Atomic, Fault::IndexBufferLock, false, BAERR_NOMEM},
    {"AtomicVertexBufferCreation", Object::Atomic, Fault::VertexBufferCreation, true, BAERR_NOMEM},
    // The test's instance callback fails quietly; the node still draws nothing.
    {"AtomicVertexBufferLock", Object::Atomic, Fault::VertexBufferLock, true, BAERR_NOERROR},
    {"SectorIndexBufferCreation", Object::Sector, Fault::IndexBufferCreation, false, BAERR_NOMEM},
    {"SectorIndexBufferLock", Object::Sector, Fault::IndexBufferLock, false, BAERR_NOMEM},
    {"SectorVertexBufferCreation", Object::Sector, Fault::VertexBufferCreation, true, BAERR_NOMEM},
    {"SectorVertexBufferLock", Object::Sector, Fault::VertexBufferLock, true, BAERR_NOMEM},
};

// Each case's what becomes its test name, so the names must stay unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Faults, DeviceFaultsTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
