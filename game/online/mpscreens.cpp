/*
 * Runs the multiplayer screens from the first choice to the lake. MPSetup picks the road, and
 * MPLanSelect lists the games a peer session finds, then joins or hosts one (MPLanHost names and
 * creates it). The host and join lobbies trade LobbyData until the start, MPRemoteWait waits for a
 * launched game's info, and MPWaiting holds each tournament day's check-in. Each screen runs
 * modally from its constructor and leaves its result in TheScreens.modalResult, which the Run
 * functions read to choose the next screen, sometimes through QueueDeferredCall. All of them work
 * on the one TheOnlineSession; TheMPLobby and TheMPWaiting point at the open lobby or check-in so
 * the session's hooks can reach them.
 */
#include "game/online/mpscreens.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/online/badwords.h"
#include "game/online/exports.h"
#include "game/online/quickmessage.h"
#include "game/online/session.h"
#include "game/screens/deferred.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/simcontrols.h"
#include "game/screens/systemmenu.h"
#include "game/screens/tournament.h"
#include "game/screens/widgethooks.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbvolume.h"

MPState TheMPState;
MPScreensScript TheMPScreensScript;
MPLobby* TheMPLobby = nullptr;
MPWaiting* TheMPWaiting = nullptr;

namespace {

// Indexed by the skill level a host sends, which MPCheckLobbyData bounds first. Levels 0 and 1
// both show Easy; levels 3 and 4 both show Hard.
const char* const kSkillNames[MPLOBBY_SKILLS] = {"Easy", "Easy", "Medium", "Hard", "Hard"};
const char* const kSpeciesNames[MPLOBBY_SPECIES_GROUPS] = {"Black Bass", "Pike",    "Walleye",   "Catfish",
                                                    "Trout",      "Panfish", "White Bass"};
const char* const kSeasonNames[MPLOBBY_SEASONS] = {"Spring", "Summer", "Fall", "Winter"};

// Each screen's constructor calls this before loading its layout.
void MountScreens() { TBMountVolume(MP_VOLUME, 0, 0); }

// Does nothing when no edit field has the id; otherwise the field is marked for redraw so the new
// text shows.
void SetText(uint32_t id, const std::string& text) {
  if (TBIEditButton* field = TBFindEditButton(id)) {
    field->SetText(text.c_str(), 0);
    TBSetHotspotRedraw(1, id, 0);
  }
}

std::string GetText(uint32_t id) {
  // Returns empty text when the id names no edit field.
  TBIEditButton* field = TBFindEditButton(id);
  return field != nullptr ? field->GetText() : "";
}

TBIStringListBox* FindList(uint32_t id) {
  return dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(id, 0)));
}

// Removes items from the end, so the remaining indexes stay valid while the count shrinks.
void EmptyList(TBIStringListBox* list) {
  while (list->GetCount() > 0) list->RemoveItem(list->GetCount() - 1);
}

// Marks a lake scene as a menu background; any other scene is left alone.
void FlagMenuScene() {
  if (auto* scene = dynamic_cast<LakeScene*>(CurrentScene)) scene->menuScene = true;
}

void Quick(const char* text, uint32_t ms) { ShowQuickMessage(text, ms, false); }

// A field's click on Return: the field reports its click in the event's result bits, the key is
// the frame's (a click also comes when the field loses the capture).
bool ReturnIn(uint32_t field, uint32_t id, uint32_t event) {
  return id == field && (event & TBEV_CLICKED) && TBEvents.current.keyCode == TBKEY_RETURN;
}

// A widget's flags; 0 when it is not there.
uint32_t WidgetFlags(uint32_t id) {
  const TBHotspot* h = TBFindHotspot(id, 0);
  return h != nullptr ? h->flags : 0u;
}

OnlineSession* Session() { return TheOnlineSession; }

// The player table of the session, at most its 8 rows, up to the first empty one.
std::vector<const OnlinePlayer*> ListedPlayers(OnlineSession* session) {
  std::vector<const OnlinePlayer*> rows;
  if (session == nullptr) return rows;
  // The table is refreshed before it is read, so the rows reflect the session's latest players.
  session->RefreshPlayers();
  for (int32_t row = 0; row < ONLINE_MAX_PLAYERS; ++row) {
    const OnlinePlayer* p = session->Player(row);
    // Stops at the first null or id-0 row: a gap ends the list even if later rows are filled.
    if (p == nullptr || p->id == 0) break;
    rows.push_back(p);
  }
  return rows;
}

// Fills a list box with the players; the own line is selected, a ready player's line carries the
// value 1 and the ready look. Whether everyone listed is ready.
bool FillPlayers(TBIStringListBox* list, OnlineSession* session, int32_t* listed) {
  const auto rows = ListedPlayers(session);
  // No players means not all ready, so an empty table returns false.
  bool all = !rows.empty();
  if (list != nullptr) EmptyList(list);
  // -1 matches no player id, so without a session no line is selected.
  const int64_t own = session != nullptr ? session->GetMyId() : -1;
  for (const OnlinePlayer* p : rows) {
    const bool ready = (p->statusFlags & STATUS_READY) != 0;
    all = all && ready;
    // With no list this only works out whether all are ready, as MPWaiting's Start does.
    if (list == nullptr) continue;
    const int32_t row = list->GetCount();
    // The ready look is set only when AddString reports a positive result, and it goes on the row
    // index read before the add.
    if (list->AddString(p->name, ready ? 1 : 0) > 0 && ready)
      if (TBListItem* item = list->GetItem(row)) item->flags |= MP_READY_LOOK;
    // The player lists keep the table's order.
    if (static_cast<int64_t>(p->id) == own) list->SelectItem(list->GetCount() - 1, 1);
  }
  if (list != nullptr) TBSetHotspotRedraw(1, list->id, 0);
  if (listed != nullptr) *listed = static_cast<int32_t>(rows.size());
  return all;
}

// The own player's flag is not checked, so a player alone, or one whose others are all ready, gets
// true.
bool OthersReady(OnlineSession* session) {
  const int64_t own = session != nullptr ? session->GetMyId() : -1;
  for (const OnlinePlayer* p : ListedPlayers(session))
    if (static_cast<int64_t>(p->id) != own && !(p->statusFlags & STATUS_READY)) return false;
  return true;
}

// Every machine makes its tournament from the bytes the host sent, so all have the same one.
void CreateTournament(const char* lake, int32_t species) {
  // Any earlier tournament is replaced, and the day counter restarts at 1.
  delete TheScreens.tournament;
  TheScreens.tournament = new Tournament;
  TheScreens.tournament->SetLake(lake);
  TheScreens.tournament->SetDays(MPLOBBY_TOURNAMENT_DAYS);
  TheScreens.tournament->SetSpecies(species);
  TheMPState.tournamentDay = 1;
}

void StartGame() { ShowLoading(); }

}  // namespace

// ---- pure parts ---------------------------------------------------------------------------------

bool ParseMPAddress(const char* text, int32_t octets[4]) {
  std::string kept;
  for (const char* c = text != nullptr ? text : ""; *c != '\0' && kept.size() < 20; ++c)
    if (std::isdigit(static_cast<unsigned char>(*c)) || *c == '.') kept.push_back(*c);
  int dots = 0;
  for (char c : kept) dots += c == '.' ? 1 : 0;
  // Needs exactly three dots and no trailing dot, so "1.2.3." fails here.
  if (dots != 3 || kept.empty() || kept.back() == '.') return false;
  int32_t n[4] = {};
  char tail = 0;
  // The trailing %c fills only when something follows the fourth number, which makes the count 5;
  // a count of 4 means the text ended cleanly. An empty part, as in "1..2.3", stops sscanf early
  // and fails the count.
  if (std::sscanf(kept.c_str(), "%d.%d.%d.%d%c", &n[0], &n[1], &n[2], &n[3], &tail) != 4) return false;
  for (int32_t v : n)
    if (v < 0 || v >= 256) return false;
  for (int i = 0; i < 4; ++i) octets[i] = n[i];
  return true;
}

