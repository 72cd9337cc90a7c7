// The simulation object base: the collision and attraction lists, the classification against the
// water and the height band, the draw lists an object queues itself on, and the draw callback.
#include "game/world/object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/sim/fishpopulation.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/shape.h"
#include "game/world/callrecord.h"

namespace {

// The lists, the band, the lake and the frame's objects as each test found them: empty.
class ObjectTest : public ::testing::Test {
 protected:
  // Water at 0 and the band from 0 down to -10.
  void SetUp() override {
    lake.waterLevel = 0.0f;
    TheLake = &lake;
    SetObjectHeightBand(nullptr, 0.0f, -10.0f);
  }
  void TearDown() override {
    // Resets the band, the lake, the frame's objects, both draw lists and the call log, so that no
    // test sees another's leftovers.
    ObjectHeightBand = HeightBand{};
    TheLake = nullptr;
    FrameObjects.Clear();
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
    CallLog = {};
  }
  // An object without a model whose sphere is centred at (x, y, 0) with that radius.
  static std::unique_ptr<Object> Sphere(float y, float radius, uint32_t extraFlags = 0) {
    // A model-less object whose node position and radius are set directly; extraFlags are added to
    // the default flags.
    auto object = std::make_unique<Object>();
    object->shape->position = {0.0f, y, 0.0f};
    object->shape->radius = radius;
    object->flags |= extraFlags;
    return object;
  }
  // A linear scan for an entry whose index is the object's slot in FrameObjects; each test has one
  // object, at slot 0.
  static bool InList(const TBArray<DrawEntry>& list, int32_t index) {
    for (int32_t i = 0; i < list.count; ++i)
      if (list[i].index == index) return true;
    return false;
  }
  template <typename T>
  static int CountLinked() {
    int n = 0;
    // Walks the per-type list from its static head through next.
    for (LinkList<T>* node = LinkList<T>::head; node != nullptr; node = node->next) ++n;
    return n;
  }

  Lake lake;
  Camera camera{0, 0, 0, false};  // no engine: no frustum, the node position
};

}  // namespace

TEST_F(ObjectTest, ANewObjectIsInNeitherListAndLinkingTwiceLeavesItOnce) {
  Object a, b;
  EXPECT_EQ(CountLinked<CollisionStructure>(), 0);
  EXPECT_EQ(CountLinked<AttractionStructure>(), 0);
  // A second Link of the same node must not add it again.
  a.CollisionStructure::Link();
  a.CollisionStructure::Link();
  b.CollisionStructure::Link();
  a.AttractionStructure::Link();
  EXPECT_EQ(CountLinked<CollisionStructure>(), 2);
  EXPECT_EQ(CountLinked<AttractionStructure>(), 1);
  // New nodes go to the front.
  EXPECT_EQ(LinkList<CollisionStructure>::head->owner, static_cast<CollisionStructure*>(&b));
  EXPECT_EQ(LinkList<AttractionStructure>::head->owner, static_cast<AttractionStructure*>(&a));
  a.CollisionStructure::Unlink();
  EXPECT_EQ(CountLinked<CollisionStructure>(), 1);
  // Unlinking an unlinked node does nothing.
  a.CollisionStructure::Unlink();
  b.AttractionStructure::Unlink();
  EXPECT_EQ(CountLinked<CollisionStructure>(), 1);
  EXPECT_EQ(CountLinked<AttractionStructure>(), 1);
  b.CollisionStructure::Unlink();
  a.AttractionStructure::Unlink();
  EXPECT_EQ(LinkList<CollisionStructure>::head, nullptr);
  EXPECT_EQ(LinkList<AttractionStructure>::head, nullptr);
}

// Leaving the inner scope destroys gone, which must take it off both lists and leave only kept.
TEST_F(ObjectTest, ADestroyedObjectLeavesBothLists) {
  Object kept;
  kept.CollisionStructure::Link();
  {
    Object gone;
    gone.CollisionStructure::Link();
    gone.AttractionStructure::Link();
    kept.AttractionStructure::Link();
  }
  EXPECT_EQ(CountLinked<CollisionStructure>(), 1);
  EXPECT_EQ(CountLinked<AttractionStructure>(), 1);
  EXPECT_EQ(LinkList<CollisionStructure>::head->owner, static_cast<CollisionStructure*>(&kept));
  kept.CollisionStructure::Unlink();
  kept.AttractionStructure::Unlink();
}

