/*
 * Reads, writes and manages a screen layout: a group of widgets on the shared hotspot list under
 * one group number, with a bitmap set, a draw buffer, bounds and four default sounds. Load parses
 * the "TBI:" header and takes a fresh group number from TBInterfaceGroupCounter. It then builds
 * each widget from its "BTN:" chunk through the virtual CreateButton, lists it and measures the
 * bounds. Save writes the same chunks back from the group's buttons. Clear, Move, SetBuffer and
 * SetGroup reach the widgets only by walking the hotspot list by group number.
 */
#include "toolbox/interface/tbinterface.h"

#include <algorithm>
#include <vector>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsystem.h"

// Each load raises it by 100, and clearing or regrouping the newest layout lowers it by 100: with
// the counter at 200, a load takes group 300, and clearing that layout brings the counter back to
// 200.
uint32_t TBInterfaceGroupCounter = 0;
// Set from the header before any widget is built, so that widget constructors can read it.
uint32_t TBInterfaceVersion = 0;

namespace {

constexpr uint32_t kNameBytes = 300;

// A zero-terminated name of at most kNameBytes bytes with its terminator.
bool ReadName(TBFile& file, char* name) {
  // Stops at the first zero; 300 bytes with no zero are a failed read, so a true result always
  // leaves a terminated name.
  for (uint32_t i = 0; i < kNameBytes; ++i) {
    uint8_t c = 0;
    if (!TBReadU8(file, c)) return false;
    name[i] = static_cast<char>(c);
    if (c == 0) return true;
  }
  return false;
}

// Found by pointer, so Load adds a widget only when it is not yet on the list.
bool Listed(const TBHotspot* h) {
  for (const TBHotspot* p = TBFirstHotspot(); p != nullptr; p = p->next)
    if (p == h) return true;
  return false;
}

// Visits from the hotspot TBFindHotspot gives for id 0 up to the first hotspot of another group;
// group 0, no layout loaded, visits nothing.
template <typename F>
void ForGroup(uint32_t group, F f) {
  if (group == 0) return;
  for (TBHotspot* p = TBFindHotspot(0, group); p != nullptr && p->group == group; p = p->next) f(p);
}

}  // namespace

TBInterface::TBInterface() = default;

TBInterface::~TBInterface() { Clear(); }

TBIButton* TBInterface::CreateButton(uint32_t type, TBFile* file) {
  // A widget from the platform hook takes precedence, even for the Toolbox's own types.
  if (TBIButton* made = TBSystem::CreateButton(this, static_cast<int>(type), file)) return made;
  if (type == TBITYPE_PUSH) return new TBIPushButton(this, type, file);
  if (type == TBITYPE_SCROLL_BAR) return new TBIScrollBar(this, type, file);
  if (type == TBITYPE_LIST) return new TBIListBox(this, type, file);
  if (type == TBITYPE_STRING_LIST) return new TBIStringListBox(this, type, file);
  if (type == TBITYPE_EDIT) return new TBIEditButton(this, type, file);
  if (type == TBITYPE_TEXT_BOX) return new TBITextBox(this, type, file);
  if (type != TBITYPE_USER) TBErrorMessage("TBInterface::CreateButton()\nButton type %d is unsupported.", static_cast<int>(type));
  return new TBIUserButton(this, type, file);
}

