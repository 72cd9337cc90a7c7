#include "game/screens/alphainterface.h"

#include "game/world/standins.h"

std::vector<int32_t> AlphaDepths;

void PushAlphaInterface(int32_t depth) {
  NoteStandIn("PushAlphaInterface %d", depth);
  AlphaDepths.push_back(depth);
}

void PopAlphaInterface() {
  NoteStandIn("PopAlphaInterface");
  if (!AlphaDepths.empty()) AlphaDepths.pop_back();
}
