// The fixed lake objects: the builder's ".fob" and ".shp", cell creation and placement, the cell
// cache with its links and eviction, the size classes, the render step's hiding, the writers and
// hostile grid files.
#include "game/world/fixedobjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/world/drawlist.h"
#include "game/world/object.h"
#include "game/world/objects_fixture.h"
#include "game/world/shape.h"

namespace {

class FixedObjectsTest : public LakeObjectsTest {
 protected:
  // Assigning a new manager to `fixed` destroys the one held before, so cells, records or objects
  // taken from the earlier manager must not be used after another Make or LoadGrid.
  FixedObjectManager* Make() {
    fixed = std::make_unique<FixedObjectManager>(terrain.get(), params.waterLevel);
    return fixed.get();
  }
  // A grid of these cells written through the builder and loaded.
  FixedObjectManager* LoadGrid(const std::vector<std::string>& names, const std::vector<FixedGridCell>& cells) {
    // The header's cell size of 80 is what NameCell and the object positions in these tests
    // assume, so cell (1, 1) covers x and z from 80 to 160.
    WriteFile(Base("Test.fob"), FixedGridBytes(FOB_VERSION, 80, names, cells));
    Make();
    // EXPECT rather than ASSERT because the helper returns a value; a failed load is recorded and
    // the caller goes on with an empty manager.
    EXPECT_TRUE(fixed->Load(Base("Test.fob").c_str()));
    return fixed.get();
  }
  static FixedGridCell Cell(uint32_t x, uint32_t z, std::vector<FixedObjectSpec> objects, std::vector<uint32_t> links = {}) {
    FixedGridCell cell;
    // z goes in the high 16 bits and x in the low 16, so cell (2, 1) has key 0x00010002, the form
    // the tests pass to FindRecord.
    cell.key = (z << 16) | x;
    cell.objects = std::move(objects);
    // Links past FOB_LINKS are dropped, and slots not given keep whatever FixedGridCell's default
    // construction left in them.
    for (size_t i = 0; i < links.size() && i < FOB_LINKS; ++i) cell.links[i] = links[i];
    return cell;
  }
  static FixedObjectSpec At(uint16_t name, float x, float z, uint32_t flags = 0, float offset = 0.0f, uint8_t sizeClass = 1) {
    FixedObjectSpec s;
    s.nameIndex = name;
    s.position[0] = x;
    s.position[1] = -99.0f;  // replaced at placement
    s.position[2] = z;
    // Fixed rotation and scale let the creation test check that the file's values reach the placed
    // shape: 20 about y and 1.5 on x.
    s.rotation[1] = 20.0f;
    s.scale[0] = 1.5f;
    s.heightOffset = offset;
    // Class 1 by default; the size-class test passes 0 and 3 to see which class bytes the triangle
    // count decides over.
    s.sizeClass = sizeClass;
    s.flags = flags;
    return s;
  }
  // The camera's one terrain box over cell (x, z).
  static void NameCell(Camera& cam, uint32_t x, uint32_t z) {
    const float w = 80.0f;
    // One box covering exactly one 80-unit cell, 50 high; the render tests append it again before
    // every Render.
    cam.sectors.Append(SectorBox{{x * w, 0.0f, z * w}, {(x + 1) * w, 50.0f, (z + 1) * w}});
  }
  bool Visible(Object* object) const {
    // A linear search of the static list the most recent Render filled, so the answer always
    // refers to the last frame.
    for (int32_t i = 0; i < FixedObjectManager::VisibleObjects.count; ++i)
      if (FixedObjectManager::VisibleObjects.data[i] == object) return true;
    return false;
  }
  void TearDown() override {
    // The manager is destroyed before the base fixture's teardown, so its objects leave the static
    // lists while the terrain it was made over still exists.
    fixed.reset();
    LakeObjectsTest::TearDown();
  }

