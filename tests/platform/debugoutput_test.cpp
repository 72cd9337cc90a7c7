/*
 * Checks that OutputDebugStringA keeps each line for PlatformTakeDebugOutput while recording is
 * on, and copies it to standard error only while TIDEWAKE_DEBUG is set. The fixture turns
 * recording on before every test and afterwards turns it off and puts the variable back as it was,
 * so a test may set or unset the variable freely.
 */
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value the process had, kept so TearDown can restore it; an unset variable leaves saved_
    // empty, and TearDown then unsets it again.
    if (const char* was = std::getenv("TIDEWAKE_DEBUG")) saved_ = was;
    PlatformRecordDebugOutput(true);
  }
  void TearDown() override {
    PlatformRecordDebugOutput(false);
    if (saved_) {
      setenv("TIDEWAKE_DEBUG", saved_->c_str(), 1);
    } else {
      unsetenv("TIDEWAKE_DEBUG");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(DebugOutputTest, LinesAreKeptInOrderAndReachStandardErrorOnlyUnderTheDebugSwitch) {
  const struct {
    bool debug;
    const char* text;
    const char* kept;     // null: nothing kept
    const char* printed;  // on standard error
  } cases[] = {
      {false, "Fish Sent #: 3, Wt: 2.500000\n", "Fish Sent #: 3, Wt: 2.500000\n", ""},
      {true, "[Game]\nSound=1\n", "[Game]\nSound=1\n", "[Game]\nSound=1\n"},
      {true, nullptr, nullptr, ""},
      {true, "", "", ""},
  };
  // Each case sets the switch and captures standard error around one call. A null text keeps and
  // prints nothing, while an empty text is kept as one empty line.
  for (const auto& c : cases) {
    if (c.debug) {
      setenv("TIDEWAKE_DEBUG", "1", 1);
    } else {
      unsetenv("TIDEWAKE_DEBUG");
    }
    testing::internal::CaptureStderr();
    OutputDebugStringA(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    const std::vector<std::string> kept = PlatformTakeDebugOutput();
    if (c.kept == nullptr) {
      EXPECT_TRUE(kept.empty());
    } else {
      EXPECT_EQ(kept, std::vector<std::string>{c.kept});
    }
  }
}

TEST_F(DebugOutputTest, NothingIsKeptWhileRecordingIsOff) {
  unsetenv("TIDEWAKE_DEBUG");
  OutputDebugStringA("one");
  OutputDebugStringA("two");
  EXPECT_EQ(PlatformTakeDebugOutput(), (std::vector<std::string>{"one", "two"}));
  // "three" is written while recording is off, so the take after recording is turned back on finds
  // nothing.
  PlatformRecordDebugOutput(false);
  OutputDebugStringA("three");
  PlatformRecordDebugOutput(true);
  EXPECT_TRUE(PlatformTakeDebugOutput().empty());
}

}  // namespace
