/*
 * Exercises clump and atomic behaviour through the fixture helpers: `owned` gives a handle whose
 * `reset` destroys the object, `atomicOn` makes an atomic with an optional clump, frame and
 * geometry, `atomicsOf` lists a clump's atomics in walk order, and `takeError` and the alive
 * counters check errors and leaks. The tests cover creation defaults, walk order and walks that
 * destroy what they visit, rendering and pipeline fallback, morph and world bounding spheres,
 * geometry reference counts, cloning, lights and cameras, and engine teardown. Render and pipeline
 * tests share the globals `rendered`, `failingAtomic` and `executedWith`. Each test clears or sets
 * them before it renders, because earlier tests leave their values behind.
 */
#include "facet/world/baclump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/bapipe.h"
#include "facet/world/bapipew.h"
#include "facet/world/clump_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

TEST_F(ClumpTest, NewAtomicAndClump) {
  auto atomic = owned(baclump_CreateAtomic());
  ASSERT_NE(atomic, nullptr);
  EXPECT_EQ(atomic->object.type, ATOMIC_OBJECT_TYPE);
  EXPECT_EQ(atomic->object.flags, 0x05);
  EXPECT_EQ(atomic->object.privateFlags, 0x01);
  EXPECT_EQ(atomic->object.frame, nullptr);
  EXPECT_EQ(atomic->geometry, nullptr);
  EXPECT_EQ(atomic->boundingSphere.radius, 0.0f);
  EXPECT_EQ(atomic->renderCallBack, baclump_AtomicDefaultRender);
  EXPECT_EQ(atomic->interpolator.flags, 3);
  EXPECT_EQ(atomic->interpolator.time, 1.0f);
  EXPECT_EQ(atomic->interpolator.recipTime, 1.0f);
  EXPECT_EQ(atomic->interpolator.position, 0.0f);
  EXPECT_TRUE(lllist_Empty(&atomic->llWorldSectorsInAtomic));
  EXPECT_EQ(atomic->pipeline, nullptr);

  auto clump = owned(baclump_Create());
  ASSERT_NE(clump, nullptr);
  EXPECT_EQ(clump->type, CLUMP_OBJECT_TYPE);
  EXPECT_EQ(baclump_CountAtomics(clump.get()), 0);
  EXPECT_EQ(baclump_CountLights(clump.get()), 0);
  EXPECT_EQ(baclump_CountCameras(clump.get()), 0);
  EXPECT_EQ(baclump_GetCallBack(clump.get()), nullptr) << "the identity callback reads as none";
  ClumpCallBack own = [](Clump* c, void*) { return c; };
  baclump_SetCallBack(clump.get(), own);
  EXPECT_EQ(baclump_GetCallBack(clump.get()), own);
  // Setting null puts back an internal callback rather than null: `GetCallBack` reports none, yet
  // the field itself stays non-null.
  baclump_SetCallBack(clump.get(), nullptr);
  EXPECT_EQ(baclump_GetCallBack(clump.get()), nullptr);
  EXPECT_NE(clump->callback, nullptr);

  // Adding sets the atomic's back-pointer to the clump, and removing clears it, so the atomic can
  // then be destroyed on its own.
  baclump_AddAtomic(clump.get(), atomic.get());
  EXPECT_EQ(atomic->clump, clump.get());
  baclump_RemoveAtomic(clump.get(), atomic.get());
  EXPECT_EQ(atomic->clump, nullptr);
  EXPECT_EQ(baclump_CountAtomics(clump.get()), 0);
  atomic.reset();
}

// Each atomic added goes to the front of the list, so three adds are walked third, second, first.
TEST_F(ClumpTest, AtomicsAreWalkedMostRecentFirst) {
  auto clump = owned(baclump_Create());
  Atomic* first = atomicOn(clump.get(), nullptr, nullptr);
  Atomic* second = atomicOn(clump.get(), nullptr, nullptr);
  Atomic* third = atomicOn(clump.get(), nullptr, nullptr);
  EXPECT_EQ(atomicsOf(clump.get()), (std::vector<Atomic*>{third, second, first}));
  EXPECT_EQ(baclump_CountAtomics(clump.get()), 3);
}

