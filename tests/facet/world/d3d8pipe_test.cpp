// The world's object pipelines on Direct3D 8: opening and closing them, the defaults, the
// all-in-one nodes' callbacks, and the atomic node with its instance entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bapipe.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/d3d8pipe_fixture.h"

namespace {

std::vector<std::string> nodeNames(Pipeline* pipeline) {
  std::vector<std::string> names;
  if (pipeline == nullptr) return names;
  // Lists nodes in array order, whatever their links; the list is empty for a null pipeline.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) names.push_back(pipeline->nodes[i].nodeDef->name);
  return names;
}

// Nodes in the order the packet visits them, from the first through each output 0.
std::vector<std::string> linkedNames(Pipeline* pipeline) {
  std::vector<std::string> names;
  uint32_t index = 0;
  // Stops at an unused output, at an out-of-range index, or after numNodes + 1 names, so a loop in
  // the links cannot run forever.
  while (index != PIPELINE_UNUSED && index < pipeline->numNodes && names.size() <= pipeline->numNodes) {
    const PipelineNode& node = pipeline->nodes[index];
    names.push_back(node.nodeDef->name);
    index = node.numOutputs > 0 ? node.outputs[0] : PIPELINE_UNUSED;
  }
  return names;
}

size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  // Counts the lines that start with prefix; rfind from 0 tests only the start of each line.
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The free ranges of positions-only slots.
std::vector<D3D8FreeRange> positionRanges() {
  std::vector<D3D8FreeRange> out(16);
  // The result is cut to the count the manager reports, at most 16.
  out.resize(D3D8VertexBufferManager_FreeRanges(D3DFVF_XYZ, out.data(), 16));
  return out;
}

// What the callbacks saw, in order, for the lighting-before-render check.
std::vector<std::string> events;
void recordLighting(void*) { events.push_back("lighting"); }
void recordRender(ResEntry*, void*, uint8_t, uint32_t) { events.push_back("render"); }

// Both are reset in SetUp. A false reinstanceAnswer makes testReinstance fail without touching the
// entry.
int32_t reinstanceCalls = 0;
bool reinstanceAnswer = true;
int32_t testReinstance(void* object, ResEntry* entry, const MeshHeader* header, AllInOneInstanceCallBack instance) {
  ++reinstanceCalls;
  if (!reinstanceAnswer) return FALSE;
  // Delegates to ReinstanceAll over the entry's instance data with the node's instance callback.
  return D3D8pipe_ReinstanceAll(object, header, D3D8pipe_EntryInstanceData(entry), instance);
}

class PipelinesTest : public WorldOnD3D8Test {
 protected:
  void SetUp() override {
    WorldOnD3D8Test::SetUp();
    // The recorders' globals outlive each test, so they are reset here.
    events.clear();
    reinstanceCalls = 0;
    reinstanceAnswer = true;
  }
  // Renders through the atomic's pipeline (the default one); true when the node succeeded.
  static bool render(Atomic* atomic) { return baclump_AtomicDefaultRender(atomic) != nullptr; }
};

class OutOfMemoryPipelinesTest : public OutOfMemoryWorldOnD3D8Test {};

// --- Opening, closing and the defaults ------------------------------------------------------

TEST_F(PipelinesTest, OpenMakesThePlatformPipelinesTheDefaultsAndBuildsThePortableOnes) {
  // With the pipelines open, the atomic and sector defaults are the platform ones, each holding
  // only its all-in-one node.
  EXPECT_EQ(nodeNames(bapipew_GetDefaultAtomicPipeline()), std::vector<std::string>{"nodeD3D8AtomicAllInOne.csl"});
  EXPECT_EQ(nodeNames(bapipew_GetDefaultWorldSectorPipeline()),
            std::vector<std::string>{"nodeD3D8WorldSectorAllInOne.csl"});
  // No platform material pipeline: the portable one is the default.
  Pipeline* material = bapipew_GetDefaultMaterialPipeline();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(linkedNames(material), (std::vector<std::string>{"Transform.csl", "CullTriangle.csl", "Light.csl",
                                                              "PostLight.csl", "ClipTriangle.csl",
                                                              "SubmitTriangle.csl"}));
  // Without the platform pipelines the fallbacks are the portable ones.
  Pipeline* platformAtomic = bapipew_GetDefaultAtomicPipeline();
  Pipeline* platformSector = bapipew_GetDefaultWorldSectorPipeline();
  // Destroying the platform pipelines makes the getters fall back to the portable ones, which are
  // already built.
  wrldpipe_DestroyAtomicPipeline();
  wrldpipe_DestroyWorldSectorPipeline();
  Pipeline* portableAtomic = bapipew_GetDefaultAtomicPipeline();
  Pipeline* portableSector = bapipew_GetDefaultWorldSectorPipeline();
  EXPECT_EQ(linkedNames(portableAtomic),
            (std::vector<std::string>{"AtomicInstance.csl", "AtomicEnumerateLights.csl", "MaterialScatter.csl"}));
  EXPECT_EQ(linkedNames(portableSector), (std::vector<std::string>{"WorldSectorInstance.csl",
                                                                    "WorldSectorEnumerateLights.csl",
                                                                    "MaterialScatter.csl"}));
  // The platform pointers were non-null before they were destroyed; the portable pipelines and the
  // material one all carry pluginId 2.
  for (Pipeline* p : {platformAtomic, platformSector}) EXPECT_NE(p, nullptr);
  for (Pipeline* p : {material, portableAtomic, portableSector}) EXPECT_EQ(p->pluginId, 2u);
  // Once recreated, the platform pipelines are found as the defaults again and carry the same
  // pluginId.
  ASSERT_TRUE(wrldpipe_CreateAtomicPipeline());
  ASSERT_TRUE(wrldpipe_CreateWorldSectorPipeline());
  EXPECT_EQ(bapipew_GetDefaultAtomicPipeline()->pluginId, 2u);
  EXPECT_EQ(bapipew_GetDefaultWorldSectorPipeline()->pluginId, 2u);

  // Closing clears all three defaults.
  bapipew_ClosePipelines();
  EXPECT_EQ(bapipew_GetDefaultAtomicPipeline(), nullptr);
  EXPECT_EQ(bapipew_GetDefaultWorldSectorPipeline(), nullptr);
  EXPECT_EQ(bapipew_GetDefaultMaterialPipeline(), nullptr);
  // A second close finds nothing to do.
  bapipew_ClosePipelines();
}

TEST_F(PipelinesTest, ANullDefaultAfterACustomOneRestoresTheFallback) {
  Pipeline* platformAtomic = bapipew_GetDefaultAtomicPipeline();
  Pipeline* platformSector = bapipew_GetDefaultWorldSectorPipeline();
  Pipeline* portableMaterial = bapipew_GetDefaultMaterialPipeline();
  // custom outlives its use as a default: each setter is given null again before the pipeline is
  // freed at the end of the test.
  auto custom = owned(p2core_PipelineCreate());
  ASSERT_NE(custom, nullptr);

  bapipew_SetDefaultAtomicPipeline(custom.get());
  EXPECT_EQ(bapipew_GetDefaultAtomicPipeline(), custom.get());
  // Setting null restores the fallback, which for the atomic and sector pipelines is the platform
  // one.
  bapipew_SetDefaultAtomicPipeline(nullptr);
  EXPECT_EQ(bapipew_GetDefaultAtomicPipeline(), platformAtomic);

  bapipew_SetDefaultWorldSectorPipeline(custom.get());
  EXPECT_EQ(bapipew_GetDefaultWorldSectorPipeline(), custom.get());
  bapipew_SetDefaultWorldSectorPipeline(nullptr);
  EXPECT_EQ(bapipew_GetDefaultWorldSectorPipeline(), platformSector);

  // The material setter returns the default now in force, which after a null is the portable
  // pipeline.
  EXPECT_EQ(bapipew_SetDefaultMaterialPipeline(custom.get()), custom.get());
  EXPECT_EQ(bapipew_SetDefaultMaterialPipeline(nullptr), portableMaterial);
}

TEST_F(OutOfMemoryPipelinesTest, AnOpenThatFailsPartWayLeavesNoPipeline) {
  // Closes the pipelines that SetUp opened, so every attempt starts from closed.
  bapipew_ClosePipelines();
  int failures = 0;
  for (int successes = 0; successes < 400; ++successes) {
    // Lets successes allocations through and fails the one after. The loop raises the count until
    // an open succeeds, so each failure point is tried in turn.
    FailAllocationAfter(successes);
    const bool opened = bapipew_OpenPipelines() != 0;
    // Injection is turned off before the checks, so they run with working memory.
    FailAllocationAfter(-1);
    if (opened) break;
    ++failures;
    EXPECT_EQ(bapipew_GetDefaultAtomicPipeline(), nullptr) << successes;
    EXPECT_EQ(bapipew_GetDefaultWorldSectorPipeline(), nullptr) << successes;
    EXPECT_EQ(bapipew_GetDefaultMaterialPipeline(), nullptr) << successes;
    // The manager is closed again: it hands out nothing.
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT base = 0;
    EXPECT_FALSE(D3D8VertexBufferManager_Create(D3DFVF_XYZ, 12, &buffer, &base)) << successes;
    // Drains the error that the refused request sets, so it does not carry into the next attempt.
    takeError();
  }
  // More than five failing attempts show that the open was cut at several different allocations.
  EXPECT_GT(failures, 5);
  // The loop ended on a successful open, which TearDown closes.
  EXPECT_NE(bapipew_GetDefaultAtomicPipeline(), nullptr);
}

TEST_F(OutOfMemoryPipelinesTest, PipelineMemoryComesFromTheEngine) {
  // D3D8pipe_Malloc goes through the engine's memory functions, so the injected failure reaches
  // it; the call after it succeeds.
  FailAllocationAfter(0);
  EXPECT_EQ(D3D8pipe_Malloc(64), nullptr);
  void* block = D3D8pipe_Malloc(64);
  ASSERT_NE(block, nullptr);
  D3D8pipe_Free(block);
}

// --- The nodes' callbacks -------------------------------------------------------------------

TEST_F(PipelinesTest, TheNodesStartWithTheirDefaultCallBacksAndTheAccessorsReachEachSlot) {
  PipelineNode* atomic = atomicNode();
  PipelineNode* sector = sectorNode();
  ASSERT_NE(atomic, nullptr);
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(D3D8pipe_GetNodeInstanceCallBack(atomic), nodeD3D8AtomicAllInOne_InstanceCallBack);
  EXPECT_EQ(D3D8pipe_GetNodeReinstanceCallBack(atomic), nodeD3D8AtomicAllInOne_ReinstanceCallBack);
  EXPECT_EQ(D3D8pipe_GetNodeLightingCallBack(atomic), nodeD3D8AtomicAllInOne_LightingCallBack);
  EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(atomic), D3D8pipe_DefaultRenderCallBack);
  EXPECT_EQ(D3D8pipe_GetNodeInstanceCallBack(sector), nodeD3D8WorldSectorAllInOne_InstanceCallBack);
  // The sector node starts with no reinstance callback.
  EXPECT_EQ(D3D8pipe_GetNodeReinstanceCallBack(sector), nullptr);
  EXPECT_EQ(D3D8pipe_GetNodeLightingCallBack(sector), nodeD3D8WorldSectorAllInOne_LightingCallBack);
  EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(sector), D3D8pipe_DefaultRenderCallBack);

  for (PipelineNode* node : {atomic, sector}) {
    // Each setter returns the node it was given.
    EXPECT_EQ(D3D8pipe_SetNodeInstanceCallBack(node, PositionsInstance), node);
    EXPECT_EQ(D3D8pipe_SetNodeReinstanceCallBack(node, testReinstance), node);
    EXPECT_EQ(D3D8pipe_SetNodeLightingCallBack(node, recordLighting), node);
    EXPECT_EQ(D3D8pipe_SetNodeRenderCallBack(node, DrawingRender), node);
    EXPECT_EQ(D3D8pipe_GetNodeInstanceCallBack(node), PositionsInstance);
    EXPECT_EQ(D3D8pipe_GetNodeReinstanceCallBack(node), testReinstance);
    EXPECT_EQ(D3D8pipe_GetNodeLightingCallBack(node), recordLighting);
    EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(node), DrawingRender);
  }
  // Each pipeline has its own node: the sector's setters did not reach the atomic's.
  D3D8pipe_SetNodeRenderCallBack(sector, recordRender);
  EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(atomic), DrawingRender);
}

