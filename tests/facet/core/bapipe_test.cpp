/*
 * Tests for the pipeline builder: nodes are added in fragments to a locked pipeline, and unlocking
 * chases each node's clusters of interest into packet slots, checking node, cluster and output
 * limits, cycles, entry nodes and inputs. After a successful unlock, executing runs the nodes on
 * the embedded packet, and the fixture's shared counters record node init and term calls and the
 * sink's running sum. Locking again tears the nodes down, so tests lock before editing and unlock
 * before executing. Other tests cover the pipeline heap, packets handed between pipelines, cluster
 * copy-on-write, and the error code each failure reports.
 */
#include "facet/core/bapipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "facet/core/p2heap.h"
#include "facet/engine_fixture.h"
#include "facet/core/pipeline_fixture.h"

using namespace pipetest;

namespace {

class PipelineTest : public EngineTest {
 protected:
  // Each test starts with a fresh pipeline that is already locked, because fragments are only
  // added while it is locked.
  void SetUp() override {
    EngineTest::SetUp();
    // The counters add up across lock and unlock cycles (5 inits become 10 after a relock), so
    // each test zeroes them before its own checks.
    counts = Counts{};
    pipeline = p2core_PipelineCreate();
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(bapipe_PipelineLock(pipeline), pipeline);
  }
  void TearDown() override {
    // The pipeline is destroyed before the engine fixture tears down.
    p2core_PipelineDestroy(pipeline);
    EngineTest::TearDown();
  }

  // Gives one flat list that two unlocks can compare: the slot chosen for each cluster of
  // interest, followed by the packetNumClusterSlots + 1 continuation entries. Entry 1 + slot holds
  // the outputs through which that slot goes on, where 1 means output 0 and 3 means outputs 0 and
  // 1.
  std::vector<uint32_t> slotsOf(uint32_t node) {
    const PipelineNode& n = pipeline->nodes[node];
    std::vector<uint32_t> out(n.inputToClusterSlot, n.inputToClusterSlot + n.nodeDef->numClustersOfInterest);
    out.insert(out.end(), n.slotsContinue, n.slotsContinue + pipeline->packetNumClusterSlots + 1);
    return out;
  }

  Pipeline* pipeline = nullptr;
};

}  // namespace

TEST_F(PipelineTest, UnlockingWithoutNodesJustClearsTheLock) {
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  EXPECT_EQ(pipeline->locked, 0u);
  // Clears any earlier error so the next takeError reads only the second unlock's failure.
  takeError();
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_NOTLOCKED);
}

TEST_F(PipelineTest, AThreeNodeFragmentIntoSixtyTwoNodesHitsTheLimit) {
  // The limit is 64 nodes. After 62 one-node fragments, a three-node fragment would reach 65 and
  // is refused whole, while a two-node fragment fits exactly at 64.
  for (int i = 0; i < 62; ++i) ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &pass, nullptr), nullptr);
  takeError();
  uint32_t first = 99;
  EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, &first, &make, &pass, &sink, nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_NODELIMIT);
  EXPECT_EQ(pipeline->numNodes, 62u);
  // A refused fragment leaves the caller's first-node index untouched. A successful one writes the
  // index of its first new node, here 62.
  EXPECT_EQ(first, 99u);
  EXPECT_NE(bapipe_PipelineAddFragment(pipeline, &first, &make, &sink, nullptr), nullptr);
  EXPECT_EQ(first, 62u);
}

