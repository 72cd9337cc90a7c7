#include "game/online/quickmessage.h"

#include "game/world/standins.h"

void ShowQuickMessage(const char* text, uint32_t milliseconds, bool now) {
  NoteStandIn("ShowQuickMessage %s %u %d", text != nullptr ? text : "", milliseconds, now ? 1 : 0);
}

void StepQuickMessages() {}

void ClearQuickMessages() {}
