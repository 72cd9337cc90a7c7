// The palette cache of alpha text in 8-bit buffers: one entry per 565 colour, so that a blended
// colour finds its palette index without a search of the palette.
#include <cstdlib>
#include <cstring>

#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"

namespace {

struct Entry {
  uint8_t filled;
  uint8_t index;
};

constexpr int kEntries = 65536;

Entry* g_cache = nullptr;
bool g_fill = true;
bool g_complete = false;
bool g_haveKept = false;
TBColor g_kept[256];  // the colours the cache was made for

uint32_t Key(uint8_t r, uint8_t g, uint8_t b) { return (r & 0xF8u) << 8 | (g & 0xFCu) << 3 | b >> 3; }

TBColor ColourOf(uint32_t key) {
  const uint32_t r = key >> 11, g = (key >> 5) & 0x3F, b = key & 0x1F;
  return TBColor{static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                 static_cast<uint8_t>(b << 3 | b >> 2), 0};
}

bool Make() {
  if (g_cache == nullptr) g_cache = static_cast<Entry*>(std::calloc(kEntries, sizeof(Entry)));
  return g_cache != nullptr;
}

// Fills every empty entry from the kept colours, leaving out the system's first and last ten.
void Complete(const TBPalette& palette) {
  for (uint32_t key = 0; key < kEntries; ++key) {
    if (g_cache[key].filled) continue;
    g_cache[key] = Entry{1, static_cast<uint8_t>(palette.FindNearest(ColourOf(key), 10, 236))};
  }
  g_complete = true;
}

bool SameColour(const TBColor& a, const TBColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

void TBSetTextPaletteCache(bool enable, bool fill) {
  g_fill = fill;
  if (!enable) {
    std::free(g_cache);
    g_cache = nullptr;
    g_complete = false;
    g_haveKept = false;
    return;
  }
  if (!Make()) return;
  if (fill && g_haveKept && !g_complete) {
    TBPalette kept;
    std::memcpy(kept.colours, g_kept, sizeof g_kept);
    Complete(kept);
  }
}

void TBPrepareTextPaletteCache(const TBPalette& palette) {
  if (!Make()) return;
  if (!g_haveKept || std::memcmp(g_kept, palette.colours, sizeof g_kept) != 0) {
    for (uint32_t key = 0; key < kEntries; ++key) {
      Entry& e = g_cache[key];
      if (e.filled && (!g_haveKept || !SameColour(g_kept[e.index], palette.colours[e.index]))) {
        e.filled = 0;
        g_complete = false;
      }
    }
    std::memcpy(g_kept, palette.colours, sizeof g_kept);
    g_haveKept = true;
  }
  if (g_fill && !g_complete) Complete(palette);
}

uint8_t TBTextPaletteIndex(const TBPalette& palette, uint8_t r, uint8_t g, uint8_t b) {
  const TBColor colour{r, g, b, 0};
  if (g_cache == nullptr) return static_cast<uint8_t>(palette.FindNearest(colour, 0, 256));
  Entry& e = g_cache[Key(r, g, b)];
  if (!e.filled) e = Entry{1, static_cast<uint8_t>(palette.FindNearest(colour, 0, 256))};
  return e.index;
}
