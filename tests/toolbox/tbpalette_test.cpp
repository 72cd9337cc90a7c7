/*
 * Checks that a TBPalette keeps its colours and its 16-bit remap table in step. SetColors and
 * BuildRemap rebuild the table, FindNearest searches a range of entries, and Write and Read move
 * the palette through a RIFF file that has a 24-byte header and 4 bytes per entry. A copy gets its
 * own remap table. A refused file must leave every entry as it was and send exactly one report to
 * the active report sink.
 */
#include "toolbox/tbpalette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"

TEST(TBPalette, RemapFollowsFormatAndColours) {
  TBPalette p;
  EXPECT_EQ(p.format, TBPF_565);
  // The remap table's address must be a multiple of 512.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.remap) % 512, 0u);
  const TBColor colours[2] = {{255, 255, 255, 0}, {255, 0, 0, 0}};
  // Writes two colours starting at entry 3, so entry 3 becomes white and entry 4 becomes red,
  // while entry 0 keeps its default black. Red maps to 0xF800 in 565.
  p.SetColors(colours, 3, 2);
  EXPECT_EQ(p.remap[3], 0xFFFF);
  EXPECT_EQ(p.remap[4], 0xF800);
  EXPECT_EQ(p.remap[0], 0);
  p.BuildRemap(TBPF_555);
  EXPECT_EQ(p.format, TBPF_555);
  // In 555, red is 31 << 10 = 0x7C00, and TBColorToPixel also always sets bit 15, which gives
  // 0xFC00.
  EXPECT_EQ(p.remap[4], 0xFC00);
  p.BuildRemap(TBPF_8888);  // not a 16-bit format: unchanged
  EXPECT_EQ(p.format, TBPF_555);
  EXPECT_EQ(p.remap[4], 0xFC00);

  TBPalette q(p);
  EXPECT_TRUE(q.Equals(p));
  EXPECT_EQ(q.format, TBPF_555);
  EXPECT_EQ(q.remap[4], 0xFC00);
  // The copy must own a separate table; if both pointed at one table, rebuilding one palette would
  // change the other.
  EXPECT_NE(q.remap, p.remap);
  // Passing no colours still changes the palette: entry 3, which was white, reads 0 afterwards, so
  // q no longer equals p.
  q.SetColors(nullptr, 0, 0);
  EXPECT_FALSE(q.Equals(p));
  EXPECT_EQ(q.colours[3].r, 0);
}

TEST(TBPalette, FindNearest) {
  TBPalette p;
  p.colours[5] = TBColor{100, 100, 100, 0};
  p.colours[9] = TBColor{100, 100, 100, 0};
  p.colours[2] = TBColor{255, 0, 0, 0};
  EXPECT_EQ(p.FindNearest(TBColor{101, 99, 100, 0}, 3, 10), 5);  // the lower of two equals
  // Searching all 256 entries finds pure red at entry 2 as nearest to (250, 10, 0).
  EXPECT_EQ(p.FindNearest(TBColor{250, 10, 0, 0}, 0, 256), 2);
  // An empty range answers 0.
  EXPECT_EQ(p.FindNearest(TBColor{250, 10, 0, 0}, 0, 0), 0);
}

namespace {

std::string TempName(const char* stem) { return ::testing::TempDir() + "tidewake_palette_" + stem + ".pal"; }

// ASSERT_NE inside a void helper returns only from the helper, so a failed open skips the write
// but the test goes on.
void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A palette file of `count` entries, each (i, 2i, 3i, 0), with the given version.
std::vector<uint8_t> PaletteFile(uint16_t version, uint16_t count, size_t entriesWritten) {
  // The size fields are fixed whatever the count: 0x0404 = 1028 = 4 + 256 * 4, and 0x0410 = 1040
  // adds the 12 bytes before the data chunk. Only the version and count words vary.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
                            0x04, 0x04, 0, 0};
  b.push_back(static_cast<uint8_t>(version));
  b.push_back(static_cast<uint8_t>(version >> 8));
  b.push_back(static_cast<uint8_t>(count));
  b.push_back(static_cast<uint8_t>(count >> 8));
  // Writing fewer entries than `count` produces a truncated file.
  for (size_t i = 0; i < entriesWritten; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(2 * i));
    b.push_back(static_cast<uint8_t>(3 * i));
    b.push_back(0);
  }
  return b;
}

