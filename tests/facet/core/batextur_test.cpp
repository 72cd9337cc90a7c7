/*
 * Tests texture creation, naming, dictionaries, reading and mip levels on the base fixture's
 * memory raster driver. TextureTest gives each test an empty temporary folder, registers a small
 * "tst" image format read by fillRead, and points the image path at that folder, so images written
 * with File are what a default read finds. Tests that set a read callback use namedRead, which
 * logs each name and mask it is asked for, to tell a callback read from a dictionary hit; noRead
 * forces a failure instead. Textures are released either through owned or by explicit
 * batextur_Destroy calls that balance each added reference.
 */
#include "facet/core/batextur.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/texture_fixture.h"

namespace {

namespace fs = std::filesystem;

// A made-up image format: width, height, then one RGBA colour that fills the image.
Image* fillRead(const char* name) {
  // Needs six bytes: width and height as unsigned bytes, so at most 255 each, then four colour
  // bytes; a shorter file gives null.
  std::ifstream in(name, std::ios::binary);
  char bytes[6] = {};
  if (!in.read(bytes, 6)) return nullptr;
  Image* image = baimage_Create(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]), 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) return nullptr;
  for (int32_t i = 0; i < image->width * image->height; ++i) {
    // Pixel i sits at row i / width and column i % width, with rows stepped by stride and four
    // bytes per pixel at depth 32; for width 4, i = 5 lands at stride + 4 bytes.
    std::memcpy(image->pixels + (i / image->width) * image->stride + 4 * (i % image->width), bytes + 2, 4);
  }
  return image;
}

// Each namedRead call appends "name|mask", with "(null)" for a missing mask; SetUp empties it
// before every test.
std::vector<std::string> readTextureNames;
Texture* namedRead(const char* name, const char* mask) {
  readTextureNames.push_back(std::string(name) + "|" + (mask != nullptr ? mask : "(null)"));
  // The texture gets a name but no raster, which is all the dictionary tests look at.
  Texture* texture = batextur_Create(nullptr);
  batextur_SetName(texture, name);
  return texture;
}
// Reports every read as not found.
Texture* noRead(const char*, const char*) { return nullptr; }

