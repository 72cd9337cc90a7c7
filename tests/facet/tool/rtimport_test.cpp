/*
 * Tests the import object: creating it, growing its vertex and triangle arrays, its material list
 * and surface properties, writing it to a file and reading it back, and building worlds and
 * geometry from it. sampleImport supplies most tests with four vertices whose fields all differ,
 * two triangles and two materials, so a mixed-up or dropped field shows as a wrong value. World
 * building reads the toolkit's shared parameters and partition callbacks and writes agreed values
 * back into them, and the out-of-memory fixture forces grow failures.
 */
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "facet/tool/import_fixture.h"
#include "facet/world/bageomet.h"

namespace {

using WorldImportTest = ImportTest;


// An import of two triangles over four vertices whose fields all differ, with two materials.
WorldImport* sampleImport() {
  WorldImport* import = rtimport_Create();
  rtimport_AddVertices(import, 4);
  rtimport_AddTriangles(import, 2);
  WorldImportVertex* v = rtimport_GetVertices(import);
  // Vertex i uses f = i + 1, so vertex 2 sits at (3, -6, 1.5) and vertex 0's second texture pair
  // is (2, -2); no two vertices share any field.
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i + 1);
    v[i].position = {f, -2 * f, 0.5f * f};
    v[i].normal = {0.25f * f, 1, -f};
    // Red is 10 * i, so vertex 0 has red 0 and vertex 1 has red 10; the file test reads these
    // bytes back.
    v[i].preLitColor = {static_cast<uint8_t>(10 * i), static_cast<uint8_t>(200 - i), 7, static_cast<uint8_t>(255 - i)};
    for (int k = 0; k < 8; ++k) v[i].texCoords[k] = {f + k, f * k - 3};
    v[i].scratch0 = i + 100;
    v[i].scratch1 = -i;
    v[i].materialTag = i % 2;
  }
  WorldImportTriangle* t = rtimport_GetTriangles(import);
  // Each triangle is {material index, three vertex indices, user data}; triangle 0 uses material 1
  // and triangle 1 uses material 0, so the order differs from the list.
  t[0] = {1, {0, 1, 2}, nullptr};
  t[1] = {0, {2, 3, 0}, nullptr};
  auto red = owned(bamateri_Create());
  red->color = {255, 0, 0, 128};
  auto blue = owned(bamateri_Create());
  blue->color = {0, 0, 255, 255};
  blue->surfaceProps = {0.5f, 0.25f, 0.75f};
  // The list takes a reference of its own, so after both owners reset below the list holds the
  // only one left, as the material test checks with refCount 1.
  rtimport_AddMaterial(import, red.get());
  rtimport_AddMaterial(import, blue.get());
  red.reset();
  blue.reset();
  // Ambient 0.3, specular 0.6 and diffuse 0.9 differ from the defaults 1, 0 and 1, so a read-back
  // of them shows the values were stored.
  const SurfaceProperties props = {0.3f, 0.6f, 0.9f};
  rtimport_SetSurfaceProperties(import, &props);
  return import;
}

TEST_F(WorldImportTest, AddingRecordsGrowsTheArraysWithNullUserData) {
  WorldImport* import = rtimport_Create();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(rtimport_GetVertices(import), nullptr);
  EXPECT_EQ(rtimport_GetNumVertices(import), 0);
  const SurfaceProperties* props = rtimport_GetSurfaceProperties(import);
  EXPECT_EQ(props->ambient, 1.0f);
  EXPECT_EQ(props->specular, 0.0f);
  EXPECT_EQ(props->diffuse, 1.0f);
  // Zero and negative counts still return the import but allocate nothing, leaving the vertex
  // array null.
  for (int32_t n : {0, -3}) {
    EXPECT_EQ(rtimport_AddVertices(import, n), import);
    EXPECT_EQ(rtimport_AddTriangles(import, n), import);
    EXPECT_EQ(rtimport_GetVertices(import), nullptr) << n;
  }
  ASSERT_EQ(rtimport_AddVertices(import, 2), import);
  ASSERT_NE(rtimport_GetVertices(import), nullptr) << "adding to an empty object allocates";
  rtimport_GetVertices(import)[1].position = {3, 4, 5};
  static char data;
  rtimport_GetVertices(import)[1].userData = &data;
  // Growing from 2 records to 5 keeps record 1's position and user data and gives the three new
  // records null user data.
  ASSERT_EQ(rtimport_AddVertices(import, 3), import);
  EXPECT_EQ(rtimport_GetNumVertices(import), 5);
  EXPECT_EQ(rtimport_GetVertices(import)[1].position.y, 4.0f) << "earlier records are kept";
  EXPECT_EQ(rtimport_GetVertices(import)[1].userData, &data);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(rtimport_GetVertices(import)[i].userData, nullptr);
  ASSERT_EQ(rtimport_AddTriangles(import, 1), import);
  EXPECT_EQ(rtimport_GetNumTriangles(import), 1);
  EXPECT_EQ(rtimport_GetTriangles(import)[0].userData, nullptr);
  // User data is cleared before Destroy, so Destroy finds no user data to release.
  rtimport_GetVertices(import)[1].userData = nullptr;
  EXPECT_EQ(rtimport_Destroy(import), 1);
}