TEST_F(PipelineTest, ExecutesAThreeNodePipelineOnItsPacket) {
  uint32_t first = 0;
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, &first, &make, &pass, &sink, nullptr), nullptr);
  EXPECT_EQ(first, 0u);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  EXPECT_EQ(pipeline->packetNumClusterSlots, 1u);
  EXPECT_EQ(counts.pipelineNodeInits, 3);
  EXPECT_EQ(counts.nodeInits, 3);
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  // 0..15 plus one from the middle node.
  EXPECT_EQ(counts.sinkSum, 120 + 16);
  EXPECT_EQ(pipeline->packetState, static_cast<uint32_t>(PACKET_IDLE));
  EXPECT_EQ(packet_Clusters(pipeline->embeddedPacket)[0].data, nullptr) << "the sink's destroy emptied the packet";
  // The search after the sink starts from the node that follows the Pass node it found. A failed
  // search sets the count to -1.
  PipelineNode* found = bapipe_PipelineFindNamedNode(pipeline, "Pass.csl", nullptr, nullptr);
  int32_t remaining = 0;
  EXPECT_EQ(bapipe_PipelineFindNamedNode(pipeline, "Sink.csl", found, &remaining), &pipeline->nodes[2]);
  EXPECT_EQ(remaining, 1);
  EXPECT_EQ(bapipe_PipelineFindNamedNode(pipeline, "None.csl", nullptr, &remaining), nullptr);
  EXPECT_EQ(remaining, -1);
}

TEST_F(PipelineTest, ACycleIsRefused) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &forkNode, &pass, nullptr), nullptr);
  // Fork's second output loops back through pass into fork.
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &pass, nullptr), nullptr);
  // Fork's second output feeds the lone pass at index 3, and pass feeds back into fork, which
  // closes the loop that the unlock must find.
  ASSERT_NE(bapipe_PipelineConnectOutput(pipeline, &pipeline->nodes[1].outputs[1], &pipeline->nodes[3]), nullptr);
  ASSERT_NE(bapipe_PipelineConnectOutput(pipeline, &pipeline->nodes[3].outputs[0], &pipeline->nodes[1]), nullptr);
  takeError();
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_CYCLE);
  EXPECT_EQ(pipeline->locked, 1u) << "a failed unlock leaves the pipeline editable";
}

TEST_F(PipelineTest, EntryAndInputChecks) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  // The lone second sink has no producer, so it cannot get its input. Moving the entry to
  // nodes[1], which make already feeds, turns that failure into PIPEERR_BADENTRY.
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &sink, nullptr), nullptr);
  takeError();
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_NOINPUT);
  ASSERT_NE(bapipe_PipelineSetEntryNode(pipeline, &pipeline->nodes[1]), nullptr);
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_BADENTRY);
}

TEST_F(PipelineTest, ARequiredClusterInvalidatedUpstreamFailsWhileAnOptionalOneIsDropped) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &killNode, &sink, nullptr), nullptr);
  takeError();
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_INVALIDATED);

  // Only the middle node's definition changes. The same graph then unlocks because the sink no
  // longer insists on the invalidated cluster.
  ASSERT_EQ(bapipe_PipelineReplaceNodeDefinition(pipeline, &pipeline->nodes[2], &sinkOptional), pipeline);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  const PipelineNode* last = bapipe_PipelineFindNamedNode(pipeline, "SinkOpt.csl", nullptr, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->inputToClusterSlot[0], PIPELINE_UNUSED) << "the optional cluster was dropped";
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  EXPECT_EQ(counts.sinkRuns, 1);
  // The sink still runs once, but it gets no cluster data, so it adds nothing.
  EXPECT_EQ(counts.sinkSum, 0);
}

TEST_F(PipelineTest, AClusterPassedUnchangedKeepsOneSlotAlongItsPath) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &pass, &pass, &pass, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  // Each pass node leaves the cluster unchanged, so every node from make to sink should name the
  // same slot.
  const uint32_t slot = pipeline->nodes[0].inputToClusterSlot[0];
  ASSERT_NE(slot, PIPELINE_UNUSED);
  for (uint32_t i = 1; i < pipeline->numNodes; ++i) EXPECT_EQ(pipeline->nodes[i].inputToClusterSlot[0], slot) << i;
  EXPECT_EQ(pipeline->nodes[0].slotsContinue[1 + slot], 1u) << "it continues through output 0";
  EXPECT_EQ(pipeline->nodes[4].slotsContinue[1 + slot], 0u) << "the sink has no outputs";
  ASSERT_EQ(pipeline->numInputRequirements, 0u) << "the entry node needs nothing from outside";
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  // Each of the three pass nodes adds one to all 16 elements: 120 from 0..15 plus 3 * 16.
  EXPECT_EQ(counts.sinkSum, 120 + 3 * 16);
}

