// The colours an angler paints on a lure: the custom images' checks, their names, the fallback to
// the template and the colour codes taken from the paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "game/sim/lure_fixture.h"
#include "game/world/player.h"

namespace {

using LurePaintFunction = std::function<void(int x, int y, uint8_t* rgba)>;

struct LureImageDeleter {
  void operator()(Image* image) const { baimage_Destroy(image); }
};
using LureCustomImage = std::unique_ptr<Image, LureImageDeleter>;

// A 32-bit image of the size, each pixel from `paint` (white where it does nothing).
LureCustomImage LurePaintedImage(int width, int height, const LurePaintFunction& paint) {
  LureCustomImage image(baimage_AllocatePixels(baimage_Create(width, height, 32)));
  if (!image) return image;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride) + 4 * x;
      p[0] = 245, p[1] = 245, p[2] = 240, p[3] = 255;
      if (paint) paint(x, y, p);
    }
  }
  return image;
}

bool WriteLureCustomImage(const std::string& name, int width, int height, const LurePaintFunction& paint = nullptr) {
  LureCustomImage image = LurePaintedImage(width, height, paint);
  return image && rtbmp_ImageWrite(image.get(), name.c_str()) != nullptr;
}

// A 16-bit bitmap (five bits a colour) of that size, all white.
void WriteSixteenBitImage(const std::string& name, int width, int height) {
  const int rowBytes = (width * 2 + 3) & ~3;
  const uint32_t pixels = static_cast<uint32_t>(rowBytes * height);
  std::vector<uint8_t> bytes(54 + pixels, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 16;
  put32(34, pixels);
  for (uint32_t i = 54; i + 1 < bytes.size(); i += 2) bytes[i] = 0xFF, bytes[i + 1] = 0x7F;
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Red over the left two fifths (but the first column), navy over the next fifth, the rest the
// template's white.
void LureRedAndNavy(int x, int, uint8_t* p) {
  if (x > 0 && x < 26) {
    p[0] = 200, p[1] = 30, p[2] = 30;
  } else if (x > 0 && x < 39) {
    p[0] = 20, p[1] = 30, p[2] = 90;
  }
}

}  // namespace

TEST_F(LureTest, LureCustomImagesAnswerWithTheirResultCodes) {
  ASSERT_TRUE(WriteLureCustomImage("Topwater Popper.bmp", 64, 64));      // the popper's template
  ASSERT_TRUE(WriteLureCustomImage("Topwater Minnow.bmp", 32, 32));      // the minnow's, small
  const struct {
    const char* what;
    int32_t row, variant;
    std::function<void()> prepare;
    int32_t result;
  } cases[] = {
      {"a row without custom images", 2, 3, [] {}, LURE_CUSTOM_NONE},
      {"a stock variant", 0, 1, [] {}, LURE_CUSTOM_STOCK},
      {"painted", 0, 3, [] { ASSERT_TRUE(WriteLureCustomImage("Topwater Popper Custom 1.bmp", 64, 64, LureRedAndNavy)); },
       LURE_CUSTOM_PAINTED},
      {"missing", 0, 4, [] {}, LURE_CUSTOM_MISSING},
      {"16-bit", 0, 5, [] { WriteSixteenBitImage("Topwater Popper Custom 3.bmp", 64, 64); }, LURE_CUSTOM_UNREADABLE},
      {"truncated", 0, 5,
       [] {
         std::ofstream("Topwater Popper Custom 3.bmp", std::ios::binary | std::ios::trunc) << "BM\x36";
       },
       LURE_CUSTOM_UNREADABLE},
      {"another size", 0, 6, [] { ASSERT_TRUE(WriteLureCustomImage("Topwater Popper Custom 4.bmp", 32, 64, LureRedAndNavy)); },
       LURE_CUSTOM_WRONG_SIZE},
      {"five per cent changed", 0, 6,
       [] {
         ASSERT_TRUE(WriteLureCustomImage("Topwater Popper Custom 4.bmp", 64, 64, [](int x, int y, uint8_t* p) {
           if (y < 3 && x < 64) p[0] = 200, p[1] = 30, p[2] = 30;  // 192 of 4096 pixels
         }));
       },
       LURE_CUSTOM_UNPAINTED},
      {"a small image barely changed", 1, 3,
       [] {
         ASSERT_TRUE(WriteLureCustomImage("Topwater Minnow Custom 1.bmp", 32, 32, [](int x, int y, uint8_t* p) {
           if (x == 0 && y == 5) p[0] = 200, p[1] = 30, p[2] = 30;
         }));
       },
       LURE_CUSTOM_PAINTED},
  };
  for (const auto& c : cases) {
    c.prepare();
    ResetLureCatalogue();
    EXPECT_EQ(Lure::LoadCustomTexture(c.row, c.variant), c.result) << c.what;
    const LureRecord& record = GetLureRecord(c.row);
    if (c.result > 0) {
      EXPECT_STREQ(record.files[c.variant][0], c.row == 0 ? "Topwater Popper.bmp" : "Topwater Minnow.bmp")
          << c.what << ": the template shows";
    } else if (c.result == LURE_CUSTOM_PAINTED) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%s Custom %d.bmp", record.customName, c.variant - 2);
      EXPECT_STREQ(record.files[c.variant][0], expected) << c.what;
    }
  }
}

