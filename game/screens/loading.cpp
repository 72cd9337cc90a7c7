#include "game/screens/loading.h"

#include "game/world/lakescene.h"
#include "game/world/standins.h"
#include "game/world/tripconditions.h"

// The loading screen's least form: the trip's lake replaces the scene at once.
void ShowLoading() {
  NoteStandIn("ShowLoading %s", TheTripConditions.lakeName);
  delete CurrentScene;
  new LakeScene(false);
}
