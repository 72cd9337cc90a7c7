// Shapes: loading a model with its animations, morph targets and patches, stepping animations,
// copies that share a loaded model, node positions, and bad files.
#include "game/world/shape.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "facet/core/bafsys.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/owners.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpmorph.h"
#include "facet/plugin/rppatch.h"
#include "game/world/collision.h"
#include "game/world/shape_fixture.h"

namespace {

// Every name the engine opens while it is installed.
struct OpenRecorder {
  // The lambda cannot capture, so it reaches the recorder through the static current pointer. Only
  // one recorder can be installed at a time. Every name is logged and then passed to the saved
  // open, so files still open as before.
  OpenRecorder() {
    table = bafsys_GetFileInterface();
    previous = table->open;
    current = this;
    table->open = [](const char* name, const char* mode) {
      current->names.emplace_back(name);
      return current->previous(name, mode);
    };
  }
  // Puts the previous open back, so only the opens made during this object's scope are recorded.
  ~OpenRecorder() {
    table->open = previous;
    current = nullptr;
  }
  // Matches on the end of the full path. "x.anm" matches ".../x.anm" but not "x-01.anm", whose
  // last five characters are "1.anm".
  bool Opened(const std::string& ending) const {
    for (const std::string& name : names)
      if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) return true;
    return false;
  }
  FileFunctions* table;
  void* (*previous)(const char*, const char*);
  std::vector<std::string> names;
  static OpenRecorder* current;
};
OpenRecorder* OpenRecorder::current = nullptr;

std::vector<Atomic*> AtomicsOf(Clump* clump) {
  std::vector<Atomic*> atomics;
  // The callback receives the vector through the data pointer and appends each atomic it is given.
  baclump_ForAllAtomics(clump, [](Atomic* a, void* data) {
    static_cast<std::vector<Atomic*>*>(data)->push_back(a);
    return a;
  }, &atomics);
  return atomics;
}

// Reads the node ID of the hierarchy's first node entry.
int32_t RootNodeID(const AnimHierarchy* h) { return h->nodeInfo[0].nodeID; }

// The engine's blocks taken while it is installed and not given back.
struct EngineBlockWatch {
  // Replaces the engine's allocator with capture-less lambdas that forward to the saved functions
  // and record live blocks in the open set. Blocks allocated before the watch exists are never
  // added, so freeing them later changes nothing.
  EngineBlockWatch() : saved(badevice_engineInstance->memoryFuncs) {
    current = this;
    MemoryFunctions& functions = badevice_engineInstance->memoryFuncs;
    functions.malloc = [](size_t size) { return current->Took(current->saved.malloc(size)); };
    functions.calloc = [](size_t count, size_t size) { return current->Took(current->saved.calloc(count, size)); };
    functions.realloc = [](void* block, size_t size) {
      void* moved = current->saved.realloc(block, size);
      // The old block leaves the set only when realloc succeeded or was asked for size zero. A
      // failed resize leaves the old block alive, so it stays in the set.
      if (moved != nullptr || size == 0) current->open.erase(block);
      return current->Took(moved);
    };
    functions.free = [](void* block) {
      current->open.erase(block);
      current->saved.free(block);
    };
  }
  // Restores the saved allocator. The watch must be destroyed while the engine instance still
  // exists.
  ~EngineBlockWatch() {
    badevice_engineInstance->memoryFuncs = saved;
    current = nullptr;
  }
  void* Took(void* block) {
    if (block != nullptr) open.insert(block);
    return block;
  }
  MemoryFunctions saved;
  std::set<void*> open;
  static EngineBlockWatch* current;
};
EngineBlockWatch* EngineBlockWatch::current = nullptr;

using ShapeLoadTest = ShapeTest;

}  // namespace

// Only "x-03.anm" is written, so slot 2 is missing. The recorder's scope ends before the
// assertions, which keeps their opens out of the check.
TEST_F(ShapeLoadTest, TheChainLoadsTwoAnimationsAndNeverReadsASlotAfterAGap) {
  WriteTurn("x-03.anm", 1);
  OwnedShape shape;
  {
    OpenRecorder opens;
    shape = std::make_unique<Shape>("x.dff");
    EXPECT_TRUE(opens.Opened("x.anm"));
    EXPECT_TRUE(opens.Opened("x-01.anm"));
    EXPECT_FALSE(opens.Opened("x-03.anm")) << "x-02.anm is missing: the slots end there";
  }
  ASSERT_NE(shape->clump, nullptr);
  EXPECT_EQ(shape->animationCount, 2);
  ASSERT_NE(shape->animations[0], nullptr);
  ASSERT_NE(shape->animations[1], nullptr);
  EXPECT_EQ(shape->animations[2], nullptr);
  ASSERT_NE(shape->hierarchies[0], nullptr);
  ASSERT_NE(shape->hierarchies[1], nullptr);
  // Slot 0 is expected at the root node 499, and the extra animation is expected at node 500.
  EXPECT_EQ(RootNodeID(shape->hierarchies[0]), 499);
  EXPECT_EQ(RootNodeID(shape->hierarchies[1]), 500);
  EXPECT_EQ(shape->hierarchies[0]->flags & SHAPE_HIERARCHY_FLAGS, SHAPE_HIERARCHY_FLAGS);
  EXPECT_EQ(shape->triangleCount, 36) << "three bone boxes";
  EXPECT_GT(shape->radius, 0.0f);
}