class TextureTest : public MemoryRasterTest {
 protected:
  void SetUp() override {
    MemoryRasterTest::SetUp();
    readTextureNames.clear();
    // The process id plus the test name keeps concurrent runs and separate tests in different
    // folders, and anything left from an earlier run is removed first.
    folder = fs::temp_directory_path() / ("tidewake-texture-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    baimage_RegisterImageFormat("tst", fillRead, nullptr);
    // The path ends in a slash, and a read such as "stone" then finds stone.tst in this folder.
    baimage_SetPath((folder.string() + "/").c_str());
  }
  void TearDown() override {
    fs::remove_all(folder);
    MemoryRasterTest::TearDown();
  }
  // Writes fillRead's format: width and height cut to one byte each, then the colour bytes as
  // given, which should be four.
  void File(const std::string& name, int width, int height, std::vector<uint8_t> rgba) {
    std::ofstream out(folder / name, std::ios::binary);
    out.put(static_cast<char>(width)).put(static_cast<char>(height));
    for (uint8_t c : rgba) out.put(static_cast<char>(c));
  }
  fs::path folder;
};

TEST_F(TextureTest, ANewTextureSamplesNearestWithWrappingAndOneReference) {
  Texture* texture = batextur_Create(nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->filterAddressing, 0x1101u);
  EXPECT_EQ(texture->refCount, 1);
  EXPECT_EQ(texture->dictionary, nullptr);
  EXPECT_STREQ(texture->name, "");
  // A second holder is simulated by raising the count; Destroy then drops one reference and
  // returns 1 without freeing, and the final Destroy releases the texture.
  ++texture->refCount;
  EXPECT_EQ(batextur_Destroy(texture), 1);
  EXPECT_EQ(texture->refCount, 1) << "a texture held twice lives on";
  batextur_Destroy(texture);
}

TEST_F(TextureTest, NamesKeepThirtyOneCharactersAndReportACut) {
  struct Case {
    size_t length;
    size_t kept;
    bool error;
  };
  // 0 and 31 characters fit whole; 32 and 200 are cut to 31 and BAERR_NAMETOOLONG is recorded.
  for (const Case& c : {Case{0, 0, false}, Case{31, 31, false}, Case{32, 31, true}, Case{200, 31, true}}) {
    auto texture = owned(batextur_Create(nullptr));
    const std::string name(c.length, 'n');
    batextur_SetName(texture.get(), name.c_str());
    batextur_SetMaskName(texture.get(), name.c_str());
    EXPECT_EQ(std::strlen(texture->name), c.kept) << c.length;
    EXPECT_EQ(std::strlen(texture->mask), c.kept) << c.length;
    // One error record is read after both the name call and the mask call.
    const ErrorRecord error = takeError();
    if (c.error) {
      EXPECT_EQ(error.pluginID, 0) << "system codes are stored with plugin 0";
      EXPECT_EQ(error.errorCode, BAERR_NAMETOOLONG) << c.length;
    } else {
      EXPECT_EQ(error.errorCode, BAERR_NOERROR) << c.length;
    }
  }
}

TEST_F(TextureTest, DictionariesFindTheMostRecentNameIgnoringCase) {
  auto dictionary = owned(batextur_DictionaryCreate());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->type, TEXDICTIONARY_TYPE);
  // older and other are not owned here; each ends with the dictionary holding it when the test
  // finishes.
  Texture* older = batextur_SetName(batextur_Create(nullptr), "Bass_Skin");
  auto newer = owned(batextur_SetName(batextur_Create(nullptr), "bass_skin"));
  Texture* other = batextur_SetName(batextur_Create(nullptr), "bass_skin_");
  batextur_DictionaryAddTexture(dictionary.get(), older);
  batextur_DictionaryAddTexture(dictionary.get(), newer.get());
  batextur_DictionaryAddTexture(dictionary.get(), other);
  // The names differ only in case, so the lookup matches both older and newer and returns newer,
  // the one added last; "bass_skin_" and the prefix "bass" do not match.
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(dictionary.get(), "BASS_SKIN"), newer.get());
  EXPECT_EQ(newer->refCount, 1) << "finding adds no reference";
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(dictionary.get(), "bass"), nullptr);
  // With newer removed, the same name falls back to older.
  batextur_DictionaryRemoveTexture(newer.get());
  EXPECT_EQ(newer->dictionary, nullptr);
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(dictionary.get(), "bass_skin"), older);

  // Moving to another dictionary takes it out of the first.
  auto second = owned(batextur_DictionaryCreate());
  batextur_DictionaryAddTexture(second.get(), older);
  EXPECT_EQ(older->dictionary, second.get());
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(dictionary.get(), "bass_skin"), nullptr);
  newer.reset();
}

TEST_F(TextureTest, IterationsSurviveACallbackThatDestroysWhatItIsGiven) {
  TexDictionary* dictionary = batextur_DictionaryCreate();
  for (const char* name : {"a", "b", "c"}) {
    batextur_DictionaryAddTexture(dictionary, batextur_SetName(batextur_Create(nullptr), name));
  }
  std::vector<std::string> seen;
  struct Data {
    std::vector<std::string>* seen;
  } data{&seen};
  // Each callback destroys the texture it is given, so the iteration must already hold the next
  // link; the order seen is last added first.
  batextur_DictionaryForAllTextures(
      dictionary,
      [](Texture* texture, void* d) -> Texture* {
        static_cast<Data*>(d)->seen->push_back(texture->name);
        batextur_Destroy(texture);
        return texture;
      },
      &data);
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(lllist_Empty(&dictionary->textures));

  int dictionaries = 0;
  // The callback destroys every dictionary it is handed, counting them as it goes.
  batextur_ForAllDictionaries(
      [](TexDictionary* d, void* count) -> TexDictionary* {
        ++*static_cast<int*>(count);
        batextur_DictionaryDestroy(d);
        return d;
      },
      &dictionaries);
  EXPECT_EQ(dictionaries, 2) << "this one and the default dictionary";
  // Destroying the default dictionary leaves no current dictionary set.
  EXPECT_EQ(batextur_GetCurrentDictionary(), nullptr);
}

// Destroying a dictionary drops the reference it holds on each member: held falls from 2 to 1 and
// is detached, while loose, which had only that reference, is freed with it.
TEST_F(TextureTest, ATextureHeldElsewhereLeavesItsDestroyedDictionary) {
  auto dictionary = owned(batextur_DictionaryCreate());
  auto held = owned(batextur_SetName(batextur_Create(nullptr), "held"));
  Texture* loose = batextur_SetName(batextur_Create(nullptr), "loose");
  batextur_DictionaryAddTexture(dictionary.get(), held.get());
  batextur_DictionaryAddTexture(dictionary.get(), loose);
  ++held->refCount;  // a material holds it too
  dictionary.reset();
  EXPECT_EQ(held->refCount, 1);
  EXPECT_EQ(held->dictionary, nullptr);
  // Joining and leaving another dictionary touches only live lists.
  auto next = owned(batextur_DictionaryCreate());
  batextur_DictionaryAddTexture(next.get(), held.get());
  batextur_DictionaryRemoveTexture(held.get());
  held.reset();
}

