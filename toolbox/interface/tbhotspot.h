// Hotspots: everything on screen that takes input is a rectangle with an id, a group and flags on
// one global list, ordered by group and then id, both descending, so that the newest layout comes
// first. Once a frame the screen layer calls, in order:
//   TBRouteEvent, TBProcessEvent (target, 0x1000), TBProcessHotspots (the modal screen's group)
// and later TBDrawHotspots (0, 0). Widgets (toolbox/interface/tbibutton.h) are hotspots.
//
// Handlers may add and remove any hotspot, themselves included, while a walk runs: every running
// handler's hotspot sits on the dispatch stack, and removing a hotspot turns its entries into its
// predecessor, so the walk resumes there and a removed hotspot's click never runs. Hotspots added
// by a handler carry TBHS_NEW and are served from the next pass on.
#pragma once

#include <cstdint>

#include "toolbox/tbrect2d.h"

class TBBuffer;
class TBIButton;

// Hotspot flags.
enum : uint32_t {
  TBHS_ALWAYS = 0x1,        // processed in every pass, pointer or not
  TBHS_NEW = 0x2,           // added since the last pass; a pass stops at it
  TBHS_HIDDEN = 0x4,
  TBHS_DISABLED = 0x8,      // no processing, no cursor, skipped by navigation
  TBHS_DEFAULT = 0x10,      // chosen by key code 252
  TBHS_CANCEL = 0x20,       // chosen by key code 255
  TBHS_ERASE = 0x40,        // erase the previous image before drawing
  TBHS_FOCUSABLE = 0x80,
  TBHS_BUTTON = 0x100,      // a TBIButton
  TBHS_NOTIFY = 0x200,      // event 0 after another hotspot of its group handled the input
  TBHS_PASSTHROUGH = 0x400, // events come back untouched (no hook, no slot)
  TBHS_TIMED = 0x800,       // painted in every draw pass
  TBHS_PENDING = 0x1000,    // processed in the next pass; cleared by every delivery
};

// Event words and result bits.
enum : uint32_t {
  TBEV_NOTIFY = 0,
  TBEV_INSIDE = 0x1,   // the pointer lies inside
  TBEV_LOSE = 0x2,     // loses the focus or the capture
  TBEV_GAIN = 0x4,     // gains it
  TBEV_HANDLED = 0x100,
  TBEV_CLICKED = 0x200,
};

// Navigation and event-processing flags: the low byte is the input state's modifier word.
enum : uint32_t {
  TBNAV_BACKWARD = 0x4,          // next-in-order steps backward (Shift)
  TBNAV_ALL_GROUPS = 0x100,
  TBNAV_SAME_ORDER = 0x200,      // only hotspots of the focus's navigation order value
  TBNAV_WRAP = 0x400,
  TBNAV_POINTER_FOCUS = 0x800,   // the focusable hotspot under the pointer becomes the focus
  TBNAV_CAPTURE_FOCUS = 0x1000,  // a focusable capture holder becomes the focus
  TBNAV_TOP_WINDOW = 0x2000,     // the focus moves to the topmost window showing a focusable hotspot
  TBNAV_NOTIFY = 0x4000,         // a chosen hotspot becomes the focus with notification
  TBNAV_PRESS = 0x8000,          // a synthetic press at the pointer
  TBNAV_DOUBLE = 0x10000,        // ... that is a double click
  TBNAV_POINTER_WINDOW = 0x20000,  // windows from the pointer's top window; next-in-order stays in it
};

// Ids that TBSetFocusButton reads as the group's default and cancel buttons.
enum : uint32_t { TBFOCUS_DEFAULT = 16, TBFOCUS_CANCEL = 32 };

// The x or y of TBMovePointerToHotspot that stands for the centre.
constexpr int TBHS_CENTRE = 777;

class TBHotspot : public TBRect2D<int32_t> {
 public:
  TBHotspot() = default;
  TBHotspot(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t id = 0, uint32_t group = 0, uint32_t flags = 0);
  // Owners remove their hotspots before deleting them.
  virtual ~TBHotspot() = default;
  TBHotspot(const TBHotspot&) = delete;
  TBHotspot& operator=(const TBHotspot&) = delete;

  virtual void Draw() {}
  // The base answers the event, with TBEV_CLICKED added while the left button is pressed.
  virtual uint32_t HandleEvent(uint32_t event);
  virtual uint32_t OnClick(uint32_t result) { return result; }
  // A key event for this hotspot: 0 not handled, else the id of the hotspot the key goes to
  // (-1 stops routing).
  virtual int32_t HandleKey(int32_t code);
  // This hotspot as a widget: null for a plain hotspot, a widget answers itself.
  virtual TBIButton* AsButton() { return nullptr; }