// --- The atomic node ------------------------------------------------------------------------

TEST_F(PipelinesTest, AGeometryWithoutMeshesOrVerticesDrawsNothingAndBuildsNoEntry) {
  // Both kinds of empty geometry render successfully with nothing built: no entry, no callback and
  // no device object created.
  useTestCallBacks();
  auto empty = owned(stripOfTriangles(5));
  replaceHeader(empty.get(), bamesh_EmptyHeader());
  auto noVertices = owned(bageomet_CreateEmpty(1.0f));
  for (Geometry* geometry : {empty.get(), noVertices.get()}) {
    auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry));
    EXPECT_TRUE(render(atomic.get()));
    EXPECT_EQ(geometry->repEntry, nullptr);
  }
  EXPECT_TRUE(instanceCalls.empty());
  EXPECT_TRUE(renderCalls.empty());
  // Any trace line starting with Create counts here, buffer creations included.
  EXPECT_EQ(countPrefix(Trace(), "Create"), 0u);
}

TEST_F(PipelinesTest, AtomicsShareTheEntryOfAGeometryOfOneMorphTargetOnly) {
  useTestCallBacks();
  struct Case {
    int32_t morphTargets;
    size_t indexBuffers;
  };
  // One morph target lets the atomics share the geometry's entry and its one index buffer; two
  // targets give each atomic its own entry and index buffer.
  for (const Case c : {Case{1, 1}, Case{2, 2}}) {
    instanceCalls.clear();
    renderCalls.clear();
    // Drains the trace so that each case counts only its own creations and draws.
    Trace();
    auto geometry = owned(stripOfTriangles(6, c.morphTargets));
    auto first = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
    auto second = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
    ASSERT_TRUE(render(first.get()));
    ASSERT_TRUE(render(second.get()));
    ASSERT_EQ(renderCalls.size(), 2u);
    if (c.morphTargets == 1) {
      EXPECT_NE(geometry->repEntry, nullptr);
      EXPECT_EQ(first->repEntry, nullptr);
      EXPECT_EQ(second->repEntry, nullptr);
      EXPECT_EQ(renderCalls[0].entry, geometry->repEntry);
      EXPECT_EQ(renderCalls[1].entry, geometry->repEntry);
    } else {
      EXPECT_EQ(geometry->repEntry, nullptr);
      ASSERT_NE(first->repEntry, nullptr);
      ASSERT_NE(second->repEntry, nullptr);
      EXPECT_NE(first->repEntry, second->repEntry);
      EXPECT_EQ(renderCalls[0].entry, first->repEntry);
      EXPECT_EQ(renderCalls[1].entry, second->repEntry);
    }
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(countPrefix(trace, "CreateIndexBuffer"), c.indexBuffers) << c.morphTargets;
    EXPECT_EQ(countPrefix(trace, "DrawIndexedPrimitive"), 2u) << c.morphTargets;
    for (const RenderCall& call : renderCalls) {
      EXPECT_EQ(call.type, D3D8PIPE_ATOMIC);
      // The render callback gets the atomic type and the geometry's flags.
      EXPECT_EQ(call.flags, geometry->flags);
    }
  }
}