TEST_F(PipelineTest, LockingAndUnlockingAgainGivesTheSameSlots) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &forkNode, &pass, &sink, nullptr), nullptr);
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &sinkOptional, nullptr), nullptr);
  // Fork's second output is joined to the optional sink at index 4, giving two branches that both
  // take the fork's cluster.
  ASSERT_NE(bapipe_PipelineConnectOutput(pipeline, &pipeline->nodes[1].outputs[1], &pipeline->nodes[4]), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  std::vector<std::vector<uint32_t>> before;
  // The slots are recorded before the relock so that a relock and a second unlock can be shown to
  // choose them the same way.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) before.push_back(slotsOf(i));
  EXPECT_EQ(counts.pipelineNodeInits, 5);
  EXPECT_EQ(counts.nodeInits, 5);
  // Locking terminates all five nodes, both at pipeline and at node level, before any editing.
  ASSERT_EQ(bapipe_PipelineLock(pipeline), pipeline);
  EXPECT_EQ(counts.pipelineNodeTerms, 5);
  EXPECT_EQ(counts.nodeTerms, 5);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  EXPECT_EQ(counts.pipelineNodeInits, 10);
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) EXPECT_EQ(slotsOf(i), before[i]) << i;
  // Both branches need the cluster: the fork keeps it through both outputs.
  EXPECT_EQ(pipeline->nodes[1].slotsContinue[0], 3u);
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
}

TEST_F(PipelineTest, NodePrivateDataIsZeroedAndInitDataSurvivesRelocking) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  // Init data is set while the pipeline is locked, and it lasts through the unlock and into a
  // clone.
  auto* init = static_cast<uint32_t*>(bapipe_PipelineNodeCreateInitData(&pipeline->nodes[1], 4));
  ASSERT_NE(init, nullptr);
  *init = 0xC0FFEE;
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  ASSERT_NE(pipeline->nodes[1].privateData, nullptr);
  // The node's private data is zero after the unlock, read here as its first eight bytes.
  EXPECT_EQ(*static_cast<uint64_t*>(pipeline->nodes[1].privateData), 0u);
  EXPECT_EQ(*static_cast<uint32_t*>(bapipe_PipelineNodeGetInitData(&pipeline->nodes[1])), 0xC0FFEEu);
  auto clone = owned(bapipe_PipelineClone(pipeline));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(*static_cast<uint32_t*>(bapipe_PipelineNodeGetInitData(&clone->nodes[1])), 0xC0FFEEu);
  // The clone holds its own copy of the init data, with the same value at a different address.
  EXPECT_NE(bapipe_PipelineNodeGetInitData(&clone->nodes[1]), init);
  ASSERT_EQ(p2core_PipelineExecute(clone.get(), nullptr, 1), clone.get());
}

TEST_F(PipelineTest, InsertingADefinitionBetweenTwoNodesPassesTheirClustersOn) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  // The insertion is called on a pipeline that has already been unlocked. It puts Pass between
  // make and sink, so the sum gains 16 just as in the three-node test.
  ASSERT_EQ(bapipe_PipelineInsertDefinition(pipeline, &pipeline->nodes[0], &pipeline->nodes[1], &pass), pipeline);
  ASSERT_EQ(pipeline->numNodes, 3u);
  EXPECT_STREQ(pipeline->nodes[1].nodeDef->name, "Pass.csl");
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  EXPECT_EQ(counts.sinkSum, 120 + 16);
}