TEST_F(ShapeLoadTest, WithoutANode500TheFirstSubHierarchyStartsAtNode0) {
  WriteTurn("x-no500.anm", 2);
  WriteTurn("x-no500-01.anm", 2);
  OwnedShape shape = std::make_unique<Shape>("x-no500.dff");
  ASSERT_NE(shape->clump, nullptr);
  ASSERT_EQ(shape->animationCount, 2);
  EXPECT_EQ(RootNodeID(shape->hierarchies[1]), 499);
}

TEST_F(ShapeLoadTest, OnlyAModelWithABaseAnimationGetsMorphInterpolatorsAndThePatchLevel) {
  ShapePatchLevel = 7;
  const struct {
    const char* model;
    bool withAnimation;
  } cases[] = {{"swell.dff", false}, {"swell.dff", true}, {"patches.dff", false}, {"patches.dff", true}};
  for (const auto& c : cases) {
    // Replaces the last three characters, so "swell.dff" becomes "swell.anm".
    const std::string base = std::string(c.model).substr(0, std::string(c.model).size() - 3) + "anm";
    // Deletes any base animation left by the previous case. The result is ignored because the file
    // may be absent.
    std::remove(Path(base).c_str());
    if (c.withAnimation) WriteTurn(base, 1);
    OwnedShape shape = std::make_unique<Shape>(c.model);
    const std::string what = std::string(c.model) + (c.withAnimation ? " with " : " without ") + base;
    ASSERT_NE(shape->clump, nullptr) << what;
    // Neither model has a hierarchy: its animation is dropped, the clump kept.
    EXPECT_EQ(shape->animationCount, 0) << what;
    for (Atomic* atomic : AtomicsOf(shape->clump)) {
      if (atomic->geometry->numMorphTargets >= 2) {
        // The writer gives "swell" three interpolators of its own; the shape makes two.
        EXPECT_EQ(rpmorph_GeometryGetInterpolator(atomic->geometry, 2) == nullptr, c.withAnimation) << what;
        EXPECT_EQ(shape->morphing, c.withAnimation) << what;
      }
      if (patchatomic_GetPatchMesh(atomic) != nullptr) {
        PatchLODCallBack callback = nullptr;
        void* data = nullptr;
        patchlod_AtomicGetLODCallBack(atomic, &callback, &data);
        // The level is set to 7, not the default of 2 that TearDown restores, so the callback's
        // answer shows it read ShapePatchLevel.
        const bool answersTheLevel = callback != nullptr && callback(atomic, data) == 7;
        EXPECT_EQ(answersTheLevel, c.withAnimation) << what;
      }
    }
  }
}

TEST_F(ShapeLoadTest, SetAnimationWrapsPastTheDurationAndIgnoresSlotsBeyondTheCount) {
  OwnedShape shape = std::make_unique<Shape>("x.dff");
  ASSERT_EQ(shape->animationCount, 2);
  ASSERT_FLOAT_EQ(shape->animations[0]->duration, 1.0f);
  const struct {
    float start, step, expected;
  } cases[] = {{0.2f, 0.5f, 0.7f}, {0.7f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.0f}, {0.5f, 2.0f, 0.0f}, {0.9f, 1.05f, 0.95f}};
  for (const auto& c : cases) {
    AnimHierarchy* h = shape->hierarchies[0];
    ASSERT_EQ(rphanim_HierarchySetCurrentAnimTime(h, c.start), 1);
    shape->SetAnimation(0, c.step);
    EXPECT_NEAR(h->currentTime, c.expected, 1e-5) << c.start << " + " << c.step;
  }
  // Slot 2 equals the count, and 9 and -1 are outside it. Exact equality holds because neither
  // hierarchy may move at all.
  for (int32_t slot : {2, 9, -1}) {
    const float before[2] = {shape->hierarchies[0]->currentTime, shape->hierarchies[1]->currentTime};
    shape->SetAnimation(slot, 0.25f);
    EXPECT_EQ(shape->hierarchies[0]->currentTime, before[0]) << "slot " << slot;
    EXPECT_EQ(shape->hierarchies[1]->currentTime, before[1]) << "slot " << slot;
  }
}

