#include "toolbox/tbvideo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture.h"
#include "platform/clock.h"
#include "platform/gl_test_setup.h"
#include "platform/mci.h"
#include "platform/video/movie_fixture.h"
#include "platform/window.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbsyswindow.h"

namespace {

constexpr uint32_t kStart = 100000;

// Every movie test runs on the test clock and must leave nothing open behind it.
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetTestClock(kStart);
    streams_ = PlatformAviOpenStreams();
    decompressors_ = PlatformOpenDecompressors();
    inits_ = PlatformAviFileInitCount();
    PlatformDecompressCountsReset();
  }
  void TearDown() override {
    TBVideo::StopAll();
    EXPECT_EQ(TBVideo::List().count, 0);
    EXPECT_EQ(PlatformAviOpenStreams(), streams_);
    EXPECT_EQ(PlatformOpenDecompressors(), decompressors_);
    EXPECT_EQ(PlatformAviFileInitCount(), inits_);
    PlatformUseRealClock();
  }
  void At(uint32_t ms) { PlatformSetTestClock(kStart + ms); }

  MovieFolder folder_;
  int streams_ = 0, decompressors_ = 0, inits_ = 0;
};

// The buffer's pixels as red, green, blue, rows top to bottom.
std::vector<uint8_t> Rgb(const TBBuffer& b, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (w < 0) w = b.image.width;
  if (h < 0) h = b.image.height;
  std::vector<uint8_t> rgb;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t* p = b.image.pixels + static_cast<ptrdiff_t>(y) * b.image.pitch + x * b.image.bytesPerPixel;
      if (b.image.bytesPerPixel == 2) {
        const int v = p[0] | p[1] << 8;
        rgb.push_back(static_cast<uint8_t>((v >> 10 & 31) * 255 / 31));
        rgb.push_back(static_cast<uint8_t>((v >> 5 & 31) * 255 / 31));
        rgb.push_back(static_cast<uint8_t>((v & 31) * 255 / 31));
      } else {
        rgb.insert(rgb.end(), p, p + 3);
      }
    }
  return rgb;
}

void SavePng(const TBBuffer& b, const std::string& name) {
  std::vector<uint8_t> rgb = Rgb(b), rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  WritePng(PictureOutputPath(name), PictureFromRGBA(rgba.data(), b.image.width, b.image.height));
}

struct PlayCase {
  const char* name;
  AvigenVideo video;
  int32_t format;  // of the empty target
  int tolerance;
};

class BufferMovies : public MovieTest, public ::testing::WithParamInterface<PlayCase> {};

// A 64 x 48 movie at 15 frames per second with PCM sound plays into an empty target frame by
// frame on the test clock: each frame appears exactly when it is due and equals its source.
TEST_P(BufferMovies, EveryFrameAppearsWhenDueAndEqualsItsSource) {
  const PlayCase c = GetParam();
  const AvigenMovie movie = TestMovie(c.video, 64, 48, 15);
  TBBuffer target(0, 0, c.format, false);
  std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, folder_.Write("m.avi", movie).c_str(), 0, 0, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(target.image.width, 64);
  ASSERT_EQ(target.image.height, 48);
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_EQ(video->DueTime(3) - kStart, 199u);  // 3 x 66.666664 truncated
  EXPECT_EQ(video->DueTime(15) - kStart, 999u);
  EXPECT_LE(LargestDifference(Rgb(target), movie.frames[0]), c.tolerance) << "frame 0, at once";
  for (int f = 1; f < 15; ++f) {
    At(video->DueTime(f) - kStart - 1);
    video->Update();
    ASSERT_EQ(video->nextFrame, f) << "frame " << f << " came early";
    At(video->DueTime(f) - kStart);
    video->Update();
    ASSERT_EQ(video->nextFrame, f + 1);
    EXPECT_LE(LargestDifference(Rgb(target), movie.frames[static_cast<size_t>(f)]), c.tolerance) << "frame " << f;
    if (f == 3) SavePng(target, std::string("buffer-movie-frame3-") + c.name + ".png");
  }
  EXPECT_EQ(PlatformDecompressCountsRead().hurried, 0);
  At(999);
  video->Update();
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_EQ(TBVideo::List().count, 0);  // a finished movie leaves the list
}

