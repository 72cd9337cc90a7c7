#include "platform/mci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/video.h"
#include "platform/video/movie_fixture.h"
#include "platform/window.h"

namespace {

TEST(MciWords, BlanksSeparateAndQuotesGroup) {
  struct Case {
    const char* command;
    bool ok;
    std::vector<std::string> words;
  } cases[] = {
      {"play  DWXAvi1   notify", true, {"play", "DWXAvi1", "notify"}},
      {"open \"C:\\Movies\\Intro one.avi\" alias A", true, {"open", "C:\\Movies\\Intro one.avi", "alias", "A"}},
      {"open \"\" alias A", true, {"open", "", "alias", "A"}},
      {"  \t ", true, {}},
      {"open \"C:\\no end.avi alias A", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(PlatformMciSplit(c.command, words), c.ok) << c.command;
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.command;
    }
  }
}

TEST(MciWords, NumbersFillTheWordAndHoldSixtyFourBits) {
  struct Case {
    const char* word;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"65536", true, 65536},
      {"0x10000", true, 0x10000},
      {"18446744073709551615", true, 18446744073709551615ull},  // a pointer-sized handle survives
      {"4294967296", true, 4294967296ull},
      {"18446744073709551616", false, 0},
      {"-1", false, 0},
      {"12abc", false, 0},
      {"", false, 0},
      {" 5", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t v = 7;
    EXPECT_EQ(PlatformMciNumber(c.word, v), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.word;
    }
  }
}

class MciDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetTestClock(5000);
    PlatformAviVideoUseHeadless(true);
    path_ = folder_.Write("movie.avi", TestMovie(AvigenVideo::Mjpeg, 32, 16, 6, 15, false));
    PlatformMciTakeLog();
  }
  void TearDown() override {
    for (const std::string& alias : PlatformMciOpenAliases()) mciSendStringA(("close " + alias).c_str(), nullptr, 0, nullptr);
    PlatformAviVideoUseHeadless(false);
    PlatformUseRealClock();
  }
  std::string Send(const std::string& command, MCIERROR* result = nullptr, HWND callback = nullptr) {
    char answer[64] = "untouched";
    const MCIERROR r = mciSendStringA(command.c_str(), answer, sizeof answer, callback);
    if (result != nullptr) *result = r;
    else EXPECT_EQ(r, 0u) << command;
    return answer;
  }

  MovieFolder folder_;
  std::string path_;
};