  // The manager under test; empty until Make or LoadGrid runs.
  OwnedFixed fixed;
};

TEST_F(FixedObjectsTest, TheBuildersThreeCellGridReadsItsNamesAndRecords) {
  const LakeFixedObjects built = BuildLakeFixedObjects(params);
  Make();
  // The builder's grid file, written by BuildLakeFixedObjects above under the fixture's base name.
  ASSERT_TRUE(fixed->Load(Base(".fob").c_str()));
  EXPECT_EQ(fixed->version, FOB_VERSION);
  EXPECT_EQ(fixed->cellSize, 80);
  EXPECT_EQ(fixed->legacy, 0);
  EXPECT_EQ(fixed->names, built.names);
  ASSERT_EQ(fixed->records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const FixedObjectRecord& r = fixed->records[i];
    EXPECT_EQ(r.key, built.cells[i].key) << i;
    EXPECT_EQ(r.objectCount, built.cells[i].objects.size()) << i;
    EXPECT_EQ(r.complexity, built.cells[i].complexity) << i;
    EXPECT_TRUE(std::equal(std::begin(r.links), std::end(r.links), std::begin(built.cells[i].links))) << i;
    EXPECT_EQ(r.created, 0) << i;
    EXPECT_EQ(fixed->FindRecord(r.key), &r);
  }
  // x and z both 0x7FFF by the key layout Cell uses; no record has it, so the lookup gives null
  // rather than a neighbour.
  EXPECT_EQ(fixed->FindRecord(0x7FFF7FFF), nullptr);
  EXPECT_EQ(fixed->FindName("POST01.DFF"), 1);
  // A span of 3 cells each way needs 3 x 3 = 9 entries.
  EXPECT_EQ(fixed->GetCacheSize(120.0f), 9);  // 2 x 120 / 80 = 3
  EXPECT_EQ(fixed->GetCacheSize(100.0f), 9);  // 2.5 rounds up
}

TEST_F(FixedObjectsTest, CreatedObjectsTakeTheirKindHeightAndSurfaceFlagFromTheFile) {
  const std::vector<uint8_t> post = ReadFile("models/post01.dff");
  // The same model under a name beginning "3D"; the case with name index 1 expects such a name to
  // set OBJECT_ON_SURFACE.
  WriteFile("models/3Dpost.dff", post);
  const float x = 100.0f, z = 100.0f;
  // The ground height is the base the offset is added to, unless a water flag makes the water
  // level the base.
  const float ground = terrain->GetHeight2D(x, z);
  struct Case {
    const char* what;
    uint16_t name;
    uint32_t flags;
    float offset;
    bool floating;
    float height;
    bool onSurface;
  };
  // FIXED_AT_WATER moves the base to the water level, and FIXED_FLOATING with it also makes the
  // object a FloatingObject at that level.
  const Case cases[] = {
      {"on the ground", 0, 0, 0.5f, false, ground + 0.5f, false},
      {"at the water (0x2)", 0, FIXED_AT_WATER, -0.25f, false, params.waterLevel - 0.25f, false},
      {"floating (0x4)", 0, FIXED_FLOATING | FIXED_AT_WATER, 0.0f, true, params.waterLevel, false},
      {"a 3D name", 1, 0, 0.0f, false, ground, true},
  };
  for (const Case& c : cases) {
    // Each case loads afresh, so the manager and objects of the case before are destroyed first.
    LoadGrid({"post01.dff", "3Dpost.dff"}, {Cell(1, 1, {At(c.name, x, z, c.flags, c.offset)})});
    FixedCell* cell = fixed->RequestCell(1, 1, true);
    ASSERT_NE(cell, nullptr) << c.what;
    ASSERT_EQ(cell->record->instances.size(), 1u) << c.what;
    Object* object = cell->record->instances[0].object;
    EXPECT_EQ(dynamic_cast<FloatingObject*>(object) != nullptr, c.floating) << c.what;
    EXPECT_NEAR(object->shape->position.y, c.height, 1e-4f) << c.what;
    EXPECT_FLOAT_EQ(object->shape->position.x, x) << c.what;
    EXPECT_FLOAT_EQ(object->shape->rotation.y, 20.0f) << c.what;
    EXPECT_FLOAT_EQ(object->shape->scale.x, 1.5f) << c.what;
    EXPECT_EQ((object->flags & OBJECT_ON_SURFACE) != 0, c.onSurface) << c.what;
    // `created` counts creations of the record; one request makes it 1.
    EXPECT_EQ(cell->record->created, 1) << c.what;
  }
}

TEST_F(FixedObjectsTest, CellsJoinTheCollisionAndAttractionListsByTheirFlags) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 90, 90, FIXED_ATTRACTS), At(0, 95, 95, FIXED_NO_COLLISION)})});
  FixedCell* cell = fixed->RequestCell(1, 1, false);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->record->instances.size(), 2u);
  Object* attracts = cell->record->instances[0].object;
  Object* loose = cell->record->instances[1].object;
  // FIXED_ATTRACTS puts the object on both lists, while FIXED_NO_COLLISION leaves the other object
  // off both.
  EXPECT_TRUE(attracts->LinkList<CollisionStructure>::Linked());
  EXPECT_TRUE(attracts->LinkList<AttractionStructure>::Linked());
  EXPECT_FALSE(loose->LinkList<CollisionStructure>::Linked());
  EXPECT_FALSE(loose->LinkList<AttractionStructure>::Linked());
  fixed->ClearCache();
  // A null head means no object of any manager is linked, so this also shows no object of an
  // earlier case was left behind.
  EXPECT_EQ(LinkList<CollisionStructure>::head, nullptr) << "evicted objects leave the lists";
  EXPECT_EQ(LinkList<AttractionStructure>::head, nullptr);
}