// Four atomics are visited even though each callback unlinks and frees the current one, so the
// walk must read the next link before it calls back.
TEST_F(ClumpTest, AWalkGoesOnPastAnAtomicItsCallbackDestroys) {
  auto clump = owned(baclump_Create());
  for (int i = 0; i < 4; ++i) atomicOn(clump.get(), nullptr, nullptr);
  struct Seen {
    Clump* clump;
    int calls;
  } seen = {clump.get(), 0};
  baclump_ForAllAtomics(
      clump.get(),
      [](Atomic* atomic, void* data) {
        auto* s = static_cast<Seen*>(data);
        ++s->calls;
        // Removal comes first so the clump never keeps a link to freed memory.
        baclump_RemoveAtomic(s->clump, atomic);
        baclump_DestroyAtomic(atomic);
        return atomic;
      },
      &seen);
  EXPECT_EQ(seen.calls, 4);
  EXPECT_EQ(baclump_CountAtomics(clump.get()), 0);

  // A callback returning null stops the walk.
  for (int i = 0; i < 3; ++i) atomicOn(clump.get(), nullptr, nullptr);
  // The counter is reset so the second walk's single call shows that a null return ends the walk
  // after the first atomic.
  seen.calls = 0;
  baclump_ForAllAtomics(
      clump.get(),
      [](Atomic*, void* data) -> Atomic* {
        ++static_cast<Seen*>(data)->calls;
        return nullptr;
      },
      &seen);
  EXPECT_EQ(seen.calls, 1);
}

// These are filled by `recordRender`; a test sets `failingAtomic` to the atomic whose render
// should report failure.
std::vector<Atomic*> rendered;
Atomic* failingAtomic = nullptr;

// Returning null for `failingAtomic` is what makes `baclump_Render` report the whole clump as
// failed.
Atomic* recordRender(Atomic* atomic) {
  rendered.push_back(atomic);
  return atomic == failingAtomic ? nullptr : atomic;
}

TEST_F(ClumpTest, RenderCallsEveryAtomicWithTheRenderFlag) {
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  Atomic* a = atomicOn(clump.get(), root, nullptr);
  Atomic* b = atomicOn(clump.get(), root, nullptr);
  Atomic* c = atomicOn(clump.get(), root, nullptr);
  // All three share one callback, so the order in `rendered` shows the walk order and which
  // atomics were skipped.
  for (Atomic* atomic : {a, b, c}) atomic->renderCallBack = recordRender;
  // Walk order c, b, a: the second met has its render flag cleared.
  b->object.flags &= static_cast<uint8_t>(~ATOMIC_RENDER);
  rendered.clear();
  failingAtomic = nullptr;
  // With no failure the clump itself comes back, and b is missing from the record because its
  // render flag is off.
  EXPECT_EQ(baclump_Render(clump.get()), clump.get());
  EXPECT_EQ(rendered, (std::vector<Atomic*>{c, a}));

  rendered.clear();
  // c is walked first and fails, yet a is still rendered; only the return value shows the failure.
  failingAtomic = c;
  EXPECT_EQ(baclump_Render(clump.get()), nullptr);
  EXPECT_EQ(rendered, (std::vector<Atomic*>{c, a})) << "the third is rendered after the first failed";
}

// Each run of the recording node appends the `dataParam` it was given.
std::vector<void*> executedWith;

// The node ignores its own node pointer; the test only checks that the params carry the atomic
// being rendered.
int32_t recordBody(PipelineNode*, const PipelineExecuteParams* params) {
  executedWith.push_back(params->dataParam);
  return 1;
}

NodeDefinition recordNode = {
    .name = "Record.csl",
    .nodeBody = recordBody,
};

// The plugin id is set before locking, and the fragment is added between lock and unlock; the
// caller checks that unlock's result is non-null.
Pipeline* recordingPipeline(uint32_t pluginId) {
  Pipeline* pipeline = p2core_PipelineCreate();
  pipeline->pluginId = pluginId;
  bapipe_PipelineLock(pipeline);
  bapipe_PipelineAddFragment(pipeline, nullptr, &recordNode, nullptr);
  return bapipe_PipelineUnlock(pipeline);
}

