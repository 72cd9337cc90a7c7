// Game pads: the stick's dead zone, presses and repeats, the four mappings by what the player is
// doing, the lost-stick check and the record of pad use, on a scripted joystick and the test
// clock.
#include "game/world/gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/sim/fisherman.h"
#include "game/sim/pole.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "platform/clock.h"
#include "platform/scripted_joystick_fixture.h"
#include "toolbox/interface/hotspotstate.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbtimer.h"
#include "widget_input.h"

namespace {

// The device button that sets each of the Toolbox pad's first 16 buttons (an ordinary pad).
constexpr int kDeviceButtonOf[16] = {12, 15, 13, 14, 11, 8, 0, 1, 2, 3, 4, 5, 7, 6, 9, 10};

// A 640 x 480 window, so the marker's projection in the connection test lands at (320, 240).
class PadApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 640;
    size[1] = 480;
  }
  bool IsFullscreen() override { return false; }
};

// What the game's screen imports point at while a test runs: the main menu, the dialog depth that
// picks the menu mapping, and the messages shown.
struct PadScreens {
  MainMenu* mainMenu = nullptr;
  int32_t dialogDepth = 0;
  std::vector<std::string> dialogs;
  int dialogPinsStick = -1;  // the stick's reading once the dialog closes: 1 pinned, 0 centred
};
PadScreens gPadScreens;
PlatformScriptedJoystick* gPadDevice = nullptr;

class GamepadTest : public ScriptedJoystickTest {
 protected:
  void SetUp() override {
    ScriptedJoystickTest::SetUp();
    PlatformSetTestClock(300000);
    TBClockRestart();
    savedApp_ = TheApplication;
    TheApplication = &app;
    savedScreens_ = Screens;
    gPadScreens = PadScreens{};
    Screens.mainMenu = &gPadScreens.mainMenu;
    Screens.dialogDepth = &gPadScreens.dialogDepth;
    // The dialog records its message; when dialogPinsStick is 0 it plugs the pad back in and
    // centres the stick at 32768, the middle of 0..65535.
    Screens.RunGenericDialog = [](const char* message, const char*, const char*, const char*) {
      gPadScreens.dialogs.emplace_back(message);
      if (gPadScreens.dialogPinsStick == 0) {
        gPadDevice->unplugged = false;
        gPadDevice->axes[0] = gPadDevice->axes[1] = 32768;
      }
      return true;
    };
    savedMouse_ = TBTheMouse;
    TBTheMouse = &mouse;
    PlatformScriptedJoystick device;
    device.numButtons = 16;
    device.numAxes = 2;
    device.hasHat = false;
    const UINT id = PlatformJoystickAttach(device);
    gPadDevice = PlatformScriptedPad(id);
    // Two entries: the mouse and the one attached pad.
    ASSERT_EQ(pads().Poll(), 2);
    // Entry 1 is the pad; entry 0 is the mouse.
    ASSERT_TRUE(pads().Select(1));
    pads().profilePad = &profilePad;
    pads().controlOption = &controlOption;
    ThePlayer.fisherman = &angler;
    ThePlayer.pole = &pole;
    ThePlayer.marker = &marker;
    Tick(0);
    Tick(100);  // the Toolbox clock's first reading is 0, which a timer takes for not started
    // The timers were made before the test clock was set.
    pads().pointerTimer.Elapsed(1);
    pads().firstRepeat.Elapsed(1);
    pads().repeat.Elapsed(1);
    pads().stickCheck.Elapsed(1);
  }
  void TearDown() override {
    pads().Release();
    ThePlayer.fisherman = nullptr;
    ThePlayer.pole = nullptr;
    ThePlayer.marker = nullptr;
    TBTheMouse = savedMouse_;
    Screens = savedScreens_;
    TheApplication = savedApp_;
    TBEvents.current = TBEventBlock{};
    TBEvents.pending = TBEventBlock{};
    gPadDevice = nullptr;
    PlatformUseRealClock();
    TBClockRestart();
    ScriptedJoystickTest::TearDown();
  }