INSTANTIATE_TEST_SUITE_P(Kinds, BufferMovies,
                         ::testing::Values(PlayCase{"rgb24_into_8888", AvigenVideo::Rgb24, TBPF_8888, 0},
                                           PlayCase{"rgb24_into_888", AvigenVideo::Rgb24, TBPF_888, 0},
                                           PlayCase{"rgb32_into_8888", AvigenVideo::Rgb32, TBPF_8888, 0},
                                           PlayCase{"mjpeg_into_8888", AvigenVideo::Mjpeg, TBPF_8888, 12},
                                           PlayCase{"mjpeg_into_888", AvigenVideo::Mjpeg, TBPF_888, 12},
                                           PlayCase{"mjpeg_into_555", AvigenVideo::Mjpeg, TBPF_555, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StallCase {
  uint32_t stall;     // ms past the next frame's due time
  int hurried;        // frames decoded with hurry-up on the way
  int32_t shownFrame; // the frame left on the surface
};

class BufferStalls : public MovieTest, public ::testing::WithParamInterface<StallCase> {};

// After a stall the frames passed over are decoded with hurry-up until the movie has caught up;
// the frame that stays on the surface is decoded in full.
TEST_P(BufferStalls, FramesPassedOverAreHurried) {
  const StallCase c = GetParam();
  const AvigenMovie movie = TestMovie(AvigenVideo::Mjpeg, 64, 48, 30);
  TBBuffer target(0, 0, TBPF_8888, false);
  std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, folder_.Write("m.avi", movie).c_str(), 0, 0, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  for (int f = 1; f <= 4; ++f) {
    At(video->DueTime(f) - kStart);
    video->Update();
  }
  PlatformDecompressCountsReset();
  At(video->DueTime(5) - kStart + c.stall);
  video->Update();
  EXPECT_EQ(PlatformDecompressCountsRead().hurried, c.hurried);
  EXPECT_EQ(PlatformDecompressCountsRead().drawn, 1);
  EXPECT_EQ(video->nextFrame, c.shownFrame + 1);
  EXPECT_LE(LargestDifference(Rgb(target), movie.frames[static_cast<size_t>(c.shownFrame)]), 12);
  EXPECT_GE(static_cast<int32_t>(video->nextTime - timeGetTime()), -10);  // caught up
}

// Frame 5 is due at 333 ms, 6 at 400, 7 at 466, 8 at 533, 9 at 600, 10 at 666.
INSTANTIATE_TEST_SUITE_P(Stalls, BufferStalls,
                         ::testing::Values(StallCase{100, 1, 6}, StallCase{300, 4, 9}, StallCase{5, 0, 5}));

TEST_F(MovieTest, AMovieWithoutSoundIsRefusedByTheBufferPlayer) {
  ReportCapture reports;
  TBBuffer target(0, 0, TBPF_8888, false);
  const std::string path = folder_.Write("silent.avi", TestMovie(AvigenVideo::Rgb24, 32, 24, 5, 15, false));
  EXPECT_EQ(TBWinXAVIBuffer::Create(&target, path.c_str(), 0, 0, 0, 0, 0), nullptr);
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_NE(reports.errors[0].find("no sound track"), std::string::npos);
  EXPECT_EQ(TBVideo::List().count, 0);
}

TEST_F(MovieTest, BadFilesAreRefusedWithAReport) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(AvigenBuild(TestMovie(AvigenVideo::Mjpeg, 32, 24, 12), good, error));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 150), garbage(good.size()), absurd = good;
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) absurd[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
  for (size_t i = 0; i + 4 < absurd.size(); ++i)
    if (std::memcmp(&absurd[i], "strf", 4) == 0) {  // the video format comes first
      put32(i + 12, 70000);
      put32(i + 16, 70000);
      break;
    }
  for (const auto& [name, bytes] : {std::pair{"truncated", truncated}, std::pair{"garbage", garbage}, std::pair{"absurd", absurd}}) {
    ReportCapture reports;
    TBBuffer target(0, 0, TBPF_8888, false);
    EXPECT_EQ(TBWinXAVIBuffer::Create(&target, folder_.WriteBytes(std::string(name) + ".avi", bytes).c_str(), 0, 0, 0, 0, 0),
              nullptr) << name;
    EXPECT_EQ(reports.errors.size(), 1u) << name;
    EXPECT_EQ(target.image.pixels, nullptr) << name;
  }
  EXPECT_EQ(TBWinXAVIBuffer::Create(nullptr, "x.avi", 0, 0, 0, 0, 0), nullptr);
}

// A movie may be up to 4096 pixels on a side: a larger declared picture (the fuzzer's 7 KB file
// of 11,272 x 1,798, a side one past the bound, heights given top-down) is refused with a report
// that names it, before anything of its size is made; a movie at the bound on either side plays.
TEST_F(MovieTest, APictureLargerThanAMovieMayHaveIsRefusedBeforeAnythingOfItsSizeIsMade) {
  std::vector<uint8_t> small;
  std::string error;
  ASSERT_TRUE(AvigenBuild(TestMovie(AvigenVideo::Mjpeg, 32, 24, 3), small, error)) << error;
  const struct {
    int32_t width, height;
    const char* named;  // as the report gives it
  } refused[] = {{11272, 1798, "11272 x 1798"}, {4097, 16, "4097 x 16"}, {16, 4097, "16 x 4097"}, {16, -4097, "16 x 4097"}};
  for (const auto& c : refused) {
    std::vector<uint8_t> bytes = small;
    auto put32 = [&](size_t at, int32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
      if (std::memcmp(&bytes[i], "strf", 4) == 0) {  // the video format comes first
        put32(i + 12, c.width);
        put32(i + 16, c.height);
        break;
      }
    ReportCapture reports;
    TBBuffer target(0, 0, TBPF_8888, false);
    EXPECT_EQ(TBWinXAVIBuffer::Create(&target, folder_.WriteBytes("large.avi", bytes).c_str(), 0, 0, 0, 0, 0), nullptr)
        << c.named;
    ASSERT_EQ(reports.errors.size(), 1u) << c.named;
    EXPECT_NE(reports.errors[0].find(std::string("declares a picture of ") + c.named), std::string::npos)
        << "expected the size " << c.named << " in: " << reports.errors[0];
    EXPECT_EQ(target.image.pixels, nullptr) << c.named;
  }
  for (const auto& [width, height] : {std::pair{4096, 8}, std::pair{8, 4096}}) {
    const AvigenMovie movie = TestMovie(AvigenVideo::Rgb32, width, height, 2);
    TBBuffer target(0, 0, TBPF_8888, false);
    std::unique_ptr<TBWinXAVIBuffer> video(
        TBWinXAVIBuffer::Create(&target, folder_.Write("bound.avi", movie).c_str(), 0, 0, 0, 0, 0));
    ASSERT_NE(video, nullptr) << width << " x " << height;
    EXPECT_EQ(target.image.width, width);
    EXPECT_EQ(target.image.height, height);
    EXPECT_EQ(LargestDifference(Rgb(target), movie.frames[0]), 0) << width << " x " << height;
  }
}

TEST_F(MovieTest, AMovieCutShortPlaysTheFramesItHolds) {
  std::vector<uint8_t> good;
  std::string error;
  const AvigenMovie movie = TestMovie(AvigenVideo::Mjpeg, 32, 24, 15);
  ASSERT_TRUE(AvigenBuild(movie, good, error));
  size_t cut = 0;  // in the middle of frame 12's chunk
  for (size_t i = 0, seen = 0; i + 4 < good.size(); ++i)
    if (std::memcmp(&good[i], "00dc", 4) == 0 && ++seen == 13) {
      cut = i + 100;
      break;
    }
  ASSERT_GT(cut, 0u);
  good.resize(cut);
  TBBuffer target(0, 0, TBPF_8888, false);
  std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, folder_.WriteBytes("cut.avi", good).c_str(), 0, 0, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->frameCount, 12);
  for (int f = 1; f < 12; ++f) {
    At(video->DueTime(f) - kStart);
    video->Update();
    EXPECT_LE(LargestDifference(Rgb(target), movie.frames[static_cast<size_t>(f)]), 12) << f;
  }
  At(video->DueTime(12) - kStart);
  video->Update();
  EXPECT_FALSE(video->IsPlaying());
}

// A stream of one frame in 126 years opens, and its next frame stays ahead of the clock: due half
// the clock's range on, never reached.
TEST_F(MovieTest, AFrameDueBeyondTheClocksRangeStaysAhead) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(AvigenBuild(TestMovie(AvigenVideo::Mjpeg, 32, 24, 3), bytes, error));
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
  for (size_t i = 0; i + 4 < bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "strh", 4) == 0) {  // the video stream's header comes first
      put32(i + 28, 4000000000u);  // scale
      put32(i + 32, 1);            // rate
      break;
    }
  TBBuffer target(0, 0, TBPF_8888, false);
  std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, folder_.WriteBytes("slow.avi", bytes).c_str(), 0, 0, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  At(3600000);
  video->Update();
  EXPECT_EQ(static_cast<int32_t>(video->DueTime(1) - video->DueTime(0)), INT32_MAX);
  EXPECT_EQ(static_cast<int32_t>(video->DueTime(2) - video->DueTime(0)), INT32_MAX);
}

