// The model writer's models read back into clumps equal to the ones it built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rppatch.h"
#include "facet/tool/image_fixture.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/bamateri.h"
#include "facet/world/clump_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Copies every frame under the clump's root out of a frame list and then deinitializes the list,
// so the returned pointers belong to the clump, not to the vector.
std::vector<Frame*> framesOf(Clump* clump) {
  FrameList list = {};
  babinfrm_FrameListInitialize(&list, baclump_GetFrame(clump));
  std::vector<Frame*> out(list.frames, list.frames + list.numFrames);
  babinfrm_FrameListDeinitialize(&list);
  return out;
}

// Compares each component exactly, with no tolerance.
void expectV3d(const V3d& a, const V3d& b, const std::string& what) {
  EXPECT_EQ(a.x, b.x) << what;
  EXPECT_EQ(a.y, b.y) << what;
  EXPECT_EQ(a.z, b.z) << what;
}

// The picture the model writer made for a texture name.
Image* pictureOf(const char* name) {
  // Only the two texture names the model writer uses have pictures; any other name gives null,
  // which expectTexturesEqual then reports as a failure.
  if (std::strcmp(name, "crate") == 0) return ModelwriterCrateImage();
  if (std::strcmp(name, "reed") == 0) return ModelwriterReedImage();
  return nullptr;
}

// A texture read back has the name and, pixel for pixel, the picture of the one built.
void expectTexturesEqual(const Texture* built, const Texture* read, const std::string& what) {
  // Null on both sides passes; a texture on one side only fails.
  ASSERT_EQ(built == nullptr, read == nullptr) << what << ": a texture on one side only";
  if (built == nullptr) return;
  EXPECT_STREQ(read->name, built->name) << what;
  auto picture = owned(pictureOf(built->name));
  ASSERT_NE(picture, nullptr) << what << ": no picture for " << built->name;
  ASSERT_NE(read->raster, nullptr) << what;
  EXPECT_EQ(read->raster->width, picture->width) << what;
  EXPECT_EQ(read->raster->height, picture->height) << what;
  // The read raster's pixels come from the current memory raster registry, level 0; `.at` throws
  // if the raster or its level is not there.
  const std::vector<uint8_t>& pixels = MemoryRasters::current->rasters.at(read->raster).pixels.at(0);
  // Four bytes per pixel, so a 16 by 16 picture needs 1024 bytes.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(picture->width) * picture->height * 4) << what;
  int32_t differing = 0;
  for (int32_t y = 0; y < picture->height; ++y) {
    for (int32_t x = 0; x < picture->width; ++x) {
      const std::array<uint8_t, 4> colour = pixelColour(picture.get(), x, y);
      // Pixel (x, y) starts at byte 4 * (y * width + x); for width 16, pixel (2, 1) starts at byte
      // 72. Every pixel is checked, and only the count of differing ones is reported.
      differing += std::memcmp(pixels.data() + 4 * (static_cast<size_t>(y) * picture->width + x), colour.data(), 4) != 0;
    }
  }
  EXPECT_EQ(differing, 0) << what << ": pixels of " << built->name << " unlike its picture";
}

void expectMaterialsEqual(const Material* a, const Material* b, const std::string& what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a == nullptr) return;
  // Colour is compared byte for byte, alpha included.
  EXPECT_EQ(std::memcmp(&a->color, &b->color, sizeof(RGBA)), 0) << what;
  EXPECT_EQ(a->surfaceProps.ambient, b->surfaceProps.ambient) << what;
  EXPECT_EQ(a->surfaceProps.diffuse, b->surfaceProps.diffuse) << what;
  expectTexturesEqual(a->texture, b->texture, what);
}