  Gamepad& pads() { return app.gamePads; }
  // The clock is advanced and then read once through a timer, so the Toolbox clock has the new
  // time before the pad is read.
  static void Tick(uint32_t ms) {
    PlatformAdvanceTestClock(ms);
    TBTimer reader;
    reader.Elapsed(0);
  }
  static void Press(std::initializer_list<int> buttons) {
    // Every earlier bit is cleared first, so Press({}) releases all buttons.
    gPadDevice->buttons = 0;
    for (int b : buttons) gPadDevice->buttons |= 1u << kDeviceButtonOf[b];
  }
  // Raw stick values -32768..32767 as the device's 0..65535.
  static void Stick(int x, int y) {
    // Raw 0 becomes 32768, the centre.
    gPadDevice->axes[0] = static_cast<DWORD>(x + 32768);
    gPadDevice->axes[1] = static_cast<DWORD>(y + 32768);
  }
  // One frame: the pad is read, the input state cleared, the service run; the code it gave.
  int32_t Frame(uint32_t ms = 16) {
    Tick(ms);
    // The pad is read first; the input state is cleared before Service runs, so the returned code
    // and buttons are only what Service produced this frame.
    pads().Notify(&TBEvents);
    TBEvents.current = TBEventBlock{};
    TBEvents.pending = TBEventBlock{};
    pads().Service();
    return TBEvents.current.keyCode;
  }
  // A press of the buttons in one frame, released the next; the code of the press.
  int32_t Tap(std::initializer_list<int> buttons) {
    Press(buttons);
    const int32_t code = Frame();
    Press({});
    Frame();
    return code;
  }

  PadApplication app;
  RecordingMouse mouse;
  Fisherman angler;
  Pole pole;
  Marker marker;
  int32_t profilePad = 1;
  int32_t controlOption = 1;

 private:
  Application* savedApp_ = nullptr;
  ScreensImports savedScreens_{};
  TBMouse* savedMouse_ = nullptr;
};

TEST_F(GamepadTest, TheListIsMouseFirstThenThePadsAndPollsOnlyTheSelectedOne) {
  EXPECT_STREQ(pads().Name(0), "Mouse");
  EXPECT_NE(pads().Name(1), nullptr);
  EXPECT_EQ(pads().Name(2), nullptr);
  EXPECT_STREQ(pads().names[0], "Mouse");
  EXPECT_EQ(pads().names[2], nullptr);
  EXPECT_TRUE(pads().flags & GAMEPAD_BUILT);
  EXPECT_TRUE(pads().listFlags & TBGAMEPADLIST_SELECTED_ONLY);
  // A second Poll returns the same count without building the list again.
  EXPECT_EQ(pads().Poll(), 2) << "built once";
}

TEST_F(GamepadTest, TheStickHasADeadZoneOf6000AndReadsFullPast28768) {
  // Beyond the dead zone the reading is (raw - 6000) / (28768 - 6000): 16384 gives 10384 / 22768,
  // and 28768 or more gives 1.
  const struct {
    int x, y;
    float readX, readY;
  } cases[] = {{6000, 0, 0.0f, 0.0f},        {0, 0, 0.0f, 0.0f},         {28768, 0, 1.0f, 0.0f},
               {32767, 0, 1.0f, 0.0f},       {-32768, 0, -1.0f, 0.0f},   {16384, 0, 10384.0f / 22768.0f, 0.0f},
               {0, -28768, 0.0f, -1.0f},     {4000, 4000, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "raw (" << c.x << ", " << c.y << ")");
    Stick(c.x, c.y);
    Frame();
    const PadStick s = pads().GetStick(0, false);
    EXPECT_NEAR(s.x, c.readX, 1e-5);
    EXPECT_NEAR(s.y, c.readY, 1e-5);
  }
}

TEST_F(GamepadTest, AHatHeld600MsGivesACodeAtThePressNoneUntil500MsThenOneEvery25Ms) {
  // A dialog depth of 1 selects the menu mapping.
  gPadScreens.dialogDepth = 1;  // the menu mapping
  std::vector<int> times;
  Press({PAD_HAT_UP});
  for (int t = 0; t <= 600; t += 5) {
    // The first frame takes no time, so the press lands at t = 0.
    if (Frame(t == 0 ? 0 : 5) == PAD_CODE_UP) times.push_back(t);
  }
  EXPECT_EQ(times, (std::vector<int>{0, 500, 525, 550, 575, 600}));
  EXPECT_TRUE(TBEvents.current.modifiers & TBMOD_GAMEPAD);
}

