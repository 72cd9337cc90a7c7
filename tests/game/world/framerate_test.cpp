// The frame-rate overlay: what it measures on an injected performance counter, what it writes and
// where it shows.
#include "game/world/framerate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/world/application.h"
#include "game/world/overlay_fixture.h"
#include "platform/files.h"
#include "platform/systime.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A fixed 800 x 600 window so the overlay and the frame have known sizes.
class SettingsApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

// The counter moves by `step` at each reading.
LONGLONG gReading = 0;
LONGLONG gStep = 0;
// Every reading of the counter moves it by the current gStep, so each overlay Draw sees exactly
// that step.
LONGLONG NextReading() { return gReading += gStep; }

class FrameRateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder = MakeTempFolder("tidewake-framerate");
    ASSERT_FALSE(folder.empty());
    saved = TheApplication;
    TheApplication = &app;
    // A nonzero start, so the first reading is not taken for zero.
    gReading = 1000000;
    gStep = 20000000;  // 50 a second on a nanosecond counter
    // A frequency of 10^9 ticks a second makes steps nanoseconds: 20000000 is 1/50 s.
    const PlatformTestCounter counter{NextReading, 1000000000LL};
    PlatformSetTestPerformanceCounter(&counter);
    ASSERT_TRUE(StartEngine());
  }
  void TearDown() override {
    // The overlay goes before the counter is removed, so it never reads the real one.
    overlay.reset();
    PlatformSetTestPerformanceCounter(nullptr);
    TheApplication = saved;
    EngineTest::TearDown();
    fs::remove_all(folder);
  }
  // The overlay with "FPS" set to the value (none: the key is missing).
  void Make(const char* fps) {
    // Each Make opens a new settings file, so the FPS value of an earlier Make cannot carry over.
    const std::string file = folder + "/Fishing" + std::to_string(++made) + ".ini";
    app.settings.Open(PlatformWindowsPath(file.c_str()).c_str());
    if (fps != nullptr) app.settings.WriteString("Game", "FPS", fps);
    // The FPS key is written before the overlay is made, so the overlay is created with that
    // setting in place.
    overlay.reset(CreateFrameRateBuffer());
  }

  SettingsApplication app;
  Application* saved = nullptr;
  std::unique_ptr<FrameRateBuffer> overlay;
  std::string folder;
  int made = 0;
};

TEST_F(FrameRateTest, TheOverlayIs128By32AtTheScreensOriginInTilesOf64) {
  Make("2");
  EXPECT_EQ(overlay->image.width, 128);
  EXPECT_EQ(overlay->image.height, 32);
  EXPECT_EQ(overlay->presentX, 0);
  EXPECT_EQ(overlay->presentY, 0);
  EXPECT_EQ(overlay->columns, 2);
  EXPECT_EQ(overlay->rows, 1);
}

TEST_F(FrameRateTest, WithFpsZeroOrMissingItNeitherMeasuresNorDraws) {
  for (const char* fps : {"0", static_cast<const char*>(nullptr)}) {
    Make(fps);
    // During a frame the overlay took no counter readings at all, besides drawing nothing.
    const unsigned readings = PlatformPerformanceCounterReadings();
    const Picture shot = Frame();
    EXPECT_EQ(PlatformPerformanceCounterReadings(), readings) << (fps ? fps : "missing");
    EXPECT_EQ(overlay->history.count, 0);
    EXPECT_STREQ(overlay->Text(), "");
    EXPECT_EQ(shot.At(10, 12) & 0xFFFFFF, 0u);
  }
}

TEST_F(FrameRateTest, FpsTwoShowsNoRateAtFirstAndThenTheLatest) {
  Make("2");
  // With 10^9 ticks a second, a step of 8000000 gives 10^9 / 8000000 = 125, one of 5000000000
  // gives 0.2, and one of 1000000 gives 1000, which widens the text past its usual width.
  const struct {
    LONGLONG step;
    const char* text;
  } frames[] = {
      {20000000, "  0.00 fps"},     // no earlier reading
      {20000000, " 50.00 fps"},
      {8000000, "125.00 fps"},
      {0, "125.00 fps"},             // the counter did not move: the rate stays
      {5000000000LL, "  0.20 fps"},  // five seconds: the whole difference counts
      {1000000, "1000.00 fps"},
  };
  for (const auto& f : frames) {
    gStep = f.step;
    overlay->Draw();
    EXPECT_STREQ(overlay->Text(), f.text) << "a step of " << f.step;
  }
}

