// The least stand-ins of the game (the screens, online play, the later parts of the lake world and
// the simulation) note their calls here, in order, while a test records them. Each stand-in goes
// when the work that builds its subsystem replaces it in place, and its notes with it.
#pragma once

#include <string>
#include <vector>

struct StandInRecord {
  bool on = false;                 // off: nothing is noted
  std::vector<std::string> calls;  // "ClearLivewell", "Boat::Update 0" ...
};

extern StandInRecord StandIns;

// Notes a call, printf-style, while recording is on.
void NoteStandIn(const char* format, ...) __attribute__((format(printf, 1, 2)));