// The fish's target is found through the attraction list, but only unlinking the collision node
// clears it. That clearing happens only while the node is linked, and it also nulls the target's
// structure pointer.
TEST_F(ObjectTest, TheCollisionUnlinkClearsTheFishTargetsFirstAndOnlyWhenLinked) {
  FishPopulation population;
  ThePopulation = &population;
  Object a;
  auto* fish = new Fish;
  population.fish.Append(fish);  // the population deletes it
  a.AttractionStructure::Link();
  fish->SetTarget(static_cast<AttractionStructure*>(&a));  // found through the attraction list
  ASSERT_TRUE(fish->target.has);
  a.CollisionStructure::Unlink();
  EXPECT_TRUE(fish->target.has) << "an unlinked node clears nothing";
  a.CollisionStructure::Link();
  a.AttractionStructure::Unlink();
  EXPECT_TRUE(fish->target.has) << "the attraction list clears nothing";
  a.CollisionStructure::Unlink();
  EXPECT_FALSE(fish->target.has) << "the collision unlink names the same object";
  EXPECT_EQ(fish->target.structure, nullptr);
  EXPECT_EQ(LinkList<CollisionStructure>::head, nullptr);
  ThePopulation = nullptr;
}

TEST_F(ObjectTest, WalkersSkipStructuresLeftOutOfTheWalks) {
  Object a, b, c;
  for (Object* o : {&a, &b, &c}) {
    o->CollisionStructure::Link();
    o->AttractionStructure::Link();
  }
  // OBJECT_NO_WALKS keeps b out of both walks, so each walk sees a and c only.
  b.flags |= OBJECT_NO_WALKS;
  struct Seen {
    int count = 0;
    const void* first = nullptr;
  };
  Seen collision, attraction;
  ForAllCollisionStructures([](CollisionStructure* s, void* data) {
    auto* seen = static_cast<Seen*>(data);
    if (seen->count++ == 0) seen->first = static_cast<Object*>(s);
    return true;
  }, &collision);
  ForAllAttractionStructures([](AttractionStructure* s, void* data) {
    auto* seen = static_cast<Seen*>(data);
    if (seen->count++ == 0) seen->first = static_cast<Object*>(s);
    return true;
  }, &attraction);
  EXPECT_EQ(collision.count, 2);
  EXPECT_EQ(attraction.count, 2);
  // c was linked last, so it is visited first. Casting each base pointer back to Object must give
  // the same &c.
  EXPECT_EQ(collision.first, &c);
  EXPECT_EQ(attraction.first, &c) << "a call through the second table reaches the same object";
  for (Object* o : {&a, &b, &c}) {
    o->CollisionStructure::Unlink();
    o->AttractionStructure::Unlink();
  }
}

// Examples: y 5, radius 1 spans 4 to 6, above both the water and the band's top at 0. y 1 spans 0
// to 2, and that touch from above sets no bits. y -20 spans -21 to -19, wholly below -10.
// OBJECT_ON_SURFACE at -5 classifies as above both.
TEST_F(ObjectTest, TheClassificationPicksTheBitsAndTheDrawLists) {
  // Water at 0, the band from 0 down to -10; a model-less sphere at height y.
  const struct {
    const char* what;
    float y, radius;
    uint32_t extra;
    uint32_t expected;  // of the band and surface bits
    bool above, below;  // the lists it is queued on
  } cases[] = {
      {"wholly above", 5.0f, 1.0f, 0, OBJECT_ABOVE_BAND | OBJECT_ABOVE_SURFACE, true, false},
      {"touching from above", 1.0f, 1.0f, 0, 0, false, true},
      {"crossing", 0.0f, 1.0f, 0, OBJECT_CROSSES_SURFACE, true, true},
      {"in the band", -5.0f, 1.0f, 0, 0, false, true},
      {"below the band", -20.0f, 1.0f, 0, OBJECT_BELOW_BAND, false, true},
      {"on the surface", -5.0f, 1.0f, OBJECT_ON_SURFACE, OBJECT_ABOVE_BAND | OBJECT_ABOVE_SURFACE, true, false},
  };
  const uint32_t classBits = OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND | OBJECT_CROSSES_SURFACE | OBJECT_ABOVE_SURFACE;
  for (const auto& c : cases) {
    // OBJECT_MOVING and OBJECT_DIRTY make Render reclassify the object, and OBJECT_DIRTY must be
    // cleared afterwards.
    auto object = Sphere(c.y, c.radius, c.extra | OBJECT_MOVING | OBJECT_DIRTY);
    FrameObjects.Clear();
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
    object->Render(&camera);
    EXPECT_EQ(object->flags & classBits, c.expected) << c.what;
    EXPECT_FALSE(object->flags & OBJECT_DIRTY) << c.what;
    ASSERT_EQ(FrameObjects.count, 1) << c.what;
    EXPECT_EQ(InList(AboveSurfaceDrawList, 0), c.above) << c.what;
    EXPECT_EQ(InList(BelowSurfaceDrawList, 0), c.below) << c.what;
  }
}