// Each null-object call returns its failure value (0, null or -1) and records code 0x80000016;
// GetMaterial on a null object is the one case that returns null with no error.
TEST_F(WorldImportTest, NullObjectsAreRefusedWithTheError) {
  const int32_t invalid = static_cast<int32_t>(0x80000016);
  EXPECT_EQ(rtimport_Destroy(nullptr), 0);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_AddVertices(nullptr, 1), nullptr);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_GetNumTriangles(nullptr), -1);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_GetSurfaceProperties(nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_GetMaterial(nullptr, 0), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "no error for a material of nothing";
  auto import = owned(rtimport_Create());
  EXPECT_EQ(rtimport_AddMaterial(import.get(), nullptr), -1);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_SetSurfaceProperties(import.get(), nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, invalid);
  EXPECT_EQ(rtimport_ForAllMaterials(import.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(takeError().errorCode, invalid);
}

// Counters the destroy callbacks raise, so the test can see how many user-data blocks were handed
// over.
int destroyedVertices = 0, destroyedPolygons = 0;
void countVertex(void**) { ++destroyedVertices; }
void countPolygon(void**) { ++destroyedPolygons; }

TEST_F(WorldImportTest, DestroyReleasesUserDataThroughTheCallbacks) {
  destroyedVertices = destroyedPolygons = 0;
  // Only the two destroy callbacks are set; the other five slots are null.
  rtimport_SetUserDataCallBacks(countVertex, nullptr, nullptr, nullptr, countPolygon, nullptr, nullptr);
  WorldImport* import = sampleImport();
  static char data;
  import->vertices[0].userData = import->vertices[3].userData = &data;
  import->triangles[1].userData = &data;
  // Two vertices and one triangle carry user data, so Destroy calls the vertex callback twice and
  // the polygon callback once; records with null user data are not handed over.
  EXPECT_EQ(rtimport_Destroy(import), 1);
  EXPECT_EQ(destroyedVertices, 2);
  EXPECT_EQ(destroyedPolygons, 1);
}

// Records each material and returns null once two are recorded, which ends the walk; with red,
// blue and red listed, only red and blue are seen.
Material* stopAtSecond(Material* material, void* data) {
  auto* seen = static_cast<std::vector<Material*>*>(data);
  seen->push_back(material);
  return seen->size() < 2 ? material : nullptr;
}

TEST_F(WorldImportTest, MaterialsAreFoundByIndexAndWalkedInOrder) {
  auto import = owned(sampleImport());
  Material* red = rtimport_GetMaterial(import.get(), 0);
  Material* blue = rtimport_GetMaterial(import.get(), 1);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->color.red, 255);
  EXPECT_EQ(red->refCount, 1) << "the list holds the one reference left";
  EXPECT_EQ(rtimport_GetMaterial(import.get(), 2), nullptr) << "past the end";
  EXPECT_EQ(rtimport_GetMaterial(import.get(), -1), nullptr);
  // The same material may be added twice and gets a new index, 2; a lookup then returns the first
  // index that holds it, 0.
  EXPECT_EQ(rtimport_AddMaterial(import.get(), red), 2);
  EXPECT_EQ(rtimport_FindMaterialIndex(import.get(), red), 0) << "the first entry";
  EXPECT_EQ(rtimport_FindMaterialIndex(import.get(), blue), 1);
  auto other = owned(bamateri_Create());
  // A material not in the list, or null, gives -1.
  EXPECT_EQ(rtimport_FindMaterialIndex(import.get(), other.get()), -1);
  EXPECT_EQ(rtimport_FindMaterialIndex(import.get(), nullptr), -1);
  other.reset();
  std::vector<Material*> seen;
  EXPECT_EQ(rtimport_ForAllMaterials(import.get(), stopAtSecond, &seen), import.get());
  EXPECT_EQ(seen, (std::vector<Material*>{red, blue}));
}

using WorldImportMemoryTest = OutOfMemoryImportTest;

TEST_F(WorldImportMemoryTest, AFailedGrowKeepsTheRecordsAndReportsIt) {
  auto import = owned(rtimport_Create());
  rtimport_AddVertices(import.get(), 3);
  rtimport_AddTriangles(import.get(), 1);
  import->vertices[2].position = {9, 8, 7};
  import->triangles[0].materialIndex = 5;
  WorldImportVertex* vertices = import->vertices;
  // The next allocation is made to fail, so growing by 10 gets no memory; the array pointer, the
  // count of 3 and vertex 2's contents must be left as they were, with code 0x80000013 recorded.
  FailAllocationAfter(0);
  EXPECT_EQ(rtimport_AddVertices(import.get(), 10), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000013));
  EXPECT_EQ(import->vertices, vertices);
  EXPECT_EQ(import->numVertices, 3);
  EXPECT_EQ(import->vertices[2].position.x, 9.0f);
  FailAllocationAfter(0);
  EXPECT_EQ(rtimport_AddTriangles(import.get(), 1), nullptr);
  EXPECT_EQ(import->numTriangles, 1);
  EXPECT_EQ(import->triangles[0].materialIndex, 5);
  // Adding INT32_MAX to the 3 held passes the int32 range, so the add is refused and the count
  // stays 3.
  EXPECT_EQ(rtimport_AddVertices(import.get(), INT32_MAX), nullptr) << "more than a count can hold";
  EXPECT_EQ(import->numVertices, 3);
}