TEST_F(PipelineTest, RequestingAClusterGivesTheNodeAnEditableCopy) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  // Requesting a cluster replaces the node's shared definition with an editable copy that keeps
  // the name and adds the cluster as optional. A second request for the same cluster is refused.
  ASSERT_EQ(bapipe_PipelineNodeRequestCluster(pipeline, &pipeline->nodes[1], &clusterRGBAs), pipeline);
  NodeDefinition* copy = pipeline->nodes[1].nodeDef;
  EXPECT_EQ(copy->editable, 1);
  EXPECT_EQ(copy->numClustersOfInterest, 2u);
  EXPECT_EQ(copy->inputRequirements[1], static_cast<uint32_t>(CLUSTER_OPTIONAL));
  EXPECT_STREQ(copy->name, "Sink.csl");
  EXPECT_EQ(bapipe_PipelineNodeRequestCluster(pipeline, &pipeline->nodes[1], &clusterRGBAs), nullptr);
  // The copy can have a cluster swapped in place: RGBAs become indices at the same position, 1.
  ASSERT_EQ(bapipe_PipelineNodeReplaceCluster(pipeline, &pipeline->nodes[1], &clusterRGBAs, &clusterIndices), pipeline);
  EXPECT_EQ(pipeline->nodes[1].nodeDef->clustersOfInterest[1].clusterDef, &clusterIndices);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  // Nobody makes the indices and the maker passes them unchanged: the
  // pipeline takes them, optionally, from whoever hands it a packet.
  ASSERT_EQ(pipeline->numInputRequirements, 1u);
  EXPECT_EQ(pipeline->inputRequirements[0].clusterDef, &clusterIndices);
  EXPECT_EQ(pipeline->inputRequirements[0].requirement, static_cast<uint32_t>(CLUSTER_OPTIONAL));
  EXPECT_EQ(pipeline->nodes[1].inputToClusterSlot[1], pipeline->inputRequirements[0].slotIndex);
  // The external indices get a slot of their own, separate from the slot of the cluster that make
  // produces.
  EXPECT_NE(pipeline->nodes[1].inputToClusterSlot[1], pipeline->nodes[1].inputToClusterSlot[0]);
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
}

TEST_F(PipelineTest, ExternalReadOnlyClustersAreCopiedOnWriteLock) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  // Packet and cluster calls work on the current execution's pipeline, so the test sets it by hand
  // and clears it at the end.
  p2core_execution.currentPipeline = pipeline;
  Packet* packet = p2core_PacketCreate(&pipeline->nodes[0]);
  Cluster* cluster = &packet_Clusters(packet)[0];
  int32_t caller[4] = {1, 2, 3, 4};
  p2core_ClusterSetExternalData(cluster, caller, sizeof(int32_t), 4);
  // A write lock on external data gives the cluster its own copy and drops the external flag, so
  // later writes never reach the caller's array.
  ASSERT_EQ(p2core_ClusterLockWrite(packet, 0, &pipeline->nodes[0]), cluster);
  EXPECT_NE(cluster->data, caller);
  static_cast<int32_t*>(cluster->data)[0] = 99;
  EXPECT_EQ(caller[0], 1) << "the caller's memory is unchanged";
  EXPECT_EQ(cluster->flags & CLUSTER_FLAG_EXTERNAL, 0);
  // An unconnected output dispatches nowhere and frees nothing.
  pipeline->packetState = PACKET_INUSE;
  EXPECT_EQ(p2core_PacketDispatch(pipeline, &pipeline->nodes[1], 0), nullptr);
  EXPECT_NE(cluster->data, nullptr);
  p2core_PacketDestroy(packet);
  EXPECT_EQ(cluster->data, nullptr);
  p2core_execution.currentPipeline = nullptr;
}

TEST_F(EngineTest, PipelineHeapGrowsAndCoalesces) {
  PipelineHeap* heap = p2core_GetHeap();
  // Reset first so the sizes and entry counts below start from a known, empty heap.
  p2heap_Reset(heap);
  const size_t before = p2heap_TotalSize(heap);
  void* big = p2heap_Alloc(heap, 10000);
  ASSERT_NE(big, nullptr);
  // A request this large makes the heap grow, and the total rises by 10016 + 96 over its size
  // before the request.
  EXPECT_EQ(p2heap_TotalSize(heap), before + 10016 + 96);
  void* a = p2heap_Alloc(heap, 64);
  void* b = p2heap_Alloc(heap, 64);
  void* c = p2heap_Alloc(heap, 64);
  const uint32_t entries = heap->entriesUsed;
  // Freeing a adds one free entry. Freeing its neighbour b merges into that entry instead of
  // adding a second one.
  p2heap_Free(heap, a);
  EXPECT_EQ(heap->entriesUsed, entries + 1);
  p2heap_Free(heap, b);
  EXPECT_EQ(heap->entriesUsed, entries + 1) << "neighbours merge into one free block";
  // c can grow in place because the block behind it is free.
  void* grown = p2heap_Realloc(heap, c, 512);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown, c) << "the free tail behind it takes the growth";
  p2heap_Free(heap, grown);
  p2heap_Free(heap, big);
  // The allocations marked the heap dirty, and only a reset clears the mark.
  EXPECT_TRUE(heap->dirty);
  p2heap_Reset(heap);
  EXPECT_FALSE(heap->dirty);
  EXPECT_EQ(heap->entriesUsed, 2u) << "one free block per super block";
}