TEST_F(ClumpTest, DefaultRenderRunsTheAtomicsPipelineOrTheDefault) {
  auto atomic = owned(baclump_CreateAtomic());
  // With the world's pipelines closed there is no fallback.
  bapipew_ClosePipelines();
  bapipew_SetDefaultAtomicPipeline(nullptr);
  EXPECT_EQ(baclump_AtomicDefaultRender(atomic.get()), nullptr) << "no pipeline to run";

  auto fallback = owned(recordingPipeline(2));
  auto own = owned(recordingPipeline(0x116));
  ASSERT_NE(fallback, nullptr);
  ASSERT_NE(own, nullptr);
  bapipew_SetDefaultAtomicPipeline(fallback.get());
  executedWith.clear();
  EXPECT_EQ(baclump_AtomicDefaultRender(atomic.get()), atomic.get());
  atomic->pipeline = own.get();
  EXPECT_EQ(baclump_AtomicDefaultRender(atomic.get()), atomic.get());
  EXPECT_EQ(executedWith, (std::vector<void*>{atomic.get(), atomic.get()}));
  // The default is cleared because `fallback` is destroyed at the end of the scope and must not be
  // left installed.
  bapipew_SetDefaultAtomicPipeline(nullptr);
}

TEST_F(ClumpTest, MorphTargetSpheres) {
  auto geometry = owned(sphereGeometry({{0, 0, 0}, 1.0f}));
  ASSERT_EQ(bageomet_AddMorphTarget(geometry.get()), 1);
  // Target 0 is centred at the origin with radius 1; target 1 is centred at (2, 4, -6) with radius
  // 3.
  geometry->morphTarget[1].boundingSphere = {{2, 4, -6}, 3.0f};
  auto atomic = owned(atomicOn(nullptr, nullptr, geometry.get()));
  geometry.reset();

  struct Case {
    int16_t start, end;
    float position, recipTime;
    Sphere expected;
  };
  // The blend weight is position times recipTime. Row 1: 0.5 × 1 gives the midpoint, centre (1, 2,
  // -3) and radius 2. Row 2: 1.0 × 0.25 gives centre (0.5, 1, -1.5) and radius 1 + 0.25 × 2 = 1.5.
  // Swapping start and end at 0.5 is still the midpoint, and equal targets give target 1
  // unchanged. An out-of-range start or end falls back to target 0's sphere.
  const Case cases[] = {
      {0, 1, 0.5f, 1.0f, {{1, 2, -3}, 2.0f}},
      {0, 1, 1.0f, 0.25f, {{0.5f, 1, -1.5f}, 1.5f}},
      {1, 0, 0.5f, 1.0f, {{1, 2, -3}, 2.0f}},
      {1, 1, 0.5f, 1.0f, {{2, 4, -6}, 3.0f}},
      {0, 5, 0.5f, 1.0f, {{0, 0, 0}, 1.0f}},  // a target past the geometry's: target 0
      {-1, 1, 0.5f, 1.0f, {{0, 0, 0}, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    atomic->interpolator.startMorphTarget = c.start;
    atomic->interpolator.endMorphTarget = c.end;
    atomic->interpolator.position = c.position;
    atomic->interpolator.recipTime = c.recipTime;
    // The dirty flag forces the sphere to be recomputed. Private flags are zeroed so that the
    // check below proves Sync marked the world bound dirty.
    atomic->interpolator.flags |= INTERPOLATOR_DIRTYSPHERE;
    atomic->object.privateFlags = 0;
    EXPECT_EQ(baclump_AtomicSync(atomic.get()), atomic.get());
    EXPECT_FLOAT_EQ(atomic->boundingSphere.center.x, c.expected.center.x);
    EXPECT_FLOAT_EQ(atomic->boundingSphere.center.y, c.expected.center.y);
    EXPECT_FLOAT_EQ(atomic->boundingSphere.center.z, c.expected.center.z);
    EXPECT_FLOAT_EQ(atomic->boundingSphere.radius, c.expected.radius);
    EXPECT_EQ(atomic->interpolator.flags & INTERPOLATOR_DIRTYSPHERE, 0);
    EXPECT_EQ(atomic->object.privateFlags & ATOMIC_WORLDBOUNDDIRTY, ATOMIC_WORLDBOUNDDIRTY);
  }
  // Without the flag the sphere stays.
  atomic->interpolator.startMorphTarget = 0;
  atomic->interpolator.endMorphTarget = 0;
  baclump_AtomicSync(atomic.get());
  EXPECT_FLOAT_EQ(atomic->boundingSphere.radius, 1.0f);
}

TEST_F(ClumpTest, WorldSphereFollowsTheFrame) {
  auto geometry = owned(sphereGeometry({{1, 0, 0}, 2.0f}));
  auto frame = owned(baframe_Create());
  auto atomic = owned(atomicOn(nullptr, frame.get(), geometry.get()));
  geometry.reset();
  atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYSPHERE;

  // Scale (1, 2, 1) followed by translation (0, 0, 5) moves centre (1, 0, 0) to (1, 0, 5). The
  // radius 2 is multiplied by the largest scale factor, 2, giving 4.
  const V3d scale = {1, 2, 1};
  const V3d at = {0, 0, 5};
  baframe_Scale(frame.get(), &scale, COMBINE_REPLACE);
  baframe_Translate(frame.get(), &at, COMBINE_POSTCONCAT);
  basync_SyncDirtyFrames();
  const Sphere* world = baclump_GetAtomicWorldBoundingSphere(atomic.get());
  EXPECT_FLOAT_EQ(world->radius, 4.0f) << "scaled 2 on one axis";
  EXPECT_FLOAT_EQ(world->center.x, 1.0f);
  EXPECT_FLOAT_EQ(world->center.z, 5.0f);
  EXPECT_EQ(atomic->object.privateFlags & ATOMIC_WORLDBOUNDDIRTY, 0);

  // Cached while nothing changes.
  atomic->worldBoundingSphere.radius = 99.0f;
  EXPECT_FLOAT_EQ(baclump_GetAtomicWorldBoundingSphere(atomic.get())->radius, 99.0f);

  // A 90° turn about z takes centre (1, 0, 0) to about (0, 1, 0). With the matrix flagged normal
  // and orthogonal the radius stays 2.
  const V3d axis = {0, 0, 1};
  baframe_Rotate(frame.get(), &axis, 90.0f, COMBINE_REPLACE);
  frame->modelling.flags |= MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  basync_SyncDirtyFrames();
  world = baclump_GetAtomicWorldBoundingSphere(atomic.get());
  EXPECT_FLOAT_EQ(world->radius, 2.0f) << "a rotation flagged orthonormal keeps it";
  EXPECT_NEAR(world->center.y, 1.0f, 1e-5f);
}

TEST_F(ClumpTest, SetAtomicGeometry) {
  auto a = owned(sphereGeometry({{1, 2, 3}, 4.0f}));
  auto b = owned(sphereGeometry({{5, 6, 7}, 8.0f}));
  auto atomic = owned(atomicOn(nullptr, nullptr, a.get()));
  // The test holds one reference and the atomic takes another.
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(baclump_SetAtomicGeometry(atomic.get(), a.get(), 0), atomic.get());
  EXPECT_EQ(a->refCount, 2) << "the same geometry changes no count";
  EXPECT_FLOAT_EQ(atomic->boundingSphere.radius, 4.0f);

  // Switching geometry drops a reference on a and takes one on b.
  baclump_SetAtomicGeometry(atomic.get(), b.get(), 0x01);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 2);
  EXPECT_FLOAT_EQ(atomic->boundingSphere.radius, 4.0f) << "flag 0x01 keeps the sphere";
  // With flag 0 the sphere is copied from a again, so the centre's y returns to 2.
  baclump_SetAtomicGeometry(atomic.get(), a.get(), 0);
  EXPECT_FLOAT_EQ(atomic->boundingSphere.center.y, 2.0f);
  // Clearing the geometry releases the atomic's reference, which leaves only the test's.
  baclump_SetAtomicGeometry(atomic.get(), nullptr, 0);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(atomic->geometry, nullptr);
}

TEST_F(ClumpTest, CloneSharesGeometriesAndLeavesLightsAndCameras) {
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  Frame* child = baframe_Create();
  const V3d at = {3, 0, 0};
  baframe_Translate(child, &at, COMBINE_REPLACE);
  baframe_AddChild(root, child);
  baclump_SetFrame(clump.get(), root);
  auto g1 = owned(sphereGeometry({{0, 0, 0}, 1.0f}));
  auto g2 = owned(sphereGeometry({{0, 0, 0}, 2.0f}));
  Atomic* first = atomicOn(clump.get(), root, g1.get());
  Atomic* second = atomicOn(clump.get(), child, g2.get());
  // The flags are set to exactly `ATOMIC_RENDER` so the clone's copy of them can be checked.
  second->object.flags = ATOMIC_RENDER;
  Light* light = balight_Create(LIGHT_POINT);
  balight_SetFrame(light, child);
  baclump_AddLight(clump.get(), light);
  RenderCamera* camera = bacamera_Create();
  baclump_AddCamera(clump.get(), camera);

  auto copy = owned(baclump_Clone(clump.get()));
  ASSERT_NE(copy, nullptr);
  // Three holders each: the test, the source atomic and the cloned atomic.
  EXPECT_EQ(g1->refCount, 3);
  EXPECT_EQ(g2->refCount, 3);
  EXPECT_EQ(baclump_CountLights(copy.get()), 0);
  EXPECT_EQ(baclump_CountCameras(copy.get()), 0);
  ASSERT_NE(baclump_GetFrame(copy.get()), nullptr);
  EXPECT_NE(baclump_GetFrame(copy.get()), root);
  EXPECT_EQ(root->root, root) << "the source hierarchy's roots are restored";
  EXPECT_EQ(child->root, root);
  const std::vector<Atomic*> copies = atomicsOf(copy.get());
  ASSERT_EQ(copies.size(), 2u);
  // The source walks second, first; the clone lists them the other way round.
  EXPECT_EQ(copies[0]->geometry, g1.get());
  EXPECT_EQ(copies[0]->object.frame, baclump_GetFrame(copy.get()));
  EXPECT_EQ(copies[1]->geometry, g2.get());
  EXPECT_EQ(copies[1]->object.flags, ATOMIC_RENDER);
  ASSERT_NE(copies[1]->object.frame, nullptr);
  EXPECT_EQ(copies[1]->object.frame->parent, baclump_GetFrame(copy.get()));
  // The clone's child frame keeps the source child's translation of 3 along x.
  EXPECT_FLOAT_EQ(baframe_GetLTM(copies[1]->object.frame)->pos.x, 3.0f);
  EXPECT_EQ(copies[1]->clump, copy.get());
  copy.reset();
  // Destroying the clone releases only its own references.
  EXPECT_EQ(g1->refCount, 2);
  g1.reset();
  g2.reset();
  (void)first;
}

TEST_F(ClumpTest, CloneOfAnAtomicWithoutAFrameFails) {
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  atomicOn(clump.get(), root, nullptr);
  // This second atomic has no frame, which is what makes the clone fail.
  atomicOn(clump.get(), nullptr, nullptr);
  EXPECT_EQ(baclump_Clone(clump.get()), nullptr);
  const ErrorRecord error = takeError();
  EXPECT_EQ(error.pluginID, PLUGIN_ID_WORLD);
  EXPECT_EQ(error.errorCode, 5);
  EXPECT_EQ(root->root, root);
  EXPECT_EQ(clumpCounts.alive(), 1) << "the partial clone is destroyed";
  // Only the two source atomics remain, so the copies made before the failure were destroyed as
  // well.
  EXPECT_EQ(atomicCounts.alive(), 2);
}

TEST_F(ClumpTest, LightsAndCamerasThroughTheTie) {
  auto clump = owned(baclump_Create());
  auto a = owned(balight_Create(LIGHT_POINT));
  auto b = owned(balight_Create(LIGHT_SPOT));
  RenderCamera* camera = bacamera_Create();
  EXPECT_EQ(baclump_GetLightClump(a.get()), nullptr);
  EXPECT_EQ(baclump_AddLight(clump.get(), a.get()), clump.get());
  EXPECT_EQ(baclump_AddLight(clump.get(), b.get()), clump.get());
  EXPECT_EQ(baclump_AddCamera(clump.get(), camera), clump.get());
  EXPECT_EQ(baclump_GetLightClump(a.get()), clump.get());
  EXPECT_EQ(baclump_GetCameraClump(camera), clump.get());
  EXPECT_EQ(baclump_CountLights(clump.get()), 2);
  std::vector<Light*> walked;
  baclump_ForAllLights(
      clump.get(),
      [](Light* light, void* data) {
        static_cast<std::vector<Light*>*>(data)->push_back(light);
        return light;
      },
      &walked);
  // Lights, like atomics, are walked most recently added first.
  EXPECT_EQ(walked, (std::vector<Light*>{b.get(), a.get()}));

  EXPECT_EQ(baclump_RemoveLight(clump.get(), a.get()), clump.get());
  EXPECT_EQ(baclump_GetLightClump(a.get()), nullptr);
  EXPECT_EQ(baclump_CountLights(clump.get()), 1);
  // a was already removed from the clump, so this reset frees a light that is in no clump.
  a.reset();
  // A light destroyed while still in the clump leaves its list.
  b.reset();
  EXPECT_EQ(baclump_CountLights(clump.get()), 0);
  EXPECT_EQ(baclump_RemoveCamera(clump.get(), camera), clump.get());
  EXPECT_EQ(baclump_CountCameras(clump.get()), 0);
  // The camera is added back and never destroyed by the test; the zero count below proves the
  // clump's destruction freed it.
  baclump_AddCamera(clump.get(), camera);
  clump.reset();
  EXPECT_EQ(cameraCounts.alive(), 0) << "the clump destroys its cameras";
}

TEST_F(ClumpTest, SpaceClump) {
  const V3d at = {4, 5, 6};
  // The clump gets a single atomic whose geometry is referenced only by that atomic and whose
  // frame is the clump's frame.
  auto clump = owned(baclump_CreateSpaceClump(&at, 2.5f));
  ASSERT_NE(clump, nullptr);
  ASSERT_EQ(baclump_CountAtomics(clump.get()), 1);
  Atomic* atomic = atomicsOf(clump.get())[0];
  ASSERT_NE(atomic->geometry, nullptr);
  EXPECT_EQ(atomic->geometry->refCount, 1);
  EXPECT_EQ(atomic->object.frame, baclump_GetFrame(clump.get()));
  const Sphere* world = baclump_GetAtomicWorldBoundingSphere(atomic);
  // The world sphere has the requested radius and is centred on the given point.
  EXPECT_FLOAT_EQ(world->radius, 2.5f);
  EXPECT_FLOAT_EQ(world->center.y, 5.0f);
}

TEST_F(ClumpTest, InstanceAtomic) {
  auto geometry = owned(sphereGeometry({{0, 0, 0}, 1.0f}));
  auto atomic = owned(atomicOn(nullptr, nullptr, geometry.get()));
  rendered.clear();
  failingAtomic = nullptr;
  atomic->renderCallBack = recordRender;
  EXPECT_EQ(baclump_InstanceAtomic(atomic.get()), 0) << "shared with this test";
  geometry.reset();
  // Once the test's reference is gone, instancing succeeds and calls the render callback once to
  // do it.
  EXPECT_EQ(baclump_InstanceAtomic(atomic.get()), 1);
  EXPECT_EQ(rendered.size(), 1u);
  EXPECT_NE(atomic->geometry->flags & GEOMETRY_NATIVE, 0u);
  EXPECT_EQ(atomic->geometry->flags & 0x02000000u, 0u);
  // A geometry that is already native is not instanced again, so the call succeeds without
  // rendering.
  EXPECT_EQ(baclump_InstanceAtomic(atomic.get()), 1);
  EXPECT_EQ(rendered.size(), 1u) << "already native";
}

// The engine runs Init, attach, plugin registration, Open and Start, and later Stop, Close and
// Term. Term must leave every counted kind of object at zero.
TEST(ClumpModule, EngineCloseDestroysClumpsStillAlive) {
  RecordingDriver driver;
  int window = 0;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
  ASSERT_TRUE(ModelwriterAttach());
  RegisterCountingPlugins();
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  // The built models are kept alive deliberately, so that engine close has clumps and atomics to
  // destroy.
  for (const ModelwriterModel& model : modelwriterModels) ASSERT_NE(model.build(), nullptr) << model.file;
  // This atomic belongs to no clump, so closing the engine has to free it separately from any
  // clump.
  atomicOn(nullptr, nullptr, nullptr);  // an atomic of no clump
  EXPECT_GT(atomicCounts.alive(), 3);
  EXPECT_EQ(badevice_EngineStop(), 1);
  EXPECT_EQ(badevice_EngineClose(), 1);
  EXPECT_EQ(badevice_EngineTerm(), 1);
  EXPECT_EQ(atomicCounts.alive(), 0);
  EXPECT_EQ(clumpCounts.alive(), 0);
  EXPECT_EQ(lightCounts.alive(), 0);
  EXPECT_EQ(cameraCounts.alive(), 0);
  EXPECT_EQ(geometryCounts.alive(), 0);
  takeError();
}

}  // namespace
