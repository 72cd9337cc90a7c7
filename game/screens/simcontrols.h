// The in-game control bars: the lower bar SimControls ("SimLower.tbi") and the upper bar UpperSim
// ("SimUpper.tbi"), both from "SimControls.tbv", popups that stay open for the whole trip. They
// switch between fishing, driving and fight modes by hiding and showing ranges of ids, and
// HandleSimKeys gives their functions on keys once per play frame.
//
// Lower bar: 50000 held boat keys, 50001-50004 steering and throttle, 50005 the main motor switch
// and 50006 its lamp (frame base + 1 while off), 50101 the depth sounder's door, 50102 the system
// menu, 50103 depth and 50105 water temperature (texts), 50108 the fish alarm lamp, 50201-50209
// the rod: the 9-step retrieve value (50201 down, 50202 up, 50203 the control, 50204 its text) and
// the 5-step level (50205 down, 50206 up, 50207 the control, 50208 its frame, 50209 its text),
// 50300-50304 the livewell summary (50302 the fish count's frame, 50303 pounds, 50304 ounces),
// 50301 the livewell's door, 50401 the tacklebox's.
// Upper bar: 50501 the compass ("SimControlSub1.tbb"), 50502 the lake map's door, 50601 the clock
// (and the lake information's door), 50602 its text. The ids from 50600 up stay shown in every
// mode: the lower bar's 50600 is the area of the current lure's 3D picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/screens/proginterface.h"
#include "game/world/point3f.h"
#include "toolbox/tbtimer.h"

class ModelPreview;
struct World;
class Shape;
class TBBitmapTable;

enum SimControlsMode : int32_t { SIMCONTROLS_FISHING = 0, SIMCONTROLS_DRIVING = 1, SIMCONTROLS_FIGHT = 2 };

enum : uint32_t {
  SIMCONTROLS_FIRST_ID = 50000,
  SIMCONTROLS_LAST_ID = 50602,
  SIM_BOAT_KEYS = 50000,
  SIM_STEER_LEFT = 50001,
  SIM_STEER_RIGHT = 50002,
  SIM_THROTTLE_UP = 50003,
  SIM_THROTTLE_DOWN = 50004,
  SIM_MOTOR = 50005,
  SIM_MOTOR_LAMP = 50006,
  SIM_SOUNDER = 50101,
  SIM_SYSTEM_MENU = 50102,
  SIM_DEPTH = 50103,
  SIM_TEMPERATURE = 50105,
  SIM_FISH_ALARM = 50108,
  SIM_ROD_FIRST = 50200,
  SIM_RETRIEVE_DOWN = 50201,
  SIM_RETRIEVE_UP = 50202,
  SIM_RETRIEVE = 50203,
  SIM_RETRIEVE_TEXT = 50204,
  SIM_LEVEL_DOWN = 50205,
  SIM_LEVEL_UP = 50206,
  SIM_LEVEL = 50207,
  SIM_LEVEL_FRAME = 50208,
  SIM_LEVEL_TEXT = 50209,
  SIM_LIVEWELL_SUMMARY = 50300,
  SIM_LIVEWELL = 50301,
  SIM_LIVEWELL_FRAME = 50302,
  SIM_POUNDS = 50303,
  SIM_OUNCES = 50304,
  SIM_TACKLEBOX_FIRST = 50400,
  SIM_TACKLEBOX = 50401,
  SIM_COMPASS = 50501,
  SIM_LAKE_MAP = 50502,
  SIM_UPPER_KEEP_FIRST = 50600,
  SIM_LURE_VIEW = 50600,
  SIM_CLOCK = 50601,
  SIM_CLOCK_TEXT = 50602,
};

// Sounds of the bars.
enum : int32_t { SIM_SOUND_ALARM = 3106, SIM_SOUND_MOTOR_OFF = 3181, SIM_SOUND_MOTOR_ON = 3185 };

// The event bit of a decreasing click of the 9-step and 5-step controls.
constexpr uint32_t SIM_DECREASE = 0x10000000;
// The push buttons' repeat rate while the bars are shown (repeats a second).
constexpr int SIM_REPEAT_RATE = 40;
// The clock's frame sequences: steady, and the second look of the blinking.
constexpr uint32_t SIM_CLOCK_FRAME = 10;
constexpr uint32_t SIM_CLOCK_BLINK_FRAME = 77;
// Milliseconds between two fish-alarm scans, between two looks of the blinking clock, and the
// time a fish must stay away before it can beep again.
constexpr uint32_t SIM_ALARM_SCAN_MS = 250;
constexpr uint32_t SIM_CLOCK_BLINK_MS = 500;
constexpr uint32_t SIM_ALARM_AWAY_MS = 1000;
// Game hours into the day after which a tournament's clock blinks.
constexpr int32_t SIM_CLOCK_BLINK_HOURS = 7;
// Tournament minutes a day when no online session sets them.
constexpr int32_t SIM_TOURNAMENT_MINUTES = 30;

// A lure's place in front of the preview camera and its angles in degrees.
struct TBLurePos {
  Point3F position;
  Point3F angles;
};
constexpr int SIM_LURE_VIEWS = 26;
extern const TBLurePos TBLurePosTable[SIM_LURE_VIEWS];

