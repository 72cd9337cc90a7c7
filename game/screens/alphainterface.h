// The translucent layer: while a dialog is open the screens below it are dimmed by one shared
// buffer of half-transparent black that lies in the list of drawn buffers just below the dialog.
// Nested dialogs move the same layer up and back down through a stack of priorities; the pop at
// the first level deletes it. The layer and the stack live in TheScreens (globals.h).
#pragma once

#include <cstdint>

#include "game/world/facetbuffer.h"

class ProgInterface;

// 804 x 604 pixels of black at alpha 128, in tiles of 64 x 64.
class AlphaInterface : public FacetBuffer {
 public:
  static constexpr int32_t kWidth = 804;
  static constexpr int32_t kHeight = 604;
  static constexpr int32_t kTile = 64;

  explicit AlphaInterface(int32_t priority);
};

// With no layer: makes it at the priority; otherwise saves its priority and moves it there.
void PushAlphaInterface(int32_t priority);
// 50 below the screen's buffer, for a screen with a buffer; nothing otherwise.
void PushAlphaUnder(ProgInterface* screen);
// Moves the layer back to the last saved priority, or deletes it when none is saved; nothing
// without a layer.
void PopAlphaInterface();
// Pushes not yet popped: 0 without a layer.
int32_t AlphaLevels();
