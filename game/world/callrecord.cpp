/*
 * Defines the shared call record and formats each noted call into a bounded buffer before
 * appending it.
 */
#include "game/world/callrecord.h"

#include <cstdarg>
#include <cstdio>

CallRecord CallLog;

void NoteCall(const char* format, ...) {
  if (!CallLog.on) return;
  // Longer text is cut to 511 characters and stays terminated.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CallLog.calls.emplace_back(text);
}