TEST_F(FrameRateTest, FpsOneShowsTheMeanOfTheLast100RatesBehindATilde) {
  Make("1");
  // The first Draw has no earlier reading, so its rate is 0.
  overlay->Draw();
  EXPECT_STREQ(overlay->Text(), "~  0.00 fps");
  gStep = 10000000;  // 100 a second
  overlay->Draw();
  EXPECT_STREQ(overlay->Text(), "~ 50.00 fps") << "the mean of 0 and 100";
  // After 98 more at 100 a second there are 100 rates: (0 + 99 x 100) / 100 = 99.
  for (int i = 0; i < 98; ++i) overlay->Draw();
  EXPECT_STREQ(overlay->Text(), "~ 99.00 fps") << "100 rates, the first still 0";
  // The 101st rate pushes out the first 0, leaving 100 rates of 100.
  overlay->Draw();
  EXPECT_EQ(overlay->history.count, 100);
  EXPECT_STREQ(overlay->Text(), "~100.00 fps") << "the first rate has gone";
}

// The dark rim keeps the white text readable over a bright sky: every pixel the white text leaves
// clear beside a solid pixel of it, on each of the four diagonals, is black.
TEST_F(FrameRateTest, TheTextHasABlackRimOnEachDiagonal) {
  Make("2");
  overlay->Draw();
  const TBImageRecord& image = overlay->image;
  const auto pixels = [&] {
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(image.pixels + static_cast<size_t>(y) * image.pitch);
      out.insert(out.end(), row, row + image.width);
    }
    return out;
  };
  const std::vector<uint32_t> drawn = pixels();
  // The same text alone, in white.
  overlay->Clear(0);
  overlay->SetColor(TBColor{255, 255, 255, 255});
  overlay->DrawText(overlay->Text(), 4, 4);
  const std::vector<uint32_t> white = pixels();
  const auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * image.width + x]; };
  const auto alpha = [](uint32_t p) { return p >> 24; };
  int rim = 0, missing = 0;
  for (int y = 1; y + 1 < image.height; ++y) {
    for (int x = 1; x + 1 < image.width; ++x) {
      // Only pixels the white text leaves clear are checked, each against its four diagonal
      // neighbours.
      if (alpha(at(white, x, y)) != 0) continue;
      for (const int dx : {-1, 1}) {
        for (const int dy : {-1, 1}) {
          if (alpha(at(white, x + dx, y + dy)) != 255) continue;
          ++rim;
          const uint32_t p = at(drawn, x, y);
          // In the real drawing such a pixel must be opaque and black.
          if (alpha(p) == 0 || (p & 0xFFFFFF) != 0) ++missing;
        }
      }
    }
  }
  EXPECT_GT(rim, 20) << "rim pixels beside the text";
  EXPECT_EQ(missing, 0) << "of " << rim << " rim pixels";
}

TEST_F(FrameRateTest, ItsTextLiesInTheTopLeftCornerOfTheFrame) {
  Make("2");
  // The first frame gives the overlay its earlier reading; the second's 16000000 step gives 10^9 /
  // 16000000 = 62.5.
  Frame();
  gStep = 16000000;
  const Picture shot = Frame();
  EXPECT_STREQ(overlay->Text(), " 62.50 fps");
  int lit = 0, outside = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if ((shot.At(x, y) & 0xFFFFFF) == 0) continue;
      // The overlay sits at the origin and is 128 x 32, so every lit pixel must fall inside that
      // corner.
      if (x < 128 && y < 32) {
        ++lit;
      } else {
        ++outside;
      }
    }
  }
  EXPECT_GT(lit, 50) << "the text shows";
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/framerate_overlay.png", PictureTolerance{8, 0.002, false}));
}

}  // namespace
