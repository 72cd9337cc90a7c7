// The credits: a modal dialog over the bare screen ("Credits.tbv", "Credits.tbi"), opened from the
// maker's title screen. 8800 is the credit window (a click closes it); the items 8801, 8802 ...
// are its pages, each drawn once on an opaque black ground into a sheet of pages and then hidden
// (the window hides the screen under it once faded in). The window shows the
// sheet through a grid of 4 x 5 tiles: after a fade-in of 1500 ms, every 5000 ms a transition of
// 128 steps slides each tile's source straight to its place on the next page (the last page is
// followed by the first), the tiles starting one after another along the diagonals.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbtimer.h"

enum : uint32_t {
  CREDITS_WINDOW = 8800,
  CREDITS_FIRST_ITEM = 8801,
};

// One tile of the credit window.
struct CreditTile {
  TBRect rect;         // in the window
  int32_t fromX, fromY;      // source in the sheet when the transition began
  int32_t currentX, currentY;
  int32_t targetX, targetY;
  uint8_t delay;       // steps the tile waits in a transition (its diagonal x 4)
  uint16_t page;       // the page the tile is on, or on its way to
};

class Credits : public DialogInterface {
 public:
  static constexpr int32_t kColumns = 4;
  static constexpr int32_t kRows = 5;
  static constexpr uint32_t kFadeInMs = 1500;
  static constexpr uint32_t kPageMs = 5000;
  static constexpr int32_t kSteps = 128;
  static constexpr int32_t kDelayStep = 4;

  // Mounts "Credits.tbv" and runs "Credits.tbi".
  Credits();
  ~Credits() override;

  // The dialog show without the translucent layer, the buffer at (-1, -1); the pages drawn into
  // the sheet and the tiles laid on page 0; the window's hooks.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // Keeps the saved result; no translucent layer to pop.
  void Close(int32_t result) override;
  // One frame: the fade-in, the start of a transition, a step of one.
  void Step();

  TBTimer fadeTimer;
  TBTimer pageTimer;
  TBArray<CreditTile> tiles{TBARRAY_ZERO, 20};
  uint32_t firstItem = CREDITS_FIRST_ITEM;
  bool fadedIn = false;
  int32_t step = kSteps;   // steps of the running transition; kSteps when none runs
  int32_t pages = 0;
  int32_t page = 0;        // the page shown, or being slid to
  TBBuffer* sheet = nullptr;
  TBRect window{};

 private:
  void DrawPages();
  void LayTiles();
  static void DrawWindow(TBHotspot* hotspot);
  static uint32_t WindowEvent(TBHotspot* hotspot, uint32_t event);
};

// Runs the credits when "Credits.tbi" is found; nothing otherwise.
void RunCredits();
// The open credits, null when none run.
Credits* OpenCredits();
