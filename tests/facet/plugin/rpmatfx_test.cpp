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
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Copies four bytes at the given offset into a float in host byte order; memcpy avoids an
// unaligned or type-punned read from the byte buffer.
float f32At(const std::vector<uint8_t>& bytes, size_t at) {
  float value = 0.0f;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Reads the type tag stored in one of the material's effect slots straight from its plugin record;
// the record must already exist, so call it only after a set-effects call.
uint32_t tagsOf(const Material* material, int32_t slot) { return RecordOf(material)->effects[slot].type; }

}  // namespace

// Each type sets up its slots: tags, and the dual slot's starting blends.
TEST_F(MatFXTest, EachTypeSetsUpItsSlots) {
  // Each case pairs a requested effect type with the tags expected in slot 0 and slot 1 after the
  // call.
  struct Case {
    uint32_t type;
    uint32_t tag0, tag1;
  };
  // Type 3 fills both slots (bump in slot 0, environment in slot 1), the single types fill slot 0
  // only, while 7 and the null type leave both tags at 0 yet are still taken as the material's
  // type.
  const Case cases[] = {{MATFX_BUMPMAP, MATFX_BUMPMAP, 0}, {MATFX_ENVMAP, MATFX_ENVMAP, 0},
                        {MATFX_BUMPENVMAP, MATFX_BUMPMAP, MATFX_ENVMAP}, {MATFX_DUAL, MATFX_DUAL, 0},
                        {7, 0, 0}, {MATFX_NULL, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto material = owned(bamateri_Create());
    // A fresh material reports the null type and has no record; the record only appears with the
    // first set-effects call.
    EXPECT_EQ(rpmatfx_MaterialGetEffects(material.get()), MATFX_NULL);
    EXPECT_EQ(RecordOf(material.get()), nullptr);
    ASSERT_EQ(rpmatfx_MaterialSetEffects(material.get(), c.type), material.get());
    EXPECT_EQ(rpmatfx_MaterialGetEffects(material.get()), c.type);
    EXPECT_EQ(tagsOf(material.get(), 0), c.tag0);
    EXPECT_EQ(tagsOf(material.get(), 1), c.tag1);
    uint32_t source = 0, destination = 0;
    // Only the dual type seeds blend modes; the starting pair is 5 for source and 6 for
    // destination.
    if (c.type == MATFX_DUAL) {
      ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material.get(), &source, &destination), nullptr);
      EXPECT_EQ(source, 5u);
      EXPECT_EQ(destination, 6u);
    }
  }
  // Even type 7, which sets up no slot, raises no error report.
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "nothing refused";
}

// A new type clears what the old held (its textures destroyed); the same type keeps it all.
TEST_F(MatFXTest, ChangingTypeClearsAndTheSameTypeKeeps) {
  // The environment texture starts with one reference, held by the test.
  auto sheen = owned(RampPicture("sheen", 8, 8));
  auto material = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_ENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material.get(), sheen.get(), nullptr, 1, 0.7f), nullptr);
  // Two references: the test's and the one the material's environment slot took.
  EXPECT_EQ(sheen->refCount, 2);

  // Setting the type the material already has keeps texture, coefficient and frame-buffer alpha
  // switch, and takes no extra reference.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_ENVMAP), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapTexture(material.get()), sheen.get());
  EXPECT_FLOAT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(material.get()), 0.7f);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(material.get()), 1);
  EXPECT_EQ(sheen->refCount, 2);

  // Changing to another type releases the environment slot's texture reference and re-initialises
  // slot 0 for the dual effect with no texture.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_DUAL), nullptr);
  EXPECT_EQ(sheen->refCount, 1) << "the environment texture was destroyed";
  EXPECT_EQ(tagsOf(material.get(), 0), MATFX_DUAL);
  EXPECT_EQ(RecordOf(material.get())->effects[0].dual.texture, nullptr);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material.get(), &source, &destination), nullptr);
  EXPECT_EQ(source, 5u);
  EXPECT_EQ(destination, 6u);

  // Dual again keeps changed blends; type 0 keeps a zeroed record.
  ASSERT_NE(rpmatfx_MaterialSetupDualTexture(material.get(), sheen.get(), 2, 2), nullptr);
  // Re-applying the dual type must not reset the blends set up just before, so 2 and 2 survive
  // instead of reverting to 5 and 6.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(material.get(), &source, &destination), nullptr);
  EXPECT_EQ(source, 2u);
  EXPECT_EQ(destination, 2u);
  // Setting the null type still frees the dual texture reference (count back to 1) but keeps the
  // record allocated.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_NULL), nullptr);
  EXPECT_EQ(sheen->refCount, 1);
  // The kept record is compared byte for byte against a value-initialised record, so every field,
  // tags included, must be zero.
  const MatFXMaterialData zero = {};
  ASSERT_NE(RecordOf(material.get()), nullptr);
  EXPECT_EQ(std::memcmp(RecordOf(material.get()), &zero, sizeof zero), 0);
}

// Bump and environment together: clearing destroys both bump textures and the environment's.
TEST_F(MatFXTest, ClearingBumpAndEnvironmentDestroysAllThree) {
  // A textured base material plus separate height and environment pictures lets the test watch
  // three textures: the bump source, the built bumped texture and the environment texture.
  auto base = owned(RampPicture("base", 16, 16));
  auto heights = owned(RampPicture("heights", 16, 16));
  auto sheen = owned(RampPicture("sheen", 8, 8));
  auto material = owned(TexturedMaterial(base.get()));
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.3f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material.get(), sheen.get(), nullptr, 0, 0.5f), nullptr);
  // The bumped texture is built by the bump setup; the test takes its own extra reference so the
  // texture outlives the material's release and its count can be checked.
  auto bumped = owned(rpmatfx_MaterialGetBumpMapBumpedTexture(material.get()));
  ASSERT_NE(bumped, nullptr);
  ++bumped->refCount;  // watched
  EXPECT_EQ(heights->refCount, 2);
  EXPECT_EQ(sheen->refCount, 2);
  // Switching to a different type clears both slots: the height and environment textures drop to
  // the test's reference, and the bumped texture drops to the test's extra one.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  EXPECT_EQ(heights->refCount, 1);
  EXPECT_EQ(sheen->refCount, 1);
  EXPECT_EQ(bumped->refCount, 1);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(material.get()), nullptr);
  // The bumped texture is released before the material so the test's extra reference is given back
  // while the material no longer holds one.
  bumped.reset();
  material.reset();
}

