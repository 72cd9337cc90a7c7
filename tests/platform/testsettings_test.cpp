/*
 * Checks how PlatformReadTestSettings turns the TIDEWAKE_ environment variables into the table
 * PlatformGetTestSettings returns. Each test sets variables, rereads, then checks fields. TearDown
 * unsets all six variables and rereads, so the next test starts with every setting off.
 */
#include "platform/testsettings.h"

#include <gtest/gtest.h>

#include "platform/netif.h"

#include <cstdlib>
#include <string>

namespace {

// Sets the variables for one test and puts the table back as the environment had it.
class TestSettingsTest : public ::testing::Test {
 protected:
  // The reread after unsetting matters: the table keeps what was last read, not what the
  // environment currently holds.
  void TearDown() override {
    for (const char* name : {"TIDEWAKE_LAKE", "TIDEWAKE_FRAME_MS", "TIDEWAKE_FRAMES", "TIDEWAKE_LAST_FRAME",
                             "TIDEWAKE_REPORTS", "TIDEWAKE_NET_LOOPBACK"})
      unsetenv(name);
    PlatformReadTestSettings();
  }
};

TEST_F(TestSettingsTest, WithNothingSetTheProgramRunsAsForAPlayer) {
  PlatformReadTestSettings();
  const PlatformTestSettings& s = PlatformGetTestSettings();
  EXPECT_EQ(s.lake, "");
  EXPECT_EQ(s.frameMilliseconds, 0u);
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.lastFrame, "");
  EXPECT_EQ(s.reports, "");
  // With no variables set, every text setting is empty and every number is 0.
  EXPECT_EQ(s.loopbackOnly, 0u);
}

TEST_F(TestSettingsTest, TheTableReadsEachVariable) {
  setenv("TIDEWAKE_LAKE", "Test", 1);
  setenv("TIDEWAKE_FRAME_MS", "16", 1);
  setenv("TIDEWAKE_FRAMES", "300", 1);
  setenv("TIDEWAKE_LAST_FRAME", "/tmp/last frame.png", 1);
  setenv("TIDEWAKE_REPORTS", "/tmp/run.reports", 1);
  PlatformReadTestSettings();
  const PlatformTestSettings& s = PlatformGetTestSettings();
  EXPECT_EQ(s.lake, "Test");
  EXPECT_EQ(s.frameMilliseconds, 16u);
  EXPECT_EQ(s.frames, 300u);
  EXPECT_EQ(s.lastFrame, "/tmp/last frame.png");
  EXPECT_EQ(s.reports, "/tmp/run.reports");
}

TEST_F(TestSettingsTest, ANumberThatIsNotAWholePositiveOneLeavesItsSettingOff) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"1", 1},  {"2147483647", 2147483647u}, {"0", 0},    {"-5", 0}, {"16ms", 0}, {"1.5", 0},
               {" 16", 0}, {"2147483648", 0},          {"999999999999999999999", 0}, {"+16", 0}, {"0x10", 0}};
  for (const auto& c : cases) {
    setenv("TIDEWAKE_FRAMES", c.text, 1);
    PlatformReadTestSettings();
    EXPECT_EQ(PlatformGetTestSettings().frames, c.value) << "\"" << c.text << "\"";
  }
}

// A run on loopback: every interface the network code sees is loopback, so no bind, broadcast or
// answer of online play leaves the machine.
TEST_F(TestSettingsTest, TheLoopbackSettingLeavesTheNetworkLoopbackAlone) {
  setenv("TIDEWAKE_NET_LOOPBACK", "1", 1);
  PlatformReadTestSettings();
  // With TIDEWAKE_NET_LOOPBACK set, the interface list shrinks to one loopback interface.
  const std::vector<PlatformNetInterface> seen = PlatformNetInterfaces();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].loopback);
  EXPECT_EQ(seen[0].address, 0x7F000001u);
  EXPECT_EQ(PlatformBroadcastAddress(seen[0]), 0x7FFFFFFFu);
  // A test's own list still stands before it.
  PlatformNetInterface other = PlatformLoopbackInterface();
  other.name = "test0";
  // A list set by a test takes precedence over the loopback setting until
  // PlatformUseRealNetInterfaces clears it.
  PlatformSetNetInterfaces({other});
  EXPECT_EQ(PlatformNetInterfaces().at(0).name, "test0");
  PlatformUseRealNetInterfaces();
}

}  // namespace