// The first read calls namedRead and files the texture in the current dictionary; the second, in
// other case and with another mask, finds it there without calling back and adds a reference, so
// two Destroy calls balance it.
TEST_F(TextureTest, ReadingANameOfTheCurrentDictionaryReturnsItWithAnotherReference) {
  batextur_SetReadCallback(namedRead);
  Texture* first = batextur_Read("Lure_Crank", "mask_one");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->dictionary, batextur_GetCurrentDictionary()) << "a new texture joins the current dictionary";
  Texture* again = batextur_Read("lure_CRANK", "another_mask");
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(readTextureNames, (std::vector<std::string>{"Lure_Crank|mask_one"})) << "the mask plays no part in the search";
  batextur_Destroy(first);
  batextur_Destroy(first);
}

// With no current dictionary, the upper-case read still finds reed in lake and gives it a second
// reference; reed.reset() drops that one and lake's destruction drops the first.
TEST_F(TextureTest, WithoutACurrentDictionaryEveryDictionaryIsSearchedAndNewTexturesStayOutside) {
  batextur_SetReadCallback(namedRead);
  auto lake = owned(batextur_DictionaryCreate());
  auto reed = owned(batextur_SetName(batextur_Create(nullptr), "reed"));
  batextur_DictionaryAddTexture(lake.get(), reed.get());
  batextur_SetCurrentDictionary(nullptr);
  EXPECT_EQ(batextur_Read("REED", nullptr), reed.get());
  EXPECT_EQ(reed->refCount, 2);
  // lily is in no dictionary, so namedRead makes it and it joins none.
  auto fresh = owned(batextur_Read("lily", nullptr));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->dictionary, nullptr);
  fresh.reset();
  reed.reset();
}

// Unlike the cut name, which is stored under plugin 0, a failed read records BAERR_TEXTURENOTREAD
// under the core plugin id.
TEST_F(TextureTest, AReadThatFindsNothingRecordsItsError) {
  batextur_SetReadCallback(noRead);
  EXPECT_EQ(batextur_Read("nothing", nullptr), nullptr);
  const ErrorRecord error = takeError();
  EXPECT_EQ(error.pluginID, PLUGIN_ID_CORE);
  EXPECT_EQ(error.errorCode, BAERR_TEXTURENOTREAD);
}

// No read callback is set here, so the read goes to the image path: stone.tst is 4 x 2 and filled
// with 10, 20, 30, 255; a null mask leaves the mask name empty, and a name with no file gives
// null.
TEST_F(TextureTest, TheDefaultReadMakesARasterOfTheImageFile) {
  File("stone.tst", 4, 2, {10, 20, 30, 255});
  auto texture = owned(batextur_Read("stone", nullptr));
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->raster, nullptr);
  EXPECT_EQ(texture->raster->width, 4);
  EXPECT_EQ(texture->raster->height, 2);
  EXPECT_EQ(FirstPixel(texture->raster, 0), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_STREQ(texture->name, "stone");
  EXPECT_STREQ(texture->mask, "");
  EXPECT_TRUE(texture->raster->privateFlags & RASTER_GAMMACORRECTED);
  texture.reset();
  EXPECT_TRUE(memory.rasters.empty()) << "the raster goes with the texture";

  EXPECT_EQ(batextur_Read("missing", nullptr), nullptr);
}