// The sphere spans 0.85 to 0.95, under the water at 1.0. With OBJECT_ON_SURFACE its lower edge
// goes 0.01 above the higher of the water and the band's top (0), so it classifies as above the
// surface.
TEST_F(ObjectTest, OnTheSurfaceTheLowerEdgeSitsJustAboveTheHigherOfWaterAndBandTop) {
  // The water above the band's top: the edge is 0.01 over the water.
  lake.waterLevel = 1.0f;
  auto object = Sphere(0.9f, 0.05f, OBJECT_ON_SURFACE);
  object->UpdateBounds();
  EXPECT_TRUE(object->flags & OBJECT_ABOVE_SURFACE);
  // Without the flag the same sphere lies under the water.
  object->flags &= ~OBJECT_ON_SURFACE;
  object->UpdateBounds();
  EXPECT_FALSE(object->flags & OBJECT_ABOVE_SURFACE);
}

// At y -20 a still object keeps its default above flags and is queued above the surface.
// OBJECT_DIRTY alone changes nothing; OBJECT_DIRTY with OBJECT_MOVING reclassifies it below the
// band.
TEST_F(ObjectTest, AStillObjectKeepsItsClassificationUntilItIsDirtyAndMoving) {
  auto object = Sphere(-20.0f, 1.0f, 0);
  object->Render(&camera);
  EXPECT_EQ(object->flags & (OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND), OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND)
      << "the default flags stand";
  EXPECT_TRUE(InList(AboveSurfaceDrawList, 0));
  object->flags |= OBJECT_DIRTY;
  object->Render(&camera);
  EXPECT_TRUE(object->flags & OBJECT_ABOVE_SURFACE) << "dirty but not moving";
  object->flags |= OBJECT_MOVING;
  object->Render(&camera);
  EXPECT_TRUE(object->flags & OBJECT_BELOW_BAND);
}

// The camera is at (3, 0, 0) and the sphere at (0, 4, 0), so the key is 3² + 4² = 25 and not the
// distance 5.
TEST_F(ObjectTest, TheDrawKeyIsTheSquaredDistanceFromTheCamera) {
  camera.position = {3.0f, 0.0f, 0.0f};
  auto object = Sphere(4.0f, 1.0f, OBJECT_MOVING | OBJECT_DIRTY);
  object->Render(&camera);
  ASSERT_EQ(AboveSurfaceDrawList.count, 1);
  EXPECT_FLOAT_EQ(AboveSurfaceDrawList[0].key, 25.0f);
  EXPECT_EQ(AboveSurfaceDrawList[0].callback, &Object::Draw);
}

TEST_F(ObjectTest, DefaultFlagsAreAboveTheSurfaceAndTheBand) {
  Object object;
  EXPECT_EQ(object.flags, OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND);
  object.flags |= OBJECT_CROSSES_SURFACE | OBJECT_BELOW_BAND | OBJECT_BILLBOARD;
  // SetDefaultFlags clears the surface and band bits back to the defaults but keeps
  // OBJECT_BILLBOARD.
  object.SetDefaultFlags();
  EXPECT_EQ(object.flags, OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND | OBJECT_BILLBOARD);
  EXPECT_EQ(object.GetReserved(), 0);
}