// Collects every report text while CapturePalette is the sink; each case clears it first.
std::vector<std::string> g_paletteReports;
void CapturePalette(TBReportKind, const char* text) { g_paletteReports.push_back(text); }

}  // namespace

TEST(TBPalette, RoundTripsThroughItsRiffFile) {
  TBPalette p;
  for (int i = 0; i < 256; ++i)
    p.colours[i] = TBColor{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7),
                           static_cast<uint8_t>(i & 3)};
  const std::string name = TempName("roundtrip");
  {
    TBFile out(name.c_str(), "wb");
    // The block ends `out` before the file is opened again for reading.
    ASSERT_TRUE(p.Write(&out));
  }
  TBPalette q(name.c_str());
  EXPECT_TRUE(q.Equals(p));
  // A loaded palette builds its remap in the default 565 format.
  EXPECT_EQ(q.remap[1], TBColorToPixel(p.colours[1], TBPF_565));
  std::FILE* f = std::fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t head[24];
  ASSERT_EQ(std::fread(head, 1, 24, f), 24u);
  std::fseek(f, 0, SEEK_END);
  // 24 header bytes plus 256 entries of 4 bytes gives 1048.
  EXPECT_EQ(std::ftell(f), 24 + 1024);
  std::fclose(f);
  // The last four bytes are version 0x0300 and count 0x0100 = 256, both little-endian.
  EXPECT_EQ(std::memcmp(head, "RIFF\x10\x04\0\0PAL data\x04\x04\0\0\0\x03\0\x01", 24), 0);
  // A TBFile with nothing open makes both Write and Read fail.
  TBFile closed;
  EXPECT_FALSE(p.Write(&closed));
  EXPECT_FALSE(q.Read(&closed));
  std::remove(name.c_str());
}

TEST(TBPalette, BadFilesAreRefusedAndChangeNothing) {
  TBReportSink previous = TBSetReportSink(CapturePalette);
  struct Case {
    const char* stem;
    std::vector<uint8_t> bytes;
    bool accepted;
  } cases[] = {
      {"v200", PaletteFile(0x0200, 16, 16), false},
      {"sixteen", PaletteFile(0x0300, 16, 16), true},
      {"toomany", PaletteFile(0x0300, 300, 300), false},  // more than 256 entries cannot be held
      {"onetoomany", PaletteFile(0x0300, 257, 257), false},
      {"truncated", PaletteFile(0x0300, 256, 10), false},
      {"short", std::vector<uint8_t>{'R', 'I', 'F', 'F'}, false},
  };
  for (const Case& c : cases) {
    TBPalette p;
    // Every byte is set to 9 so that any partial write during a refused read shows up in Equals.
    for (TBColor& e : p.colours) e = TBColor{9, 9, 9, 9};
    const TBPalette before(p);
    const std::string name = TempName(c.stem);
    WriteBytes(name, c.bytes);
    g_paletteReports.clear();
    TBFile in(name.c_str(), "rb");
    EXPECT_EQ(p.Read(&in), c.accepted) << c.stem;
    if (c.accepted) {
      // Entry i holds green 2i, so entry 15 reads 30.
      EXPECT_EQ(p.colours[15].g, 30);
      EXPECT_EQ(p.colours[16].g, 9);  // entries beyond the count stay as they were
      EXPECT_TRUE(g_paletteReports.empty());
    } else {
      EXPECT_TRUE(p.Equals(before)) << c.stem;
      ASSERT_EQ(g_paletteReports.size(), 1u) << c.stem;
      // Each kind of refusal gives the same single message.
      EXPECT_EQ(g_paletteReports[0], "Not a Microsoft palette file");
    }
    in.Close();
    std::remove(name.c_str());
  }
  // Puts back the sink that was active before the test.
  TBSetReportSink(previous);
}
