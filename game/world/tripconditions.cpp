#include "game/world/tripconditions.h"

#include <cstdio>

TripConditions TheTripConditions;

void TripConditions::SetLake(const char* shortName, const char* displayName) {
  std::snprintf(lakeName, sizeof lakeName, "%s", shortName != nullptr ? shortName : "");
  std::snprintf(lakeDisplayName, sizeof lakeDisplayName, "%s", displayName != nullptr ? displayName : "");
}
