/*
 * Tests the AVIFile stream functions on movies made by the test movie generator. Each test writes
 * a movie into a MovieFolder and opens one stream through the Opened holder. It then checks the
 * stream info, the format, and reads of video frames or sound blocks against the generator's own
 * pictures and PCM. Parameterised suites cover three video kinds and a table of damaged files,
 * each made by editing a good file's bytes at chunk tags located with Find. Other tests cover
 * FFmpeg's allocation cap, argument checks, and the init and open-stream counters.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
}

#include "picture.h"
#include "platform/video/ffmpeg_setup.h"
#include "platform/video/movie_fixture.h"

namespace {

// Little-endian 32-bit read at byte offset `at`; the caller keeps at + 3 inside the vector. The
// top byte is cast before the shift by 24 so that a byte of 0x80 or more does not shift into the
// sign bit of int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Little-endian 16-bit read at `at`; at + 1 must be inside the vector.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The generator's picture as the DIB an uncompressed stream holds: bottom-up, blue first.
std::vector<uint8_t> AsDib(const std::vector<uint8_t>& rgb, int w, int h, int bytes) {
  // Rows are padded to a multiple of four bytes. For example, w = 5 at 3 bytes gives 15, rounded
  // to 16; w = 64 at 3 bytes gives 192, already aligned. Padding, and the fourth byte of each
  // 32-bit pixel, stay zero.
  const size_t stride = (static_cast<size_t>(w) * bytes + 3) & ~size_t{3};
  std::vector<uint8_t> dib(stride * h, 0);
  // Row y of the top-down RGB picture lands in DIB row h - 1 - y, and DIB channel c takes source
  // channel 2 - c, so byte 0 of a pixel is blue.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) dib[stride * (h - 1 - y) + x * bytes + c] = rgb[(y * w + x) * 3 + 2 - c];
  return dib;
}

// Opens on construction and keeps the HRESULT rather than asserting, so bad-file tests can compare
// it. The destructor releases whatever was stored, including null after a failed open.
struct Opened {
  PAVISTREAM stream = nullptr;
  HRESULT result = 0;
  Opened(const std::string& path, DWORD type) { result = AVIStreamOpenFromFileA(&stream, path.c_str(), type, 0, OF_SHARE_DENY_WRITE, nullptr); }
  ~Opened() { AVIStreamRelease(stream); }
};

// One parameter row: the generator's video kind, and the bit depth and compression tag its format
// header must report.
struct KindCase {
  AvigenVideo video;
  int bits;
  DWORD compression;
};

class AviStreamKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(AviStreamKinds, DescribesTheVideoStreamAndReadsEveryFrame) {
  const KindCase k = GetParam();
  MovieFolder folder;
  const AvigenMovie movie = TestMovie(k.video, 64, 48, 15);
  Opened v(folder.Write("movie.avi", movie), streamtypeVIDEO);
  ASSERT_EQ(v.result, AVIERR_OK);

  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(v.stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  // Checks that rate / scale gives 15 frames per second whatever scale the writer chose, e.g. rate
  // 15 with scale 1, or rate 15000 with scale 1000.
  EXPECT_EQ(info.dwRate * 1, 15u * info.dwScale);
  EXPECT_EQ(info.dwLength, 15u);
  EXPECT_EQ(AVIStreamLength(v.stream), 15);
  EXPECT_EQ(info.rcFrame.right, 64);
  EXPECT_EQ(info.rcFrame.bottom, 48);
  EXPECT_GT(info.dwSuggestedBufferSize, 0u);

  LONG size = 0;
  // A null buffer asks only for the format's size, which must hold at least a 40-byte
  // BITMAPINFOHEADER.
  ASSERT_EQ(AVIStreamReadFormat(v.stream, 0, nullptr, &size), AVIERR_OK);
  ASSERT_GE(size, 40);
  BITMAPINFOHEADER format{};
  size = sizeof format;
  ASSERT_EQ(AVIStreamReadFormat(v.stream, 0, &format, &size), AVIERR_OK);
  EXPECT_EQ(format.biWidth, 64);
  EXPECT_EQ(format.biHeight, 48);
  EXPECT_EQ(format.biBitCount, k.bits);
  EXPECT_EQ(format.biCompression, k.compression);

  for (LONG f = 0; f < 15; ++f) {
    // Each read gets the suggested buffer size as room and is trimmed to the bytes actually
    // returned.
    std::vector<uint8_t> frame(info.dwSuggestedBufferSize);
    LONG bytes = 0, samples = 0;
    ASSERT_EQ(AVIStreamRead(v.stream, f, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(samples, 1);
    frame.resize(static_cast<size_t>(bytes));
    // MJPEG frames are lossy, so only the JPEG start and end markers are checked. Uncompressed
    // frames must equal AsDib's conversion byte for byte, row padding included.
    if (k.video == AvigenVideo::Mjpeg) {
      ASSERT_GE(bytes, 4);
      EXPECT_EQ(frame[0], 0xFF);  // a JPEG picture from start to end
      EXPECT_EQ(frame[1], 0xD8);
      EXPECT_EQ(frame[static_cast<size_t>(bytes) - 2], 0xFF);
      EXPECT_EQ(frame[static_cast<size_t>(bytes) - 1], 0xD9);
    } else {
      EXPECT_EQ(frame, AsDib(movie.frames[static_cast<size_t>(f)], 64, 48, k.bits / 8)) << "frame " << f;
    }
  }
  // The outputs start at -1 so the zeros show that the call wrote them.
  LONG bytes = -1, samples = -1;  // past the end: nothing, and no failure
  std::vector<uint8_t> frame(info.dwSuggestedBufferSize);
  EXPECT_EQ(AVIStreamRead(v.stream, 15, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(samples, 0);
}

// MJPEG is listed with 24 bits, the depth its format header must report.
INSTANTIATE_TEST_SUITE_P(Kinds, AviStreamKinds,
                         ::testing::Values(KindCase{AvigenVideo::Rgb24, 24, BI_RGB}, KindCase{AvigenVideo::Rgb32, 32, BI_RGB},
                                           KindCase{AvigenVideo::Mjpeg, 24, mmioFOURCC('M', 'J', 'P', 'G')}));

TEST(AviStream, SoundTrackReadsBackInPiecesThatCrossChunks) {
  MovieFolder folder;
  const AvigenMovie movie = TestMovie(AvigenVideo::Rgb24, 32, 16, 15);
  Opened a(folder.Write("movie.avi", movie), streamtypeAUDIO);
  ASSERT_EQ(a.result, AVIERR_OK);
  std::vector<uint8_t> format(64);
  LONG size = static_cast<LONG>(format.size());
  ASSERT_EQ(AVIStreamReadFormat(a.stream, 0, format.data(), &size), AVIERR_OK);
  // At least 16 bytes: the six PCM fields read below end at offset 16.
  ASSERT_GE(size, 16);
  EXPECT_EQ(U16(format, 0), 1);          // PCM
  EXPECT_EQ(U16(format, 2), 2);          // channels
  EXPECT_EQ(U32(format, 4), 22050u);     // rate
  EXPECT_EQ(U32(format, 8), 88200u);     // bytes per second
  EXPECT_EQ(U16(format, 12), 4);         // block
  EXPECT_EQ(U16(format, 14), 16);        // bits
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(a.stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeAUDIO);
  EXPECT_EQ(info.dwSampleSize, 4u);
  ASSERT_EQ(AVIStreamLength(a.stream), 22050);

  // 1000 blocks at a time: each read but the first starts inside a chunk of 1470 blocks.
  std::vector<uint8_t> all;
  // The loop never assumes how many blocks a read returns: it advances by the samples reported,
  // and ends on the first read that returns none.
  for (LONG at = 0;;) {
    std::vector<uint8_t> piece(4000);
    LONG bytes = 0, samples = 0;
    ASSERT_EQ(AVIStreamRead(a.stream, at, 1000, piece.data(), 4000, &bytes, &samples), AVIERR_OK);
    if (samples == 0) break;
    EXPECT_EQ(bytes, samples * 4);
    all.insert(all.end(), piece.begin(), piece.begin() + bytes);
    at += samples;
  }
  EXPECT_EQ(all, movie.pcm);

  // With 10 bytes of room, two 4-byte blocks (8 bytes) fit. Three bytes cannot hold one block,
  // hence BUFFERTOOSMALL. With a null buffer, 1000 blocks report 1000 * 4 = 4000 bytes.
  LONG bytes = 0, samples = 0;  // the room decides: 10 bytes hold two blocks
  std::vector<uint8_t> small(10);
  EXPECT_EQ(AVIStreamRead(a.stream, 0, 100, small.data(), 10, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(samples, 2);
  EXPECT_EQ(AVIStreamRead(a.stream, 0, 1, small.data(), 3, &bytes, &samples), AVIERR_BUFFERTOOSMALL);
  EXPECT_EQ(AVIStreamRead(a.stream, 0, 1000, nullptr, 0, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(bytes, 4000);  // a null buffer asks for the size
}

// The generator's final false builds a movie whose audio stream open fails with AVIERR_NODATA and
// a null stream, while its video stream still opens.
TEST(AviStream, AMovieWithoutSoundHasNoSoundStream) {
  MovieFolder folder;
  const std::string path = folder.Write("silent.avi", TestMovie(AvigenVideo::Rgb24, 16, 16, 3, 15, false));
  Opened a(path, streamtypeAUDIO);
  EXPECT_EQ(a.result, AVIERR_NODATA);
  EXPECT_EQ(a.stream, nullptr);
  Opened v(path, streamtypeVIDEO);
  EXPECT_EQ(v.result, AVIERR_OK);
}

// One 16x16 frame at 24 bits is 768 bytes. A 100-byte room is refused with bytes zeroed, a null
// buffer reports 768, and a negative frame index is AVIERR_BADPARAM.
TEST(AviStream, FrameTooSmallForItsBufferIsRefused) {
  MovieFolder folder;
  Opened v(folder.Write("m.avi", TestMovie(AvigenVideo::Rgb24, 16, 16, 2)), streamtypeVIDEO);
  ASSERT_EQ(v.result, AVIERR_OK);
  std::vector<uint8_t> room(100);
  LONG bytes = -1, samples = -1;
  EXPECT_EQ(AVIStreamRead(v.stream, 0, 1, room.data(), 100, &bytes, &samples), AVIERR_BUFFERTOOSMALL);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(AVIStreamRead(v.stream, 0, 1, nullptr, 0, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(bytes, 16 * 16 * 3);
  EXPECT_EQ(AVIStreamRead(v.stream, -1, 1, room.data(), 100, &bytes, &samples), AVIERR_BADPARAM);
}

// Bad files: each is refused or opens with only the frames it really holds; none crashes.
struct BadCase {
  // Also the name of the generated test (see the instantiation below).
  const char* name;
  // Receives a copy of the good file and returns the damaged bytes.
  std::vector<uint8_t> (*make)(std::vector<uint8_t> good);
  // The result the open must give.
  HRESULT result;
  LONG frames;  // when it opens
};

// Offset of the first 4-byte tag at or after `from`, or b.size() when there is none.
size_t Find(const std::vector<uint8_t>& b, const char* tag, size_t from = 0) {
  for (size_t i = from; i + 4 <= b.size(); ++i)
    if (std::memcmp(&b[i], tag, 4) == 0) return i;
  return b.size();
}
// Writes v little-endian at `at`.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each entry damages the same good file: 8 uncompressed 16x8 frames at 24 bits, without sound
// (built in the test below).
const BadCase kBadCases[] = {
    {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, AVIERR_BADFORMAT, 0},
    {"garbage", [](std::vector<uint8_t> b) { for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7919 >> 3); return b; }, AVIERR_BADFORMAT, 0},
    {"riff_of_another_kind", [](std::vector<uint8_t> b) { std::memcpy(&b[8], "WAVE", 4); return b; }, AVIERR_BADFORMAT, 0},
    {"cut_in_headers", [](std::vector<uint8_t> b) { b.resize(100); return b; }, AVIERR_BADFORMAT, 0},
    {"cut_in_frame_4", [](std::vector<uint8_t> b) { size_t at = Find(b, "00db"); for (int i = 0; i < 4; ++i) at = Find(b, "00db", at + 4); b.resize(at + 20); return b; }, AVIERR_OK, 4},
    {"absurd_frame_size", [](std::vector<uint8_t> b) {
       // Offset 8 skips the chunk's tag and size. In the main AVI header, offset 32 is the width;
       // in the stream's BITMAPINFOHEADER, offsets 4 and 8 are width and height. All become
       // 100000, a picture far beyond what the file holds.
       Put32(b, Find(b, "avih") + 8 + 32, 100000);
       Put32(b, Find(b, "strf") + 8 + 4, 100000);
       Put32(b, Find(b, "strf") + 8 + 8, 100000);
       return b; }, AVIERR_BADFORMAT, 0},
    // No index, and the first frame claims more bytes than the file has: the walk finds the
    // seven frames after it.
    {"chunk_size_beyond_the_file", [](std::vector<uint8_t> b) {
       // Cutting at idx1 drops the index and everything after it. The 4 bytes after the first 00db
       // tag are that chunk's size.
       size_t at = Find(b, "idx1"); b.resize(at);
       Put32(b, Find(b, "00db") + 4, 0x7FFFFFF0); return b; }, AVIERR_OK, 7},
    // A stream name claiming 1.6 GB in a file of a few kilobytes: FFmpeg may not reserve it.
    {"name_of_gigabytes", [](std::vector<uint8_t> b) {
       // The strf chunk's size, copied from the 4 bytes after its tag, locates the end of its
       // data, where the new strn chunk is inserted.
       const size_t strf = Find(b, "strf");
       uint32_t size = 0;
       std::memcpy(&size, &b[strf + 4], 4);
       // After the tag, the next four bytes serve as the inserted chunk's size field, and the text
       // after them as its name.
       const uint8_t name[] = {'s', 't', 'r', 'n', 0x6F, 0x72, 0x6D, 0x61, 'M', 'o', 'v', 'i', 'e', 0};
       b.insert(b.begin() + static_cast<std::ptrdiff_t>(strf + 8 + size), std::begin(name), std::end(name));
       return b; }, AVIERR_BADFORMAT, 0},
};

class AviStreamBadFiles : public ::testing::TestWithParam<BadCase> {};

// Refused files must leave a null stream. Files that open must report c.frames, and each frame
// must read as a full 16 * 8 * 3 = 384 bytes.
TEST_P(AviStreamBadFiles, RefusedOrCutToWhatIsThere) {
  const BadCase& c = GetParam();
  MovieFolder folder;
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(AvigenBuild(TestMovie(AvigenVideo::Rgb24, 16, 8, 8, 15, false), good, error));
  Opened v(folder.WriteBytes("bad.avi", c.make(good)), streamtypeVIDEO);
  EXPECT_EQ(v.result, c.result);
  if (v.result != AVIERR_OK) {
    EXPECT_EQ(v.stream, nullptr);
    return;
  }
  EXPECT_EQ(AVIStreamLength(v.stream), c.frames);
  for (LONG f = 0; f < c.frames; ++f) {
    std::vector<uint8_t> frame(16 * 8 * 3);
    LONG bytes = 0;
    EXPECT_EQ(AVIStreamRead(v.stream, f, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, nullptr), AVIERR_OK);
    EXPECT_EQ(bytes, 16 * 8 * 3);
  }
}

// What keeps "name_of_gigabytes" from reserving its size: FFmpeg refuses any single allocation
// past the cap once the platform has set it up.
TEST(AviStream, FFmpegRefusesAnAllocationPastTheCap) {
  // The setup comes first, since the cap only holds once it has run. One byte past
  // kFFmpegLargestAllocation is refused while 8 MiB (8 << 20) is granted, so the cap lies at or
  // above 8 MiB. av_free is the deleter for whichever allocation succeeded.
  PlatformSetUpFFmpeg();
  std::unique_ptr<void, decltype(&av_free)> large(av_malloc(kFFmpegLargestAllocation + 1), &av_free);
  std::unique_ptr<void, decltype(&av_free)> frame(av_malloc(8 << 20), &av_free);
  EXPECT_EQ(large.get(), nullptr);
  EXPECT_NE(frame.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, AviStreamBadFiles, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviStream, MissingFileAndWrongArgumentsAreRefused) {
  // Starts non-null so that the null after the failed open shows that the call cleared it.
  PAVISTREAM s = reinterpret_cast<PAVISTREAM>(1);
  EXPECT_EQ(AVIStreamOpenFromFileA(&s, "/nowhere/at/all.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(AVIStreamOpenFromFileA(&s, nullptr, streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_BADPARAM);
  EXPECT_EQ(AVIStreamOpenFromFileA(nullptr, "x.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_BADPARAM);
  EXPECT_EQ(AVIStreamLength(nullptr), 0);
  EXPECT_EQ(AVIStreamRelease(nullptr), 0u);
}

// Each AVIFileInit raises the count and each AVIFileExit lowers it, never below zero. From
// `before`, +2 then -3 gives max(before - 1, 0). The open-stream count rises while the Opened is
// in scope and falls back at its release.
TEST(AviStream, InitAndExitCountAndStreamsCloseAtTheLastRelease) {
  const int before = PlatformAviFileInitCount();
  AVIFileInit();
  AVIFileInit();
  EXPECT_EQ(PlatformAviFileInitCount(), before + 2);
  AVIFileExit();
  AVIFileExit();
  AVIFileExit();  // one too many changes nothing
  EXPECT_EQ(PlatformAviFileInitCount(), std::max(before - 1, 0));
  MovieFolder folder;
  const int open = PlatformAviOpenStreams();
  {
    Opened v(folder.Write("m.avi", TestMovie(AvigenVideo::Rgb24, 8, 8, 1)), streamtypeVIDEO);
    EXPECT_EQ(PlatformAviOpenStreams(), open + 1);
  }
  EXPECT_EQ(PlatformAviOpenStreams(), open);
}

}  // namespace