TEST_F(FixedObjectsTest, ACameraBoxOneCellWideRequestsThatCellAndTwoBoxesCreateItOnce) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100)}), Cell(2, 1, {At(0, 170, 100)})});
  fixed->SetCacheCapacity(4);
  // Detail level 9 is used wherever every size class should be drawn.
  fixed->SetDetailLevel(9);
  Camera* cam = MakeCamera({100.0f, 40.0f, 100.0f});
  NameCell(*cam, 1, 1);
  // stampCounter is static and earlier tests move it, so only the difference across the two
  // renders is checked.
  const uint32_t stamps = FixedObjectManager::stampCounter;
  fixed->Render(cam);
  ASSERT_EQ(fixed->cache.size(), 1u);
  EXPECT_EQ(fixed->cache[0].x, 1u);
  EXPECT_EQ(fixed->cache[0].z, 1u);
  // Cell (2, 1) lies outside the camera's one box, so it is never created.
  EXPECT_EQ(fixed->FindRecord(0x00010002)->created, 0) << "the cell beside it stays";
  Object* first = fixed->cache[0].cell->record->instances.at(0).object;
  NameCell(*cam, 1, 1);
  fixed->Render(cam);
  EXPECT_EQ(fixed->cache.size(), 1u);
  // Two renders over the same box created the cell once; the second found it in the cache.
  EXPECT_EQ(FixedObjectManager::stampCounter, stamps + 1) << "created once";
  EXPECT_EQ(fixed->cache[0].cell->record->instances.at(0).object, first);
  EXPECT_TRUE(Visible(first));
}

TEST_F(FixedObjectsTest, AFullCacheReplacesTheEntryFilledEarliestEvenOneInView) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100)}), Cell(2, 1, {At(0, 170, 100)}), Cell(1, 2, {At(0, 100, 170)})});
  fixed->SetCacheCapacity(2);
  Camera* cam = MakeCamera({100.0f, 40.0f, 100.0f});
  NameCell(*cam, 1, 1);
  // Fill order is (1, 1), then (2, 1), then (1, 2); with room for two, the third request must push
  // one out.
  fixed->Render(cam);  // (1, 1) first, in view
  ASSERT_NE(fixed->RequestCell(2, 1, true), nullptr);
  ASSERT_NE(fixed->RequestCell(1, 2, true), nullptr);
  ASSERT_EQ(fixed->cache.size(), 2u);
  for (const FixedCacheEntry& e : fixed->cache) EXPECT_FALSE(e.x == 1 && e.z == 1) << "the earliest entry left";
  // An evicted cell's record goes back to not created with no instances, so a later request builds
  // it anew.
  EXPECT_EQ(fixed->FindRecord(0x00010001)->created, 0);
  EXPECT_TRUE(fixed->FindRecord(0x00010001)->instances.empty());
  // Shrinking the capacity trims from the earliest end, leaving (1, 2), the last filled.
  fixed->SetCacheCapacity(1);
  ASSERT_EQ(fixed->cache.size(), 1u);
  EXPECT_EQ(fixed->cache[0].z, 2u) << "trimming keeps the latest";
}