// Joins 'T' for a tournament or 'F' for a trip, the game name, '+' and the host: a trip "Bass"
// hosted by "Ann" is "FBass+Ann".
std::string MPSessionName(bool tournament, const char* game, const char* host) {
  return std::string(tournament ? "T" : "F") + (game != nullptr ? game : "") + "+" + (host != nullptr ? host : "");
}

std::string MPShownGameName(const char* session) {
  // Drops the kind letter and cuts at the last '+', so "FBass+Ann" shows as "Bass"; a name without
  // '+' shows all but its first character.
  if (session == nullptr || session[0] == '\0') return "";
  const std::string s(session + 1);
  const size_t plus = s.rfind('+');
  return plus == std::string::npos ? s : s.substr(0, plus);
}

namespace {

// A column of a listed game as any host on the network wrote it: no longer than this game's own
// screens let a player type a name, and without the tabs or breaks that would make columns of it.
std::string ListColumn(std::string text) {
  // Cuts the text to MPHOST_NAME_CHARS and turns every character below space (tab, newline and the
  // rest) into a space, so MPGameListLine's tab-separated columns stay aligned.
  if (text.size() > static_cast<size_t>(MPHOST_NAME_CHARS)) text.resize(MPHOST_NAME_CHARS);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return text;
}

}  // namespace

std::string MPGameListLine(const TBCMSessionEntry& entry) {
  const char* name = entry.name;
  const char* plus = std::strrchr(name, '+');
  // Names from MPSessionName always contain '+'. A name without one is listed as a tournament
  // hosted by "Remote Launch" with ONLINE_MAX_PLAYERS as its limit; only names that contain '+'
  // and start with 'F' are trips.
  const bool tournament = plus == nullptr || name[0] != 'F';
  const std::string host = plus != nullptr ? plus + 1 : "Remote Launch";
  const uint32_t most = plus != nullptr ? entry.maxPlayers : static_cast<uint32_t>(ONLINE_MAX_PLAYERS);
  char line[160];
  // Columns are the shown name, the kind, '*' when a password is asked, the host, and players
  // now/limit. For "FBass+Ann" with 2 of 4 players the line is "Bass\tTrip\t\tAnn\t2/4".
  std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%u/%u", ListColumn(MPShownGameName(name)).c_str(),
                tournament ? "Tournament" : "Trip", entry.passwordRequired ? "*" : "", ListColumn(host).c_str(),
                entry.currentPlayers, most);
  return line;
}

std::string MPPasswordText(const char* text) {
  const char* c = text != nullptr ? text : "";
  while (*c == ' ' || static_cast<unsigned char>(*c) == 0xFA) ++c;
  return c;
}

// A trip always lasts 60 minutes; only a tournament uses the chosen length.
int32_t MPDayMinutes(bool tournament, int32_t chosen) { return tournament ? chosen : 60; }

// A 60-minute day runs at 8, a 30-minute day at 16 and a 120-minute day at 4, so halving the
// length doubles the scale. Zero minutes would divide by zero; both ApplySettings paths reach this
// only with minutes above zero.
float MPTimeScale(int32_t minutes) { return 60.0f / static_cast<float>(minutes) * 8.0f; }

// Selector index 4 is sent as 5; every other index is sent unchanged.
int8_t MPSpeciesByte(int32_t index) { return static_cast<int8_t>(index == 4 ? 5 : index); }

// Checks skill, then season, then species, then day length, and reports only the first bad field,
// e.g. "season 7". The lake is not checked here; MPLobbyJoin::SendSettings clamps it.
bool MPCheckLobbyData(const LobbyData& data, std::string* why) {
  char text[120] = {};
  if (data.skillLevel < 0 || data.skillLevel >= MPLOBBY_SKILLS) {
    std::snprintf(text, sizeof text, "skill level %d", data.skillLevel);
  } else if (data.season < 0 || data.season >= MPLOBBY_SEASONS) {
    std::snprintf(text, sizeof text, "season %d", data.season);
  } else if (data.species < 0 || data.species >= MPLOBBY_SPECIES_GROUPS) {
    std::snprintf(text, sizeof text, "species %d", data.species);
  } else if (data.dayLength <= 0) {
    std::snprintf(text, sizeof text, "minutes per day %d", data.dayLength);
  } else {
    return true;
  }
  if (why != nullptr) *why = text;
  return false;
}

// ---- MPSetup -------------------------------------------------------------------------------------

MPSetup::MPSetup() {
  MountScreens();
  DoModal("MPSetup.tbi", 0, false);
}

void MPSetup::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  TBSetEditText(MPSETUP_NAME, ThePlayer.GetNetName(), 0);
  // OK waits for a place to play; the selector shows one from the start.
  SetWidgetActive(MPSETUP_OK, GetSelectorValue(MPSETUP_KIND) != 0);
}

