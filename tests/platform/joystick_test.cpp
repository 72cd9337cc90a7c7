/*
 * Tests the WinMM joystick calls against scripted pads from the ScriptedJoystickTest fixture and
 * against SDL virtual joysticks. A pad is attached, then its live copy is changed through
 * PlatformScriptedPad. joyGetNumDevs, joyGetDevCapsA and joyGetPosEx must then report the WinMM
 * record sizes, ranges, flags and error codes. Capability queries also publish device names in the
 * registry, which ReadName reads back from HKEY_LOCAL_MACHINE.
 */
#include "platform/joystick.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/registry.h"
#include "scripted_joystick_fixture.h"

namespace {

class Joystick : public ScriptedJoystickTest {
 protected:
  // Returns a string value, or one marker for a missing key and another for a missing value. The
  // size leaves one byte spare, so the zeroed buffer always ends in a terminator.
  std::string ReadName(const std::string& keyPath, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[256] = {};
    DWORD size = sizeof text - 1;
    LONG result = RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? text : "<no value>";
  }
};

const char* const kSettings = "System\\CurrentControlSet\\Control\\MediaResources\\Joystick\\Tidewake\\CurrentJoystickSettings";
// Each JoystickNOEMName value under kSettings names a subkey here, and that subkey's OEMName holds
// the display name.
const char* const kOem = "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\";

// Sets dwSize, which joyGetPosEx checks, and the flags that choose which fields are filled.
JOYINFOEX Ask(DWORD flags) {
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = flags;
  return info;
}

}  // namespace

// Callers pass these records by size, so they must match the WinMM layout of 404 and 52 bytes.
TEST(JoystickLayout, RecordsHaveTheirWinMMSizes) {
  EXPECT_EQ(sizeof(JOYCAPSA), 404u);
  EXPECT_EQ(sizeof(JOYINFOEX), 52u);
}

// With no pad attached, id 0 is out of range for every query.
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
  // A size one byte short of JOYCAPSA is refused.
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wMid, 0x6666);
  EXPECT_EQ(caps.wPid, 0x0667);
  // szPname holds 32 chars, so only the first 31 characters fit before the terminator.
  EXPECT_STREQ(caps.szPname, "A pad whose name is longer than");
  EXPECT_EQ(caps.wNumButtons, 12u);
  EXPECT_EQ(caps.wNumAxes, 3u);
  // Three axes mean X, Y and Z, so HASZ is set. The hat adds HASPOV with continuous degrees.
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
  // dwZpos is preset to 77 to show that the absent Z axis is overwritten with the centre, 32768,
  // rather than with axes[2].
  info.dwZpos = 77;
  ASSERT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwButtons, 0x5u);
  // This counts the buttons that are pressed: bits 0 and 2 give 2.
  EXPECT_EQ(info.dwButtonNumber, 2u);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwZpos, 32768u);
  EXPECT_EQ(info.dwPOV, JOY_POVBACKWARD);

  JOYINFOEX onlyButtons = Ask(JOY_RETURNBUTTONS);
  onlyButtons.dwXpos = 99;
  ASSERT_EQ(joyGetPosEx(id, &onlyButtons), JOYERR_NOERROR);
  // Fields the flags do not ask for keep what the caller put there.
  EXPECT_EQ(onlyButtons.dwXpos, 99u);

  live->pov = JOY_POVCENTERED;
  ASSERT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
  // A centred hat reads back as 0xFFFF.
  EXPECT_EQ(info.dwPOV, 0xFFFFu);

  live->unplugged = true;
  EXPECT_EQ(joyGetPosEx(id, &info), JOYERR_UNPLUGGED);
  JOYINFOEX badSize = Ask(JOY_RETURNALL);
  // 40 bytes is short of the 52-byte record. The pad is plugged back in before the call, so the
  // size alone causes the error.
  badSize.dwSize = 40;
  live->unplugged = false;
  EXPECT_EQ(joyGetPosEx(id, &badSize), MMSYSERR_INVALPARAM);
  EXPECT_EQ(joyGetPosEx(id, nullptr), MMSYSERR_INVALPARAM);
}