// The bump coefficient is kept negated and streamed as given.
TEST_F(MatFXTest, BumpCoefficientIsStoredNegatedAndStreamedAsGiven) {
  auto heights = owned(RampPicture("heights", 8, 8));
  auto material = owned(bamateri_Create());
  // For a plain bump type the sub-chunk holds the type word at offset 0, slot 0's tag at 4 and the
  // coefficient at 8.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.5f), nullptr);
  // Setup with 0.5 stores -0.5 in the record, yet the getter and the stream both give back 0.5.
  EXPECT_EQ(RecordOf(material.get())->effects[0].bumpMap.coefficient, -0.5f);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapCoefficient(material.get()), 0.5f);
  const auto chunks = ChunksOfType(MaterialBytes(material.get()), PLUGIN_ID_MATFX);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(getU32(chunks[0], 0), MATFX_BUMPMAP);
  EXPECT_EQ(getU32(chunks[0], 4), MATFX_BUMPMAP);
  EXPECT_EQ(f32At(chunks[0], 8), 0.5f);
  // The coefficient setter negates as well: -1.25 given is 1.25 stored.
  ASSERT_NE(rpmatfx_MaterialSetBumpMapCoefficient(material.get(), -1.25f), nullptr);
  EXPECT_EQ(RecordOf(material.get())->effects[0].bumpMap.coefficient, 1.25f);
}

// Type 3 streams the bump slot, then the environment slot.
TEST_F(MatFXTest, BumpAndEnvironmentStreamInSlotOrder) {
  auto heights = owned(RampPicture("heights", 8, 8));
  auto sheen = owned(RampPicture("sheen", 8, 8));
  auto material = owned(bamateri_Create());
  // Type 3's sub-chunk: type word, bump tag, coefficient, then the bumped texture's and the height
  // texture's entries, then the environment slot.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.25f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material.get(), sheen.get(), nullptr, 1, 0.75f), nullptr);
  const auto chunks = ChunksOfType(MaterialBytes(material.get()), PLUGIN_ID_MATFX);
  ASSERT_EQ(chunks.size(), 1u);
  const std::vector<uint8_t>& body = chunks[0];
  EXPECT_EQ(getU32(body, 0), 3u);
  EXPECT_EQ(getU32(body, 4), 1u);
  EXPECT_EQ(f32At(body, 8), 0.25f);
  // Slot 1 begins after 12 bytes (type, tag, coefficient) plus the two texture entries; its tag,
  // coefficient and frame-buffer alpha switch follow at 0, 4 and 8 from there.
  const size_t slot1 = 12 + TextureEntrySize(RecordOf(material.get())->effects[0].bumpMap.bumpedTexture) +
                       TextureEntrySize(heights.get());
  // Guards that at least the texture flag follows the three environment words, so the reads below
  // stay inside the body.
  ASSERT_LT(slot1 + 12, body.size());
  EXPECT_EQ(getU32(body, slot1), 2u);
  EXPECT_EQ(f32At(body, slot1 + 4), 0.75f);
  EXPECT_EQ(getU32(body, slot1 + 8), 1u);
}

// Without a base texture the bumped texture is white with the heights in alpha, named with each
// character of the bump texture's name twice.
TEST_F(MatFXTest, BumpWithoutBaseIsWhiteWithHeightsInAlpha) {
  // Heights picture "ab", 8 by 4, whose red grows with x, green with y and blue is fixed at 20.
  auto heights = owned(PictureTexture("ab", 8, 4, [](int32_t x, int32_t y) {
    return RGBA{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(50 * y), 20, 255};
  }));
  auto material = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(material.get(), heights.get()), nullptr);
  // With no base texture the bumped texture is white, takes the height picture's size, and is
  // named by interleaving the bump name with itself: "ab" and "ab" give "aabb".
  const Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material.get());
  ASSERT_NE(bumped, nullptr);
  EXPECT_STREQ(bumped->name, "aabb");
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(material.get()), heights.get());
  EXPECT_EQ(bumped->raster->width, 8);
  EXPECT_EQ(bumped->raster->height, 4);
  // The inverse bump width comes from the width of the bumped texture, here the height picture's
  // 8.
  EXPECT_FLOAT_EQ(RecordOf(material.get())->effects[0].bumpMap.invBumpWidth, 1.0f / 8);
  const std::vector<RGBA> pixels = PixelsOf(bumped);
  ASSERT_EQ(pixels.size(), 32u);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const RGBA p = pixels[static_cast<size_t>(8 * y + x)];
      EXPECT_EQ(p.red, 255);
      EXPECT_EQ(p.green, 255);
      EXPECT_EQ(p.blue, 255);
      // Alpha is the brightest channel of the height pixel; at x 3, y 2 it is the larger of 90,
      // 100 and 20, which is 100.
      EXPECT_EQ(p.alpha, std::max({30 * x, 50 * y, 20})) << x << ", " << y;
    }
  }
  // The bumped texture joins the current dictionary under its built name, which is what lets a
  // read find it again by that name.
  EXPECT_EQ(batextur_DictionaryFindNamedTexture(batextur_GetCurrentDictionary(), "aabb"), bumped)
      << "the bumped texture joins the current dictionary";
}

// The interleaved name: each name in turn, a spent name skipped, at most 31 characters.
TEST(MatFXNames, InterleaveTakesTheNamesInTurn) {
  struct Case {
    const char* first;
    const char* second;
    const char* name;
  };
  // Long names check the 31-character limit: ab29 is "ab" then 29 'a', abab is 31 letters
  // alternating from 'a'.
  const std::string a31(31, 'a');
  const std::string ab29 = "ab" + std::string(29, 'a');
  const std::string b31(31, 'b');
  std::string abab;
  for (int i = 0; i < 31; ++i) abab += i % 2 == 0 ? 'a' : 'b';
  // Interleaving takes one character from each name in turn and, once one name is spent, copies
  // the rest of the other: "crate" and "ripple" give c r r i a p t p e l e.
  const Case cases[] = {{"ab", "ab", "aabb"},
                        {"crate", "ripple", "crriaptpele"},
                        {"sand", "", "sand"},
                        {"", "", ""},
                        {a31.c_str(), "b", ab29.c_str()},
                        {a31.c_str(), b31.c_str(), abab.c_str()}};
  for (const Case& c : cases) {
    // The buffer is filled with 'x' first so a missing terminator or overrun shows up as a string
    // mismatch.
    char out[TEXTURE_NAME_SIZE];
    std::memset(out, 'x', sizeof out);
    matfx::interleaveNames(out, c.first, c.second);
    EXPECT_STREQ(out, c.name) << c.first << " + " << c.second;
  }
}