  TBHotspot* next = nullptr;
  TBHotspot* prev = nullptr;
  TBHotspot* collect = nullptr;  // rebuilt by every TBCollectHotspots
  uint32_t id = 0;               // 0 when added: the next free id
  uint32_t type = 0;             // the layout's widget type; 0 for plain hotspots
  uint32_t group = 0;
  int32_t cursor = 0;            // shown while the pointer is over it; 0 and -3 mean none
  uint32_t flags = 0;
  uint32_t redraw = 0;           // draw passes that still must paint it
  uint32_t navOrder = 0;         // secondary key of the keyboard order
  TBBuffer* buffer = nullptr;    // drawn into; the pointer must be in it

  // Each replaces the slot of the same name when set.
  void (*drawHook)(TBHotspot* hotspot) = nullptr;
  uint32_t (*eventHook)(TBHotspot* hotspot, uint32_t event) = nullptr;
  uint32_t (*clickHook)(uint32_t id, uint32_t result) = nullptr;
  int32_t (*keyHook)(TBHotspot* hotspot, int32_t code) = nullptr;
};

// The list. A chain (linked by next) is added member by member; returns the number inserted (0
// for null or an id already listed).
int TBAddHotspot(TBHotspot* hotspot);
// Unlinks the hotspot with the id, or (id 0) every hotspot of the group; returns them as a chain
// linked by next and prev.
TBHotspot* TBRemoveHotspots(uint32_t id, uint32_t group);
// The hotspot with the id, or (id 0) the first of the group; null when none.
TBHotspot* TBFindHotspot(uint32_t id, uint32_t group);
TBHotspot* TBFirstHotspot();
TBHotspot* TBLastHotspot();
// Or / and-not the flags (never TBHS_NEW) into the hotspot, or (id 0) every hotspot of the group;
// the first one's old flags.
uint32_t TBSetHotspotFlags(uint32_t flags, uint32_t id, uint32_t group);
uint32_t TBClearHotspotFlags(uint32_t flags, uint32_t id, uint32_t group);
// Sets the redraw count the same way; the first one's old count.
uint32_t TBSetHotspotRedraw(uint32_t count, uint32_t id, uint32_t group);
// Moves the hotspot (or group) to the new group; the number moved, 0 for none or group 0.
int TBSetHotspotGroup(uint32_t id, uint32_t group, uint32_t newGroup);
// Links through `collect` every hotspot from start on in the group (0: any) with any of the mask's
// flags (0: any); returns the first, and the last through `last` when not null.
TBHotspot* TBCollectHotspots(TBHotspot* start, uint32_t group, uint32_t mask, TBHotspot** last);
// The first hotspot from start on (null: the head) in the pointer's buffer under the pointer.
TBHotspot* TBHotspotAtPointer(TBHotspot* start);
// Whether the pointer lies in the hotspot, in its buffer.
bool TBPointerInHotspot(const TBHotspot* hotspot);

// Delivers one event: the event hook or HandleEvent, then on TBEV_CLICKED the click hook or
// OnClick, unless the handler removed the hotspot. 0 for an absent id.
uint32_t TBSendHotspotEvent(uint32_t id, uint32_t event);
// The per-frame pass over the groups from the newest down to minGroup.
void TBProcessHotspots(uint32_t minGroup);
// Paints what needs it (id and group 0), one hotspot, or one group, oldest group first; the
// number painted.
int TBDrawHotspots(uint32_t id, uint32_t group);

// Moves the capture to the hotspot with the id (0: none); true when one holds it afterwards.
bool TBSetFocus(uint32_t id);
TBHotspot* TBGetCapture();
uint32_t TBGetFocusId();
// Moves the keyboard focus (see the .cpp); the previous focus id.
uint32_t TBSetFocusButton(uint32_t id, bool notify);
// Puts the pointer at (x, y) from the hotspot's corner (TBHS_CENTRE: the middle).
void TBMovePointerToHotspot(uint32_t id, int x, int y);

// Keyboard navigation by Toolbox key code; the chosen id or 0.
uint32_t TBNavigateFocus(int32_t code, uint32_t flags);
uint32_t TBNextInOrder(uint32_t group, uint32_t flags);
uint32_t TBNearestInDirection(uint32_t group, int dx, int dy, uint32_t flags);
// The id the frame's key event goes to: the capture holder's, the focus's, then the key bindings'
// answer; 0 for none, -1 (as an id) when a binding stopped routing.
int32_t TBRouteEvent();
// Handles the frame's key code for the target (0: navigation chooses); returns the target.
int32_t TBProcessEvent(int32_t target, uint32_t extraFlags);

// Test seams.
// Unlinks every hotspot without deleting it and forgets the focus, the capture and the stack.
void TBHotspotResetForTests();
// Entries on the dispatch stack (0 outside every handler).
int TBHotspotDispatchDepth();
// Additions that searched the list's index for their place (since the last reset).
uint64_t TBHotspotPlaceSearches();