// With mipmapping on, level n is read from the base name plus "m" and n, each level set on the
// raster in turn at halved sizes; pike's three files give first pixels 40, 41 and 42.
TEST_F(TextureTest, MipLevelFilesAreTheBaseNameWithMAndTheLevelsDigit) {
  File("pike.tst", 4, 4, {40, 0, 0, 255});
  File("pikem1.tst", 2, 2, {41, 0, 0, 255});
  File("pikem2.tst", 4, 4, {42, 0, 0, 255});  // another size: resampled to the level's 1 x 1
  batextur_SetMipmapping(1);
  auto texture = owned(batextur_Read("pike", nullptr));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(memory.calls, (std::vector<std::string>{"set L0 4x4", "set L1 2x2", "set L2 1x1"}));
  for (int level = 0; level < 3; ++level) EXPECT_EQ(FirstPixel(texture->raster, level)[0], 40 + level);
  texture.reset();

  // A missing level fails the whole read and leaves nothing behind.
  File("perch.tst", 4, 4, {1, 2, 3, 4});
  File("perchm1.tst", 2, 2, {1, 2, 3, 4});
  // perch has levels 0 and 1 but no perchm2, so the third level fails and the raster already made
  // is freed.
  EXPECT_EQ(batextur_Read("perch", nullptr), nullptr);
  EXPECT_TRUE(memory.rasters.empty());
}

// Automatic mipmapping reads no level files, and the raster's format keeps the automatic flag
// shifted down eight bits.
TEST_F(TextureTest, AutomaticMipLevelsReadOnlyTheBaseFile) {
  File("carp.tst", 4, 4, {9, 9, 9, 255});
  batextur_SetMipmapping(1);
  batextur_SetAutoMipmapping(1);
  auto texture = owned(batextur_Read("carp", nullptr));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(memory.calls, (std::vector<std::string>{"set L0 4x4"}));
  EXPECT_TRUE(texture->raster->format & (RASTER_AUTOMIPMAP >> 8));
}

TEST_F(TextureTest, GeneratedMipLevelsAverageTheLevelAbove) {
  auto raster = owned(baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_MIPMAP));
  ASSERT_NE(raster, nullptr);
  auto image = owned(baimage_Create(4, 4, 32));
  baimage_AllocatePixels(image.get());
  for (int i = 0; i < 16; ++i) {
    // Red is 0 for the top two rows and 200 below, green is 100 and blue is 16 times the pixel
    // index.
    const uint8_t c[4] = {static_cast<uint8_t>(i < 8 ? 0 : 200), 100, static_cast<uint8_t>(16 * i), 255};
    std::memcpy(image->pixels + 4 * i, c, 4);
  }
  ASSERT_NE(batextur_GenerateMipLevels(raster.get(), image.get()), 0);
  EXPECT_EQ(memory.calls, (std::vector<std::string>{"set L0 4x4", "set L1 2x2", "set L2 1x1"}));
  EXPECT_EQ(FirstPixel(raster.get(), 1), (std::vector<uint8_t>{0, 100, 40, 255}));  // blue (0+16+64+80)/4
  // Level 2 averages level 1's four pixels: red (0+0+200+200)/4 = 100, blue (40+72+168+200)/4 =
  // 120.
  EXPECT_EQ(FirstPixel(raster.get(), 2), (std::vector<uint8_t>{100, 100, 120, 255}));
  EXPECT_EQ(image->depth, 32) << "the caller's image is kept";
}

TEST_F(TextureTest, MipLevelNamesAppendTheLowerCaseHexDigit) {
  struct Case {
    uint8_t level;
    const char* name;
    const char* mask;
  };
  // Levels 1 to 15 append "m" and one lower-case hex digit to both name and mask; levels 0 and 16
  // leave both unchanged, and every call returns 1.
  for (const Case& c : {Case{0, "bass", "bassa"}, Case{1, "bassm1", "bassam1"}, Case{10, "bassma", "bassama"},
                        Case{15, "bassmf", "bassamf"}, Case{16, "bass", "bassa"}}) {
    char name[TEXTURE_READ_NAME_SIZE] = "bass", mask[TEXTURE_READ_NAME_SIZE] = "bassa", none[TEXTURE_READ_NAME_SIZE] = "";
    EXPECT_EQ(batextur_MakeMipLevelName(name, mask, c.level, RASTER_TEXTURE), 1);
    // A null name is accepted, and only the mask is touched.
    batextur_MakeMipLevelName(nullptr, none, c.level, RASTER_TEXTURE);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(mask, c.mask);
    EXPECT_STREQ(none, "") << "an empty mask stays empty";
  }
  // A name that fills its buffer is not written past its end.
  char full[TEXTURE_READ_NAME_SIZE];
  // All but the last byte are 'x', so the name fills its buffer; appending the level 3 suffix must
  // leave its length unchanged.
  std::memset(full, 'x', sizeof full - 1);
  full[sizeof full - 1] = '\0';
  batextur_MakeMipLevelName(full, nullptr, 3, RASTER_TEXTURE);
  EXPECT_EQ(std::strlen(full), sizeof full - 1);
}

}  // namespace