TEST_F(FixedObjectsTest, LinksStopAtTheFirstZeroAndAreFollowedOneLevelDeep) {
  // (1,1) links (2,1), then 0, then (3,1); (2,1) links (1,2).
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100)}, {0x00010002, 0, 0x00010003}),
                            Cell(2, 1, {At(0, 170, 100)}, {0x00020001}), Cell(3, 1, {At(0, 250, 100)}),
                            Cell(1, 2, {At(0, 100, 170)})});
  fixed->SetCacheCapacity(8);
  // (1, 1) lists (2, 1), then a zero that ends its list before (3, 1); (2, 1)'s own link to (1, 2)
  // is not followed.
  ASSERT_NE(fixed->RequestCell(1, 1, true), nullptr);
  EXPECT_EQ(fixed->FindRecord(0x00010001)->created, 1);
  EXPECT_EQ(fixed->FindRecord(0x00010002)->created, 1) << "the first link";
  EXPECT_EQ(fixed->FindRecord(0x00010003)->created, 0) << "after the zero";
  EXPECT_EQ(fixed->FindRecord(0x00020001)->created, 0) << "a link's link";
  // The requested cell and its one followed link, both marked in view.
  EXPECT_EQ(fixed->cache.size(), 2u);
  for (const FixedCacheEntry& e : fixed->cache) EXPECT_EQ(e.inView, 1);
}

TEST_F(FixedObjectsTest, AMissingRecordGivesNullEveryFrame) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100)})});
  // Three frames in a row: a failed lookup is not cached as an entry, so each frame asks again and
  // gets null again.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(fixed->RequestCell(3, 3, true), nullptr) << frame;
    EXPECT_EQ(fixed->CreateCell(3, 3), nullptr) << frame;
  }
  EXPECT_TRUE(fixed->cache.empty());
}

TEST_F(FixedObjectsTest, TheSizeClassFollowsTheTriangleCount) {
  WritePanelModel("t399.dff", 399);
  WritePanelModel("t400.dff", 400);
  WritePanelModel("t200.dff", 200);
  WritePanelModel("t9.dff", 9);
  struct Case {
    const char* model;
    uint32_t flags;
    uint8_t classByte;
    uint8_t expected;
  };
  // 399 triangles give class 8 and 400 give FIXED_CLASS_TOO_BIG; OBJECT_BAND_PREPARED makes 200
  // triangles too big where they would otherwise give 5; a class byte of 0 stays 0 even at 400
  // triangles, and byte 3 with 9 triangles gives 0.
  const Case cases[] = {
      {"t399.dff", 0, 1, 8},          {"t400.dff", 0, 1, FIXED_CLASS_TOO_BIG},
      {"t200.dff", OBJECT_BAND_PREPARED, 1, FIXED_CLASS_TOO_BIG}, {"t200.dff", 0, 1, 5},
      {"t400.dff", 0, 0, 0},          {"t9.dff", 0, 3, 0},
  };
  for (const Case& c : cases) {
    LoadGrid({c.model}, {Cell(1, 1, {At(0, 100, 100, c.flags, 0.0f, c.classByte)})});
    // A cell from CreateCell is not put in the cache, so the test deletes it itself.
    FixedCell* cell = fixed->CreateCell(1, 1);
    ASSERT_NE(cell, nullptr) << c.model;
    ASSERT_EQ(cell->record->instances.size(), 1u) << c.model;
    EXPECT_EQ(cell->record->instances[0].sizeClass, c.expected) << c.model << " flags " << c.flags;
    delete cell;
  }
}

TEST_F(FixedObjectsTest, AClassTenObjectIsNeverDrawnAndLeftOutOfTheWalksWhileInView) {
  WritePanelModel("t400.dff", 400);
  // The first object has 400 triangles and the default class byte of 1, so it is too big; the
  // second keeps class byte 0.
  LoadGrid({"t400.dff", "post01.dff"}, {Cell(1, 1, {At(0, 100, 100), At(1, 110, 100, 0, 0.0f, 0)})});
  fixed->SetCacheCapacity(4);
  fixed->SetDetailLevel(9);
  Camera* cam = MakeCamera({100.0f, 40.0f, 100.0f});
  NameCell(*cam, 1, 1);
  fixed->Render(cam);
  ASSERT_EQ(fixed->cache.size(), 1u);
  Object* big = fixed->cache[0].cell->record->instances.at(0).object;
  Object* small = fixed->cache[0].cell->record->instances.at(1).object;
  EXPECT_NE(big->flags & OBJECT_NO_WALKS, 0u);
  EXPECT_FALSE(Visible(big));
  EXPECT_EQ(small->flags & OBJECT_NO_WALKS, 0u);
  EXPECT_TRUE(Visible(small)) << "class byte 0 is drawn at any level";
  // At the lowest detail level the class-0 object is still drawn.
  fixed->SetDetailLevel(0);
  fixed->Render(cam);
  EXPECT_TRUE(Visible(small));
}

