/*
 * Implements what the text widgets share: colour entries kept as five bytes on file, the text
 * control a widget draws with and the font or bitmap table loaded into it, names stored
 * zero-terminated inside a record, and rectangle clipping and filling that leave the buffer's own
 * settings as they were. TBWidgetFont's flags record what Release must undo: OWNED for a control
 * Set made, HOLDS_FONT and HOLDS_TABLE for what Set loaded into the control. Release removes only
 * what those flags claim, so a control and its contents should come in through Set.
 */
#include "toolbox/interface/widgettext.h"

#include <algorithm>
#include <utility>

#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtextcontrol.h"

bool TBIColour::Read(TBFile& file) {
  uint8_t bytes[5] = {};
  for (uint8_t& v : bytes)
    if (!TBReadU8(file, v)) return false;
  *this = TBIColour{static_cast<uint8_t>(bytes[0] != 0 ? 1 : 0), bytes[1], bytes[2], bytes[3], bytes[4]};
  return true;
}

bool TBIColour::Write(TBFile& file) const {
  return TBWriteU8(file, set) && TBWriteU8(file, r) && TBWriteU8(file, g) && TBWriteU8(file, b) && TBWriteU8(file, a);
}

namespace {

bool EndsWith(const char* name, const char* extension) {
  const uint32_t n = TBStrLen(name), e = TBStrLen(extension);
  // Compares only the last e characters, case-blind; e.g. "Arial.TBF" with ".tbf" gives n 9 and e
  // 4 and compares from offset 5, ".TBF", which matches; a name shorter than the extension never
  // matches.
  return n >= e && TBStrICmp(name + n - e, extension) == 0;
}

}  // namespace

void TBWidgetFont::Release() {
  if (control != nullptr) {
    // A font is removed only when HOLDS_FONT says Set loaded it; a font the owner put into a given
    // control stays.
    if (auto* f = dynamic_cast<TBFontTextControl*>(control); f != nullptr && (flags & HOLDS_FONT) && f->font != nullptr) {
      f->font->Remove();
      f->font = nullptr;
    }
    if (auto* t = dynamic_cast<TBBitmapTextControl*>(control); t != nullptr && (flags & HOLDS_TABLE) && t->table != nullptr) {
      t->table->Remove();
      t->table = nullptr;
    }
    // A control the caller passed in is never deleted here, only one Set made.
    if (flags & OWNED) delete control;
  }
  control = nullptr;
  flags = 0;
}

void TBWidgetFont::Set(TBTextControl* given, const char* fileName) {
  // The name may be our own buffer.
  char wanted[TBWIDGET_NAME_BYTES] = {};
  // The zeroed buffer keeps a terminator when the name is cut at TBWIDGET_NAME_BYTES - 1 bytes.
  if (fileName != nullptr) TBStrNCpy(wanted, fileName, TBWIDGET_NAME_BYTES - 1);
  // Release clears flags, so the bits set below describe only the new control.
  Release();
  TBStrCpy(name, wanted);
  control = given;
  if (control == nullptr && wanted[0] != 0) {
    // A control made here starts with no font or table; another extension leaves control null and
    // nothing is loaded.
    if (EndsWith(wanted, ".tbf")) control = new TBFontTextControl(nullptr, 0);
    else if (EndsWith(wanted, ".tbb")) control = new TBBitmapTextControl(nullptr, 0);
    if (control != nullptr) flags |= OWNED;
  }
  // A given control with an empty name is kept as it is, with nothing loaded into it.
  if (control == nullptr || wanted[0] == 0) return;
  if (auto* f = dynamic_cast<TBFontTextControl*>(control)) {
    TBFont* font = TBFont::Load(wanted);
    // Tries the name as stored first, then its file name without the folder.
    if (font == nullptr) font = TBFont::Load(TBFileName(wanted));
    // When neither load works, HOLDS_FONT stays clear and the control keeps whatever font it
    // already had.
    if (font != nullptr) {
      f->font = font;
      flags |= HOLDS_FONT;
    }
  } else if (auto* t = dynamic_cast<TBBitmapTextControl*>(control)) {
    TBBitmapTable* table = TBBitmapTable::Open(wanted, 0);
    if (table == nullptr) table = TBBitmapTable::Open(TBFileName(wanted), 0);
    if (table != nullptr) {
      t->table = table;
      flags |= HOLDS_TABLE;
    }
  }
}

