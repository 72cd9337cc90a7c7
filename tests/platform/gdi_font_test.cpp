#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/gdi.h"
#include "temp_folder.h"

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
      {"No Such Face", FW_NORMAL, FF_ROMAN, "DejaVu Serif"},
      {"No Such Face", FW_NORMAL, 0, "DejaVu Sans"},
      {"Arial", FW_NORMAL, 0, "DejaVu Sans"},
      {"Times New Roman", FW_BOLD, FF_ROMAN, "DejaVu Serif"},
      {"Courier New", FW_NORMAL, FIXED_PITCH | FF_MODERN, "DejaVu Sans Mono"},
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

// ---- The same answers on a machine that holds more faces ----

using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, decltype([](HFONT f) { DeleteObject(f); })>;

// Each asked-for name: the face it gives and a digest of one line drawn with it.
struct Asked {
  const char* face;
  int weight;
  DWORD italic;
  DWORD pitchAndFamily;
};
const Asked kAsked[] = {
    {"Arial", FW_NORMAL, 0, 0},
    {"Arial", FW_BOLD, 1, 0},
    {"Times New Roman", FW_NORMAL, 0, FF_ROMAN},
    {"Courier New", FW_NORMAL, 0, FIXED_PITCH | FF_MODERN},
    {"No Such Face", FW_NORMAL, 0, FIXED_PITCH | FF_MODERN},
    {"No Such Face", FW_NORMAL, 0, 0},
    {"DejaVu Sans", FW_NORMAL, 0, 0},
    {"DejaVu Serif", FW_BOLD, 1, 0},
};

// Draws the text at the glyphs' advances into a grey strip, one byte a pixel, and gives an FNV-1a
// digest of the strip.
uint64_t LineDigest(HDC dc, const char* text) {
  constexpr int kWidth = 640, kHeight = 64, kBaseline = 48;
  std::vector<uint8_t> strip(kWidth * kHeight, 0);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  int pen = 4;
  for (const char* c = text; *c; ++c) {
    GLYPHMETRICS gm{};
    const UINT code = static_cast<unsigned char>(*c);
    const DWORD size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR) return 0;
    std::vector<uint8_t> bits(size);
    if (size > 0 && GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity) != size) return 0;
    const UINT stride = (gm.gmBlackBoxX + 3) & ~3u;
    for (UINT y = 0; size > 0 && y < gm.gmBlackBoxY; ++y) {
      for (UINT x = 0; x < gm.gmBlackBoxX; ++x) {
        const int px = pen + gm.gmptGlyphOrigin.x + static_cast<int>(x);
        const int py = kBaseline - gm.gmptGlyphOrigin.y + static_cast<int>(y);
        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) continue;
        uint8_t& at = strip[static_cast<size_t>(py) * kWidth + px];
        at = std::max(at, bits[static_cast<size_t>(y) * stride + x]);
      }
    }
    pen += gm.gmCellIncX;
  }
  uint64_t digest = 14695981039346656037ull;
  for (uint8_t b : strip) digest = (digest ^ b) * 1099511628211ull;
  return digest;
}

// One line per asked-for name: "name weight italic -> face digest".
std::string Answers() {
  std::ostringstream out;
  for (const Asked& a : kAsked) {
    FontHandle font(CreateFontA(22, 0, 0, 0, a.weight, a.italic, 0, 0, OEM_CHARSET, 0, 0, 0, a.pitchAndFamily, a.face));
    out << a.face << " " << a.weight << " " << a.italic << " -> ";
    if (font == nullptr) {
      out << "no font\n";
      continue;
    }
    Selected s(font.get());
    out << FaceName(s.dc) << " " << std::hex << LineDigest(s.dc, "Big Bass Classic, 12 lb 4 oz") << std::dec << "\n";
  }
  return out.str();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of a TrueType face whose names that read `from` read `to` (no longer than `from`):
// another face as far as a font list can tell, drawing the glyphs of the first.
std::vector<uint8_t> Renamed(std::vector<uint8_t> face, const std::string& from, const std::string& to) {
  auto u16 = [&](size_t at) { return at + 2 <= face.size() ? (face[at] << 8) | face[at + 1] : 0; };
  auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) << 16 | u16(at + 2); };
  for (int t = 0; t < u16(4); ++t) {
    const size_t record = 12 + 16 * static_cast<size_t>(t);
    if (record + 16 > face.size() || std::memcmp(&face[record], "name", 4) != 0) continue;
    const size_t table = u32(record + 8);
    const size_t strings = table + u16(table + 4);
    for (int n = 0; n < u16(table + 2); ++n) {
      const size_t entry = table + 6 + 12 * static_cast<size_t>(n);
      const bool wide = u16(entry) != 1;  // Unicode and Windows names are UTF-16BE, Macintosh ones bytes
      const size_t length = u16(entry + 8), at = strings + u16(entry + 10);
      if (at + length > face.size()) continue;
      std::string text;
      for (size_t i = wide ? 1 : 0; i < length; i += wide ? 2 : 1) text += static_cast<char>(face[at + i]);
      if (text != from) continue;
      for (size_t i = 0; i < to.size(); ++i) {
        if (wide) {
          face[at + 2 * i] = 0;
          face[at + 2 * i + 1] = static_cast<uint8_t>(to[i]);
        } else {
          face[at + i] = static_cast<uint8_t>(to[i]);
        }
      }
      const size_t written = wide ? 2 * to.size() : to.size();
      face[entry + 8] = static_cast<uint8_t>(written >> 8);
      face[entry + 9] = static_cast<uint8_t>(written);
    }
  }
  return face;
}

