// The conditions of the next or current trip: the chosen lake and the day's season, weather,
// lighting and temperatures. One instance, built before the game starts.
// Least form: the lake's names and the temperatures the play loop copies into the lake at a new
// tournament day; drawing the conditions comes with the lake description's own work.
#pragma once

#include <cstdint>

class TripConditions {
 public:
  // Sets the lake's short and display names (each cut to 29 characters).
  void SetLake(const char* shortName, const char* displayName);

  char lakeName[30] = {};
  char lakeDisplayName[30] = {};
  int32_t airTemperature = 85;
  int32_t waterTemperature = 70;
};

extern TripConditions TheTripConditions;