class SimControls : public PopupInterface {
 public:
  // Puts the preview lights into the current scene's world, mounts "SimControls.tbv" and loads
  // "SimLower.tbi" with a private buffer.
  SimControls();
  ~SimControls() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // The values last written into the widgets; -1 until the first frame writes them.
  int32_t shownTemperature = -1;
  int32_t shownDepth = -1;
  int32_t shownLevel = -1;
  int32_t shownRetrieve = -1;
  int32_t shownFishCount = -1;
  int32_t shownPounds = -1;
  int32_t shownOunces = -1;
  Shape* lurePicture = nullptr;  // a copy of the current lure's model; owned
  bool fishingBarShown = false;
  // The lure's picture: its own camera and its light pair (grey ambient, white directional, lit
  // only while the picture draws) in the scene's world while lightsInWorld; owned.
  ModelPreview* preview = nullptr;
  bool lightsInWorld = false;
  int32_t mode = SIMCONTROLS_FISHING;
  bool loaded = false;  // the layout loaded

  // Writes the rod's retrieve value into 50204 and its level into 50208 and 50209.
  void ShowRetrieve();
  void ShowLevel();
  // Copies the current lure's model (or its companion's) into the picture.
  void CloneLure();
  // Puts the preview's camera and lights into the current scene's world (once), and takes them
  // out again.
  void AddPreviewLights();
  void TakeOutPreviewLights();
};

class UpperSim : public PopupInterface {
 public:
  // Mounts "SimControls.tbv" and loads "SimUpper.tbi" with a private buffer.
  UpperSim();
  ~UpperSim() override;

  void Show(uint32_t flags) override;
  // Hands the press to the lower bar; 0 without one.
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  int32_t shownClock[2] = {-1, -1};
  TBBitmapTable* compassStrip = nullptr;  // "SimControlSub1.tbb"
  bool loaded = false;
  uint32_t lentTo = 0;  // the lower bar's group, which holds this bar's widgets

 private:
  // Moves this bar's widgets back from the lower bar's group.
  void GiveBackWidgets();
};

// The bars' module state: the bars, the fish alarm's timers and flags, the clock's blinking.
struct SimControlsState {
  SimControls* lower = nullptr;
  UpperSim* upper = nullptr;
  TBTimer alarmScan;
  TBTimer alarmBeep;
  TBTimer clockBlink;
  bool fishDetected = false;
  bool alarmSounded = false;
  int32_t blink = 0;  // 0 off, 1 and 2 the two looks
};
extern SimControlsState TheSimControls;

// Opens the bars for play (the loading screen's end) and the depth sounder, in fishing mode.
void ShowSimControls();
// Deletes both bars, closes the cut-line question and the fight meter.
void CloseSimControls();
// Takes the preview lights (and the lure picture's camera) out of the world before a new lake
// loads; ShowSimControls puts them into the new one.
void RemovePreviewLights();
// The first step of a scene's destruction (the lake's table entry LeaveWorld): the bars' preview
// leaves the world when it is in it, and every other preview in it is detached
// (ModelPreview::LeaveWorld). Nothing of the screens outlives the world it was put into.
void LeaveSceneWorld(World* world);
// The mode; fishing when there is no lower bar.
int32_t GetSimControlsMode();
void SetSimControlsDrivingMode();
void SetSimControlsFightMode();
void SetSimControlsFishingMode();
// Refreshes the lure picture from the current lure's model.
void UpdateLureIcon();
// The in-game keyboard shortcuts, once per play frame; the chat's entry reads the key first.
void HandleSimKeys();
// Whether the lower control bar is open (the arrows then steer the boat).
bool IsSimControlsOpen();

// ---- the rules the bars show, for their hooks and their tests ---------------------------------
// Whether the mode hides the id.
bool SimControlsHides(int32_t mode, uint32_t id);
// The retrieve value's step 1 to 9, and the value of a step.
int32_t RetrieveStep(float value);
float RetrieveForStep(int32_t step);
// "1:05 PM" for 1305: hours above 12 less 12, hour 0 as 0.
void FormatClock(int32_t timeOfDay, char* out, size_t size);
// "M:SS Left" of the minutes a day after the milliseconds, never below "0:00".
void FormatTimeLeft(int32_t minutesPerDay, uint32_t elapsedMs, char* out, size_t size);
// The livewell's weight as whole pounds and whole ounces.
void SplitWeight(float pounds, int32_t* wholePounds, int32_t* ounces);
// The depth shown for water `metres` deep under the boat: 2 + whole feet, never below 0 (the boat
// pushed onto a bank stands over ground above the water).
int32_t DepthReading(float metres);
// The fish alarm's beep rule for one scan: whether it beeps now. A fish in range beeps once; it
// beeps again only after no fish was in range for over SIM_ALARM_AWAY_MS.
bool FishAlarmStep(bool detected);
// The compass strip's shift for a heading in degrees: (1 - h / 360) of the width, h in 0-360.
int32_t CompassShift(float heading, int32_t width);