uint32_t MPSetup::OnButton(uint32_t id, uint32_t event) {
  // Return in the name field is its OK, while OK can be pressed.
  if (ReturnIn(MPSETUP_NAME, id, event) && !(WidgetFlags(MPSETUP_OK) & TBHS_DISABLED)) id = MPSETUP_OK;
  switch (id) {
    case MPSETUP_KIND:
      // Choosing a kind makes OK usable and moves the focus to it.
      SetWidgetActive(MPSETUP_OK, true);
      TBSetFocus(MPSETUP_OK);
      break;
    case MPSETUP_OK:
      // The typed name becomes the player's net name before the screen closes with the selected
      // kind. RunMPSetup sends 1 to the LAN list and 2 down the internet road.
      ThePlayer.SetNetName(GetText(MPSETUP_NAME).c_str());
      FlagMenuScene();
      Close(GetSelectorValue(MPSETUP_KIND));
      break;
    case MPSETUP_CANCEL:
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

// Runs the setup screen and follows its result: 1 opens the LAN game list, 2 hands over to the
// external listing client, and anything else just returns.
void RunMPSetup() {
  int32_t result = 0;
  {
    // Scoped so the setup screen is destroyed before the next screen opens.
    MPSetup screen;
    // A screen that did not run leaves modalResult unread, and nothing follows.
    if (!screen.ran) return;
    result = TheScreens.modalResult;
  }
  if (result == 1) {
    RunMPLanSelect();
    return;
  }
  if (result != 2) return;
  // The internet road: the listing client starts the game again when the player is ready.
  char folder[260] = {};
  // The install folder is read from the current user's registry. A missing key, a failed read or a
  // non-string value leaves the folder empty.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, MP_SKYLIST_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // One byte short of the buffer, so even a full-length value leaves the zeroed last byte as its
    // terminator.
    DWORD type = 0, size = sizeof folder - 1;
    if (RegQueryValueExA(key, "InstDir", nullptr, &type, reinterpret_cast<LPBYTE>(folder), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      folder[0] = '\0';
    RegCloseKey(key);
  }
  char program[400];
  std::snprintf(program, sizeof program, "%s\\SkyArcade.exe", folder);
  // An unknown folder and a missing program both end with the not-installed message.
  if (folder[0] == '\0' || GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) {
    RunGenericDialog(MP_NO_SKYLIST, "OK", nullptr, nullptr);
    return;
  }
  RunGenericDialog("Tidewake will now close, and Skylist will re-launch us when you are ready to play", "OK", nullptr,
                   nullptr);
  const HWND window = TheApplication != nullptr ? TheApplication->windowHandle : nullptr;
  const HINSTANCE started = ShellExecuteA(window, "open", program, "+svc jdfgmjno5888", folder, 1);
  // ShellExecuteA reports failure with a value of 32 or less.
  if (reinterpret_cast<uintptr_t>(started) <= 32) {
    RunGenericDialog("We Were unable to launch your Skylist.", "OK", nullptr, nullptr);
    return;
  }
  // The game window is asked to close only after the listing client has started.
  if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
}

// ---- MPPassword ----------------------------------------------------------------------------------

MPPassword::MPPassword() {
  MountScreens();
  DoModal("MPPassword.tbi", 0, false);
}


uint32_t MPPassword::OnButton(uint32_t id, uint32_t event) {
  // Return in the field and the OK button both accept; the answer has its leading spaces and 0xFA
  // bytes stripped.
  if (ReturnIn(MPPASSWORD_FIELD, id, event) || id == MPPASSWORD_OK) {
    answer = MPPasswordText(GetText(MPPASSWORD_FIELD).c_str());
    Close(1);
  } else if (id == MPPASSWORD_CANCEL) {
    cancelled = true;
    Close(0);
  }
  return event;
}

// False when the screen did not run, on Cancel, or when the answer is empty after stripping;
// password is written only on true.
bool RunMPPassword(std::string* password) {
  MPPassword screen;
  if (!screen.ran || screen.cancelled || screen.answer.empty()) return false;
  *password = screen.answer;
  return true;
}

// ---- MPLanSelect ---------------------------------------------------------------------------------

MPLanSelect::MPLanSelect() {
  MountScreens();
  DoModal("MPLanSelect.tbi", 0, false);
}

MPLanSelect::~MPLanSelect() {
  Teardown();
}

void MPLanSelect::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Each show restarts the warm-up and the refresh timer, and keeps Join disabled until the list
  // has lines.
  warmUp = 0;
  refreshed = false;
  ownAddressShown = false;
  SetWidgetActive(MPLAN_JOIN, false);
}

void MPLanSelect::OnFrame() {
  // Each frame refills the list when it is due, then checks any pending join.
  Refresh(false);
  WatchConnection();
}

void MPLanSelect::Refresh(bool force) {
  // The first two frames only count, so the session is made on the third.
  if (warmUp < 2) {
    ++warmUp;
    return;
  }
  // With no session, one is made and connected as a peer. The address field then shows the typed
  // address if it parsed, else the session's host address; the list fills on a later frame.
  if (Session() == nullptr) {
    OnlineSession* session = CreateGameSession();
    session->Connect(ONLINE_PEER_TRANSPORT);
    char address[40];
    if (addressValid) {
      std::snprintf(address, sizeof address, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
      SetText(MPLAN_ADDRESS, address);
    } else {
      SetText(MPLAN_ADDRESS, session->HostAddress());
    }
    ShowOwnAddress(session);
    return;
  }
  OnlineSession* session = Session();
  // A session kept from the last game (the player left it or quit it) is there already.
  if (!ownAddressShown) ShowOwnAddress(session);
  TBIStringListBox* list = FindList(MPLAN_LIST);
  const uint32_t now = timeGetTime();
  const bool empty = list == nullptr || list->GetCount() == 0;
  // Without force, the list refills at most once per MPLAN_REFRESH_MS, except when it is empty,
  // which retries every frame.
  if (!force && refreshed && now - lastRefresh <= MPLAN_REFRESH_MS && !empty) return;
  // While a join is under way the list stays as it is.
  if (!force && watching) return;
  refreshed = true;
  lastRefresh = now;
  if (list == nullptr || !session->HasTransport()) return;
  // Each line's value is its game's place in listedNames (the list may sort its lines).
  if (list->HasSelection()) {
    // The selected line's value indexes listedNames, so the selected game's name is kept across
    // the refill.
    const uint32_t at = static_cast<uint32_t>(list->GetItemValue(list->GetSelection()));
    if (at < listedNames.size()) selected = listedNames[at];
  }
  // Fixed room for MPLAN_LIST_GAMES entries; the first entry with an empty name ends the list.
  std::vector<TBCMSessionEntry> games(MPLAN_LIST_GAMES);
  session->Transport()->GetSessions(games.data(), MPLAN_LIST_GAMES, 0);
  EmptyList(list);
  listedNames.clear();
  listedPasswords.clear();
  ++refreshes;
  int32_t wanted = -1;
  for (const TBCMSessionEntry& game : games) {
    if (game.name[0] == '\0') break;
    // Finds the previously selected game by name in the new list, whatever its new position.
    if (selected == game.name) wanted = static_cast<int32_t>(listedNames.size());
    list->AddString(MPGameListLine(game).c_str(), static_cast<uint32_t>(listedNames.size()));
    listedNames.push_back(game.name);
    listedPasswords.push_back(game.passwordRequired != 0);
  }
  // The first line is selected by default; the previously selected game's line wins if it is still
  // listed.
  int32_t keep = list->GetCount() > 0 ? 0 : -1;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (list->GetItemValue(i) == wanted) keep = i;
  if (keep >= 0) {
    // A refilled line may still carry the old line's mark: clear it so the selection is taken.
    list->SelectItem(keep, 0);
    list->SelectItem(keep, 1);
  }
  SetWidgetActive(MPLAN_JOIN, list->GetCount() > 0);
  TBSetHotspotRedraw(1, MPLAN_LIST, 0);
}

void MPLanSelect::ShowOwnAddress(OnlineSession* session) {
  // A null local address shows as empty text; the flag stops later refreshes from writing the
  // address again.
  const char* own = session->GetLocalAddress();
  SetText(MPLAN_OWN_ADDRESS, own != nullptr ? own : "");
  ownAddressShown = true;
}

void MPLanSelect::WatchConnection() {
  OnlineSession* session = Session();
  // Only a join started by Join is watched.
  if (!watching || session == nullptr) return;
  // Takes one event per frame from the session. Connected closes the list with MPLAN_JOIN; a
  // failed connection, a wrong password or an error text ends the join; any other value keeps
  // waiting.
  const int32_t event = session->ReportError();
  if (event == LOBBY_CONNECTED) {
    watching = false;
    // "Joining Game" is over: it must not follow the player into the lobby and onto the lake.
    ClearQuickMessages();
    Close(MPLAN_JOIN);
  } else if (event == LOBBY_CONNECT_FAILED || event == LOBBY_WRONG_PASSWORD || event == LOBBY_ERROR_TEXT) {
    // A join that could not reach every player ends with its error text alone.
    watching = false;
    ClearQuickMessages();
    // A wrong password gets its own text; every other failure reports a failed connection.
    lastFailure = event == LOBBY_WRONG_PASSWORD ? MP_WRONG_PASSWORD : MP_CONNECTION_FAILED;
    Quick(lastFailure, ONLINE_QUICK_MESSAGE_MS);
    session->Disconnect(false);
    // The list refills at the next frame.
    refreshed = false;
  }
}

void MPLanSelect::Join() {
  TBIStringListBox* list = FindList(MPLAN_LIST);
  OnlineSession* session = Session();
  if (list == nullptr || session == nullptr || !list->HasSelection()) return;
  // The line's value, not its row, indexes the games kept at the last refill.
  const int32_t row = list->GetItemValue(list->GetSelection());
  if (row < 0 || row >= static_cast<int32_t>(listedNames.size())) return;
  const std::string name = listedNames[static_cast<size_t>(row)];
  selected = name;
  // A name without '+', or one that does not start with 'F', joins as a tournament, as in
  // MPGameListLine.
  const bool tournament = name.find('+') == std::string::npos || name[0] != 'F';
  TheScreens.gameMode = tournament ? GAMEMODE_TOURNAMENT : GAMEMODE_FISHING_TRIP;
  std::string password;
  const bool asked = listedPasswords[static_cast<size_t>(row)];
  // The password screen opens only for a game that asks for one; backing out of it, or giving an
  // empty answer, abandons the join.
  const bool given = asked && RunMPPassword(&password);
  if (asked && !given) return;
  // Any nonzero result from StartSession leaves the list as it was, with no message and no watch.
  if (session->StartSession(true, name.c_str(), ONLINE_MAX_PLAYERS, password.empty() ? nullptr : password.c_str()) !=
      0)
    return;
  Quick("Joining Game", MPLAN_JOINING_MS);
  // From here WatchConnection follows the join each frame, and Refresh leaves the list alone.
  watching = true;
}

bool MPLanSelect::Host() {
  if (Session() != nullptr) Session()->Disconnect(false);
  // The dialog opens over the list, which stays when the player backs out of it.
  MPLanHost host;
  // True only when the host dialog ran and closed with Create.
  return host.ran && TheScreens.modalResult == MPHOST_CREATE;
}

uint32_t MPLanSelect::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case MPLAN_JOIN:
      Join();
      break;
    case MPLAN_ADDRESS:
      // The typed address is parsed as it is edited, so a refresh that finds no session shows the
      // parsed address.
      addressValid = ParseMPAddress(GetText(MPLAN_ADDRESS).c_str(), octets);
      break;
    case MPLAN_SEARCH:
      addressValid = ParseMPAddress(GetText(MPLAN_ADDRESS).c_str(), octets);
      if (!addressValid) {
        RunGenericDialog(MP_INVALID_ADDRESS, "OK", nullptr, nullptr);
        lastFailure = MP_INVALID_ADDRESS;
      } else if (Session() != nullptr && Session()->HasTransport()) {
        char address[40];
        std::snprintf(address, sizeof address, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
        Session()->Transport()->Connect(address);
        Refresh(true);
      }
      break;
    case MPLAN_HOST:
      // Backing out of the host dialog keeps the list open.
      if (!Host()) break;
      FlagMenuScene();
      Close(MPLAN_HOST);
      break;
    case MPLAN_BACK:
      FlagMenuScene();
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

// Without a connection, the main menu opens from the next frame. With one, the lake's controls
// close, any current scene other than a small scene is replaced by one, and the LAN list opens
// from the next frame.
void ReturnToLobby(bool connected) {
  if (!connected) {
    QueueDeferredCall(ShowMainMenu);
    return;
  }
  CloseSimControls();
  if (CurrentScene != nullptr && dynamic_cast<SmallScene*>(CurrentScene) == nullptr) {
    delete CurrentScene;
    new SmallScene;
  }
  FlagMenuScene();
  ShowBackground();
  QueueDeferredCall(RunMPLanSelect);
}

namespace {

// Runs a lobby to its result; a joining lobby whose player became the host gives way to the host's.
int32_t RunLobby(bool host) {
  if (!host) {
    MPLobbyJoin screen;
    // A screen that did not run counts as Leave.
    const int32_t result = screen.ran ? TheScreens.modalResult : static_cast<int32_t>(MPLOBBY_LEAVE);
    // Only MPLOBBY_AS_HOST, which ReopenLobbyAsHost sets, falls through to the host lobby.
    if (result != MPLOBBY_AS_HOST) return result;
  }
  MPLobbyHost screen;
  return screen.ran ? TheScreens.modalResult : static_cast<int32_t>(MPLOBBY_LEAVE);
}

}  // namespace

void RunMPLanSelect() {
  // A session launched from a lobby does not show the list: the player is told, the session is
  // destroyed and the window is asked to close.
  if (Session() != nullptr && Session()->IsLobbyLaunched()) {
    RunGenericDialog("Closing Tidewake.\nReturning to lobby.", "OK", nullptr, nullptr);
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
    if (TheApplication != nullptr && TheApplication->windowHandle != nullptr)
      PostMessageA(TheApplication->windowHandle, WM_CLOSE, 0, 0);
    return;
  }
  // Loops back to the list when a lobby ends in anything but Start: Leave, or a screen that did
  // not run.
  for (;;) {
    int32_t result = 0;
    {
      MPLanSelect screen;
      result = screen.ran ? TheScreens.modalResult : 0;
    }
    int32_t lobby = 0;
    if (result == MPLAN_HOST || result == MPLAN_JOIN) {
      // A game was created by the host dialog over the list (MPLanSelect::Host), or joined.
      lobby = RunLobby(result == MPLAN_HOST);
    } else {
      // Back, or any other result from the list, destroys the session, clears quick messages and
      // returns to the main menu.
      delete TheOnlineSession;
      TheOnlineSession = nullptr;
      ClearQuickMessages();
      ShowMainMenu();
      return;
    }
    if (lobby == MPLOBBY_START) {
      // The game starts from the next frame, through the deferred call.
      QueueDeferredCall(StartGame);
      return;
    }
  }
}

// ---- MPLanHost -----------------------------------------------------------------------------------

MPLanHost::MPLanHost() {
  // The filter belongs to the screen and is deleted in the destructor.
  filter = new BadWordList;
  MountScreens();
  DoModal("MPLanHost.tbi", 0, false);
}

MPLanHost::~MPLanHost() {
  Teardown();
  delete filter;
}

namespace {

const char* KindDefault(int32_t kind) { return kind == 1 ? "Tournament" : "Fishing"; }

}  // namespace

void MPLanHost::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Each show starts with the name unedited, so choosing a kind may still replace it.
  nameEdited = false;
  if (TBIEditButton* name = TBFindEditButton(MPHOST_NAME)) name->SetMaxLength(MPHOST_NAME_CHARS);
  std::string name = "Tournament";
  if (OnlineSession* session = Session()) {
    const std::string shown = MPShownGameName(session->GameName());
    // A kept session's game name is reused unless it is empty or one of the two reserved names.
    if (session->GameName()[0] != '\0' && shown != MP_OWN_GAME_ID && shown != "Messenger Initiated Session")
      name = shown;
    SelectSelectorValue(MPHOST_MAX, session->MaxPlayers());
  }
  SetText(MPHOST_NAME, name);
}

uint32_t MPLanHost::OnButton(uint32_t id, uint32_t event) {
  // Return in the name or the password field is Create.
  if (ReturnIn(MPHOST_NAME, id, event) || ReturnIn(MPHOST_PASSWORD, id, event)) id = MPHOST_CREATE;
  switch (id) {
    case MPHOST_KIND:
      // While the name is still the kind's default, switching kinds switches it between
      // "Tournament" and "Fishing".
      if (!nameEdited) SetText(MPHOST_NAME, KindDefault(GetSelectorValue(MPHOST_KIND)));
      break;
    case MPHOST_NAME:
      // A name that matches the current kind's default counts as unedited again.
      nameEdited = GetText(MPHOST_NAME) != KindDefault(GetSelectorValue(MPHOST_KIND));
      break;
    case MPHOST_CREATE: {
      const std::string typed = GetText(MPHOST_NAME);
      size_t first = typed.find_first_not_of(" \t");
      size_t last = typed.find_last_not_of(" \t");
      // Trims spaces and tabs from both ends; an all-blank name becomes empty.
      std::string name = first == std::string::npos ? "" : typed.substr(first, last - first + 1);
      std::vector<char> filtered(name.begin(), name.end());
      filtered.push_back('\0');
      filter->Filter(filtered.data());
      // Refused if trimming or the bad-word filter changed anything, so " Bass" and any filtered
      // word both bring the invalid-name dialog.
      if (name != typed || name != filtered.data()) {
        RunGenericDialog(MP_INVALID_NAME, "OK", nullptr, nullptr);
        break;
      }
      // Only a field left fully empty gets here with an empty name; a blank-only name was already
      // refused above, because trimming changed it.
      if (name.empty()) {
        Quick(MP_INVALID_NAME, ONLINE_QUICK_MESSAGE_MS);
        break;
      }
      const std::string password = MPPasswordText(GetText(MPHOST_PASSWORD).c_str());
      int32_t most = GetSelectorValue(MPHOST_MAX);
      // A limit outside 2 to ONLINE_MAX_PLAYERS is replaced by the maximum.
      if (most < 2 || most > ONLINE_MAX_PLAYERS) most = ONLINE_MAX_PLAYERS;
      // Any kind value other than 1 is a trip.
      const int32_t kind = GetSelectorValue(MPHOST_KIND) == 1 ? 1 : 0;
      const std::string session = MPSessionName(kind == 1, name.c_str(), ThePlayer.GetNetName());
      OnlineSession* online = Session();
      // Without a session, one is made and connected as a peer first.
      if (online == nullptr) {
        online = CreateGameSession();
        online->Connect(ONLINE_PEER_TRANSPORT);
      }
      // A session that has a transport and is already its game's master keeps its game, only
      // renaming it and setting the limit. Otherwise a new game starts with the password, if one
      // was given; a failed start shows a quick error, but the dialog still closes with Create.
      if (online->HasTransport() && online->MasterId() != 0 && online->CheckMaster()) {
        online->SetGameName(session.c_str());
        online->SetMaxPlayers(most);
      } else if (online->StartSession(false, session.c_str(), most, password.empty() ? nullptr : password.c_str()) !=
                 0) {
        Quick("Error!!!", ONLINE_QUICK_MESSAGE_MS);
      }
      TheScreens.gameMode = kind == 1 ? GAMEMODE_TOURNAMENT : GAMEMODE_FISHING_TRIP;
      Close(MPHOST_CREATE);
      break;
    }
    case MPHOST_BACK:
      Close(MPHOST_BACK);
      break;
    default:
      break;
  }
  return event;
}

// A screen that did not run takes its result from TheMPScreensScript.hostResult; only Create goes
// on to the host lobby.
void RunMPLanHost() {
  MPLanHost screen;
  if (!screen.ran) {
    TheScreens.modalResult = TheMPScreensScript.hostResult;
    return;
  }
  if (TheScreens.modalResult != MPHOST_CREATE) return;
  RunMPLobbyHost();
}

// ---- the lobbies ---------------------------------------------------------------------------------

namespace {

// Draws the widget, then blits the first image of the open lobby's small map at the widget's
// position. Nothing more is drawn without a lobby, a map or a buffer.
void DrawLobbyMap(TBHotspot* hotspot) {
  auto* widget = TBAsButton(hotspot);
  if (widget == nullptr) return;
  widget->Draw();
  TBBitmapTable* map = TheMPLobby != nullptr ? TheMPLobby->smallMap : nullptr;
  if (map == nullptr || widget->buffer == nullptr) return;
  if (const TBImageRecord* image = map->LoadImages(0)) widget->buffer->Blit(image, widget->x, widget->y, 0);
}

std::string LobbyLayout(bool host) {
  const bool tournament = TheScreens.gameMode == GAMEMODE_TOURNAMENT;
  // Picks one of four layouts, host or join by tournament or trip, e.g. "MPLobbyJoinTrip.tbi".
  return std::string(host ? "MPLobbyHost" : "MPLobbyJoin") + (tournament ? "Tour" : "Trip") + ".tbi";
}

void CloseMenus() {
  MainMenu::Dismiss(TheScreens.mainMenu);
  CloseBackground();
}

}  // namespace

MPLobby::MPLobby() {
  // Registers itself as the open lobby so OnLobbyData and ReopenLobbyAsHost can reach it; the
  // destructor clears the pointer only if it still points here.
  TheMPLobby = this;
  filter = new BadWordList;
  // The game mode is read once, when the lobby is made.
  tournament = TheScreens.gameMode == GAMEMODE_TOURNAMENT;
}

MPLobby::~MPLobby() {
  Teardown();
  // The map is released before the filter and the global pointer.
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  delete filter;
  if (TheMPLobby == this) TheMPLobby = nullptr;
}

void MPLobby::Frame() {
  // The program loop polls the session each frame.
  if (Session() == nullptr) return;
  const uint32_t now = timeGetTime();
  // Players are listed on the first frame, then every MPLOBBY_PLAYERS_MS.
  if (!playersShown || now - lastPlayers >= MPLOBBY_PLAYERS_MS) {
    playersShown = true;
    lastPlayers = now;
    RefreshPlayers();
  }
}

void MPLobby::RefreshPlayers() { FillPlayers(FindList(MPLOBBY_PLAYERS), Session(), nullptr); }

void MPLobby::ShowLakeMap(int32_t lake) {
  // The previous map is released first, so an unknown lake leaves none, and the map widget then
  // draws without one.
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  const LakeRecord* record = LakeList::Get(lake);
  if (record != nullptr) {
    MountLakeVolume(record->shortName);
    smallMap = OpenSmallLakeMap(record->shortName);
  }
  TBSetHotspotRedraw(1, MPLOBBY_MAP, 0);
}

void MPLobby::Chat() {
  OnlineSession* session = Session();
  std::string line = GetText(MPLOBBY_CHAT);
  // Nothing is sent without text or a session, but the field is emptied either way.
  if (!line.empty() && session != nullptr) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    // Filtered in place, so the text sent is the filtered one.
    filter->Filter(text.data());
    session->SendChat(0, CHAT_LINE, text.data());
  }
  SetText(MPLOBBY_CHAT, "");
}

void MPLobby::Ready() {
  OnlineSession* session = Session();
  if (session == nullptr) return;
  // Ready toggles. In a tournament, or when ready was just cleared, nothing more happens.
  session->ToggleStatusFlags(STATUS_READY);
  if (tournament || !(session->GetMyStatusFlags() & STATUS_READY)) return;
  // In a trip, a ready player who is not the master starts at once if the scene settings have come
  // (STATUS_SCENE_SET) and requests them otherwise. A master in the join lobby starts itself; the
  // host lobby starts only from its Start button.
  if (!session->CheckMaster()) {
    if (session->GetMyStatusFlags() & STATUS_SCENE_SET) {
      session->SetStatusFlags(STATUS_LOBBY_STARTED);
      ApplySettings();
    } else {
      session->RequestSceneSettings();
    }
  } else if (!isHost) {
    session->SetStatusFlags(STATUS_LOBBY_STARTED);
    ApplySettings();
  }
}

MPLobbyHost::MPLobbyHost() {
  // Set before DoModal, so Ready sees it while the screen runs.
  isHost = true;
  MountScreens();
  TBMountVolume("FishingTrip.tbv", 0, 0);
  DoModal(LobbyLayout(true).c_str(), 0, false);
}

void MPLobbyHost::ReloadSeasons() {
  GKSelectorButton* seasons = GetSelectorButton(MPLOBBY_SEASON);
  GKSelectorButton* lakes = GetSelectorButton(MPLOBBY_LAKE);
  if (seasons == nullptr || lakes == nullptr) return;
  const int32_t lake = lakes->GetSelection();
  // Reloads only when the lake changes; a seasonListLake of -1 forces the first load.
  if (lake < 0 || lake == seasonListLake) return;
  const int32_t before = GetSelectorValue(MPLOBBY_SEASON);
  // The season list for lake index i is list number i + 1.
  seasons->LoadList(lake + 1);
  seasonListLake = lake;
  // The season chosen before is kept if the new lake offers it; otherwise the first season is
  // chosen.
  if (SelectSelectorValue(MPLOBBY_SEASON, before) < 0 && seasons->GetCount() > 0) SetSelectorIndex(MPLOBBY_SEASON, 0);
  TBSetHotspotRedraw(1, MPLOBBY_SEASON, 0);
}

void MPLobbyHost::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  LakeList::Load();
  // The lake is the player's last lake, else the trip's lake, else the first.
  int32_t lake = LakeList::Find(ThePlayer.lastLake);
  if (lake < 0) lake = LakeList::Find(TheTripConditions.lakeName);
  if (lake < 0) lake = 0;
  SetSelectorIndex(MPLOBBY_LAKE, lake);
  if (const LakeRecord* record = LakeList::Get(lake)) TheTripConditions.SetLake(record->shortName, record->name);
  // Reset so that ReloadSeasons below loads the list for the chosen lake.
  seasonListLake = -1;
  SelectSelectorValue(MPLOBBY_SEASON, TheTripConditions.season);
  ReloadSeasons();
  SelectSelectorValue(MPLOBBY_SKILL, ThePlayer.skillLevel);
  SetText(MPLOBBY_CHAT, "");
  if (OnlineSession* session = Session()) {
    SetText(MPLOBBY_GAME_NAME, MPShownGameName(session->GameName()));
    SetText(MPLOBBY_HOST_ADDRESS, session->HostAddress());
  }
  if (TBHotspot* map = TBFindHotspot(MPLOBBY_MAP, 0)) map->drawHook = DrawLobbyMap;
  ShowLakeMap(lake);
  // The settings go to the players as soon as the lobby shows.
  SendSettings(nullptr, false);
}

LobbyData MPLobbyHost::Settings() {
  LobbyData data;
  data.skillLevel = static_cast<int8_t>(GetSelectorValue(MPLOBBY_SKILL));
  GKSelectorButton* species = GetSelectorButton(MPLOBBY_SPECIES);
  // The species is sent only in a tournament, mapped by MPSpeciesByte; trips send 0.
  data.species = tournament && species != nullptr ? MPSpeciesByte(species->GetSelection()) : 0;
  GKSelectorButton* lakes = GetSelectorButton(MPLOBBY_LAKE);
  data.lake = static_cast<int8_t>(lakes != nullptr ? lakes->GetSelection() : 0);
  data.season = static_cast<int8_t>(GetSelectorValue(MPLOBBY_SEASON));
  data.dayLength = static_cast<int8_t>(MPDayMinutes(tournament, GetSelectorValue(MPLOBBY_MINUTES)));
  return data;
}

void MPLobbyHost::SendSettings(const LobbyData* data, bool start) {
  // Only the host's own call, with null data, sends; settings arriving from the session are
  // ignored in the host lobby.
  if (data != nullptr) return;
  const LobbyData s = Settings();
  if (OnlineSession* session = Session()) session->SendLobbyData(s, start);
  char line[100];
  std::snprintf(line, sizeof line, "Lobby Settings Sent: %d %d %d %d %d\n", s.skillLevel, s.species, s.lake, s.season,
                s.dayLength);
  OutputDebugStringA(line);
}

void MPLobbyHost::ApplySettings() {
  const LobbyData s = Settings();
  const int32_t minutes = MPDayMinutes(tournament, GetSelectorValue(MPLOBBY_MINUTES));
  OnlineSession* session = Session();
  // Guards MPTimeScale, which divides by the minutes.
  if (minutes <= 0) {
    TBErrorMessage("The lobby has no valid day length");
    return;
  }
  if (session != nullptr) {
    session->dayLength = minutes;
    session->lake = s.lake;
  }
  ThePlayer.SetSkillLevel(s.skillLevel);
  const LakeRecord* record = LakeList::Get(s.lake);
  if (record != nullptr) std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", record->shortName);
  // 30 minutes, for example, gives a time scale of 16.
  TheMPState.timeScale = MPTimeScale(minutes);
  // Host and guests each build the tournament from the same lake and species.
  if (tournament) CreateTournament(record != nullptr ? record->shortName : "", s.species);
  if (record != nullptr) TheTripConditions.SetLake(record->shortName, record->name);
  if (s.season >= 0 && s.season < MPLOBBY_SEASONS) TheTripConditions.season = s.season;
  // The host rolls fresh conditions, then sends the scene settings before closing with Start.
  TheTripConditions.Randomize(false);
  TheTripConditions.ChooseConditions();
  if (session != nullptr) session->SendSceneSettings(0);
  CloseMenus();
  Close(MPLOBBY_START);
}

uint32_t MPLobbyHost::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case MPLOBBY_CHAT:
      Chat();
      break;
    case MPLOBBY_SKILL:
    case MPLOBBY_SEASON:
    case MPLOBBY_MINUTES:
      // Every change of a setting is sent to the players right away.
      SendSettings(nullptr, false);
      break;
    case MPLOBBY_LAKE:
    case MPLOBBY_SPECIES: {
      GKSelectorButton* lakes = GetSelectorButton(MPLOBBY_LAKE);
      const int32_t lake = lakes != nullptr ? lakes->GetSelection() : -1;
      // For a lake or species change, the trip's lake, the map and the season list follow the lake
      // selector before the settings go out.
      if (const LakeRecord* record = LakeList::Get(lake)) TheTripConditions.SetLake(record->shortName, record->name);
      ShowLakeMap(lake);
      ReloadSeasons();
      SendSettings(nullptr, false);
      break;
    }
    case MPLOBBY_READY:
      Ready();
      break;
    case MPLOBBY_START: {
      OnlineSession* session = Session();
      // When some other player is not ready the host is asked, and NO keeps the lobby open.
      if (!OthersReady(session) && !RunGenericDialog(MP_NOT_READY, "YES", "NO", nullptr)) break;
      // A tournament takes no more players once it starts.
      if (tournament && session != nullptr && session->HasTransport()) session->CloseGame();
      // The lobby data is sent with its start flag; the host then applies the same settings
      // itself.
      SendSettings(nullptr, true);
      if (session != nullptr) session->SetStatusFlags(STATUS_LOBBY_STARTED);
      ApplySettings();
      break;
    }
    case MPLOBBY_LEAVE:
      if (Session() != nullptr) Session()->Disconnect(false);
      FlagMenuScene();
      Close(MPLOBBY_LEAVE);
      break;
    default:
      break;
  }
  return event;
}