// A target of another size gets an intermediate surface that presents into it: at x, y, centred,
// or stretched over the whole target when the width and height ask for another size.
TEST_F(MovieTest, AnIntermediateSurfacePresentsIntoTheTarget) {
  const AvigenMovie movie = TestMovie(AvigenVideo::Rgb24, 32, 24, 3);
  const std::string path = folder_.Write("m.avi", movie);
  struct Case {
    const char* name;
    int x, y, width, height;
    uint32_t flags;
    int atX, atY;  // where the movie's corner lands
    bool scaled;   // over the whole 96 x 64 target
  } cases[] = {
      {"placed", 5, 7, 0, 0, 0, 5, 7, false},
      {"centred", 0, 0, 0, 0, 1, 32, 20, false},
      {"scaled", 0, 0, 96, 64, 0, 0, 0, true},
  };
  auto source = [&](int x, int y) {
    return std::vector<uint8_t>(movie.frames[0].begin() + (y * 32 + x) * 3, movie.frames[0].begin() + (y * 32 + x) * 3 + 3);
  };
  for (const Case& c : cases) {
    TBBuffer target(96, 64, TBPF_8888, true);
    target.Clear(0);
    std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, path.c_str(), c.x, c.y, c.width, c.height, c.flags));
    ASSERT_NE(video, nullptr) << c.name;
    ASSERT_NE(video->surface, &target) << c.name;
    EXPECT_EQ(video->surface->image.width, 32);
    EXPECT_EQ((video->surface->flags & TBBUF_SCALED_PRESENT) != 0, c.scaled) << c.name;
    for (int ty = 0; ty < 64; ty += 3)
      for (int tx = 0; tx < 96; tx += 3) {
        const int sx = c.scaled ? tx * 32 / 96 : tx - c.atX, sy = c.scaled ? ty * 24 / 64 : ty - c.atY;
        const bool inside = sx >= 0 && sx < 32 && sy >= 0 && sy < 24;
        EXPECT_EQ(Rgb(target, tx, ty, 1, 1), inside ? source(sx, sy) : std::vector<uint8_t>(3, 0))
            << c.name << " at " << tx << "," << ty;
      }
    SavePng(target, std::string("buffer-movie-") + c.name + ".png");
  }
}