TEST_F(PipelineTest, APacketMovesIntoAnotherPipelineWithTheClustersItRequires) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  auto dest = owned(p2core_PipelineCreate());
  ASSERT_EQ(bapipe_PipelineLock(dest.get()), dest.get());
  ASSERT_NE(bapipe_PipelineAddFragment(dest.get(), nullptr, &pass, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(dest.get()), dest.get());
  ASSERT_EQ(dest->numInputRequirements, 1u);
  EXPECT_EQ(dest->inputRequirements[0].requirement, static_cast<uint32_t>(CLUSTER_REQUIRED));

  // The global execution state is saved and restored so that this test's pipeline and heap
  // settings do not reach other tests.
  const PipelineExecution saved = p2core_execution;
  p2core_execution = {pipeline, 1, {nullptr, p2core_GetHeap()}};
  Packet* packet = p2core_PacketCreate(&pipeline->nodes[0]);
  Cluster* cluster = p2core_ClusterLockWrite(packet, 0, &pipeline->nodes[0]);
  ASSERT_NE(cluster, nullptr);
  // Four int32 elements, each set to 10. numUsed must be set by hand for the dispatch to move four
  // elements.
  ASSERT_NE(p2core_ClusterInitializeData(cluster, 4, sizeof(int32_t)), nullptr);
  auto* data = static_cast<int32_t*>(cluster->data);
  for (int i = 0; i < 4; ++i) data[i] = 10;
  cluster->numUsed = 4;
  // Dispatching hands the cluster data itself to the destination's required slot. The source goes
  // idle and the destination waits with a passed packet.
  EXPECT_EQ(p2core_PacketDispatchToPipeline(pipeline, dest.get()), dest.get());
  EXPECT_EQ(pipeline->packetState, static_cast<uint32_t>(PACKET_IDLE));
  EXPECT_EQ(cluster->data, nullptr) << "the data moved, it was not freed";
  EXPECT_EQ(dest->packetState, static_cast<uint32_t>(PACKET_PASSED));
  const Cluster& moved = packet_Clusters(dest->embeddedPacket)[dest->inputRequirements[0].slotIndex];
  EXPECT_EQ(moved.data, data);
  EXPECT_EQ(moved.clusterRef->clusterDef, &clusterPxObjSpace3DVertices);

  // The destination's entry node takes the waiting packet and runs on.
  p2core_execution.currentPipeline = dest.get();
  PipelineNode* entry = &dest->nodes[0];
  EXPECT_EQ(entry->nodeDef->nodeBody(entry, &p2core_execution.params), 1);
  // The destination's pass node adds one to each of the four elements of 10: 4 * 11.
  EXPECT_EQ(counts.sinkSum, 4 * 11);
  p2core_execution = saved;
}

TEST_F(PipelineTest, TheHeapIsResetOnlyAfterAnExecutionThatAllocated) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &sink, nullptr), nullptr);
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  PipelineHeap* heap = p2core_GetHeap();
  p2heap_Reset(heap);
  void* kept = p2heap_Alloc(heap, 64);
  heap->dirty = 0;  // as if the last reset came after this allocation
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  EXPECT_TRUE(heap->dirty) << "the maker allocated its cluster";
  // With dirty cleared, the first execution does not reset the heap, so the next 64 bytes come 64
  // + 32 bytes past kept.
  EXPECT_EQ(p2heap_Alloc(heap, 64), static_cast<uint8_t*>(kept) + 64 + 32) << "no reset before that execution";
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline);
  // The first execution left the heap dirty, so the second one reset it first and the allocation
  // lands at kept again.
  EXPECT_EQ(p2heap_Alloc(heap, 64), kept) << "this time the heap started over";
}