MPLobbyJoin::MPLobbyJoin() {
  MountScreens();
  TBMountVolume("FishingTrip.tbv", 0, 0);
  DoModal(LobbyLayout(false).c_str(), 0, false);
}

void MPLobbyJoin::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  LakeList::Load();
  SetText(MPLOBBY_CHAT, "");
  if (OnlineSession* session = Session()) {
    SetText(MPLOBBY_GAME_NAME, MPShownGameName(session->GameName()));
    SetText(MPLOBBY_HOST_ADDRESS, session->HostAddress());
    // The join lobby asks the host for the current settings as it opens; they arrive through
    // OnLobbyData.
    session->RequestLobbyData();
  }
  if (TBHotspot* map = TBFindHotspot(MPLOBBY_MAP, 0)) map->drawHook = DrawLobbyMap;
}

void MPLobbyJoin::SendSettings(const LobbyData* data, bool) {
  // Only settings that came from the host, which are non-null, are taken.
  if (data == nullptr) return;
  std::string why;
  // Refused settings leave the last accepted ones in place and set lastRefused, which blocks a
  // start.
  lastRefused = !MPCheckLobbyData(*data, &why);
  if (lastRefused) {
    const std::string report = "The host's lobby settings were refused: " + why;
    TBErrorMessage("%s", report.c_str());
    return;
  }
  settings = *data;
  hasSettings = true;
  // Clamps the lake index to 0 to ONLINE_LAKES - 1, so a lake of -3 becomes 0.
  if (settings.lake < 0) settings.lake = 0;
  if (settings.lake > ONLINE_LAKES - 1) settings.lake = ONLINE_LAKES - 1;
  OnlineSession* session = Session();
  if (session != nullptr) {
    session->lake = settings.lake;
    session->dayLength = settings.dayLength;
  }
  // These indexes are in range because MPCheckLobbyData bounded skill, species and season above.
  SetText(MPLOBBY_SKILL, kSkillNames[settings.skillLevel]);
  SetText(MPLOBBY_SPECIES, kSpeciesNames[settings.species]);
  SetText(MPLOBBY_SEASON, kSeasonNames[settings.season]);
  const LakeRecord* record = LakeList::Get(settings.lake);
  SetText(MPLOBBY_LAKE, record != nullptr ? record->name : "");
  char minutes[32];
  std::snprintf(minutes, sizeof minutes, "%d mins", settings.dayLength);
  SetText(MPLOBBY_MINUTES, minutes);
  ShowLakeMap(settings.lake);
}

