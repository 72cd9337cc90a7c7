/*
 * Keeps the one dimming layer that TheScreens holds. A push either makes the layer or saves its
 * current priority on alphaDepths and moves it. A pop either restores the last saved priority or,
 * with nothing saved, deletes the layer, so pushes and pops must pair.
 */
#include "game/screens/alphainterface.h"

#include "game/screens/globals.h"
#include "game/screens/proginterface.h"
#include "game/world/callrecord.h"

namespace {

constexpr TBColor kDim{0, 0, 0, 128};
constexpr int32_t kUnderScreen = 50;

}  // namespace

AlphaInterface::AlphaInterface(int32_t priority) : FacetBuffer(kWidth, kHeight, kDim) {
  // Without a running engine there are no tiles: the layer still keeps its place in the list.
  CreateTextures(kTile, kTile);
  SetPriority(priority, true);
}

void PushAlphaInterface(int32_t priority) {
  NoteCall("PushAlphaInterface %d", priority);
  ScreenState& s = TheScreens;
  if (s.alphaLayer == nullptr) {
    s.alphaLayer = new AlphaInterface(priority);
    return;
  }
  // Example: a push at 100 and then one at 200 leave alphaDepths holding {100} and the layer at
  // 200; the next pop moves it back to 100, and the pop after that deletes it.
  s.alphaDepths.push_back(s.alphaLayer->priority);
  s.alphaLayer->SetPriority(priority, true);
}

void PushAlphaUnder(ProgInterface* screen) {
  auto* buffer = screen != nullptr ? dynamic_cast<FacetBuffer*>(screen->buffer) : nullptr;
  if (buffer != nullptr) PushAlphaInterface(buffer->priority - kUnderScreen);
}

void PopAlphaInterface() {
  NoteCall("PopAlphaInterface");
  ScreenState& s = TheScreens;
  if (s.alphaLayer == nullptr) return;
  if (s.alphaDepths.empty()) {
    delete s.alphaLayer;
    s.alphaLayer = nullptr;
    return;
  }
  s.alphaLayer->SetPriority(s.alphaDepths.back(), true);
  s.alphaDepths.pop_back();
}

int32_t AlphaLevels() {
  return TheScreens.alphaLayer != nullptr ? static_cast<int32_t>(TheScreens.alphaDepths.size()) + 1 : 0;
}
