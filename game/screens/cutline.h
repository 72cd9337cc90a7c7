// Two small modal dialogs of play: the cut-line question and the end-of-day fade.
//   CutLine ("CutLine.tbv", "CutLine.tbi"): 32002 Yes, 32003 No, 32005 the box for not asking
//   again (the answer is then kept in the angler).
//   FadeScreen ("Fading.tbi"): 32900 the caption, drawn over a FadingBuffer of black whose alpha
//   follows the caption's: in over 1000 ms, held 250 ms, the second caption held 375 ms, out over
//   1000 ms, then the screen closes.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"
#include "game/world/facetbuffer.h"
#include "toolbox/tbtimer.h"

enum : uint32_t {
  CUTLINE_YES = 32002,
  CUTLINE_NO = 32003,
  CUTLINE_DONT_ASK = 32005,
  FADE_CAPTION = 32900,
};

class CutLine : public DialogInterface {
 public:
  // Mounts "CutLine.tbv" and runs "CutLine.tbi".
  CutLine();
  // The dialog show, centred on the 800 x 600 display.
  void Show(uint32_t flags) override;
  // Yes closes with 1, No with 0; with 32005 ticked the answer is kept in the angler first.
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

// The stored answer when there is one; otherwise the question: whether the player said yes. The
// rod's retrieve value is held while the question shows.
bool RunCutLine();

// 800 x 600 of black at an alpha 0 to 255, colour only, its textures in 64 x 64 tiles.
class FadingBuffer : public FacetBuffer {
 public:
  static constexpr int32_t kWidth = 800;
  static constexpr int32_t kHeight = 600;
  static constexpr int32_t kTile = 64;
  static constexpr int32_t kFirstAlpha = 4;

  // At the draw priority.
  explicit FadingBuffer(int32_t priority);
  // A new alpha makes the colour black at that alpha and rebuilds the textures; the same alpha
  // again does nothing.
  void SetAlpha(int32_t to);

  int32_t alpha = kFirstAlpha;
  int32_t rebuilds = 0;  // texture rebuilds so far
};

// The fade's states in order.
enum FadeState : int32_t {
  FADE_IN = 0,       // the caption and the black come up over 1000 ms
  FADE_HOLD = 1,     // 250 ms, then the second caption
  FADE_SECOND = 2,   // 375 ms
  FADE_OUT = 3,      // both go over 1000 ms
  FADE_DONE = 4,     // the caption clicks and the screen closes
};

class FadeScreen : public DialogInterface {
 public:
  static constexpr uint32_t kFadeMs = 1000;
  static constexpr uint32_t kHoldMs = 250;
  static constexpr uint32_t kSecondMs = 375;

  // Names itself the open fade screen and runs "Fading.tbi".
  FadeScreen();
  ~FadeScreen() override;

  // The dialog show without the translucent layer; the fading buffer 5 under the screen; the
  // caption's hooks; the first caption; the screen's opacity 0.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // Keeps the saved result; no translucent layer to pop.
  void Close(int32_t result) override;
  // One frame of the fade; the result bits for the caption's event (a click in FADE_DONE).
  uint32_t Step();

  FadingBuffer* fading = nullptr;
  int32_t state = FADE_IN;
  TBTimer timer;

 private:
  // The black's alpha, the screen's opacity and the caption's colour at the fraction 0 to 1.
  void SetLevel(float f);
  void Enter(int32_t next);
  static void DrawCaption(TBHotspot* hotspot);
  static uint32_t CaptionEvent(TBHotspot* hotspot, uint32_t event);
};

void RunFadeScreen();