uint32_t TBInterface::Load(TBFile* file, uint32_t flags) {
  if (file == nullptr || file->stream == nullptr) return 0;
  if (group != 0) Clear();
  if (!file->FindChunk("TBI:")) {
    TBErrorMessage("TBInterface::Load()\nThe file holds no layout.");
    return 0;
  }
  TBChunkFile header;
  uint16_t version = 0, count = 0;
  int16_t soundCount = 0;
  char name[kNameBytes];
  int32_t sounds[4] = {0, 0, 0, 0};
  bool whole = header.Take(*file) && TBReadU16(header.file, version);
  // Published at once, so the constructors called later see this file's version.
  if (whole) TBInterfaceVersion = version;
  whole = whole && ReadName(header.file, name) && TBReadU16(header.file, count) && TBReadI16(header.file, soundCount);
  // Every listed sound is read to keep the chunk in step, but only the first four are kept; a
  // negative count reads none.
  for (int i = 0; whole && i < soundCount; ++i) {
    int16_t sound = 0;
    whole = TBReadI16(header.file, sound);
    if (i < 4) sounds[i] = sound;
  }
  if (!whole) {
    TBErrorMessage("TBInterface::Load()\nThe layout header is cut short.");
    return 0;
  }
  if (version > TBINTERFACE_VERSION) {
    TBErrorMessage("TBInterface::Load()\nLayout version %d is newer than %d.", version, TBINTERFACE_VERSION);
    return 0;
  }
  // The header's fields take effect only after both the length and the version checks have passed.
  std::copy(sounds, sounds + 4, defaultSounds);
  SetBitmapSet(name);
  TBInterfaceGroupCounter += 100;
  group = TBInterfaceGroupCounter;

  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    // Fewer "BTN:" chunks than the count ends the loop without marking the load as failed.
    if (!file->FindChunk("BTN:")) break;
    TBChunkFile chunk;
    uint16_t type = 0;
    // A widget whose chunk or type cannot be read is skipped and the load will return 0, but later
    // widgets are still read.
    if (!chunk.Take(*file) || !TBReadU16(chunk.file, type)) {
      TBErrorMessage("TBInterface::Load()\nWidget %u is cut short.", i);
      ok = false;
      continue;
    }
    TBIButton* widget = CreateButton(type, &chunk.file);
    // Widgets listed so far keep the group and stay on the list until Clear.
    if (widget == nullptr) return 0;
    if (chunk.Overran()) {
      TBErrorMessage("TBInterface::Load()\nThe record of widget %u (type %d) is cut short.", i, type);
      delete widget;
      ok = false;
      continue;
    }
    // The group ties the widget to this layout for ForGroup, and owner lets Clear delete only this
    // layout's widgets.
    widget->group = group;
    widget->owner = this;
    widget->flags |= TBHS_BUTTON;
    if (buffer != nullptr) widget->buffer = buffer;
    if (!Listed(widget) && TBAddHotspot(widget) == 0) {
      // Clear deletes only listed widgets: a refused one goes now.
      TBErrorMessage("TBInterface::Load()\nWidget id %u is used twice.", widget->id);
      delete widget;
      ok = false;
    }
  }

  if (flags & TBILOAD_CENTRE) flags |= TBILOAD_ORIGIN;
  // The 64-bit sums keep x + width from overflowing. Widgets at (10, 20) sized 50 x 30 and at
  // (100, 40) sized 20 x 20 give left 10, top 20, right 120 and bottom 60, so bounds {10, 20, 110,
  // 40}.
  int64_t left = TBINTERFACE_UNSET, top = TBINTERFACE_UNSET, right = 0, bottom = 0;
  bool any = false;
  ForGroup(group, [&](TBHotspot* h) {
    any = true;
    left = std::min<int64_t>(left, h->x);
    top = std::min<int64_t>(top, h->y);
    right = std::max<int64_t>(right, int64_t{h->x} + h->width);
    bottom = std::max<int64_t>(bottom, int64_t{h->y} + h->height);
  });
  if (any) {
    bounds = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
              static_cast<int32_t>(bottom - top)};
    // In that example the widgets move to (0, 0) and (90, 20), and the bounds become {0, 0, 110,
    // 40}.
    if (flags & TBILOAD_ORIGIN) {
      ForGroup(group, [&](TBHotspot* h) {
        h->x -= static_cast<int32_t>(left);
        h->y -= static_cast<int32_t>(top);
      });
      bounds.x = bounds.y = 0;
    }
  }
  // A load that skipped widgets returns 0 even though its group stays assigned and its listed
  // widgets remain.
  return ok ? group : 0;
}

