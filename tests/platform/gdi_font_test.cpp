#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/gdi.h"

namespace {

// A memory context with the font selected, released at the end of the scope.
struct Selected {
  explicit Selected(HFONT font) : dc(CreateCompatibleDC(nullptr)) { previous = SelectObject(dc, font); }
  ~Selected() {
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  HDC dc;
  HGDIOBJ previous;
};

HFONT Make(int height, const char* face, int weight = FW_NORMAL, DWORD pitchAndFamily = 0) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, OEM_CHARSET, 0, 0, 0, pitchAndFamily, face);
}

std::string FaceName(HDC dc) {
  const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
  std::vector<uint64_t> block((size + 7) / 8);
  auto* m = reinterpret_cast<OUTLINETEXTMETRICA*>(block.data());
  if (GetOutlineTextMetricsA(dc, size, m) != size) return "";
  return reinterpret_cast<const char*>(m) + reinterpret_cast<uintptr_t>(m->otmpFaceName);
}

TEST(GdiFonts, FacesResolveThroughFontconfig) {
  struct Case {
    const char* asked;
    int weight;
    DWORD pitchAndFamily;
    const char* found;
  };
  const Case cases[] = {
      {"DejaVu Sans", FW_NORMAL, 0, "DejaVu Sans"},
      {"dejavu sans mono", FW_NORMAL, 0, "DejaVu Sans Mono"},
      {"DejaVu Serif", FW_BOLD, 0, "DejaVu Serif"},
      {"No Such Face", FW_NORMAL, FIXED_PITCH | FF_MODERN, "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    HFONT font = Make(20, c.asked, c.weight, c.pitchAndFamily);
    ASSERT_NE(font, nullptr) << c.asked;
    {
      Selected s(font);
      EXPECT_EQ(FaceName(s.dc), c.found) << c.asked;
    }
    LOGFONTA logical{};
    ASSERT_EQ(GetObjectA(font, sizeof logical, &logical), static_cast<int>(sizeof logical));
    EXPECT_STREQ(logical.lfFaceName, c.asked);
    EXPECT_EQ(logical.lfWeight, c.weight);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
  }
}

TEST(GdiFonts, HeightsAreCellsOrEms) {
  for (int height : {22, -22, 9, 64}) {
    HFONT font = Make(height, "DejaVu Sans");
    Selected s(font);
    OUTLINETEXTMETRICA m[4];
    ASSERT_NE(GetOutlineTextMetricsA(s.dc, sizeof m, m), 0u);
    const TEXTMETRICA& tm = m[0].otmTextMetrics;
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (height > 0) {
      EXPECT_EQ(tm.tmHeight, height);
    } else {
      EXPECT_NEAR(tm.tmHeight, -height * 2384 / 2048, 1);  // DejaVu's cell is 1.164 em
    }
    EXPECT_GT(tm.tmAscent, 3 * tm.tmDescent);
    DeleteObject(font);
  }
  EXPECT_EQ(GetOutlineTextMetricsA(nullptr, 0, nullptr), 0u);
}

TEST(GdiFonts, GlyphBitmapsInBothFormats) {
  HFONT font = Make(22, "DejaVu Sans");
  Selected s(font);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  // The space: no bitmap, a 1 x 1 box, an advance.
  EXPECT_EQ(GetGlyphOutlineA(s.dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 1u);
  EXPECT_EQ(gm.gmBlackBoxY, 1u);
  EXPECT_GT(gm.gmCellIncX, 3);
  for (UINT format : {GGO_BITMAP, GGO_GRAY8_BITMAP}) {
    SCOPED_TRACE(format);
    const DWORD size = GetGlyphOutlineA(s.dc, 'H', format, &gm, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    const DWORD stride = format == GGO_BITMAP ? (gm.gmBlackBoxX + 31) / 32 * 4 : (gm.gmBlackBoxX + 3) & ~3u;
    EXPECT_EQ(size, stride * gm.gmBlackBoxY);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_NEAR(gm.gmBlackBoxY, 14, 1);  // the cap height of a 22-pixel cell
    EXPECT_EQ(gm.gmptGlyphOrigin.y, static_cast<LONG>(gm.gmBlackBoxY));  // 'H' stands on the baseline
    std::vector<uint8_t> bits(size);
    EXPECT_EQ(GetGlyphOutlineA(s.dc, 'H', format, &gm, size, bits.data(), &identity), size);
    EXPECT_EQ(GetGlyphOutlineA(s.dc, 'H', format, &gm, size - 1, bits.data(), &identity), GDI_ERROR);
    // The bar of the H: one of the middle rows is ink from stem to stem, the top row is not.
    auto inked = [&](UINT y) {
      UINT n = 0;
      for (UINT x = 0; x < gm.gmBlackBoxX; ++x) {
        const uint8_t* row = bits.data() + stride * y;
        n += format == GGO_BITMAP ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x] > 32;
      }
      return n;
    };
    const UINT middle = gm.gmBlackBoxY / 2;
    EXPECT_GE(std::max(inked(middle - 1), std::max(inked(middle), inked(middle + 1))), gm.gmBlackBoxX - 2);
    EXPECT_LT(inked(0), gm.gmBlackBoxX / 2);
    if (format == GGO_GRAY8_BITMAP) {
      for (DWORD i = 0; i < size; ++i) ASSERT_LE(bits[i], 64);
    }
  }
  EXPECT_EQ(GetGlyphOutlineA(s.dc, 'H', 2, &gm, 0, nullptr, &identity), GDI_ERROR);
  DeleteObject(font);
  EXPECT_EQ(GetGlyphOutlineA(nullptr, 'H', GGO_BITMAP, &gm, 0, nullptr, &identity), GDI_ERROR);
}

TEST(GdiFonts, HandlesAreNeverReused) {
  std::set<HFONT> seen;
  for (int i = 0; i < 20; ++i) {
    HFONT font = Make(10 + i, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(seen.insert(font).second);
    DeleteObject(font);
  }
}

}  // namespace
