// The strike effects: the indicator kept in front of the camera while a fish is on, and the
// strike-strength effects of the hook set.
#include "game/sim/fish.h"
#include "game/world/transient.h"

TransientObject* CreateStrikeEffect(const char*) { return nullptr; }
void ShowStrikeIndicator() {}
void UpdateStrikeIndicator() {}
void RemoveStrikeIndicator() {}
