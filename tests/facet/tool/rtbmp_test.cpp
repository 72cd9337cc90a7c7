#include "facet/tool/rtbmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/tool/image_fixture.h"

namespace {

using Colour = std::array<uint8_t, 4>;

struct ImageDestroyer {
  void operator()(Image* image) const { baimage_Destroy(image); }
};
using ImageOwner = std::unique_ptr<Image, ImageDestroyer>;

class BmpTest : public ImageFileTest {
 protected:
  // Writes the file and reads it back; null when the reader refused it.
  Image* read(const std::vector<uint8_t>& bytes) {
    writeFile(file("in.bmp"), bytes);
    return rtbmp_ImageRead(file("in.bmp").c_str());
  }

  Image* make(int32_t width, int32_t height, int32_t depth) {
    Image* image = baimage_Create(width, height, depth);
    EXPECT_NE(baimage_AllocatePixels(image), nullptr);
    return image;
  }
};

TEST_F(BmpTest, SizingRoutines) {
  struct Case {
    int32_t kind, file, info, headers;
    int64_t rowBytes;  // 24 bits, 3 wide
  };
  const Case cases[] = {{BMP_HEADER_INFO, 14, 40, 54, 12}, {BMP_HEADER_CORE, 14, 12, 26, 12}, {3, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(rtbmp_FileHeaderSize(c.kind), c.file);
    EXPECT_EQ(rtbmp_InfoHeaderSize(c.kind), c.info);
    EXPECT_EQ(rtbmp_HeadersSize(c.kind), c.headers);
    EXPECT_EQ(rtbmp_RowBytes(c.kind, 24, 3), c.rowBytes);
  }
  EXPECT_EQ(rtbmp_RowBytes(BMP_HEADER_INFO, 1, 33), 8);
  EXPECT_EQ(rtbmp_RowBytes(BMP_HEADER_INFO, 4, 9), 8);
  EXPECT_EQ(rtbmp_RowBytes(BMP_HEADER_INFO, 24, 1 << 30), int64_t{3} << 30);
}

TEST_F(BmpTest, ThreeWideImageWritesPaddedRowsAndReadsBack) {
  auto image = owned(make(3, 2, 32));
  const Colour colours[2][3] = {{{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}},
                                {{200, 1, 2, 255}, {3, 210, 4, 255}, {5, 6, 220, 255}}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) std::memcpy(image->pixels + y * image->stride + 4 * x, colours[y][x].data(), 4);
  }
  ASSERT_EQ(rtbmp_ImageWrite(image.get(), file("out.bmp").c_str()), image.get());
  const std::vector<uint8_t> bytes = readFile(file("out.bmp"));
  ASSERT_EQ(bytes.size(), 12u * 2 + 54);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[2], 78);
  EXPECT_EQ(bytes[10], 54);
  EXPECT_EQ(bytes[14], 40);
  EXPECT_EQ(bytes[28], 24);
  // Bottom row first, blue, green, red, then three bytes of padding.
  const std::vector<uint8_t> bottom(bytes.begin() + 54, bytes.begin() + 66);
  EXPECT_EQ(bottom, (std::vector<uint8_t>{2, 1, 200, 4, 210, 3, 220, 6, 5, 0, 0, 0}));

  auto back = owned(rtbmp_ImageRead(file("out.bmp").c_str()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->depth, 32);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelColour(back.get(), x, y), colours[y][x]) << x << ", " << y;
  }
}

TEST_F(BmpTest, PalettisedImagesWriteTheirColours) {
  for (int32_t depth : {4, 8}) {
    auto image = owned(make(5, 3, depth));
    for (int i = 0; i < (1 << depth); ++i) {
      const uint8_t entry[4] = {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i),
                                255};
      std::memcpy(image->palette + 4 * i, entry, 4);
    }
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) image->pixels[y * image->stride + x] = static_cast<uint8_t>((x * 7 + y * 3) % 16);
    }
    ASSERT_EQ(rtbmp_ImageWrite(image.get(), file("pal.bmp").c_str()), image.get());
    auto back = owned(rtbmp_ImageRead(file("pal.bmp").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->depth, 32);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(pixelColour(back.get(), x, y), pixelColour(image.get(), x, y)) << depth;
    }
  }
}

