/*
 * Tests the Toolbox game-pad layer against scripted joysticks. The fixture attaches a scripted
 * device and builds a TBWinXGamePad on the id it gets. Each test then rewrites the live device
 * through PlatformScriptedPad and calls Poll, checking how raw axes, POV and button bits land in
 * the pad's buttons, axes and hat arrays. Poll keeps the reading before it in the previous*
 * arrays. A list subclass enumerates ids 0 to 7 and is driven through Notify and the event driver,
 * and pad names are checked against the registry entries and the driver's product name.
 */
#include "toolbox/tbgamepad.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/joystick.h"
#include "platform/registry.h"
#include "platform/scripted_joystick_fixture.h"
#include "report_fixture.h"

namespace {

class GamePad : public ScriptedJoystickTest {
 protected:

  // Attaches a scripted pad and makes its Toolbox pad.
  std::unique_ptr<TBWinXGamePad> Attach(const PlatformScriptedJoystick& device) {
    // Create takes an int id and returns null when no device answers there, which the tests check
    // with ASSERT_NE before dereferencing.
    UINT id = PlatformJoystickAttach(device);
    return std::unique_ptr<TBWinXGamePad>(TBWinXGamePad::Create(static_cast<int>(id)));
  }
};

// The game's way of building its list: every joystick from 0 to 7 that answers.
class JoystickList : public TBGamePadList {
 public:
  // Pads come from Create and are appended here, so this subclass frees them itself; count stays
  // fixed during the loop.
  ~JoystickList() override {
    for (int i = 0; i < count; ++i) delete (*this)[i];
  }
  // Create gives null for ids with no device, so only answering ids are appended; with two
  // scripted devices attached, count becomes 2.
  int Enumerate() override {
    for (int n = 0; n < 8; ++n)
      if (TBWinXGamePad* pad = TBWinXGamePad::Create(n)) Append(pad);
    return count;
  }
};

}  // namespace

// A bare TBGamePad has no device: the name is the placeholder and buttons and hat are empty, but
// the arrays already hold room for 16 buttons and 2 axis pairs, and making one registers no event
// driver.
TEST(GamePadBase, ConstructedEmptyAndUnknown) {
  TBGamePad pad;
  EXPECT_STREQ(pad.name, "Unknown");
  EXPECT_EQ(pad.buttons.count, 0);
  EXPECT_GE(pad.buttons.capacity, 16);
  EXPECT_GE(pad.previousButtons.capacity, 16);
  EXPECT_GE(pad.axes.capacity, 2);
  EXPECT_EQ(pad.hat.count, 0);
  EXPECT_EQ(pad.priority, 0u);
  EXPECT_EQ(TBEventDriver::List().count, 0);
}

TEST_F(GamePad, AFourButtonPadHasSixteenButtonsAndReadsItsDevice) {
  PlatformScriptedJoystick device;
  device.name = "Four Button Pad";
  device.numButtons = 4;
  device.numAxes = 2;
  device.hasHat = true;
  auto pad = Attach(device);
  ASSERT_NE(pad, nullptr);
  // The button count is raised to 16 whatever the device reports, and the two device axes make one
  // x/y pair.
  EXPECT_EQ(pad->buttons.count, 16);
  EXPECT_EQ(pad->axes.count, 1);
  EXPECT_EQ(pad->hat.count, 1);
  EXPECT_FLOAT_EQ(pad->hat[0], 0.0f);  // until the first poll
  EXPECT_STREQ(pad->name, "Four Button Pad");

  PlatformScriptedJoystick* live = PlatformScriptedPad(pad->joystick);
  // Raw axes run 0 to 65535 and are centred by subtracting 32768, so 0 gives -32768 and 65535
  // gives 32767; a centred POV reads -1 in the hat.
  live->axes[0] = 0;
  live->axes[1] = 65535;
  live->pov = JOY_POVCENTERED;
  live->buttons = 0x1;
  pad->Poll();
  EXPECT_EQ(pad->axes[0].x, -32768);
  EXPECT_EQ(pad->axes[0].y, 32767);
  EXPECT_FLOAT_EQ(pad->hat[0], -1.0f);
  EXPECT_EQ(pad->buttons[6], 1);  // device button 0 on an ordinary pad
  for (int i = 0; i < 16; ++i) {
    if (i != 6) {
      EXPECT_EQ(pad->buttons[i], 0) << i;
    }
  }

  // 32768 is the raw centre, so x reads 0; POV 18000 is 180 degrees and reads pi/2, compared
  // exactly against its float value.
  live->axes[0] = 32768;
  live->buttons = 0;
  live->pov = 18000;
  pad->Poll();
  EXPECT_EQ(pad->axes[0].x, 0);
  EXPECT_EQ(pad->hat[0], 1.5707964f);
  EXPECT_EQ(pad->buttons[6], 0);
  // The poll before is kept.
  EXPECT_EQ(pad->previousButtons.count, 16);
  EXPECT_EQ(pad->previousButtons[6], 1);
  EXPECT_EQ(pad->previousAxes[0].x, -32768);
  EXPECT_FLOAT_EQ(pad->previousHat[0], -1.0f);
}