void MPLobbyJoin::ApplySettings() {
  // A start before any accepted settings reports an error and leaves the lobby open.
  if (!hasSettings) {
    TBErrorMessage("The lobby starts without the host's settings");
    return;
  }
  const int32_t minutes = MPDayMinutes(tournament, settings.dayLength);
  OnlineSession* session = Session();
  if (session != nullptr) {
    session->lake = settings.lake;
    session->dayLength = minutes;
  }
  TheMPState.timeScale = MPTimeScale(minutes);
  const LakeRecord* record = LakeList::Get(settings.lake);
  if (record != nullptr) {
    TheTripConditions.SetLake(record->shortName, record->name);
    std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", record->shortName);
  }
  // Conditions are rolled locally only while the host's scene settings have not arrived; with
  // STATUS_SCENE_SET they are kept.
  if (session == nullptr || !(session->GetMyStatusFlags() & STATUS_SCENE_SET)) {
    TheTripConditions.Randomize(false);
    TheTripConditions.ChooseConditions();
    // Set after the roll, so the host's season is the one that stays.
    TheTripConditions.season = settings.season;
  }
  if (tournament) CreateTournament(record != nullptr ? record->shortName : "", settings.species);
  CloseMenus();
  Close(MPLOBBY_START);
}

uint32_t MPLobbyJoin::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case MPLOBBY_CHAT:
      Chat();
      break;
    case MPLOBBY_READY:
      Ready();
      break;
    case MPLOBBY_LEAVE:
      if (Session() != nullptr) Session()->Disconnect(false);
      FlagMenuScene();
      Close(MPLOBBY_LEAVE);
      break;
    default:
      break;
  }
  return event;
}

