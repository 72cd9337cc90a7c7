/*
 * Runs the load and save dialogs over SaveGame. GameLoad lists a mode's saves, lets the player
 * delete one, and copies the chosen entry, which RunGameLoad reads into a stage before anything
 * changes. Only a sound stage closes the open screens, ends any trip in play and is applied, with
 * the loading screen queued if a trip was in play. GameSave proposes an unused description,
 * selects the existing save whose description matches the typed text so that it is overwritten,
 * and otherwise writes a new file. Both dialogs run modally inside their constructors, so the Run
 * functions read the result and delete them at once.
 */
#include "game/screens/savescreens.h"

#include <cstdio>
#include <cstring>

#include "game/screens/deferred.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/toursetup.h"
#include "game/screens/widgethooks.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "platform/files.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

namespace {

constexpr const char* kModePlurals[SAVEGAME_MODES] = {"Fishing Trips", "Tournaments", "Careers"};
constexpr const char* kModeTitles[SAVEGAME_MODES] = {"Save Fishing Trip", "Save Tournament", "Save Career"};
constexpr const char* kDeleteQuestion = "DELETE will remove this saved game. Are you sure you want to proceed?";
// Placement without a parent.
constexpr int32_t kLoadPresentX = -25;
constexpr int32_t kLoadPresentY = -85;

// An unknown mode falls back to a fishing trip, so indexing the mode tables never goes out of
// range.
int32_t KnownMode(int32_t mode) { return mode >= 0 && mode < SAVEGAME_MODES ? mode : GAMEMODE_FISHING_TRIP; }

const char* SaveSkillName(int32_t level) {
  // Levels 0 and 1 are both "Easy", and anything above 2 is "Hard".
  if (level <= 1) return "Easy";
  return level == 2 ? "Medium" : "Hard";
}

TBIStringListBox* SaveList(uint32_t id) { return dynamic_cast<TBIStringListBox*>(TBFindButton(id)); }

// The list of the entries' descriptions, each on one row cut to fit it; a row's value is its
// entry's index, through which the whole description is read back.
void FillSaveList(uint32_t id, const std::vector<SaveGameEntry>& entries) {
  TBIStringListBox* list = SaveList(id);
  if (list == nullptr) return;
  // Rows carry the entry's original index, which still matches after rows are removed, because
  // entries itself is never erased.
  for (size_t i = 0; i < entries.size(); ++i) list->AddOneLine(entries[i].description, static_cast<uint32_t>(i));
}

// The entry a row of the list stands for, or null.
const SaveGameEntry* RowEntry(TBIStringListBox* list, int32_t row, const std::vector<SaveGameEntry>& entries) {
  if (list == nullptr || row < 0 || row >= list->GetCount()) return nullptr;
  const int32_t index = list->GetItemValue(row);
  // Both the row and the value it holds are checked, so a stale row gives null rather than an
  // out-of-range entry.
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? &entries[static_cast<size_t>(index)] : nullptr;
}

void SetBoxText(uint32_t id, const char* text) {
  if (TBIEditButton* box = TBFindEditButton(id)) box->SetText(text, 0);
  TBSetHotspotRedraw(1, id, 0);
}

// The lake scene of a trip in progress; null in the menus.
LakeScene* PlayingScene() {
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  // Menu lake scenes are excluded, so only a trip actually being played counts.
  return scene != nullptr && scene->kind == SCENE_LAKE && !scene->menuScene ? scene : nullptr;
}

// What choosing a save closes: the parent (result 1 for a dialog, torn down otherwise), the menu,
// the background and the set-up screens that are not the parent.
void CloseForLoadedGame(ProgInterface* parent) {
  if (auto* dialog = dynamic_cast<DialogInterface*>(parent)) {
    dialog->Close(1);
  } else if (parent != nullptr) {
    parent->Teardown();
  }
  if (TheScreens.mainMenu != nullptr) {
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
  }
  // The parent is skipped here because it was already closed above.
  if (TheFishingTrip != nullptr && TheFishingTrip != parent) CloseFishingTrip(0);
  if (TheTourSetup != nullptr && TheTourSetup != parent) CloseTourSetup(0);
}

}  // namespace