TEST_F(WorldImportTest, TheFileHoldsTheRecordsFieldByFieldAndReadsBack) {
  const std::string name = ScratchFile("tidewake_import_round.imp");
  auto import = owned(sampleImport());
  static char data;
  import->vertices[1].userData = import->triangles[0].userData = &data;
  ASSERT_EQ(rtimport_Write(import.get(), name.c_str()), import.get());
  const std::vector<uint8_t> bytes = FileBytes(name);
  // The file starts with the triangle count at offset 0 and the vertex count at 4, then 20 bytes
  // per triangle and 108 per vertex; for 2 triangles and 4 vertices the records end at 8 + 40 +
  // 432 = 480, and 12 more bytes come before the material list at 492.
  const size_t before = 20 + 20 * 2 + 108 * 4;
  ASSERT_GT(bytes.size(), before + 12);
  uint32_t chunkType;
  std::memcpy(&chunkType, bytes.data() + before, 4);
  EXPECT_EQ(chunkType, 8u) << "the material list follows at 20 + 20T + 108V";
  // The triangle's user-data word at 8 + 16 is written as zero even though triangle 0 had user
  // data set; the read below likewise gives null.
  EXPECT_EQ(bytes[8 + 16], 0) << "the triangle's user-data word is zero";
  // The first vertex starts at 8 + 40 = 48, and its red sits 24 bytes in; vertex 0's red is 10 * 0
  // = 0 and vertex 1's is 10.
  EXPECT_EQ(bytes[8 + 40 + 24], 0) << "the first vertex's colour: red 0";
  EXPECT_EQ(bytes[8 + 40 + 108 + 24], 10) << "the second vertex's red";

  auto back = owned(rtimport_Read(name.c_str()));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->numVertices, 4);
  ASSERT_EQ(back->numTriangles, 2);
  for (int i = 0; i < 4; ++i) {
    const WorldImportVertex& a = import->vertices[i];
    const WorldImportVertex& b = back->vertices[i];
    EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof(V3d)), 0);
    EXPECT_EQ(std::memcmp(&a.normal, &b.normal, sizeof(V3d)), 0);
    EXPECT_EQ(std::memcmp(&a.preLitColor, &b.preLitColor, 4), 0);
    EXPECT_EQ(std::memcmp(a.texCoords, b.texCoords, sizeof(a.texCoords)), 0);
    EXPECT_EQ(b.scratch0, a.scratch0);
    EXPECT_EQ(b.scratch1, a.scratch1);
    EXPECT_EQ(b.materialTag, a.materialTag);
    EXPECT_EQ(b.userData, nullptr);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back->triangles[i].materialIndex, import->triangles[i].materialIndex);
    EXPECT_EQ(std::memcmp(back->triangles[i].vertexIndices, import->triangles[i].vertexIndices, 12), 0);
    EXPECT_EQ(back->triangles[i].userData, nullptr);
  }
  // Exact float comparison: the read must give back the stored bits.
  EXPECT_EQ(back->surfaceProps.specular, 0.6f);
  EXPECT_EQ(back->surfaceProps.diffuse, 0.9f);
  ASSERT_EQ(back->matList.numMaterials, 2);
  EXPECT_EQ(back->matList.materials[0]->color.alpha, 128);
  EXPECT_EQ(back->matList.materials[1]->color.blue, 255);
  EXPECT_EQ(back->matList.materials[1]->surfaceProps.specular, 0.25f);
  import->vertices[1].userData = import->triangles[0].userData = nullptr;
  back.reset();
  import.reset();
  std::remove(name.c_str());
}

