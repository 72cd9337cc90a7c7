// The material-effects plugin's data: effect types and their slots, the set-up calls and
// accessors, the bumped texture, material copy, the atomic and sector switches and the streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx_fixture.h"
#include "facet/tool/rtbmp.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"
#include "facet/world/world_read.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

float f32At(const std::vector<uint8_t>& bytes, size_t at) {
  float value = 0.0f;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint32_t tagsOf(const Material* material, int32_t slot) { return RecordOf(material)->effects[slot].type; }

}  // namespace

// Each type sets up its slots: tags, and the dual slot's starting blends.
TEST_F(MatFXTest, EachTypeSetsUpItsSlots) {
  struct Case {
    uint32_t type;
    uint32_t tag0, tag1;
  };
  const Case cases[] = {{MATFX_BUMPMAP, MATFX_BUMPMAP, 0}, {MATFX_ENVMAP, MATFX_ENVMAP, 0},
                        {MATFX_BUMPENVMAP, MATFX_BUMPMAP, MATFX_ENVMAP}, {MATFX_DUAL, MATFX_DUAL, 0},
                        {7, 0, 0}, {MATFX_NULL, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Material* material = bamateri_Create();
    EXPECT_EQ(rpmatfx_MaterialGetEffects(material), MATFX_NULL);
    EXPECT_EQ(RecordOf(material), nullptr);
    ASSERT_EQ(rpmatfx_MaterialSetEffects(material, c.type), material);
    EXPECT_EQ(rpmatfx_MaterialGetEffects(material), c.type);
    EXPECT_EQ(tagsOf(material, 0), c.tag0);
    EXPECT_EQ(tagsOf(material, 1), c.tag1);
    uint32_t source = 0, destination = 0;
    if (c.type == MATFX_DUAL) {
      ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material, &source, &destination), nullptr);
      EXPECT_EQ(source, 5u);
      EXPECT_EQ(destination, 6u);
    }
    bamateri_Destroy(material);
  }
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "nothing refused";
}

// A new type clears what the old held (its textures destroyed); the same type keeps it all.
TEST_F(MatFXTest, ChangingTypeClearsAndTheSameTypeKeeps) {
  Texture* sheen = RampPicture("sheen", 8, 8);
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_ENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material, sheen, nullptr, 1, 0.7f), nullptr);
  EXPECT_EQ(sheen->refCount, 2);

  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_ENVMAP), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapTexture(material), sheen);
  EXPECT_FLOAT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(material), 0.7f);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(material), 1);
  EXPECT_EQ(sheen->refCount, 2);

  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_DUAL), nullptr);
  EXPECT_EQ(sheen->refCount, 1) << "the environment texture was destroyed";
  EXPECT_EQ(tagsOf(material, 0), MATFX_DUAL);
  EXPECT_EQ(RecordOf(material)->effects[0].dual.texture, nullptr);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material, &source, &destination), nullptr);
  EXPECT_EQ(source, 5u);
  EXPECT_EQ(destination, 6u);

  // Dual again keeps changed blends; type 0 keeps a zeroed record.
  ASSERT_NE(rpmatfx_MaterialSetupDualTexture(material, sheen, 2, 2), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material, &source, &destination), nullptr);
  EXPECT_EQ(source, 2u);
  EXPECT_EQ(destination, 2u);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_NULL), nullptr);
  EXPECT_EQ(sheen->refCount, 1);
  const MatFXMaterialData zero = {};
  ASSERT_NE(RecordOf(material), nullptr);
  EXPECT_EQ(std::memcmp(RecordOf(material), &zero, sizeof zero), 0);
  bamateri_Destroy(material);
  batextur_Destroy(sheen);
}

// Bump and environment together: clearing destroys both bump textures and the environment's.
TEST_F(MatFXTest, ClearingBumpAndEnvironmentDestroysAllThree) {
  Texture* base = RampPicture("base", 16, 16);
  Texture* heights = RampPicture("heights", 16, 16);
  Texture* sheen = RampPicture("sheen", 8, 8);
  Material* material = TexturedMaterial(base);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.3f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material, sheen, nullptr, 0, 0.5f), nullptr);
  Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material);
  ASSERT_NE(bumped, nullptr);
  ++bumped->refCount;  // watched
  EXPECT_EQ(heights->refCount, 2);
  EXPECT_EQ(sheen->refCount, 2);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  EXPECT_EQ(heights->refCount, 1);
  EXPECT_EQ(sheen->refCount, 1);
  EXPECT_EQ(bumped->refCount, 1);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(material), nullptr);
  batextur_Destroy(bumped);
  bamateri_Destroy(material);
  for (Texture* t : {base, heights, sheen}) batextur_Destroy(t);
}

// The bump coefficient is kept negated and streamed as given.
TEST_F(MatFXTest, BumpCoefficientIsStoredNegatedAndStreamedAsGiven) {
  Texture* heights = RampPicture("heights", 8, 8);
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.5f), nullptr);
  EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.coefficient, -0.5f);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapCoefficient(material), 0.5f);
  const auto chunks = ChunksOfType(MaterialBytes(material), PLUGIN_ID_MATFX);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(getU32(chunks[0], 0), MATFX_BUMPMAP);
  EXPECT_EQ(getU32(chunks[0], 4), MATFX_BUMPMAP);
  EXPECT_EQ(f32At(chunks[0], 8), 0.5f);
  ASSERT_NE(rpmatfx_MaterialSetBumpMapCoefficient(material, -1.25f), nullptr);
  EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.coefficient, 1.25f);
  bamateri_Destroy(material);
  batextur_Destroy(heights);
}

