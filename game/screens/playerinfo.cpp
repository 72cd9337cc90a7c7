/*
 * The angler info dialog, in first-angler, new or edit mode; its constructor picks the layout by
 * mode and runs it modally. Show fills the fields from the current angler after selecting the
 * entry. Outside edit mode it installs a one-shot hook that moves focus to the name field. OK
 * trims and checks the name, stores the fields, saves the profile, records the last player and
 * closes. Delete asks first, then removes the angler's folder, resets the angler and closes.
 * DeleteAnglerFolder refuses any name that is not a single plain folder name under the current
 * folder.
 */
#include "game/screens/playerinfo.h"

#include <cstring>
#include <vector>

#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_toolbox.h"
#include "platform/files.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"

namespace {

constexpr int32_t kInfoX = 46;
constexpr int32_t kInfoY = 100;
constexpr int32_t kInfoNameChars = 30;
constexpr int32_t kInfoTownChars = 30;
constexpr int32_t kInfoStateChars = 2;
constexpr const char* kInfoAskName = "Please enter a name.";
constexpr const char* kInfoAskDelete =
    "DELETE will remove this angler's saved games, records and custom textures. Are you sure you want to proceed?";

std::string InfoFieldText(uint32_t id) {
  TBIEditButton* field = TBFindEditButton(id);
  // A field that is not found reads as empty.
  return field != nullptr ? field->GetText() : "";
}

void InfoSetField(uint32_t id, const char* text, int32_t most) {
  TBIEditButton* field = TBFindEditButton(id);
  if (field == nullptr) return;
  field->SetMaxLength(most);
  // The text is cut to the limit, and SetMaxLength bounds further typing.
  field->SetText(std::string(text).substr(0, static_cast<size_t>(most)).c_str(), 0);
}

// One path component, neither "." nor "..": a folder directly under the current folder.
bool InfoIsAnglerFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return false;
  if (std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0) return false;
  // Rejecting separators and a drive colon keeps the path directly under ".\".
  return std::strpbrk(folder, "\\/:") == nullptr;
}

}  // namespace