TEST_F(FixedObjectsTest, ObjectsWhollyBelowOrAboveTheBandHideOnTheOtherSideOfTheWater) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100), At(0, 110, 100)})});
  fixed->SetCacheCapacity(4);
  fixed->SetDetailLevel(9);
  // The camera starts 5 above the water for the first render, which creates the cell.
  Camera* cam = MakeCamera({100.0f, params.waterLevel + 5.0f, 100.0f});
  NameCell(*cam, 1, 1);
  fixed->Render(cam);
  Object* low = fixed->cache.at(0).cell->record->instances.at(0).object;
  Object* high = fixed->cache.at(0).cell->record->instances.at(1).object;
  // The band flags are forced after the first render, and the later renders are expected to keep
  // them, showing they are set at creation, not each frame.
  low->flags = (low->flags & ~OBJECT_ABOVE_BAND) | OBJECT_BELOW_BAND;
  high->flags = (high->flags & ~OBJECT_BELOW_BAND) | OBJECT_ABOVE_BAND;
  struct Case {
    float cameraY;
    bool lowSeen;
    bool highSeen;
  };
  // The camera above the water hides the object below the band; at or under the water it hides the
  // one above.
  const Case cases[] = {{params.waterLevel + 5.0f, false, true},
                        {params.waterLevel - 1.0f, true, false},
                        {params.waterLevel, true, false}};  // at the level counts as below
  for (const Case& c : cases) {
    cam->position.y = c.cameraY;
    // The camera's frame is rewritten after each move so the render sees the new height.
    cam->WriteFrame();
    NameCell(*cam, 1, 1);
    fixed->Render(cam);
    EXPECT_EQ(Visible(low), c.lowSeen) << c.cameraY;
    EXPECT_EQ(Visible(high), c.highSeen) << c.cameraY;
  }
}

TEST_F(FixedObjectsTest, VisibleObjectsGoOnTheDrawListOfTheirSideAndDraw) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100), At(0, 110, 100), At(0, 120, 100)})});
  fixed->SetCacheCapacity(4);
  fixed->SetDetailLevel(9);
  Camera* cam = MakeCamera({100.0f, 40.0f, 100.0f});
  NameCell(*cam, 1, 1);
  fixed->Render(cam);
  std::vector<FixedInstance>& objects = fixed->cache.at(0).cell->record->instances;
  // The third object gets neither flag, which here means below the surface only.
  const uint32_t sides[3] = {OBJECT_ABOVE_SURFACE, OBJECT_CROSSES_SURFACE, 0};
  for (int i = 0; i < 3; ++i)
    objects[i].object->flags = (objects[i].object->flags & ~(OBJECT_ABOVE_SURFACE | OBJECT_CROSSES_SURFACE)) | sides[i];
  // Both lists are emptied so only the second render's entries are counted.
  AboveSurfaceDrawList.count = BelowSurfaceDrawList.count = 0;
  NameCell(*cam, 1, 1);
  fixed->Render(cam);
  EXPECT_EQ(AboveSurfaceDrawList.count, 2) << "above, and the crossing one";
  EXPECT_EQ(BelowSurfaceDrawList.count, 2) << "below, and the crossing one";
  for (int32_t i = 0; i < AboveSurfaceDrawList.count; ++i) {
    const DrawEntry& e = AboveSurfaceDrawList.data[i];
    // e.index is the object's place in VisibleObjects, and each entry's key is its squared
    // distance from the camera at (100, 40, 100).
    EXPECT_EQ(e.callback, &FixedObjectManager::DrawObject);
    const Point3F& p = FixedObjectManager::VisibleObjects.data[e.index]->shape->position;
    const float dx = 100.0f - p.x, dy = 40.0f - p.y, dz = 100.0f - p.z;
    EXPECT_NEAR(e.key, dx * dx + dy * dy + dz * dz, 1e-2f);
  }
}