void expectGeometriesEqual(const Geometry* a, const Geometry* b, const std::string& what) {
  // The counts the loops below index with are asserted first, so neither geometry is read past its
  // vertex, triangle or morph target count.
  ASSERT_EQ(a->numVertices, b->numVertices) << what;
  ASSERT_EQ(a->numTriangles, b->numTriangles) << what;
  ASSERT_EQ(a->numMorphTargets, b->numMorphTargets) << what;
  EXPECT_EQ(a->numTexCoordSets, b->numTexCoordSets) << what;
  EXPECT_EQ(a->flags, b->flags) << what;
  const int32_t nv = a->numVertices;
  for (int32_t t = 0; t < a->numMorphTargets; ++t) {
    const MorphTarget& ma = a->morphTarget[t];
    const MorphTarget& mb = b->morphTarget[t];
    expectV3d(ma.boundingSphere.center, mb.boundingSphere.center, what + " sphere");
    EXPECT_EQ(ma.boundingSphere.radius, mb.boundingSphere.radius) << what;
    for (int32_t i = 0; i < nv; ++i) {
      expectV3d(ma.verts[i], mb.verts[i], what + " vertex");
      // Normals are compared only when the built geometry has them.
      if (ma.normals != nullptr) expectV3d(ma.normals[i], mb.normals[i], what + " normal");
    }
  }
  for (int32_t s = 0; s < a->numTexCoordSets; ++s) {
    EXPECT_EQ(std::memcmp(a->texCoords[s], b->texCoords[s], sizeof(TexCoords) * static_cast<size_t>(nv)), 0) << what;
  }
  // Prelight is checked only when the built geometry has it; then the read one must have it as
  // well.
  if (a->preLitLum != nullptr) {
    ASSERT_NE(b->preLitLum, nullptr) << what;
    EXPECT_EQ(std::memcmp(a->preLitLum, b->preLitLum, sizeof(RGBA) * static_cast<size_t>(nv)), 0) << what;
  }
  for (int32_t i = 0; i < a->numTriangles; ++i) {
    const Triangle& ta = a->triangles[i];
    const Triangle& tb = b->triangles[i];
    EXPECT_EQ(std::memcmp(ta.vertIndex, tb.vertIndex, sizeof(ta.vertIndex)), 0) << what << " triangle " << i;
    // Each triangle's material is looked up through its own geometry, so equal materials in
    // different lists still compare.
    expectMaterialsEqual(bageomet_GetTriangleMaterial(a, &ta), bageomet_GetTriangleMaterial(b, &tb),
                         what + " triangle material");
  }
}

// Bitwise equality of the four vectors, with no tolerance; nothing else in Matrix is compared.
bool sameMatrix(const Matrix& a, const Matrix& b) {
  return std::memcmp(&a.right, &b.right, sizeof(V3d)) == 0 && std::memcmp(&a.up, &b.up, sizeof(V3d)) == 0 &&
         std::memcmp(&a.at, &b.at, sizeof(V3d)) == 0 && std::memcmp(&a.pos, &b.pos, sizeof(V3d)) == 0;
}

// The same matrices in the same shape of tree; siblings may come in any order.
bool sameTree(const Frame* a, const Frame* b) {
  if (!sameMatrix(a->modelling, b->modelling)) return false;
  std::vector<const Frame*> others;
  for (const Frame* c = b->child; c != nullptr; c = c->next) others.push_back(c);
  for (const Frame* c = a->child; c != nullptr; c = c->next) {
    auto match = std::find_if(others.begin(), others.end(), [&](const Frame* o) { return sameTree(c, o); });
    if (match == others.end()) return false;
    others.erase(match);
  }
  return others.empty();
}

// Objects sit on frames of the same place in the world.
void expectSamePlace(const Frame* a, const Frame* b, const std::string& what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a == nullptr) return;
  // const_cast because baframe_GetLTM takes a non-const frame.
  const Matrix* la = baframe_GetLTM(const_cast<Frame*>(a));
  const Matrix* lb = baframe_GetLTM(const_cast<Frame*>(b));
  EXPECT_NEAR(la->pos.x, lb->pos.x, 1e-5f) << what;
  EXPECT_NEAR(la->pos.y, lb->pos.y, 1e-5f) << what;
  EXPECT_NEAR(la->pos.z, lb->pos.z, 1e-5f) << what;
  EXPECT_NEAR(la->at.x, lb->at.x, 1e-5f) << what;
}

// How many of the clump's atomics draw that geometry.
size_t sharers(Clump* clump, const Geometry* geometry) {
  const std::vector<Atomic*> atomics = atomicsOf(clump);
  return static_cast<size_t>(
      std::count_if(atomics.begin(), atomics.end(), [geometry](const Atomic* a) { return a->geometry == geometry; }));
}

