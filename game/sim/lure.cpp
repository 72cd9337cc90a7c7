#include "game/sim/lure.h"

#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/standins.h"

void Lure::Reset() { NoteStandIn("Lure::Reset"); }

void Lure::Update(float dt) { NoteStandIn("Lure::Update %g", dt); }

void CreateLure() {
  NoteStandIn("CreateLure");
  delete ThePlayer.lure;
  ThePlayer.lure = new Lure;
  if (Screens.UpdateLureIcon != nullptr) Screens.UpdateLureIcon();
}
