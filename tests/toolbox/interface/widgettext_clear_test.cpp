// The clear of a see-through widget's box (widgettext.h): the box goes back to pixel value 0 in a
// 32-bit buffer, where any colour fills opaque, and the buffer keeps its colour, pixel value and
// fill flag; nothing outside the box changes.
#include "toolbox/interface/widgettext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"

namespace {

uint32_t WidgetClearPixel(const TBBuffer& b, int32_t x, int32_t y) {
  uint32_t raw = 0;
  std::memcpy(&raw, b.image.pixels + y * b.image.pitch + x * 4, 4);
  return raw;
}

TEST(WidgetTextClear, TheBoxGoesBackToNothingAndTheBufferKeepsItsState) {
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled);
    TBBuffer b(16, 12, TBPF_8888, true);
    b.Clear(0xFF204060);
    if (filled) b.SetFlags(TBBUF_FILLED); else b.ClearFlags(TBBUF_FILLED);
    b.SetColor(TBColor{0, 0, 0, 0});
    const uint32_t blackValue = b.pixelValue;
    EXPECT_EQ(blackValue >> 24, 0xFFu) << "a colour fills opaque: why a clear needs the raw value";
    b.SetColor(TBColor{10, 200, 30, 255});
    const uint32_t value = b.pixelValue;

    TBClearToNothing(b, TBRect{3, 2, 5, 4});
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
        EXPECT_EQ(WidgetClearPixel(b, x, y), inside ? 0u : 0xFF204060u) << x << "," << y;
      }
    EXPECT_EQ(b.pixelValue, value);
    EXPECT_EQ(b.colour.g, 200);
    EXPECT_EQ((b.flags & TBBUF_FILLED) != 0, filled);
  }
}

}  // namespace