// With a lobby open, the data goes to it. A start also flags the lobby as started and applies the
// settings, except in a join lobby whose last settings were refused or never came.
void OnLobbyData(const LobbyData* data, bool start) {
  if (TheMPLobby != nullptr) {
    TheMPLobby->SendSettings(data, start);
    if (start && data != nullptr) {
      auto* join = dynamic_cast<MPLobbyJoin*>(TheMPLobby);
      // Refused settings start nothing.
      if (join != nullptr && (join->lastRefused || !join->hasSettings)) return;
      if (Session() != nullptr) Session()->SetStatusFlags(STATUS_LOBBY_STARTED);
      TheMPLobby->ApplySettings();
    }
    return;
  }
  OnlineSession* session = Session();
  // With no lobby open, a master answers a request (null data) with the running game's settings,
  // as long as a lake is set.
  if (data == nullptr && session != nullptr && session->CheckMaster() && session->lake >= 0) {
    LobbyData own;
    own.skillLevel = static_cast<int8_t>(ThePlayer.skillLevel);
    own.species = static_cast<int8_t>(TheScreens.tournament != nullptr ? TheScreens.tournament->GetSpecies() : 0);
    own.lake = static_cast<int8_t>(session->lake);
    own.season = static_cast<int8_t>(TheTripConditions.season);
    own.dayLength = static_cast<int8_t>(session->dayLength);
    session->SendLobbyData(own, false);
  }
}