// A base of 256 and a bump of 128: the heights are stretched over the base's size.
TEST_F(MatFXTest, BumpIsResampledToTheBase) {
  // A uniform 256 by 4 base and a 128 by 2 height picture whose left half (x below 64) is bright
  // at 240 and right half dark at 16.
  auto base = owned(PictureTexture("base", 256, 4, [](int32_t, int32_t) { return RGBA{200, 100, 50, 255}; }));
  auto heights = owned(PictureTexture("heights", 128, 2, [](int32_t x, int32_t) {
    const uint8_t v = x < 64 ? 240 : 16;
    return RGBA{v, v, v, 255};
  }));
  auto material = owned(TexturedMaterial(base.get()));
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 1.0f), nullptr);
  const Texture* bumped = rpmatfx_MaterialGetBumpMapBumpedTexture(material.get());
  ASSERT_NE(bumped, nullptr);
  // The bumped texture takes the base's size, 256 by 4, and the inverse width 1/256, not the
  // height picture's size.
  EXPECT_EQ(bumped->raster->width, 256);
  EXPECT_EQ(bumped->raster->height, 4);
  EXPECT_EQ(RecordOf(material.get())->effects[0].bumpMap.invBumpWidth, 1.0f / 256);
  // Interleaving "base" and "heights" gives b h a e s i e g h t s, the name checked here.
  EXPECT_STREQ(bumped->name, "bhaesieghts");
  const std::vector<RGBA> pixels = PixelsOf(bumped);
  ASSERT_EQ(pixels.size(), 1024u);
  // Base pixel x maps to height column x/2: x 0 and 100 land on columns 0 and 50, and row 3 x 127
  // on column 63, all below 64, so alpha is 240 while colour stays the base's.
  for (const size_t at : {size_t{0}, size_t{100}, size_t{3 * 256 + 127}}) {
    EXPECT_EQ(pixels[at].red, 200);
    EXPECT_EQ(pixels[at].green, 100);
    EXPECT_EQ(pixels[at].blue, 50);
    EXPECT_EQ(pixels[at].alpha, 240) << at;
  }
  // x 200 maps to column 100 and x 255 to 127, both in the dark half, so alpha is 16.
  EXPECT_EQ(pixels[200].alpha, 16);
  EXPECT_EQ(pixels[3 * 256 + 255].alpha, 16);
}

// The bumped texture takes the source's filter, its addressing when U and V agree (else none),
// and the source raster's mip-level flags.
TEST_F(MatFXTest, BumpedTextureTakesTheSourceSampling) {
  struct Case {
    bool withBase;
    uint32_t filterAddressing;  // of the source
    uint32_t expected;
  };
  // The expected word keeps the source's filter in the low bits; the U and V addressing go in the
  // 8 and 12 bit fields only when they agree (first and third cases), and those fields are zero
  // when they differ.
  const Case cases[] = {{true, FILTER_LINEAR | ADDRESS_CLAMP << 8 | ADDRESS_CLAMP << 12, 0x3302},
                        {true, FILTER_MIPLINEAR | ADDRESS_WRAP << 8 | ADDRESS_MIRROR << 12, 0x0004},
                        {false, FILTER_NEAREST | ADDRESS_MIRROR << 8 | ADDRESS_MIRROR << 12, 0x2201},
                        {false, FILTER_LINEAR | ADDRESS_CLAMP << 8 | ADDRESS_WRAP << 12, 0x0002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filterAddressing);
    // Fresh pictures each case so the filter and addressing words set below start from the same
    // state.
    auto base = owned(RampPicture("base", 8, 8));
    auto heights = owned(RampPicture("heights", 8, 8));
    // The other texture's settings must not leak in.
    (c.withBase ? base.get() : heights.get())->filterAddressing = c.filterAddressing;
    (c.withBase ? heights.get() : base.get())->filterAddressing = FILTER_LINEARMIPLINEAR | ADDRESS_BORDER << 8 | ADDRESS_BORDER << 12;
    // With a base the base is the sampling source, without one the height picture is.
    auto bumped = owned(rpmatfx_BumpMapTextureBuild(c.withBase ? base.get() : nullptr, heights.get()));
    ASSERT_NE(bumped, nullptr);
    EXPECT_EQ(bumped->filterAddressing, c.expected);
    // Format holds the raster flags shifted down by 8; the ramp pictures carry no mip flag, so the
    // bumped raster must not carry one either.
    EXPECT_EQ(bumped->raster->format & (RASTER_MIPMAP >> 8), 0) << "no mip levels from a source without";
    // The build hands back a texture with one reference, owned by the caller.
    EXPECT_EQ(bumped->refCount, 1);
  }
}

TEST_F(MatFXTest, BumpedTextureTakesTheSourceMipLevelFlags) {
  auto image = owned(ModelwriterRippleImage());
  ASSERT_NE(image, nullptr);
  for (const bool withBase : {true, false}) {
    SCOPED_TRACE(withBase);
    // A 32-bit raster with mip and auto-mip flags, filled from the model writer's ripple image,
    // becomes the source whose flags the bumped raster must copy.
    Raster* mipped = baraster_Create(image->width, image->height, 32,
                                     RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP | RASTER_AUTOMIPMAP);
    ASSERT_NE(mipped, nullptr);
    ASSERT_NE(baimras_RasterSetFromImage(mipped, image.get()), nullptr);
    auto source = owned(batextur_Create(mipped));
    auto plain = owned(RampPicture("plain", image->width, image->height));
    // With a base, the mipped texture is the base and a plain ramp gives the heights; without one
    // the mipped texture is the height source itself.
    auto bumped = owned(withBase ? rpmatfx_BumpMapTextureBuild(source.get(), plain.get()) : rpmatfx_BumpMapTextureBuild(nullptr, source.get()));
    ASSERT_NE(bumped, nullptr);
    // Both mip flags must be on the bumped raster in either arrangement.
    EXPECT_EQ(bumped->raster->format & ((RASTER_MIPMAP | RASTER_AUTOMIPMAP) >> 8), (RASTER_MIPMAP | RASTER_AUTOMIPMAP) >> 8);
  }
}

// A bump texture without pixels to read fails the build; the slot is left without textures.
TEST_F(MatFXTest, AFailedBuildLeavesTheSlotEmpty) {
  auto heights = owned(RampPicture("heights", 8, 8));
  // A texture with no raster has a name but no pixels, so building a bumped texture from it fails.
  auto named = owned(batextur_Create(nullptr));
  batextur_SetName(named.get(), "named");
  auto material = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.5f), nullptr);
  // Clears any earlier report so the next check sees only the failed setup's error.
  takeError();
  EXPECT_EQ(rpmatfx_MaterialSetupBumpMap(material.get(), named.get(), nullptr, 0.5f), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // A failed build leaves slot 0 with neither texture and releases the previous height texture,
  // which drops back to the test's single reference.
  EXPECT_EQ(RecordOf(material.get())->effects[0].bumpMap.bumpedTexture, nullptr);
  EXPECT_EQ(RecordOf(material.get())->effects[0].bumpMap.bumpTexture, nullptr);
  EXPECT_EQ(heights->refCount, 1);
  // The failing source gains no reference from the failed call.
  EXPECT_EQ(named->refCount, 1);
}