// An odd height has a middle row; its pixels are turned like the others.
TEST_F(MovieTest, TheMiddleRowOfAnOddHeightHasItsColoursTurned) {
  for (auto video : {AvigenVideo::Rgb32, AvigenVideo::Mjpeg}) {
    const AvigenMovie movie = TestMovie(video, 16, 15, 2);
    TBBuffer target(0, 0, TBPF_8888, false);
    std::unique_ptr<TBWinXAVIBuffer> v(TBWinXAVIBuffer::Create(&target, folder_.Write("odd.avi", movie).c_str(), 0, 0, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> source(movie.frames[0].begin() + 7 * 16 * 3, movie.frames[0].begin() + 8 * 16 * 3);
    EXPECT_LE(LargestDifference(Rgb(target, 0, 7, 16, 1), source), video == AvigenVideo::Mjpeg ? 12 : 0);
  }
}

struct EndCase {
  int32_t format;
  bool ex;
};

class DecompressorEnds : public MovieTest, public ::testing::WithParamInterface<EndCase> {};

// The decompressor is ended with the message that matches how it was begun, and closed.
TEST_P(DecompressorEnds, EndedAsBegunAndClosed) {
  TBBuffer target(0, 0, GetParam().format, false);
  TBWinXAVIBuffer* video =
      TBWinXAVIBuffer::Create(&target, folder_.Write("m.avi", TestMovie(AvigenVideo::Mjpeg, 32, 24, 3)).c_str(), 0, 0, 0, 0, 0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->decompressEx, GetParam().ex);
  EXPECT_EQ(PlatformOpenDecompressors(), decompressors_ + 1);
  video->Stop();
  EXPECT_EQ(PlatformDecompressCountsRead().unmatchedEnds, 0);
  EXPECT_EQ(PlatformOpenDecompressors(), decompressors_);
  video->Stop();  // a second Stop does nothing
  delete video;
}

INSTANTIATE_TEST_SUITE_P(Depths, DecompressorEnds, ::testing::Values(EndCase{TBPF_8, false}, EndCase{TBPF_8888, true}));

// --- The window player ---

class WindowMovieTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    ASSERT_TRUE(PrepareGLForTests());
    main_ = TBTheSysWindow->CreateParent("movies", nullptr, WS_POPUP, 0, 0, 320, 240);
    ASSERT_NE(main_, nullptr);
    PlatformMciTakeLog();
  }
  void TearDown() override {
    MovieTest::TearDown();
    if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    PlatformAviVideoUseHeadless(false);
    EXPECT_TRUE(PlatformMciOpenAliases().size() <= 1u);  // at most the device itself
  }
  TBWindow* main_ = nullptr;
};