// Type 3 streams the bump slot, then the environment slot.
TEST_F(MatFXTest, BumpAndEnvironmentStreamInSlotOrder) {
  Texture* heights = RampPicture("heights", 8, 8);
  Texture* sheen = RampPicture("sheen", 8, 8);
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.25f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material, sheen, nullptr, 1, 0.75f), nullptr);
  const auto chunks = ChunksOfType(MaterialBytes(material), PLUGIN_ID_MATFX);
  ASSERT_EQ(chunks.size(), 1u);
  const std::vector<uint8_t>& body = chunks[0];
  EXPECT_EQ(getU32(body, 0), 3u);
  EXPECT_EQ(getU32(body, 4), 1u);
  EXPECT_EQ(f32At(body, 8), 0.25f);
  const size_t slot1 = 12 + TextureEntrySize(RecordOf(material)->effects[0].bumpMap.bumpedTexture) +
                       TextureEntrySize(heights);
  ASSERT_LT(slot1 + 12, body.size());
  EXPECT_EQ(getU32(body, slot1), 2u);
  EXPECT_EQ(f32At(body, slot1 + 4), 0.75f);
  EXPECT_EQ(getU32(body, slot1 + 8), 1u);
  bamateri_Destroy(material);
  batextur_Destroy(heights);
  batextur_Destroy(sheen);
}

// Without a base texture the bumped texture is white with the heights in alpha, named with each
// character of the bump texture's name twice.
TEST_F(MatFXTest, BumpWithoutBaseIsWhiteWithHeightsInAlpha) {
  Texture* heights = Picture("ab", 8, 4, [](int32_t x, int32_t y) {
    return RGBA{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(50 * y), 20, 255};
  });
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(material, heights), nullptr);
  const Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material);
  ASSERT_NE(bumped, nullptr);
  EXPECT_STREQ(bumped->name, "aabb");
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(material), heights);
  EXPECT_EQ(bumped->raster->width, 8);
  EXPECT_EQ(bumped->raster->height, 4);
  EXPECT_FLOAT_EQ(RecordOf(material)->effects[0].bumpMap.invBumpWidth, 1.0f / 8);
  const std::vector<RGBA> pixels = PixelsOf(bumped);
  ASSERT_EQ(pixels.size(), 32u);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const RGBA p = pixels[static_cast<size_t>(8 * y + x)];
      EXPECT_EQ(p.red, 255);
      EXPECT_EQ(p.green, 255);
      EXPECT_EQ(p.blue, 255);
      EXPECT_EQ(p.alpha, std::max({30 * x, 50 * y, 20})) << x << ", " << y;
    }
  }
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(batextur_GetCurrentDictionary(), "aabb"), bumped)
      << "the bumped texture joins the current dictionary";
  bamateri_Destroy(material);
  batextur_Destroy(heights);
}

// The interleaved name: each name in turn, a spent name skipped, at most 31 characters.
TEST(MatFXNames, InterleaveTakesTheNamesInTurn) {
  struct Case {
    const char* first;
    const char* second;
    const char* name;
  };
  const std::string a31(31, 'a');
  const std::string ab29 = "ab" + std::string(29, 'a');
  const std::string b31(31, 'b');
  std::string abab;
  for (int i = 0; i < 31; ++i) abab += i % 2 == 0 ? 'a' : 'b';
  const Case cases[] = {{"ab", "ab", "aabb"},
                        {"crate", "ripple", "crriaptpele"},
                        {"sand", "", "sand"},
                        {"", "", ""},
                        {a31.c_str(), "b", ab29.c_str()},
                        {a31.c_str(), b31.c_str(), abab.c_str()}};
  for (const Case& c : cases) {
    char out[TEXTURE_NAME_SIZE];
    std::memset(out, 'x', sizeof out);
    matfx::interleaveNames(out, c.first, c.second);
    EXPECT_STREQ(out, c.name) << c.first << " + " << c.second;
  }
}

// A base of 256 and a bump of 128: the heights are stretched over the base's size.
TEST_F(MatFXTest, BumpIsResampledToTheBase) {
  Texture* base = Picture("base", 256, 4, [](int32_t, int32_t) { return RGBA{200, 100, 50, 255}; });
  Texture* heights = Picture("heights", 128, 2, [](int32_t x, int32_t) {
    const uint8_t v = x < 64 ? 240 : 16;
    return RGBA{v, v, v, 255};
  });
  Material* material = TexturedMaterial(base);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 1.0f), nullptr);
  const Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material);
  ASSERT_NE(bumped, nullptr);
  EXPECT_EQ(bumped->raster->width, 256);
  EXPECT_EQ(bumped->raster->height, 4);
  EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.invBumpWidth, 1.0f / 256);
  EXPECT_STREQ(bumped->name, "bhaesieghts");
  const std::vector<RGBA> pixels = PixelsOf(bumped);
  ASSERT_EQ(pixels.size(), 1024u);
  for (const size_t at : {size_t{0}, size_t{100}, size_t{3 * 256 + 127}}) {
    EXPECT_EQ(pixels[at].red, 200);
    EXPECT_EQ(pixels[at].green, 100);
    EXPECT_EQ(pixels[at].blue, 50);
    EXPECT_EQ(pixels[at].alpha, 240) << at;
  }
  EXPECT_EQ(pixels[200].alpha, 16);
  EXPECT_EQ(pixels[3 * 256 + 255].alpha, 16);
  bamateri_Destroy(material);
  batextur_Destroy(base);
  batextur_Destroy(heights);
}