// The other process of the test below: the machine's font configuration, with a folder of other
// faces added to it, is the process's; writes its answers beside them. Skipped in a normal run.
TEST(GdiFontsProbe, AnswerOnAMachineWithMoreFaces) {
  const char* folder = std::getenv("TIDEWAKE_FONT_PROBE");
  if (folder == nullptr) GTEST_SKIP();
  const std::string root = folder;
  setenv("FONTCONFIG_FILE", (root + "/fonts.conf").c_str(), 1);
  std::ofstream(root + "/answers.txt") << Answers();
  // What the machine's configuration makes of two of the names, where its tool is at hand.
  const std::string seen = root + "/machine.txt";
  for (const char* name : {"Arial", "monospace"})
    std::system(("fc-match -f '%{family}\\n' '" + std::string(name) + "' >> '" + seen + "' 2>/dev/null").c_str());
  _exit(0);
}

// A font folder with other faces added to the machine's font configuration (a face named "Arial",
// and one named "Noto Sans Mono" as Debian's fonts-noto-mono installs, which Debian's configuration
// prefers for monospace) changes neither the faces the names give nor the pixels of a line drawn
// with them.
TEST(GdiFonts, MoreFacesOnTheMachineChangeNoAnswer) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::vector<uint8_t> serif = ReadFile(dejavu + "DejaVuSerif.ttf");
  const std::vector<uint8_t> mono = ReadFile(dejavu + "DejaVuSansMono.ttf");
  ASSERT_FALSE(serif.empty());
  ASSERT_FALSE(mono.empty());
  const std::string root = MakeTempFolder("tidewake-fonts");
  ASSERT_FALSE(root.empty());
  std::unique_ptr<const std::string, void (*)(const std::string*)> cleanup(
      &root, [](const std::string* r) { std::filesystem::remove_all(*r); });
  std::filesystem::create_directories(root + "/fonts");
  // The machine's configuration and one more folder; caches go to the test's folder first.
  std::ofstream(root + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" << root
                                      << "/cache</cachedir>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf"
                                      << "</include>\n  <dir>" << root << "/fonts</dir>\n</fontconfig>\n";
  const std::vector<uint8_t> arial = Renamed(serif, "DejaVu Serif", "Arial");
  const std::vector<uint8_t> noto = Renamed(mono, "DejaVu Sans Mono", "Noto Sans Mono");
  ASSERT_NE(arial, serif);
  ASSERT_NE(noto, mono);
  std::ofstream(root + "/fonts/Arial.ttf", std::ios::binary).write(reinterpret_cast<const char*>(arial.data()),
                                                                   static_cast<std::streamsize>(arial.size()));
  std::ofstream(root + "/fonts/NotoSansMono.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(noto.data()), static_cast<std::streamsize>(noto.size()));

  const std::string here = Answers();
  ASSERT_EQ(RunProbeInChild("GdiFontsProbe.*", "TIDEWAKE_FONT_PROBE", root), 0);
  const std::vector<uint8_t> there = ReadFile(root + "/answers.txt");
  EXPECT_EQ(std::string(there.begin(), there.end()), here)
      << "expected the answers given here, got those of a machine with more faces";
  // The machine's own configuration did see the other faces (where its tool is installed).
  const std::vector<uint8_t> machine = ReadFile(root + "/machine.txt");
  if (!machine.empty()) {
    EXPECT_EQ(std::string(machine.begin(), machine.end()), "Arial\nNoto Sans Mono\n");
  }
}

}  // namespace