bool TBInterface::Save(TBFile* file) {
  if (file == nullptr || file->stream == nullptr) return false;
  // Only TBIButtons are written, in list order; plain hotspots of the group are passed over.
  std::vector<TBIButton*> widgets;
  ForGroup(group, [&widgets](TBHotspot* h) {
    if (TBIButton* b = TBAsButton(h)) widgets.push_back(b);
  });
  if (widgets.empty()) return false;
  // WriteString must report the name clipped to 299 bytes plus its terminator, for example 5 for
  // "menu". The sound count written is always 4, matching the four u16 sounds that follow.
  bool ok = file->BeginChunk("TBI:") && TBWriteU16(*file, TBINTERFACE_VERSION) &&
            file->WriteString(bitmapSetName, kNameBytes, 0) == std::min<uint32_t>(TBStrLen(bitmapSetName), kNameBytes - 1) + 1 &&
            TBWriteU16(*file, static_cast<uint16_t>(widgets.size())) && TBWriteU16(*file, 4);
  for (int32_t sound : defaultSounds) ok = ok && TBWriteU16(*file, static_cast<uint16_t>(sound));
  ok = ok && file->EndChunk();
  // Type first, then the widget's record, in the order Load and the constructors read them; &&
  // stops writing after the first failure.
  for (TBIButton* b : widgets)
    ok = ok && file->BeginChunk("BTN:") && TBWriteU16(*file, static_cast<uint16_t>(b->type)) && b->Save(file) && file->EndChunk();
  return ok;
}

void TBInterface::Clear() {
  if (group != 0) {
    // The removed hotspots come back as one chain linked by next, and each one is unlinked before
    // it may be deleted.
    TBHotspot* chain = TBRemoveHotspots(0, group);
    while (chain != nullptr) {
      TBHotspot* following = chain->next;
      chain->next = chain->prev = nullptr;
      TBIButton* widget = TBAsButton(chain);
      // Plain hotspots and buttons of another owner leave the list but are not deleted.
      if (widget != nullptr && widget->owner == this) delete widget;
      chain = following;
    }
    if (group == TBInterfaceGroupCounter) TBInterfaceGroupCounter -= 100;
  }
  if (bitmapSet != nullptr) bitmapSet->Remove();
  group = 0;
  buffer = nullptr;
  bitmapSet = nullptr;
  bounds = {TBINTERFACE_UNSET, TBINTERFACE_UNSET, 0, 0};
  std::fill(defaultSounds, defaultSounds + 4, 0);
  bitmapSetName[0] = 0;
}

void TBInterface::Move(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  ForGroup(group, [dx, dy](TBHotspot* h) {
    // Only buttons move, through their own Move; plain hotspots and the bounds stay as they are.
    if (TBIButton* b = TBAsButton(h)) b->Move(dx, dy, true);
  });
}

void TBInterface::SetBuffer(TBBuffer* newBuffer) {
  buffer = newBuffer;
  ForGroup(group, [newBuffer](TBHotspot* h) { h->buffer = newBuffer; });
}

uint32_t TBInterface::SetGroup(uint32_t newGroup) {
  const uint32_t old = group;
  // With new group 0, the hotspots keep the old number while the layout drops it.
  if (old != 0 && newGroup != 0) TBSetHotspotGroup(0, old, newGroup);
  if (old != 0 && old == TBInterfaceGroupCounter) TBInterfaceGroupCounter -= 100;
  group = newGroup;
  return old;
}

bool TBInterface::SetBitmapSet(const char* name) {
  if (bitmapSet != nullptr) bitmapSet->Remove();
  bitmapSet = nullptr;
  // At most 299 characters are kept, which is the clipping that Save's length check expects.
  TBStrNCpy(bitmapSetName, name != nullptr ? name : "", kNameBytes - 1);
  bitmapSetName[kNameBytes - 1] = 0;
  if (bitmapSetName[0] == 0) return true;
  bitmapSet = TBAnim::Load(bitmapSetName, nullptr);
  if (bitmapSet == nullptr) TBErrorMessage("TBInterface::Load()\nUnable to load the bitmap set \"%s\".", bitmapSetName);
  return bitmapSet != nullptr;
}

TBInterface* TBGetHotspotInterface(uint32_t id, uint32_t group) {
  TBHotspot* h = TBFindHotspot(id, group);
  if (h == nullptr) return nullptr;
  if (TBIButton* b = TBAsButton(h)) return b->owner;
  // A plain hotspot is answered by the first button found walking its group, the same way ForGroup
  // walks it.
  for (TBHotspot* p = TBFindHotspot(0, h->group); p != nullptr && p->group == h->group; p = p->next)
    if (TBIButton* b = TBAsButton(p)) return b->owner;
  return nullptr;
}