TEST_F(WorldImportTest, BadFilesAreRefusedWithAReport) {
  const std::string name = ScratchFile("tidewake_import_bad.imp");
  auto import = owned(sampleImport());
  ASSERT_NE(rtimport_Write(import.get(), name.c_str()), nullptr);
  import.reset();
  const std::vector<uint8_t> whole = FileBytes(name);
  // Every cut from 0 bytes up to one byte short of the whole file must be refused and must record
  // an error.
  for (size_t length = 0; length < whole.size(); ++length) {
    PutFile(name, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
    EXPECT_EQ(rtimport_Read(name.c_str()), nullptr) << "cut at " << length;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "cut at " << length;
  }
  struct {
    const char* name;
    int32_t triangles, vertices;
  } counts[] = {{"negative triangles", -1, 4}, {"negative vertices", 2, -5}, {"2^30 triangles", 1 << 30, 4},
                {"2^30 vertices", 2, 1 << 30}, {"the largest count", INT32_MAX, INT32_MAX}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = whole;
    // The counts are patched over the first eight bytes, triangles at offset 0 and vertices at
    // offset 4, keeping the rest of the file whole.
    std::memcpy(bytes.data(), &c.triangles, 4);
    std::memcpy(bytes.data() + 4, &c.vertices, 4);
    PutFile(name, bytes);
    EXPECT_EQ(rtimport_Read(name.c_str()), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
  // An empty import's file with both counts made -1: everything after them still reads.
  auto empty = owned(rtimport_Create());
  ASSERT_NE(rtimport_Write(empty.get(), name.c_str()), nullptr);
  empty.reset();
  std::vector<uint8_t> minusOne = FileBytes(name);
  // Filling both int32 counts with 0xFF bytes makes each one -1.
  std::memset(minusOne.data(), 0xFF, 8);
  PutFile(name, minusOne);
  EXPECT_EQ(rtimport_Read(name.c_str()), nullptr) << "negative counts in an otherwise whole file";
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(rtimport_Read("/nonexistent/tidewake/world.imp"), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  std::remove(name.c_str());
}

TEST_F(WorldImportTest, AWriteThatFailsIsReported) {
  auto import = owned(sampleImport());
  // Opening /dev/full succeeds but writing to it fails for lack of space, so the failure comes
  // from writing and records code 0x8000001c; the missing directory fails at opening.
  EXPECT_EQ(rtimport_Write(import.get(), "/dev/full"), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x8000001c));
  EXPECT_EQ(rtimport_Write(import.get(), "/nonexistent/tidewake/world.imp"), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

// A set count of 0 is taken from the flags (0x84 gives 2, 0x3C gives 1, 0x38 gives 0), while a
// positive count sets the flags to match (1 turns 0x80 into 0x04, 2 turns 0x04 into 0x80, 3 adds
// 0x80 to 0x11 for 0x91); -1 clears the flags to 0.
TEST_F(WorldImportTest, TextureSetsAndWorldFlagsAreMadeToAgree) {
  struct {
    int32_t sets;
    uint32_t flags;
    int32_t setsAfter;
    uint32_t flagsAfter;
  } cases[] = {
      {0, 0x84, 2, 0x84}, {0, 0x3C, 1, 0x3C}, {0, 0x38, 0, 0x38},  {1, 0x80, 1, 0x04},
      {1, 0xB8, 1, 0x3C}, {2, 0x04, 2, 0x80}, {3, 0x11, 3, 0x91}, {-1, 0x84, -1, 0x00},
  };
  auto import = owned(sampleImport());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sets);
    SCOPED_TRACE(c.flags);
    WorldImportParameters mine = *rtimport_ParametersInit();
    mine.numTexCoordSets = c.sets;
    mine.worldFlags = c.flags;
    auto world = owned(rtimport_CreateWorld(import.get(), &mine));
    ASSERT_NE(world, nullptr);
    // The world never stores a negative count, so -1 becomes 0 here while the parameter block
    // keeps -1.
    EXPECT_EQ(world->numTexCoordSets, c.setsAfter < 0 ? 0 : c.setsAfter) << "and the world";
    EXPECT_EQ(world->flags, c.flagsAfter);
    world.reset();
    // The agreed values are written back both into the caller's block and into the toolkit's
    // block.
    EXPECT_EQ(mine.numTexCoordSets, c.setsAfter) << "in the caller's block";
    EXPECT_EQ(mine.worldFlags, c.flagsAfter);
    EXPECT_EQ(rtimport_ParametersGet()->worldFlags, c.flagsAfter) << "and the toolkit's";
  }
}

// Stubs whose pointers can be recognised in the toolkit: the selector returns FLT_MAX and the
// terminator returns 1.
float mySelector(BuildSector*, int32_t*, Partition*, void*) { return FLT_MAX; }
int32_t myTerminator(BuildSector*, int32_t*, void*) { return 1; }

TEST_F(WorldImportTest, DefaultSchemesLastOnlyForTheBuild) {
  auto import = owned(sampleImport());
  // The abort flag is set before the build, yet the build succeeds and leaves the flag at 0.
  nhs_Toolkit().abortFlag = 1;
  auto world = owned(rtimport_CreateWorld(import.get(), rtimport_ParametersInit()));
  ASSERT_NE(world, nullptr) << "a build clears the abort flag";
  world.reset();
  EXPECT_EQ(nhs_Toolkit().abortFlag, 0);
  // Defaults put in place for a build are taken out again afterwards, leaving the selector,
  // terminator and selector data null.
  EXPECT_EQ(nhs_Toolkit().selector, nullptr);
  EXPECT_EQ(nhs_Toolkit().terminator, nullptr);
  EXPECT_EQ(nhs_Toolkit().selectorData, nullptr);

  // A null import is refused with code 0x80000016 and still leaves no callbacks behind.
  EXPECT_EQ(rtimport_CreateWorld(nullptr, rtimport_ParametersGet()), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000016));
  EXPECT_EQ(nhs_Toolkit().selector, nullptr);
  EXPECT_EQ(nhs_Toolkit().terminator, nullptr);

  int32_t data = 3;
  rtimport_SetPartitionCallBacks(mySelector, nullptr);
  rtimport_SetPartitionCallBackData(&data, nullptr);
  world.reset(rtimport_CreateWorld(import.get(), rtimport_ParametersGet()));
  ASSERT_NE(world, nullptr);
  world.reset();
  // A callback the caller set stays after the build, together with its data, while the default
  // used for the empty terminator slot is removed.
  EXPECT_EQ(nhs_Toolkit().selector, mySelector) << "the caller's selector stays";
  EXPECT_EQ(nhs_Toolkit().selectorData, &data);
  EXPECT_EQ(nhs_Toolkit().terminator, nullptr) << "the default terminator went again";
  // Each call to SetPartitionCallBacks replaces both slots, so passing only a terminator leaves
  // the selector null even though the build fails.
  rtimport_SetPartitionCallBacks(nullptr, myTerminator);
  EXPECT_EQ(rtimport_CreateWorld(nullptr, rtimport_ParametersGet()), nullptr);
  EXPECT_EQ(nhs_Toolkit().terminator, myTerminator);
  EXPECT_EQ(nhs_Toolkit().selector, nullptr);
  // Clears the error left by the refused null build.
  takeError();
}

TEST_F(WorldImportTest, GeometryBuildRefusesTrianglesOutsideTheArrays) {
  struct {
    const char* name;
    WorldImportTriangle triangle;
  } cases[] = {
      {"material index equal to the count", {2, {0, 1, 2}, nullptr}},
      {"negative material", {-1, {0, 1, 2}, nullptr}},
      {"vertex index equal to the count", {0, {0, 4, 2}, nullptr}},
      {"negative vertex", {0, {0, 1, -1}, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto import = owned(sampleImport());
    import->triangles[1] = c.triangle;
    EXPECT_EQ(nhs_ImportIndicesValid(import.get()), 0);
    // A bad index makes the build return null without recording any error.
    EXPECT_EQ(rtimport_CreateGeometry(import.get(), rtimport_ParametersInit()), nullptr);
    EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "refused without an error";
  }
  auto good = owned(sampleImport());
  EXPECT_EQ(nhs_ImportIndicesValid(good.get()), 1);
  WorldImportParameters mine = *rtimport_ParametersInit();
  // Thresholds that differ from the defaults, so the getters below can show these values came from
  // this block.
  mine.weldThreshold = 0.5f;
  mine.angularThreshold = 0.25f;
  auto geometry = owned(rtimport_CreateGeometry(good.get(), &mine));
  ASSERT_NE(geometry, nullptr);
  geometry.reset();
  EXPECT_EQ(nhsutil_GetWeldThreshold(), 0.5f) << "the thresholds are stored for the conditioning";
  EXPECT_EQ(nhsutil_GetAngularThreshold(), 0.25f);
}

TEST_F(WorldImportTest, GeometryFromASectorNumbersVerticesByMaterial) {
  auto import = owned(sampleImport());
  // The first polygon uses material 1, the second material 0: the second's vertices come first.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 5, 6}},
                              {{{0, 1, 2}, 1}, {{3, 4, 5}, 0}}, 2));
  for (int i = 0; i < 6; ++i) {
    // Set 0's u and set 1's v equal the old vertex index; after the reorder geometry vertex 1 is
    // old vertex 4, so both read 4.
    s->vertices[i].texCoords[0] = {static_cast<float>(i), 0.5f};
    s->vertices[i].texCoords[1] = {0.25f, static_cast<float>(i)};
    s->vertices[i].preLitColor = {static_cast<uint8_t>(i), 0, 0, 255};
  }
  // The geometry keeps the texture sets as their count (flag 0x04 or 0x80, not both).
  struct {
    uint32_t worldFlags;
    int32_t sets;
    uint32_t format;
    int32_t geometrySets;
  } cases[] = {{0x3C, 1, 0x3E, 1}, {0x84, 2, 0x86, 2}, {0x10, 0, 0x12, 0}, {0x00, 2, 0x86, 2}, {0x80, 0, 0x02, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worldFlags);
    rtimport_ParametersGet()->worldFlags = c.worldFlags;
    rtimport_ParametersGet()->numTexCoordSets = c.sets;
    auto g = owned(nhs_GeometryFromBuildSector(s.get(), import.get()));
    ASSERT_NE(g, nullptr);
    // Mask 0x7B leaves out bits 0x04 and 0x80, which the next line checks through the set count.
    EXPECT_EQ(g->flags & 0x7B, c.format & 0x7B);
    EXPECT_EQ(g->numTexCoordSets, c.geometrySets);
    ASSERT_EQ(g->numVertices, 6);
    ASSERT_EQ(g->numTriangles, 2);
    const V3d* verts = g->morphTarget[0].verts;
    EXPECT_EQ(verts[0].x, 5.0f) << "material 0 first";
    EXPECT_EQ(verts[3].x, 0.0f);
    // Triangle 0 uses material 1, so its vertices come after the three material-0 vertices and
    // start at index 3; triangle 1 ends on old vertex 2, now index 2.
    EXPECT_EQ(g->triangles[0].vertIndex[0], 3);
    EXPECT_EQ(g->triangles[1].vertIndex[2], 2);
    EXPECT_EQ(bageomet_GetTriangleMaterial(g.get(), &g->triangles[0]), import->matList.materials[1]);
    if (c.format & 0x04) {
      EXPECT_EQ(g->texCoords[0][1].u, 4.0f);
    }
    if (c.format & 0x80) {
      EXPECT_EQ(g->texCoords[1][1].v, 4.0f);
    }
    if (c.format & 0x08) {
      // Geometry vertex 5 is old vertex 2, whose red was set to 2.
      EXPECT_EQ(g->preLitLum[5].red, 2);
    }
    // The bounding sphere has to take in both polygons, which lie about five units apart on each
    // axis.
    EXPECT_GT(g->morphTarget[0].boundingSphere.radius, 4.9f);
  }
}

}  // namespace