// The bumped texture takes the source's filter, its addressing when U and V agree (else none),
// and the source raster's mip-level flags.
TEST_F(MatFXTest, BumpedTextureTakesTheSourceSampling) {
  struct Case {
    bool withBase;
    uint32_t filterAddressing;  // of the source
    uint32_t expected;
  };
  const Case cases[] = {{true, FILTER_LINEAR | ADDRESS_CLAMP << 8 | ADDRESS_CLAMP << 12, 0x3302},
                        {true, FILTER_MIPLINEAR | ADDRESS_WRAP << 8 | ADDRESS_MIRROR << 12, 0x0004},
                        {false, FILTER_NEAREST | ADDRESS_MIRROR << 8 | ADDRESS_MIRROR << 12, 0x2201},
                        {false, FILTER_LINEAR | ADDRESS_CLAMP << 8 | ADDRESS_WRAP << 12, 0x0002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filterAddressing);
    Texture* base = RampPicture("base", 8, 8);
    Texture* heights = RampPicture("heights", 8, 8);
    // The other texture's settings must not leak in.
    (c.withBase ? base : heights)->filterAddressing = c.filterAddressing;
    (c.withBase ? heights : base)->filterAddressing = FILTER_LINEARMIPLINEAR | ADDRESS_BORDER << 8 | ADDRESS_BORDER << 12;
    Texture* bumped = rpmatfx_BumpMapTextureBuild(c.withBase ? base : nullptr, heights);
    ASSERT_NE(bumped, nullptr);
    EXPECT_EQ(bumped->filterAddressing, c.expected);
    EXPECT_EQ(bumped->raster->format & (RASTER_MIPMAP >> 8), 0) << "no mip levels from a source without";
    EXPECT_EQ(bumped->refCount, 1);
    batextur_Destroy(bumped);
    batextur_Destroy(base);
    batextur_Destroy(heights);
  }
}

TEST_F(MatFXTest, BumpedTextureTakesTheSourceMipLevelFlags) {
  Image* image = ModelwriterRippleImage();
  ASSERT_NE(image, nullptr);
  for (const bool withBase : {true, false}) {
    SCOPED_TRACE(withBase);
    Raster* mipped = baraster_Create(image->width, image->height, 32,
                                     RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP | RASTER_AUTOMIPMAP);
    ASSERT_NE(mipped, nullptr);
    ASSERT_NE(baimras_RasterSetFromImage(mipped, image), nullptr);
    Texture* source = batextur_Create(mipped);
    Texture* plain = RampPicture("plain", image->width, image->height);
    Texture* bumped = withBase ? rpmatfx_BumpMapTextureBuild(source, plain) : rpmatfx_BumpMapTextureBuild(nullptr, source);
    ASSERT_NE(bumped, nullptr);
    EXPECT_EQ(bumped->raster->format & ((RASTER_MIPMAP | RASTER_AUTOMIPMAP) >> 8), (RASTER_MIPMAP | RASTER_AUTOMIPMAP) >> 8);
    batextur_Destroy(bumped);
    batextur_Destroy(plain);
    batextur_Destroy(source);
  }
  baimage_Destroy(image);
}

// A bump texture without pixels to read fails the build; the slot is left without textures.
TEST_F(MatFXTest, AFailedBuildLeavesTheSlotEmpty) {
  Texture* heights = RampPicture("heights", 8, 8);
  Texture* named = batextur_Create(nullptr);
  batextur_SetName(named, "named");
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.5f), nullptr);
  takeError();
  EXPECT_EQ(rpmatfx_MaterialSetupBumpMap(material, named, nullptr, 0.5f), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.bumpedTexture, nullptr);
  EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.bumpTexture, nullptr);
  EXPECT_EQ(heights->refCount, 1);
  EXPECT_EQ(named->refCount, 1);
  bamateri_Destroy(material);
  batextur_Destroy(named);
  batextur_Destroy(heights);
}

// No bump texture: the material's own texture serves, and without one the call is refused.
TEST_F(MatFXTest, BumpFromTheMaterialsOwnTexture) {
  Texture* base = RampPicture("base", 64, 8);
  Texture* heights = RampPicture("heights", 8, 8);
  Material* bare = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(bare, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(bare, heights), nullptr);
  takeError();
  EXPECT_EQ(rpmatfx_MaterialSetBumpMapTexture(bare, nullptr), nullptr);
  const ErrorRecord refused = takeError();
  EXPECT_EQ(refused.errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(bare), heights) << "a refused call changes nothing";

  Material* textured = TexturedMaterial(base);
  ASSERT_NE(rpmatfx_MaterialSetEffects(textured, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(textured, nullptr, nullptr, 0.5f), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapBumpedTexture(textured), nullptr);
  EXPECT_EQ(RecordOf(textured)->effects[0].bumpMap.invBumpWidth, 1.0f / 64);
  // Setting the texture the slot already holds keeps it alive.
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(bare, heights), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(bare), heights);
  EXPECT_EQ(heights->refCount, 2);
  bamateri_Destroy(bare);
  bamateri_Destroy(textured);
  batextur_Destroy(base);
  batextur_Destroy(heights);
}