// No bump texture: the material's own texture serves, and without one the call is refused.
TEST_F(MatFXTest, BumpFromTheMaterialsOwnTexture) {
  auto base = owned(RampPicture("base", 64, 8));
  auto heights = owned(RampPicture("heights", 8, 8));
  auto bare = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(bare.get(), MATFX_BUMPMAP), nullptr);
  // A material without its own texture still takes an explicit height texture.
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(bare.get(), heights.get()), nullptr);
  takeError();
  // Passing no bump texture to a material with no texture of its own is refused, and the slot
  // keeps the heights set before.
  EXPECT_EQ(rpmatfx_MaterialSetBumpMapTexture(bare.get(), nullptr), nullptr);
  const ErrorRecord refused = takeError();
  EXPECT_EQ(refused.errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(bare.get()), heights.get()) << "a refused call changes nothing";

  auto textured = owned(TexturedMaterial(base.get()));
  ASSERT_NE(rpmatfx_MaterialSetEffects(textured.get(), MATFX_BUMPMAP), nullptr);
  // With a textured material and no bump texture, setup succeeds without building a bumped
  // texture, and the inverse width comes from the base's width, 64.
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(textured.get(), nullptr, nullptr, 0.5f), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapBumpedTexture(textured.get()), nullptr);
  EXPECT_EQ(RecordOf(textured.get())->effects[0].bumpMap.invBumpWidth, 1.0f / 64);
  // Setting the texture the slot already holds keeps it alive.
  ASSERT_NE(rpmatfx_MaterialSetBumpMapTexture(bare.get(), heights.get()), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(bare.get()), heights.get());
  EXPECT_EQ(heights->refCount, 2);
}

// An accessor of an effect the material does not carry is refused with a report.
TEST_F(MatFXTest, AccessorsOfAnEffectNotCarriedAreRefused) {
  auto texture = owned(RampPicture("t", 4, 4));
  auto material = owned(bamateri_Create());
  // The material carries only an environment effect, so each bump and dual accessor below must be
  // refused.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_ENVMAP), nullptr);
  // The out parameters start at 9 so the test can see that a refused get leaves them untouched.
  uint32_t source = 9, destination = 9;
  const std::function<bool()> calls[] = {
      [&] { return rpmatfx_MaterialSetBumpMapTexture(material.get(), texture.get()) == nullptr; },
      [&] { return rpmatfx_MaterialSetBumpMapFrame(material.get(), nullptr) == nullptr; },
      [&] { return rpmatfx_MaterialSetBumpMapCoefficient(material.get(), 1.0f) == nullptr; },
      [&] { return rpmatfx_MaterialGetBumpMapBumpedTexture(material.get()) == nullptr; },
      [&] { return rpmatfx_MaterialGetBumpMapCoefficient(material.get()) == 0.0f; },
      [&] { return rpmatfx_MaterialSetupBumpMap(material.get(), texture.get(), nullptr, 1.0f) == nullptr; },
      [&] { return rpmatfx_MaterialSetupDualTexture(material.get(), texture.get(), 2, 2) == nullptr; },
      [&] { return rpmatfx_MaterialSetDualBlendModes(material.get(), 2, 2) == nullptr; },
      [&] { return rpmatfx_MaterialGetDualBlendModes(material.get(), &source, &destination) == nullptr; },
      [&] { return rpmatfx_MaterialGetDualTexture(material.get()) == nullptr; },
  };
  // Every listed call must fail and leave an invalid-parameter report, taken after each so reports
  // do not pile up.
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(calls[i]());
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM);
  }
  EXPECT_EQ(source, 9u);
  // No refused setter took a reference to the texture.
  EXPECT_EQ(texture->refCount, 1);
  auto none = owned(bamateri_Create());
  // A material with no effects at all refuses the environment setter too.
  EXPECT_EQ(rpmatfx_MaterialSetEnvMapTexture(none.get(), texture.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

// The environment and dual setters and getters, and texture references.
TEST_F(MatFXTest, EnvironmentAndDualAccessorsHoldTheirSettings) {
  auto first = owned(RampPicture("first", 4, 4));
  auto second = owned(RampPicture("second", 4, 4));
  auto frame = owned(baframe_Create());
  auto env = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(env.get(), MATFX_ENVMAP), nullptr);
  // Setup takes a reference to the first texture and stores frame, switch and coefficient.
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(env.get(), first.get(), frame.get(), 0, 0.25f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapTexture(env.get(), second.get()), nullptr);
  // Replacing the environment texture releases the first and takes a reference to the second.
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 2);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapFrameBufferAlpha(env.get(), 5), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetEnvMapCoefficient(env.get(), 0.9f), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrame(env.get()), frame.get());
  // Any non-zero frame-buffer alpha value is kept as 1, so 5 reads back as 1.
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(env.get()), 1);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(env.get()), 0.9f);
  // The frame may be cleared to null.
  ASSERT_NE(rpmatfx_MaterialSetEnvMapFrame(env.get(), nullptr), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrame(env.get()), nullptr);

  auto dual = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(dual.get(), MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetDualTexture(dual.get(), first.get()), nullptr);
  // Blend modes are stored as given, not checked against the starting 5 and 6.
  ASSERT_NE(rpmatfx_MaterialSetDualBlendModes(dual.get(), 9, 3), nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(dual.get()), first.get());
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(dual.get(), &source, &destination), nullptr);
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(destination, 3u);
  EXPECT_EQ(first->refCount, 2);
  // Destroying both materials returns every texture to the test's single reference.
  dual.reset();
  env.reset();
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 1);
}

// Shininess from the environment coefficient, held to a byte.
TEST(MatFXShininess, CoefficientBecomesAByteHeldInRange) {
  struct Case {
    float coefficient;
    uint32_t shininess;
  };
  // Coefficient times 255, rounded, held to 0 to 255: 0.5 gives 127.5, rounded to 128, and 0.001
  // gives 0.255, rounded to 0; NaN maps to 0 and infinity to 255.
  const Case cases[] = {{0.0f, 0},   {0.001f, 0},  {0.5f, 128},  {1.0f, 255}, {2.0f, 255},
                        {1.5f, 255}, {-0.5f, 0},   {1e30f, 255}, {-1e30f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 255}};
  for (const Case& c : cases) EXPECT_EQ(matfx::envMapShininess(c.coefficient), c.shininess) << c.coefficient;
}

