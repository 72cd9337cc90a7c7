/*
 * Fills the two tables that join online play to the game. GameOnlineHooks hands a session lambdas
 * over the game's globals: player, lake, livewell, trip conditions, tournament, lobby and screens.
 * OnlineExports hands the lake world plain functions that forward to the one session or to the
 * multiplayer screens. CreateGameSession replaces TheOnlineSession with a fresh session built on
 * those hooks and on listing values read from the application's settings. The transport maker set
 * through SetOnlineTransportMaker is copied into each hooks table as it is built, so it must be
 * set before the session it should affect is made.
 */
#include "game/online/exports.h"

#include <memory>

#include "game/online/chat.h"
#include "game/online/mpscreens.h"
#include "game/online/quickmessage.h"
#include "game/screens/deferred.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/systemmenu.h"
#include "game/screens/tournament.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsound.h"

namespace {

// Read by GameOnlineHooks each time it builds a table; null until SetOnlineTransportMaker sets it.
TBComm* (*gTransportMaker)(const OnlineConnectInfo& info) = nullptr;

// Without an application the session keeps the listing values its constructor gave it. With one,
// each value comes from the "Multiplayer" section, falling back to the built-in default.
OnlineSession* MakeGameSession() {
  auto* session = new OnlineSession(GameOnlineHooks());
  if (TheApplication != nullptr) {
    session->listingGame = TheApplication->settings.ReadString("Multiplayer", "ListingGameName", ONLINE_LISTING_GAME);
    session->listingKey = TheApplication->settings.ReadString("Multiplayer", "ListingKey", ONLINE_LISTING_KEY);
    session->listing.master = TheApplication->settings.ReadString("Multiplayer", "ListingMaster", "");
    const int port = TheApplication->settings.ReadInt("Multiplayer", "ListingMasterPort", TBCOMM_LISTING_PORT);
    // A port outside 1 to 65535 (0, a negative value, or say 70000) falls back to
    // TBCOMM_LISTING_PORT instead of being narrowed into uint16_t, where 70000 would become 4464.
    session->listing.port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : TBCOMM_LISTING_PORT;
    session->listing.queriesPerSecond =
        TheApplication->settings.ReadInt("Multiplayer", "ListingQueryLimit", TBCOMM_LISTING_QUERIES_PER_SECOND);
  }
  return session;
}

}  // namespace

OnlineSession* CreateGameSession() {
  // The previous session is deleted before its replacement is made, so it is not leaked. Deleting
  // null on the first call does nothing.
  delete TheOnlineSession;
  TheOnlineSession = MakeGameSession();
  return TheOnlineSession;
}

void SetOnlineTransportMaker(TBComm* (*maker)(const OnlineConnectInfo& info)) { gTransportMaker = maker; }