// An accessor of an effect the material does not carry is refused with a report.
TEST_F(MatFXTest, AccessorsOfAnEffectNotCarriedAreRefused) {
  Texture* texture = RampPicture("t", 4, 4);
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_ENVMAP), nullptr);
  uint32_t source = 9, destination = 9;
  const std::function<bool()> calls[] = {
      [&] { return rpmatfx_MaterialSetBumpMapTexture(material, texture) == nullptr; },
      [&] { return rpmatfx_MaterialSetBumpMapFrame(material, nullptr) == nullptr; },
      [&] { return rpmatfx_MaterialSetBumpMapCoefficient(material, 1.0f) == nullptr; },
      [&] { return rpmatfx_MaterialGetBumpMapBumpedTexture(material) == nullptr; },
      [&] { return rpmatfx_MaterialGetBumpMapCoefficient(material) == 0.0f; },
      [&] { return rpmatfx_MaterialSetupBumpMap(material, texture, nullptr, 1.0f) == nullptr; },
      [&] { return rpmatfx_MaterialSetupDualTexture(material, texture, 2, 2) == nullptr; },
      [&] { return rpmatfx_MaterialSetDualBlendModes(material, 2, 2) == nullptr; },
      [&] { return rpmatfx_MaterialGetDualBlendModes(material, &source, &destination) == nullptr; },
      [&] { return rpmatfx_MaterialGetDualTexture(material) == nullptr; },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(calls[i]());
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM);
  }
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(texture->refCount, 1);
  Material* none = bamateri_Create();
  EXPECT_EQ(rpmatfx_MaterialSetEnvMapTexture(none, texture), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  bamateri_Destroy(none);
  bamateri_Destroy(material);
  batextur_Destroy(texture);
}

// The environment and dual setters and getters, and texture references.
TEST_F(MatFXTest, EnvironmentAndDualAccessorsHoldTheirSettings) {
  Texture* first = RampPicture("first", 4, 4);
  Texture* second = RampPicture("second", 4, 4);
  Frame* frame = baframe_Create();
  Material* env = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(env, MATFX_ENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(env, first, frame, 0, 0.25f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapTexture(env, second), nullptr);
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 2);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapFrameBufferAlpha(env, 5), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapCoefficient(env, 0.9f), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrame(env), frame);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(env), 1);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(env), 0.9f);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapFrame(env, nullptr), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrame(env), nullptr);

  Material* dual = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(dual, MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetDualTexture(dual, first), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetDualBlendModes(dual, 9, 3), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(dual), first);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(dual, &source, &destination), nullptr);
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(destination, 3u);
  EXPECT_EQ(first->refCount, 2);
  bamateri_Destroy(dual);
  bamateri_Destroy(env);
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 1);
  baframe_Destroy(frame);
  batextur_Destroy(first);
  batextur_Destroy(second);
}

// Shininess from the environment coefficient, held to a byte.
TEST(MatFXShininess, CoefficientBecomesAByteHeldInRange) {
  struct Case {
    float coefficient;
    uint32_t shininess;
  };
  const Case cases[] = {{0.0f, 0},   {0.001f, 0},  {0.5f, 128},  {1.0f, 255}, {2.0f, 255},
                        {1.5f, 255}, {-0.5f, 0},   {1e30f, 255}, {-1e30f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 255}};
  for (const Case& c : cases) EXPECT_EQ(matfx::envMapShininess(c.coefficient), c.shininess) << c.coefficient;
}

// A cloned material: the same effects, references taken, and a bump drawn across the copied
// bumped texture.
TEST_F(MatFXTest, CopiedMaterialsCarryTheirEffects) {
  Texture* base = RampPicture("base", 32, 8);
  Texture* heights = RampPicture("heights", 16, 8);
  Texture* sheen = RampPicture("sheen", 8, 8);
  Frame* frame = baframe_Create();
  Material* bump = TexturedMaterial(base);
  ASSERT_NE(rpmatfx_MaterialSetEffects(bump, MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(bump, heights, frame, 0.5f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(bump, sheen, frame, 1, 0.25f), nullptr);
  Material* copy = bamateri_Clone(bump);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(RecordOf(copy), nullptr);
  EXPECT_NE(RecordOf(copy), RecordOf(bump)) << "records are never shared";
  EXPECT_EQ(rpmatfx_MaterialGetEffects(copy), MATFX_BUMPENVMAP);
  const MatFXBumpMapData& b = RecordOf(copy)->effects[0].bumpMap;
  EXPECT_EQ(b.bumpedTexture, RecordOf(bump)->effects[0].bumpMap.bumpedTexture);
  EXPECT_EQ(b.bumpTexture, heights);
  EXPECT_EQ(b.frame, frame);
  EXPECT_EQ(b.coefficient, -0.5f);
  EXPECT_EQ(b.invBumpWidth, 1.0f / 32) << "drawn across the bumped texture";
  EXPECT_EQ(b.bumpedTexture->refCount, 2);
  EXPECT_EQ(heights->refCount, 3);
  const MatFXEnvMapData& e = RecordOf(copy)->effects[1].envMap;
  EXPECT_EQ(e.texture, sheen);
  EXPECT_EQ(e.frame, frame);
  EXPECT_EQ(e.useFrameBufferAlpha, 1u);
  EXPECT_EQ(e.coefficient, 0.25f);
  EXPECT_EQ(sheen->refCount, 3);

  Material* dual = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(dual, MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupDualTexture(dual, sheen, 9, 1), nullptr);
  Material* dualCopy = bamateri_Clone(dual);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(dualCopy, &source, &destination), nullptr);
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(destination, 1u);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(dualCopy), sheen);

  Material* plain = bamateri_Create();
  Material* plainCopy = bamateri_Clone(plain);
  EXPECT_EQ(RecordOf(plainCopy), nullptr) << "nothing copied from a material without effects";
  for (Material* m : {bump, copy, dual, dualCopy, plain, plainCopy}) bamateri_Destroy(m);
  EXPECT_EQ(heights->refCount, 1);
  EXPECT_EQ(sheen->refCount, 1);
  baframe_Destroy(frame);
  for (Texture* t : {base, heights, sheen}) batextur_Destroy(t);
}

