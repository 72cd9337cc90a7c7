/*
 * Defines the fixed fish-statistics table and the online double's shared state, and builds an
 * online table that answers from that state. TourOnlineTable copies a base table and replaces the
 * entries the tournament uses. Query entries return what a test put into TheTourOnline. Send
 * entries append a line to its calls log or copy the bytes sent into its tables. Entries that
 * would start real network work do nothing. Tests fill TheTourOnline, install the table, run the
 * tournament code and then inspect calls and tables.
 */
#include "game/screens/tour_fixture.h"

#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"

// Tests address these records by position: index 2 holds species 22, index 6 species 26, index 14
// species 33 and index 16 species 34. Reordering rows changes what those tests check.
const FishStat kTourFishStats[LAKE_FISH_STATS] = {
    {0, 10.0f, 6.0f, 2.5f, 30},  {1, 7.0f, 4.0f, 2.0f, 20},   {22, 6.0f, 3.5f, 0.1f, 10}, {4, 30.0f, 15.0f, 6.0f, 5},
    {5, 4.0f, 2.0f, 1.0f, 5},     {25, 40.0f, 25.0f, 10.0f, 3}, {26, 35.0f, 8.0f, 9.0f, 2}, {17, 12.0f, 7.0f, 3.0f, 6},
    {21, 2.0f, 1.0f, 0.5f, 4},    {19, 5.0f, 3.0f, 1.0f, 3},    {27, 4.0f, 2.0f, 1.0f, 2},  {9, 30.0f, 15.0f, 5.0f, 4},
    {3, 15.0f, 8.0f, 3.0f, 2},    {6, 3.0f, 1.5f, 0.6f, 5},     {33, 0.5f, 0.3f, 0.25f, 10}, {2, 4.0f, 2.5f, 1.0f, 3},
    {34, 12.0f, 7.0f, 3.0f, 2},   {14, 60.0f, 30.0f, 10.0f, 1},
};

// A single global, because the table's entries are capture-less lambdas and can only reach state
// through globals; the test fixture resets it in SetUp.
TourOnlineDouble TheTourOnline;

namespace {

// Any non-null pointer stands for the session; the double never reads it.
OnlineSession* TourDoubleSession() {
  // The static int gives a stable, non-null address for the lifetime of the program.
  static int session = 0;
  // Offline the session is nullptr, so code under test takes its no-session path; setting online
  // mid-test switches what Online.Session() returns.
  return TheTourOnline.online ? reinterpret_cast<OnlineSession*>(&session) : nullptr;
}

}  // namespace

OnlineImports TourOnlineTable(const OnlineImports& base) {
  // Starting from a copy keeps every entry not assigned below as the base table had it.
  OnlineImports t = base;
  t.Session = TourDoubleSession;
  // The loops' own calls on the session do nothing here.
  t.HasTransport = [](OnlineSession*) { return false; };
  // Recorded so tests can check that the tournament dropped the session.
  t.Disconnect = [](OnlineSession*, bool) { TheTourOnline.calls.push_back("Disconnect"); };
  t.GetMyStatusFlags = [](OnlineSession*) { return 0u; };
  t.SetMyStatusFlags = [](OnlineSession*, uint32_t) {};
  t.ClearMyStatusFlags = [](OnlineSession*, uint32_t) {};
  t.RequestSceneSettings = [](OnlineSession*) {};
  t.CreateChat = [](OnlineSession*) {};
  t.Poll = [](OnlineSession*) {};
  // Every chat send reports -1.
  t.SendChat = [](OnlineSession*, uint32_t, int32_t, const char*) { return int32_t{-1}; };
  t.SendClock = [](OnlineSession*) {};
  t.SendSetFlags = [](OnlineSession*, uint32_t, uint32_t) {};
  // Defaults to true from the double's initializer, so the local side acts as master unless a test
  // clears it.
  t.CheckMaster = [](OnlineSession*) { return TheTourOnline.master; };
  t.GetMyId = [](OnlineSession*) { return TheTourOnline.myId; };
  t.PlayerId = [](OnlineSession*, int32_t row) {
    // Rows outside the players vector, including negative ones, give id 0.
    return row >= 0 && row < static_cast<int32_t>(TheTourOnline.players.size()) ? TheTourOnline.players[row] : 0u;
  };
  t.PlayerName = [](OnlineSession*, uint32_t id) -> const char* {
    // Only ids listed in players have a name; any other id gets nullptr, which the tests use to
    // model a player who left.
    for (uint32_t p : TheTourOnline.players)
      if (p == id) return TBFormatTemp("Player%u", id);
    return nullptr;
  };
  t.PlayerTown = [](OnlineSession*, uint32_t id) -> const char* {
    // Same membership rule as PlayerName: unknown ids give nullptr.
    for (uint32_t p : TheTourOnline.players)
      if (p == id) return TBFormatTemp("Town%u", id);
    return nullptr;
  };
  t.PlayerTotals = [](OnlineSession*, uint32_t id, int32_t* count, float* weight) {
    const auto found = TheTourOnline.totals.find(id);
    // An id with no entry returns false and leaves *count and *weight untouched.
    if (found == TheTourOnline.totals.end()) return false;
    *count = found->second.first;
    *weight = found->second.second;
    return true;
  };
  t.GatherFishTotals = [](OnlineSession*) { TheTourOnline.calls.push_back("GatherFishTotals"); };
  t.SendAnglerInfo = [](OnlineSession*, const uint8_t* table, uint32_t bytes) {
    // Copies the bytes at once, so later changes to the sender's buffer do not alter what the test
    // inspects.
    TheTourOnline.tables.emplace_back(table, table + bytes);
  };
  // The recipient is logged in decimal, e.g. "SendDayOver 0".
  t.SendDayOver = [](OnlineSession*, uint32_t to) { TheTourOnline.calls.push_back("SendDayOver " + std::to_string(to)); };
  t.SendTournamentOver = [](OnlineSession*, uint32_t to) {
    TheTourOnline.calls.push_back("SendTournamentOver " + std::to_string(to));
  };
  t.SendSceneSettings = [](OnlineSession*, uint32_t to) {
    TheTourOnline.calls.push_back("SendSceneSettings " + std::to_string(to));
  };
  // This later assignment replaces the no-op given above, so clears are logged with their bits in
  // decimal.
  t.ClearMyStatusFlags = [](OnlineSession*, uint32_t bits) {
    TheTourOnline.calls.push_back("ClearMyStatusFlags " + std::to_string(bits));
  };
  // Takes no session argument, unlike the other entries.
  t.RunDayCheckIn = [] { TheTourOnline.calls.push_back("RunDayCheckIn"); };
  t.IsLobbyLaunched = [](OnlineSession*) { return false; };
  t.ExitToLobby = [](OnlineSession*) { TheTourOnline.calls.push_back("ExitToLobby"); };
  return t;
}