TEST_F(GamepadTest, TheMenuMappingLeavesAListUpOnItsFirstRowAndDownOnItsLast) {
  gPadScreens.dialogDepth = 1;
  TBIListBox list(nullptr, TBITYPE_LIST, nullptr);
  list.id = 4321;
  ASSERT_EQ(TBAddHotspot(&list), 1);
  const uint32_t savedFocus = TBHotspots.focusId;
  TBHotspots.focusId = list.id;
  list.count = 5;
  // The hat leaves the list only past its ends: up on row 0 gives the leave code with Shift, down
  // on row 4 of 5 gives it without; inside the list the hat moves as usual.
  const struct {
    int selection, hat;
    int32_t code;
    bool shift;
  } cases[] = {{0, PAD_HAT_UP, PAD_CODE_LEAVE_LIST, true},  {4, PAD_HAT_DOWN, PAD_CODE_LEAVE_LIST, false},
               {2, PAD_HAT_UP, PAD_CODE_UP, false},          {0, PAD_HAT_DOWN, PAD_CODE_DOWN, false},
               {4, PAD_HAT_UP, PAD_CODE_UP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.selection << " hat " << c.hat);
    list.selection = c.selection;
    Press({c.hat});
    EXPECT_EQ(Frame(), c.code);
    EXPECT_EQ((TBEvents.current.modifiers & TBMOD_SHIFT) != 0, c.shift);
    Press({});
    Frame();
  }
  TBHotspots.focusId = savedFocus;
  TBRemoveHotspots(list.id, 0);
}

TEST_F(GamepadTest, TheMenuMappingGivesEscapeForButtons8And5And4AndButton6IsTheLeftButton) {
  gPadScreens.dialogDepth = 1;
  for (int b : {8, 5, 4}) EXPECT_EQ(Tap({b}), PAD_CODE_ESCAPE) << "button " << b;
  Press({6});
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
  // The first frame of button 6 gives a press of the left button; the next frame turns it into a
  // hold.
  EXPECT_EQ(TBEvents.pending.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_PRESSED | TBBUTTON_GAMEPAD);
  Frame();
  EXPECT_EQ(TBEvents.pending.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_HELD | TBBUTTON_GAMEPAD);
}

TEST_F(GamepadTest, TheIdleAndWheelMappingsGiveTheirKeys) {
  static std::vector<int32_t> steered;
  steered.clear();
  // A lambda without captures converts to the function pointer; the vector is static so it can
  // still record the directions.
  pads().steerBoat = [](int32_t direction) { steered.push_back(direction); };
  // Idle and at the wheel share most buttons; idle sends hat up to steerBoat instead of a code,
  // and button 6 casts only when idle.
  const struct {
    int32_t action;
    int button;
    int32_t code;
  } cases[] = {
      {FISHERMAN_IDLE, 6, PAD_CODE_CAST},    {FISHERMAN_IDLE, 9, PAD_CODE_M},      {FISHERMAN_IDLE, 7, PAD_CODE_X},
      {FISHERMAN_IDLE, 8, PAD_CODE_ESCAPE},  {FISHERMAN_IDLE, 10, PAD_CODE_N},     {FISHERMAN_IDLE, 12, PAD_CODE_I},
      {FISHERMAN_IDLE, 11, PAD_CODE_F},      {FISHERMAN_IDLE, 13, PAD_CODE_T},     {FISHERMAN_IDLE, 5, PAD_CODE_NONE},
      {FISHERMAN_IDLE, PAD_HAT_UP, PAD_CODE_NONE},  // steers the boat instead
      {FISHERMAN_AT_WHEEL, PAD_HAT_UP, PAD_CODE_UP}, {FISHERMAN_AT_WHEEL, PAD_HAT_LEFT, PAD_CODE_LEFT},
      {FISHERMAN_AT_WHEEL, 9, PAD_CODE_M},   {FISHERMAN_AT_WHEEL, 7, PAD_CODE_X},  {FISHERMAN_AT_WHEEL, 8, PAD_CODE_ESCAPE},
      {FISHERMAN_AT_WHEEL, 10, PAD_CODE_N},  {FISHERMAN_AT_WHEEL, 12, PAD_CODE_I}, {FISHERMAN_AT_WHEEL, 11, PAD_CODE_F},
      {FISHERMAN_AT_WHEEL, 13, PAD_CODE_T},  {FISHERMAN_AT_WHEEL, 6, PAD_CODE_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << " button " << c.button);
    angler.action = c.action;
    EXPECT_EQ(Tap({c.button}), c.code);
  }
  EXPECT_EQ(steered, std::vector<int32_t>{PAD_CODE_UP});
  pads().steerBoat = nullptr;
  // X also clicks the right button.
  angler.action = FISHERMAN_IDLE;
  Press({7});
  Frame();
  // In the idle mapping button 7 gives X and presses the right button too.
  EXPECT_EQ(TBEvents.pending.buttons[TBBUTTON_RIGHT], TBBUTTON_PRESSED | TBBUTTON_GAMEPAD);
}