// A slot's own hierarchy over the model's bones: made in the slot asked for over the one there
// before, never outside the slots or without the main hierarchy.
TEST_F(ShapeLoadTest, ASubHierarchyIsMadeInTheSlotAskedForAndReplacesTheOneThere) {
  OwnedShape shape = std::make_unique<Shape>("x.dff");
  ASSERT_NE(shape->hierarchies[0], nullptr);
  ASSERT_EQ(shape->animationCount, 2);
  // The same slot twice: the second call must replace the hierarchy the first call made.
  for (int32_t slot : {1, 1}) {
    SCOPED_TRACE(slot);
    const AnimHierarchy* before = shape->hierarchies[slot];
    ASSERT_TRUE(shape->CreateSubHierarchy(slot));
    ASSERT_NE(shape->hierarchies[slot], nullptr);
    EXPECT_NE(shape->hierarchies[slot], before) << "a new one";
    EXPECT_NE(shape->hierarchies[slot], shape->hierarchies[0]);
    EXPECT_EQ(RootNodeID(shape->hierarchies[slot]), 499) << "no node 502: from the root";
  }
  EXPECT_FALSE(shape->CreateSubHierarchy(-1));
  EXPECT_FALSE(shape->CreateSubHierarchy(SHAPE_MAX_ANIMATIONS));
  // A missing model leaves the shape without a main hierarchy, so no sub-hierarchy can be built.
  Shape bare("missing.dff");
  EXPECT_FALSE(bare.CreateSubHierarchy(1)) << "no main hierarchy";
  EXPECT_EQ(bare.hierarchies[1], nullptr);
}

// The shape frees a slot's sub-hierarchy with itself, in the slots of its animations and past them.
TEST_F(ShapeLoadTest, ASubHierarchyGoesWithTheShapeInAnySlot) {
  // Slot 1 holds an animation, while 2 and the last slot lie past the count.
  for (int32_t slot : {1, 2, SHAPE_MAX_ANIMATIONS - 1}) {
    SCOPED_TRACE(slot);
    OwnedShape shape = std::make_unique<Shape>("x.dff");
    ASSERT_EQ(shape->animationCount, 2);
    // Created after the load, so only the sub-hierarchy's blocks and later ones are tracked.
    // Resetting the shape must free them all.
    EngineBlockWatch watch;
    ASSERT_TRUE(shape->CreateSubHierarchy(slot));
    ASSERT_FALSE(watch.open.empty()) << "the sub-hierarchy is the engine's block";
    shape.reset();
    EXPECT_TRUE(watch.open.empty()) << watch.open.size() << " blocks kept";
  }
}

TEST_F(ShapeLoadTest, MorphTimeChoosesTheInterpolatorAndTheTimeInsideIt) {
  WriteTurn("swell.anm", 1);
  OwnedShape shape = std::make_unique<Shape>("swell.dff");
  ASSERT_TRUE(shape->morphing);
  const std::vector<Atomic*> atomics = AtomicsOf(shape->clump);
  ASSERT_EQ(atomics.size(), 1u);
  ASSERT_EQ(atomics[0]->geometry->numMorphTargets, 3);
  const struct {
    float fraction;
    int32_t interpolator;
    float time;
  } cases[] = {{0.0f, 0, 0.0f}, {0.49f, 0, 0.98f}, {0.5f, 0, 1.0f}, {1.0f, 1, 1.0f}, {0.75f, 1, 0.5f}};
  for (const auto& c : cases) {
    shape->SetMorphTime(c.fraction);
    EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(atomics[0]), c.interpolator) << "fraction " << c.fraction;
    EXPECT_NEAR(atomics[0]->interpolator.position, c.time, 1e-6) << "fraction " << c.fraction;
  }
}

