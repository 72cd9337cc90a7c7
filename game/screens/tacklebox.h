// The tacklebox, opened while fishing: the lure (category, model and colour, the angler's own
// custom colours among them), the rod's three words and five tackle presets kept in the profile,
// with the chosen lure turning in 3D.
// "Tacklebox.tbv", "Tacklebox.tbi" and the list file "Tacklebox.txt", modal:
//   19012 the tackle slot (0-4), 19013 the rod type (rod word 1), 19014 rod word 2, whose value
//   picks the list of 19015, rod word 3 (the line test), 19016 the lure category (the catalogue's
//   six lure classes), 19017 the lure model within it (valued by lure row), 19018 the lure colour
//   (valued by lure row, its position the variant), 19019 OK (drawn dimmed while disabled), 19020
//   and 19021 framed pictures, 19022 the 3D preview, 19023 the custom colour's status.
// The selectors read sections of "Tacklebox.txt" (numbered below); the data set writes them from
// the lure catalogue.
#pragma once

#include <cstdint>

#include "game/screens/modelpreview.h"

class TBBitmapTable;
class TBBuffer;
enum : uint32_t {
  TACKLEBOX_SLOT = 19012,
  TACKLEBOX_ROD_TYPE = 19013,
  TACKLEBOX_ROD_ACTION = 19014,
  TACKLEBOX_LINE_TEST = 19015,
  TACKLEBOX_CATEGORY = 19016,
  TACKLEBOX_MODEL = 19017,
  TACKLEBOX_COLOUR = 19018,
  TACKLEBOX_OK = 19019,
  TACKLEBOX_PICTURE1 = 19020,
  TACKLEBOX_PICTURE2 = 19021,
  TACKLEBOX_PREVIEW = 19022,
  TACKLEBOX_STATUS = 19023,
};

// Sections of "Tacklebox.txt".
enum TackleboxSection : int32_t {
  TACKLEBOX_SECTION_SLOTS = 1,
  TACKLEBOX_SECTION_RODS = 2,
  TACKLEBOX_SECTION_ACTIONS = 3,
  TACKLEBOX_SECTION_LINES = 4,       // + the rod action (0..2)
  TACKLEBOX_SECTION_CATEGORIES = 7,
  TACKLEBOX_SECTION_MODELS = 8,      // + the category (0..5)
  TACKLEBOX_SECTION_COLOURS = 14,    // + the lure row (0..25)
};
constexpr int32_t TACKLEBOX_ROD_ACTIONS = 3;
constexpr int32_t TACKLEBOX_CATEGORIES = 6;

// Opens the tacklebox, in fishing mode only.
void RunTacklebox();
// At shut-down: confirms the open tacklebox (as its OK) and lets its preview go.
void CloseTacklebox();

// The status text of a custom colour's check (Lure::LoadCustomTexture): "" for a usable one
// (below 1), else the reason.
const char* TackleboxStatusText(int32_t status);
// Leaves the slot in use (the tackle in use stored into it) for slot n, clamped to 0..4; its rod
// and lure become the ones in use. The open tacklebox's selectors follow.
void TackleboxChooseSlot(int32_t slot);

// Where the lure and the angler's rod stand in the preview. The preview is its own 8888 surface
// of 19022's size: frame 0 of "Tacklebox.tbb" (black without it), the rod still over it, the lure
// turning in front, copied into the dialog at 19022.
PreviewPlacement TackleboxPreviewPlacement();
PreviewPlacement TackleboxRodPlacement();
// Paints the preview into the buffer (8888): frame 0 of the art (black without it), the rod still
// over it, the lure turning in front; a missing shape is left out.
void PaintTackleboxPreview(ModelPreview& preview, TBBitmapTable* art, Shape* rod, Shape* lure, TBBuffer& into);

// Test seam: the custom colour check the tacklebox asks (Lure::LoadCustomTexture by default).
extern int32_t (*TackleboxCustomTexture)(int32_t lure, int32_t variant);