// Without effects, no sub-chunk; a type set back to 0 writes none either.
TEST_F(MatFXTest, AMaterialWithoutEffectsWritesNoSubChunk) {
  Material* material = bamateri_Create();
  EXPECT_TRUE(ChunksOfType(MaterialBytes(material), PLUGIN_ID_MATFX).empty());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_ENVMAP), nullptr);
  EXPECT_EQ(ChunksOfType(MaterialBytes(material), PLUGIN_ID_MATFX).size(), 1u);
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_NULL), nullptr);
  const std::vector<uint8_t> bytes = MaterialBytes(material);
  EXPECT_TRUE(ChunksOfType(bytes, PLUGIN_ID_MATFX).empty());
  EXPECT_EQ(bytes.size(), 12 + bamateri_StreamGetSize(material));
  bamateri_Destroy(material);
}

// Types 1 to 4 round-trip, their sub-chunk the size of its fields and texture entries.
TEST_F(MatFXTest, EveryTypeRoundTripsAtItsSize) {
  Texture* base = RampPicture("base", 16, 8);
  Texture* heights = RampPicture("heights", 16, 8);
  Texture* sheen = RampPicture("sheen", 8, 8);
  Texture* moss = RampPicture("moss", 4, 4);
  for (const uint32_t type : {MATFX_BUMPMAP, MATFX_ENVMAP, MATFX_BUMPENVMAP, MATFX_DUAL}) {
    SCOPED_TRACE(type);
    Material* material = TexturedMaterial(base);
    ASSERT_NE(rpmatfx_MaterialSetEffects(material, type), nullptr);
    uint32_t expected = 4;
    if (type == MATFX_BUMPMAP || type == MATFX_BUMPENVMAP) {
      ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.375f), nullptr);
      expected += 4 + 4 + TextureEntrySize(rpmatfx_MaterialGetBumpMapBumpedTexture(material)) + TextureEntrySize(heights);
    }
    if (type == MATFX_ENVMAP || type == MATFX_BUMPENVMAP) {
      ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material, sheen, nullptr, 1, 0.625f), nullptr);
      expected += 4 + 8 + TextureEntrySize(sheen);
    }
    if (type == MATFX_DUAL) {
      ASSERT_NE(rpmatfx_MaterialSetupDualTexture(material, moss, 9, 3), nullptr);
      expected += 4 + 8 + TextureEntrySize(moss);
    }
    if (type != MATFX_BUMPENVMAP) expected += 4;  // slot 1's empty tag
    const std::vector<uint8_t> bytes = MaterialBytes(material);
    const auto chunks = ChunksOfType(bytes, PLUGIN_ID_MATFX);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), expected);
    EXPECT_EQ(bytes.size(), 12 + bamateri_StreamGetSize(material));

    Material* read = ReadMaterial(bytes);
    ASSERT_NE(read, nullptr) << takeError().errorCode;
    const MatFXMaterialData* a = RecordOf(material);
    const MatFXMaterialData* b = RecordOf(read);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, a->type);
    for (int32_t i = 0; i < MATFX_NUMEFFECTS; ++i) {
      const MatFXEffect& x = a->effects[i];
      const MatFXEffect& y = b->effects[i];
      ASSERT_EQ(y.type, x.type);
      if (x.type == MATFX_BUMPMAP) {
        EXPECT_EQ(y.bumpMap.bumpedTexture, x.bumpMap.bumpedTexture) << "found by name";
        EXPECT_EQ(y.bumpMap.bumpTexture, heights);
        EXPECT_EQ(y.bumpMap.coefficient, -0.375f);
        EXPECT_EQ(y.bumpMap.invBumpWidth, 1.0f / 16);
      } else if (x.type == MATFX_ENVMAP) {
        EXPECT_EQ(y.envMap.texture, sheen);
        EXPECT_EQ(y.envMap.coefficient, 0.625f);
        EXPECT_EQ(y.envMap.useFrameBufferAlpha, 1u);
      } else if (x.type == MATFX_DUAL) {
        EXPECT_EQ(y.dual.texture, moss);
        EXPECT_EQ(y.dual.srcBlendMode, 9u);
        EXPECT_EQ(y.dual.dstBlendMode, 3u);
      }
    }
    EXPECT_EQ(MaterialBytes(read), bytes);
    bamateri_Destroy(read);
    bamateri_Destroy(material);
  }
  for (Texture* t : {base, heights, sheen, moss}) EXPECT_EQ(t->refCount, 1);
  for (Texture* t : {base, heights, sheen, moss}) batextur_Destroy(t);
}

// A bump entry whose bumped texture is not found rebuilds it from the bump texture.
TEST_F(MatFXTest, ABumpReadWithoutItsBumpedTextureIsRebuilt) {
  Texture* heights = RampPicture("hh", 8, 8);
  Material* material = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(material, MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material, heights, nullptr, 0.5f), nullptr);
  const std::vector<uint8_t> bytes = MaterialBytes(material);
  bamateri_Destroy(material);  // its bumped texture "hhhh" goes with it
  ASSERT_EQ(batextur_DictionaryFindNamedTexture(batextur_GetCurrentDictionary(), "hhhh"), nullptr);
  batextur_SetReadCallback([](const char*, const char*) -> Texture* { return nullptr; });
  Material* read = ReadMaterial(bytes);
  ASSERT_NE(read, nullptr);
  const Texture* rebuilt = rpmatfx_MaterialGetBumpMapBumpedTexture(read);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_STREQ(rebuilt->name, "hhhh");
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(read), heights);
  EXPECT_EQ(heights->refCount, 2) << "the read reference was dropped";
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapCoefficient(read), 0.5f);
  EXPECT_EQ(RecordOf(read)->effects[0].bumpMap.invBumpWidth, 1.0f / 8);
  bamateri_Destroy(read);
  batextur_SetReadCallback(batextur_DefaultRead);
  batextur_Destroy(heights);
}