TEST_F(GamepadTest, TheLureMappingStepsTheReelSpeedDigitWithinOneToNine) {
  angler.action = FISHERMAN_RETRIEVING;
  // In these cases the current digit is speed / 0.125 - 1: 0.75 is 5, so button 10 gives 6 and
  // button 12 gives 4; at 9 (1.25) and at 1 (0.25) the step past the edge gives nothing.
  const struct {
    float speed;
    int button;
    int32_t code;
  } cases[] = {{0.75f, 10, PAD_CODE_DIGIT + 6}, {0.75f, 12, PAD_CODE_DIGIT + 4}, {1.125f, 10, PAD_CODE_DIGIT + 9},
               {1.25f, 10, PAD_CODE_NONE},       {0.25f, 12, PAD_CODE_NONE},       {0.375f, 12, PAD_CODE_DIGIT + 1},
               {0.25f, 10, PAD_CODE_DIGIT + 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " button " << c.button);
    pole.reelSpeed = c.speed;
    EXPECT_EQ(Tap({c.button}), c.code);
  }
}

TEST_F(GamepadTest, TheLureMappingReelsTogglesTheControlOptionAndGivesItsKeys) {
  for (int32_t action : {FISHERMAN_CAST_FLYING, FISHERMAN_LURE_OUT, FISHERMAN_RETRIEVING, FISHERMAN_FIGHTING}) {
    SCOPED_TRACE(action);
    angler.action = action;
    EXPECT_EQ(Tap({11}), PAD_CODE_PLUS);
    EXPECT_EQ(Tap({13}), PAD_CODE_MINUS);
    EXPECT_EQ(Tap({PAD_HAT_DOWN}), PAD_CODE_DOWN);
    for (int b : {8, 5, 4}) EXPECT_EQ(Tap({b}), PAD_CODE_ESCAPE);
  }
  // Button 9 in the lure mapping gives no code but flips the option the pad's controlOption
  // pointer reaches.
  controlOption = 1;
  EXPECT_EQ(Tap({9}), PAD_CODE_NONE);
  EXPECT_EQ(controlOption, 0);
  Tap({9});
  EXPECT_EQ(controlOption, 1);
  // Button 6 held keeps the left button held and maps nothing else.
  Press({6, 11});
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
  EXPECT_EQ(TBEvents.pending.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_HELD | TBBUTTON_GAMEPAD);
  Press({});
  Frame();
  Press({7, 11});
  // With 7 held, the right button is pressed and 11 is again ignored.
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
  EXPECT_EQ(TBEvents.pending.buttons[TBBUTTON_RIGHT], TBBUTTON_DOWN | TBBUTTON_PRESSED | TBBUTTON_GAMEPAD);
}

TEST_F(GamepadTest, AStickPinnedInTheCornerShowsTheMessageAfter10SInPlayAnd2SInAMenu) {
  // The countdown for a stick pinned in the corner is 10 s in play and 2 s in a menu.
  const struct {
    bool menu;
    int seconds;
  } cases[] = {{false, 10}, {true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu ? "menu" : "play");
    gPadScreens.dialogDepth = c.menu ? 1 : 0;
    gPadScreens.dialogs.clear();
    gPadScreens.dialogPinsStick = 0;  // centred again when the message is answered
    angler.action = FISHERMAN_LURE_OUT;
    Stick(0, 0);
    // A centred frame first, so the countdown starts from the pinned frame.
    Frame();
    Stick(32767, 32767);
    int elapsed = 0;
    // 100 ms frames up to 20 s, so elapsed tells which frame first showed the message.
    while (gPadScreens.dialogs.empty() && elapsed < 20000) {
      Frame(100);
      elapsed += 100;
    }
    EXPECT_EQ(elapsed, c.seconds * 1000) << "the frame the countdown runs out";
    ASSERT_EQ(gPadScreens.dialogs.size(), 1u);
    EXPECT_EQ(gPadScreens.dialogs[0], kPadLostMessage);
    // The dialog centred the stick, so the pad stays selected and the profile keeps it.
    EXPECT_EQ(pads().selected, 1) << "centred after the message: the pad stays";
    EXPECT_EQ(profilePad, 1);
  }
}