TEST_F(ShapeLoadTest, ACopySharesTheAnimationsAndHangsItsSlotsFromItsOwnNodes) {
  const struct {
    bool sharedRoot;
    int32_t nodes1, nodes2;  // the extra animations' node counts
    int32_t root1, root2;
  } cases[] = {{false, 3, 2, 500, 501}, {true, 1, 1, 502, 502}};
  for (const auto& c : cases) {
    // The files are rewritten on every pass because the node counts change between cases.
    WriteTurn("x502.anm", 4);
    WriteTurn("x502-01.anm", c.nodes1, 2.0f);
    WriteTurn("x502-02.anm", c.nodes2, 3.0f);
    auto source = std::make_unique<Shape>();
    source->sharedRoot = c.sharedRoot;
    ASSERT_TRUE(source->Load("x502.dff"));
    ASSERT_EQ(source->animationCount, 3) << "shared " << c.sharedRoot;
    EXPECT_EQ(RootNodeID(source->hierarchies[1]), c.root1);
    EXPECT_EQ(RootNodeID(source->hierarchies[2]), c.root2);
    CollisionTree treeStandIn;
    source->collisionTree = &treeStandIn;

    auto copy = std::make_unique<Shape>();
    ASSERT_TRUE(copy->CloneFrom(*source));
    EXPECT_NE(copy->clump, source->clump);
    EXPECT_EQ(copy->flags & SHAPE_COPY, SHAPE_COPY);
    EXPECT_EQ(copy->collisionTree, &treeStandIn);
    ASSERT_EQ(copy->animationCount, 3);
    ASSERT_NE(copy->hierarchies[0], nullptr);
    EXPECT_NE(copy->hierarchies[0], source->hierarchies[0]) << "the copy's frames carry their own";
    for (int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(copy->animations[slot], source->animations[slot]) << slot;
    ASSERT_NE(copy->hierarchies[1], nullptr);
    ASSERT_NE(copy->hierarchies[2], nullptr);
    EXPECT_EQ(RootNodeID(copy->hierarchies[1]), c.root1) << "shared " << c.sharedRoot;
    EXPECT_EQ(RootNodeID(copy->hierarchies[2]), c.root2) << "shared " << c.sharedRoot;
    EXPECT_EQ(copy->hierarchies[1]->currentAnim, source->animations[1]);

    // Unloading the copy frees neither the animations nor the tree: the source still steps them.
    copy.reset();
    EXPECT_EQ(source->collisionTree, &treeStandIn);
    source->SetAnimation(1, 0.5f);
    source->SetAnimation(2, 0.5f);
    EXPECT_NEAR(source->hierarchies[2]->currentTime, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(source->animations[2]->duration, 3.0f);
    // The tree is a local of this pass, so it is detached before the source is destroyed at the
    // end of the iteration.
    source->collisionTree = nullptr;
  }
}

TEST_F(ShapeLoadTest, AMissingNodeGivesTheShapesOwnPositionAndIsReported) {
  OwnedShape shape = std::make_unique<Shape>("x.dff");
  ASSERT_NE(shape->hierarchies[0], nullptr);
  shape->position = {3.0f, -1.0f, 8.0f};
  shape->pending = NODE_POSITION_PENDING;
  // Discards earlier reports, so the next check sees only this lookup.
  TakeReports();
  Point3F out{};
  shape->GetNodePosition(&out, 500);
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_NE(shape->GetNodeFrame(500), nullptr);
  // Node 777 does not exist, so the output falls back to the position set above and exactly one
  // report naming 777 is expected.
  shape->GetNodePosition(&out, 777);
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_FLOAT_EQ(out.y, -1.0f);
  EXPECT_FLOAT_EQ(out.z, 8.0f);
  const std::vector<std::string> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("777"), std::string::npos) << reports[0];
  EXPECT_EQ(shape->GetNodeFrame(777), nullptr);
}

TEST_F(ShapeLoadTest, BadModelFilesLeaveTheShapeEmpty) {
  const std::vector<uint8_t> model = ReadBytes("cube.dff");
  ASSERT_GT(model.size(), 64u);
  WriteBytes("cut.dff", std::vector<uint8_t>(model.begin(), model.begin() + static_cast<long>(model.size() / 2)));
  WriteBytes("header.dff", std::vector<uint8_t>(model.begin(), model.begin() + 12));
  std::vector<uint8_t> garbage(model.size());
  // A fixed byte pattern of the model's length.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  WriteBytes("garbage.dff", garbage);
  WriteBytes("empty.dff", {});
  for (const char* name : {"cut.dff", "header.dff", "garbage.dff", "empty.dff", "missing.dff"}) {
    Shape shape;
    EXPECT_FALSE(shape.Load(name)) << name;
    EXPECT_EQ(shape.clump, nullptr) << name;
    // An empty shape is expected to draw zero triangles with a null argument.
    EXPECT_EQ(shape.Render(nullptr), 0) << name;
    EXPECT_EQ(shape.animationCount, 0) << name;
  }
}

TEST_F(ShapeLoadTest, BadAnimationFilesKeepTheModelAndDropTheSlots) {
  const std::vector<uint8_t> base = ReadBytes("x.anm");
  const std::vector<uint8_t> extra = ReadBytes("x-01.anm");
  ASSERT_GT(base.size(), 40u);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t count;
  } cases[] = {{"x.anm", std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(base.size() / 2)), 0},
               {"x.anm", std::vector<uint8_t>(base.size(), 0xA5), 0},
               {"x-01.anm", std::vector<uint8_t>(extra.begin(), extra.begin() + 30), 1},
               {"x-01.anm", std::vector<uint8_t>(extra.size(), 0x5A), 1}};
  for (const auto& c : cases) {
    Copy("x.dff", "y.dff");
    WriteBytes("y.anm", base);
    WriteBytes("y-01.anm", extra);
    // Skipping the leading "x" turns "x-01.anm" into "y-01.anm". A bad base drops every slot,
    // giving a count of 0, while a bad extra keeps the base, giving 1.
    WriteBytes(std::string("y") + (c.name + 1), c.bytes);  // the bad one in its place
    OwnedShape shape = std::make_unique<Shape>("y.dff");
    EXPECT_NE(shape->clump, nullptr) << c.name;
    EXPECT_EQ(shape->animationCount, c.count) << c.name;
    // Stepping slots that were dropped must not fail.
    shape->SetAnimation(0, 0.3f);
    shape->SetAnimation(1, 0.3f);
  }
}

