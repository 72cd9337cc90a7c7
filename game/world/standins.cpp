/*
 * Records each noted call as formatted text, truncated to 511 characters, while recording is on.
 */
#include "game/world/standins.h"

#include <cstdarg>
#include <cstdio>

StandInRecord StandIns;

void NoteStandIn(const char* format, ...) {
  if (!StandIns.on) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  StandIns.calls.emplace_back(text);
}