// Equal frame trees, atomics (the read clump lists them the other way round), geometries,
// materials, lights and cameras.
void expectClumpsEqual(Clump* built, Clump* read) {
  // Frame counts first, then the shape of the tree with its matrices.
  EXPECT_EQ(framesOf(built).size(), framesOf(read).size());
  EXPECT_TRUE(sameTree(baclump_GetFrame(built), baclump_GetFrame(read)));
  std::vector<Atomic*> aa = atomicsOf(built), ab = atomicsOf(read);
  ASSERT_EQ(aa.size(), ab.size());
  // Reversing pairs built atomic i with read atomic i, as the function comment describes.
  std::reverse(ab.begin(), ab.end());
  for (size_t i = 0; i < aa.size(); ++i) {
    const std::string what = "atomic " + std::to_string(i);
    EXPECT_EQ(aa[i]->object.flags, ab[i]->object.flags) << what;
    expectSamePlace(aa[i]->object.frame, ab[i]->object.frame, what);
    // Sharing is compared as counts because the read geometries are different objects from the
    // built ones.
    EXPECT_EQ(sharers(built, aa[i]->geometry), sharers(read, ab[i]->geometry)) << what << ": shared as often";
    // A patch mesh made in code also holds its geometry; one read with its geometry does not.
    if (patchgeometry_GetPatchMesh(aa[i]->geometry) == nullptr) {
      // Reference counts are compared only for non-patch geometries, for the reason in the comment
      // above.
      EXPECT_EQ(aa[i]->geometry->refCount, ab[i]->geometry->refCount) << what << ": referenced as often";
    }
    expectGeometriesEqual(aa[i]->geometry, ab[i]->geometry, what);
  }
  // Asserted so the index loops below, bounded by the built side's lists, stay inside the read
  // side's lists.
  ASSERT_EQ(baclump_CountLights(built), baclump_CountLights(read));
  ASSERT_EQ(baclump_CountCameras(built), baclump_CountCameras(read));
  struct Pair {
    std::vector<Light*> lights;
    std::vector<RenderCamera*> cameras;
  } pa, pb;
  // The same two walks fill `pa` from the built clump and `pb` from the read one, so both lists
  // come in walk order.
  for (auto [clump, pair] : {std::pair{built, &pa}, std::pair{read, &pb}}) {
    baclump_ForAllLights(
        clump,
        [](Light* light, void* data) {
          static_cast<Pair*>(data)->lights.push_back(light);
          return light;
        },
        pair);
    baclump_ForAllCameras(
        clump,
        [](RenderCamera* camera, void* data) {
          static_cast<Pair*>(data)->cameras.push_back(camera);
          return camera;
        },
        pair);
  }
  // Lights are paired in walk order with no reversal, unlike atomics.
  for (size_t i = 0; i < pa.lights.size(); ++i) {
    const Light* la = pa.lights[i];
    const Light* lb = pb.lights[i];
    EXPECT_EQ(la->object.subType, lb->object.subType);
    EXPECT_EQ(la->radius, lb->radius);
    // Only red and blue are compared.
    EXPECT_EQ(la->color.red, lb->color.red);
    EXPECT_EQ(la->color.blue, lb->color.blue);
    expectSamePlace(la->object.frame, lb->object.frame, "light");
  }
  for (size_t i = 0; i < pa.cameras.size(); ++i) {
    // Only the view window's x and the far plane are compared.
    EXPECT_EQ(pa.cameras[i]->viewWindow.x, pb.cameras[i]->viewWindow.x);
    EXPECT_EQ(pa.cameras[i]->farPlane, pb.cameras[i]->farPlane);
    expectSamePlace(pa.cameras[i]->object.frame, pb.cameras[i]->object.frame, "camera");
  }
}

// The models as the writer leaves them in a folder, their pictures beside them, read back
// with every texture found through the picture's file.
TEST_F(ClumpTest, EveryModelReadsBackEqual) {
  TempFolder folder;
  // An empty path means no folder could be made, and the test stops here.
  ASSERT_FALSE(folder.path.empty());
  std::string error;
  ASSERT_TRUE(ModelwriterWriteAll(folder.path, error)) << error;
  // The image formats and search path are set after writing and before reading, so readClump can
  // find each texture through its picture's file; the path gets a trailing slash.
  ASSERT_NE(baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite), 0);
  ASSERT_NE(baimage_RegisterImageFormat("png", rtpng_ImageRead, nullptr), 0);
  ASSERT_NE(baimage_SetPath((folder.path + "/").c_str()), nullptr);
  for (const ModelwriterModel& model : modelwriterModels) {
    SCOPED_TRACE(model.file);
    auto built = owned(model.build());
    ASSERT_NE(built, nullptr);
    const std::vector<uint8_t> bytes = readFile(folder.path + "/" + model.file);
    // The file must hold exactly the clump chunk a freshly built clump gives.
    ASSERT_EQ(bytes, clumpBytes(built.get())) << "the file holds the clump chunk";
    std::vector<std::string> lines;
    EXPECT_TRUE(ModelwriterDump(bytes.data(), bytes.size(), lines)) << "the chunk tree adds up";
    EXPECT_GT(lines.size(), 10u);
    // The 12 bytes are the chunk header, which the stream size leaves out.
    EXPECT_EQ(bytes.size(), 12 + baclump_StreamGetSize(built.get()));
    auto read = owned(readClump(bytes));
    ASSERT_NE(read, nullptr);
    // Placed as the game places a model it read: the reader leaves a root frame that holds
    // no object unmarked, so its world matrix follows only once its matrix is set.
    const Matrix placed = baclump_GetFrame(read.get())->modelling;
    baframe_Transform(baclump_GetFrame(read.get()), &placed, COMBINE_REPLACE);
    expectClumpsEqual(built.get(), read.get());
  }
}