TEST_F(PipelinesTest, NewMeshesOrAnEvictionFreeTheOldEntryAndTheNextRenderBuildsAgain) {
  useTestCallBacks();
  const UINT before = D3D8LiveObjects(device());
  auto geometry = owned(stripOfTriangles(8));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  ASSERT_TRUE(render(atomic.get()));
  const UINT withEntry = D3D8LiveObjects(device());
  EXPECT_GT(withEntry, before);
  // The free ranges while the first entry holds its slot, compared again after the rebuild.
  const std::vector<D3D8FreeRange> fresh = positionRanges();

  // New meshes: a new serial number.
  bageomet_Lock(geometry.get(), GEOMETRY_LOCKPOLYGONS);
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  const uint16_t serial = geometry->mesh->serialNum;
  ASSERT_NE(D3D8pipe_EntryHeader(geometry->repEntry)->serialNumber, serial);
  instanceCalls.clear();
  // The mismatch makes this render rebuild the entry with one instance call and clear the lock
  // record.
  ASSERT_TRUE(render(atomic.get()));
  ASSERT_NE(geometry->repEntry, nullptr);
  EXPECT_EQ(D3D8pipe_EntryHeader(geometry->repEntry)->serialNumber, serial);
  EXPECT_EQ(instanceCalls.size(), 1u);
  EXPECT_EQ(geometry->lockedSinceLastInst, 0);
  // The old index buffer was released and the old slot given back before the new one was taken.
  EXPECT_EQ(D3D8LiveObjects(device()), withEntry);
  // The new slot sits where the old one was, so the free ranges look as they did with the first
  // entry.
  ASSERT_EQ(positionRanges().size(), fresh.size());
  EXPECT_EQ(positionRanges()[0].offset, fresh[0].offset);

  // Eviction: the arena frees the entry and clears the geometry's slot.
  baresour_EmptyArena();
  EXPECT_EQ(geometry->repEntry, nullptr);
  EXPECT_EQ(D3D8LiveObjects(device()), withEntry - 1);  // the managed buffer stays
  // A single range at offset 0 means the manager's buffer is wholly free.
  ASSERT_EQ(positionRanges().size(), 1u);
  EXPECT_EQ(positionRanges()[0].offset, 0u);
  Trace();
  ASSERT_TRUE(render(atomic.get()));
  EXPECT_NE(geometry->repEntry, nullptr);
  // The next render rebuilds the entry and draws once.
  EXPECT_EQ(countPrefix(Trace(), "DrawIndexedPrimitive"), 1u);
}