TEST_F(Joystick, CapabilityQueriesPublishTheNames) {
  PlatformScriptedJoystick withIds;
  withIds.name = "Lure Master";
  withIds.vendor = 0x0F0D;
  withIds.product = 0x00C1;
  PlatformScriptedJoystick withoutIds;
  // The registry subkey replaces the backslash with an underscore, while OEMName keeps the name as
  // given.
  withoutIds.name = "Odd\\Pad";
  PlatformScriptedJoystick unnamed;
  // This pad publishes nothing, so Joystick3OEMName stays unset.
  unnamed.inRegistry = false;
  PlatformJoystickAttach(withIds);
  PlatformJoystickAttach(withoutIds);
  PlatformJoystickAttach(unnamed);
  JOYCAPSA caps{};
  for (UINT id = 0; id < 3; ++id) ASSERT_EQ(joyGetDevCapsA(id, &caps, sizeof caps), JOYERR_NOERROR);

  // Vendor and product ids name the subkey as VID_ and PID_ with four uppercase hex digits each. A
  // pad without them set here is filed under its name.
  EXPECT_EQ(ReadName(kSettings, "Joystick1OEMName"), "VID_0F0D&PID_00C1");
  EXPECT_EQ(ReadName(std::string(kOem) + "VID_0F0D&PID_00C1", "OEMName"), "Lure Master");
  EXPECT_EQ(ReadName(kSettings, "Joystick2OEMName"), "Odd_Pad");
  EXPECT_EQ(ReadName(std::string(kOem) + "Odd_Pad", "OEMName"), "Odd\\Pad");
  EXPECT_EQ(ReadName(kSettings, "Joystick3OEMName"), "<no value>");

  // Asking again leaves the store's file alone (a save would replace it).
  struct stat before{}, after{};
  ASSERT_EQ(stat(RegistryFile().c_str(), &before), 0);
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  ASSERT_EQ(stat(RegistryFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// A device with eight axes shows the six that WinMM knows, X to V, through either backend.
TEST_F(Joystick, ADeviceWithMoreThanSixAxesReportsSix) {
  PlatformScriptedJoystick pad;
  pad.numAxes = 8;
  pad.numButtons = 3;

  // The SDL backend comes first. The virtual controller's axis i is set so that it reads 1000 (i +
  // 1) on WinMM's scale of 0 to 65535.
  PlatformJoystickUseScripted(false);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const int virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 3, 0);
  ASSERT_GE(virtualIndex, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(virtualIndex);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  for (int i = 0; i < 8; ++i) SDL_JoystickSetVirtualAxis(stick, i, static_cast<Sint16>(1000 * (i + 1) - 32768));
  // Buttons 0 and 2 make the mask 0x5.
  SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
  const UINT sdlId = static_cast<UINT>(virtualIndex);

  for (bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "scripted" : "SDL");
    if (scripted) {
      PlatformJoystickUseScripted(true);
      ASSERT_EQ(PlatformJoystickAttach(pad), 0u);
      PlatformScriptedJoystick* live = PlatformScriptedPad(0);
      // The scripted pad gets the same values directly, already in WinMM units.
      for (int i = 0; i < 6; ++i) live->axes[i] = static_cast<DWORD>(1000 * (i + 1));
      live->buttons = 0x5;
    }
    const UINT id = scripted ? 0 : sdlId;
    JOYCAPSA caps{};
    ASSERT_EQ(joyGetDevCapsA(id, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wNumAxes, 6u);
    EXPECT_EQ(caps.wMaxAxes, 6u);
    // X and Y have no flag, while Z, R, U and V each add one, for six axes in all.
    EXPECT_EQ(caps.wCaps, JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASV);
    JOYINFOEX info = Ask(JOY_RETURNALL);
    ASSERT_EQ(joyGetPosEx(id, &info), JOYERR_NOERROR);
    const DWORD axes[6] = {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(axes[i], static_cast<DWORD>(1000 * (i + 1))) << "axis " << i;
    EXPECT_EQ(info.dwButtons, 0x5u) << "the axes past the sixth overwrite nothing";
    // No hat exists, so POV reads as centred.
    EXPECT_EQ(info.dwPOV, static_cast<DWORD>(JOY_POVCENTERED));
  }
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(virtualIndex);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// SDL's joysticks: whatever is attached, the count and the queries agree and nothing fails
// beyond the last id.
TEST_F(Joystick, SdlCountAndQueriesAgree) {
  // Uses whatever SDL sees on the machine, possibly nothing. The count itself is the first invalid
  // id.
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