namespace {

// Thirty-three distinct clusters and the states and requirements of each, for definitions that
// reach the limits of editing and unlocking.
struct ManyClusters {
  // The value-initialized definitions are never read. Each one only gives a distinct address for a
  // cluster to be.
  ClusterDefinition clusters[33] = {};
  ClusterOfInterest interest[33];
  uint32_t ignored[33], required[33], valid[33], unchanged[33];
  NodeOutput outputs[33];

  // Index k of every array describes cluster k, and each output passes all clusters on unchanged.
  // 33 is one more than the 32 slots a packet can hold.
  ManyClusters() {
    for (uint32_t k = 0; k < 33; ++k) {
      interest[k] = {&clusters[k], 0, 0};
      ignored[k] = CLUSTER_IGNORE;
      required[k] = CLUSTER_REQUIRED;
      valid[k] = CLUSTER_VALID;
      unchanged[k] = CLUSTER_UNCHANGED;
      outputs[k] = {"Out", unchanged, CLUSTER_UNCHANGED};
    }
  }
};
ManyClusters many;

// A definition over clusters [first, first + count), without callbacks.
NodeDefinition over(const char* name, uint32_t first, uint32_t count, const uint32_t* requirements,
                    uint32_t numOutputs, const NodeOutput* outputs) {
  // Both the interests and the requirements are offset by first, so element i of the definition is
  // cluster first + i. Outputs are not offset, so callers pass arrays already aligned, as make1Out
  // does with valid + 32.
  return {
      .name = name,
      .numClustersOfInterest = count,
      .clustersOfInterest = many.interest + first,
      .inputRequirements = requirements + first,
      .numOutputs = numOutputs,
      .outputs = outputs,
  };
}

// The vertices cluster appears at positions 0 and 2, which unlocking reports as
// PIPEERR_DUPLICATECLUSTER.
const ClusterOfInterest listedTwice[] = {{&clusterPxObjSpace3DVertices, 0, 0}, {&clusterRGBAs, 0, 0},
                                         {&clusterPxObjSpace3DVertices, 0, 0}};
const ClusterOfInterest nullInterest[] = {{nullptr, 0, 0}};

// over() supplies the count and requirements, and then the clusters are swapped for the
// three-entry list. The count of 3 must match listedTwice.
NodeDefinition duplicateCluster = [] {
  NodeDefinition d = over("Twice.csl", 0, 3, many.ignored, 0, nullptr);
  d.clustersOfInterest = listedTwice;
  return d;
}();
NodeDefinition nullCluster = [] {
  NodeDefinition d = over("Null.csl", 0, 1, many.ignored, 0, nullptr);
  d.clustersOfInterest = nullInterest;
  return d;
}();
// 33 clusters and 33 outputs each exceed a limit at the moment a fragment is added, not at unlock.
NodeDefinition tooManyClusters = over("Wide.csl", 0, 33, many.ignored, 0, nullptr);
NodeDefinition tooManyOutputs = over("Branching.csl", 0, 1, many.ignored, 33, many.outputs);

// Make32 makes clusters 0-31, Make1 makes cluster 32 and passes the others on, Need32 requires
// 0-31 and passes 32 on to Need1, which requires it.
const NodeOutput make32Out[] = {{"Out", many.valid, CLUSTER_UNCHANGED}};
const NodeOutput make1Out[] = {{"Out", many.valid + 32, CLUSTER_UNCHANGED}};
const NodeOutput passOn[] = {{"Out", many.unchanged, CLUSTER_UNCHANGED}};
NodeDefinition make32 = over("Make32.csl", 0, 32, many.ignored, 1, make32Out);
NodeDefinition make1 = over("Make1.csl", 32, 1, many.ignored, 1, make1Out);
NodeDefinition need32 = over("Need32.csl", 0, 32, many.required, 1, passOn);
NodeDefinition need1 = over("Need1.csl", 32, 1, many.required, 0, nullptr);

}  // namespace

