/*
 * Exercises the bitmap loaders behind TBBitmapTable. Tables made by the BitmapTest fixture are
 * saved as .tbb or .bmp, reopened through TBBitmapTable::Open or a loader used directly, and
 * compared frame by frame with the generator's seeded pixels. Hand-written and byte-patched files
 * check chunk order, relative offsets, and the refusal of cut or inconsistent input, where each
 * refusal must add an error report. A BMP matrix covers header sizes, row order, bit depths and
 * masks. The last tests cover the row flipper and the extension registry, which matches extensions
 * case-blind and lets a later registration replace an earlier one.
 */
#include "toolbox/tbbitmaploader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bitmap_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbpalette.h"

namespace {

using LoaderTest = BitmapTest;

// One save-and-reopen case: the pixel format, whether the generated table has a palette, and the
// flags passed to Open.
struct RoundTrip {
  int32_t format;
  bool palette;
  uint32_t openFlags;
};

TEST_F(LoaderTest, TbbSaveAndOpenKeepEveryFrame) {
  // The flag sets run from plain opening to on-demand reading with the file kept open and
  // positions skipped, and every path must give the same pixels.
  const RoundTrip cases[] = {
      {TBPF_8, true, 0},
      {TBPF_565, false, TBTABLE_ON_DEMAND},
      {TBPF_8888, false, TBLOAD_NO_POSITIONS},
      {TBPF_4444, false, TBTABLE_ON_DEMAND | TBTABLE_KEEP_OPEN | TBLOAD_NO_POSITIONS},
  };
  // The seed is advanced before each case so each format gets different pixels; the same value is
  // then given to MatchesGenerated to check them.
  uint32_t seed = 10;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string name = "t" + std::to_string(c.format);
    GeneratedTable spec{c.format, {{3, 2}, {5, 4}, {1, 7}}, ++seed, c.palette};
    TBBitmapTable* source = Generate(name, spec);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->Save((name + ".tbb").c_str()));
    source->Remove();

    TBBitmapTable* table = TBBitmapTable::Open((name + ".tbb").c_str(), c.openFlags);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetFrameCount(), 3u);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(table->GetFrameSize(1, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    for (uint32_t n = 0; n < 3; ++n) {
      const TBImageRecord* frame = table->LoadImages(static_cast<int32_t>(n));
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->width, spec.sizes[n].first);
      EXPECT_EQ(frame->height, spec.sizes[n].second);
      EXPECT_EQ(frame->format, c.format);
      // Whatever the format and width, loaded rows are padded to a multiple of four bytes.
      EXPECT_EQ(frame->pitch % 4, 0);
      EXPECT_TRUE(MatchesGenerated(*frame, seed, n)) << "frame " << n;
    }
    if (c.palette) {
      ASSERT_NE(table->palette, nullptr);
      for (int i = 0; i < 256; ++i) EXPECT_EQ(table->palette->colours[i].g, GeneratedColour(seed, i).g) << i;
      // Frames of a paletted table point at the table's own palette object.
      EXPECT_EQ(table->frames[0].palette, table->palette.get());
    } else {
      EXPECT_EQ(table->palette, nullptr);
    }
    table->Remove();
  }
}

// A ".tbb" written by hand: chunks in the given order, one 2 x 1 8-bit frame.
void HandTbb(bool palBeforeTbb, bool withRel) {
  TBFile out;
  const char* name = "hand.tbb";
  EXPECT_TRUE(out.Open(name, "wb"));
  // Writes a 256-entry palette chunk whose red equals the index, so entry 5 reads back with red 5.
  auto pal = [&] {
    out.BeginChunk("PAL:");
    for (int i = 0; i < 256; ++i) {
      const uint8_t e[4] = {uint8_t(i), 1, 2, 0};
      out.Write(e, 4);
    }
  };
  if (palBeforeTbb) pal();
  out.BeginChunk("TBB:");
  TBWriteU16(out, 1);
  TBWriteU16(out, 1);
  TBWriteU16(out, 8);
  // Where the frame's position field sits is remembered so it can be patched once the frame
  // chunk's position is known; the 0 written now is replaced below.
  const int32_t slot = out.Tell();
  TBWriteU32(out, 0);
  if (!palBeforeTbb) pal();
  if (withRel) {
    out.BeginChunk("REL:");
    // A relative offset of (-3, 7), written as unsigned; the loader reads the x back as a signed
    // -3.
    TBWriteU32(out, static_cast<uint32_t>(-3));
    TBWriteU32(out, 7);
  }
  out.BeginChunk("BMP:");
  // The frame position recorded is where the frame's width is written, just after BeginChunk.
  const uint32_t at = static_cast<uint32_t>(out.Tell());
  TBWriteU16(out, 2);
  TBWriteU16(out, 1);
  // Two 8-bit pixels padded out to a four-byte row.
  const uint8_t row[4] = {9, 8, 0, 0};
  out.Write(row, 4);
  out.EndChunk();
  // Seeks back to the remembered slot, with origin 0, and writes the frame position there.
  out.Seek(slot, 0);
  TBWriteU32(out, at);
  out.Close();
}