TEST_F(ClumpTest, TheCubeHoldsWhatItSays) {
  // Checks the cube's contents directly: one atomic, light and camera, two materials, prelight,
  // and a point light.
  auto cube = owned(ModelwriterCube());
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(baclump_CountAtomics(cube.get()), 1);
  EXPECT_EQ(baclump_CountLights(cube.get()), 1);
  EXPECT_EQ(baclump_CountCameras(cube.get()), 1);
  const Geometry* geometry = atomicsOf(cube.get())[0]->geometry;
  ASSERT_EQ(geometry->matList.numMaterials, 2);
  // Material 0 is textured as "crate"; material 1 has no texture and an alpha of 200.
  const Material* crate = geometry->matList.materials[0];
  const Material* glass = geometry->matList.materials[1];
  ASSERT_NE(crate->texture, nullptr);
  EXPECT_STREQ(crate->texture->name, "crate");
  EXPECT_EQ(glass->texture, nullptr);
  EXPECT_EQ(glass->color.alpha, 200);
  EXPECT_NE(geometry->flags & GEOMETRY_PRELIT, 0u);
  Light* light = nullptr;
  baclump_ForAllLights(
      cube.get(),
      [](Light* l, void* data) {
        *static_cast<Light**>(data) = l;
        return l;
      },
      &light);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->object.subType, LIGHT_POINT);
  // The light sits on a child of the root frame, not on the root itself.
  EXPECT_EQ(light->object.frame->parent, baclump_GetFrame(cube.get())) << "on a child frame";
  cube.reset();

  auto twins = owned(ModelwriterTwins());
  const std::vector<Atomic*> pair = atomicsOf(twins.get());
  ASSERT_EQ(pair.size(), 2u);
  // The twins share one geometry but sit on different frames.
  EXPECT_EQ(pair[0]->geometry, pair[1]->geometry);
  EXPECT_NE(pair[0]->object.frame, pair[1]->object.frame);
  twins.reset();

  auto fin = owned(ModelwriterFin());
  // The fin's geometry has two morph targets.
  EXPECT_EQ(atomicsOf(fin.get())[0]->geometry->numMorphTargets, 2);
}

// Each textured material's chunk holds its texture's name as a string chunk.
TEST_F(ClumpTest, TexturesTravelByName) {
  struct Case {
    Clump* (*build)();
    const char* name;
  };
  for (const Case& c : {Case{ModelwriterCube, "crate"}, Case{ModelwriterTwins, "reed"}}) {
    const char* name = c.name;
    auto clump = owned(c.build());
    const std::vector<uint8_t> bytes = clumpBytes(clump.get());
    clump.reset();
    // The NUL is part of the search, so a longer name that starts the same way does not match.
    const std::string text(name, std::strlen(name) + 1);  // with its NUL
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    ASSERT_NE(at, bytes.end()) << name;
    // At least 12 bytes must come before the name, so `at - 12` stays inside the buffer.
    ASSERT_GE(at - bytes.begin(), 12);
    // The string chunk's header starts 12 bytes before the name, and its first byte is compared
    // with the string chunk type.
    EXPECT_EQ(*(at - 12), CHUNK_STRING) << name << " stands in a string chunk";
  }
}

TEST(ModelDump, ChunksThatDoNotAddUpAreCaught) {
  std::vector<uint8_t> bytes;
  // A clump chunk of length 12 that holds exactly one empty struct chunk header, 24 bytes in all.
  putChunkHeader(bytes, CHUNK_CLUMP, 12);
  putChunkHeader(bytes, CHUNK_STRUCT, 0);
  std::vector<std::string> lines;
  EXPECT_TRUE(ModelwriterDump(bytes.data(), bytes.size(), lines));
  // One line per chunk, with nesting shown by indentation.
  EXPECT_EQ(lines, (std::vector<std::string>{"0x10 12", "  0x1 0"}));
  // One extra byte that no chunk accounts for.
  bytes.push_back(0);
  lines.clear();
  EXPECT_FALSE(ModelwriterDump(bytes.data(), bytes.size(), lines)) << "a byte after the last chunk";
  bytes.pop_back();
  // Byte 4 holds the clump's length of 12; making it 13 claims one byte more than follows.
  bytes[4] = 13;
  lines.clear();
  EXPECT_FALSE(ModelwriterDump(bytes.data(), bytes.size(), lines)) << "a chunk past the end";
}

}  // namespace