// ---- the load screen ----------------------------------------------------------------------------

GameLoad::GameLoad(ProgInterface* parentScreen, int32_t gameMode)
    : parent(parentScreen), mode(KnownMode(gameMode)), entries(SaveGame::List(mode)) {
  // With no saves, the player is told so and the modal never runs; modalResult 0 makes RunGameLoad
  // return false.
  if (entries.empty()) {
    char notice[64];
    std::snprintf(notice, sizeof notice, "No saved %s are present.", kModePlurals[mode]);
    RunGenericDialog(notice, "OK", nullptr, nullptr);
    TheScreens.modalResult = 0;
    return;
  }
  TBMountVolume("GameLoad.tbv", 0, 0);
  DoModal("GameLoad.tbi", 0, false);
}

GameLoad::~GameLoad() { Teardown(); }

void GameLoad::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  if (buffer != nullptr) {
    if (parent != nullptr && parent->buffer != nullptr) {
      const int32_t parentX = -parent->buffer->presentX;
      const int32_t parentY = -parent->buffer->presentY;
      // Centres the dialog over its parent and places it GAMELOAD_ABOVE_PARENT above the parent's
      // top. Positions are stored negated: a parent at presentX -100 that is 400 wide, with this
      // dialog 200 wide, gives presentX -200.
      buffer->presentX = -(parentX + (parent->bounds.width - bounds.width) / 2);
      buffer->presentY = -(parentY - GAMELOAD_ABOVE_PARENT);
    } else {
      buffer->presentX = kLoadPresentX;
      buffer->presentY = kLoadPresentY;
    }
  }
  FillSaveList(GAMELOAD_LIST, entries);
  // The first row is selected so that Load and Delete start active.
  if (TBIStringListBox* list = SaveList(GAMELOAD_LIST); list != nullptr && list->GetCount() > 0) list->SelectItem(0, 1);
  const bool selected = Selected() >= 0;
  SetWidgetActive(GAMELOAD_LOAD, selected);
  SetWidgetActive(GAMELOAD_DELETE, selected);
}

int32_t GameLoad::Selected() {
  TBIStringListBox* list = SaveList(GAMELOAD_LIST);
  const int32_t row = list != nullptr ? list->GetSelection() : -1;
  return RowEntry(list, row, entries) != nullptr ? row : -1;
}

uint32_t GameLoad::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case GAMELOAD_LIST:
      // A single click only changes the selection; a double-click falls through and loads.
      if (!(TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_DOUBLE)) break;
      [[fallthrough]];
    case GAMELOAD_LOAD: {
      const int32_t row = Selected();
      if (row < 0) break;
      // The entry is copied before Close so that RunGameLoad can read it after the dialog is
      // deleted.
      chosen = entries[static_cast<size_t>(SaveList(GAMELOAD_LIST)->GetItemValue(row))];
      Close(1);
      break;
    }
    case GAMELOAD_CANCEL:
      Close(0);
      break;
    case GAMELOAD_DELETE:
      DeleteSelected();
      break;
    default:
      break;
  }
  return event;
}

void GameLoad::DeleteSelected() {
  const int32_t row = Selected();
  if (row < 0 || !RunGenericDialog(kDeleteQuestion, "OK", "CANCEL", nullptr)) return;
  TBIStringListBox* list = SaveList(GAMELOAD_LIST);
  const SaveGameEntry& entry = entries[static_cast<size_t>(list->GetItemValue(row))];
  char path[MAX_PATH];
  if (std::snprintf(path, sizeof path, "%s\\%s", ThePlayer.folder, entry.fileName) < static_cast<int>(sizeof path))
    DeleteFileA(path);
  list->RemoveItem(row);
  if (list->GetCount() == 0) {
    Close(0);
    return;
  }
  // Keeps the same position or moves to the new last row: deleting row 2 of 3 leaves 2 rows and
  // selects row 1.
  list->SelectItem(row < list->GetCount() ? row : list->GetCount() - 1, 1);
  TBSetHotspotRedraw(1, GAMELOAD_LIST, 0);
}

