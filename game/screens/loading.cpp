#include "game/screens/loading.h"

#include "game/world/standins.h"
#include "game/world/tripconditions.h"

void ShowLoading() { NoteStandIn("ShowLoading %s", TheTripConditions.lakeName); }