// A cloned material: the same effects, references taken, and a bump drawn across the copied
// bumped texture.
TEST_F(MatFXTest, CopiedMaterialsCarryTheirEffects) {
  auto base = owned(RampPicture("base", 32, 8));
  auto heights = owned(RampPicture("heights", 16, 8));
  auto sheen = owned(RampPicture("sheen", 8, 8));
  auto frame = owned(baframe_Create());
  // A textured bump-and-environment material whose base (32 wide) differs in width from the
  // heights (16 wide), so the copy's inverse width shows which texture it was taken from.
  auto bump = owned(TexturedMaterial(base.get()));
  ASSERT_NE(rpmatfx_MaterialSetEffects(bump.get(), MATFX_BUMPENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(bump.get(), heights.get(), frame.get(), 0.5f), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(bump.get(), sheen.get(), frame.get(), 1, 0.25f), nullptr);
  auto copy = owned(bamateri_Clone(bump.get()));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(RecordOf(copy.get()), nullptr);
  // The clone gets its own record rather than sharing the original's pointer.
  EXPECT_NE(RecordOf(copy.get()), RecordOf(bump.get())) << "records are never shared";
  EXPECT_EQ(rpmatfx_MaterialGetEffects(copy.get()), MATFX_BUMPENVMAP);
  const MatFXBumpMapData& b = RecordOf(copy.get())->effects[0].bumpMap;
  // The copy shares the same bumped texture instead of rebuilding it, so that texture's count
  // rises to 2.
  EXPECT_EQ(b.bumpedTexture, RecordOf(bump.get())->effects[0].bumpMap.bumpedTexture);
  EXPECT_EQ(b.bumpTexture, heights.get());
  EXPECT_EQ(b.frame, frame.get());
  EXPECT_EQ(b.coefficient, -0.5f);
  EXPECT_EQ(b.invBumpWidth, 1.0f / 32) << "drawn across the bumped texture";
  EXPECT_EQ(b.bumpedTexture->refCount, 2);
  // Heights count 3: the test, the original and the copy.
  EXPECT_EQ(heights->refCount, 3);
  const MatFXEnvMapData& e = RecordOf(copy.get())->effects[1].envMap;
  EXPECT_EQ(e.texture, sheen.get());
  EXPECT_EQ(e.frame, frame.get());
  EXPECT_EQ(e.useFrameBufferAlpha, 1u);
  EXPECT_EQ(e.coefficient, 0.25f);
  // The environment texture likewise has three holders.
  EXPECT_EQ(sheen->refCount, 3);

  // A dual material with changed blends checks that the clone copies the blend modes and the dual
  // texture.
  auto dual = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(dual.get(), MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupDualTexture(dual.get(), sheen.get(), 9, 1), nullptr);
  auto dualCopy = owned(bamateri_Clone(dual.get()));
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(dualCopy.get(), &source, &destination), nullptr);
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(destination, 1u);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(dualCopy.get()), sheen.get());

  auto plain = owned(bamateri_Create());
  auto plainCopy = owned(bamateri_Clone(plain.get()));
  // A material with no record stays without one when cloned.
  EXPECT_EQ(RecordOf(plainCopy.get()), nullptr) << "nothing copied from a material without effects";
  // Every material goes before the frame, after which the textures are back to the test's
  // reference alone.
  for (Owned<Material>* m : {&bump, &copy, &dual, &dualCopy, &plain, &plainCopy}) m->reset();
  EXPECT_EQ(heights->refCount, 1);
  EXPECT_EQ(sheen->refCount, 1);
  frame.reset();
}

// Without effects, no sub-chunk; a type set back to 0 writes none either.
TEST_F(MatFXTest, AMaterialWithoutEffectsWritesNoSubChunk) {
  auto material = owned(bamateri_Create());
  // A material without effects writes no sub-chunk of the plugin's id.
  EXPECT_TRUE(ChunksOfType(MaterialBytes(material.get()), PLUGIN_ID_MATFX).empty());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_ENVMAP), nullptr);
  EXPECT_EQ(ChunksOfType(MaterialBytes(material.get()), PLUGIN_ID_MATFX).size(), 1u);
  // Setting the null type after an effect keeps a zeroed record, yet still writes nothing.
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_NULL), nullptr);
  const std::vector<uint8_t> bytes = MaterialBytes(material.get());
  EXPECT_TRUE(ChunksOfType(bytes, PLUGIN_ID_MATFX).empty());
  // The whole material is the 12-byte header plus the size the material reports, so the reported
  // size and the written bytes agree when no sub-chunk is written.
  EXPECT_EQ(bytes.size(), 12 + bamateri_StreamGetSize(material.get()));
}

// Types 1 to 4 round-trip, their sub-chunk the size of its fields and texture entries.
TEST_F(MatFXTest, EveryTypeRoundTripsAtItsSize) {
  auto base = owned(RampPicture("base", 16, 8));
  auto heights = owned(RampPicture("heights", 16, 8));
  auto sheen = owned(RampPicture("sheen", 8, 8));
  auto moss = owned(RampPicture("moss", 4, 4));
  for (const uint32_t type : {MATFX_BUMPMAP, MATFX_ENVMAP, MATFX_BUMPENVMAP, MATFX_DUAL}) {
    SCOPED_TRACE(type);
    auto material = owned(TexturedMaterial(base.get()));
    ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), type), nullptr);
    // The size starts at 4 for the type word.
    uint32_t expected = 4;
    if (type == MATFX_BUMPMAP || type == MATFX_BUMPENVMAP) {
      ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.375f), nullptr);
      // A bump slot adds tag and coefficient, 8 bytes, and two texture entries: the bumped
      // texture's and the heights'.
      expected += 4 + 4 + TextureEntrySize(rpmatfx_MaterialGetBumpMapBumpedTexture(material.get())) +
                  TextureEntrySize(heights.get());
    }
    if (type == MATFX_ENVMAP || type == MATFX_BUMPENVMAP) {
      ASSERT_NE(rpmatfx_MaterialSetupEnvMap(material.get(), sheen.get(), nullptr, 1, 0.625f), nullptr);
      // An environment slot adds its tag, coefficient and frame-buffer alpha switch, 12 bytes, and
      // one texture entry.
      expected += 4 + 8 + TextureEntrySize(sheen.get());
    }
    if (type == MATFX_DUAL) {
      ASSERT_NE(rpmatfx_MaterialSetupDualTexture(material.get(), moss.get(), 9, 3), nullptr);
      // A dual slot adds its tag, the two blend modes, 12 bytes, and one texture entry.
      expected += 4 + 8 + TextureEntrySize(moss.get());
    }
    // Only type 3 fills slot 1; all other types write slot 1 as a lone zero tag, 4 more bytes.
    if (type != MATFX_BUMPENVMAP) expected += 4;  // slot 1's empty tag
    const std::vector<uint8_t> bytes = MaterialBytes(material.get());
    const auto chunks = ChunksOfType(bytes, PLUGIN_ID_MATFX);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), expected);
    EXPECT_EQ(bytes.size(), 12 + bamateri_StreamGetSize(material.get()));

    // Reading the bytes back must rebuild the same record; a failed read prints its error code.
    auto read = owned(ReadMaterial(bytes));
    ASSERT_NE(read, nullptr) << takeError().errorCode;
    const MatFXMaterialData* a = RecordOf(material.get());
    const MatFXMaterialData* b = RecordOf(read.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, a->type);
    for (int32_t i = 0; i < MATFX_NUMEFFECTS; ++i) {
      const MatFXEffect& x = a->effects[i];
      const MatFXEffect& y = b->effects[i];
      ASSERT_EQ(y.type, x.type);
      if (x.type == MATFX_BUMPMAP) {
        // The bumped texture is found again by name in the dictionary, so the read gives the very
        // same pointer.
        EXPECT_EQ(y.bumpMap.bumpedTexture, x.bumpMap.bumpedTexture) << "found by name";
        EXPECT_EQ(y.bumpMap.bumpTexture, heights.get());
        EXPECT_EQ(y.bumpMap.coefficient, -0.375f);
        EXPECT_EQ(y.bumpMap.invBumpWidth, 1.0f / 16);
      } else if (x.type == MATFX_ENVMAP) {
        EXPECT_EQ(y.envMap.texture, sheen.get());
        EXPECT_EQ(y.envMap.coefficient, 0.625f);
        EXPECT_EQ(y.envMap.useFrameBufferAlpha, 1u);
      } else if (x.type == MATFX_DUAL) {
        EXPECT_EQ(y.dual.texture, moss.get());
        EXPECT_EQ(y.dual.srcBlendMode, 9u);
        EXPECT_EQ(y.dual.dstBlendMode, 3u);
      }
    }
    // Writing the read material must give back identical bytes.
    EXPECT_EQ(MaterialBytes(read.get()), bytes);
  }
  // After each iteration releases both materials, every picture is back to one reference.
  for (Texture* t : {base.get(), heights.get(), sheen.get(), moss.get()}) EXPECT_EQ(t->refCount, 1);
}

