// The lake of the trip: its description and the state of the fishing day (the game clock, the
// lighting, season, weather and temperatures). One exists while a lake scene is loaded.
// Least form: the clock and temperatures the play loop reads and sets; the lake file comes with
// the lake description's own work.
#pragma once

#include <cstdint>

class Lake {
 public:
  // The game clock's elapsed milliseconds of the day; restarts the clock's timer.
  void SetElapsedTime(uint32_t milliseconds);
  // The current hour of the fishing day.
  int32_t GetCurrentHour() const { return hour; }

  int16_t airTemperature = 0;
  int16_t waterTemperature = 0;
  int16_t baseWaterTemperature = 0;
  uint32_t gameMilliseconds = 0;
  int32_t hour = 7;
  int32_t startHour = 6;
  int32_t endHour = 18;
  float waterLevel = 0.0f;     // height of the water surface
  float groundHeight = -1e6f;  // the stand-in terrain's height everywhere, until the terrain lands
};

// The terrain's height under (x, z); far below everything without a lake.
float GetTerrainHeight(float x, float z);

// The current lake, null outside a trip.
extern Lake* TheLake;