TEST_F(GamepadTest, AnUnpluggedPadStillPinnedAfterTheMessageGivesWayToTheMouse) {
  angler.action = FISHERMAN_LURE_OUT;
  Frame();
  // dialogPinsStick 1 leaves the stick pinned after the message.
  gPadDevice->unplugged = true;  // reads full deflection
  gPadScreens.dialogPinsStick = 1;
  for (int i = 0; i < 120 && gPadScreens.dialogs.empty(); ++i) Frame(100);
  ASSERT_EQ(gPadScreens.dialogs.size(), 1u);
  // Still pinned after the message, the pad gives way: the mouse is selected and the profile's
  // choice becomes 0.
  EXPECT_EQ(pads().selected, 0);
  EXPECT_EQ(profilePad, 0);
  // The mouse maps nothing.
  gPadDevice->unplugged = false;
  Press({11});
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
}

TEST_F(GamepadTest, WithTheMouseSelectedNothingIsMapped) {
  ASSERT_TRUE(pads().Select(0));
  for (int32_t action : {FISHERMAN_IDLE, FISHERMAN_AT_WHEEL, FISHERMAN_LURE_OUT}) {
    angler.action = action;
    for (int b = 0; b < 16; ++b) EXPECT_EQ(Tap({b}), PAD_CODE_NONE) << "action " << action << " button " << b;
  }
  gPadScreens.dialogDepth = 1;
  Stick(32767, 0);
  EXPECT_EQ(Frame(), PAD_CODE_NONE);
  // No code and no stick movement was counted, so no pad use was recorded.
  EXPECT_EQ(app.lastGamePadUse, 0u);
}

TEST_F(GamepadTest, PadUseIsRecordedForACodeAndForAStickOffCentreButNotForAnIdlePad) {
  angler.action = FISHERMAN_LURE_OUT;
  Frame();
  EXPECT_EQ(app.lastGamePadUse, 0u);
  Press({11});
  Frame();
  const uint32_t first = app.lastGamePadUse;
  // A code records the current time as the last pad use.
  EXPECT_EQ(first, TBSystem::GetTime());
  Press({});
  Frame(1000);
  EXPECT_EQ(app.lastGamePadUse, first) << "an idle pad is no use";
  Stick(3000, 0);  // inside the dead zone reads centred
  Frame(1000);
  EXPECT_EQ(app.lastGamePadUse, first);
  Stick(9000, 0);
  Frame(1000);
  EXPECT_EQ(app.lastGamePadUse, TBSystem::GetTime());
}

// A bare scene whose camera (no engine) the marker's projection reads.
class PadScene : public Scene {};