TEST_F(MciDevices, OpenFindsTheDeviceByExtensionTypeOrName) {
  MCIERROR r = 0;
  Send("open \"" + path_ + "\" alias One");
  Send("open \"" + path_ + "\" type AVIVideo alias Two");
  Send("open \"avivideo!" + path_ + "\" alias Three");
  Send("open AVIVideo");
  Send("open AVIVideo", &r);
  EXPECT_EQ(r, MCIERR_DEVICE_OPEN);  // the device itself is open already
  Send("open \"" + path_ + "\" alias one", &r);
  EXPECT_EQ(r, MCIERR_DUPLICATE_ALIAS);  // aliases compare case-blind
  Send("open \"" + folder_.Path("song.xyz") + "\" alias Four", &r);
  EXPECT_EQ(r, MCIERR_EXTENSION_NOT_FOUND);
  Send("open \"" + folder_.Path("none.avi") + "\" alias Five", &r);
  EXPECT_EQ(r, MCIERR_FILE_NOT_FOUND);
  Send("open \"nothing!x.avi\" alias Six", &r);
  EXPECT_EQ(r, MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(PlatformMciOpenAliases(), (std::vector<std::string>{"avivideo", "one", "three", "two"}));
  EXPECT_EQ(Send("where TWO source"), "0 0 32 16");
  EXPECT_EQ(Send("status three length"), "6");
  Send("close One");
  Send("status One mode", &r);
  EXPECT_EQ(r, MCIERR_INVALID_DEVICE_NAME);
  Send("where avivideo source", &r);
  EXPECT_EQ(r, MCIERR_UNSUPPORTED_FUNCTION);  // the device without a movie only closes
}

TEST_F(MciDevices, MalformedCommandsAreRefused) {
  struct Case {
    std::string command;
    MCIERROR result;
  } cases[] = {
      {"", MCIERR_UNRECOGNIZED_COMMAND},
      {"open", MCIERR_MISSING_DEVICE_NAME},
      {"status", MCIERR_MISSING_DEVICE_NAME},
      {"open \"unclosed.avi alias A", MCIERR_NO_CLOSING_QUOTE},
      {"open \"" + path_ + "\" alias", MCIERR_MISSING_PARAMETER},
      {"open \"" + path_ + "\" alias B parent -5", MCIERR_BAD_INTEGER},
      {"open \"" + path_ + "\" alias B colour red", MCIERR_UNRECOGNIZED_KEYWORD},
  };
  for (const Case& c : cases) {
    MCIERROR r = 0;
    const std::string answer = Send(c.command, &r);
    EXPECT_EQ(r, c.result) << c.command;
    EXPECT_EQ(answer, "") << c.command;  // a failed command answers nothing
  }
  Send("open \"" + path_ + "\" alias M");
  const Case device[] = {
      {"status M volume", MCIERR_UNRECOGNIZED_KEYWORD},
      {"window M handle 123456789", MCIERR_OUTOFRANGE},
      {"window M handle twelve", MCIERR_BAD_INTEGER},
      {"put M destination at 1 2 3", MCIERR_UNRECOGNIZED_KEYWORD},
      {"seek M to start", MCIERR_UNRECOGNIZED_COMMAND},
  };
  for (const Case& c : device) {
    MCIERROR r = 0;
    Send(c.command, &r);
    EXPECT_EQ(r, c.result) << c.command;
  }
  char small[3];
  EXPECT_EQ(mciSendStringA("status M mode", small, sizeof small, nullptr), MCIERR_PARAM_OVERFLOW);
  EXPECT_STREQ(small, "");
}

// The movie plays on the test clock: frame n is due at n / 15 s; the play ends when the sixth
// frame has had its time, and a play sent with notify is answered in the callback's queue.
TEST_F(MciDevices, PlayRunsOnTheClockAndNotifiesItsEnd) {
  const HWND window = CreateWindowExA(0, "STATIC", "movie", WS_POPUP, 0, 0, 32, 16, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Send("open \"" + path_ + "\" alias M parent " + std::to_string(reinterpret_cast<uintptr_t>(window)));
  Send("window M handle " + std::to_string(reinterpret_cast<uintptr_t>(window)));
  Send("put M destination at 2 3 30 12");
  EXPECT_EQ(Send("where M destination"), "2 3 30 12");
  EXPECT_EQ(Send("status M mode"), "stopped");
  const int shown = PlatformAviVideoFramesShown();
  Send("play M notify", nullptr, window);
  EXPECT_EQ(PlatformAviVideoFramesShown(), shown + 1);  // the first frame at once
  struct Step {
    DWORD at;
    const char* mode;
    const char* position;
  } steps[] = {{5066, "playing", "0"}, {5067, "playing", "1"}, {5334, "playing", "5"}, {5399, "playing", "5"},
               {5400, "stopped", "6"}};
  for (const Step& s : steps) {
    PlatformSetTestClock(s.at);
    EXPECT_EQ(Send("status M mode"), s.mode) << s.at;
    EXPECT_EQ(Send("status M position"), s.position) << s.at;
  }
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_SUCCESSFUL);
  // A second play from the end has nothing to show and ends at once; a stop ends a running play.
  Send("play M notify", nullptr, window);
  ASSERT_TRUE(PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_SUCCESSFUL);
  Send("close M");
  Send("open \"" + path_ + "\" alias N");
  Send("play N notify", nullptr, window);
  Send("play N notify", nullptr, window);
  ASSERT_TRUE(PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_SUPERSEDED);
  Send("stop N");
  ASSERT_TRUE(PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_ABORTED);
  EXPECT_FALSE(PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  Send("close N");
  DestroyWindow(window);
}

// The command log keeps every string as it was sent, failures included.
TEST_F(MciDevices, TheLogKeepsEveryCommandInOrder) {
  MCIERROR r = 0;
  Send("open \"" + path_ + "\" alias L");
  Send("status L mode");
  Send("bogus", &r);
  Send("close L");
  EXPECT_EQ(PlatformMciTakeLog(),
            (std::vector<std::string>{"open \"" + path_ + "\" alias L", "status L mode", "bogus", "close L"}));
  EXPECT_TRUE(PlatformMciTakeLog().empty());
}

// When the clock passes the movie's end between two looks, the last frame is still decoded and
// shown, in full, before the play ends; the frame passed over on the way is hurried.
TEST_F(MciDevices, TheLastFrameShowsWhenTheEndFallsBetweenTwoLooks) {
  Send("open \"" + path_ + "\" alias M");
  Send("play M");
  PlatformSetTestClock(5000 + 3 * 1000 / 15 + 5);  // frame 3 is due
  EXPECT_EQ(Send("status M position"), "3");
  const int shown = PlatformAviVideoFramesShown();
  PlatformDecompressCountsReset();
  PlatformSetTestClock(5000 + 6 * 1000 / 15 + 100);  // past the end of six frames
  EXPECT_EQ(Send("status M mode"), "stopped");
  EXPECT_EQ(PlatformAviVideoFramesShown(), shown + 1) << "expected the last frame shown";
  const PlatformDecompressCounts counts = PlatformDecompressCountsRead();
  EXPECT_EQ(counts.drawn, 1) << "expected the last frame decoded in full";
  EXPECT_EQ(counts.hurried, 1) << "expected frame 4 passed over";
  Send("close M");
}

// A movie whose decompressor is found but refuses to begin (a compression whose decoder needs
// settings the file does not carry) fails to open, leaving nothing open.
TEST_F(MciDevices, AMovieWhoseDecompressorRefusesToBeginFailsToOpen) {
  std::ifstream in(path_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stream's handler and its pictures' compression: a lossless codec that wants its
  // settings in the stream format, which this one lacks.
  const std::string from = "MJPG", to = "MSZH";
  int renamed = 0;
  for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
       at = std::search(at + 4, bytes.end(), from.begin(), from.end())) {
    std::copy(to.begin(), to.end(), at);
    ++renamed;
  }
  ASSERT_GE(renamed, 2) << "expected the handler and the compression named";
  const std::string odd = folder_.WriteBytes("odd.avi", bytes);
  const int streams = PlatformAviOpenStreams(), decompressors = PlatformOpenDecompressors();
  MCIERROR r = 0;
  Send("open \"" + odd + "\" alias Odd", &r);
  EXPECT_EQ(r, MCIERR_INVALID_FILE);
  EXPECT_TRUE(PlatformMciOpenAliases().empty());
  EXPECT_EQ(PlatformAviOpenStreams(), streams) << "the stream was closed";
  EXPECT_EQ(PlatformOpenDecompressors(), decompressors) << "the decompressor was closed";
  Send("open \"" + path_ + "\" alias Good");  // the movie as written opens
  Send("close Good");
}

}  // namespace
