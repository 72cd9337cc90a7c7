#include "game/screens/gkart.h"

#include "toolbox/tbassert.h"
#include <algorithm>

#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbstring.h"

bool GKArtTable::Open() {
  if (table_ == nullptr) {
    table_ = TBBitmapTable::Open(name, TBTABLE_LOAD_ALL);
    if (TBAssert(table_ == nullptr, TBFormatTemp(cannotLoad_, name))) return false;
    // Kept even when short: reported once, and its draws ask Frames.
    TBAssert(table_->GetFrameCount() < needed, TBFormatTemp(tooFew_, name));
  }
  return table_->GetFrameCount() >= needed;
}

TBBitmapTable* GKArtTable::Frames(uint32_t first, uint32_t count) const {
  // A table short of what the look needs draws nothing of it.
  if (table_ == nullptr || table_->GetFrameCount() < needed || uint64_t{first} + count > table_->GetFrameCount()) return nullptr;
  return table_;
}

void GKArtTable::FrameSize(uint32_t frame, int32_t* width, int32_t* height) const {
  int32_t w = 0, h = 0;
  if (Frames(frame, 1) != nullptr) table_->GetFrameSize(static_cast<int32_t>(frame), &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void GKArtTable::Release() {
  if (table_ != nullptr) table_->Remove();
  table_ = nullptr;
}

int64_t GKFirstTile(int64_t origin, int64_t from, int64_t step) {
  return from <= origin ? origin : origin + (from - origin) / step * step;
}

TBRect GKClipTo(const TBRect& a, const TBRect& b) {
  const int64_t left = std::max<int64_t>(a.x, b.x), top = std::max<int64_t>(a.y, b.y);
  const int64_t right = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  if (left >= right || top >= bottom) return TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), 0, 0};
  return TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                static_cast<int32_t>(bottom - top)};
}

void GKShadeDisabled(TBBuffer& buffer, const TBRect& rect) {
  // A black tile in the buffer's own format, copied over the rectangle on every other pixel (the
  // checkerboard works for copies of any depth, not for fills); nothing else of the buffer's modes.
  constexpr int32_t kTile = 16;
  const int32_t bytes = buffer.image.bytesPerPixel;
  if (bytes < 1 || bytes > 4) return;
  uint8_t pixels[kTile * kTile * 4] = {};
  const uint32_t black = buffer.image.format == TBPF_8 ? 0u : TBColorToPixel(TBColor{0, 0, 0, 255}, buffer.image.format);
  for (int32_t i = 0; i < kTile * kTile; ++i)
    for (int32_t b = 0; b < bytes; ++b) pixels[i * bytes + b] = static_cast<uint8_t>(black >> (8 * b));
  const TBImageRecord tile{kTile, kTile, bytes, kTile * bytes, pixels, nullptr, buffer.image.format};
  // The tiles are cut to the rectangle.
  const TBRect keep = buffer.clip;
  const TBRect area = GKClipTo(keep, rect);
  if (area.w <= 0 || area.h <= 0) return;
  const uint32_t saved = buffer.flags;
  buffer.flags = (buffer.flags & ~(TBBUF_COLOR_KEY | TBBUF_ONLY_ZERO | TBBUF_REMAP | TBBUF_ALPHA_BLEND)) | TBBUF_CHECKER;
  buffer.clip = area;
  for (int64_t y = area.y; y < int64_t{area.y} + area.h; y += kTile)
    for (int64_t x = area.x; x < int64_t{area.x} + area.w; x += kTile)
      buffer.Blit(&tile, static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
  buffer.clip = keep;
  buffer.flags = saved;
}