OnlineGameHooks GameOnlineHooks() {
  OnlineGameHooks h;
  // Copied when the table is built: a maker set later reaches only hooks built after it.
  h.MakeTransport = gTransportMaker;
  // The cast fixes the lambda's return type to const char*, whatever GetName returns.
  h.AnglerName = [] { return static_cast<const char*>(ThePlayer.GetName()); };
  h.AnglerTown = [] { return ThePlayer.GetHomeTown(); };
  h.HostName = [] { return ThePlayer.GetNetName(); };
  // Returns false without a lake, so the session knows *ms was not written.
  h.GetLakeClock = [](uint32_t* ms) {
    if (TheLake == nullptr) return false;
    *ms = TheLake->gameMilliseconds;
    return true;
  };
  h.SetLakeClock = [](uint32_t ms) {
    if (TheLake != nullptr) TheLake->SetElapsedTime(ms);
  };
  h.EndTrip = [] {
    // Only a lake scene ends a trip; any other current scene, or none, makes this a no-op.
    if (auto* scene = dynamic_cast<LakeScene*>(CurrentScene)) scene->EndTrip();
  };
  // The day's kept fish: the livewell holds them in an online tournament too.
  h.LivewellTotals = [](int32_t* count, float* weight) {
    *count = CountLivewellFish();
    *weight = GetLivewellWeight();
  };
  h.Trip = [] { return &TheTripConditions; };
  h.GameMode = [] { return TheScreens.gameMode; };
  h.SkillLevel = [] { return ThePlayer.skillLevel; };
  h.HasTournament = [] { return TheScreens.tournament != nullptr; };
  // 0 when there is no tournament, the same value LobbyData carries outside tournaments.
  h.Species = [] { return TheScreens.tournament != nullptr ? TheScreens.tournament->GetSpecies() : 0; };
  h.LobbyOpen = [] { return TheMPLobby != nullptr; };
  h.OnLobbyData = OnLobbyData;
  h.ReopenLobbyAsHost = ReopenLobbyAsHost;
  h.ShowHostAddress = [](const char* address) {
    // Writes the address into the lobby's field only while a lobby screen is open.
    if (TheMPLobby != nullptr) TBSetEditText(MPLOBBY_HOST_ADDRESS, address, 0);
  };
  h.StartDay = CloseMPWaiting;
  // Message 1036: the menu opens from the next frame, outside the network poll.
  h.OpenSystemMenu = [] { QueueDeferredCall(RunSystemMenu); };
  // The table is serialized to its 5,201-byte wire form before the tournament takes it. These are
  // the same bytes ReadAnglerTable accepts.
  h.UpdateAnglerInfo = [](const AnglerTable& table) {
    if (TheScreens.tournament == nullptr) return;
    const MessageBody bytes = WriteAnglerTable(table);
    TheScreens.tournament->UpdateAnglerInfo(bytes.data(), static_cast<uint32_t>(bytes.size()));
  };
  h.RunStandings = [] {
    if (TheScreens.RunTourStandings != nullptr) TheScreens.RunTourStandings();
  };
  // With no tournament, both the day state and the new-day request are left alone.
  h.SetDayState = [](bool dayOver, int32_t state) {
    if (TheScreens.tournament == nullptr) return;
    TheScreens.tournament->SetState(state);
    // The next day begins in place, on the conditions the host sent with its end.
    if (CurrentScene != nullptr) CurrentScene->newDayRequest = dayOver;
  };
  h.ShowQuickMessage = ShowQuickMessage;
  h.ClearQuickMessages = ClearQuickMessages;
  h.PlaySound = [](int32_t handle) {
    // Plays only when the sound system exists.
    if (TBSound::Instance != nullptr) TBSound::Instance->Play(handle, 0, 0, 0, -1, 0);
  };
  h.DestroyChat = Chat::Destroy;
  h.ReturnToLobby = ReturnToLobby;
  return h;
}