TEST_F(ShapeLoadTest, AnAnimationForAnotherSkeletonIsRefusedNotApplied) {
  // A three-node animation does not fit node 500's two-node subtree.
  WriteTurn("x-01.anm", 3);  // node 500's subtree has two nodes
  OwnedShape shape = std::make_unique<Shape>("x.dff");
  ASSERT_NE(shape->clump, nullptr);
  EXPECT_EQ(shape->animationCount, 1);
  EXPECT_EQ(shape->hierarchies[1], nullptr);
}

TEST_F(ShapeLoadTest, TheBoundsCoverEveryAtomicAndFollowTheScale) {
  OwnedShape shape = std::make_unique<Shape>("x.dff");
  ASSERT_NE(shape->clump, nullptr);
  Point3F size{};
  shape->GetSize(&size);
  EXPECT_GT(size.x, 2.0f) << "three bones a metre apart along x";
  const float radius = shape->radius;
  EXPECT_FLOAT_EQ(radius, shape->localRadius);
  shape->scale = {2.0f, 2.0f, 2.0f};
  // The scale is marked pending before UpdateFrame, and the radius and the size are then both
  // expected to double.
  shape->pending = NODE_SCALE_PENDING;
  shape->UpdateFrame();
  EXPECT_FLOAT_EQ(shape->radius, 2.0f * radius);
  Point3F doubled{};
  shape->GetSize(&doubled);
  EXPECT_FLOAT_EQ(doubled.x, 2.0f * size.x);
}

TEST_F(ShapeLoadTest, ACloneSharesAnimationsAndHierarchiesAndLeavesThemToItsSource) {
  OwnedShape source = std::make_unique<Shape>("x.dff");
  ASSERT_EQ(source->animationCount, 2);
  source->flags |= SHAPE_NEVER_CULLED;
  {
    // The clone is destroyed inside this block, before the source steps the shared animations.
    OwnedShape clone(source->Clone());
    ASSERT_NE(clone->clump, nullptr);
    EXPECT_NE(clone->clump, source->clump);
    EXPECT_EQ(clone->flags, SHAPE_NEVER_CULLED | SHAPE_CLONE);
    EXPECT_EQ(clone->animationCount, 2);
    EXPECT_EQ(clone->hierarchies[1], source->hierarchies[1]);
    EXPECT_EQ(clone->animations[0], source->animations[0]);
    EXPECT_FLOAT_EQ(clone->radius, source->radius);
    EXPECT_EQ(clone->triangleCount, source->triangleCount);
  }
  source->SetAnimation(0, 0.25f);
  source->SetAnimation(1, 0.25f);
  EXPECT_NEAR(source->hierarchies[1]->currentTime, 0.25f, 1e-6);
  // An object's copy takes default flags and a clone of the shape.
  Object object("x.dff");
  object.flags |= OBJECT_BILLBOARD;
  std::unique_ptr<Object> copy(object.Clone());
  // The billboard flag is not carried over; the copy gets only these defaults.
  EXPECT_EQ(copy->flags, OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND);
  EXPECT_EQ(copy->shape->flags & SHAPE_CLONE, SHAPE_CLONE);
  std::unique_ptr<Object> empty(Object().Clone());
  EXPECT_EQ(empty->shape->clump, nullptr);
}