TEST_F(FixedObjectsTest, TheLegacyGridMirrorsAndSortsItsKeysAndConvertsItsNames) {
  Make();
  ASSERT_TRUE(fixed->Load(Base(".shp").c_str()));
  EXPECT_EQ(fixed->legacy, 1);
  // The legacy grid holds cells 64 wide, not the 80 of a current grid.
  EXPECT_EQ(fixed->cellSize, 64);
  const LakeFixedObjects built = BuildLakeFixedObjects(params);
  EXPECT_EQ(fixed->names, built.names) << "name.x becomes name.dff";
  ASSERT_EQ(fixed->records.size(), built.cells.size());
  // The keys match the builder's grid only after the legacy reader mirrors x and sorts.
  for (size_t i = 0; i < built.cells.size(); ++i) EXPECT_EQ(fixed->records[i].key, built.cells[i].key) << i;
  // Legacy cells are never created: CreateCell and RequestCell both give null for every one.
  for (const FixedGridCell& cell : built.cells) EXPECT_EQ(fixed->CreateCell(cell.key & 0xFFFF, cell.key >> 16), nullptr);
  EXPECT_EQ(fixed->RequestCell(built.cells[0].key & 0xFFFF, built.cells[0].key >> 16, true), nullptr);

  // Unsorted stored records come back sorted by their mirrored keys.
  const int32_t w = terrain->blocksAcross;
  // Mirroring sets x to w - 1 - x: the record at (w - 1, 0) becomes key 0 and sorts first with its
  // offset 8, (1, 2) becomes (w - 2, 2) and (0, 2) becomes (w - 1, 2).
  WriteFile(Base("Unsorted.shp"), LegacyGridBytes(1, 5, {{0, 2, 7, 1}, {static_cast<uint16_t>(w - 1), 0, 8, 1}, {1, 2, 9, 1}},
                                                 {"a.x", "b.long", "plain"}));
  Make();
  ASSERT_TRUE(fixed->Load(Base("Unsorted.shp").c_str()));
  ASSERT_EQ(fixed->records.size(), 3u);
  EXPECT_EQ(fixed->records[0].key, 0u);
  EXPECT_EQ(fixed->records[1].key, (2u << 16) + static_cast<uint32_t>(w - 2));
  EXPECT_EQ(fixed->records[2].key, (2u << 16) + static_cast<uint32_t>(w - 1));
  EXPECT_EQ(fixed->records[0].dataOffset, 8u);
  // ".x" and the 5-character ".long" both become ".dff", while a name with no dot is kept as it
  // is.
  EXPECT_EQ(fixed->names, (std::vector<std::string>{"a.dff", "b.dff", "plain"}));
  EXPECT_TRUE(Reported("unexpected string length")) << "a 5-character extension is asserted";
  // Only the extension after the last backslash is replaced; the dot in the folder name is left.
  EXPECT_EQ(FixedObjectManager::ConvertLegacyFilename("dir.v2\\dock.x"), "dir.v2\\dock.dff");
}

TEST_F(FixedObjectsTest, ExportRegionOverTwoOfThreeCellsCopiesTheirBlocksUnchanged) {
  // The first object's flags include 0x2000 beside FIXED_ATTRACTS, so the byte comparison shows
  // flag bits pass through the export unchanged.
  std::vector<FixedObjectSpec> a = {At(0, 100, 100, 0x2000 | FIXED_ATTRACTS), At(0, 101, 102)};
  LoadGrid({"post01.dff"}, {Cell(1, 1, a), Cell(2, 1, {At(0, 170, 100)}, {0x00010001}), Cell(3, 1, {At(0, 250, 100)})});
  // x 80 to 239 and z 80 to 159 cover cells (1, 1) and (2, 1) of size 80; (3, 1) starts at 240 and
  // is left out.
  const float rect[4] = {80.0f, 80.0f, 239.0f, 159.0f};
  ASSERT_TRUE(fixed->ExportRegion(rect, Base("Region.fob").c_str()));
  const std::vector<uint8_t> source = ReadFile(Base("Test.fob"));
  FixedObjectManager region(terrain.get(), params.waterLevel);
  ASSERT_TRUE(region.Load(Base("Region.fob").c_str()));
  EXPECT_EQ(region.names, fixed->names);
  ASSERT_EQ(region.records.size(), 2u);
  const std::vector<uint8_t> copy = ReadFile(Base("Region.fob"));
  for (size_t i = 0; i < 2; ++i) {
    const FixedObjectRecord& from = fixed->records[i];
    const FixedObjectRecord& to = region.records[i];
    EXPECT_EQ(to.key, from.key);
    EXPECT_TRUE(std::equal(std::begin(to.links), std::end(to.links), std::begin(from.links)));
    // A block is a 2-byte object count followed by its objects; both files are read from the
    // record's own data offset.
    const size_t bytes = 2 + from.objectCount * FOB_OBJECT_BYTES;
    ASSERT_LE(to.dataOffset + bytes, copy.size());
    EXPECT_TRUE(std::equal(copy.begin() + to.dataOffset, copy.begin() + to.dataOffset + bytes, source.begin() + from.dataOffset))
        << "block " << i;
  }
  // The exported block still yields both objects when created from the new file.
  FixedCell* cell = region.CreateCell(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->record->instances.size(), 2u);
  delete cell;
}

