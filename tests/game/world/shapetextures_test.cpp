// The shapes' texture work: a custom image poured into a texture, textures replaced by name,
// environment maps, and the material list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/owners.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/tool/rtbmp.h"
#include "facet/world/bamateri.h"
#include "game/world/shape_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// The raster's pixels as colours, row by row.
std::vector<RGBA> RasterColours(Raster* raster) {
  std::vector<RGBA> colours;
  // A failed lock returns an empty vector, so the callers' size assertions catch it instead of
  // comparing colours.
  if (baraster_Lock(raster, 0, RASTER_LOCKREAD) == nullptr) return colours;
  const int32_t format = static_cast<int32_t>(raster->format) << 8;
  const int32_t bytes = raster->depth / 8;
  for (int32_t y = 0; y < raster->height; ++y) {
    for (int32_t x = 0; x < raster->width; ++x) {
      // The pixel starts at zero, so at depths under 32 bits the bytes that are not copied stay
      // zero before the conversion.
      uint32_t pixel = 0;
      // Rows are stride bytes apart, and a row may be longer than width times bytes, so the offset
      // steps by stride for y and by bytes for x.
      std::memcpy(&pixel, raster->pixels + y * raster->stride + x * bytes, static_cast<size_t>(bytes));
      RGBA colour{};
      baimage_PixelToRGBA(&colour, pixel, format);
      colours.push_back(colour);
    }
  }
  baraster_Unlock(raster);
  return colours;
}

// A 32-bit image of that size whose colours and alpha follow (x, y) and the seed.
Image* PatternImage(int32_t size, int seed) {
  Image* image = baimage_Create(size, size, 32);
  if (image == nullptr) return nullptr;
  baimage_AllocatePixels(image);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = image->pixels + y * image->stride + 4 * x;
      // At (17, 3) with seed 40 the four bytes are 57, 49, (17 ^ 3) + 40 = 58 and 17 * 7 + 3 =
      // 122; sums past 255 wrap, so at x = 255 the first byte is 39.
      p[0] = static_cast<uint8_t>(x + seed);
      p[1] = static_cast<uint8_t>(y * 3 + seed);
      p[2] = static_cast<uint8_t>((x ^ y) + seed);
      p[3] = static_cast<uint8_t>(x * 7 + y);
    }
  return image;
}

class ShapeTextureTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    // The dictionary that was current is kept so that TearDown can put it back.
    previous = batextur_GetCurrentDictionary();
    dictionary = batextur_DictionaryCreate();
    // If this assertion fails, dictionary stays null, and TearDown then leaves the current
    // dictionary alone.
    ASSERT_NE(dictionary, nullptr);
    batextur_SetCurrentDictionary(dictionary);
  }
  void TearDown() override {
    if (dictionary != nullptr) {
      // The old dictionary is restored before the new one is destroyed, so the current dictionary
      // is never one that has been destroyed.
      batextur_SetCurrentDictionary(previous);
      batextur_DictionaryDestroy(dictionary);
    }
    ShapeTest::TearDown();
  }
  TexDictionary* previous = nullptr;
  TexDictionary* dictionary = nullptr;
};

// Names come in CollectMaterials order, with "-" for an untextured material, so two calls can be
// compared element by element.
std::vector<std::string> TextureNames(Shape& shape) {
  TBArray<Material*> materials;
  shape.CollectMaterials(materials);
  std::vector<std::string> names;
  for (int32_t i = 0; i < materials.count; ++i)
    names.push_back(materials[i]->texture != nullptr ? materials[i]->texture->name : "-");
  return names;
}

}  // namespace