TEST_F(PipelinesTest, ACurrentEntryIsReinstancedWhenLockedOrMorphingAndMovesToTheFrontOfTheArena) {
  useTestCallBacks();
  D3D8pipe_SetNodeReinstanceCallBack(atomicNode(), testReinstance);
  struct Case {
    int32_t morphTargets;
    uint16_t locked;
    bool reinstanced;
  };
  // One target with no lock keeps its data. A vertex lock reinstances, and so does any geometry
  // with two targets, with or without a prelight lock.
  const Case cases[] = {{1, 0, false}, {1, GEOMETRY_LOCKVERTICES, true}, {2, 0, true}, {2, GEOMETRY_LOCKPRELIGHT, true}};
  for (const Case& c : cases) {
    auto geometry = owned(stripOfTriangles(5, c.morphTargets));
    auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
    ASSERT_TRUE(render(atomic.get()));
    // With one target the entry sits on the geometry; with two it sits on the atomic.
    ResEntry* entry = c.morphTargets == 1 ? geometry->repEntry : atomic->repEntry;
    // Another entry made later stands before it in the arena until it is used again.
    auto other = owned(stripOfTriangles(4));
    auto otherAtomic = ownedBy<destroyAtomicAndFrame>(atomicWith(other.get()));
    ASSERT_TRUE(render(otherAtomic.get()));
    reinstanceCalls = 0;
    instanceCalls.clear();
    geometry->lockedSinceLastInst = c.locked;
    // The dirty flag is set in every case and is cleared only when a reinstance ran.
    atomic->interpolator.flags |= INTERPOLATOR_DIRTYINSTANCE;
    ASSERT_TRUE(render(atomic.get()));
    EXPECT_EQ(reinstanceCalls, c.reinstanced ? 1 : 0);
    if (c.reinstanced) {
      ASSERT_EQ(instanceCalls.size(), 1u);
      EXPECT_TRUE(instanceCalls[0].reinstance);
      EXPECT_EQ(geometry->lockedSinceLastInst, 0);
      EXPECT_EQ(atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
    } else {
      EXPECT_TRUE(instanceCalls.empty());
      EXPECT_NE(atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
    }
    // Used in a new frame: the entry joins that frame's list, which the arena evicts last, and
    // is all the frame's usage; the other one stays in the older list.
    baresour_NewFrame();
    ASSERT_TRUE(render(atomic.get()));
    EXPECT_EQ(baresour_GetArenaUsage(), entry->size);
    otherAtomic.reset();
    other.reset();
  }
}

TEST_F(PipelinesTest, AFailingReinstanceFreesTheEntrySoTheNextRenderRebuildsIt) {
  useTestCallBacks();
  D3D8pipe_SetNodeReinstanceCallBack(atomicNode(), testReinstance);
  const UINT before = D3D8LiveObjects(device());
  auto geometry = owned(stripOfTriangles(6));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  ASSERT_TRUE(render(atomic.get()));
  const UINT withEntry = D3D8LiveObjects(device());
  renderCalls.clear();
  // Makes testReinstance fail; with a vertex lock recorded, this render has to reinstance.
  reinstanceAnswer = false;
  geometry->lockedSinceLastInst = GEOMETRY_LOCKVERTICES;
  // The failed reinstance frees the entry, so the render fails without drawing.
  EXPECT_FALSE(render(atomic.get()));
  EXPECT_EQ(geometry->repEntry, nullptr);
  EXPECT_TRUE(renderCalls.empty());
  // One object fewer: the entry's index buffer is released while the manager's buffer stays.
  EXPECT_EQ(D3D8LiveObjects(device()), withEntry - 1);
  reinstanceAnswer = true;
  // With reinstancing allowed again, the render builds a fresh entry through the instance callback
  // and clears the lock record.
  ASSERT_TRUE(render(atomic.get()));
  EXPECT_NE(geometry->repEntry, nullptr);
  EXPECT_EQ(renderCalls.size(), 1u);
  EXPECT_EQ(geometry->lockedSinceLastInst, 0);
  atomic.reset();
  geometry.reset();
  EXPECT_EQ(D3D8LiveObjects(device()), before + 1);  // the manager's buffer
}

TEST_F(PipelinesTest, LightingComesBeforeTheWorldTransformAndTheDraw) {
  PipelineNode* node = atomicNode();
  // Only these callbacks are replaced. PositionsInstance lets the entry build, and the other two
  // record their order.
  D3D8pipe_SetNodeInstanceCallBack(node, PositionsInstance);
  D3D8pipe_SetNodeLightingCallBack(node, recordLighting);
  D3D8pipe_SetNodeRenderCallBack(node, recordRender);
  auto geometry = owned(stripOfTriangles(4));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  // A quarter turn about z (right = y, up = -x) moved to (3, -4, 12), flagged normal and
  // orthogonal.
  Matrix moved = {};
  moved.right = {0, 1, 0};
  moved.up = {-1, 0, 0};
  moved.at = {0, 0, 1};
  moved.pos = {3, -4, 12};
  moved.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  baframe_Transform(atomic->object.frame, &moved, COMBINE_REPLACE);
  ASSERT_TRUE(render(atomic.get()));
  EXPECT_EQ(events, (std::vector<std::string>{"lighting", "render"}));
  D3DMATRIX world{};
  ASSERT_TRUE(d3d8device_GetTransform(D3DTS_WORLD, &world));
  // Each Direct3D row holds right, up, at and pos, with 0, 0, 0 and 1 in the fourth column, so row
  // 3 is (3, -4, 12, 1).
  const float expected[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, -4, 12, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(world.m[r][c], expected[r][c]) << r << c;
  }
}

TEST_F(PipelinesTest, LitNormalsOfAScaledFrameAreRenormalised) {
  useTestCallBacks();
  struct Case {
    const char* what;
    float scale;
    bool rotate;
    uint32_t flags;
    DWORD lighting;
    DWORD normalise;
  };
  // Only lit, unflagged matrices scaled by 2 or 0.5 turn normalising on. An unscaled rotation, a
  // scale of 1.04, lighting off, or a matrix flagged normal or identity leave it off; at scale 2
  // the flags are taken as given.
  const Case cases[] = {
      {"scaled by 2, lit", 2.0f, false, 0, TRUE, TRUE},
      {"scaled by 0.5, lit", 0.5f, false, 0, TRUE, TRUE},
      {"unscaled rotation, lit", 1.0f, true, MATRIX_NORMAL | MATRIX_ORTHOGONAL, TRUE, FALSE},
      {"unscaled rotation, no flags, lit", 1.0f, true, 0, TRUE, FALSE},
      {"scaled by 1.04, lit", 1.04f, true, 0, TRUE, FALSE},
      {"scaled by 2, unlit", 2.0f, false, 0, FALSE, FALSE},
      {"scaled by 2, flagged normal", 2.0f, false, MATRIX_NORMAL, TRUE, FALSE},
      {"scaled by 2, flagged identity", 2.0f, false, MATRIX_IDENTITY, TRUE, FALSE},
  };
  // The test sets the lighting state itself.
  D3D8pipe_SetNodeLightingCallBack(atomicNode(), nullptr);
  auto geometry = owned(stripOfTriangles(4));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  for (const Case& c : cases) {
    // 0.6 and 0.8 make a unit rotation, so each axis's length equals the scale.
    const float cosine = c.rotate ? 0.6f : 1.0f, sine = c.rotate ? 0.8f : 0.0f;
    Matrix m = {};
    m.right = {c.scale * cosine, c.scale * sine, 0};
    m.up = {-c.scale * sine, c.scale * cosine, 0};
    m.at = {0, 0, c.scale};
    m.pos = {1, 2, 3};
    m.flags = c.flags;
    baframe_Transform(atomic->object.frame, &m, COMBINE_REPLACE);
    d3d8rendst_SetRenderState(D3DRS_LIGHTING, c.lighting);
    // A value no case expects, so the check sees what the render wrote.
    d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, 0xAB);
    ASSERT_TRUE(render(atomic.get())) << c.what;
    DWORD normalise = 0;
    d3d8rendst_GetRenderState(D3DRS_NORMALIZENORMALS, &normalise);
    EXPECT_EQ(normalise, c.normalise) << c.what;
  }
}

// --- Building entries -----------------------------------------------------------------------

TEST_F(PipelinesTest, IndexedMeshesTakeTheirVertexRangeAndRebasedSortedIndices) {
  auto geometry = owned(stripOfTriangles(12));
  Material* material = geometry->matList.materials[0];
  // Mesh 0 spans 5..9 and, rebased, starts without a zero: sorted. Mesh 1 starts with 0 after
  // rebasing: kept. Mesh 2 has no indices.
  replaceHeader(geometry.get(), headerOf(MESHHEADER_TRILIST,
                                   {{9, 8, 7, 6, 7, 5, 8, 9, 6}, {3, 1, 2, 2, 3, 4}, {}}, material, 77));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  // With no instance callback, the entry gets meshes, ranges and index buffers but no vertex data,
  // as the loop below checks.
  ResEntry* entry = D3D8pipe_CreateInstanceData(atomic.get(), geometry.get(), &geometry->repEntry,
                                                geometry->mesh, nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(geometry->repEntry, entry);
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  EXPECT_EQ(header->serialNumber, 77);
  EXPECT_EQ(header->numMeshes, 3);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // Mesh 0 uses vertices 5 to 9, so minVertex is 5, numVertices is 9 - 5 + 1 = 5, and each index
  // is lowered by 5.
  EXPECT_EQ(data[0].minVertex, 5u);
  EXPECT_EQ(data[0].numVertices, 5);
  EXPECT_EQ(data[0].numIndices, 9);
  EXPECT_EQ(data[0].material, material);
  EXPECT_EQ(data[0].primitiveType, static_cast<uint32_t>(D3DPT_TRIANGLELIST));
  // (4,3,2) (1,2,0) (3,4,1) ordered by their sorted corners (2,3,4) (0,1,2) (1,3,4).
  EXPECT_EQ(indicesOf(data[0].indexBuffer, 9), (std::vector<uint16_t>{1, 2, 0, 3, 4, 1, 4, 3, 2}));
  // Mesh 1 spans vertices 1 to 4, so numVertices is 4 and {3,1,2,2,3,4} less 1 is {2,0,1,1,2,3}.
  EXPECT_EQ(data[1].minVertex, 1u);
  EXPECT_EQ(data[1].numVertices, 4);
  EXPECT_EQ(indicesOf(data[1].indexBuffer, 6), (std::vector<uint16_t>{2, 0, 1, 1, 2, 3}));
  // The empty mesh gets a zero range and no index buffer, which is why only two index buffers are
  // created.
  EXPECT_EQ(data[2].minVertex, 0u);
  EXPECT_EQ(data[2].numVertices, 0);
  EXPECT_EQ(data[2].indexBuffer, nullptr);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(data[m].vertexBuffer, nullptr);
    EXPECT_EQ(data[m].stride, 0u);
    EXPECT_EQ(data[m].vertexFormat, 0u);
    EXPECT_EQ(data[m].managed | data[m].vertexAlpha | data[m].remapped, 0);
  }
  const std::vector<std::string> creates = Calls("CreateIndexBuffer");
  ASSERT_EQ(creates.size(), 2u);
  // 18 bytes is nine 16-bit indices.
  EXPECT_EQ(creates[0], "CreateIndexBuffer(18,0x8,101,1)");  // write-only, 16-bit, managed
}

TEST_F(PipelinesTest, AnUnindexedHeaderGivesConsecutiveRangesAndNoIndexBuffers) {
  useTestCallBacks();
  auto geometry = owned(stripOfTriangles(9));
  replaceHeader(geometry.get(), headerOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {{0, 0, 0, 0, 0, 0}, {0, 0, 0}},
                                   geometry->matList.materials[0], 5));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  ASSERT_TRUE(render(atomic.get()));
  const InstanceData* data = D3D8pipe_EntryInstanceData(geometry->repEntry);
  // Unindexed meshes take consecutive ranges by index count: 6 from vertex 0, then 3 from vertex
  // 6.
  EXPECT_EQ(data[0].minVertex, 0u);
  EXPECT_EQ(data[0].numVertices, 6);
  EXPECT_EQ(data[1].minVertex, 6u);
  EXPECT_EQ(data[1].numVertices, 3);
  EXPECT_EQ(data[0].indexBuffer, nullptr);
  EXPECT_EQ(data[1].indexBuffer, nullptr);
  // The second mesh's buffer holds geometry vertices 6 to 8.
  const std::vector<uint8_t> bytes = bytesOf(data[1].vertexBuffer, data[1].baseIndex * 12, 36);
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(std::memcmp(bytes.data(), &geometry->morphTarget[0].verts[6], 36), 0);
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(countPrefix(trace, "CreateIndexBuffer"), 0u);
  // The open parenthesis keeps other names that start with DrawPrimitive out of the count.
  EXPECT_EQ(countPrefix(trace, "DrawPrimitive("), 2u);
}

