/*
 * Maps the game's layout type numbers to its widget classes and installs that factory as the
 * application's widget hook; any other type gives null, which leaves the widget to the Toolbox.
 * ReleaseGameWidgetArt lets go of the art tables the widget classes share.
 */
#include "game/screens/gamewidgets.h"

#include "game/screens/gkeditbutton.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkscrollbar.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/gkuserbutton.h"
#include "game/screens/wdwidgets.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbsystem.h"

TBIButton* GameCreateButton(TBInterface* owner, int type, TBFile* file) {
  switch (type) {
    // The three Toolbox types get the game's subclasses, with the type number passed through
    // unchanged.
    case TBITYPE_STRING_LIST: return new WDStringListBox(owner, static_cast<uint32_t>(type), file);
    case TBITYPE_EDIT: return new WDEditButton(owner, static_cast<uint32_t>(type), file);
    case TBITYPE_TEXT_BOX: return new WDTextBox(owner, static_cast<uint32_t>(type), file);
    case GKTYPE_USER: return new GKUserButton(owner, GKTYPE_USER, file);
    case GKTYPE_PUSH: return new GKPushButton(owner, GKTYPE_PUSH, file);
    case GKTYPE_SELECTOR: return new GKSelectorButton(owner, GKTYPE_SELECTOR, file);
    case GKTYPE_EDIT: return new GKEditButton(owner, GKTYPE_EDIT, file);
    case GKTYPE_SCROLL_BAR: return new GKScrollBar(owner, GKTYPE_SCROLL_BAR, file);
    default: return nullptr;
  }
}

void InstallGameWidgets() { TBApplicationButtonHook = GameCreateButton; }

void ReleaseGameWidgetArt() {
  GKUserButton::borders.Release();
  // Every look of each class is released; a table opens again on its next Open.
  for (GKArtTable& t : GKEditButton::strips) t.Release();
  for (GKArtTable& t : GKPushButton::boxes) t.Release();
  for (GKArtTable& t : GKSelectorButton::strips) t.Release();
}