std::string GameLoadFailure(SaveGameRefusal why, const char* fileName) {
  // Indexed by SaveGameRefusal; SAVEGAME_SOUND and unknown values fall back to the generic
  // GAMELOAD_FAILED text.
  static const char* const kWhy[] = {nullptr, "is cut short", "was saved by a newer version of the game", "is damaged",
                                     "is missing"};
  const char* reason = why > SAVEGAME_SOUND && why <= SAVEGAME_MISSING ? kWhy[why] : nullptr;
  if (reason == nullptr) return GAMELOAD_FAILED;
  return std::string("The saved game could not be loaded: \"") + fileName + "\" " + reason + ".";
}

bool RunGameLoad(ProgInterface* parent, int32_t mode) {
  auto* screen = new GameLoad(parent, mode);
  // The modal has already run in the constructor, so its result is read before the screen is
  // deleted.
  const bool chosen = screen->ran && TheScreens.modalResult != 0;
  const SaveGameEntry entry = screen->chosen;
  delete screen;
  if (!chosen) return false;

  // The whole file is read and checked before the game in progress is touched.
  char path[MAX_PATH];
  TBFile file;
  SaveGameStage stage;
  LakeList::Load();
  const bool opened = std::snprintf(path, sizeof path, "%s\\%s", ThePlayer.folder, entry.fileName) <
                          static_cast<int>(sizeof path) &&
                      file.Open(path, "rb");
  // A path that does not fit, or a file that will not open, is reported as missing.
  if (!opened) stage.refusal = SAVEGAME_MISSING;
  const bool sound = opened && SaveGame::Read(file, entry.mode, stage);
  // The file is closed before any dialog is shown or the game is changed.
  file.Close();
  if (!sound) {
    RunGenericDialog(GameLoadFailure(stage.refusal, entry.fileName).c_str(), "OK", nullptr, nullptr);
    return false;
  }
  // Screens close and the trip ends before Apply, so they are torn down while the old game's state
  // is still in place.
  CloseForLoadedGame(parent);
  LakeScene* playing = PlayingScene();
  if (playing != nullptr) playing->EndTrip();
  SaveGame::Apply(stage);
  // In play the trip's way back leads into the loaded game's lake; the set-up screens closed
  // with 1 open the loading screen themselves.
  if (playing != nullptr) QueueDeferredCall(ShowLoading);
  return true;
}

// ---- the save screen ----------------------------------------------------------------------------

std::string DefaultSaveDescription(int32_t skill, const char* lakeShortName,
                                   const std::vector<SaveGameEntry>& entries) {
  // Uses the lake's description from the list, or the short name when the lake is not listed.
  const LakeRecord* lake = LakeList::Get(LakeList::Find(lakeShortName));
  const char* lakeText = lake != nullptr ? lake->description : lakeShortName;
  char text[SAVEGAME_DESCRIPTION_CHARS + 1] = {};
  for (int32_t n = 1;; ++n) {
    // A text too long for the field gives way to the number, which keeps the proposals apart.
    char number[16];
    const size_t numberLength = static_cast<size_t>(std::snprintf(number, sizeof number, ", #%d", n));
    // The text is limited to leave room for the number: ", #1" is 4 characters, so the text keeps
    // at most 36 and the result fits the 40 characters.
    std::snprintf(text, sizeof text - numberLength, "%s, %s", SaveSkillName(skill), lakeText);
    std::strcat(text, number);
    bool used = false;
    // Matching is case-insensitive, so "easy, lake, #1" also counts as used and the proposal moves
    // on to #2.
    for (const SaveGameEntry& e : entries) used = used || TBStrICmp(e.description, text) == 0;
    if (!used) return text;
  }
}

