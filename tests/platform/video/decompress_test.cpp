/*
 * Tests the video decompressor interface (ICLocate, ICSendMessage, ICDecompress) on a four-frame
 * 64x48 MJPEG movie. The MjpegFrames fixture opens the movie's video stream, keeps its input
 * format, and supplies one frame's bytes and output headers of a chosen depth. Each test locates a
 * decompressor for that input, sends a begin message before decoding, and closes it. Decoded
 * pixels are turned back into RGB and compared with the generator's pictures within a tolerance
 * per depth. Other tests cover hurried frames, the Ex messages, data that does not decode, and the
 * requests Locate refuses.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include "picture.h"
#include "platform/video/movie_fixture.h"

namespace {

// An MJPEG movie's stream, its format and one frame's bytes.
class MjpegFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = TestMovie(AvigenVideo::Mjpeg, 64, 48, 4);
    ASSERT_EQ(AVIStreamOpenFromFileA(&stream_, folder_.Write("m.avi", movie_).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
              AVIERR_OK);
    // The format read is capped at one BITMAPINFOHEADER, which is all the tests use.
    LONG size = sizeof in_;
    ASSERT_EQ(AVIStreamReadFormat(stream_, 0, &in_, &size), AVIERR_OK);
  }
  void TearDown() override { AVIStreamRelease(stream_); }

  std::vector<uint8_t> Frame(LONG index) {
    // The room is the format's biSizeImage, so each frame must fit in it; the vector is then
    // trimmed to the bytes read.
    std::vector<uint8_t> bytes(in_.biSizeImage);
    LONG got = 0;
    EXPECT_EQ(AVIStreamRead(stream_, index, 1, bytes.data(), static_cast<LONG>(bytes.size()), &got, nullptr), AVIERR_OK);
    bytes.resize(static_cast<size_t>(got));
    return bytes;
  }
  BITMAPINFOHEADER Output(int bits, bool topDown = false) const {
    // Copies width, height and biSizeImage from the input; only compression, depth and, for
    // top-down, the height's sign change.
    BITMAPINFOHEADER out = in_;
    out.biCompression = BI_RGB;
    out.biBitCount = static_cast<WORD>(bits);
    if (topDown) out.biHeight = -out.biHeight;
    return out;
  }
  // Decodes frame `index` into a DIB of the given depth; the result of ICDecompress.
  LRESULT Decode(HIC ic, LONG index, BITMAPINFOHEADER& out, std::vector<uint8_t>& pixels, DWORD flags = 0) {
    std::vector<uint8_t> data = Frame(index);
    // The JPEG frames differ in length, so each decode gets a header whose biSizeImage is that
    // frame's byte count.
    BITMAPINFOHEADER source = in_;
    source.biSizeImage = static_cast<DWORD>(data.size());
    return ICDecompress(ic, flags, &source, data.data(), &out, pixels.data());
  }

  MovieFolder folder_;
  AvigenMovie movie_;
  PAVISTREAM stream_ = nullptr;
  BITMAPINFOHEADER in_{};
};

struct DepthCase {
  int bits;
  bool topDown;
  int tolerance;  // per channel, after the depth's own rounding
};

class MjpegDepths : public MjpegFrames, public ::testing::WithParamInterface<DepthCase> {};

// Decoded pictures equal the generator's within the loss of JPEG and of the output depth.
TEST_P(MjpegDepths, DecodesEveryFrameToTheSourcePicture) {
  const DepthCase c = GetParam();
  BITMAPINFOHEADER out = Output(c.bits, c.topDown);
  HIC ic = ICLocate(ICTYPE_VIDEO, in_.biCompression, &in_, &out, ICMODE_FASTDECOMPRESS);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(&in_), reinterpret_cast<DWORD_PTR>(&out)), ICERR_OK);
  // Laid out like a BITMAPINFO. For 8-bit output, ICM_DECOMPRESS_GET_PALETTE fills the colours
  // that later map each pixel's index back to RGB.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } withPalette{out, {}};
  if (c.bits == 8) {
    EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_GET_PALETTE, reinterpret_cast<DWORD_PTR>(&in_),
                            reinterpret_cast<DWORD_PTR>(&withPalette)), ICERR_OK);
  }
  ASSERT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(&in_), reinterpret_cast<DWORD_PTR>(&out)), ICERR_OK);
  // Row stride rounded to four bytes: 192 at 24 bits, 256 at 32, 128 at 16, 64 at 8.
  const int stride = (64 * c.bits / 8 + 3) & ~3;
  for (LONG f = 0; f < 4; ++f) {
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 48, 0);
    ASSERT_EQ(Decode(ic, f, out, pixels), ICERR_OK);
    std::vector<uint8_t> rgb(64 * 48 * 3), rgba(64 * 48 * 4);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // Bottom-up output stores picture row y at buffer row 47 - y; top-down at row y.
        const uint8_t* p = &pixels[static_cast<size_t>(c.topDown ? y : 47 - y) * stride + static_cast<size_t>(x) * c.bits / 8];
        uint8_t r, g, b;
        if (c.bits == 8) {
          r = withPalette.colours[*p].rgbRed, g = withPalette.colours[*p].rgbGreen, b = withPalette.colours[*p].rgbBlue;
        } else if (c.bits == 16) {
          // Read as 5-5-5: red in bits 10-14, green in 5-9, blue in 0-4. Each is scaled from 31 to
          // 255, e.g. 16 becomes 16 * 255 / 31 = 131.
          const int v = p[0] | p[1] << 8;
          r = static_cast<uint8_t>((v >> 10 & 31) * 255 / 31), g = static_cast<uint8_t>((v >> 5 & 31) * 255 / 31),
          b = static_cast<uint8_t>((v & 31) * 255 / 31);
        } else {
          // 24- and 32-bit pixels hold blue, green, red in that order; the fourth byte at 32 bits
          // is ignored.
          b = p[0], g = p[1], r = p[2];
        }
        uint8_t* o = &rgb[(y * 64 + x) * 3];
        o[0] = r, o[1] = g, o[2] = b;
        uint8_t* q = &rgba[(y * 64 + x) * 4];
        q[0] = r, q[1] = g, q[2] = b, q[3] = 255;
      }
    EXPECT_LE(LargestDifference(rgb, movie_.frames[static_cast<size_t>(f)]), c.tolerance) << "frame " << f;
    // Frame 3 of each depth is saved as a PNG for inspection.
    if (f == 3) WritePng(PictureOutputPath("mjpeg-frame3-" + std::to_string(c.bits) + ".png"), PictureFromRGBA(rgba.data(), 64, 48));
  }
  EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
  EXPECT_EQ(ICClose(ic), ICERR_OK);
}

// Tolerances grow as the output loses colour: 12 for 24 and 32 bits, 20 for 16 bits with its 5-bit
// channels, 80 for an 8-bit palette.
INSTANTIATE_TEST_SUITE_P(Depths, MjpegDepths,
                         ::testing::Values(DepthCase{24, false, 12}, DepthCase{32, false, 12}, DepthCase{24, true, 12},
                                           DepthCase{16, false, 20}, DepthCase{8, false, 80}));

TEST_F(MjpegFrames, HurryUpSkipsTheDrawingAndTheOutputKeepsItsPicture) {
  BITMAPINFOHEADER out = Output(24);
  HIC ic = ICLocate(ICTYPE_VIDEO, 0, &in_, &out, ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  ASSERT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(&in_), reinterpret_cast<DWORD_PTR>(&out)), ICERR_OK);
  // Reset after begin, so the counts below cover only the two decodes.
  PlatformDecompressCountsReset();
  // Filled with 0x5A, so any write by the hurried decode would show.
  std::vector<uint8_t> pixels(64 * 48 * 3, 0x5A);
  EXPECT_EQ(Decode(ic, 1, out, pixels, ICDECOMPRESS_HURRYUP), ICERR_DONTDRAW);
  EXPECT_EQ(pixels, std::vector<uint8_t>(64 * 48 * 3, 0x5A));
  EXPECT_EQ(Decode(ic, 2, out, pixels), ICERR_OK);
  EXPECT_NE(pixels, std::vector<uint8_t>(64 * 48 * 3, 0x5A));
  EXPECT_EQ(PlatformDecompressCountsRead().hurried, 1);
  EXPECT_EQ(PlatformDecompressCountsRead().drawn, 1);
  ICClose(ic);
}

TEST_F(MjpegFrames, TheExFormsDecodeTheWholePicture) {
  BITMAPINFOHEADER out = Output(32);
  // A null output format is accepted here; the output is described later in the ICDECOMPRESSEX.
  HIC ic = ICLocate(ICTYPE_VIDEO, 0, &in_, nullptr, ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  std::vector<uint8_t> data = Frame(0), pixels(64 * 48 * 4, 0);
  BITMAPINFOHEADER source = in_;
  source.biSizeImage = static_cast<DWORD>(data.size());
  // Fields in order: flags, source header and data, destination header and pixels, then the
  // destination rectangle and the source rectangle, both 0, 0, 64, 48.
  ICDECOMPRESSEX ex{0, &source, data.data(), &out, pixels.data(), 0, 0, 64, 48, 0, 0, 64, 48};
  ASSERT_EQ(ICSendMessage(ic, ICM_DECOMPRESSEX_BEGIN, reinterpret_cast<DWORD_PTR>(&ex), sizeof ex), ICERR_OK);
  ASSERT_EQ(ICSendMessage(ic, ICM_DECOMPRESSEX, reinterpret_cast<DWORD_PTR>(&ex), sizeof ex), ICERR_OK);
  // At 32 bits a row is 64 * 4 bytes, and the bytes run blue, green, red, so [2] is compared with
  // the generator's red.
  const uint8_t* topLeft = &pixels[47 * 64 * 4];  // bottom-up: the top row is last
  EXPECT_NEAR(topLeft[2], movie_.frames[0][0], 12);
  EXPECT_NEAR(topLeft[1], movie_.frames[0][1], 12);
  EXPECT_NEAR(topLeft[0], movie_.frames[0][2], 12);
  ICDECOMPRESSEX part = ex;
  part.dxDst = 32;  // a part or a scaled picture is not offered
  EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESSEX_BEGIN, reinterpret_cast<DWORD_PTR>(&part), sizeof part), ICERR_BADFORMAT);
  EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESSEX_END, 0, 0), ICERR_OK);
  ICClose(ic);
}

TEST_F(MjpegFrames, DataThatDoesNotDecodeFailsAndLeavesTheOutput) {
  BITMAPINFOHEADER out = Output(24);
  HIC ic = ICLocate(ICTYPE_VIDEO, 0, &in_, &out, ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  ASSERT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(&in_), reinterpret_cast<DWORD_PTR>(&out)), ICERR_OK);
  std::vector<uint8_t> garbage(700);
  // Bytes with no JPEG structure; their result must be negative and the output untouched.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> cut = Frame(0);
  cut.resize(cut.size() / 3);
  const std::vector<uint8_t> untouched(64 * 48 * 3, 0x33);
  std::vector<uint8_t> pixels = untouched;
  BITMAPINFOHEADER source = in_;
  source.biSizeImage = static_cast<DWORD>(garbage.size());
  EXPECT_LT(ICDecompress(ic, 0, &source, garbage.data(), &out, pixels.data()), 0);
  EXPECT_EQ(pixels, untouched);
  // A picture cut short may decode in part, or not at all; either way within its bytes.
  source.biSizeImage = static_cast<DWORD>(cut.size());
  ICDecompress(ic, 0, &source, cut.data(), &out, pixels.data());
  ICClose(ic);
}

TEST(Decompressor, LocateRefusesWhatItCannotDecode) {
  // 64x48, one plane, 24 bits, MJPG; every other field zero.
  BITMAPINFOHEADER in{40, 64, 48, 1, 24, mmioFOURCC('M', 'J', 'P', 'G'), 0, 0, 0, 0, 0};
  BITMAPINFOHEADER out = in;
  out.biCompression = BI_RGB;
  struct Case {
    const char* what;
    DWORD type;
    DWORD compression;
    LONG outWidth;
    WORD outBits;
    WORD mode;
  } cases[] = {
      {"uncompressed input", ICTYPE_VIDEO, BI_RGB, 64, 24, ICMODE_DECOMPRESS},
      {"unknown compression", ICTYPE_VIDEO, mmioFOURCC('Z', 'Z', 'Z', '9'), 64, 24, ICMODE_DECOMPRESS},
      {"not a video decompressor", mmioFOURCC('a', 'u', 'd', 'c'), mmioFOURCC('M', 'J', 'P', 'G'), 64, 24, ICMODE_DECOMPRESS},
      {"output of another size", ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), 32, 24, ICMODE_DECOMPRESS},
      {"output of 15 bits", ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), 64, 15, ICMODE_DECOMPRESS},
      {"compressing", ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), 64, 24, 1},
  };
  // All three header fields are set on every pass, so each case differs from the request accepted
  // at the end in exactly one thing.
  for (const Case& c : cases) {
    in.biCompression = c.compression;
    out.biWidth = c.outWidth;
    out.biBitCount = c.outBits;
    EXPECT_EQ(ICLocate(c.type, 0, &in, &out, c.mode), nullptr) << c.what;
  }
  in.biCompression = mmioFOURCC('m', 'j', 'p', 'g');  // tags are found in either case
  out.biWidth = 64;
  out.biBitCount = 24;
  HIC ic = ICLocate(ICTYPE_VIDEO, 0, &in, &out, ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  std::vector<uint8_t> pixels(64 * 48 * 3);
  // Only the JPEG start and end markers. Decoding before any begin message must fail whatever the
  // data.
  uint8_t data[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  in.biSizeImage = 4;
  EXPECT_LT(ICDecompress(ic, 0, &in, data, &out, pixels.data()), 0) << "decoding before begin";
  // Closing lowers the open-decompressor count by one. After that the handle is stale: a query and
  // a second close both give ICERR_BADHANDLE.
  const int open = PlatformOpenDecompressors();
  EXPECT_EQ(ICClose(ic), ICERR_OK);
  EXPECT_EQ(PlatformOpenDecompressors(), open - 1);
  EXPECT_EQ(ICSendMessage(ic, ICM_DECOMPRESS_QUERY, 0, 0), ICERR_BADHANDLE);
  EXPECT_EQ(ICClose(ic), ICERR_BADHANDLE);
}

}  // namespace
