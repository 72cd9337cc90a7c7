// The game's widget factory: the layout types the game adds to the Toolbox's, made by
// FishingInterface::CreateButton and, once the start-up path has installed it as the
// application's widget hook, by every layout the Toolbox loads.
//
//   type  widget
//   9     WDStringListBox (a TBIStringListBox that blends)
//   11    WDEditButton (a TBIEditButton that blends)
//   13    WDTextBox (a TBITextBox that blends)
//   65    GKUserButton: a framed box (game/screens/gkuserbutton.h)
//   66    GKPushButton: a push button with a caption from the layout's texts (gkpushbutton.h)
//   67    GKSelectorButton: a one-line chooser (gkselectorbutton.h)
//   68    GKEditButton: an edit field on a three-piece strip (gkeditbutton.h)
//   69    GKScrollBar: a scroll bar of fixed width (gkscrollbar.h)
#pragma once

#include <cstdint>

class TBFile;
class TBIButton;
class TBInterface;

enum : uint32_t {
  GKTYPE_USER = 65,
  GKTYPE_PUSH = 66,
  GKTYPE_SELECTOR = 67,
  GKTYPE_EDIT = 68,
  GKTYPE_SCROLL_BAR = 69,
};

// The game's widget of the type with its record read from the file (null: a new one); null for
// a type the Toolbox makes. The application's widget hook (TBApplicationButtonHook) has this form.
TBIButton* GameCreateButton(TBInterface* owner, int type, TBFile* file);

// Makes GameCreateButton the application's widget hook. The start-up path calls it once, before
// any layout loads.
void InstallGameWidgets();

// Lets go of the bitmap tables the game's widget classes share (they open again on the next
// use): at shut-down, and between tests that give the widgets other art.
void ReleaseGameWidgetArt();