TEST_F(PipelinesTest, HeaderPrimitivesBecomeDirect3DPrimitives) {
  struct Case {
    uint32_t flags;
    D3DPRIMITIVETYPE type;
  };
  // The last case shows that an unindexed strip is still drawn as a strip.
  const Case cases[] = {{MESHHEADER_TRILIST, D3DPT_TRIANGLELIST},   {MESHHEADER_TRISTRIP, D3DPT_TRIANGLESTRIP},
                        {MESHHEADER_TRIFAN, D3DPT_TRIANGLEFAN},     {MESHHEADER_LINELIST, D3DPT_LINELIST},
                        {MESHHEADER_POLYLINE, D3DPT_LINESTRIP},     {MESHHEADER_POINTLIST, D3DPT_POINTLIST},
                        {MESHHEADER_TRISTRIP | MESHHEADER_UNINDEXED, D3DPT_TRIANGLESTRIP}};
  auto geometry = owned(stripOfTriangles(6));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  for (const Case& c : cases) {
    replaceHeader(geometry.get(), headerOf(c.flags, {{0, 1, 2, 3}}, nullptr, 1));
    ResEntry* entry = D3D8pipe_CreateInstanceData(atomic.get(), geometry.get(), &geometry->repEntry,
                                                  geometry->mesh, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(D3D8pipe_EntryInstanceData(entry)->primitiveType, static_cast<uint32_t>(c.type)) << c.flags;
    // Freeing the entry clears the geometry's slot, so the next case builds from nothing.
    baresour_FreeEntry(entry);
    EXPECT_EQ(geometry->repEntry, nullptr);
  }
}

// The sort takes its scratch memory from the engine: it runs in an engine session.
TEST_F(PipelinesTest, TrianglesSortBySmallestMiddleThenLargestKeepingEachTriangle) {
  struct Case {
    const char* what;
    std::vector<uint16_t> in;
    std::vector<uint16_t> out;
  };
  // Triangles move whole, ordered by their smallest, then middle, then largest corner. A first
  // triangle holding a 0 leaves the buffer alone, and indices past the last whole triangle stay at
  // the end.
  const std::vector<Case> cases = {
      {"by smallest", {5, 6, 7, 1, 2, 3}, {1, 2, 3, 5, 6, 7}},
      {"ties by the middle", {9, 1, 4, 3, 1, 2}, {3, 1, 2, 9, 1, 4}},
      {"the middle before the largest", {5, 1, 6, 9, 4, 1}, {9, 4, 1, 5, 1, 6}},
      {"ties by the largest", {4, 2, 1, 3, 1, 2}, {3, 1, 2, 4, 2, 1}},
      {"winding kept", {8, 7, 6, 3, 5, 4}, {3, 5, 4, 8, 7, 6}},
      {"first triangle with a zero: untouched", {0, 5, 6, 3, 1, 2}, {0, 5, 6, 3, 1, 2}},
      {"a zero later does not stop it", {4, 5, 6, 2, 0, 1}, {2, 0, 1, 4, 5, 6}},
      {"a trailing pair stays at the end", {7, 8, 9, 1, 2, 3, 0, 4}, {1, 2, 3, 7, 8, 9, 0, 4}},
      {"one triangle", {3, 2, 1}, {3, 2, 1}},
  };
  // Each case is copied, so the sort works on a copy of in.
  for (Case c : cases) {
    D3D8pipe_SortTriangles(c.in.data(), static_cast<uint32_t>(c.in.size()));
    EXPECT_EQ(c.in, c.out) << c.what;
  }
}

TEST_F(PipelinesTest, AnInstanceCallBackThatFailsLeavesNoEntryAndGivesEverythingBack) {
  const UINT before = D3D8LiveObjects(device());
  auto geometry = owned(stripOfTriangles(8));
  replaceHeader(geometry.get(), headerOf(MESHHEADER_TRILIST, {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}},
                                   geometry->matList.materials[0], 3));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  // Made static so the captureless lambda can read it and still convert to a function pointer; two
  // calls pass and the third fails.
  static int32_t allowed = 0;
  allowed = 2;
  const AllInOneInstanceCallBack failThird = [](void* object, InstanceData* data, int32_t reinstance) -> int32_t {
    if (allowed-- <= 0) return FALSE;
    return PositionsInstance(object, data, reinstance);
  };
  // The third mesh fails, so no entry is made and the slots taken for the first two are given
  // back.
  EXPECT_EQ(D3D8pipe_CreateInstanceData(atomic.get(), geometry.get(), &geometry->repEntry, geometry->mesh, failThird),
            nullptr);
  EXPECT_EQ(geometry->repEntry, nullptr);
  // The third call returned before reaching PositionsInstance, so only two calls were recorded.
  EXPECT_EQ(instanceCalls.size(), 2u);
  // Only the manager's one buffer lives on, wholly free again.
  EXPECT_EQ(D3D8LiveObjects(device()), before + 1);
  const std::vector<D3D8FreeRange> ranges = positionRanges();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].offset, 0u);
}

