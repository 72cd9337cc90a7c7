#include "game/screens/gkart.h"

#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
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

void GKShadeDisabled(TBBuffer& buffer, const TBRect& rect) {
  const uint32_t had = buffer.SetFlags(TBBUF_CHECKER);
  TBColor old{};
  buffer.SetColor(TBColor{0, 0, 0, 255}, &old);
  const uint32_t filled = buffer.SetFlags(TBBUF_FILLED);
  buffer.Fill(rect);
  if (!filled) buffer.ClearFlags(TBBUF_FILLED);
  buffer.SetColor(old);
  if (!had) buffer.ClearFlags(TBBUF_CHECKER);
}