TEST_F(FixedObjectsTest, SaveWritesTheCreatedCellsAndRefusesCellsItCannotWrite) {
  // 300 names: the writer keeps the whole 16-bit index.
  std::vector<std::string> names(300, "post01.dff");
  // Index 299 needs more than 8 bits, so reading it back as 299 shows the whole index was written.
  names[299] = "dock01.dff";
  FixedObjectSpec dock = At(299, 100, 100, FIXED_ATTRACTS, 0.5f);
  dock.rotation[0] = 5.0f;
  dock.rotation[2] = -7.0f;
  dock.scale[2] = 0.75f;
  LoadGrid(names, {Cell(1, 1, {dock, At(0, 105, 100, 0, 0.0f, 0)}), Cell(2, 1, {At(0, 170, 100)})});
  // Save refuses while any cell of the grid has not been created, and reports it.
  EXPECT_FALSE(fixed->Save(Base("Saved.fob").c_str())) << "cell (2, 1) is not created";
  EXPECT_TRUE(Reported("FixedObjectManager::Save"));
  ASSERT_NE(fixed->RequestCell(1, 1, false), nullptr);
  // The capacity is raised before the second request so both created cells stay in the cache for
  // Save.
  fixed->SetCacheCapacity(4);
  ASSERT_NE(fixed->RequestCell(2, 1, false), nullptr);
  ASSERT_TRUE(fixed->Save(Base("Saved.fob").c_str()));
  FixedObjectManager saved(terrain.get(), params.waterLevel);
  ASSERT_TRUE(saved.Load(Base("Saved.fob").c_str()));
  ASSERT_EQ(saved.records.size(), 2u);
  FixedCell* cell = saved.CreateCell(1, 1);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->record->instances.size(), 2u);
  // The saved cell puts the class-1 object first and the class-0 object last, whatever the order
  // it was loaded in.
  EXPECT_EQ(cell->record->instances[0].modelIndex, 299) << "the class-1 object first";
  EXPECT_EQ(saved.names[cell->record->instances[0].modelIndex], "dock01.dff");
  EXPECT_FLOAT_EQ(cell->record->instances[0].heightOffset, 0.5f);
  const Shape* placed = cell->record->instances[0].object->shape;
  EXPECT_EQ((std::vector<float>{placed->rotation.x, placed->rotation.y, placed->rotation.z}),
            (std::vector<float>{5.0f, 20.0f, -7.0f})) << "every axis's turn kept";
  EXPECT_EQ((std::vector<float>{placed->scale.x, placed->scale.y, placed->scale.z}),
            (std::vector<float>{dock.scale[0], dock.scale[1], 0.75f}));
  EXPECT_EQ(cell->record->instances[1].sizeClass, 0) << "class 0 last";
  delete cell;

  // A legacy grid's cells are never created: nothing to write.
  Make();
  ASSERT_TRUE(fixed->Load(Base(".shp").c_str()));
  EXPECT_FALSE(fixed->Save(Base("FromLegacy.fob").c_str()));
}

TEST_F(FixedObjectsTest, DestroyingTheManagerWithCellsInTheCacheFreesThemFirst) {
  LoadGrid({"post01.dff"}, {Cell(1, 1, {At(0, 100, 100, FIXED_ATTRACTS)})});
  ASSERT_NE(fixed->RequestCell(1, 1, true), nullptr);
  fixed.reset();  // the sanitizer sees any use of the records after they went
  // The destructor evicted the cached cell, taking its object off both lists.
  EXPECT_EQ(LinkList<CollisionStructure>::head, nullptr);
  EXPECT_EQ(LinkList<AttractionStructure>::head, nullptr);
}

