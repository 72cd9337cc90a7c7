// Calls the tests follow in order (the lake scene's steps, the screens' alpha layers, the generic
// dialog) note themselves here while a test records them.
#pragma once

#include <string>
#include <vector>

struct CallRecord {
  bool on = false;                 // off: nothing is noted
  std::vector<std::string> calls;  // "ClearLivewell", "Boat::Update 0" ...
};

extern CallRecord CallLog;

// Notes a call, printf-style, while recording is on.
void NoteCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