std::string TrimAnglerName(const char* text) {
  std::string s = text != nullptr ? text : "";
  // Only spaces are trimmed: "  Ann Lee " gives "Ann Lee". An all-space text gives an empty name.
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool DeleteAnglerFolder(const char* folder) {
  if (!InfoIsAnglerFolder(folder)) {
    TBErrorMessage("PlayerInfo::Delete: '%s' is not an angler folder; nothing deleted", folder != nullptr ? folder : "");
    return false;
  }
  const std::string path = std::string(".\\") + folder;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A missing path or a plain file returns false without an error message.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A link in an angler folder's place goes itself; what it points at is not the game's. A link
  // inside the folder is unlinked the same way (DeleteFileA never follows one).
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return DeleteFileA(path.c_str()) != 0;
  // The angler's custom textures are read from its folder.
  TBUnmountVolumes(PLAYER_VOLUME_GROUP);
  std::vector<std::string> files;
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((path + "\\*.*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // Subfolders are not entered, so one inside the folder makes RemoveDirectoryA fail.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // A file that cannot be deleted is passed over; the folder then stays.
  for (const std::string& name : files) DeleteFileA((path + "\\" + name).c_str());
  // True only when the folder itself is gone.
  return RemoveDirectoryA(path.c_str()) != 0;
}

PlayerInfo::PlayerInfo(const ProfileEntry& entry_, int32_t mode_) : entry(entry_), mode(mode_) {
  TBMountVolume("PlayerInfo.tbv", 0, 0);
  // The mode decides which layout runs.
  DoModal(mode == PLAYERINFO_EDIT ? "PlayerInfoE.tbi" : "PlayerInfo.tbi", 0, false);
}

void PlayerInfo::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  buffer->presentX = -kInfoX;
  buffer->presentY = -kInfoY;
  // A first angler cannot cancel: the button is hidden and disabled.
  if (mode == PLAYERINFO_FIRST_ANGLER) TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, PLAYERINFO_CANCEL, 0);
  // The fields below read ThePlayer, so the entry is selected first.
  SelectCurrentAngler(entry);
  InfoSetField(PLAYERINFO_NAME, ThePlayer.GetName(), kInfoNameChars);
  InfoSetField(PLAYERINFO_TOWN, ThePlayer.homeTown, kInfoTownChars);
  InfoSetField(PLAYERINFO_STATE, ThePlayer.homeState, kInfoStateChars);
  SelectSelectorValue(PLAYERINFO_FIGURE, ThePlayer.woman);
  // The name field takes the focus in the run's first pass: the modal run sets its own focus after
  // the show.
  if (TBHotspot* name = TBFindHotspot(PLAYERINFO_NAME, 0); name != nullptr && mode != PLAYERINFO_EDIT) {
    // The earlier flag is remembered so that FocusName can restore it.
    nameWasAlways = (name->flags & TBHS_ALWAYS) != 0;
    name->flags |= TBHS_ALWAYS;
    name->eventHook = FocusName;
  }
}

uint32_t PlayerInfo::FocusName(TBHotspot* hotspot, uint32_t event) {
  // The hook clears itself, so it acts only on its first call.
  hotspot->eventHook = nullptr;
  auto* info = dynamic_cast<PlayerInfo*>(InnermostScreen());
  // The hook is static, so the dialog is found as the innermost screen. If it is not one, or the
  // name had no TBHS_ALWAYS before, the flag is cleared.
  if (info == nullptr || !info->nameWasAlways) hotspot->flags &= ~TBHS_ALWAYS;
  TBSetFocus(hotspot->id);
  // The event is returned as is, not passed to the hotspot's handler.
  return event;
}

uint32_t PlayerInfo::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case PLAYERINFO_OK:
      SaveEntry();
      break;
    case PLAYERINFO_CANCEL:
      Close(PLAYERINFO_CANCEL);
      break;
    case PLAYERINFO_DELETE:
      Delete();
      break;
    default:
      break;
  }
  return event;
}

void PlayerInfo::SaveEntry() {
  const std::string name = TrimAnglerName(InfoFieldText(PLAYERINFO_NAME).c_str());
  // An empty name, or the new-angler placeholder in any case, keeps the dialog open after the
  // notice.
  if (name.empty() || TBStrICmp(name.c_str(), PLAYER_NEW_NAME) == 0) {
    RunGenericDialog(kInfoAskName, "OK", nullptr, nullptr);
    return;
  }
  ThePlayer.SetName(name.c_str());
  ThePlayer.SetCity(InfoFieldText(PLAYERINFO_TOWN).c_str());
  ThePlayer.SetState(InfoFieldText(PLAYERINFO_STATE).c_str());
  ThePlayer.SetWoman(GetSelectorValue(PLAYERINFO_FIGURE) > 0);
  // A failed save is reported, but the name is still remembered and the dialog closes with OK.
  if (!ThePlayer.SaveProfile()) TellProfileTrouble();
  if (TheApplication != nullptr) TheApplication->settings.WriteString("Game", "LastPlayer", name.c_str());
  Close(PLAYERINFO_OK);
}

void PlayerInfo::Delete() {
  // Only an explicit press of "DELETE" (the first button) deletes; Escape and "Cancel" keep all.
  if (!RunGenericDialog(kInfoAskDelete, "DELETE", "Cancel", nullptr)) return;
  // The deletion's result is not checked: the angler is reset and the dialog closes either way.
  DeleteAnglerFolder(entry.folder);
  ThePlayer.Reset();
  TheScreens.anglerSelected = false;
  Close(PLAYERINFO_DELETE);
}

int32_t RunPlayerInfo(const ProfileEntry& entry, int32_t mode, bool* ran) {
  PlayerInfo screen(entry, mode);
  if (ran != nullptr) *ran = screen.ran;
  // 0 when the dialog did not run; otherwise the modal result the dialog closed with.
  return screen.ran ? TheScreens.modalResult : 0;
}