TEST_F(LureTest, TheSecondCustomVariantOfThePopperReadsItsOwnName) {
  ASSERT_TRUE(WriteLureCustomImage("Topwater Popper.bmp", 64, 64));
  ASSERT_TRUE(WriteLureCustomImage("Topwater Popper Custom 2.bmp", 64, 64, LureRedAndNavy));
  EXPECT_EQ(Lure::LoadCustomTexture(0, 4), LURE_CUSTOM_PAINTED);
  EXPECT_STREQ(GetLureRecord(0).files[4][0], "Topwater Popper Custom 2.bmp");
  // Two paintable textures carry letters, the templates too ("%s%c" and ".bmp").
  EXPECT_EQ(Lure::LoadCustomTexture(5, 3), LURE_CUSTOM_MISSING);
  EXPECT_STREQ(GetLureRecord(5).files[3][0], "Crank Liplessa.bmp");
  EXPECT_STREQ(GetLureRecord(5).files[3][1], "Crank Liplessb.bmp");
  ASSERT_TRUE(WriteLureCustomImage("Crank Liplessa.bmp", 16, 16));
  ASSERT_TRUE(WriteLureCustomImage("Crank Liplessb.bmp", 16, 16));
  ASSERT_TRUE(WriteLureCustomImage("Crank Lipless Custom 1a.bmp", 16, 16, LureRedAndNavy));
  ASSERT_TRUE(WriteLureCustomImage("Crank Lipless Custom 1b.bmp", 16, 16, LureRedAndNavy));
  EXPECT_EQ(Lure::LoadCustomTexture(5, 3), LURE_CUSTOM_PAINTED);
  EXPECT_STREQ(GetLureRecord(5).files[3][1], "Crank Lipless Custom 1b.bmp");
}

// A rig takes its images from its bait: row 21 carries the lizard.
TEST_F(LureTest, ARigTakesItsLureCustomImagesFromItsBait) {
  ASSERT_TRUE(WriteLureCustomImage("Softbait Lizard.bmp", 64, 64));
  EXPECT_EQ(Lure::LoadCustomTexture(21, 3), LURE_CUSTOM_MISSING);
  EXPECT_STREQ(GetCompanionRecord(5)->files[3][0], "Softbait Lizard.bmp");
  ASSERT_TRUE(WriteLureCustomImage("Softbait Lizard Custom 1.bmp", 64, 64, LureRedAndNavy));
  SelectLure(21, 3);
  Lure& lure = *ThePlayer.lure;
  EXPECT_STREQ(GetCompanionRecord(5)->files[3][0], "Softbait Lizard Custom 1.bmp");
  EXPECT_EQ(lure.companionColourA, 11) << "red";
  EXPECT_EQ(lure.companionColourB, 20) << "navy";
}