// Size limits on a definition are checked when it is added, and the whole fragment is refused.
// Cluster checks wait for the unlock and leave the pipeline locked.
TEST_F(PipelineTest, EditingAndUnlockingAnswerTheirErrorCodes) {
  // Definitions that cannot become nodes: the fragment adds nothing, its first node included.
  struct Refused {
    NodeDefinition* definition;
    int32_t code;
  };
  const Refused refused[] = {{&tooManyClusters, PIPEERR_TOOMANYCLUSTERS}, {&tooManyOutputs, PIPEERR_TOOMANYOUTPUTS}};
  for (const Refused& r : refused) {
    takeError();
    EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, nullptr, &make, r.definition, nullptr), nullptr);
    EXPECT_EQ(takeError().errorCode, r.code) << r.definition->name;
    EXPECT_EQ(pipeline->numNodes, 0u) << r.definition->name;
  }

  // Nodes whose clusters of interest cannot be chased: the unlock fails and leaves them editable.
  struct Unchased {
    NodeDefinition* definition;
    int32_t code;
  };
  const Unchased unchased[] = {{&duplicateCluster, PIPEERR_DUPLICATECLUSTER}, {&nullCluster, PIPEERR_NULLCLUSTER}};
  for (const Unchased& u : unchased) {
    ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, u.definition, nullptr), nullptr);
    takeError();
    EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
    EXPECT_EQ(takeError().errorCode, u.code) << u.definition->name;
    EXPECT_EQ(pipeline->locked, 1u);
    // Both nodes are deleted so that the next case and the node-limit loop start from an empty
    // pipeline.
    ASSERT_EQ(bapipe_PipelineDeleteNode(pipeline, &pipeline->nodes[1]), pipeline);
    ASSERT_EQ(bapipe_PipelineDeleteNode(pipeline, &pipeline->nodes[0]), pipeline);
  }

  // The node limit, one node at a time.
  for (uint32_t i = 0; i < 64; ++i) ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &pass, nullptr), nullptr);
  takeError();
  EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, nullptr, &pass, nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_NODELIMIT);
  EXPECT_EQ(pipeline->numNodes, 64u);
}

TEST_F(PipelineTest, ThirtyTwoClustersAliveAtOneNodeFitTheSlotsAndThirtyThreeDoNot) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make32, &need32, nullptr), nullptr);
  // 32 clusters alive between make32 and need32 fill exactly 32 slots.
  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  EXPECT_EQ(pipeline->packetNumClusterSlots, 32u);
  ASSERT_EQ(bapipe_PipelineLock(pipeline), pipeline);
  ASSERT_EQ(bapipe_PipelineDeleteNode(pipeline, &pipeline->nodes[1]), pipeline);
  ASSERT_EQ(bapipe_PipelineDeleteNode(pipeline, &pipeline->nodes[0]), pipeline);

  // Make1 and Need32 each see thirty-three clusters at once.
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make32, &make1, &need32, &need1, nullptr), nullptr);
  takeError();
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr);
  EXPECT_EQ(takeError().errorCode, PIPEERR_SCRATCH);
  EXPECT_EQ(pipeline->locked, 1u);
}