namespace {

// One plugin sub-chunk with its header.
std::vector<uint8_t> subChunk(uint32_t id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  putChunkHeader(out, id, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (const uint32_t v : values) putU32(out, v);
  return out;
}

}  // namespace

// Entries that do not fit their type, or promise a texture that is not there, are refused with a
// report; a texture chunk after the sub-chunk is not taken for the missing one.
TEST_F(MatFXTest, EntriesThatDoNotFitAreRefused) {
  Texture* moss = RampPicture("moss", 4, 4);
  // A texture chunk that a search running past the entry would find.
  const std::vector<uint8_t> decoy = ModelwriterStreamBytes(
      [moss](Stream* out) { return babintex_TextureStreamWrite(moss, out) != nullptr; });
  std::vector<uint8_t> after = subChunk(0x7F7F, decoy);
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  };
  const Case cases[] = {
      {"type 4, slot tag 1", words({4, 1, 0, 0, 0, 0, 0, 0})},
      {"type 4, slot tag 7", words({4, 7, 5, 6, 0, 0})},
      {"type 4, slot 1 tagged 4", words({4, 4, 5, 6, 0, 4, 5, 6, 0})},
      {"type 3, slots swapped", words({3, 2, 0, 0, 0, 1, 0, 0, 0})},
      {"type 4, texture flagged and absent", words({4, 4, 5, 6, 1})},
      {"type 4, texture flagged and absent before slot 1", words({4, 4, 5, 6, 1, 0})},
      {"type 2, short", words({2, 2})},
      {"type 0", words({0, 0, 0})},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> extension = subChunk(PLUGIN_ID_MATFX, c.body);
    extension.insert(extension.end(), after.begin(), after.end());
    takeError();
    EXPECT_EQ(ReadMaterial(MaterialWithExtension(extension)), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "reported";
    EXPECT_EQ(moss->refCount, 1) << "the texture after the entry was not read";
  }
  // The same entries made to fit read.
  std::vector<uint8_t> good = subChunk(PLUGIN_ID_MATFX, words({4, 4, 2, 2, 0, 0}));
  good.insert(good.end(), after.begin(), after.end());
  Material* read = ReadMaterial(MaterialWithExtension(good));
  ASSERT_NE(read, nullptr);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(read, &source, &destination), nullptr);
  EXPECT_EQ(source, 2u);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(read), nullptr);
  bamateri_Destroy(read);
  batextur_Destroy(moss);
}

// A texture entry found by name fills the slot; one whose texture is not found leaves it empty.
TEST_F(MatFXTest, ATextureNotFoundLeavesTheSlotEmpty) {
  Texture* moss = RampPicture("moss", 4, 4);
  std::vector<uint8_t> body = words({4, 4, 2, 2, 1});
  const std::vector<uint8_t> chunk =
      ModelwriterStreamBytes([moss](Stream* out) { return babintex_TextureStreamWrite(moss, out) != nullptr; });
  body.insert(body.end(), chunk.begin(), chunk.end());
  putU32(body, 0);
  Material* found = ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, body)));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(found), moss);
  EXPECT_EQ(moss->refCount, 2);
  bamateri_Destroy(found);
  batextur_Destroy(moss);
  batextur_SetReadCallback([](const char*, const char*) -> Texture* { return nullptr; });
  Material* missing = ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, body)));
  batextur_SetReadCallback(batextur_DefaultRead);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(missing), nullptr);
  bamateri_Destroy(missing);
}

// The texture entry routines: a flag, and the chunk when there is a texture.
TEST_F(MatFXTest, TextureEntriesWriteAndReadBack) {
  Texture* moss = RampPicture("moss", 4, 4);
  for (Texture* texture : {static_cast<Texture*>(nullptr), moss}) {
    SCOPED_TRACE(texture != nullptr);
    uint32_t wrote = 0;
    std::vector<uint8_t> bytes = ModelwriterStreamBytes([&](Stream* out) {
      wrote = rpmatfx_TextureStreamWrite(out, texture);
      return wrote != 0;
    });
    EXPECT_EQ(wrote, rpmatfx_TextureStreamGetSize(texture));
    EXPECT_EQ(bytes.size(), wrote);
    EXPECT_EQ(wrote, texture != nullptr ? 16 + babintex_TextureStreamGetSize(texture) : 4u);
    EXPECT_EQ(getU32(bytes, 0), texture != nullptr ? 1u : 0u);
    Texture* read = reinterpret_cast<Texture*>(&bytes);  // overwritten
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
    EXPECT_EQ(rpmatfx_TextureStreamRead(in, &read), wrote);
    bastream_Close(in, nullptr);
    EXPECT_EQ(read, texture);
    if (read != nullptr) batextur_Destroy(read);
  }
  std::vector<uint8_t> flaggedOnly = words({1});
  MemoryRecord record = {flaggedOnly.data(), 4};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  Texture* read = moss;
  EXPECT_EQ(rpmatfx_TextureStreamRead(in, &read), 0u);
  EXPECT_EQ(read, nullptr);
  bastream_Close(in, nullptr);
  takeError();
  batextur_Destroy(moss);
}

