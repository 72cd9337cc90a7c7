// The fight meter: a popup ("FightMeter.tbv", "FightMeter.tbi") shown in fight mode with the line's
// tension, the hooked fish's pull and the drag. Widgets: 24004 the tension bar, 24002 the tension
// marker (frame 0 while a fish is on, 1 otherwise), 24003 the pull band, 24005 the drag indicator
// (one frame per drag step, -4 the last and +4 the first), 24006 a framed decoration.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/tbbuffer.h"

enum : uint32_t { FIGHT_MARKER = 24002, FIGHT_PULL = 24003, FIGHT_BAR = 24004, FIGHT_DRAG = 24005, FIGHT_FRAME = 24006 };

// The tension's share of the bar for the line tension.
constexpr float FIGHT_TENSION_SCALE = 0.0164f;

enum FightState : int32_t { FIGHT_NOT_DRAWN = -1, FIGHT_NO_PULL = 0, FIGHT_PULL_LOW = 1, FIGHT_PULL_HIGH = 2 };

class FightMeter : public PopupInterface {
 public:
  // Mounts "FightMeter.tbv" and loads its layout in a private buffer.
  FightMeter();
  ~FightMeter() override;

  void Show(uint32_t flags) override;
  // The per-frame step: the marker, the pull band and the drag from the rod.
  void Step(float tension, bool hooked, float pull, int32_t drag);

  TBRect pullBand{};
  int32_t state = FIGHT_NOT_DRAWN;
  int32_t pullHomeX = 0, pullHomeY = 0;
  float tension = 0.0f;  // the fraction of the frame
  bool loaded = false;
};

// The marker's x on a bar at barX, barWidth for the tension fraction (left as it rises).
int32_t FightMarkerX(int32_t barX, int32_t barWidth, int32_t markerWidth, float fraction);
// The drag indicator's frame offset for a drag of -4 to +4 and a sequence of `frames`.
int32_t FightDragFrame(int32_t drag, int32_t frames);

extern FightMeter* TheFightMeter;

// The meter, created on the first call.
FightMeter* ShowFightMeter();
void CloseFightMeter();