// The painted image's two dominant palette colours become the variant's codes; the template's
// white under the first pixel is left out.
TEST_F(LureTest, APaintedImageGivesTheVariantItsDominantColours) {
  ASSERT_TRUE(WriteLureCustomImage("Topwater Popper.bmp", 64, 64));
  ASSERT_TRUE(WriteLureCustomImage("Topwater Popper Custom 1.bmp", 64, 64, [](int x, int, uint8_t* p) {
    if (x > 0 && x < 20) {
      p[0] = 15, p[1] = 20, p[2] = 45;  // black and blue
    } else if (x >= 20 && x < 30) {
      p[0] = 200, p[1] = 230, p[2] = 40;  // chartreuse
    }
  }));
  SelectLure(0, 3);
  EXPECT_EQ(ThePlayer.lure->colourA, 27);
  EXPECT_EQ(ThePlayer.lure->colourB, 7);
  EXPECT_EQ(GetLureRecord(0).colourA[3], 27);
  SelectLure(0, 4);  // unpainted: the template's codes
  EXPECT_EQ(ThePlayer.lure->colourA, 1);
}

TEST_F(LureTest, DominantColoursOfAnImageOfOneColourAreThatColour) {
  const struct {
    uint8_t red, green, blue;
    int32_t index;
  } cases[] = {{200, 30, 30, 11}, {5, 5, 5, 29}, {245, 245, 240, 1}};
  for (const auto& c : cases) {
    LureCustomImage image = LurePaintedImage(8, 8, [&](int, int, uint8_t* p) { p[0] = c.red, p[1] = c.green, p[2] = c.blue; });
    int32_t a = -1, b = -1;
    FindDominantPaletteColors(image.get(), &a, &b);
    EXPECT_EQ(a, c.index);
    EXPECT_EQ(b, c.index);
  }
  // One paint colour over the background: that colour both times.
  LureCustomImage one = LurePaintedImage(8, 8, [](int x, int, uint8_t* p) {
    if (x > 3) p[0] = 30, p[1] = 60, p[2] = 180;
  });
  int32_t a = -1, b = -1;
  FindDominantPaletteColors(one.get(), &a, &b);
  EXPECT_EQ(a, 19);
  EXPECT_EQ(b, 19);
}

// Every lure has a colour for bright days and one that only works in dim light.
TEST_F(LureTest, EveryLureHasABrightDayColourAndADimLightColour) {
  for (size_t row = 0; row < LureTableSize(); ++row) {
    const LureRecord& own = LureTable()[row];
    const LureRecord& record = own.companion != 0 ? *GetCompanionRecord(own.companion) : own;
    EXPECT_LE(record.colourA[0], 5) << record.name;
    EXPECT_LE(record.colourB[0], 5) << record.name;
    EXPECT_GT(std::max(record.colourA[2], record.colourB[2]), 17) << record.name;
    for (int v = 0; v < LURE_VARIANTS; ++v) {
      EXPECT_GE(record.colourA[v], 0);
      EXPECT_LT(record.colourA[v], LURE_PALETTE_SIZE);
      EXPECT_GE(record.colourB[v], 0);
      EXPECT_LT(record.colourB[v], LURE_PALETTE_SIZE);
    }
  }
}

// A lure that cannot be painted shows its stock colours in the custom variants, and the fish read
// them so; a paintable one starts them as the white template (codes 1 and 2).
TEST_F(LureTest, TheCustomVariantsOfALureThatCannotBePaintedRepeatItsStockColours) {
  ResetLureCatalogue();
  const auto check = [](const LureRecord& record) {
    for (int v = 3; v < LURE_VARIANTS; ++v) {
      if (record.customMask == 0) {
        EXPECT_EQ(record.colourA[v], record.colourA[0]) << record.name << " variant " << v;
        EXPECT_EQ(record.colourB[v], record.colourB[0]) << record.name << " variant " << v;
      } else {
        EXPECT_EQ(record.colourA[v], 1) << record.name << " variant " << v;
        EXPECT_EQ(record.colourB[v], 2) << record.name << " variant " << v;
      }
    }
  };
  for (size_t row = 0; row < LureTableSize(); ++row) check(LureTable()[row]);
  for (size_t row = 1; row < LureCompanionTableSize(); ++row) check(LureCompanionTable()[row]);
}