TEST_F(PipelinesTest, ReinstanceAllVisitsEachMeshUntilOneFails) {
  auto geometry = owned(stripOfTriangles(8));
  replaceHeader(geometry.get(), headerOf(MESHHEADER_TRILIST, {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}},
                                   geometry->matList.materials[0], 3));
  auto atomic = ownedBy<destroyAtomicAndFrame>(atomicWith(geometry.get()));
  ResEntry* entry =
      D3D8pipe_CreateInstanceData(atomic.get(), geometry.get(), &geometry->repEntry, geometry->mesh, PositionsInstance);
  ASSERT_NE(entry, nullptr);
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // Building the entry logged three calls; they are cleared before the reinstances.
  instanceCalls.clear();
  // A null callback visits nothing and still reports success.
  EXPECT_TRUE(D3D8pipe_ReinstanceAll(atomic.get(), geometry->mesh, data, nullptr));
  EXPECT_TRUE(D3D8pipe_ReinstanceAll(atomic.get(), geometry->mesh, data, PositionsInstance));
  ASSERT_EQ(instanceCalls.size(), 3u);
  for (int m = 0; m < 3; ++m) {
    // Mesh m is given data + m, with reinstance set.
    EXPECT_EQ(instanceCalls[m].data, data + m);
    EXPECT_TRUE(instanceCalls[m].reinstance);
  }
  instanceCalls.clear();
  const AllInOneInstanceCallBack failSecond = [](void* object, InstanceData* d, int32_t r) -> int32_t {
    instanceCalls.push_back({object, d, r});
    // Succeeds on the first call only.
    return instanceCalls.size() < 2 ? TRUE : FALSE;
  };
  EXPECT_FALSE(D3D8pipe_ReinstanceAll(atomic.get(), geometry->mesh, data, failSecond));
  // The visit stops at the failing second mesh, and the third is never called.
  EXPECT_EQ(instanceCalls.size(), 2u);
}

}  // namespace