// POV values are hundredths of a degree, and the hat turns them back by 90 degrees into radians:
// 31500 is 315 degrees, less 90 gives 225 degrees, 3.9269910. 0 wraps round to 270 degrees, and
// 9000 lands within float rounding of zero.
TEST_F(GamePad, HatDirectionsInRadians) {
  PlatformScriptedJoystick device;
  device.hasHat = true;
  auto pad = Attach(device);
  ASSERT_NE(pad, nullptr);
  struct Case {
    DWORD pov;
    float radians;
  };
  const Case cases[] = {{0xFFFF, -1.0f},         {0, 4.712389f},          {9000, 1.7484555e-8f},
                        {18000, 1.5707964f},     {27000, 3.1415927f},     {31500, 3.9269910f}};
  for (const Case& c : cases) {
    PlatformScriptedPad(pad->joystick)->pov = c.pov;
    pad->Poll();
    EXPECT_NEAR(pad->hat[0], c.radians, 1e-6f) << c.pov;
  }
}

TEST_F(GamePad, ButtonMapsFollowTheDevice) {
  struct Case {
    WORD vendor, product;
    int toolboxButtonOfDeviceButton0;
  };
  // Device button 0 goes to Toolbox button 9 for the first two vendor/product pairs and to 6 for
  // the last two, so a product id one away from a mapped one still gets the ordinary map; button
  // 17 is set in every case to check the upper range.
  const Case cases[] = {{0x6666, 0x0667, 9}, {0x0001, 0x000C, 9}, {0x046D, 0xC216, 6}, {0x6666, 0x0668, 6}};
  for (const Case& c : cases) {
    PlatformJoystickUseScripted(true);
    PlatformScriptedJoystick device;
    device.vendor = c.vendor;
    device.product = c.product;
    device.numButtons = 20;
    device.buttons = 0x1 | (1u << 17);
    auto pad = Attach(device);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->buttons.count, 20);
    pad->Poll();
    EXPECT_EQ(pad->buttons[c.toolboxButtonOfDeviceButton0], 1) << std::hex << c.vendor;
    EXPECT_EQ(pad->buttons[17], 1);  // beyond 16 the map is the identity
  }
}

TEST_F(GamePad, AxisPairsAndCounts) {
  struct Case {
    int deviceAxes, pairs, deviceButtons, buttons;
  };
  // Axis pairs are the device axes halved and rounded up (3 gives 2, 6 gives 3), and the button
  // count is the device's but never under 16; no hat is set, so hat stays empty.
  const Case cases[] = {{0, 0, 0, 16}, {1, 1, 16, 16}, {3, 2, 17, 17}, {6, 3, 32, 32}};
  for (const Case& c : cases) {
    PlatformJoystickUseScripted(true);
    PlatformScriptedJoystick device;
    device.numAxes = c.deviceAxes;
    device.numButtons = c.deviceButtons;
    auto pad = Attach(device);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->axes.count, c.pairs) << c.deviceAxes;
    EXPECT_EQ(pad->buttons.count, c.buttons) << c.deviceButtons;
    EXPECT_EQ(pad->hat.count, 0);
  }

  // Three axes: the second pair is (Z, R), R reading the centre the device leaves it at.
  PlatformJoystickUseScripted(true);
  PlatformScriptedJoystick device;
  device.numAxes = 3;
  device.axes[2] = 65535;
  auto pad = Attach(device);
  pad->Poll();
  EXPECT_EQ(pad->axes[1].x, 32767);
  EXPECT_EQ(pad->axes[1].y, 0);
}

TEST_F(GamePad, AnUnpluggedPadKeepsItsButtonsAndReadsFullDeflectionOnEveryAxis) {
  PlatformScriptedJoystick device;
  // Device button 1 lands on Toolbox button 7, next to button 0's 6, and 1000 on the first raw
  // axis reads 1000 - 32768.
  device.buttons = 0x2;
  device.numAxes = 4;
  device.axes[0] = 1000;
  auto pad = Attach(device);
  pad->Poll();
  ASSERT_EQ(pad->buttons[7], 1);
  ASSERT_EQ(pad->axes[0].x, 1000 - 32768);
  // After the device goes away, Poll still shifts the last reading into the previous arrays and
  // holds the buttons, but both axes of both pairs read 32767.
  PlatformScriptedPad(pad->joystick)->unplugged = true;
  pad->Poll();
  EXPECT_EQ(pad->buttons[7], 1);
  EXPECT_EQ(pad->previousButtons[7], 1);
  EXPECT_EQ(pad->previousAxes[0].x, 1000 - 32768);
  ASSERT_EQ(pad->axes.count, 2);
  for (int j = 0; j < pad->axes.count; ++j) {
    EXPECT_EQ(pad->axes[j].x, 32767) << "pair " << j;
    EXPECT_EQ(pad->axes[j].y, 32767) << "pair " << j;
  }
}