TEST_F(BmpTest, ReadsEveryForm) {
  struct Case {
    const char* name;
    BmpFile file;
    int32_t depth;
    std::vector<Colour> expected;  // row by row from the top
  };
  BmpFile rle24;  // a 24-bit file whose compression field says run-length: read raw
  rle24.width = 2;
  rle24.compression = 1;
  rle24.pixels = {1, 2, 3, 4, 5, 6, 0, 0};

  BmpFile mono;  // 1 bit, colours used 0: a two-entry palette
  mono.width = 9;
  mono.bits = 1;
  mono.palette = {{{0, 0, 0}}, {{250, 240, 230}}};
  mono.pixels = {0xA5, 0x80, 0, 0};

  BmpFile core4;  // 12-byte header: 3-byte palette entries, always 2^bits of them
  core4.infoSize = 12;
  core4.width = 3;
  core4.bits = 4;
  for (uint8_t i = 0; i < 16; ++i) core4.palette.push_back({{static_cast<uint8_t>(i * 16), i, 7}});
  core4.pixels = {0x1F, 0x30, 0, 0};

  BmpFile wide8;  // colours used 300: more than 8 bits allow, so 256 are read
  wide8.width = 2;
  wide8.bits = 8;
  wide8.coloursUsed = 300;
  for (int i = 0; i < 256; ++i) wide8.palette.push_back({{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9}});
  wide8.pixels = {255, 3, 0, 0};

  BmpFile few8;  // colours used 2: only two entries stand before the pixels
  few8.width = 2;
  few8.bits = 8;
  few8.coloursUsed = 2;
  few8.palette = {{{1, 2, 3}}, {{4, 5, 6}}};
  few8.pixels = {1, 0, 0, 0};

  BmpFile b15;
  b15.width = 2;
  b15.bits = 15;
  b15.pixels = {0xFF, 0x7F, 0x00, 0x7C, 0, 0, 0, 0};

  BmpFile b16;  // 5-5-5 as the format lays it out
  b16.width = 3;
  b16.bits = 16;
  b16.pixels = {0xFF, 0xFF, 0xE0, 0x03, 0x1F, 0x00, 0, 0};

  BmpFile b32;  // blue, green, red, unused
  b32.width = 2;
  b32.bits = 32;
  b32.pixels = {30, 20, 10, 99, 3, 2, 1, 0};

  BmpFile twoRows;  // bottom row first
  twoRows.width = 1;
  twoRows.height = 2;
  twoRows.pixels = {1, 2, 3, 0, 4, 5, 6, 0};

  BmpFile v5;  // a 124-byte header read by its first fields
  v5.infoSize = 124;
  v5.width = 1;
  v5.pixels = {9, 8, 7, 0};

  BmpFile gap;  // pixels further on than the palette's end
  gap.width = 1;
  gap.pixelOffset = 80;
  gap.pixels = {9, 8, 7, 0};

  const Case cases[] = {
      {"24 bits with compression 1", rle24, 32, {{3, 2, 1, 255}, {6, 5, 4, 255}}},
      {"1 bit", mono, 4, {{250, 240, 230, 255}, {0, 0, 0, 255}, {250, 240, 230, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
                          {250, 240, 230, 255}, {0, 0, 0, 255}, {250, 240, 230, 255}, {250, 240, 230, 255}}},
      {"4 bits, 12-byte header", core4, 4, {{16, 1, 7, 255}, {240, 15, 7, 255}, {48, 3, 7, 255}}},
      {"8 bits, colours used 300", wide8, 8, {{255, 0, 9, 255}, {3, 252, 9, 255}}},
      {"8 bits, colours used 2", few8, 8, {{4, 5, 6, 255}, {1, 2, 3, 255}}},
      {"15 bits", b15, 32, {{248, 248, 248, 255}, {248, 0, 0, 255}}},
      {"16 bits", b16, 32, {{248, 248, 248, 255}, {0, 248, 0, 255}, {0, 0, 248, 255}}},
      {"32 bits", b32, 32, {{10, 20, 30, 255}, {1, 2, 3, 255}}},
      {"two rows", twoRows, 32, {{6, 5, 4, 255}, {3, 2, 1, 255}}},
      {"124-byte header", v5, 32, {{7, 8, 9, 255}}},
      {"pixels after a gap", gap, 32, {{7, 8, 9, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = owned(read(c.file.bytes()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, c.depth);
    ASSERT_EQ(static_cast<size_t>(image->width) * image->height, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(pixelColour(image.get(), static_cast<int32_t>(i) % image->width, static_cast<int32_t>(i) / image->width),
                c.expected[i])
          << "pixel " << i;
    }
  }
}

TEST_F(BmpTest, OneBitFileKeepsOneIndexPerByte) {
  BmpFile mono;
  mono.width = 3;
  mono.bits = 1;
  mono.palette = {{{0, 0, 0}}, {{255, 255, 255}}};
  mono.pixels = {0xA0, 0, 0, 0};
  auto image = owned(read(mono.bytes()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->depth, 4);
  EXPECT_EQ(image->pixels[0], 1);
  EXPECT_EQ(image->pixels[1], 0);
  EXPECT_EQ(image->pixels[2], 1);
  // Two entries from the file; the rest of the palette is clear.
  EXPECT_EQ(pixelColour(image.get(), 1, 0), (Colour{0, 0, 0, 255}));
  EXPECT_EQ(image->palette[4 * 2 + 3], 0);
}

TEST_F(BmpTest, RunLengthRows) {
  BmpFile rle;
  rle.width = 4;
  rle.height = 3;
  rle.bits = 8;
  rle.compression = 1;
  rle.coloursUsed = 4;
  rle.palette = {{{0, 0, 0}}, {{10, 10, 10}}, {{20, 20, 20}}, {{30, 30, 30}}};
  rle.pixels = {
      4, 1, 0, 0,           // bottom row: four of entry 1
      0, 3, 2, 3, 1, 0,     // absolute run of three (and its pad byte)
      0, 0,                 // end of row: the last pixel stays 0
      2, 3, 0, 1,           // two of entry 3, then end of picture: the top row
  };
  auto image = owned(read(rle.bytes()));
  ASSERT_NE(image, nullptr);
  const uint8_t expected[3][4] = {{3, 3, 0, 0}, {2, 3, 1, 0}, {1, 1, 1, 1}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image->pixels[y * image->stride + x], expected[y][x]) << x << ", " << y;
  }
  image.reset();

  // End of picture before the last rows: they stay clear.
  rle.pixels = {4, 2, 0, 1};
  image.reset(read(rle.bytes()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixels[2 * image->stride], 2) << "the gathered row is the bottom one";
  EXPECT_EQ(image->pixels[0], 0);
}

TEST_F(BmpTest, BadFilesAreRefused) {
  struct Case {
    const char* name;
    BmpFile file;
    int32_t error;
  };
  BmpFile wide;
  wide.width = 1 << 30;
  BmpFile flat;
  flat.height = 0;
  flat.pixels = {1, 2, 3, 0};
  BmpFile topDown;
  topDown.height = -1;
  topDown.pixels = {1, 2, 3, 0};
  BmpFile narrow;
  narrow.width = -2;
  narrow.pixels = {1, 2, 3, 0};
  BmpFile longRun;
  longRun.width = 4;
  longRun.bits = 8;
  longRun.compression = 1;
  longRun.palette.resize(256);
  longRun.pixels = {3, 1, 2, 1, 0, 1};
  BmpFile longAbsolute = longRun;
  longAbsolute.pixels = {0, 5, 1, 2, 3, 4, 5, 0, 0, 1};
  BmpFile delta = longRun;
  delta.pixels = {0, 2, 1, 1, 0, 1};
  BmpFile v4At8;
  v4At8.infoSize = 108;
  v4At8.bits = 8;
  v4At8.palette.resize(256);
  v4At8.pixels = {0, 0, 0, 0};
  BmpFile rle4;
  rle4.bits = 4;
  rle4.compression = 2;
  BmpFile bitFields;
  bitFields.bits = 16;
  bitFields.compression = 3;
  bitFields.pixels = {0, 0, 0, 0};
  BmpFile twoBits;
  twoBits.bits = 2;
  twoBits.palette.resize(4);
  twoBits.pixels = {0, 0, 0, 0};
  BmpFile early;
  early.pixelOffset = 20;
  early.pixels = {1, 2, 3, 0};
  BmpFile shortHeader;
  shortHeader.infoSize = 8;
  // Rows that fit 32 bits, but a picture whose size overflows even 64 bits.
  BmpFile vast;
  vast.bits = 1;
  vast.palette.resize(2);
  vast.width = INT32_MAX;
  vast.height = INT32_MAX;
  BmpFile hugeRunLength = longRun;
  hugeRunLength.width = 1 << 14;
  hugeRunLength.height = 1 << 13;

  const Case cases[] = {
      {"2^30 pixels wide", wide, BAERR_INVALIDPARAM},
      {"2^31 - 1 pixels square at 1 bit", vast, BAERR_INVALIDPARAM},
      {"height 0", flat, BAERR_INVALIDPARAM},
      {"height -1", topDown, BAERR_INVALIDPARAM},
      {"width -2", narrow, BAERR_INVALIDPARAM},
      {"a run past the row's end", longRun, BAERR_READ},
      {"an absolute run past the row's end", longAbsolute, BAERR_READ},
      {"a position delta", delta, BAERR_BADDEPTH},
      {"108-byte header at 8 bits", v4At8, BAERR_BADDEPTH},
      {"4-bit run-length", rle4, BAERR_BADDEPTH},
      {"bit fields", bitFields, BAERR_BADDEPTH},
      {"2 bits", twoBits, static_cast<int32_t>(0x80000008)},
      {"pixels inside the headers", early, BAERR_INVALIDPARAM},
      {"an 8-byte info header", shortHeader, BAERR_INVALIDTYPE},
      {"a run-length picture of 2^27 pixels", hugeRunLength, BAERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.file.bytes()), nullptr);
    EXPECT_EQ(takeError().errorCode, c.error);
  }

  std::vector<uint8_t> notBitmap = BmpFile().bytes();
  notBitmap[1] = 'A';
  EXPECT_EQ(read(notBitmap), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDTYPE);

  EXPECT_EQ(rtbmp_ImageRead(file("missing.bmp").c_str()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_FILENOTOPEN);
}

// Rows of 15- and 16-bit files hold a 16-bit word a pixel, padded to 4 bytes. Files of odd
// widths so laid out read whole; rows a byte short, or sized at 15 bits a pixel where that is
// less, are refused without a read past the file's rows.
TEST_F(BmpTest, FifteenAndSixteenBitFilesOfOddWidthsReadWholeOrAreRefused) {
  struct Case {
    uint16_t bits;
    int32_t width;
  };
  const Case cases[] = {{15, 1}, {15, 3}, {15, 25}, {15, 33}, {16, 1}, {16, 3}, {16, 25}, {16, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " wide");
    constexpr int32_t height = 3;
    const size_t rowBytes = (2 * static_cast<size_t>(c.width) + 3) / 4 * 4;
    BmpFile file;
    file.width = c.width;
    file.height = height;
    file.bits = c.bits;
    // Pixel x of file row r: red x, green r, blue 31 - x (5 bits each).
    for (int32_t r = 0; r < height; ++r) {
      std::vector<uint8_t> row(rowBytes, 0);
      for (int32_t x = 0; x < c.width; ++x) {
        const uint32_t p = (static_cast<uint32_t>(x % 32) << 10) | (static_cast<uint32_t>(r) << 5) |
                           static_cast<uint32_t>(31 - x % 32);
        row[2 * static_cast<size_t>(x)] = static_cast<uint8_t>(p);
        row[2 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(p >> 8);
      }
      file.pixels.insert(file.pixels.end(), row.begin(), row.end());
    }
    ImageOwner image(read(file.bytes()));
    ASSERT_NE(image, nullptr) << "error " << std::hex << takeError().errorCode;
    ASSERT_EQ(image->width, c.width);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const Colour want = {static_cast<uint8_t>((x % 32) << 3), static_cast<uint8_t>((height - 1 - y) << 3),
                             static_cast<uint8_t>((31 - x % 32) << 3), 255};
        ASSERT_EQ(pixelColour(image.get(), x, y), want) << x << ", " << y;
      }
    }

    BmpFile cut = file;
    cut.pixels.pop_back();
    EXPECT_EQ(ImageOwner(read(cut.bytes())), nullptr) << "a byte short";
    EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
    const size_t fifteenBitRow = static_cast<size_t>(rtbmp_RowBytes(BMP_HEADER_INFO, 15, c.width));
    if (c.bits == 15 && fifteenBitRow < rowBytes) {
      cut.pixels.assign(fifteenBitRow * height, 0x5A);
      EXPECT_EQ(ImageOwner(read(cut.bytes())), nullptr) << "rows of 15 bits a pixel";
      EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
    }
  }
}

// A 15-bit file of 25 x 2 whose pixels are two rows of 48 bytes (25 x 15 bits rounded up to
// 32), 150 bytes in all: its 50-byte rows are not there.
TEST_F(BmpTest, AFifteenBitFileOfRowsSizedAtFifteenBitsIsRefused) {
  BmpFile file;
  file.width = 25;
  file.height = 2;
  file.bits = 15;
  file.pixels.assign(2 * 48, 0xA5);
  const std::vector<uint8_t> bytes = file.bytes();
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(ImageOwner(read(bytes)), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
}

// Run-length data is 8-bit pixels; a 24-bit file is read raw whatever its compression field
// says. At any other depth, compression 1 is refused as a compression the reader does not take
// (here a 76-byte file of 25 x 1280 at 15 bits, whose run-length rows would be converted at
// 2 bytes a pixel from a buffer sized at 15 bits).
TEST_F(BmpTest, RunLengthDataAtADepthWithoutItIsRefused) {
  struct Case {
    uint16_t bits;
    bool read;
  };
  const Case cases[] = {{1, false}, {4, false}, {8, true}, {15, false}, {16, false}, {24, true}, {32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    BmpFile file;
    file.width = 25;
    file.height = 1280;
    file.bits = c.bits;
    file.compression = 1;
    if (c.bits <= 8) file.palette.resize(size_t{1} << c.bits);
    if (c.bits == 24) {
      file.pixels.assign(static_cast<size_t>(rtbmp_RowBytes(BMP_HEADER_INFO, 24, 25)) * 1280, 0x42);
    } else {
      // Runs of 25 pixels then the end of each row; the end of the picture after 10 rows.
      for (int r = 0; r < 10; ++r) file.pixels.insert(file.pixels.end(), {25, 3, 0, 0});
      file.pixels.insert(file.pixels.end(), {0, 1});
    }
    const std::vector<uint8_t> bytes = file.bytes();
    if (c.bits == 15) {
      file.pixels.assign(22, 0x19);
      ASSERT_EQ(file.bytes().size(), 76u);
      EXPECT_EQ(ImageOwner(read(file.bytes())), nullptr);
      EXPECT_EQ(takeError().errorCode, BAERR_BADDEPTH);
    }
    ImageOwner image(read(bytes));
    if (c.read) {
      EXPECT_NE(image, nullptr) << "error " << std::hex << takeError().errorCode;
    } else {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(takeError().errorCode, BAERR_BADDEPTH);
    }
  }
}

TEST_F(BmpTest, CutFilesAreRefused) {
  BmpFile pal;
  pal.width = 5;
  pal.height = 2;
  pal.bits = 4;
  pal.palette.resize(16, {{1, 2, 3}});
  pal.pixels.resize(8, 0x12);
  BmpFile rle = pal;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette.resize(256);
  rle.pixels = {5, 1, 0, 0, 0, 3, 1, 2, 3, 0, 2, 4, 0, 1};
  for (const BmpFile& f : {pal, rle}) {
    const std::vector<uint8_t> whole = f.bytes();
    auto image = owned(read(whole));
    ASSERT_NE(image, nullptr);
    image.reset();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      EXPECT_EQ(read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), nullptr);
      EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
    }
  }
}

TEST_F(BmpTest, RowConvertRefusesPairsItHasNoConversionFor) {
  auto image = owned(make(2, 1, 8));
  const uint8_t row[8] = {};
  EXPECT_EQ(rtbmp_RowConvert(image.get(), 0, row, 24), 0);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000008));
  EXPECT_EQ(rtbmp_RowConvert(image.get(), 1, row, 8), 0) << "a row outside the image";
  takeError();
  image.reset();

  // A 32-bit image with a palette of its caller's takes palette rows.
  auto wide = owned(make(3, 1, 32));
  uint8_t palette[16 * 4] = {};
  palette[4 * 5 + 0] = 77;
  palette[4 * 5 + 3] = 128;
  wide->palette = palette;
  const uint8_t nibbles[2] = {0x50, 0x05};
  EXPECT_EQ(rtbmp_RowConvert(wide.get(), 0, nibbles, 4), 1);
  EXPECT_EQ(pixelColour(wide.get(), 0, 0), (Colour{77, 0, 0, 128}));
  EXPECT_EQ(pixelColour(wide.get(), 1, 0)[0], 0);
  EXPECT_EQ(pixelColour(wide.get(), 2, 0)[0], 0);
  wide->palette = nullptr;
}

TEST_F(BmpTest, FailedWritesAreReported) {
  auto image = owned(make(4, 4, 32));
  std::memset(image->pixels, 0x40, static_cast<size_t>(image->stride) * 4);
  EXPECT_EQ(rtbmp_ImageWrite(image.get(), file("no/such/folder.bmp").c_str()), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(rtbmp_ImageWrite(image.get(), "/dev/full"), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

// Engine memory that remembers the largest block asked for.
size_t largestBlock = 0;
void* countingMalloc(size_t size) {
  largestBlock = std::max(largestBlock, size);
  return std::malloc(size);
}
void* countingRealloc(void* block, size_t size) {
  largestBlock = std::max(largestBlock, size);
  return std::realloc(block, size);
}
void* countingCalloc(size_t count, size_t size) {
  largestBlock = std::max(largestBlock, count * size);
  return std::calloc(count, size);
}
const MemoryFunctions countingMemory = {countingMalloc, std::free, countingRealloc, countingCalloc};

class BmpMemoryTest : public BmpTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &countingMemory; }
};

// A file of a few rows that claims 20000 x 4000 pixels at 32 bits is refused before
// anything near the picture's 320 MB is taken, and so is one of a depth that makes
// gigabyte rows; a whole file of the same form as the first still reads.
TEST_F(BmpMemoryTest, AShortFileClaimingAHugePictureTakesLittleMemory) {
  BmpFile huge;
  huge.width = 20000;
  huge.height = 4000;
  huge.bits = 32;
  huge.pixels.resize(3 * 20000 * 4, 0x7F);
  largestBlock = 0;
  EXPECT_EQ(read(huge.bytes()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
  EXPECT_LT(largestBlock, size_t{4} << 20);

  // A depth no conversion takes, whose rows would be 1.8 GB: refused before any row is taken.
  for (uint32_t compression : {0u, 1u}) {
    BmpFile deep;
    deep.width = 589824;
    deep.height = 5;
    deep.bits = 24586;
    deep.compression = compression;
    deep.pixels.resize(64, 0xC8);
    largestBlock = 0;
    EXPECT_EQ(read(deep.bytes()), nullptr) << compression;
    EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000008)) << compression;
    EXPECT_LT(largestBlock, size_t{4} << 20) << compression;
  }

  BmpFile whole;
  whole.width = 300;
  whole.height = 200;
  whole.bits = 32;
  whole.pixels.resize(300 * 200 * 4);
  for (size_t i = 0; i < whole.pixels.size(); ++i) whole.pixels[i] = static_cast<uint8_t>(i * 7);
  auto image = owned(read(whole.bytes()));
  ASSERT_NE(image, nullptr);
  // The file's rows are blue, green, red, unused, bottom row first.
  const uint8_t* lastRowFirst = whole.pixels.data();
  EXPECT_EQ(pixelColour(image.get(), 0, 199), (Colour{lastRowFirst[2], lastRowFirst[1], lastRowFirst[0], 255}));
  const uint8_t* topRowLast = whole.pixels.data() + (199 * 300 + 299) * 4;
  EXPECT_EQ(pixelColour(image.get(), 299, 0), (Colour{topRowLast[2], topRowLast[1], topRowLast[0], 255}));
}

}  // namespace