uint32_t TBWidgetFont::SavedFlags() const {
  // OWNED comes from the flags, but the holds bits come from what the control has now, so a font
  // the owner placed in a given control is saved as held too.
  uint32_t saved = flags & OWNED;
  if (auto* f = dynamic_cast<TBFontTextControl*>(control); f != nullptr && f->font != nullptr) saved |= HOLDS_FONT;
  if (auto* t = dynamic_cast<TBBitmapTextControl*>(control); t != nullptr && t->table != nullptr) saved |= HOLDS_TABLE;
  return saved;
}

void TBWidgetFont::GiveTo(TBWidgetFont& to) {
  // The receiver's own control is released first; afterwards this object holds null and no flags,
  // so its later Release does nothing.
  to.Release();
  to.control = std::exchange(control, nullptr);
  to.flags = std::exchange(flags, 0u);
  TBStrCpy(to.name, name);
  name[0] = 0;
}

bool TBReadRecordName(TBFile& file, char* name, uint32_t size) {
  // Reads at most size bytes; success needs the terminator among them.
  for (uint32_t i = 0; i < size; ++i) {
    uint8_t c = 0;
    if (!TBReadU8(file, c)) break;
    name[i] = static_cast<char>(c);
    if (c == 0) return true;
  }
  // A short read or no terminator within size empties the name and refuses the record, so a partly
  // read name is never used.
  name[0] = 0;
  TBRefuseRecord(file);
  return false;
}

bool TBWriteRecordName(TBFile& file, const char* name) {
  // When TBMakeRelativePath gives null the name is written as given; a null or empty name writes
  // only the terminator.
  const char* relative = name != nullptr && name[0] != 0 ? TBMakeRelativePath(nullptr, name) : nullptr;
  const char* written = relative != nullptr ? relative : (name != nullptr ? name : "");
  const uint32_t n = TBStrLen(written);
  return (n == 0 || file.Write(written, n) == n) && TBWriteU8(file, 0);
}

void TBRefuseRecord(TBFile& file) { file.flags |= TBFILE_END; }

TBRect TBClipTo(const TBRect& a, const TBRect& b) {
  // Right and bottom are summed in 64 bits so x + w cannot overflow; e.g. a {0,0,10,10} and b
  // {5,5,10,10} give {5,5,5,5}, and rectangles that do not meet give width or height 0.
  const int64_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int64_t right = std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t bottom = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  return TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(std::max<int64_t>(right - left, 0)),
                static_cast<int32_t>(std::max<int64_t>(bottom - top, 0))};
}

void TBFillWithColour(TBBuffer& buffer, const TBColor& colour, const TBRect& rect) {
  TBColor old{};
  buffer.SetColor(colour, &old);
  // Only the fill flag of the old flags is kept, so it is cleared afterwards just when it was off
  // before.
  const uint32_t had = buffer.SetFlags(TBBUF_FILLED) & TBBUF_FILLED;
  buffer.Fill(rect);
  if (!had) buffer.ClearFlags(TBBUF_FILLED);
  buffer.SetColor(old);
}

void TBClearToNothing(TBBuffer& buffer, const TBRect& rect) {
  const TBColor colour = buffer.colour;
  const uint32_t was = buffer.SetPixelValue(0);
  const uint32_t had = buffer.SetFlags(TBBUF_FILLED) & TBBUF_FILLED;
  buffer.Fill(rect);
  if (!had) buffer.ClearFlags(TBBUF_FILLED);
  buffer.SetPixelValue(was);
  buffer.colour = colour;
}