TEST_F(GamePad, NoDeviceGivesNoPad) {
  // Before any attach, id 0 has no device; one attach fills one id only, so 1 stays empty, and a
  // negative id gives null as well.
  EXPECT_EQ(TBWinXGamePad::Create(0), nullptr);
  PlatformJoystickAttach(PlatformScriptedJoystick{});
  EXPECT_EQ(TBWinXGamePad::Create(1), nullptr);
  EXPECT_EQ(TBWinXGamePad::Create(-1), nullptr);
}

TEST_F(GamePad, WithNoJoystickTheListIsEmptyWithoutAnError) {
  ReportCapture reports;
  JoystickList list;
  EXPECT_EQ(list.Enumerate(), 0);
  EXPECT_EQ(list.count, 0);
  // An empty list registered with the event driver is updated without any error or assert being
  // reported.
  TBEventDriver::Register(&list, 50);
  TBEvents.Update();
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_TRUE(reports.asserts.empty());
}

TEST_F(GamePad, ListPollsAllOrOnlyTheSelectedPad) {
  PlatformScriptedJoystick device;
  device.buttons = 0x1;
  PlatformJoystickAttach(device);
  PlatformJoystickAttach(device);
  JoystickList list;
  ASSERT_EQ(list.Enumerate(), 2);
  TBGamePad* first = list[0];
  TBGamePad* second = list[1];

  // Without the selected-only flag, Notify polls every pad, so both read device button 0 as
  // Toolbox button 6.
  list.Notify(&TBEvents);
  EXPECT_EQ(first->buttons[6], 1);
  EXPECT_EQ(second->buttons[6], 1);

  PlatformScriptedPad(0)->buttons = 0;
  PlatformScriptedPad(1)->buttons = 0;
  list.listFlags = TBGAMEPADLIST_SELECTED_ONLY;
  // With two pads, index 2 is out of range: Select fails and leaves selected at -1.
  EXPECT_FALSE(list.Select(2));
  EXPECT_EQ(list.selected, -1);
  list.Notify(&TBEvents);  // nothing selected: nothing polled
  EXPECT_EQ(first->buttons[6], 1);
  EXPECT_EQ(second->buttons[6], 1);

  // Only pad 1 is polled now, so it picks up its cleared buttons while pad 0 keeps the reading of
  // its last poll.
  ASSERT_TRUE(list.Select(1));
  list.Notify(&TBEvents);
  EXPECT_EQ(first->buttons[6], 1);
  EXPECT_EQ(second->buttons[6], 0);
}

TEST(GamePadListBase, EnumeratesNothing) {
  // The base list's Enumerate finds nothing, and a fresh list has no selection.
  TBGamePadList list;
  EXPECT_EQ(list.Enumerate(), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.selected, -1);
}

TEST_F(GamePad, NamedFromTheRegistryElseFromTheDriver) {
  PlatformScriptedJoystick device;
  device.name = "Brackwen Precision Angler Pro Wireless Controller";  // longer than szPname
  device.vendor = 0x1234;
  device.product = 0xABCD;
  auto named = Attach(device);
  ASSERT_NE(named, nullptr);
  // The name from the scripted registry entry is used whole, beyond the driver name's length.
  EXPECT_STREQ(named->name, "Brackwen Precision Angler Pro Wireless Controller");

  // The entries are where the system's joystick settings keep them.
  HKEY key = nullptr;
  // Attach writes the vendor and product ids as VID_xxxx&PID_xxxx in the Joystick1OEMName value,
  // the value read here for the first joystick.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "System\\CurrentControlSet\\Control\\MediaResources\\Joystick\\Tidewake\\CurrentJoystickSettings",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  char oem[64] = {};
  DWORD size = sizeof oem;
  ASSERT_EQ(RegQueryValueExA(key, "Joystick1OEMName", nullptr, nullptr, reinterpret_cast<BYTE*>(oem), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(oem, "VID_1234&PID_ABCD");
  RegCloseKey(key);

  // Without an entry the driver's product name serves, cut to its 31 characters.
  device.inRegistry = false;
  auto unnamed = Attach(device);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_STREQ(unnamed->name, "Brackwen Precision Angler Pro W");
}