// A bump entry whose bumped texture is not found rebuilds it from the bump texture.
TEST_F(MatFXTest, ABumpReadWithoutItsBumpedTextureIsRebuilt) {
  // A height picture named "hh" gives a bumped texture named "hhhh".
  auto heights = owned(RampPicture("hh", 8, 8));
  auto material = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(material.get(), MATFX_BUMPMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupBumpMap(material.get(), heights.get(), nullptr, 0.5f), nullptr);
  const std::vector<uint8_t> bytes = MaterialBytes(material.get());
  // Destroying the material releases the only reference to "hhhh", so it leaves the dictionary and
  // the read cannot find it.
  material.reset();  // its bumped texture "hhhh" goes with it
  ASSERT_EQ(batextur_DictionaryFindNamedTexture(batextur_GetCurrentDictionary(), "hhhh"), nullptr);
  // A read callback returning null makes name lookups that miss the dictionary fail, forcing the
  // reader to rebuild the bumped texture.
  batextur_SetReadCallback([](const char*, const char*) -> Texture* { return nullptr; });
  auto read = owned(ReadMaterial(bytes));
  ASSERT_NE(read, nullptr);
  const Texture* rebuilt = rpmatfx_MaterialGetBumpMapBumpedTexture(read.get());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_STREQ(rebuilt->name, "hhhh");
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapTexture(read.get()), heights.get());
  // Only the test's reference and the read material's remain on the heights.
  EXPECT_EQ(heights->refCount, 2) << "the read reference was dropped";
  EXPECT_EQ(rpmatfx_MaterialGetBumpMapCoefficient(read.get()), 0.5f);
  // The inverse width comes from the rebuilt texture's width, 8.
  EXPECT_EQ(RecordOf(read.get())->effects[0].bumpMap.invBumpWidth, 1.0f / 8);
  read.reset();
  // The default callback is restored so later tests read textures normally.
  batextur_SetReadCallback(batextur_DefaultRead);
}

namespace {

// One plugin sub-chunk with its header.
std::vector<uint8_t> subChunk(uint32_t id, const std::vector<uint8_t>& body) {
  // The header gives the id and body length; the body follows unchanged.
  std::vector<uint8_t> out;
  putChunkHeader(out, id, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Packs each value as a 32-bit word through putU32, giving raw entry bodies for the cases below.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (const uint32_t v : values) putU32(out, v);
  return out;
}

}  // namespace

// Entries that do not fit their type, or promise a texture that is not there, are refused with a
// report; a texture chunk after the sub-chunk is not taken for the missing one.
TEST_F(MatFXTest, EntriesThatDoNotFitAreRefused) {
  auto moss = owned(RampPicture("moss", 4, 4));
  // A texture chunk that a search running past the entry would find.
  const std::vector<uint8_t> decoy = ModelwriterStreamBytes(
      [&moss](Stream* out) { return babintex_TextureStreamWrite(moss.get(), out) != nullptr; });
  // The decoy texture chunk sits in a sub-chunk of another id right after the plugin's entry, so a
  // reader running past its entry would find it and raise moss's count.
  std::vector<uint8_t> after = subChunk(0x7F7F, decoy);
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  };
  // Bad cases: a tag that does not match the type, an unknown tag, slot 1 tagged dual, type 3 with
  // its slots swapped, a texture flag with no texture chunk after it, a body too short, type 0 and
  // an empty body.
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
    // The decoy follows every refused entry.
    extension.insert(extension.end(), after.begin(), after.end());
    takeError();
    EXPECT_EQ(ReadMaterial(MaterialWithExtension(extension)), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "reported";
    // The decoy texture was never read, so moss keeps only the test's reference.
    EXPECT_EQ(moss->refCount, 1) << "the texture after the entry was not read";
  }
  // The same entries made to fit read.
  std::vector<uint8_t> good = subChunk(PLUGIN_ID_MATFX, words({4, 4, 2, 2, 0, 0}));
  good.insert(good.end(), after.begin(), after.end());
  auto read = owned(ReadMaterial(MaterialWithExtension(good)));
  ASSERT_NE(read, nullptr);
  uint32_t source = 0, destination = 0;
  ASSERT_NE(rpmatfx_MaterialGetDualBlendModes(read.get(), &source, &destination), nullptr);
  EXPECT_EQ(source, 2u);
  // The flag was 0, so the dual slot holds no texture even though a texture chunk follows.
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(read.get()), nullptr);
  read.reset();
}

// A texture entry found by name fills the slot; one whose texture is not found leaves it empty.
TEST_F(MatFXTest, ATextureNotFoundLeavesTheSlotEmpty) {
  auto moss = owned(RampPicture("moss", 4, 4));
  // Dual entry with blends 2 and 2 and its texture flag set; the texture chunk is appended, then
  // slot 1's zero tag.
  std::vector<uint8_t> body = words({4, 4, 2, 2, 1});
  const std::vector<uint8_t> chunk =
      ModelwriterStreamBytes([&moss](Stream* out) { return babintex_TextureStreamWrite(moss.get(), out) != nullptr; });
  body.insert(body.end(), chunk.begin(), chunk.end());
  putU32(body, 0);
  auto found = owned(ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, body))));
  ASSERT_NE(found, nullptr);
  // The texture entry is found by name while moss still exists, and the slot takes a reference to
  // it.
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(found.get()), moss.get());
  EXPECT_EQ(moss->refCount, 2);
  // Both holders go, so "moss" no longer exists when the same bytes are read again.
  found.reset();
  moss.reset();
  // With lookups failing, a texture entry whose texture is not found still reads: the material
  // comes back with an empty dual slot instead of being refused.
  batextur_SetReadCallback([](const char*, const char*) -> Texture* { return nullptr; });
  auto missing = owned(ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, body))));
  batextur_SetReadCallback(batextur_DefaultRead);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(missing.get()), nullptr);
}

