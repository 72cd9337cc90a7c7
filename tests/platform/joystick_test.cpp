#include "platform/joystick.h"

#include <gtest/gtest.h>

namespace {

class Joystick : public ::testing::Test {
 protected:
  void SetUp() override { PlatformJoystickUseScripted(true); }
  void TearDown() override { PlatformJoystickUseScripted(false); }
};

JOYINFOEX Ask(DWORD flags) {
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = flags;
  return info;
}

}  // namespace

TEST(JoystickLayout, RecordsHaveTheirWinMMSizes) {
  EXPECT_EQ(sizeof(JOYCAPSA), 404u);
  EXPECT_EQ(sizeof(JOYINFOEX), 52u);
}

TEST_F(Joystick, NoDeviceMeansNoIdsAndFailedQueries) {
  EXPECT_EQ(joyGetNumDevs(), 0u);
  JOYCAPSA caps{};
  EXPECT_NE(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  JOYINFOEX info = Ask(JOY_RETURNALL);
  EXPECT_NE(joyGetPosEx(0, &info), JOYERR_NOERROR);
}

TEST_F(Joystick, CapabilitiesDescribeTheDevice) {
  PlatformScriptedJoystick pad;
  pad.name = "A pad whose name is longer than thirty-one characters";
  pad.vendor = 0x6666;
  pad.product = 0x0667;
  pad.numButtons = 12;
  pad.numAxes = 3;
  pad.hasHat = true;
  ASSERT_EQ(PlatformJoystickAttach(pad), 0u);
  ASSERT_EQ(joyGetNumDevs(), 1u);

  JOYCAPSA caps{};
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wMid, 0x6666);
  EXPECT_EQ(caps.wPid, 0x0667);
  EXPECT_STREQ(caps.szPname, "A pad whose name is longer than");
  EXPECT_EQ(caps.wNumButtons, 12u);
  EXPECT_EQ(caps.wNumAxes, 3u);
  EXPECT_EQ(caps.wCaps, JOYCAPS_HASZ | JOYCAPS_HASPOV | JOYCAPS_POVCTS);
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  EXPECT_STREQ(caps.szRegKey, kJoystickRegKey);
  EXPECT_STREQ(caps.szOEMVxD, "");
}

TEST_F(Joystick, PositionFollowsTheScriptAndTheFlags) {
  PlatformScriptedJoystick pad;
  pad.numButtons = 4;
  pad.numAxes = 2;
  pad.hasHat = true;
  UINT id = PlatformJoystickAttach(pad);
  PlatformScriptedJoystick* live = PlatformScriptedPad(id);
  ASSERT_NE(live, nullptr);
  live->buttons = 0x5 | 0x100;  // bit 8 is beyond the device's four buttons
  live->axes[0] = 0;
  live->axes[1] = 65535;
  live->axes[2] = 1234;  // the device has no Z axis
  live->pov = JOY_POVBACKWARD;

  JOYINFOEX info = Ask(JOY_RETURNALL);
  info.dwZpos = 77;
  ASSERT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwButtons, 0x5u);
  EXPECT_EQ(info.dwButtonNumber, 2u);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwZpos, 32768u);
  EXPECT_EQ(info.dwPOV, JOY_POVBACKWARD);

  JOYINFOEX onlyButtons = Ask(JOY_RETURNBUTTONS);
  onlyButtons.dwXpos = 99;
  ASSERT_EQ(joyGetPosEx(id, &onlyButtons), JOYERR_NOERROR);
  EXPECT_EQ(onlyButtons.dwXpos, 99u);

  live->pov = JOY_POVCENTERED;
  ASSERT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwPOV, 0xFFFFu);

  live->unplugged = true;
  EXPECT_EQ(joyGetPosEx(id, &info), JOYERR_UNPLUGGED);
  JOYINFOEX badSize = Ask(JOY_RETURNALL);
  badSize.dwSize = 40;
  live->unplugged = false;
  EXPECT_EQ(joyGetPosEx(id, &badSize), MMSYSERR_INVALPARAM);
  EXPECT_EQ(joyGetPosEx(id, nullptr), MMSYSERR_INVALPARAM);
}

// SDL's joysticks: whatever is attached, the count and the queries agree and nothing fails
// beyond the last id.
TEST(JoystickSdl, CountAndQueriesAgree) {
  PlatformJoystickUseScripted(false);
  UINT count = joyGetNumDevs();
  JOYCAPSA caps{};
  EXPECT_NE(joyGetDevCapsA(count, &caps, sizeof caps), JOYERR_NOERROR);
  for (UINT id = 0; id < count; ++id) {
    EXPECT_EQ(joyGetDevCapsA(id, &caps, sizeof caps), JOYERR_NOERROR);
    JOYINFOEX info = Ask(JOY_RETURNALL);
    EXPECT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
  }
}