TEST_F(PipelineTest, ReplacingADefinitionNeedsALockedPipelineAndOneOfItsNodes) {
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, &make, &pass, &sink, nullptr), nullptr);
  auto other = owned(p2core_PipelineCreate());
  ASSERT_EQ(bapipe_PipelineLock(other.get()), other.get());
  ASSERT_NE(bapipe_PipelineAddFragment(other.get(), nullptr, &make, &sink, nullptr), nullptr);
  // Neither pipeline changes: the definition is not replaced and neither node count moves.
  EXPECT_EQ(bapipe_PipelineReplaceNodeDefinition(pipeline, &other->nodes[1], &sinkOptional), nullptr)
      << "a node of another pipeline";
  EXPECT_EQ(pipeline->numNodes, 3u);
  EXPECT_EQ(other->numNodes, 2u);
  EXPECT_EQ(other->nodes[1].nodeDef, &sink);
  // The other pipeline is destroyed here, before this pipeline is unlocked.
  other.reset();

  ASSERT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  takeError();
  EXPECT_EQ(bapipe_PipelineReplaceNodeDefinition(pipeline, &pipeline->nodes[2], &sinkOptional), nullptr)
      << "an unlocked pipeline";
  EXPECT_EQ(takeError().errorCode, PIPEERR_NOTLOCKED);
  // A null pipeline is a parameter error rather than a pipeline error.
  EXPECT_EQ(bapipe_PipelineReplaceNodeDefinition(nullptr, &pipeline->nodes[2], &sinkOptional), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(pipeline->locked, 0u);
  EXPECT_EQ(pipeline->numNodes, 3u);
  EXPECT_EQ(pipeline->nodes[2].nodeDef, &sink);
  ASSERT_EQ(p2core_PipelineExecute(pipeline, nullptr, 1), pipeline) << "the pipeline still runs";
  EXPECT_EQ(counts.sinkSum, 120 + 16);
}

// A caller tells the pipeline's failures apart by their codes: a cluster listed twice, a null
// cluster, a full scratch area and a node limit each report a code of their own, and a fragment
// of more definitions than a pipeline can hold is refused whole with the node limit.
TEST_F(PipelineTest, EachFailureReportsACodeOfItsOwn) {
  struct Seen {
    const char* what;
    int32_t code;
  };
  std::vector<Seen> seen;
  // The ASSERTs inside the lambda return only from the lambda. The list of definitions ends at its
  // first nullptr, so two-definition cases pass nullptr for c and d. Deleting from the last node
  // back empties the pipeline for the next case.
  auto unlockFails = [&](const char* what, NodeDefinition* a, NodeDefinition* b, NodeDefinition* c,
                         NodeDefinition* d) {
    ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, a, b, c, d, nullptr), nullptr) << what;
    takeError();
    EXPECT_EQ(bapipe_PipelineUnlock(pipeline), nullptr) << what;
    const ErrorRecord e = takeError();
    // Each unlock failure is recorded against plugin ID 1.
    EXPECT_EQ(e.pluginID, 1) << what;
    seen.push_back({what, e.errorCode});
    while (pipeline->numNodes > 0)
      ASSERT_EQ(bapipe_PipelineDeleteNode(pipeline, &pipeline->nodes[pipeline->numNodes - 1]), pipeline);
  };
  unlockFails("a cluster listed twice", &make, &duplicateCluster, nullptr, nullptr);
  unlockFails("a null cluster", &make, &nullCluster, nullptr, nullptr);
  unlockFails("a full scratch area", &make32, &make1, &need32, &need1);

  NodeDefinition* p = &pass;
  takeError();
  // 66 definitions in one fragment.
  EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, nullptr, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                                       p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                                       p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, nullptr),
            nullptr);
  ErrorRecord e = takeError();
  seen.push_back({"a fragment past the node limit", e.errorCode});
  EXPECT_EQ(pipeline->numNodes, 0u) << "a refused fragment adds nothing";
  takeError();
  EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, nullptr, &tooManyClusters, nullptr), nullptr);
  seen.push_back({"too many clusters", takeError().errorCode});
  EXPECT_EQ(bapipe_PipelineAddFragment(pipeline, nullptr, &tooManyOutputs, nullptr), nullptr);
  seen.push_back({"too many outputs", takeError().errorCode});

  // Entries 0 to 2 come from the unlock failures, so entry 3 is the oversized fragment.
  EXPECT_EQ(seen[3].code, PIPEERR_NODELIMIT) << "a fragment past the node limit";
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(seen[i].code, 0) << seen[i].what << " reported nothing";
    for (size_t j = i + 1; j < seen.size(); ++j)
      EXPECT_NE(seen[i].code, seen[j].code) << seen[i].what << " and " << seen[j].what << " report the same code";
  }
}