// Starts value-initialized, so any entry not set below stays null.
OnlineImports OnlineExports() {
  OnlineImports table{};
  table.Session = [] { return TheOnlineSession; };
  table.CreateSession = CreateGameSession;
  table.DestroySession = [] { delete TheOnlineSession; };
  table.Connect = [](OnlineSession* session, OnlineTransport transport) {
    // Any connect result other than CONNECT_OK reports false.
    return session->Connect(static_cast<int32_t>(transport)) == CONNECT_OK;
  };
  table.HasTransport = [](OnlineSession* session) { return session->HasTransport(); };
  table.Disconnect = [](OnlineSession* session, bool destroy) { session->Disconnect(destroy); };
  table.CheckMaster = [](OnlineSession* session) { return session->CheckMaster(); };
  table.GetMyStatusFlags = [](OnlineSession* session) { return session->GetMyStatusFlags(); };
  table.SetMyStatusFlags = [](OnlineSession* session, uint32_t bits) { session->SetStatusFlags(bits); };
  table.ClearMyStatusFlags = [](OnlineSession* session, uint32_t bits) { session->ClearStatusFlags(bits); };
  table.RequestSceneSettings = [](OnlineSession* session) { session->RequestSceneSettings(); };
  table.CreateChat = [](OnlineSession* session) { Chat::Create(session); };
  table.Poll = [](OnlineSession* session) { session->Poll(); };
  table.SendChat = [](OnlineSession* session, uint32_t to, int32_t kind, const char* text) {
    return session->SendChat(to, kind, text);
  };
  table.SendClock = [](OnlineSession* session) { session->SendClock(); };
  table.SendSetFlags = [](OnlineSession* session, uint32_t flags, uint32_t to) { session->SendSetFlags(flags, to); };
  table.ChatHasCapture = Chat::HasCapture;
  table.ChatIsMouseOver = Chat::IsMouseOver;
  table.RunMPSetup = RunMPSetup;
  table.RunMPLanHost = RunMPLanHost;
  table.RunMPRemoteWait = RunMPRemoteWait;
  table.ShowQuickMessage = ShowQuickMessage;
  table.TimeScale = [] { return TheMPState.timeScale; };
  table.GetMyId = [](OnlineSession* session) {
    const int64_t id = session->GetMyId();
    // A session id of zero or below is reported as 0, the value the other entries use for no
    // player.
    return id > 0 ? static_cast<uint32_t>(id) : 0u;
  };
  table.PlayerId = [](OnlineSession* session, int32_t row) {
    const OnlinePlayer* player = session->Player(row);
    // 0 when Player gives no player for the row.
    return player != nullptr ? player->id : 0u;
  };
  table.PlayerName = [](OnlineSession* session, uint32_t id) -> const char* {
    // Null for an unknown id. Otherwise the name is formatted into TBFormatTemp's buffer, so the
    // pointer handed back does not point into the std::string that GetPlayerName returns.
    if (session->FindPlayer(id) == nullptr) return nullptr;
    return TBFormatTemp("%s", session->GetPlayerName(id).c_str());
  };
  table.PlayerTown = [](OnlineSession* session, uint32_t id) -> const char* {
    const OnlinePlayer* player = session->FindPlayer(id);
    if (player == nullptr) return nullptr;
    // One byte longer than the copy limit and zeroed first, which leaves room for a terminator
    // after a full-length description.
    char town[ONLINE_DESCRIPTION_CHARS + 1] = {};
    TBStrNCpy(town, player->description, ONLINE_DESCRIPTION_CHARS);
    return TBFormatTemp("%s", town);
  };
  table.PlayerTotals = [](OnlineSession* session, uint32_t id, int32_t* count, float* weight) {
    const OnlinePlayer* player = session->FindPlayer(id);
    // False for an unknown id, leaving count and weight unwritten.
    if (player == nullptr) return false;
    *count = player->fishCount;
    *weight = player->fishWeight;
    return true;
  };
  table.GatherFishTotals = [](OnlineSession* session) { session->GatherFishTotals(); };
  table.SendAnglerInfo = [](OnlineSession* session, const uint8_t* bytes, uint32_t size) {
    // Allocated on the heap because the table holds 100 records of 52 bytes. A body of any length
    // other than 5,201 bytes is dropped without sending.
    auto table = std::make_unique<AnglerTable>();
    if (ReadAnglerTable(bytes, size, table.get())) session->SendAnglerInfo(*table);
  };
  table.SendDayOver = [](OnlineSession* session, uint32_t to) { session->SendDayOver(to); };
  table.SendTournamentOver = [](OnlineSession* session, uint32_t to) { session->SendTournamentOver(to); };
  table.SendSceneSettings = [](OnlineSession* session, uint32_t to) { session->SendSceneSettings(to); };
  table.RunDayCheckIn = RunMPWaiting;
  table.IsLobbyLaunched = [](OnlineSession* session) { return session->IsLobbyLaunched(); };
  table.ExitToLobby = [](OnlineSession* session) { session->ExitToLobby(); };
  return table;
}