void ReopenLobbyAsHost() {
  // Only a join lobby is closed this way; RunLobby then opens the host lobby.
  if (auto* join = dynamic_cast<MPLobbyJoin*>(TheMPLobby)) join->Close(MPLOBBY_AS_HOST);
}

namespace {

// Start begins the game from the next frame and Leave goes back to the LAN list; any other result
// does nothing.
void FollowLobby(int32_t result) {
  if (result == MPLOBBY_START) {
    QueueDeferredCall(StartGame);
  } else if (result == MPLOBBY_LEAVE) {
    QueueDeferredCall(RunMPLanSelect);
  }
}

}  // namespace

void RunMPLobbyHost() { FollowLobby(RunLobby(true)); }

void RunMPLobbyJoin() { FollowLobby(RunLobby(false)); }

// ---- MPRemoteWait --------------------------------------------------------------------------------

MPRemoteWait::MPRemoteWait() {
  MountScreens();
  DoModal("MPRemoteWait.tbi", 0, false);
}

void MPRemoteWait::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  state = MPREMOTE_WAITING;
  asked = false;
}

void MPRemoteWait::Frame() {
  OnlineSession* session = Session();
  if (session == nullptr) return;
  const uint32_t flags = session->GetMyStatusFlags();
  if (state == MPREMOTE_WAITING) {
    // While waiting, lobby data arriving moves on to asking; becoming the master before any data
    // closes as Back.
    if (flags & STATUS_LOBBY_DATA) {
      state = MPREMOTE_ASKING;
    } else if (session->CheckMaster()) {
      Close(MPHOST_BACK);
      return;
    }
  }
  if (state != MPREMOTE_ASKING) return;
  const uint32_t now = timeGetTime();
  // Asks for the game info again every MPREMOTE_ASK_MS until STATUS_GAME_INFO is set.
  if (!(flags & STATUS_GAME_INFO) && (!asked || now - lastAsk >= MPREMOTE_ASK_MS)) {
    asked = true;
    lastAsk = now;
    session->RequestGameInfo();
  }
  // Continues by itself once a game name and the info flag are both there.
  if (session->GameName()[0] != '\0' && (flags & STATUS_GAME_INFO)) Close(MPREMOTE_CONTINUE);
}

uint32_t MPRemoteWait::OnButton(uint32_t id, uint32_t event) {
  if (id == MPREMOTE_CONTINUE) {
    if (OnlineSession* session = Session()) {
      session->CopyGameName();
      // A copied name starting with 'F' is a trip; anything else is a tournament.
      TheScreens.gameMode = session->GameName()[0] == 'F' ? GAMEMODE_FISHING_TRIP : GAMEMODE_TOURNAMENT;
    }
    Close(MPREMOTE_CONTINUE);
  } else if (id == MPREMOTE_BACK) {
    Close(MPHOST_BACK);
  }
  return event;
}

void RunMPRemoteWait() {
  MPRemoteWait screen;
  // A screen that did not run takes its result from TheMPScreensScript.waitResult.
  if (!screen.ran) {
    TheScreens.modalResult = TheMPScreensScript.waitResult;
    return;
  }
  if (TheScreens.modalResult == MPREMOTE_CONTINUE) RunMPLobbyJoin();
}