TEST_F(ShapeTextureTest, ACustomImageTakesTheColourButNotTheAlphaOfTheTexture) {
  Image* own = PatternImage(256, 0);
  ASSERT_NE(own, nullptr);
  Texture* skin = ModelwriterTexture("skin", own);
  // The image is destroyed as soon as the texture is made; from here on the test reads pixels only
  // through skin's raster.
  baimage_Destroy(own);
  ASSERT_NE(skin, nullptr);
  batextur_DictionaryAddTexture(dictionary, skin);
  // This seed-0 snapshot is the baseline for every refusal below and for the alpha check after the
  // successful load.
  const std::vector<RGBA> before = RasterColours(skin->raster);
  ASSERT_EQ(before.size(), 256u * 256u);

  // custom.bmp matches the raster's 256 size but uses a different seed; small.bmp is 128 on a
  // side, so its size does not match.
  for (const auto& [name, size, seed] : {std::tuple{"custom.bmp", 256, 40}, std::tuple{"small.bmp", 128, 90}}) {
    Image* image = PatternImage(size, seed);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(rtbmp_ImageWrite(image, Path(name).c_str()), nullptr) << name;
    baimage_Destroy(image);
  }
  // 300 copies of one byte, a file that exists but is not a readable image.
  WriteBytes("garbage.bmp", std::vector<uint8_t>(300, 0x42));
  OwnedShape shape = std::make_unique<Shape>("cube.dff");
  // Expected codes: 1 when the texture name is not in the dictionary, 2 when the image is missing
  // or unreadable, and 3 when its size differs from the raster's.
  const struct {
    const char* image;
    const char* texture;
    int32_t result;
  } refused[] = {{"custom.bmp", "nothere", 1}, {"missing.bmp", "skin", 2}, {"garbage.bmp", "skin", 2},
                 {"small.bmp", "skin", 3}};
  for (const auto& c : refused) {
    EXPECT_EQ(shape->LoadTextureImage(Path(c.image).c_str(), c.texture), c.result) << c.image << " on " << c.texture;
    const std::vector<RGBA> after = RasterColours(skin->raster);
    ASSERT_EQ(after.size(), before.size());
    // The whole raster is compared byte for byte, so a refusal that wrote any pixels before
    // returning would show up here.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(RGBA)), 0) << c.image << " changed pixels";
  }

  ASSERT_EQ(shape->LoadTextureImage(Path("custom.bmp").c_str(), "skin"), 0);
  const std::vector<RGBA> after = RasterColours(skin->raster);
  ASSERT_EQ(after.size(), before.size());
  // For (255, 128) the expected red is 295, wrapping to 39; green is 424, wrapping to 168; blue is
  // (255 ^ 128) + 40 = 167. Alpha must keep the seed-0 value from before.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{17, 3}, std::pair{255, 128}, std::pair{100, 255}}) {
    const RGBA& pixel = after[static_cast<size_t>(y * 256 + x)];
    EXPECT_EQ(pixel.red, static_cast<uint8_t>(x + 40)) << x << "," << y;
    EXPECT_EQ(pixel.green, static_cast<uint8_t>(y * 3 + 40)) << x << "," << y;
    EXPECT_EQ(pixel.blue, static_cast<uint8_t>((x ^ y) + 40)) << x << "," << y;
    EXPECT_EQ(pixel.alpha, before[static_cast<size_t>(y * 256 + x)].alpha) << x << "," << y;
  }
}

TEST_F(ShapeTextureTest, ReplacingATextureNamedWithAnExtensionReplacesTheMaterialsOfItsBareName) {
  Copy("reed.png", "models/textures/reed.png");
  OwnedShape shape = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(shape->clump, nullptr);
  const std::vector<std::string> before = TextureNames(*shape);
  int crates = 0;
  // At least one material must use "crate", or the replacement count asserted below would prove
  // nothing.
  for (const std::string& name : before) crates += name == "crate";
  ASSERT_GT(crates, 0);
  // No material uses a texture named "nothing", so the count is 0 and the names stay the same.
  EXPECT_EQ(shape->ReplaceTexture("reed", "nothing.bmp"), 0);
  EXPECT_EQ(TextureNames(*shape), before);
  // The expected count is the number of "crate" materials, so "CRATE.bmp" has to match "crate"
  // regardless of case and extension.
  EXPECT_EQ(shape->ReplaceTexture("reed", "CRATE.bmp"), crates);
  const std::vector<std::string> after = TextureNames(*shape);
  ASSERT_EQ(after.size(), before.size());
  // Only the crate positions change, to "reed"; the order of the materials and every other name
  // stay the same.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] == "crate" ? "reed" : before[i]) << i;
  EXPECT_NE(batextur_DictionaryFindNamedTexture(dictionary, "reed"), nullptr) << "read once, kept in the dictionary";
  EXPECT_EQ(shape->ReplaceTexture("unknown", "reed"), 0) << "a texture that cannot be read changes nothing";
}

TEST_F(ShapeTextureTest, AnEnvironmentMapGoesOnEveryMaterial) {
  std::string error;
  // The effect models go into the fixture's folder before cube.dff is loaded from it.
  ASSERT_TRUE(ModelwriterWriteEffectModels(folder, error)) << error;
  Copy("sheen.bmp", "models/textures/sheen.bmp");
  OwnedShape shape = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(shape->clump, nullptr);
  // A texture that cannot be found makes the call return false.
  EXPECT_FALSE(shape->ApplyEnvironmentMap("nosuch", nullptr, 0.5f, true));
  ASSERT_TRUE(shape->ApplyEnvironmentMap("sheen", nullptr, 0.4f, true));
  TBArray<Material*> materials;
  // CollectMaterials returns how many materials it gathered, two for this cube.
  EXPECT_EQ(shape->CollectMaterials(materials), 2);
  for (int32_t i = 0; i < materials.count; ++i) {
    EXPECT_EQ(rpmatfx_MaterialGetEffects(materials[i]), MATFX_ENVMAP) << i;
    const Texture* env = rpmatfx_MaterialGetEnvMapTexture(materials[i]);
    ASSERT_NE(env, nullptr) << i;
    EXPECT_STREQ(env->name, "sheen");
    EXPECT_FLOAT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(materials[i]), 0.4f);
  }
  // A default-constructed Shape has no models, so both calls report failure: false and a count of
  // 0.
  Shape empty;
  EXPECT_FALSE(empty.ApplyEnvironmentMap("sheen", nullptr, 0.4f, true));
  EXPECT_EQ(empty.ReplaceTexture("sheen", "crate"), 0);
}