// Start-up connects the pads to the current angler: a lost stick clears the profile's pad choice,
// button 9 with the lure out toggles the profile's control option and X jumps the pointer to the
// marker while it is shown.
TEST_F(GamepadTest, ConnectedToTheAnglerThePadsReachItsProfileAndMarker) {
  const int32_t savedPad = ThePlayer.gamePad;
  const int32_t savedOption = ThePlayer.controlOption;
  ThePlayer.gamePad = 1;
  ThePlayer.controlOption = 1;
  // The pointers are cleared so the values seen later must come from ConnectGamepadToAngler.
  pads().profilePad = nullptr;
  pads().controlOption = nullptr;
  ConnectGamepadToAngler(pads());
  ASSERT_EQ(CurrentScene, nullptr);
  auto scene = std::make_unique<PadScene>();
  Camera camera{0, 0, 0, false};
  scene->camera = &camera;
  camera.position = {0.0f, 3.0f, 0.0f};
  camera.rotation = {30.0f, 0.0f, 0.0f};

  // On the camera's axis, 20 ahead on the water: the middle of the 640 x 480 screen.
  angler.action = FISHERMAN_IDLE;
  // Pitched 30 degrees from height 3, the camera's axis meets y = 3 - tan 30 x 20 at 20 ahead, the
  // screen's middle.
  marker.position = {0.0f, 3.0f - std::tan(30.0f * 3.14159265f / 180.0f) * 20.0f, 20.0f};
  marker.shown = true;
  mouse.moves.clear();
  EXPECT_EQ(Tap({7}), PAD_CODE_X);
  EXPECT_EQ(mouse.moves, (std::vector<std::pair<int, int>>{{320, 240}}));
  marker.shown = false;
  mouse.moves.clear();
  EXPECT_EQ(Tap({7}), PAD_CODE_X);
  EXPECT_TRUE(mouse.moves.empty()) << "a hidden marker is no place to jump to";

  angler.action = FISHERMAN_LURE_OUT;
  Tap({9});
  EXPECT_EQ(ThePlayer.controlOption, 0);
  Tap({9});
  EXPECT_EQ(ThePlayer.controlOption, 1);

  Frame();
  gPadDevice->unplugged = true;  // reads full deflection
  gPadScreens.dialogPinsStick = 1;
  // The same pinned-stick path as above, but here the cleared pad choice must reach the profile.
  for (int i = 0; i < 120 && gPadScreens.dialogs.empty(); ++i) Frame(100);
  ASSERT_EQ(gPadScreens.dialogs.size(), 1u);
  EXPECT_EQ(ThePlayer.gamePad, 0) << "the profile's pad choice is cleared";

  // The scene's camera pointer is cleared before the scene goes, since the camera is a local of
  // the test.
  scene->camera = nullptr;
  scene.reset();
  // markerOnScreen was set by the connection and points into state this test owns, so it is
  // cleared before the test ends.
  pads().markerOnScreen = nullptr;
  ThePlayer.gamePad = savedPad;
  ThePlayer.controlOption = savedOption;
}

// The stick holds the rod out (45 degrees aside, 30 up or down at full deflection); let go, the rod
// comes back to the middle and the mouse has it again.
TEST_F(GamepadTest, TheStickTurnsTheRodAndLettingGoBringsItBackToTheMiddle) {
  angler.action = FISHERMAN_LURE_OUT;
  // Cleared so the stick must set it when pushed and clear it again once let go.
  FishermanStickActive = false;
  // Full deflection gives 45 degrees aside or 30 up or down; a partial one scales it, -16384
  // giving -45 x 10384 / 22768.
  const struct {
    int x, y;
    float yaw, pitch;
  } steps[] = {{32767, 0, 45.0f, 0.0f}, {0, 0, 0.0f, 0.0f}, {0, -32768, 0.0f, 30.0f},
               {-16384, 0, -45.0f * 10384.0f / 22768.0f, 0.0f}, {0, 0, 0.0f, 0.0f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "stick (" << step.x << ", " << step.y << ")");
    Stick(step.x, step.y);
    Frame();
    // UpdateReel applies the stick read by the frame to the rod offsets.
    angler.UpdateReel(0.02f);
    EXPECT_NEAR(angler.rodYawOffset, step.yaw, 1e-3f);
    EXPECT_NEAR(angler.rodPitchOffset, step.pitch, 1e-3f);
  }
  EXPECT_FALSE(FishermanStickActive) << "the mouse has the rod";
  angler.action = FISHERMAN_IDLE;
}

TEST_F(GamepadTest, InAMenuWithThePointerWidgetTheStickMovesThePointerInsideTheWindow) {
  gPadScreens.dialogDepth = 1;
  TBHotspot pointer(0, 0, 10, 10, kPadPointerWidget);
  ASSERT_EQ(TBAddHotspot(&pointer), 1);
  // Each frame starts from the pointer at (0, 0): the test clears the input state.
  Stick(16000, 0);  // below half way (0.439): no direction, 0.2 pixels a millisecond
  Frame(100);       // 8.8 pixels
  Frame(5);         // a time base of at least 10 ms: 0.9 pixels, no move
  Stick(-16000, 0);
  Frame(100);       // left of the window's edge: held inside it
  TBRemoveHotspots(kPadPointerWidget, 0);
  EXPECT_EQ(mouse.moves, (std::vector<std::pair<int, int>>{{8, 0}, {0, 0}}));
}

}  // namespace