// A palette chunk written before the TBB chunk is not taken up, though the frame still loads.
// After it, the palette is read unless TBLOAD_NO_PALETTE is given, and relative offsets come back
// only with TBLOAD_REL_OFFSETS.
TEST_F(LoaderTest, TbbChunksAreFoundInOrderAndOffsetsOnRequest) {
  HandTbb(true, false);
  TBTbbBitmapLoader before;
  ASSERT_TRUE(before.Open("hand.tbb", 0));
  EXPECT_EQ(before.GetPalette(), nullptr);  // "PAL:" stands before "TBB:"
  ASSERT_TRUE(before.LoadFrame(0));
  EXPECT_EQ(before.image.pixels[1], 8);

  HandTbb(false, true);
  TBTbbBitmapLoader plain, withOffsets;
  ASSERT_TRUE(plain.Open("hand.tbb", 0));
  ASSERT_NE(plain.GetPalette(), nullptr);
  EXPECT_EQ(plain.GetPalette()->colours[5].r, 5);
  EXPECT_EQ(plain.GetRelOffsets(), nullptr);
  ASSERT_TRUE(withOffsets.Open("hand.tbb", TBLOAD_REL_OFFSETS | TBLOAD_NO_PALETTE));
  EXPECT_EQ(withOffsets.GetPalette(), nullptr);
  ASSERT_NE(withOffsets.GetRelOffsets(), nullptr);
  EXPECT_EQ(withOffsets.GetRelOffsets()[0].x, -3);
  EXPECT_EQ(withOffsets.GetRelOffsets()[0].y, 7);
}

// Offsets read into a table are written again by Save: a fresh loader finds (-3, 7) in the new
// file along with the same pixels.
TEST_F(LoaderTest, TbbOffsetsSurviveASave) {
  HandTbb(false, true);
  TBBitmapTable* table = TBBitmapTable::Open("hand.tbb", TBLOAD_REL_OFFSETS);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Save("again.tbb"));
  table->Remove();
  TBTbbBitmapLoader again;
  ASSERT_TRUE(again.Open("again.tbb", TBLOAD_REL_OFFSETS));
  ASSERT_NE(again.GetRelOffsets(), nullptr);
  EXPECT_EQ(again.GetRelOffsets()[0].x, -3);
  ASSERT_TRUE(again.LoadFrame(0));
  EXPECT_EQ(again.image.pixels[0], 9);
}

// Every cut of a valid file, and files that lie about their sizes, are refused or read without
// touching memory outside them.
TEST_F(LoaderTest, TbbRefusesTruncatedAndHostileFiles) {
  TBBitmapTable* source = Generate("h", GeneratedTable{TBPF_565, {{4, 3}, {2, 2}}, 3, false});
  ASSERT_TRUE(source->Save("h.tbb"));
  source->Remove();
  const std::vector<uint8_t> good = ReadBytes("h.tbb");
  ReportCapture reports;
  int loadedWhole = 0;
  // Every prefix of the file, from empty to one byte short, is tried. Some may open, but none may
  // give both frames.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    WriteBytes("cut.tbb", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
    TBTbbBitmapLoader loader;
    if (!loader.Open("cut.tbb", 0)) continue;
    // Adds one only when both frames load.
    loadedWhole += loader.LoadFrame(0) && loader.LoadFrame(1);
  }
  EXPECT_EQ(loadedWhole, 0);

  struct Patch {
    size_t at;
    std::vector<uint8_t> bytes;
    const char* what;
  };
  // Each patch overwrites one field of the saved file, as its description names it.
  const Patch patches[] = {
      {8, {2, 0}, "version 2"},
      {12, {0x39, 0x30}, "pixel format 12345"},
      {14, {0xF0, 0xFF, 0xFF, 0x7F}, "frame position past the end"},
      {30, {0xFF, 0xFF, 0xFF, 0xFF}, "a frame of 65535 x 65535"},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(p.at));
    WriteBytes("bad.tbb", bad);
    TBTbbBitmapLoader loader;
    const size_t before = reports.errors.size();
    // Either Open or the first frame load may refuse; && stops at the first failure.
    EXPECT_FALSE(loader.Open("bad.tbb", 0) && loader.LoadFrame(0));
    // Each refusal must add at least one error report rather than failing silently.
    EXPECT_GT(reports.errors.size(), before);
  }
}