// An atomic always writes its flag; a set flag read back puts the atomic on the effect pipeline,
// and a clone of an atomic on it is put there too.
TEST_F(MatFXTest, AtomicsStreamAndCopyTheirSwitch) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    Clump* clump = baclump_Create();
    Frame* frame = baframe_Create();
    baclump_SetFrame(clump, frame);
    Geometry* geometry = sphereGeometry({{1, 2, 3}, 2});
    Atomic* atomic = atomicOn(clump, frame, geometry);
    bageomet_Destroy(geometry);
    EXPECT_EQ(matfx::enabledOf(atomic), 0u);
    if (enabled) {
      ASSERT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic);
      EXPECT_EQ(atomic->pipeline, effectPipesD3D8_GetPipeline(1));
      EXPECT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic) << "again: at once";
    }
    const std::vector<uint8_t> bytes = clumpBytes(clump);
    const auto flags = ChunksOfType(bytes, PLUGIN_ID_MATFX);
    ASSERT_EQ(flags.size(), 1u);
    ASSERT_EQ(flags[0].size(), 4u);
    EXPECT_EQ(getU32(flags[0], 0), enabled ? 1u : 0u);
    Clump* read = readClump(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(matfx::enabledOf(atomicsOf(read)[0]), enabled ? 1u : 0u);
    Clump* copy = baclump_Clone(clump);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(matfx::enabledOf(atomicsOf(copy)[0]), enabled ? 1u : 0u);
    baclump_Destroy(copy);
    baclump_Destroy(read);
    baclump_Destroy(clump);
  }
}

// The engine module: the record free list lives from the first open to the last close.
TEST_F(MatFXTest, RecordsOutliveAnInnerClose) {
  Material* before = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(before, MATFX_DUAL), nullptr);
  int32_t instance = 0;
  const int32_t opens = matfx::module.openCount;
  ASSERT_EQ(rpmatfx_Open(&instance, 0, 0), &instance);
  EXPECT_EQ(matfx::module.openCount, opens + 1);
  ASSERT_EQ(rpmatfx_Close(&instance, 0, 0), &instance);
  EXPECT_EQ(matfx::module.openCount, opens);
  ASSERT_NE(matfx::module.records, nullptr);
  Material* after = bamateri_Create();
  ASSERT_NE(rpmatfx_MaterialSetEffects(after, MATFX_ENVMAP), nullptr);
  EXPECT_NE(RecordOf(after), RecordOf(before));
  EXPECT_EQ(rpmatfx_MaterialGetEffects(before), MATFX_DUAL);
  bamateri_Destroy(before);
  bamateri_Destroy(after);
}

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
  }
  return bytes;
}

WorldSector* collectSector(WorldSector* sector, void* data) {
  static_cast<std::vector<WorldSector*>*>(data)->push_back(sector);
  return sector;
}

std::vector<WorldSector*> sectorsIn(World* world) {
  std::vector<WorldSector*> sectors;
  baworld_ForAllSectors(world, collectSector, &sectors);
  return sectors;
}

}  // namespace

// Sectors carry the switch like atomics: always written, a set flag read back switches.
TEST_F(MatFXTest, SectorsStreamTheirSwitch) {
  World* world = ModelwriterPond(WORLD_NORMALS);
  ASSERT_NE(world, nullptr);
  std::vector<WorldSector*> sectors = sectorsIn(world);
  ASSERT_EQ(sectors.size(), 3u);
  ASSERT_EQ(rpmatfx_WorldSectorEnableEffects(sectors[1]), sectors[1]);
  EXPECT_EQ(sectors[1]->pipeline, effectPipesD3D8_GetPipeline(2));
  const std::vector<uint8_t> bytes = ModelwriterWorldBytes(world);
  const auto flags = ChunksOfType(bytes, PLUGIN_ID_MATFX);
  ASSERT_EQ(flags.size(), 3u);
  World* read = readWorldBytes(bytes.data(), bytes.size());
  ASSERT_NE(read, nullptr);
  const std::vector<WorldSector*> back = sectorsIn(read);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(matfx::enabledOf(back[i]), matfx::enabledOf(sectors[i])) << i;
  EXPECT_EQ(matfx::enabledOf(back[1]), 1u);
  baworld_Destroy(read);
  baworld_Destroy(world);
}

