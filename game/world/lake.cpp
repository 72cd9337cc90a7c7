#include "game/world/lake.h"

#include "game/world/standins.h"

Lake* TheLake = nullptr;

void Lake::SetElapsedTime(uint32_t milliseconds) {
  NoteStandIn("Lake::SetElapsedTime %u", milliseconds);
  gameMilliseconds = milliseconds;
}

float GetTerrainHeight(float, float) { return TheLake != nullptr ? TheLake->groundHeight : -1e6f; }