TEST_F(LoaderTest, BmpOf24BitsIsReadTopRowFirstInRedGreenBlue) {
  TBBitmapTable* source = Generate("rgb", GeneratedTable{TBPF_888, {{3, 2}}, 5, false});
  ASSERT_TRUE(source->Save("rgb.bmp"));
  const TBImageRecord top = source->frames[0];
  // On disk: the bottom row first, blue first.
  const std::vector<uint8_t> file = ReadBytes("rgb.bmp");
  // 54 header bytes, then two rows of three 3-byte pixels, each row padded from 9 to 12 bytes.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  // The first byte on disk is the bottom row's blue, byte 2 of that pixel in memory; the red at
  // byte 0 is stored third.
  EXPECT_EQ(file[54], top.pixels[12 + 2]);
  EXPECT_EQ(file[54 + 2], top.pixels[12 + 0]);
  EXPECT_EQ(file[54 + 12 + 2], top.pixels[0]);

  TBBmpBitmapLoader loader;
  ASSERT_TRUE(loader.Open("rgb.bmp", 0));
  ASSERT_TRUE(loader.LoadFrame(0));
  // The loaded image keeps the file's 12-byte rows.
  EXPECT_EQ(loader.image.pitch, 12);
  EXPECT_EQ(loader.image.format, TBPF_888);
  EXPECT_TRUE(MatchesGenerated(loader.image, 5, 0));
  source->Remove();
}

TEST_F(LoaderTest, BmpRoundTripsEveryFormatItWrites) {
  const RoundTrip cases[] = {{TBPF_8, true, 0}, {TBPF_8, false, 0}, {TBPF_555, false, 0}, {TBPF_565, false, 0},
                             {TBPF_4444, false, 0}, {TBPF_888, false, 0}, {TBPF_8888, false, 0}};
  uint32_t seed = 20;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.format);
    TBBitmapTable* source = Generate("f", GeneratedTable{c.format, {{5, 3}}, ++seed, c.palette});
    ASSERT_TRUE(source->Save("f.bmp"));
    source->Remove();
    TBBitmapTable* table = TBBitmapTable::Open("f.bmp", 0);
    const TBImageRecord* frame = table->LoadImages(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, c.format);
    EXPECT_TRUE(MatchesGenerated(*frame, seed, 0));
    // Exactly the 8-bit cases come back with a palette, even when none was generated.
    ASSERT_NE(table->palette != nullptr, c.format != TBPF_8);
    if (c.palette) {
      EXPECT_EQ(table->palette->colours[7].b, GeneratedColour(seed, 7).b);
    } else if (c.format == TBPF_8) {
      EXPECT_EQ(table->palette->colours[7].r, 7);  // a grey ramp
    }
    table->Remove();
  }
}