// An entry of the atomic's switch shorter than its flag is refused.
TEST_F(MatFXTest, AShortSwitchEntryIsRefused) {
  Clump* clump = baclump_Create();
  Frame* frame = baframe_Create();
  baclump_SetFrame(clump, frame);
  Geometry* geometry = sphereGeometry({{0, 0, 0}, 1});
  atomicOn(clump, frame, geometry);
  bageomet_Destroy(geometry);
  std::vector<uint8_t> bytes = clumpBytes(clump);
  baclump_Destroy(clump);
  // The atomic's sub-chunk: its header's length cut to 2 (the bytes after it stay, unread).
  const std::vector<uint8_t> flag = words({0});
  size_t at = bytes.size();
  for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
    if (getU32(bytes, i) == PLUGIN_ID_MATFX && getU32(bytes, i + 4) == 4) at = i;
  }
  ASSERT_LT(at, bytes.size());
  setU32(bytes, at + 4, 2);
  takeError();
  EXPECT_EQ(readClump(bytes), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

// The model writer's effect models, written with their pictures and read back as the game reads
// them: textures from the pictures, the bumped texture rebuilt from the height picture.
TEST_F(MatFXTest, TheEffectModelsReadBackFromTheirFiles) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string error;
  ASSERT_TRUE(ModelwriterWriteEffectModels(folder.path, error)) << error;
  ASSERT_NE(baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite), 0);
  ASSERT_NE(baimage_SetPath((folder.path + "/").c_str()), nullptr);
  struct Expect {
    uint32_t first, second;  // the two materials' types
  };
  const Expect expected[] = {{MATFX_ENVMAP, MATFX_ENVMAP}, {MATFX_DUAL, MATFX_DUAL},
                             {MATFX_BUMPMAP, MATFX_BUMPMAP}, {MATFX_BUMPENVMAP, MATFX_BUMPENVMAP}};
  for (size_t m = 0; m < std::size(modelwriterEffectModels); ++m) {
    const ModelwriterModel& model = modelwriterEffectModels[m];
    SCOPED_TRACE(model.file);
    const std::vector<uint8_t> file = readFile(folder.path + "/" + model.file);
    ASSERT_FALSE(file.empty());
    Clump* read = readClump(file);
    ASSERT_NE(read, nullptr) << takeError().errorCode;
    Atomic* atomic = atomicsOf(read)[0];
    EXPECT_EQ(matfx::enabledOf(atomic), 1u);
    const MaterialList& list = atomic->geometry->matList;
    ASSERT_EQ(list.numMaterials, 2);
    EXPECT_EQ(rpmatfx_MaterialGetEffects(list.materials[0]), expected[m].first);
    EXPECT_EQ(rpmatfx_MaterialGetEffects(list.materials[1]), expected[m].second);
    for (int32_t i = 0; i < 2; ++i) {
      const Material* material = list.materials[i];
      ASSERT_NE(material->texture, nullptr);
      const uint32_t type = rpmatfx_MaterialGetEffects(material);
      if (type == MATFX_ENVMAP || type == MATFX_BUMPENVMAP) {
        ASSERT_NE(rpmatfx_MaterialGetEnvMapTexture(material), nullptr);
        EXPECT_STREQ(rpmatfx_MaterialGetEnvMapTexture(material)->name, "sheen");
        EXPECT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(material), 0.5f);
      }
      if (type == MATFX_BUMPMAP || type == MATFX_BUMPENVMAP) {
        const Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material);
        ASSERT_NE(bumped, nullptr);
        EXPECT_STREQ(bumped->name, "crriaptpele");
        EXPECT_STREQ(rpmatfx_MaterialGetBumpMapTexture(material)->name, "ripple");
        EXPECT_EQ(RecordOf(material)->effects[0].bumpMap.invBumpWidth, 1.0f / 32);
        // The crate's colours under the ripple's heights.
        const std::vector<RGBA> pixels = PixelsOf(bumped);
        ASSERT_EQ(pixels.size(), 32u * 32u);
        EXPECT_EQ(pixels[0].red, 70) << "a seam of the crate";
        EXPECT_GT(pixels[15 * 32 + 15].alpha, 200) << "the crest at the centre";
      }
      if (type == MATFX_DUAL) {
        EXPECT_STREQ(rpmatfx_MaterialGetDualTexture(material)->name, "moss");
        uint32_t source = 0, destination = 0;
        rpmatfx_MaterialGetDualBlendModes(material, &source, &destination);
        EXPECT_EQ(source, i == 0 ? 5u : 2u);
        EXPECT_EQ(destination, i == 0 ? 6u : 2u);
      }
    }
    baclump_Destroy(read);
  }
  baimage_SetPath("");
}

// Without the plugin in the engine's session, the calls are refused with a report.
class MatFXUnattachedTest : public ClumpTest {};

TEST_F(MatFXUnattachedTest, CallsAreRefusedWithoutThePlugin) {
  Material* material = bamateri_Create();
  takeError();
  EXPECT_EQ(rpmatfx_MaterialSetEffects(material, MATFX_DUAL), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOTSTARTED);
  EXPECT_EQ(rpmatfx_MaterialGetEffects(material), MATFX_NULL);
  EXPECT_EQ(rpmatfx_MaterialSetDualBlendModes(material, 2, 2), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(effectPipesD3D8_MaterialIsBumpMapped(material), 0);
  Clump* model = ModelwriterSheen();
  EXPECT_EQ(model, nullptr);
  if (model != nullptr) baclump_Destroy(model);
  bamateri_Destroy(material);
}

// An environment-map record cut short at any of its fields is refused, its material with it;
// the whole record reads: coefficient, frame-buffer alpha switch, texture flag.
TEST_F(MatFXTest, AnEnvironmentMapRecordCutShortIsRefused) {
  const uint32_t half = 0x3F000000;  // 0.5f
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool read;
  };
  const Case cases[] = {
      {"no coefficient", words({2, 2}), false},
      {"no frame-buffer alpha switch", words({2, 2, half}), false},
      {"no texture flag", words({2, 2, half, 1}), false},
      {"whole, the second slot empty", words({2, 2, half, 1, 0, 0}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    takeError();
    Material* read = ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, c.body)));
    EXPECT_EQ(read != nullptr, c.read) << (c.read ? "expected the material read" : "expected the material refused");
    if (read == nullptr) {
      EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "reported";
      continue;
    }
    EXPECT_FLOAT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(read), 0.5f);
    EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(read), 1);
    bamateri_Destroy(read);
  }
}
