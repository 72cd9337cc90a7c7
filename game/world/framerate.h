// The frame-rate overlay: 128 x 32 pixels at the screen's top-left corner, shown when "FPS" of
// section "Game" is not 0 (read at the first draw). Each draw measures the time since the previous
// one with the performance counter, keeps the last 100 rates and writes "%s%6.2f fps" into itself:
// the latest rate, or with "FPS" 1 the mean of the kept ones behind a "~". A counter that did not
// move keeps the previous rate. With "FPS" 0 it neither measures nor draws.
#pragma once

#include <cstdint>

#include "game/world/facetbuffer.h"
#include "toolbox/tbarray.h"

class TBFont;

class FrameRateBuffer : public FacetBuffer {
 public:
  FrameRateBuffer();
  ~FrameRateBuffer() override;

  void Draw() override;
  // Each draw of the shown counter measures anew; with "FPS" 0 it draws nothing (its tiles are
  // never uploaded). Before its first draw the setting is unread and the counter counts as on.
  bool DrawsAnew() const override { return Shows(); }
  bool Shows() const override { return visible && setting != 0; }
  // The text of the rate shown now.
  const char* Text() const { return text_; }

  int32_t setting = -1;        // "FPS"; -1 until read
  bool average = false;        // "FPS" 1
  int64_t previousReading = 0; // of the performance counter; 0 before the first draw
  float rate = 0.0f;           // the latest rate
  TBArray<float> history{0, 5};

 private:
  TBFont* font_ = nullptr;
  char text_[32] = {};
};

// Makes the overlay, once at start-up.
FrameRateBuffer* CreateFrameRateBuffer();
