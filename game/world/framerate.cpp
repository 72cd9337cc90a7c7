#include "game/world/framerate.h"

#include "game/world/standins.h"

void CreateFrameRateBuffer() { NoteStandIn("CreateFrameRateBuffer"); }
