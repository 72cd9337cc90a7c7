#include "toolbox/tbpalette.h"

#include <cstring>

TBPalette::TBPalette() {
  std::memset(remapArea, 0, sizeof remapArea);
  std::memset(colours, 0, sizeof colours);
  remap = RemapAddress();
}

TBPalette::TBPalette(const TBPalette& other) : TBPalette() { Assign(other); }

TBPalette& TBPalette::operator=(const TBPalette& other) {
  if (this != &other) Assign(other);
  return *this;
}

uint16_t* TBPalette::RemapAddress() {
  const uintptr_t start = reinterpret_cast<uintptr_t>(remapArea);
  const uintptr_t aligned = (start + 511) & ~uintptr_t{511};
  return reinterpret_cast<uint16_t*>(remapArea + (aligned - start));
}

void TBPalette::SetColors(const TBColor* source, int32_t first, int32_t count) {
  std::memset(colours, 0, sizeof colours);
  format = TBPF_565;
  remap[256] = 0;  // the colours changed: the next build recomputes the table
  if (source == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t entry = static_cast<int64_t>(first) + i;
    if (entry >= 0 && entry < 256) colours[entry] = source[i];
  }
  BuildRemap(TBPF_565);
}

void TBPalette::Assign(const TBPalette& other) {
  if (this == &other) return;
  std::memcpy(colours, other.colours, sizeof colours);
  format = other.format;
  remap = RemapAddress();
  remap[256] = 0;
  BuildRemap(format);
}

void TBPalette::BuildRemap(int32_t target) {
  remap = RemapAddress();
  if (format == target && remap[256] == static_cast<uint16_t>(target)) return;
  if (TBPixelFormatBytes(target) != 2) return;
  format = target;
  remap[256] = static_cast<uint16_t>(target);
  for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint16_t>(TBColorToPixel(colours[i], target));
}

int32_t TBPalette::FindNearest(const TBColor& c, int32_t first, int32_t count) const {
  if (count <= 0) return 0;
  int32_t best = first;
  uint32_t bestDistance = 0xFFFFFFFFu;
  for (int32_t i = first; i < first + count; ++i) {
    if (i < 0 || i > 255) continue;
    const int32_t er = (118 * (c.r - colours[i].r)) / 100;
    const int32_t eg = (75 * (c.g - colours[i].g)) / 100;
    const int32_t eb = (75 * (c.b - colours[i].b)) / 100;
    const uint32_t distance = static_cast<uint32_t>(er * er + eg * eg + eb * eb);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

bool TBPalette::Equals(const TBPalette& other) const {
  return std::memcmp(colours, other.colours, sizeof colours) == 0;
}