// ---- MPWaiting -----------------------------------------------------------------------------------

MPWaiting::MPWaiting() {
  // Set before the modal run so CloseMPWaiting can reach the check-in; cleared afterwards only if
  // it still points here.
  TheMPWaiting = this;
  MountScreens();
  DoModal("MPWaiting.tbi", 0, false);
  if (TheMPWaiting == this) TheMPWaiting = nullptr;
}

namespace {

// The check-in's area, every pass: Escape clicks it (the check-in has no Leave of its own).
uint32_t CheckInEscape(TBHotspot*, uint32_t event) {
  return TBEvents.current.keyCode == TBKEY_ESCAPE ? event | TBEV_CLICKED : event;
}

}  // namespace

void MPWaiting::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // TBHS_ALWAYS gives the area's hook every pass, so Escape is caught on any frame.
  if (TBHotspot* area = TBFindHotspot(MPWAIT_AREA, 0)) {
    area->flags |= TBHS_ALWAYS;
    area->eventHook = CheckInEscape;
  }
  char title[40];
  // The tournament's day when there is one, otherwise the day kept in TheMPState.
  const int32_t day = TheScreens.tournament != nullptr ? TheScreens.tournament->GetDay() : TheMPState.tournamentDay;
  std::snprintf(title, sizeof title, "Day %d Check-In", day);
  SetText(MPWAIT_TITLE, title);
  OnlineSession* session = Session();
  // Only the master can press Start.
  if (session == nullptr || !session->CheckMaster()) SetWidgetActive(MPWAIT_START, false);
  refreshedOnce = false;
}

void MPWaiting::Finish() {
  // Input is unblocked and the lake clock restarts at zero for the new day before the check-in
  // closes.
  TheMPState.inputBlocked = false;
  if (TheLake != nullptr) TheLake->SetElapsedTime(0);
  if (TheMPWaiting == this) TheMPWaiting = nullptr;
  Close(0);
}

void MPWaiting::Frame() {
  OnlineSession* session = Session();
  if (session == nullptr) return;
  const uint32_t now = timeGetTime();
  // After the first frame, players refresh at most every MPWAIT_REFRESH_MS.
  if (refreshedOnce && now - lastRefresh < MPWAIT_REFRESH_MS) return;
  refreshedOnce = true;
  lastRefresh = now;
  allReady = FillPlayers(FindList(MPWAIT_PLAYERS), session, &listed);
  // The master starts the day by itself once every listed player is ready.
  if (allReady && session->CheckMaster()) {
    session->SendStartDay(0);
    Finish();
  }
}

uint32_t MPWaiting::OnButton(uint32_t id, uint32_t event) {
  OnlineSession* session = Session();
  if (id == MPWAIT_AREA) {
    // Escape: the lake's system menu over the check-in; its Quit leaves the game, Resume comes
    // back here.
    TBEvents.current.keyCode = 0;
    // The Escape key code was cleared just before, so the menu does not start with that key still
    // pending.
    RunSystemMenu();
    return event;
  }
  if (id == MPWAIT_READY && session != nullptr) {
    session->ToggleStatusFlags(STATUS_READY);
  } else if (id == MPWAIT_START && session != nullptr && session->CheckMaster()) {
    // A master starting while some players are not ready is asked first, and NO keeps the check-in
    // waiting.
    if (!FillPlayers(nullptr, session, nullptr) && !RunGenericDialog(MP_NOT_READY, "YES", "NO", nullptr)) return event;
    session->SendStartDay(0);
    Finish();
  }
  return event;
}

void CloseMPWaiting() {
  // Does nothing when no check-in is open.
  if (TheMPWaiting == nullptr) return;
  TheMPWaiting->Finish();
}

void RunMPWaiting() {
  // At most one check-in at a time: a request while one is open is ignored.
  if (TheMPWaiting != nullptr) return;
  MPWaiting screen;
}

// ---- OnlineInterface -----------------------------------------------------------------------------

OnlineInterface::OnlineInterface() {
  TBMountVolume(MP_VOLUME, 0, 0);
  DoModal("Multiplayer.tbi", 0, false);
}

OnlineInterface::~OnlineInterface() {
  Teardown();
}

void OnlineInterface::Start() {
  OnlineSession* session = CreateGameSession();
  // Enumerating stays on only when the peer connection succeeded; the own address then shows in
  // the second line.
  enumerating = session->Connect(ONLINE_PEER_TRANSPORT) == CONNECT_OK;
  if (enumerating) {
    const char* own = session->GetLocalAddress();
    SetText(ONLINEUI_LINE2, own != nullptr ? own : "");
  }
}

void OnlineInterface::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Offset by -60 in y while the main menu is up.
  if (buffer != nullptr) buffer->presentY = TheScreens.mainMenu != nullptr ? -60 : 0;
  const uint32_t lines[3] = {ONLINEUI_LINE1, ONLINEUI_LINE2, ONLINEUI_LINE3};
  const char* keys[3] = {"Entry1", "Entry2", "Entry3"};
  for (int i = 0; i < 3; ++i) {
    std::string text = TheApplication != nullptr ? TheApplication->settings.ReadString("Multiplayer", keys[i], "") : "";
    // Each line starts from its settings entry, cut to 40 characters.
    if (text.size() > 40) text.resize(40);
    SetText(lines[i], text);
  }
  Start();
}

void OnlineInterface::Frame() {
  OnlineSession* session = Session();
  if (session == nullptr) return;
  if (enumerating && session->HasTransport()) {
    // Room for 1024 / 16 = 64 games; only the first listed game's name is shown.
    std::vector<TBCMSessionEntry> games(1024 / 16);
    session->Transport()->GetSessions(games.data(), static_cast<int>(games.size()), 0);
    if (games[0].name[0] != '\0') SetText(ONLINEUI_LINE1, games[0].name);
  }
  if (connected) {
    // The program loop polls the session each frame, before the screens' pass.
    const OnlinePollResult polled = session->LastPoll();
    // Once connected, the text the last poll handled shows in the second line.
    if (polled.result == HANDLED_TEXT && polled.text != nullptr) SetText(ONLINEUI_LINE2, polled.text);
  }
}

uint32_t OnlineInterface::OnButton(uint32_t id, uint32_t event) {
  OnlineSession* session = Session();
  switch (id) {
    case ONLINEUI_LINE3: {
      const std::string line = GetText(ONLINEUI_LINE3);
      if (!line.empty() && session != nullptr) session->SendChat(0, CHAT_LINE, line.c_str());
      break;
    }
    case ONLINEUI_CONNECT:
      if (session == nullptr) break;
      // An empty first line hosts a new game named by the third line; a name in the first line
      // joins that game, and only while not yet connected.
      if (GetText(ONLINEUI_LINE1).empty()) {
        const std::string name = GetText(ONLINEUI_LINE3);
        connected = session->StartSession(false, name.empty() ? nullptr : name.c_str(), ONLINE_MAX_PLAYERS, nullptr) == 0;
      } else if (!connected) {
        connected = session->StartSession(true, GetText(ONLINEUI_LINE1).c_str(), ONLINE_MAX_PLAYERS, nullptr) == 0;
      }
      // A successful host or join stops the game enumeration.
      if (connected) enumerating = false;
      break;
    case ONLINEUI_LEAVE:
      // Leave destroys the session and closes the screen; with no session, it starts one again.
      if (session != nullptr) {
        delete TheOnlineSession;
        TheOnlineSession = nullptr;
        Close(0);
      } else {
        Start();
      }
      break;
    default:
      break;
  }
  return event;
}

void RunOnlineInterface() { OnlineInterface screen; }