// The texture entry routines: a flag, and the chunk when there is a texture.
TEST_F(MatFXTest, TextureEntriesWriteAndReadBack) {
  auto moss = owned(RampPicture("moss", 4, 4));
  for (Texture* texture : {static_cast<Texture*>(nullptr), moss.get()}) {
    SCOPED_TRACE(texture != nullptr);
    // Each case writes one texture entry and reads it back: a null texture and a real one.
    uint32_t wrote = 0;
    std::vector<uint8_t> bytes = ModelwriterStreamBytes([&](Stream* out) {
      wrote = rpmatfx_TextureStreamWrite(out, texture);
      return wrote != 0;
    });
    EXPECT_EQ(wrote, rpmatfx_TextureStreamGetSize(texture));
    EXPECT_EQ(bytes.size(), wrote);
    // A null texture is just its 4-byte flag; a real one takes 16 bytes more than the texture's
    // own stream.
    EXPECT_EQ(wrote, texture != nullptr ? 16 + babintex_TextureStreamGetSize(texture) : 4u);
    EXPECT_EQ(getU32(bytes, 0), texture != nullptr ? 1u : 0u);
    // A non-null garbage pointer proves the read writes its output even for a null entry.
    Texture* read = reinterpret_cast<Texture*>(&bytes);  // overwritten
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    EXPECT_EQ(rpmatfx_TextureStreamRead(in.get(), &read), wrote);
    in.reset();
    // Reading the entry finds the same texture by name, so the pointers match.
    EXPECT_EQ(read, texture);
    // The read took a reference, which the test releases here.
    if (read != nullptr) batextur_Destroy(read);
  }
  // The flag is set but no texture chunk follows, so the read fails.
  std::vector<uint8_t> flaggedOnly = words({1});
  MemoryRecord record = {flaggedOnly.data(), 4};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  // The output starts pointing at a texture so the test sees the failed read reset it to null.
  Texture* read = moss.get();
  EXPECT_EQ(rpmatfx_TextureStreamRead(in.get(), &read), 0u);
  EXPECT_EQ(read, nullptr);
  in.reset();
  // Clears the error the failed read reported.
  takeError();
}

// An atomic always writes its flag; a set flag read back puts the atomic on the effect pipeline,
// and a clone of an atomic on it is put there too.
TEST_F(MatFXTest, AtomicsStreamAndCopyTheirSwitch) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    auto clump = owned(baclump_Create());
    Frame* frame = baframe_Create();
    baclump_SetFrame(clump.get(), frame);
    auto geometry = owned(sphereGeometry({{1, 2, 3}, 2}));
    // The geometry is handed to the atomic and the test's own reference dropped right after.
    Atomic* atomic = atomicOn(clump.get(), frame, geometry.get());
    geometry.reset();
    EXPECT_EQ(matfx::enabledOf(atomic), 0u);
    if (enabled) {
      ASSERT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic);
      // Enabling puts the atomic on effect pipeline 1.
      EXPECT_EQ(atomic->pipeline, effectPipesD3D8_GetPipeline(1));
      // A second enable on an atomic already switched on returns at once.
      EXPECT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic) << "again: at once";
    }
    const std::vector<uint8_t> bytes = clumpBytes(clump.get());
    const auto flags = ChunksOfType(bytes, PLUGIN_ID_MATFX);
    ASSERT_EQ(flags.size(), 1u);
    // The atomic's sub-chunk is a single 4-byte flag, written whether the switch is on or off.
    ASSERT_EQ(flags[0].size(), 4u);
    EXPECT_EQ(getU32(flags[0], 0), enabled ? 1u : 0u);
    auto read = owned(readClump(bytes));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(matfx::enabledOf(atomicsOf(read.get())[0]), enabled ? 1u : 0u);
    // A clone of the clump carries the switch as well.
    auto copy = owned(baclump_Clone(clump.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(matfx::enabledOf(atomicsOf(copy.get())[0]), enabled ? 1u : 0u);
  }
}

// The engine module: the record free list lives from the first open to the last close.
TEST_F(MatFXTest, RecordsOutliveAnInnerClose) {
  auto before = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(before.get(), MATFX_DUAL), nullptr);
  int32_t instance = 0;
  // The open count before the inner open, so the test can see that open and close move it by one.
  const int32_t opens = matfx::module.openCount;
  ASSERT_EQ(rpmatfx_Open(&instance, 0, 0), &instance);
  EXPECT_EQ(matfx::module.openCount, opens + 1);
  ASSERT_EQ(rpmatfx_Close(&instance, 0, 0), &instance);
  EXPECT_EQ(matfx::module.openCount, opens);
  // The outer session is still open, so the record free list outlives the inner close.
  ASSERT_NE(matfx::module.records, nullptr);
  auto after = owned(bamateri_Create());
  ASSERT_NE(rpmatfx_MaterialSetEffects(after.get(), MATFX_ENVMAP), nullptr);
  // A record taken after the inner close is a new one; the earlier material keeps its own record
  // and type.
  EXPECT_NE(RecordOf(after.get()), RecordOf(before.get()));
  EXPECT_EQ(rpmatfx_MaterialGetEffects(before.get()), MATFX_DUAL);
}

namespace {

// Reads the whole file byte by byte; a file that cannot be opened gives an empty vector, which the
// caller rejects.
std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
  }
  return bytes;
}

}  // namespace

// Sectors carry the switch like atomics: always written, a set flag read back switches.
TEST_F(MatFXTest, SectorsStreamTheirSwitch) {
  // The model writer's pond world, with normals, built to yield three sectors.
  auto world = owned(ModelwriterPond(WORLD_NORMALS));
  ASSERT_NE(world, nullptr);
  std::vector<WorldSector*> sectors = sectorsOf(world.get());
  ASSERT_EQ(sectors.size(), 3u);
  // Only the middle sector is switched on; sectors take effect pipeline 2, not the atomics' 1.
  ASSERT_EQ(rpmatfx_WorldSectorEnableEffects(sectors[1]), sectors[1]);
  EXPECT_EQ(sectors[1]->pipeline, effectPipesD3D8_GetPipeline(2));
  const std::vector<uint8_t> bytes = ModelwriterWorldBytes(world.get());
  const auto flags = ChunksOfType(bytes, PLUGIN_ID_MATFX);
  // Each sector writes its flag, set or not: three sub-chunks.
  ASSERT_EQ(flags.size(), 3u);
  auto read = owned(readWorldBytes(bytes.data(), bytes.size()));
  ASSERT_NE(read, nullptr);
  const std::vector<WorldSector*> back = sectorsOf(read.get());
  ASSERT_EQ(back.size(), 3u);
  // Every sector reads back with the switch it was written with, and the middle one is on.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(matfx::enabledOf(back[i]), matfx::enabledOf(sectors[i])) << i;
  EXPECT_EQ(matfx::enabledOf(back[1]), 1u);
}

