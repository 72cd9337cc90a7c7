// The depth sounder: a popup ("DepthSounder.tbv", "DepthSounder.tbi") with a scrolling sonar
// picture of the water under the boat, its depth scale, fish icons and a fish alarm. Widgets:
// 22001 on/off, 22002 the alarm lamp ("DSRedDot.tbb": 0 lit, 1 dark), 22004 the sonar picture,
// 22005 the scale, whose rectangle is the graph. "DSFish.tbb": large, medium, small fish of the
// target species, then the same for other species. The scale's labels use "SounderScale.tbf" of
// the volume.
#pragma once

#include <cstdint>
#include <vector>

#include "game/screens/proginterface.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbtimer.h"

class Structure;
class TBBitmapTable;
class TBFont;

enum : uint32_t { SOUNDER_BUTTON = 22001, SOUNDER_LAMP = 22002, SOUNDER_PICTURE = 22004, SOUNDER_SCALE = 22005 };

constexpr int32_t SOUNDER_LEAST_RANGE = 10;   // feet
constexpr uint32_t SOUNDER_COLUMN_MS = 25;
constexpr int32_t SOUNDER_FISH_REST = 75;      // columns before a fish shows again
constexpr int32_t SOUNDER_FISH_EVERY = 10;     // columns between two fish walks
constexpr uint32_t SOUNDER_BEEP_MS = 5000;
constexpr int32_t SOUNDER_SOUND_ALARM = 3106;
constexpr int32_t SOUNDER_MARGIN = 2;
constexpr const char* SOUNDER_FONT = "SounderScale.tbf";
// Echoes: the objects and fish within this squared horizontal distance of the boat.
constexpr float SOUNDER_ECHO_RANGE2 = 18.590126f;
// The object flags of a fish-like echo (any of them).
constexpr uint32_t SOUNDER_FISH_LIKE_FLAGS = 0x20006;

// What an echo is, and the share of its band's pixels drawn (percent).
enum SounderEchoKind : int32_t { SOUNDER_ECHO_STRUCTURE, SOUNDER_ECHO_FISH, SOUNDER_ECHO_OTHER, SOUNDER_ECHO_KINDS };
constexpr int32_t SOUNDER_ECHO_PERCENT[SOUNDER_ECHO_KINDS] = {60, 30, 20};
constexpr TBColor SOUNDER_ECHO_COLOUR[SOUNDER_ECHO_KINDS] = {{150, 200, 120, 255}, {230, 120, 60, 255}, {110, 170, 220, 255}};

class DepthSounder : public PopupInterface {
 public:
  // Mounts "DepthSounder.tbv" and loads its layout in a private buffer, hidden.
  DepthSounder();
  ~DepthSounder() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // One sonar column at the depth in feet (the draw hook's step without its pacing).
  void DrawColumn(float depthFeet);
  // The nearest fixed object, fish-like object and other object or fish in reach of the boat, each
  // a band of random pixels at its depth in the newest column, above the bottom's row.
  void DrawEchoes(int32_t bottomRow);
  // Every tenth column: the fish near the boat as icons.
  void ShowFish(float depthFeet);
  // The scale's labels over the picture, keeping the pixels they cover; the column's scroll puts
  // those back first, so the labels stand still while the sonar moves under them.
  void DrawScale();
  void EraseScale();

  TBBitmapTable* fishIcons = nullptr;  // "DSFish.tbb", null when missing
  TBBitmapTable* alarmLamp = nullptr;  // "DSRedDot.tbb", null when missing
  TBFont* scaleFont = nullptr;         // SOUNDER_FONT, null when missing
  TBRect graph{};
  TBRect underScale{};                  // the labels' strip, with the pixels below them
  std::vector<uint32_t> underPixels;
  int32_t range = SOUNDER_LEAST_RANGE;
  bool rescale = true;
  uint8_t lineColour[4] = {250, 0, 0, 255};
  // The nearest echoes of the last column (null: none in reach).
  Structure* lastFish = nullptr;
  Structure* lastStructure = nullptr;
  Structure* lastOther = nullptr;
  int32_t column = 0;
  int32_t alarm = 0;  // 1 target species shown, -1 another, 0 none
  TBTimer beepTimer;
  TBTimer columnTimer;
  bool visible = false;
  bool loaded = false;
};

// The range after a depth: halved (not below 10 feet) under 0.45 of it, doubled above 0.95 of it;
// true when it changed.
bool SounderAutoRange(float depthFeet, int32_t* range);
// The graph's row of a depth in feet.
int32_t SounderBottomRow(const TBRect& graph, int32_t range, float depthFeet);
// The icon frame of a fish: 0 at 10 lb or more, 1 from 5 lb, 2 below; 3 more for a fish not of the
// tournament's species.
int32_t SounderIconFrame(float weight, bool otherSpecies);

extern DepthSounder* TheDepthSounder;

// Creates the sounder when absent, hidden.
void ShowDepthSounder();
// Flips the player's choice and shows or hides the picture.
void ToggleDepthSounder();
void CloseDepthSounder();
bool IsDepthSounderOpen();
// Open and showing a fish.
bool IsDepthSounderAlarmOn();