// ---- Hostile grids ----

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(FixedObjectsTest, HostileGridsFailOrAreTrimmedWithAReport) {
  const std::vector<std::string> names = {"post01.dff", "raft01.dff"};
  const std::vector<uint8_t> good =
      FixedGridBytes(FOB_VERSION, 80, names, {Cell(1, 1, {At(0, 100, 100), At(1, 105, 100)}), Cell(2, 1, {At(0, 170, 100)})});
  // The record table starts after the 8-byte header and the two nul-terminated names.
  const size_t table = 8 + std::strlen("post01.dff") + 1 + std::strlen("raft01.dff") + 1;
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes, size_t table);
    bool opens;
    size_t objectsInFirstCell;
    const char* report;
  };
  const Case cases[] = {
      {"a name count past the end", [](std::vector<uint8_t>& b, size_t) { PutU16(b, 4, 60000); }, false, 0, "name"},
      {"a huge record count", [](std::vector<uint8_t>& b, size_t) { PutU16(b, 6, 65535); }, false, 0, "do not fit"},
      {"cut in the header", [](std::vector<uint8_t>& b, size_t) { b.resize(5); }, false, 0, "header"},
      {"an offset past the end", [](std::vector<uint8_t>& b, size_t t) { PutU32(b, t + 4, 0x7FFFFFF0u); }, true, 0, "past the end"},
      {"a name index past the names", [](std::vector<uint8_t>& b, size_t t) {
         // The first record's block offset, read little-endian from 4 bytes into the record.
         const uint32_t block = b[t + 4] | b[t + 5] << 8 | b[t + 6] << 16 | static_cast<uint32_t>(b[t + 7]) << 24;
         // The first object's name index, 2 bytes into the block, is set to 2 while only indices 0
         // and 1 exist, so that object is dropped and one is kept.
         PutU16(b, block + 2, 2);
       }, true, 1, "names model 2"},
      {"an object count beyond its block", [](std::vector<uint8_t>& b, size_t t) {
         // The second record, 44 bytes after the first, points to the last block in the file.
         const uint32_t block = b[t + 44 + 4] | b[t + 44 + 5] << 8 | b[t + 44 + 6] << 16 | static_cast<uint32_t>(b[t + 44 + 7]) << 24;
         PutU16(b, block, 900);  // the last block: only its one object fits
         // The record's own object count is raised too, so the block's count and the record agree
         // on 900.
         PutU16(b, t + 44 + 8, 900);
       }, true, 2, "holds 900 objects"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes, table);
    WriteFile(Base("Bad.fob"), bytes);
    reports.clear();
    // Reports of earlier cases are cleared so each case's report is looked for on its own.
    TakeReports();
    Make();
    EXPECT_EQ(fixed->Load(Base("Bad.fob").c_str()), c.opens) << c.what;
    if (c.opens) {
      // A damaged file that still opens must give a cell for (1, 1), though possibly with no
      // objects.
      FixedCell* first = fixed->RequestCell(1, 1, true);
      ASSERT_NE(first, nullptr) << c.what;
      EXPECT_EQ(first->record->instances.size(), c.objectsInFirstCell) << c.what;
      FixedCell* second = fixed->RequestCell(2, 1, true);
      // The second cell may be refused, but if given it holds at most its one real object.
      if (second != nullptr) {
        EXPECT_LE(second->record->instances.size(), 1u) << c.what;
      }
    }
    EXPECT_TRUE(Reported(c.report)) << c.what;
  }
}

TEST_F(FixedObjectsTest, HostileLegacyGridsFailOrAreTrimmedWithAReport) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    size_t records;
    size_t names;
  };
  std::vector<uint8_t> manyRecords = LegacyGridBytes(1, 6, {{0, 0, 0, 1}}, {"a.x"});
  // The record count raised to 5000 with only one record's bytes present.
  PutU16(manyRecords, 8 + 4, 5000);
  std::vector<uint8_t> manyNames = LegacyGridBytes(1, 6, {{0, 0, 0, 1}}, {"a.x"});
  // The name count raised to 5000 with one name present: this file still opens, trimmed to its one
  // record and one name.
  PutU16(manyNames, 8 + 6 + 12, 5000);
  // Ten bytes whose chunk tag is not SHP, so the file fails to open.
  const std::vector<uint8_t> noChunk = {'X', 'X', 'X', ':', 2, 0, 0, 0, 1, 2};
  const Case cases[] = {
      {"no SHP chunk", noChunk, false, 0, 0},
      {"a record count past the end", manyRecords, false, 0, 0},
      {"a name count past the end", manyNames, true, 1, 1},
  };
  for (const Case& c : cases) {
    WriteFile(Base("Bad.shp"), c.bytes);
    Make();
    EXPECT_EQ(fixed->Load(Base("Bad.shp").c_str()), c.opens) << c.what;
    EXPECT_EQ(fixed->records.size(), c.records) << c.what;
    EXPECT_EQ(fixed->names.size(), c.names) << c.what;
  }
}

}  // namespace