// An entry of the atomic's switch shorter than its flag is refused.
TEST_F(MatFXTest, AShortSwitchEntryIsRefused) {
  auto clump = owned(baclump_Create());
  Frame* frame = baframe_Create();
  baclump_SetFrame(clump.get(), frame);
  auto geometry = owned(sphereGeometry({{0, 0, 0}, 1}));
  atomicOn(clump.get(), frame, geometry.get());
  geometry.reset();
  std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  // The atomic's sub-chunk: its header's length cut to 2 (the bytes after it stay, unread).
  const std::vector<uint8_t> flag = words({0});
  size_t at = bytes.size();
  // Keeps the last offset where the plugin's id is followed by a length of 4, which is taken as
  // the atomic's switch sub-chunk.
  for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
    if (getU32(bytes, i) == PLUGIN_ID_MATFX && getU32(bytes, i + 4) == 4) at = i;
  }
  ASSERT_LT(at, bytes.size());
  // The sub-chunk's length becomes 2, shorter than the 4-byte flag, so the reader must refuse the
  // whole clump with a report.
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
  // Registers the bitmap reader and points the image path at the written folder, so textures named
  // in the models are read from the pictures written there.
  ASSERT_NE(baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite), 0);
  ASSERT_NE(baimage_SetPath((folder.path + "/").c_str()), nullptr);
  struct Expect {
    uint32_t first, second;  // the two materials' types
  };
  const Expect expected[] = {{MATFX_ENVMAP, MATFX_ENVMAP}, {MATFX_DUAL, MATFX_DUAL},
                             {MATFX_BUMPMAP, MATFX_BUMPMAP}, {MATFX_BUMPENVMAP, MATFX_BUMPENVMAP}};
  // Each effect model's two materials must read back with the types listed for it in the table
  // above.
  for (size_t m = 0; m < std::size(modelwriterEffectModels); ++m) {
    const ModelwriterModel& model = modelwriterEffectModels[m];
    SCOPED_TRACE(model.file);
    const std::vector<uint8_t> file = readFile(folder.path + "/" + model.file);
    ASSERT_FALSE(file.empty());
    auto read = owned(readClump(file));
    ASSERT_NE(read, nullptr) << takeError().errorCode;
    Atomic* atomic = atomicsOf(read.get())[0];
    EXPECT_EQ(matfx::enabledOf(atomic), 1u);
    const MaterialList& list = atomic->geometry->matList;
    ASSERT_EQ(list.numMaterials, 2);
    EXPECT_EQ(rpmatfx_MaterialGetEffects(list.materials[0]), expected[m].first);
    EXPECT_EQ(rpmatfx_MaterialGetEffects(list.materials[1]), expected[m].second);
    for (int32_t i = 0; i < 2; ++i) {
      const Material* material = list.materials[i];
      // Every material keeps its base texture.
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
        // The bumped texture is rebuilt from the "ripple" heights under "crate", hence the
        // interleaved name.
        EXPECT_STREQ(bumped->name, "crriaptpele");
        EXPECT_STREQ(rpmatfx_MaterialGetBumpMapTexture(material)->name, "ripple");
        // The crate is 32 wide, so the inverse width is 1/32.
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
        // The first material keeps the starting blends 5 and 6; the second was set to 2 and 2.
        EXPECT_EQ(source, i == 0 ? 5u : 2u);
        EXPECT_EQ(destination, i == 0 ? 6u : 2u);
      }
    }
  }
  // Clears the image path so later tests do not read from the folder.
  baimage_SetPath("");
}

// Without the plugin in the engine's session, the calls are refused with a report.
class MatFXUnattachedTest : public ClumpTest {};

// Without the plugin attached, setting effects is refused as not started, and the material keeps
// the null type.
TEST_F(MatFXUnattachedTest, CallsAreRefusedWithoutThePlugin) {
  auto material = owned(bamateri_Create());
  takeError();
  EXPECT_EQ(rpmatfx_MaterialSetEffects(material.get(), MATFX_DUAL), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOTSTARTED);
  EXPECT_EQ(rpmatfx_MaterialGetEffects(material.get()), MATFX_NULL);
  // With no effect carried, the dual setter fails with invalid parameter, not not-started.
  EXPECT_EQ(rpmatfx_MaterialSetDualBlendModes(material.get(), 2, 2), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // A material without the plugin is not reported as bump mapped.
  EXPECT_EQ(effectPipesD3D8_MaterialIsBumpMapped(material.get()), 0);
  auto model = owned(ModelwriterSheen());
  // The model writer's sheen model cannot be built without the plugin.
  EXPECT_EQ(model, nullptr);
}

// An environment-map record cut short at any of its fields is refused, its material with it;
// the whole record reads: coefficient, frame-buffer alpha switch, texture flag. Alone, the record
// is followed by the empty second slot's tag; after a bump map it ends the entry.
TEST_F(MatFXTest, AnEnvironmentMapRecordCutShortIsRefused) {
  // The 0.5f bit pattern lets the coefficient be written as a raw word.
  const uint32_t half = 0x3F000000;  // 0.5f
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool read;
  };
  // Each step down the record drops one more field: coefficient, frame-buffer alpha switch,
  // texture flag. Alone the record needs slot 1's zero tag after it; after a bump map it ends the
  // entry.
  const Case cases[] = {
      {"alone, no coefficient", words({2, 2}), false},
      {"alone, no frame-buffer alpha switch", words({2, 2, half}), false},
      {"alone, no texture flag", words({2, 2, half, 1}), false},
      {"alone, whole, the second slot empty", words({2, 2, half, 1, 0, 0}), true},
      {"after a bump map, no coefficient", words({3, 1, 0, 0, 0, 2}), false},
      {"after a bump map, no frame-buffer alpha switch", words({3, 1, 0, 0, 0, 2, half}), false},
      {"after a bump map, no texture flag", words({3, 1, 0, 0, 0, 2, half, 1}), false},
      {"after a bump map, whole", words({3, 1, 0, 0, 0, 2, half, 1, 0}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    takeError();
    auto read = owned(ReadMaterial(MaterialWithExtension(subChunk(PLUGIN_ID_MATFX, c.body))));
    // A refused read must leave a report; a read that succeeds must give back coefficient 0.5 and
    // the alpha switch as 1.
    EXPECT_EQ(read != nullptr, c.read) << (c.read ? "expected the material read" : "expected the material refused");
    if (read == nullptr) {
      EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "reported";
      continue;
    }
    EXPECT_FLOAT_EQ(rpmatfx_MaterialGetEnvMapCoefficient(read.get()), 0.5f);
    EXPECT_EQ(rpmatfx_MaterialGetEnvMapFrameBufferAlpha(read.get()), 1);
  }
}
