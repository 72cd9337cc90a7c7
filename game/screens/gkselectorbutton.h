// GKSelectorButton: the game's one-line chooser (layout type 67). A bar with a left and a right
// arrow that shows the text of the selected item of a TBIStringListBox and steps through the
// items with the arrows, the mouse buttons (the first steps back, the second forward), the wheel,
// or Left and Right while the pointer is inside, wrapping at both ends and passing over disabled
// items. Its items come from code or from a list file.
//
// List file (text, lines of up to 200 characters; a longer line gives several items): section -1
// or 0 makes every line an item whose value is its index; section n >= 1 skips lines until n lines
// starting with the separator have passed, then takes lines up to the next separator line, an
// empty line or the end, valued by a running index or, with number-valued lines, from lines
// "VALUE,TEXT" (a line without a comma is the whole text with value 0).
//
// Record, after the string list's: u16 style word (low 7 bits the look, 0 or 1, another read as
// 0; 0x80 number-valued lines), i8 section, u8 separator, the list file's name (zero-terminated,
// at most 299 characters; empty for none).
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/gkart.h"
#include "toolbox/interface/tbistringlistbox.h"

constexpr uint32_t GKSELECTOR_LOOKS = 2;
constexpr uint32_t GKSELECTOR_IMAGES = 14;
constexpr uint32_t GKSELECTOR_NUMBERED = 0x80;  // in the record's style word
constexpr int32_t GKSELECTOR_LINE = 200;        // characters of a list file's line read at once

// Bits of the selector's state word.
enum : uint16_t {
  GKSEL_ACTIVE = 0x1,  // captured or the pointer inside
  GKSEL_LEFT_HOT = 0x2,
  GKSEL_LEFT_PRESSED = 0x4,
  GKSEL_RIGHT_HOT = 0x8,
  GKSEL_RIGHT_PRESSED = 0x10,
  GKSEL_KEY_LEFT = 0x20,  // Left came while the pointer was inside; the next pass steps
  GKSEL_KEY_RIGHT = 0x40,
  GKSEL_HELD = 0x80,
  GKSEL_ON_LEFT = 0x4000,  // over or acting on the left arrow
  GKSEL_ON_RIGHT = 0x8000,
};

// The part a press acts on; the step's direction is added to the click's result.
enum : uint16_t {
  GKSEL_PART_NONE = 0,
  GKSEL_PART_BACK = 0x1000,     // the first mouse button on the bar
  GKSEL_PART_FORWARD = 0x2000,  // the second
  GKSEL_PART_LEFT = 0x4000,
  GKSEL_PART_RIGHT = 0x8000,
};

// One row of the selectors' look table.
struct GKSelectorLook {
  const char* name;
  const char* font;
  int32_t width, height;  // made without a record
  TBIColour colours[3];   // the first is the text's
};

class GKSelectorButton : public TBIStringListBox {
 public:
  // Without a record: look 1, its size, its first colour as the text colour and its font. The
  // look's strip opens on first use; a list file named by the record is read.
  GKSelectorButton(TBInterface* owner, uint32_t type, TBFile* file);

  void Draw() override;
  uint32_t HandleEvent(uint32_t event) override;
  // Left and Right while the pointer lies inside: the step waits for the next pass, the key is
  // taken (-1); other keys are not (0).
  int32_t HandleKey(int32_t flags) override;
  void Move(int32_t dx, int32_t dy, bool keepImage) override;
  // Keeps the height of the arrows and a width of at least frames 0 to 4 side by side.
  void ResizeRect(int32_t dw, int32_t dh) override;
  // Loads the strip's first frames and lays the arrows out again; the box into out (or its own
  // rectangle stays); false without the strip.
  bool GetFrameRect(int32_t frame, TBRect* out) override;
  int32_t Slot9() override { return 0; }
  bool Save(TBFile* file) override;
  // Both also make the selection the top index.
  int32_t SelectString(const char* prefix, int32_t state, int32_t after) override;
  int32_t SelectItem(int32_t index, int32_t state) override;

  // A row's text lies between the arrows (AddOneLine cuts a text to fit there).
  int32_t LineRoom() override;
  // Keeps a copy of the name and reads the whole list.
  void SetListFile(const char* name);
  // Reads the list file's section (-1 keeps the stored one); the items read. Item 0 is selected
  // when there is any.
  int32_t LoadList(int32_t section);
  // Opens the look's strip; true when it holds every frame.
  bool LoadStyleBitmaps();
  // Left arrow at the box's left edge, right arrow at its right edge, each as large as frame 0.
  void LayoutArrows();
  // Moves the selection by one item back (-1) or forward (1), wrapping and passing over disabled
  // items, at most count steps; true when the selection changed.
  bool Step(int32_t direction);

  std::string listFile;  // empty: none
  int32_t section = -1;
  uint8_t separator = '#';
  uint32_t look = 1;
  bool numbered = false;
  uint16_t selectorState = 0;
  uint16_t pressedPart = GKSEL_PART_NONE;
  TBRect leftArrow{}, rightArrow{};

  // "GKSelector1.tbb" and "GKSelector2.tbb".
  static GKArtTable strips[GKSELECTOR_LOOKS];
  static const GKSelectorLook looks[GKSELECTOR_LOOKS];

 private:
  void FrameSize(uint32_t frame, int32_t* w, int32_t* h) const;
};

// Operations by widget id. Each answers -1 or null when no selector has the id.
GKSelectorButton* GetSelectorButton(uint32_t id);
// Selects the first item with the value; its index, or -1 (the selection stays).
int32_t SelectSelectorValue(uint32_t id, int32_t value);
// Selects the item; the selector.
GKSelectorButton* SetSelectorIndex(uint32_t id, int32_t index);
// The selected item's value; -1 without a selection too.
int32_t GetSelectorValue(uint32_t id);
// The selected item's text; null without a selection too.
const char* GetSelectorText(uint32_t id);
// Selects (selection + delta) modulo the count, then clicks the widget (its click hook with
// (id, 0), or OnClick (0)); the selection.
int32_t StepSelector(uint32_t id, int32_t delta);
// Reads the list file's section again; the items read.
int32_t ReloadSelectorList(uint32_t id, int32_t section);
