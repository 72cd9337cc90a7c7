// The running tournament: its days, its field and the standings.
// Least form: the calls the lake world makes; they note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/screens.h"

class Tournament {
 public:
  // Per-frame day step; sets the scene's new-day request at the end of a day.
  void EndOfDay();
  // The target species.
  int32_t GetSpecies() const { return species; }

  int32_t species = 0;
  TournamentStanding standing{};
  bool dayRunning = false;  // the day's fishing runs (online: on the host's lake clock)
  bool dayOver = false;     // the host ended the day at the weigh-in
  int32_t weighInTime = 0;  // hour x 100 + minute, as the lake's time of day
};