TEST_F(LoaderTest, BmpTablesOfSeveralFramesAreNumberedFiles) {
  struct Case {
    int frames;
    const char* name;
    std::vector<std::string> expected;
  };
  // One frame keeps the name as given. More frames add an index padded to the digits of the
  // highest index, so twelve frames run from x00 to x11.
  const Case cases[] = {
      {1, "one.bmp", {"one.bmp"}},
      {3, "three.bmp", {"three0.bmp", "three1.bmp", "three2.bmp"}},
      {12, "x.bmp", {"x00.bmp", "x05.bmp", "x11.bmp"}},
  };
  for (const Case& c : cases) {
    GeneratedTable spec{TBPF_8888, {}, 4, false};
    spec.sizes.assign(static_cast<size_t>(c.frames), {2, 2});
    TBBitmapTable* table = Generate(c.name, spec);
    EXPECT_TRUE(table->Save(c.name));
    for (const std::string& file : c.expected) EXPECT_TRUE(std::filesystem::exists(Posix(file))) << file;
    table->Remove();
  }
  // No index past the last frame is written, and no unpadded one.
  EXPECT_FALSE(std::filesystem::exists(Posix("x12.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Posix("x0.bmp")));
}

TEST_F(LoaderTest, BmpVariantsAreReadOrRefusedWithAReport) {
  // Two rows of 2 pixels: bottom row first on disk unless the height is negative.
  const std::vector<uint8_t> rows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  // 16-bit rows of two pixels fill exactly four bytes, so no padding. The top row loaded is the
  // second on disk, starting 0xE0, and its bytes are kept as stored.
  const std::vector<uint8_t> rows16 = {0x1F, 0x00, 0x00, 0x7C, 0xE0, 0x03, 0xFF, 0x7F};
  struct Case {
    const char* what;
    BmpSpec spec;
    bool ok;
    int32_t format;
    uint8_t topLeft;  // first byte of the loaded top row
  };
  // The first field is the info header size that the case descriptions refer to: 40, 124, 12, 108
  // or 64.
  BmpSpec topDown{40, true, 2, -2, 1, 24, 0, {}, 0, 0, rows24};
  BmpSpec v5{124, true, 2, 2, 1, 24, 0, {}, 0, 0, rows24};
  BmpSpec core{12, true, 2, 2, 1, 24, 0, {}, 0, 0, rows24};
  BmpSpec noFileHeader{40, false, 2, 2, 1, 24, 0, {}, 0, 0, rows24};
  BmpSpec plain16{40, true, 2, 2, 1, 16, 0, {}, 0, 0, rows16};
  BmpSpec masked565{40, true, 2, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, 0, 0, rows16};
  BmpSpec masked565v4{108, true, 2, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, 0, 0, rows16};
  BmpSpec oddMasks{40, true, 2, 2, 1, 16, 3, {0xF00, 0xF0, 0xF}, 0, 0, rows16};
  BmpSpec os2{64, true, 2, 2, 1, 24, 0, {}, 0, 0, rows24};
  BmpSpec tooManyColours{40, true, 2, 2, 1, 8, 0, {}, 300, 0, std::vector<uint8_t>(2000, 1)};
  BmpSpec fourBits{40, true, 2, 2, 1, 4, 0, {}, 0, 16, std::vector<uint8_t>(8, 1)};
  BmpSpec rle{40, true, 2, 2, 1, 8, 1, {}, 0, 256, std::vector<uint8_t>(8, 1)};
  BmpSpec planes{40, true, 2, 2, 2, 24, 0, {}, 0, 0, rows24};
  BmpSpec huge{40, true, 0x7FFF, 0x7FFF, 1, 32, 0, {}, 0, 0, rows24};
  BmpSpec empty{40, true, 0, 2, 1, 24, 0, {}, 0, 0, rows24};
  // INT32_MIN cannot be negated into a row count, and is refused rather than read as top-down.
  BmpSpec lowest{40, true, 2, INT32_MIN, 1, 24, 0, {}, 0, 0, rows24};
  const Case cases[] = {
      {"top-down rows", topDown, true, TBPF_888, 3},
      {"124-byte header", v5, true, TBPF_888, 9},
      {"12-byte core header", core, true, TBPF_888, 9},
      {"info header first", noFileHeader, true, TBPF_888, 9},
      {"16 bits without masks are 555", plain16, true, TBPF_555, 0xE0},
      {"565 masks", masked565, true, TBPF_565, 0xE0},
      {"565 masks in a 108-byte header", masked565v4, true, TBPF_565, 0xE0},
      {"other masks", oddMasks, false, 0, 0},
      {"64-byte header", os2, false, 0, 0},
      {"300 colours", tooManyColours, false, 0, 0},
      {"4 bits", fourBits, false, 0, 0},
      {"compressed", rle, false, 0, 0},
      {"two planes", planes, false, 0, 0},
      {"pixels past the end", huge, false, 0, 0},
      {"no width", empty, false, 0, 0},
      {"the lowest height", lowest, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("v.bmp", BmpBytes(c.spec));
    ReportCapture reports;
    TBBmpBitmapLoader loader;
    const bool ok = loader.Open("v.bmp", 0) && loader.LoadFrame(0);
    // ASSERT ends the test at the first mismatch, before pixels of a failed load are read.
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_FALSE(reports.errors.empty());
      continue;
    }
    EXPECT_EQ(loader.image.format, c.format);
    EXPECT_EQ(loader.image.pixels[0], c.topLeft);
  }
}

TEST_F(LoaderTest, EightBitBmpColoursComeFromItsTable) {
  // A 1 x 3 image whose one-byte rows are each padded to four. Read bottom-up, the top row holds
  // index 3 and the bottom row index 0.
  BmpSpec spec{40, true, 1, 3, 1, 8, 0, {}, 4, 4, {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}};
  WriteBytes("p.bmp", BmpBytes(spec));
  TBBmpBitmapLoader loader;
  ASSERT_TRUE(loader.Open("p.bmp", 0));
  ASSERT_TRUE(loader.LoadFrame(0));
  ASSERT_NE(loader.GetPalette(), nullptr);
  EXPECT_EQ(loader.GetPalette()->colours[3].r, 252);
  EXPECT_EQ(loader.GetPalette()->colours[3].g, 15);
  EXPECT_EQ(loader.GetPalette()->colours[3].b, 9);
  EXPECT_EQ(loader.GetPalette()->colours[4].r, 0);  // past the table: black
  // A one-pixel-wide image is turned upright too.
  EXPECT_EQ(loader.image.pixels[0], 3);
  EXPECT_EQ(loader.image.pixels[2 * loader.image.pitch], 0);
}

// The cases cover an odd height whose middle row stays put, pitches wider than the row whose
// padding must be left alone, and pitch equal to the row.
TEST(TBFlipRows, ExchangesRowsWithinThePitch) {
  struct Case {
    int32_t rowBytes, height, pitch;
  };
  for (const Case& c : {Case{1, 3, 4}, Case{3, 2, 4}, Case{8, 5, 8}, Case{6, 4, 6}}) {
    // Four guard bytes past the last row start as 0xEE and must keep that value.
    std::vector<uint8_t> pixels(static_cast<size_t>(c.pitch * c.height) + 4, 0xEE);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.rowBytes; ++x) pixels[static_cast<size_t>(y * c.pitch + x)] = static_cast<uint8_t>(y * 16 + x);
    TBFlipRows(pixels.data(), c.rowBytes, c.height, c.pitch);
    // Row y must now hold what row height-1-y held; for example, with height 3, row 0 gets 0x20 +
    // x.
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.rowBytes; ++x)
        EXPECT_EQ(pixels[static_cast<size_t>(y * c.pitch + x)], (c.height - 1 - y) * 16 + x) << c.rowBytes << " " << y;
    EXPECT_EQ(pixels[static_cast<size_t>(c.pitch * c.height)], 0xEE);  // nothing past the last row
  }
}

TEST_F(LoaderTest, RegistryChoosesByExtensionCaseBlind) {
  // A backslash path and an upper-case extension still find the BMP loader.
  std::unique_ptr<TBBitmapLoader> a(TBCreateBitmapLoader("Data\\PICTURE.BMP"));
  std::unique_ptr<TBBitmapLoader> b(TBCreateBitmapLoader("x.Tbb"));
  EXPECT_NE(dynamic_cast<TBBmpBitmapLoader*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<TBTbbBitmapLoader*>(b.get()), nullptr);
  EXPECT_EQ(TBCreateBitmapLoader("x.png"), nullptr);
  EXPECT_EQ(TBCreateBitmapLoader("noextension"), nullptr);
  // Registering an extension again, in another case, replaces its factory instead of adding a
  // second one.
  TBRegisterBitmapLoader(".BMP", [] { return static_cast<TBBitmapLoader*>(new TBTbbBitmapLoader()); });
  std::unique_ptr<TBBitmapLoader> c(TBCreateBitmapLoader("y.bmp"));
  EXPECT_NE(dynamic_cast<TBTbbBitmapLoader*>(c.get()), nullptr);  // replaced, not added
}

}  // namespace
