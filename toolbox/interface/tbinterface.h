// TBInterface: one screen layout, a group of widgets on the hotspot list with a bitmap set for
// their frames, a draw buffer, four default sounds and bounds, read from and written to a ".tbi"
// file. CreateButton is the widget factory; the game's layout class overrides it and falls back
// on it.
//
// ".tbi": Toolbox chunks. "TBI:": u16 version (2006), the bitmap set's name (zero-terminated,
// at most 300 bytes with the terminator), u16 widget count, i16 default-sound count n, n x i16
// sounds. Then one "BTN:" chunk per widget, newest id first: u16 type, the widget's record
// (toolbox/interface/tbibutton.h). Every field is read within the chunk that holds it.
#pragma once

#include <cstdint>

#include "toolbox/tbrect2d.h"

class TBAnim;
class TBBuffer;
class TBFile;
class TBIButton;

// Widget types of the Toolbox factory.
enum : uint32_t {
  TBITYPE_USER = 0,
  TBITYPE_LIST = 8,
  TBITYPE_STRING_LIST = 9,
  TBITYPE_SCROLL_BAR = 10,
  TBITYPE_EDIT = 11,
  TBITYPE_PUSH = 12,
  TBITYPE_TEXT_BOX = 13,
};

// Load flags: 2 moves the widgets so that the bounds start at (0, 0); 1 implies 2.
enum : uint32_t { TBILOAD_CENTRE = 1, TBILOAD_ORIGIN = 2 };

constexpr uint16_t TBINTERFACE_VERSION = 2006;
// The bounds' x and y while unset.
constexpr int32_t TBINTERFACE_UNSET = 7777;

class TBInterface {
 public:
  TBInterface();
  // Clears the layout.
  virtual ~TBInterface();
  TBInterface(const TBInterface&) = delete;
  TBInterface& operator=(const TBInterface&) = delete;

  // The widget of the type with its record read from the file (null: a new one): the
  // application's hook first, then the Toolbox's types; an unknown type is reported and read
  // as a plain button, so the file stays in step.
  virtual TBIButton* CreateButton(uint32_t type, TBFile* file);
  virtual void Hook2() {}
  virtual void Hook3() {}
  // Reads a layout (a loaded one is cleared first); the new group, or 0 on failure. A failed
  // load may leave widgets of the group listed: Clear deletes them.
  virtual uint32_t Load(TBFile* file, uint32_t flags);
  // Writes the layout; false when the file is not open, the layout has no widgets or a write
  // fails.
  virtual bool Save(TBFile* file);
  // Deletes the widgets, releases the bitmap set, gives the group number back when it is the
  // newest, clears every field.
  virtual void Clear();

  // Moves every widget (keeping its image offset); nothing for (0, 0).
  void Move(int32_t dx, int32_t dy);
  // The buffer of the layout and of every widget.
  void SetBuffer(TBBuffer* buffer);
  // Moves the widgets to the new group; the old group.
  uint32_t SetGroup(uint32_t newGroup);
  // Takes the bitmap set by name (empty or null: none); keeps the name for Save even when the
  // file cannot be read. False when a named set cannot be read.
  bool SetBitmapSet(const char* name);

  uint32_t group = 0;
  TBBuffer* buffer = nullptr;
  TBAnim* bitmapSet = nullptr;
  TBRect2D<int32_t> bounds{TBINTERFACE_UNSET, TBINTERFACE_UNSET, 0, 0};
  int32_t defaultSounds[4] = {0, 0, 0, 0};
  char bitmapSetName[300] = {};  // as the layout names it
};

// The owner layout of the TBIButton with the id; for a plain hotspot, of the first TBIButton of
// its group.
TBInterface* TBGetHotspotInterface(uint32_t id, uint32_t group);

// The group of the newest layout: each load adds 100.
extern uint32_t TBInterfaceGroupCounter;
// The version of the layout being read, for widget constructors.
extern uint32_t TBInterfaceVersion;
