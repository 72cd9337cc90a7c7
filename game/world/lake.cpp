#include "game/world/lake.h"

#include "game/world/standins.h"

Lake* TheLake = nullptr;

void Lake::SetElapsedTime(uint32_t milliseconds) {
  NoteStandIn("Lake::SetElapsedTime %u", milliseconds);
  gameMilliseconds = milliseconds;
}