GameSave::GameSave() : entries(SaveGame::List(KnownMode(TheScreens.gameMode))) {
  TBMountVolume("GameSave.tbv", 0, 0);
  DoModal("GameSave.tbi", 0, false);
}

GameSave::~GameSave() { Teardown(); }

void GameSave::Show(uint32_t flags) {
  // The lake list is loaded before the default description looks up the lake in it.
  LakeList::Load();
  DialogInterface::Show(flags);
  FillSaveList(GAMESAVE_LIST, entries);
  if (TBIEditButton* box = TBFindEditButton(GAMESAVE_DESCRIPTION)) {
    box->maxLength = GAMESAVE_DESCRIPTION_BOX;
    // Every key typed reaches OnButton, which selects a save of the same description.
    box->style |= TBEDIT_CLICK_ON_KEY;
  }
  SetBoxText(GAMESAVE_DESCRIPTION,
             DefaultSaveDescription(ThePlayer.skillLevel, TheTripConditions.lakeName, entries).c_str());
  SetBoxText(GAMESAVE_TITLE, kModeTitles[KnownMode(TheScreens.gameMode)]);
}

uint32_t GameSave::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case GAMESAVE_LIST:
      if (TBIStringListBox* list = SaveList(GAMESAVE_LIST)) {
        // The whole description, not the row's cut of it.
        if (const SaveGameEntry* entry = RowEntry(list, list->GetSelection(), entries))
          SetBoxText(GAMESAVE_DESCRIPTION, entry->description);
      }
      break;
    case GAMESAVE_DESCRIPTION:
      SelectTyped();
      break;
    case GAMESAVE_SAVE:
      SaveChosen();
      // The dialog closes whether or not the save succeeded; a failure has already been reported
      // by SaveChosen.
      Close(0);
      break;
    case GAMESAVE_CANCEL:
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

void GameSave::SelectTyped() {
  TBIStringListBox* list = SaveList(GAMESAVE_LIST);
  const TBIEditButton* box = TBFindEditButton(GAMESAVE_DESCRIPTION);
  if (list == nullptr || box == nullptr) return;
  int32_t match = -1;
  for (int32_t row = 0; row < list->GetCount() && match < 0; ++row) {
    const SaveGameEntry* entry = RowEntry(list, row, entries);
    if (entry != nullptr && TBStrICmp(entry->description, box->GetText()) == 0) match = row;
  }
  const int32_t before = list->GetSelection();
  // An unchanged match, including no match with nothing selected, needs no redraw.
  if (match == before) return;
  // A description no save has makes a new save: nothing stays selected.
  if (match >= 0) {
    list->SelectItem(match, 1);
  } else {
    // Deselects the previous row, so the save that follows writes a new file rather than
    // overwriting one.
    list->SelectItem(before, 0);
  }
  TBSetHotspotRedraw(1, GAMESAVE_LIST, 0);
}

void GameSave::SaveChosen() {
  SaveGameEntry entry;
  TBIStringListBox* list = SaveList(GAMESAVE_LIST);
  // A selected row supplies the file name to overwrite; with no selection, fileName stays "" and
  // Save picks the next free number.
  if (const SaveGameEntry* chosenEntry = RowEntry(list, list != nullptr ? list->GetSelection() : -1, entries))
    entry = *chosenEntry;
  entry.mode = KnownMode(TheScreens.gameMode);
  const TBIEditButton* box = TBFindEditButton(GAMESAVE_DESCRIPTION);
  std::snprintf(entry.description, sizeof entry.description, "%s", box != nullptr ? box->GetText() : "");
  if (!SaveGame::Save(entry)) RunGenericDialog(GAMESAVE_FAILED, "OK", nullptr, nullptr);
}

void RunGameSave() {
  // The save dialog runs modally in its constructor and does all its work there, so it is deleted
  // at once.
  auto* screen = new GameSave;
  delete screen;
}