std::string Handle(HWND h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

TEST_F(WindowMovieTest, SendsItsNineCommandsInOrderAndPlaysUntilTheLastFrame) {
  PlatformAviVideoUseHeadless(true);
  const std::string path = folder_.Write("m.avi", TestMovie(AvigenVideo::Mjpeg, 64, 48, 15));
  std::unique_ptr<TBWinXAVIWindow> video(TBWinXAVIWindow::Create(main_, path.c_str(), 10, 20, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  const std::string alias = video->alias;
  const HWND child = video->window->handle;
  EXPECT_EQ(GetParent(child), main_->handle);
  RECT r{};
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 64);  // the movie's own size
  EXPECT_EQ(r.bottom, 48);
  for (uint32_t t : {0u, 500u, 932u, 999u}) {
    At(t);
    video->Update();
    EXPECT_TRUE(video->IsPlaying()) << t;
  }
  At(1000);  // frame 15 would be due: the movie has ended
  EXPECT_FALSE(video->IsPlaying());
  video->Update();
  EXPECT_EQ(video->window, nullptr);
  EXPECT_FALSE(IsWindow(child));

  std::vector<std::string> sent;
  for (const std::string& s : PlatformMciTakeLog())
    if (sent.empty() || s != sent.back() || s.rfind("status", 0) != 0) sent.push_back(s);
  const std::vector<std::string> want = {
      "open AVIVideo",
      "open \"" + path + "\" alias " + alias + " parent " + Handle(main_->handle),
      "where " + alias + " source",
      "window " + alias + " handle " + Handle(child),
      "put " + alias + " destination",
      "play " + alias + " notify",
      "status " + alias + " mode",
      "stop " + alias,
      "close " + alias,
  };
  EXPECT_EQ(sent, want);
  // The play's notice reached the child window's queue before it went.
  video->Stop();
}

TEST_F(WindowMovieTest, StopAllStopsTheLastMovieFirst) {
  PlatformAviVideoUseHeadless(true);
  const std::string path = folder_.Write("m.avi", TestMovie(AvigenVideo::Rgb24, 16, 16, 30));
  std::vector<TBWinXAVIWindow*> videos;
  for (int i = 0; i < 3; ++i) videos.push_back(TBWinXAVIWindow::Create(main_, path.c_str(), 0, 0, 0, 0, 0));
  for (auto* v : videos) ASSERT_NE(v, nullptr);
  PlatformMciTakeLog();
  TBVideo::StopAll();
  std::vector<std::string> want;
  for (int i = 2; i >= 0; --i) {
    want.push_back(std::string("stop ") + videos[static_cast<size_t>(i)]->alias);
    want.push_back(std::string("close ") + videos[static_cast<size_t>(i)]->alias);
  }
  EXPECT_EQ(PlatformMciTakeLog(), want);
  for (auto* v : videos) {
    EXPECT_EQ(v->window, nullptr);
    delete v;
  }
}

TEST_F(WindowMovieTest, AMissingMovieIsRefusedAndLeavesNoWindow) {
  EXPECT_EQ(TBWinXAVIWindow::Create(main_, folder_.Path("none.avi").c_str(), 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(TBWinXAVIWindow::Create(nullptr, "m.avi", 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(TBVideo::List().count, 0);
  EXPECT_EQ(GetWindow(main_->handle, GW_CHILD), nullptr);
}

// Under SDL's offscreen driver the movie's frame shows in the child window's part of the main
// window, centred in it.
TEST_F(WindowMovieTest, TheFrameShowsInTheChildArea) {
  const AvigenMovie movie = TestMovie(AvigenVideo::Rgb24, 64, 48, 15);
  std::unique_ptr<TBWinXAVIWindow> video(TBWinXAVIWindow::Create(main_, folder_.Write("m.avi", movie).c_str(), 0, 0, 0, 0, 1));
  ASSERT_NE(video, nullptr);
  At(200);  // frame 3
  ASSERT_TRUE(video->IsPlaying());
  std::vector<uint8_t> rgba(320 * 240 * 4);
  ASSERT_TRUE(PlatformReadWindowPicture(main_->handle, 0, 0, 320, 240, rgba.data()));
  WritePng(PictureOutputPath("window-movie-frame3.png"), PictureFromRGBA(rgba.data(), 320, 240));
  std::vector<uint8_t> area;
  for (int y = 96; y < 96 + 48; ++y)
    for (int x = 128; x < 128 + 64; ++x) area.insert(area.end(), &rgba[(y * 320 + x) * 4], &rgba[(y * 320 + x) * 4] + 3);
  EXPECT_EQ(LargestDifference(area, movie.frames[3]), 0);
}

}  // namespace
