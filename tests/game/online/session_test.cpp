// The online session over a scripted transport: the wire form of every message it sends, the
// receive rules against hostile bodies and senders, the player table and its names, the host's
// duties (clock, fish totals, migration) and the listing answers.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbcomm.h"
#include "toolbox/tbtimer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The transport the next Connect makes; the session owns it from then on.
ScriptedTransport* gNextTransport = nullptr;
// Hands over the prepared transport once and clears the global, so a second Connect without a new
// transport gets null; TearDown deletes a transport that was never taken.
TBComm* TakeScripted(const OnlineConnectInfo&) {
  TBComm* t = gNextTransport;
  gNextTransport = nullptr;
  return t;
}

// Little-endian, as the wire is: Word(0x01020304) is {4, 3, 2, 1}, the body the clock case
// expects.
Bytes Word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// The NUL is part of the body, so a text of n characters is n + 1 bytes long.
Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
// Writes over bytes that must already exist; `b` needs at least at + 4 bytes.
void Put(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Bodies are compared as hex strings, so a failure prints both bodies byte by byte.
std::string Hex(const Bytes& b) {
  std::string s;
  char x[4];
  for (uint8_t c : b) {
    std::snprintf(x, sizeof x, "%02x ", c);
    s += x;
  }
  return s;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trip is saved before it is changed; the scene case expects these values in bytes 2 to 6,
    // and the listing reads the lake's short name.
    savedTrip = TheTripConditions;
    TheTripConditions.season = SEASON_AUTUMN;
    TheTripConditions.weather = WEATHER_CLOUDY;
    TheTripConditions.lightingSlot = 3;
    TheTripConditions.airTemperature = 85;
    TheTripConditions.waterTemperature = 70;
    TheTripConditions.SetLake("Bass", "Bass Lake");
  }
  void TearDown() override {
    // The session goes first, taking its transport with it; only a transport that was never taken
    // is left for the delete below.
    session.reset();
    delete gNextTransport;
    gNextTransport = nullptr;
    TheTripConditions = savedTrip;
    PlatformUseRealClock();
    TBClockRestart();
  }

  // A connected session over a scripted transport whose own id is `own`.
  ScriptedTransport& Connect(uint32_t own) {
    // Ownership goes to the session through TakeScripted, so the returned reference is only good
    // while `session` lives.
    auto* t = new ScriptedTransport(own);
    gNextTransport = t;
    session = std::make_unique<OnlineSession>(RecordingHooks(TakeScripted));
    EXPECT_EQ(session->Connect(1), CONNECT_OK);
    return *t;
  }
  // The host (id 1) of "TMyGame+Me", its own arrival handled.
  ScriptedTransport& Host() {
    ScriptedTransport& t = Connect(1);
    // Hosting queues the host's own arrival; the Poll handles it, and clearing `sent` leaves each
    // case only its own messages.
    EXPECT_EQ(session->StartSession(false, "TMyGame+Me", 8, nullptr), 0);
    session->Poll();
    t.sent.clear();
    return t;
  }
  // A client (id 2) of host 1 ("Host"), with a third player 3 ("Rogue").
  ScriptedTransport& Client() {
    ScriptedTransport& t = Connect(2);
    // The host is named before StartSession, and the rows are added without announcements, so the
    // client starts with three players and no arrivals queued.
    t.host = 1;
    t.AddPlayer(1, "Host", false);
    t.AddPlayer(3, "Rogue", false);
    EXPECT_EQ(session->StartSession(true, "TMyGame+Host", 8, nullptr), 0);
    session->Poll();
    // The host's 1008 naming itself confirms the master, as a real host would on connecting.
    session->OnMessage(MSG_MASTER, 1, Word(1).data(), 4);
    t.sent.clear();
    TheHookRecord.calls.clear();
    return t;
  }
  const SentMessage* LastOf(ScriptedTransport& t, uint32_t type) {
    // Searches from the back, so it finds the latest message of the type; the pointer is good only
    // until `sent` changes.
    for (auto it = t.sent.rbegin(); it != t.sent.rend(); ++it)
      if (it->type == type) return &*it;
    return nullptr;
  }

  TripConditions savedTrip;
  std::unique_ptr<OnlineSession> session;
};

// ---- the wire ----------------------------------------------------------------------------------

TEST_F(SessionTest, EverySentMessageHasItsLayoutByteForByte) {
  // Value-initialized, so every field that is not set below is zero and matches the zero-filled
  // expected bytes.
  AnglerTable table{};
  table.day = 2;
  table.records[0].fishCount = 5;
  table.records[0].totalWeight = 12.5f;
  table.records[0].id = 7;
  table.records[99].points = -3;
  table.records[99].reserved48 = 0xA1B2C3D4u;
  Bytes anglers(ANGLER_TABLE_BYTES, 0);
  // One day byte comes first, then records of 52 bytes each, starting at byte 1.
  anglers[0] = 2;
  // In a record, the fish count is at +8, the total weight at +12 and the id at +28; record 99
  // starts at 1 + 99 * 52.
  Put(anglers, 1 + 8, 5);
  Put(anglers, 1 + 12, std::bit_cast<uint32_t>(12.5f));
  Put(anglers, 1 + 28, 7);
  Put(anglers, 1 + 99 * 52 + 44, static_cast<uint32_t>(-3));
  Put(anglers, 1 + 99 * 52 + 48, 0xA1B2C3D4u);
  // A fish reply is a count byte followed by the weight's float bits at byte 1, ten bytes in all.
  Bytes reply = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put(reply, 1, std::bit_cast<uint32_t>(7.9f));

  // A `to` of 0 goes to every player and a non-zero one to that player. Chat drops leading blanks,
  // and a lobby value of -1 goes out as 0xFF. The scene's bytes 8 and 9 hold the day of year plus
  // one. SetElapsed(6000) puts the last clock more than five seconds back, so the clock goes out.
  // A second "Me" with id 0x0102 gets name number 2.
  const struct {
    const char* name;
    bool host;
    std::function<void(OnlineSession&, ScriptedTransport&)> act;
    uint32_t type;
    uint32_t to;
    bool guaranteed;
    Bytes body;
  } cases[] = {
      {"chat line", false, [](OnlineSession& s, ScriptedTransport&) { s.SendChat(0, CHAT_LINE, "  hi"); }, MSG_CHAT, 0, false, Text("hi")},
      {"private line", false, [](OnlineSession& s, ScriptedTransport&) { s.SendChat(3, CHAT_PRIVATE, "x"); }, MSG_CHAT_PRIVATE, 3, false, Text("x")},
      {"announcement", false, [](OnlineSession& s, ScriptedTransport&) { s.SendChat(0, CHAT_ANNOUNCE, "Me caught"); }, MSG_QUICK_TEXT, 0, false, Text("Me caught")},
      {"lobby data", true, [](OnlineSession& s, ScriptedTransport&) { s.SendLobbyData(LobbyData{1, 2, 3, -1, 60}, false); }, MSG_LOBBY_DATA, 0, true, {1, 2, 3, 0xFF, 60, 0, 0, 0, 0, 0}},
      {"go fishing", true, [](OnlineSession& s, ScriptedTransport&) { s.SendLobbyData(LobbyData{4, 0, 9, 3, 90}, true); }, MSG_GO_FISHING, 0, true, {4, 0, 9, 3, 90, 0, 0, 0, 0, 0}},
      {"lobby request", false, [](OnlineSession& s, ScriptedTransport&) { s.RequestLobbyData(); }, MSG_REQUEST_LOBBY, 1, true, {}},
      {"scene settings", true, [](OnlineSession& s, ScriptedTransport&) { s.lake = 4; s.dayLength = 90; s.SendSceneSettings(7); }, MSG_SCENE_SETTINGS, 7, true, {4, 90, 2, 1, 3, 85, 70, 0, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"scene request", false, [](OnlineSession& s, ScriptedTransport&) { s.RequestSceneSettings(); }, MSG_REQUEST_SCENE, 1, true, {}},
      {"clock", true, [](OnlineSession& s, ScriptedTransport&) { TheHookRecord.lakeClock = 0x01020304; s.SetElapsed(6000); s.SendClock(); }, MSG_CLOCK, 0, false, {4, 3, 2, 1}},
      {"set flags", true, [](OnlineSession& s, ScriptedTransport&) { s.SendSetFlags(STATUS_FISH_IN, 9); }, MSG_SET_FLAGS, 9, true, {0x20, 0, 0, 0}},
      {"master", false, [](OnlineSession& s, ScriptedTransport& t) { t.host = 2; s.CheckMaster(); }, MSG_MASTER, 0, true, {2, 0, 0, 0}},
      {"fish request", true, [](OnlineSession& s, ScriptedTransport&) { s.GatherFishTotals(); }, MSG_FISH_TOTALS, 0, true, {}},
      {"fish reply", false, [](OnlineSession& s, ScriptedTransport&) { TheHookRecord.livewellCount = 3; TheHookRecord.livewellWeight = 7.9f; s.OnMessage(MSG_FISH_TOTALS, 1, nullptr, 0); }, MSG_FISH_TOTALS, 1, true, reply},
      {"angler table", true, [&table](OnlineSession& s, ScriptedTransport&) { s.SendAnglerInfo(table); }, MSG_ANGLER_INFO, 0, true, anglers},
      {"day over", true, [](OnlineSession& s, ScriptedTransport&) { s.SendDayOver(0); }, MSG_DAY_OVER, 0, true, {}},
      {"tournament over", true, [](OnlineSession& s, ScriptedTransport&) { s.SendTournamentOver(0); }, MSG_TOURNAMENT_OVER, 0, true, {}},
      {"start day", true, [](OnlineSession& s, ScriptedTransport&) { s.SendStartDay(5); }, MSG_START_DAY, 5, true, {}},
      {"name number", true, [](OnlineSession& s, ScriptedTransport& t) { t.AddPlayer(0x0102, "Me"); s.Poll(); }, MSG_NAME_NUMBER, 0, true, {2, 1, 0, 0, 2}},
      {"host address", true, [](OnlineSession& s, ScriptedTransport&) { s.SendHostAddress(); }, MSG_HOST_ADDRESS, 0, true, Text("127.0.0.1")},
      {"game info", true, [](OnlineSession& s, ScriptedTransport&) { s.SendGameInfo(5); }, MSG_GAME_INFO, 5, true, {8, 'T', 'M', 'y', 'G', 'a', 'm', 'e', '+', 'M', 'e', 0}},
      {"game info request", false, [](OnlineSession& s, ScriptedTransport&) { s.RequestGameInfo(); }, MSG_GAME_INFO, 1, true, {}},
      {"status", false, [](OnlineSession& s, ScriptedTransport&) { s.ToggleStatusFlags(STATUS_READY | STATUS_SCENE_SET); }, MSG_STATUS, 0, true, {5, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh host or client, so what one case sends or changes cannot reach the
    // next.
    ScriptedTransport& t = c.host ? Host() : Client();
    c.act(*session, t);
    // The latest message of the type is taken, because setting up a case can send others of the
    // same type.
    const SentMessage* m = LastOf(t, c.type);
    ASSERT_NE(m, nullptr) << "nothing of type " << c.type << " was sent";
    EXPECT_EQ(m->to, c.to);
    EXPECT_EQ(m->guaranteed, c.guaranteed);
    EXPECT_EQ(Hex(m->body), Hex(c.body));
    // Ends the session, and with it its transport, before the next case builds its own.
    session.reset();
  }
}

// A host whose lake draws temperatures the players would not take sends, and plays, them within
// the players' ranges, so that every machine plays the same day.
TEST_F(SessionTest, TheHostPlaysTheTemperaturesItSendsWithinThePlayersRanges) {
  const struct {
    int32_t air, water, sentAir, sentWater;
  } cases[] = {{1, 1, 1, 32}, {-5, 120, 0, 100}, {121, 31, 120, 32}, {85, 70, 85, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.air) + " " + std::to_string(c.water));
    ScriptedTransport& t = Host();
    TheTripConditions.airTemperature = c.air;
    TheTripConditions.waterTemperature = c.water;
    session->lake = 1;
    session->dayLength = 30;
    session->SendSceneSettings(7);
    const SentMessage* m = LastOf(t, MSG_SCENE_SETTINGS);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->body.size(), 7u);
    // Bytes 5 and 6 are signed, so they are read back through int8_t.
    EXPECT_EQ(static_cast<int8_t>(m->body[5]), c.sentAir);
    EXPECT_EQ(static_cast<int8_t>(m->body[6]), c.sentWater);
    // The host's own trip is changed too, so it plays the same day that it sends.
    EXPECT_EQ(TheTripConditions.airTemperature, c.sentAir);
    EXPECT_EQ(TheTripConditions.waterTemperature, c.sentWater);
    session.reset();
  }
}

// ---- receive rules -----------------------------------------------------------------------------

TEST_F(SessionTest, HostileMessagesAreDroppedAndReportedAndChangeNothing) {
  // Zero-filled bodies of each message's right length, so the failing cases fail on their sender
  // rather than their size.
  Bytes lobby(10, 0), scene(20, 0), table(ANGLER_TABLE_BYTES, 0), reply(10, 0);
  // A non-zero day length, so the scene from a player is refused for its sender and not for a day
  // of no minutes.
  scene[1] = 60;
  const struct {
    const char* name;
    uint32_t type;
    uint32_t sender;
    Bytes body;
  } cases[] = {
      {"chat without its NUL", MSG_CHAT, 3, {'h', 'i'}},
      {"announcement without its NUL", MSG_QUICK_TEXT, 3, {'h', 'i'}},
      {"chat from a stranger", MSG_CHAT, 42, Text("hi")},
      {"announcement from a stranger", MSG_QUICK_TEXT, 42, Text("Ann caught a 9 pound fish!")},
      {"lobby data from a player", MSG_LOBBY_DATA, 3, lobby},
      {"go fishing from a player", MSG_GO_FISHING, 3, lobby},
      {"lobby data of 2 bytes", MSG_LOBBY_DATA, 1, {1, 2}},
      {"scene settings from a player", MSG_SCENE_SETTINGS, 3, scene},
      {"scene settings of 2 bytes", MSG_SCENE_SETTINGS, 1, {1, 2}},
      {"a day of no minutes", MSG_SCENE_SETTINGS, 1, Bytes(20, 0)},
      {"clock from a player", MSG_CLOCK, 3, Word(5)},
      {"clock of 2 bytes", MSG_CLOCK, 1, {1, 2}},
      {"flags from a player", MSG_SET_FLAGS, 3, Word(STATUS_DAY_MAY_START)},
      {"angler table from a player", MSG_ANGLER_INFO, 3, table},
      {"angler table cut short", MSG_ANGLER_INFO, 1, Bytes(ANGLER_TABLE_BYTES - 1, 0)},
      {"day over from a player", MSG_DAY_OVER, 3, {}},
      {"tournament over from a player", MSG_TOURNAMENT_OVER, 3, {}},
      {"start day from a player", MSG_START_DAY, 3, {}},
      {"name number from a player", MSG_NAME_NUMBER, 3, {3, 0, 0, 0, 9}},
      {"name number of 2 bytes", MSG_NAME_NUMBER, 1, {3, 0}},
      {"host address from a player", MSG_HOST_ADDRESS, 3, Text("6.6.6.6")},
      {"host address without its NUL", MSG_HOST_ADDRESS, 1, {'1', '2'}},
      {"host address of 16 characters", MSG_HOST_ADDRESS, 1, Text("192.168.100.1000")},
      {"host address of a name", MSG_HOST_ADDRESS, 1, Text("evil.example")},
      {"host address with a line break", MSG_HOST_ADDRESS, 1, Text("10.0.0.1\n")},
      {"game info from a player", MSG_GAME_INFO, 3, {8, 'X', 0}},
      {"game info without its NUL", MSG_GAME_INFO, 1, {8, 'X'}},
      {"fish request from a player", MSG_FISH_TOTALS, 3, {}},
      {"fish reply on a client", MSG_FISH_TOTALS, 1, reply},
      {"system menu from a player", MSG_SYSTEM_MENU, 3, {}},
      {"master naming itself", MSG_MASTER, 3, Word(3)},
      {"master of 2 bytes", MSG_MASTER, 1, {1, 0}},
      {"lobby request on a client", MSG_REQUEST_LOBBY, 3, {}},
      {"scene request on a client", MSG_REQUEST_SCENE, 3, {}},
      {"game info request on a client", MSG_GAME_INFO, 3, {}},
      {"status of 2 bytes", MSG_STATUS, 3, {1, 0}},
      {"an arrival sent by a player", TBCM_PLAYER_JOINED, 3, Word(9)},
      {"day over with a body", MSG_DAY_OVER, 1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport& t = Client();
    // With a tournament on, a tournament-over that got through would call a hook and show up in
    // `calls`.
    TheHookRecord.tournament = true;
    TheHookRecord.diagnostics.clear();
    // A snapshot of the state that each dropped message must leave as it was.
    const int32_t lake = session->lake, day = session->dayLength;
    const uint32_t flags = session->GetMyStatusFlags();
    const std::string address = session->HostAddress();
    ReportCapture reports;
    // A message with no bytes is passed as a null pointer with length 0, as the transport passes
    // it.
    EXPECT_EQ(session->OnMessage(c.type, c.sender, c.body.empty() ? nullptr : c.body.data(),
                                 static_cast<uint32_t>(c.body.size())),
              HANDLED_DROPPED);
    // Exactly one report for each dropped message.
    EXPECT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{});
    EXPECT_EQ(session->MasterId(), 1u);
    EXPECT_EQ(session->lake, lake);
    EXPECT_EQ(session->dayLength, day);
    EXPECT_EQ(session->GetMyStatusFlags(), flags);
    EXPECT_EQ(session->HostAddress(), address);
    EXPECT_EQ(session->PlayerCount(), 3);
    EXPECT_EQ(session->FindPlayer(3)->nameNumber, 0);
    // The streamed text is only built when the check fails, that is when `sent` is not empty, so
    // sent[0] exists then.
    EXPECT_TRUE(t.sent.empty()) << t.sent.size() << " sent, the first of type " << t.sent[0].type;
    session.reset();
  }
}

// The water's temperature at the angler turns on the trip's day of year: the players take the
// host's day with the scene, as day + 1 in bytes 8 and 9. A host that leaves them zero (or sends a
// day past the year's end) leaves the player's own day.
TEST_F(SessionTest, SceneSettingsCarryTheHostsDayOfYear) {
  const struct {
    const char* name;
    int32_t hostDay;
    uint8_t low, high;
    int32_t playerDay;
  } cases[] = {{"a spring day", 120, 121, 0, 120}, {"the first day", 0, 1, 0, 0}, {"the last day", 365, 110, 1, 365},
               {"none sent", -1, 0, 0, 77}, {"past the year", 400, 0x91, 1, 77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport& t = Host();
    TheTripConditions.dayOfYear = c.hostDay;
    session->lake = 1;
    session->dayLength = 30;
    // A host whose day is past the year sends nothing that is checked here, but the client is
    // still fed the bytes such a day would give.
    if (c.hostDay <= 365) {
      session->SendSceneSettings(7);
      const SentMessage* m = LastOf(t, MSG_SCENE_SETTINGS);
      ASSERT_NE(m, nullptr);
      ASSERT_EQ(m->body.size(), 20u);
      EXPECT_EQ(m->body[8], c.low);
      EXPECT_EQ(m->body[9], c.high);
    }
    session.reset();
    Client();
    // The client's own day, which is kept when the bytes are zero or past the year.
    TheTripConditions.dayOfYear = 77;
    // A water temperature of 66 shows that the rest of the scene was applied even when the day was
    // not.
    Bytes scene = {1, 30, 1, 0, 2, 70, 66, 0, c.low, c.high, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(session->OnMessage(MSG_SCENE_SETTINGS, 1, scene.data(), 20), HANDLED_GO_ON);
    EXPECT_EQ(TheTripConditions.dayOfYear, c.playerDay);
    EXPECT_EQ(TheTripConditions.waterTemperature, 66);
    session.reset();
  }
}

TEST_F(SessionTest, SceneSettingsAreClampedToTheirRanges) {
  Client();
  Bytes scene(20, 0);
  // Each value is out of its range on one side: lake 99, season 9, weather 7, lighting -4, air
  // -100 and water 127. Day length 45 lies within its range and is kept.
  const int8_t values[] = {99, 45, 9, 7, -4, -100, 127};
  for (int i = 0; i < 7; ++i) scene[i] = static_cast<uint8_t>(values[i]);
  EXPECT_EQ(session->OnMessage(MSG_SCENE_SETTINGS, 1, scene.data(), 20), HANDLED_GO_ON);
  EXPECT_EQ(session->lake, ONLINE_LAKES - 1);
  EXPECT_EQ(session->dayLength, 45);
  EXPECT_EQ(TheTripConditions.season, SEASON_WINTER);
  EXPECT_EQ(TheTripConditions.weather, WEATHER_RAIN);
  EXPECT_EQ(TheTripConditions.lightingSlot, 0);
  EXPECT_EQ(TheTripConditions.airTemperature, 0);
  EXPECT_EQ(TheTripConditions.waterTemperature, 100);
  EXPECT_TRUE(session->GetMyStatusFlags() & STATUS_SCENE_SET);
}

TEST_F(SessionTest, TheMasterIsLearntFromTheTransportAndA1008OnlyWhenItConfirmsTheHost) {
  ScriptedTransport& t = Connect(2);
  t.host = 1;
  t.AddPlayer(1, "Host", false);
  session->StartSession(true, "G", 8, nullptr);
  session->Poll();
  // The transport names 1 as host, yet there is no master until the first message from the host is
  // handled.
  EXPECT_EQ(session->MasterId(), 0u);
  // Before any 1008: the host's address is taken because the transport names its sender host.
  EXPECT_EQ(session->OnMessage(MSG_HOST_ADDRESS, 1, Text("1.2.3.4").data(), 8), HANDLED_GO_ON);
  EXPECT_EQ(session->MasterId(), 1u);
  EXPECT_STREQ(session->HostAddress(), "1.2.3.4");
  // The host moves: a 1008 naming the new host is taken.
  t.host = 3;
  t.AddPlayer(3, "Next", false);
  EXPECT_EQ(session->OnMessage(MSG_MASTER, 3, Word(3).data(), 4), HANDLED_GO_ON);
  EXPECT_EQ(session->MasterId(), 3u);
  // Taking a new host's 1008 does not make the client send a 1008 of its own.
  EXPECT_TRUE(t.sent.empty() || LastOf(t, MSG_MASTER) == nullptr);
}

// The new host's word can come before the transport's news of the move: it is dropped then, and
// the next poll takes the host the transport names.
TEST_F(SessionTest, ANewHostsWordThatCameBeforeTheTransportsNewsIsMadeGoodAtTheNextPoll) {
  ScriptedTransport& t = Client();
  ReportCapture reports;
  // The transport still names 1 as host, so 3's claim is dropped with a report.
  EXPECT_EQ(session->OnMessage(MSG_MASTER, 3, Word(3).data(), 4), HANDLED_DROPPED);
  EXPECT_EQ(session->MasterId(), 1u);
  t.host = 3;
  // Once the transport names 3, the Poll adopts it with no further message needed.
  session->Poll();
  EXPECT_EQ(session->MasterId(), 3u);
}

TEST_F(SessionTest, TheHostAnswersAFalse1008OnceAndNeverAnAnswer) {
  ScriptedTransport& t = Host();
  // Announced, so the Poll below gives player 3 a row before the false claim arrives.
  t.AddPlayer(3, "Rogue");
  session->Poll();
  t.sent.clear();
  ReportCapture reports;
  // The host keeps the master and answers once with its own id, unguaranteed.
  EXPECT_EQ(session->OnMessage(MSG_MASTER, 3, Word(3).data(), 4), HANDLED_DROPPED);
  EXPECT_EQ(session->MasterId(), 1u);
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_EQ(t.sent[0].type, MSG_MASTER);
  EXPECT_FALSE(t.sent[0].guaranteed);
  EXPECT_EQ(t.sent[0].body, Word(1));
  // The true host's own 1008 coming back changes nothing and is not answered.
  t.sent.clear();
  // A 1008 that names the true host is taken without change and gets no answer, so two hosts
  // cannot keep answering each other.
  EXPECT_EQ(session->OnMessage(MSG_MASTER, 3, Word(1).data(), 4), HANDLED_GO_ON);
  EXPECT_TRUE(t.sent.empty());
}

TEST_F(SessionTest, AFishReplyFromAStrangerChangesOnlyTheHostsOwnFlags) {
  ScriptedTransport& t = Host();
  t.AddPlayer(2, "Ann");
  session->Poll();
  // Clearing Ready first shows that the gathering itself gives the host READY and FISH_IN.
  session->ClearStatusFlags(STATUS_READY);
  Bytes stranger(10, 0), ann(10, 0);
  stranger[0] = 4;
  ann[0] = 1;
  // The stranger's reply is queued first, so it is drained during the same gathering as Ann's.
  t.Feed(MSG_FISH_TOTALS, 42, stranger);
  t.Feed(MSG_FISH_TOTALS, 2, ann);
  session->GatherFishTotals();
  EXPECT_EQ(session->GetMyStatusFlags(), STATUS_READY | STATUS_FISH_IN);
  // A reply from an id with no row does not make a row for it.
  EXPECT_EQ(session->FindPlayer(42), nullptr);
  EXPECT_EQ(session->FindPlayer(2)->fishCount, 1) << "Ann's own reply";
  for (const SentMessage& m : t.sent) EXPECT_FALSE(m.type == MSG_SET_FLAGS && m.to == 42u);
}

// The standings take the host's ready mark away after the day is scored; a reply that comes after
// the gathering leaves it so (and the day's score), so the next day's check-in waits for the host's
// own Ready. Before the first gathering a reply is as stray.
TEST_F(SessionTest, AFishReplyOutsideTheGatheringIsDroppedAndLeavesTheHostsReadyMarkAsItWas) {
  ScriptedTransport& t = Host();
  t.AddPlayer(2, "Ann");
  while (t.Queued() > 0) session->Poll();
  const Bytes reply = WriteFishTotals(FishTotals{2, 3.5f});
  session->ClearStatusFlags(STATUS_READY);
  const uint32_t before = session->GetMyStatusFlags();
  // Before the first gathering a reply counts as stray and is dropped.
  EXPECT_EQ(session->OnMessage(MSG_FISH_TOTALS, 2, reply.data(), 10), HANDLED_DROPPED);
  EXPECT_EQ(session->GetMyStatusFlags(), before);
  t.Feed(MSG_FISH_TOTALS, 2, reply);
  session->GatherFishTotals();
  EXPECT_EQ(session->FindPlayer(2)->fishCount, 2);
  // Stands in for the standings taking away the host's Ready once the day is scored.
  session->ClearStatusFlags(STATUS_READY);  // the day's standings
  const uint32_t scored = session->GetMyStatusFlags();
  TheHookRecord.diagnostics.clear();
  // A reply after the gathering is dropped and leaves Ann's 2 fish and 3.5 pounds in place.
  EXPECT_EQ(session->OnMessage(MSG_FISH_TOTALS, 2, WriteFishTotals(FishTotals{5, 9.0f}).data(), 10), HANDLED_DROPPED);
  EXPECT_EQ(session->GetMyStatusFlags(), scored);
  EXPECT_EQ(session->GetMyStatusFlags() & STATUS_READY, 0u);
  EXPECT_EQ(session->FindPlayer(2)->fishCount, 2);
  EXPECT_FLOAT_EQ(session->FindPlayer(2)->fishWeight, 3.5f);
  ASSERT_EQ(TheHookRecord.diagnostics.size(), 1u);
  EXPECT_NE(TheHookRecord.diagnostics[0].find("outside the day's gathering"), std::string::npos) << TheHookRecord.diagnostics[0];
}

// The host's 1036 opens the lake's system menu; over the lobby (or without a lake) that menu would
// end the player's stay in the game, so there it is dropped.
TEST_F(SessionTest, TheHostsSystemMenuOpensOnlyOnTheLake) {
  const struct {
    bool lake, lobby, opens;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lake " << c.lake << " lobby " << c.lobby);
    Client();
    TheHookRecord.hasLake = c.lake;
    TheHookRecord.lobbyOpen = c.lobby;
    ReportCapture reports;
    EXPECT_EQ(session->OnMessage(MSG_SYSTEM_MENU, 1, nullptr, 0), c.opens ? HANDLED_GO_ON : HANDLED_DROPPED);
    EXPECT_EQ(TheHookRecord.calls, c.opens ? std::vector<std::string>{"system menu"} : std::vector<std::string>{});
    EXPECT_EQ(reports.errors.size(), c.opens ? 0u : 1u);
    session.reset();
  }
}

TEST_F(SessionTest, TheHostsAddressIsTakenAsTheTransportWritesIt) {
  // The empty address is one NUL byte long and is taken as well.
  for (const char* address : {"127.0.0.1", "255.255.255.255", "192.168.", ""}) {
    SCOPED_TRACE(address);
    Client();
    EXPECT_EQ(session->OnMessage(MSG_HOST_ADDRESS, 1, Text(address).data(), static_cast<uint32_t>(std::strlen(address) + 1)),
              HANDLED_GO_ON);
    EXPECT_STREQ(session->HostAddress(), address);
    EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{std::string("host address ") + address});
    session.reset();
  }
}

// A day's weight is shown in whole pounds and ounces and sorts the standings: a reply whose weight
// is not a number of pounds in range is dropped, and the player's honest reply before it stands.
TEST_F(SessionTest, AFishReplyWithAWeightOutOfRangeIsDroppedAndTheHonestOneStands) {
  const struct {
    float weight;
    bool taken;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), false}, {std::numeric_limits<float>::infinity(), false},
      {-0.5f, false}, {1e30f, false}, {ONLINE_MOST_POUNDS * 1.001f, false}, {ONLINE_MOST_POUNDS, true}, {0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    ScriptedTransport& t = Host();
    t.AddPlayer(2, "Ann");
    while (t.Queued() > 0) session->Poll();
    // The honest reply is queued first, so a refused second reply leaves it standing, while a
    // taken one overwrites it with 7 fish.
    t.Feed(MSG_FISH_TOTALS, 2, WriteFishTotals(FishTotals{1, 2.5f}));
    t.Feed(MSG_FISH_TOTALS, 2, WriteFishTotals(FishTotals{7, c.weight}));
    ReportCapture reports;
    session->GatherFishTotals();
    EXPECT_EQ(session->FindPlayer(2)->fishCount, c.taken ? 7 : 1);
    EXPECT_FLOAT_EQ(session->FindPlayer(2)->fishWeight, c.taken ? c.weight : 2.5f);
    EXPECT_EQ(reports.errors.size(), c.taken ? 0u : 1u);
    session.reset();
  }
}

TEST_F(SessionTest, AnAnglerTableWithAWeightOutOfRangeIsDroppedOnAPlayer) {
  ScriptedTransport& t = Client();
  TheHookRecord.tournament = true;
  AnglerTable table;
  table.day = 2;
  table.records[0].totalWeight = 12.5f;
  table.records[0].dayWeight = ONLINE_MOST_POUNDS;
  // The first table is in range and is the only one to reach the hook.
  t.Feed(MSG_ANGLER_INFO, 1, WriteAnglerTable(table));
  table.records[99].dayWeight = std::numeric_limits<float>::quiet_NaN();
  t.Feed(MSG_ANGLER_INFO, 1, WriteAnglerTable(table));
  // The NaN is cleared before the third table, so that table fails only on its negative total
  // weight.
  table.records[99].dayWeight = 0.0f;
  table.records[50].totalWeight = -1.0f;
  t.Feed(MSG_ANGLER_INFO, 1, WriteAnglerTable(table));
  ReportCapture reports;
  while (t.Queued() > 0) session->Poll();
  EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{"angler info day 2"});
  // One report for each of the two tables that were refused.
  EXPECT_EQ(reports.errors.size(), 2u);
}

// ---- the table and its names -------------------------------------------------------------------

TEST_F(SessionTest, EqualNamesAreNumberedInRowOrderAndKeepTheirNumbers) {
  ScriptedTransport& t = Host();
  t.playerName = "Bob";
  // Stores Bob as the own player's name and an empty description, so the host's row below is named
  // Bob.
  t.SetPlayerInfo("Bob", "");
  // The host's own row is named from the transport.
  t.ErasePlayerForTest(1);
  t.AddPlayer(1, "Bob", false);
  t.AddPlayer(2, "Bob");
  session->Poll();
  // Equal names are numbered in the order of their rows, and the host's row comes first.
  EXPECT_EQ(session->GetPlayerName(1), "Bob(1)");
  EXPECT_EQ(session->GetPlayerName(2), "Bob(2)");
  EXPECT_EQ(TheHookRecord.calls.back(), "quick Bob(2) has joined the game. 3000");
  t.AddPlayer(3, "Bob");
  session->Poll();
  EXPECT_EQ(session->GetPlayerName(1), "Bob(1)");
  EXPECT_EQ(session->GetPlayerName(2), "Bob(2)");
  EXPECT_EQ(session->GetPlayerName(3), "Bob(3)");
  std::vector<Bytes> toAll, toLate;
  for (const SentMessage& m : t.sent)
    if (m.type == MSG_NAME_NUMBER) (m.to == 0 ? toAll : toLate).push_back(m.body);
  // Every number given is broadcast once, in the order it was given.
  EXPECT_EQ(toAll, (std::vector<Bytes>{{1, 0, 0, 0, 1}, {2, 0, 0, 0, 2}, {3, 0, 0, 0, 3}}));
  // The late joiner is told the numbers given before it came.
  EXPECT_EQ(toLate, (std::vector<Bytes>{{1, 0, 0, 0, 1}, {2, 0, 0, 0, 2}}));
}

TEST_F(SessionTest, AFullTableHoldsEightRowsAndALeaverShrinksIt) {
  ScriptedTransport& t = Host();
  // Nine more players on top of the host make ten ids; only ONLINE_MAX_PLAYERS of them fit, so ids
  // 9 and 10 get no row.
  for (uint32_t id = 2; id <= 10; ++id) t.AddPlayer(id, ("P" + std::to_string(id)).c_str());
  while (t.Queued() > 0) session->Poll();
  EXPECT_EQ(session->PlayerCount(), ONLINE_MAX_PLAYERS);
  EXPECT_EQ(session->FindPlayer(9), nullptr);
  TheHookRecord.calls.clear();
  t.RemovePlayerAndAnnounce(4);
  session->Poll();
  EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{"quick P4 has left the game. 3000"});
  // The leaver's row goes to a waiting player, so the table stays full.
  EXPECT_EQ(session->PlayerCount(), ONLINE_MAX_PLAYERS);
  EXPECT_EQ(session->FindPlayer(4), nullptr);
  EXPECT_NE(session->FindPlayer(9), nullptr) << "the ninth player moves up into the freed row";
}

TEST_F(SessionTest, StatusWordsFollowTheir1050AndTheOwnWordIsBroadcast) {
  ScriptedTransport& t = Client();
  // A 1050 from a player becomes that player's status word.
  EXPECT_EQ(session->OnMessage(MSG_STATUS, 3, Word(STATUS_READY).data(), 4), HANDLED_GO_ON);
  EXPECT_EQ(session->FindPlayer(3)->statusFlags, STATUS_READY);
  // Each toggle broadcasts the whole new word: Ready after the first toggle, 0 after the second.
  session->ToggleStatusFlags(STATUS_READY);
  session->ToggleStatusFlags(STATUS_READY);
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0].body, Word(STATUS_READY));
  EXPECT_EQ(t.sent[1].body, Word(0));
  // A set-flags message from the host replaces the own word, and the new word is broadcast.
  session->OnMessage(MSG_SET_FLAGS, 1, Word(STATUS_DAY_MAY_START).data(), 4);
  EXPECT_EQ(session->GetMyStatusFlags(), STATUS_DAY_MAY_START);
  EXPECT_EQ(t.sent.back().body, Word(STATUS_DAY_MAY_START));
}

// ---- chat and the drain ------------------------------------------------------------------------

TEST_F(SessionTest, AChatLineEndsTheDrainAndComesBackFilteredAsTheResult) {
  ScriptedTransport& t = Client();
  t.Feed(MSG_STATUS, 3, Word(STATUS_READY));
  t.Feed(MSG_CHAT, 3, Text("hello"));
  t.Feed(MSG_STATUS, 3, Word(STATUS_READY | STATUS_SCENE_SET));
  // The first Poll handles the status and then the chat, and stops there; the second status waits
  // for the next Poll.
  const OnlinePollResult first = session->Poll();
  EXPECT_EQ(first.result, HANDLED_TEXT);
  ASSERT_NE(first.text, nullptr);
  EXPECT_STREQ(first.text, "hello");
  EXPECT_EQ(session->FindPlayer(3)->statusFlags, STATUS_READY);
  // A chat line is shown under the sender's name and plays a sound.
  EXPECT_EQ(TheHookRecord.calls, (std::vector<std::string>{"quick Rogue says: hello 3000", "sound 3135"}));
  const OnlinePollResult second = session->Poll();
  EXPECT_EQ(second.result, HANDLED_GO_ON);
  EXPECT_EQ(second.text, nullptr);
  EXPECT_EQ(session->FindPlayer(3)->statusFlags, STATUS_READY | STATUS_SCENE_SET);
}

// A flood of texts from one player: a burst passes, the rest is dropped at once with one report, so
// the message behind the flood is handled a burst's frames later; then one more passes per
// ONLINE_ALLOWANCE_EARN_MS, and another player's texts pass all along.
TEST_F(SessionTest, AFloodOfTextsPassesABurstThenOnePerIntervalAndHoldsUpNothingBehindIt) {
  // The test clock stands still during the drain, so no allowance is earned while the flood is
  // handled.
  PlatformSetTestClock(10000);
  ScriptedTransport& t = Client();
  constexpr uint32_t kFlood = 5000;
  // The flood alternates chat lines and announcements, all from player 3.
  for (uint32_t i = 0; i < kFlood; ++i) t.Feed(i % 2 == 0 ? MSG_CHAT : MSG_QUICK_TEXT, 3, Text("spam"));
  t.Feed(MSG_STATUS, 3, Word(STATUS_READY));
  ReportCapture reports;
  int polls = 0;
  for (; polls < 100 && t.Queued() > 0; ++polls) session->Poll();
  // Each text that passes ends a Poll, so the burst takes one Poll each; one more Poll drops the
  // rest at once and reaches the status.
  EXPECT_EQ(polls, static_cast<int>(ONLINE_ALLOWANCE_BURST) + 1);
  EXPECT_EQ(session->FindPlayer(3)->statusFlags, STATUS_READY);
  // Half the burst are chat lines with two calls each and half are announcements with one, so a
  // burst of b gives b / 2 * 2 + b / 2 = 3b / 2 calls.
  EXPECT_EQ(TheHookRecord.calls.size(), ONLINE_ALLOWANCE_BURST * 3 / 2) << "a chat line shows and sounds, an announcement shows";
  EXPECT_EQ(reports.errors.size(), 1u);

  const auto passes = [&](uint32_t sender, const char* text) {
    TheHookRecord.calls.clear();
    t.Feed(MSG_QUICK_TEXT, sender, Text(text));
    session->Poll();
    return TheHookRecord.calls == std::vector<std::string>{std::string("quick ") + text + " 3000"};
  };
  // Another sender has its own allowance, so the host's text passes while player 3's is spent.
  EXPECT_TRUE(passes(1, "from the host"));
  EXPECT_FALSE(passes(3, "too soon"));
  // One millisecond short of the interval earns nothing, and the drop stays within the same run
  // with no new report.
  PlatformAdvanceTestClock(ONLINE_ALLOWANCE_EARN_MS - 1);
  EXPECT_FALSE(passes(3, "still too soon"));
  EXPECT_EQ(reports.errors.size(), 1u) << "one report for the run";
  PlatformAdvanceTestClock(1);
  // Exactly ONLINE_ALLOWANCE_EARN_MS earns one text, which the next one then finds spent.
  EXPECT_TRUE(passes(3, "earned"));
  EXPECT_FALSE(passes(3, "spent"));
  EXPECT_EQ(reports.errors.size(), 2u) << "a new run, a new report";
  // A hundred intervals refill the allowance only up to the burst, not beyond it.
  PlatformAdvanceTestClock(100 * ONLINE_ALLOWANCE_EARN_MS);
  for (uint32_t i = 0; i < ONLINE_ALLOWANCE_BURST; ++i) EXPECT_TRUE(passes(3, "a full allowance again")) << i;
  EXPECT_FALSE(passes(3, "and no more"));
}

// Each request to the host makes it send its lobby (to every player) or its scene: a flood of them
// gets a burst of answers, then one a second, and another player's requests are answered all along.
TEST_F(SessionTest, AFloodOfRequestsToTheHostGetsABurstOfAnswersThenOneASecond) {
  PlatformSetTestClock(10000);
  ScriptedTransport& t = Host();
  t.AddPlayer(2, "Ann");
  t.AddPlayer(3, "Rogue");
  while (t.Queued() > 0) session->Poll();
  // With SERVES_SCENE set the host answers scene requests, so they count against the allowance.
  session->SetStatusFlags(STATUS_SERVES_SCENE);
  const auto answers = [&](uint32_t type) {
    size_t n = 0;
    for (const SentMessage& m : t.sent) n += m.type == type ? 1 : 0;
    return n;
  };
  const uint32_t kinds[] = {MSG_REQUEST_LOBBY, MSG_REQUEST_SCENE, MSG_GAME_INFO};
  // A thousand requests of each kind, all from player 3, in the order lobby, scene, game info.
  for (int i = 0; i < 3000; ++i) t.Feed(kinds[i % 3], 3, {});
  ReportCapture reports;
  t.sent.clear();
  for (int polls = 0; polls < 100 && t.Queued() > 0; ++polls) session->Poll();
  // A lobby request is answered with the lobby and the scene, a scene request with the scene.
  EXPECT_EQ(answers(MSG_LOBBY_DATA), 3u);
  EXPECT_EQ(answers(MSG_SCENE_SETTINGS), 6u);
  EXPECT_EQ(answers(MSG_GAME_INFO), 2u);
  EXPECT_EQ(reports.errors.size(), 1u);

  t.sent.clear();
  t.Feed(MSG_REQUEST_LOBBY, 2, {});
  t.Feed(MSG_REQUEST_LOBBY, 3, {});
  session->Poll();
  // Ann's request is answered while the rogue's allowance is still spent.
  EXPECT_EQ(answers(MSG_LOBBY_DATA), 1u) << "Ann's, not the rogue's";
  PlatformAdvanceTestClock(ONLINE_ALLOWANCE_EARN_MS);
  t.sent.clear();
  t.Feed(MSG_REQUEST_LOBBY, 3, {});
  t.Feed(MSG_REQUEST_LOBBY, 3, {});
  session->Poll();
  // One interval earns one answer, so the second of the two requests is refused.
  EXPECT_EQ(answers(MSG_LOBBY_DATA), 1u) << "one earned in a second";
}

TEST_F(SessionTest, AReceivedTextIsCutToTheLongestLineAPlayerCanType) {
  ScriptedTransport& t = Client();
  // The longest line a player can type; each case is at that length or past it.
  const std::string longest(ONLINE_TEXT_CHARS, 'W');
  const struct {
    uint32_t type;
    std::string text;
    std::string shown;
  } cases[] = {
      {MSG_CHAT, longest, "quick Rogue says: " + longest + " 3000"},
      {MSG_CHAT, longest + "XYZ", "quick Rogue says: " + longest + " 3000"},
      {MSG_QUICK_TEXT, longest + std::string(5000, 'Q'), "quick " + longest + " 3000"},
  };
  for (const auto& c : cases) {
    TheHookRecord.calls.clear();
    t.Feed(c.type, 3, Text(c.text));
    const OnlinePollResult polled = session->Poll();
    ASSERT_EQ(polled.result, HANDLED_TEXT);
    // The text handed back by Poll is cut as well, not only the text that is shown.
    EXPECT_EQ(std::string(polled.text), longest);
    ASSERT_FALSE(TheHookRecord.calls.empty());
    EXPECT_EQ(TheHookRecord.calls.front(), c.shown);
  }
}

std::vector<std::string> gChatLines;

TEST_F(SessionTest, ChatGoesToTheSinkUnderDisplayNamesAndBlankLinesGoNowhere) {
  ScriptedTransport& t = Client();
  gChatLines.clear();
  // The sink captures nothing, so it writes to the global gChatLines.
  session->chatSink = [](const char* name, const char* text) { gChatLines.push_back(std::string(name) + ": " + text); };
  // A line that is only blanks, or null, is refused with -1 and nothing is sent.
  EXPECT_EQ(session->SendChat(0, CHAT_LINE, "   "), -1);
  EXPECT_EQ(session->SendChat(0, CHAT_LINE, nullptr), -1);
  EXPECT_TRUE(t.sent.empty());
  // The own line also reaches the sink, under the own name and with its leading blank gone.
  EXPECT_EQ(session->SendChat(0, CHAT_LINE, " hi all"), 0);
  session->OnMessage(MSG_CHAT, 3, Text("hello").data(), 6);
  EXPECT_EQ(gChatLines, (std::vector<std::string>{"Me: hi all", "Rogue: hello"}));
  session->chatSink = nullptr;
  // After Disconnect, sending fails.
  session->Disconnect(true);
  EXPECT_EQ(session->SendChat(0, CHAT_LINE, "hi"), -1);
}

// ---- the host's duties -------------------------------------------------------------------------

TEST_F(SessionTest, TheHostSendsTheClockEachTimeMoreThanFiveSecondsPassed) {
  PlatformSetTestClock(10000);
  // The TB clock is restarted after the test clock is set, so both start from the same point.
  TBClockRestart();
  ScriptedTransport& t = Host();
  session->SetElapsed(0);
  int sends = 0;
  // With strictly more than 5000 ms needed, the clock goes out at 5.1 s and at 10.2 s of the 12 s,
  // so twice.
  for (int step = 0; step < 120; ++step) {  // 12 s in 100 ms frames
    PlatformAdvanceTestClock(100);
    TheHookRecord.lakeClock = static_cast<uint32_t>(step);
    session->SendClock();
  }
  for (const SentMessage& m : t.sent) sends += m.type == MSG_CLOCK;
  EXPECT_EQ(sends, 2);
  // A client sets its lake's clock from the host's.
  session.reset();
  Client();
  // The client passes the host's clock straight to its lake.
  session->OnMessage(MSG_CLOCK, 1, Word(123456).data(), 4);
  EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{"clock 123456"});
}

TEST_F(SessionTest, GatheringTotalsStoresEachReplyAndEndsOnceAllAreIn) {
  ScriptedTransport& t = Host();
  t.AddPlayer(2, "Ann");
  t.AddPlayer(3, "Bea");
  while (t.Queued() > 0) session->Poll();
  Bytes ann(10, 0), bea(10, 0);
  ann[0] = 3;
  Put(ann, 1, std::bit_cast<uint32_t>(7.9f));
  bea[0] = 1;
  Put(bea, 1, std::bit_cast<uint32_t>(2.25f));
  t.Feed(MSG_FISH_TOTALS, 2, ann);
  t.Feed(MSG_FISH_TOTALS, 3, bea);
  // The host's own totals come from its livewell hooks: 2 fish and 4.5 pounds.
  TheHookRecord.livewellCount = 2;
  TheHookRecord.livewellWeight = 4.5f;
  TheHookRecord.calls.clear();
  const auto start = std::chrono::steady_clock::now();
  session->GatherFishTotals();
  // Both replies are queued before the gathering starts, so it should end without waiting for the
  // time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << "it waited for nothing";
  EXPECT_EQ(session->FindPlayer(1)->fishCount, 2);
  EXPECT_FLOAT_EQ(session->FindPlayer(1)->fishWeight, 4.5f);
  EXPECT_EQ(session->FindPlayer(2)->fishCount, 3);
  EXPECT_FLOAT_EQ(session->FindPlayer(2)->fishWeight, 7.9f);
  EXPECT_EQ(session->FindPlayer(3)->fishCount, 1);
  EXPECT_FLOAT_EQ(session->FindPlayer(3)->fishWeight, 2.25f);
  // The trip is ended before the totals are gathered.
  EXPECT_EQ(TheHookRecord.calls.front(), "end trip");
  std::vector<uint32_t> confirmed;
  for (const SentMessage& m : t.sent)
    if (m.type == MSG_SET_FLAGS) confirmed.push_back(m.to);
  // Each player whose reply arrived is confirmed with a set-flags message, in the order the
  // replies came.
  EXPECT_EQ(confirmed, (std::vector<uint32_t>{2, 3}));
}

// Each look at the queue moves the test clock on by 100 ms.
class TickingTransport : public ScriptedTransport {
 public:
  using ScriptedTransport::ScriptedTransport;
  // Each peek moves the test clock on 100 ms, so the gathering's limit is reached even though no
  // reply ever comes.
  int PeekSize(uint32_t* size) override {
    PlatformAdvanceTestClock(100);
    ++peeks;
    return ScriptedTransport::PeekSize(size);
  }
  int peeks = 0;
};

// A host on the test clock over `t`, with Ann in its game.
void HostWithAnnOnTheTestClock(std::unique_ptr<OnlineSession>& session, ScriptedTransport* t) {
  PlatformSetTestClock(10000);
  TBClockRestart();
  // The session takes ownership of `t` at Connect.
  gNextTransport = t;
  session = std::make_unique<OnlineSession>(RecordingHooks(TakeScripted));
  ASSERT_EQ(session->Connect(1), CONNECT_OK);
  session->StartSession(false, "G", 8, nullptr);
  t->AddPlayer(2, "Ann");
  while (t->Queued() > 0) session->Poll();
}

TEST_F(SessionTest, GatheringGivesUpOnASilentPlayerAfterFiveSeconds) {
  auto* t = new TickingTransport(1);
  HostWithAnnOnTheTestClock(session, t);
  // Ann answered yesterday: that mark must not count today.
  session->OnMessage(MSG_STATUS, 2, WriteWord(STATUS_READY | STATUS_FISH_IN).data(), WORD_BYTES);
  const uint32_t before = timeGetTime();
  const auto began = std::chrono::steady_clock::now();
  session->GatherFishTotals();
  const uint32_t waited = timeGetTime() - before;
  const auto wall = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, ONLINE_GATHER_LIMIT_MS);
  // The gathering also waits out the limit by the wall clock, not only by the test clock.
  EXPECT_GE(wall, std::chrono::milliseconds(ONLINE_GATHER_LIMIT_MS));
  EXPECT_LT(wall, std::chrono::milliseconds(ONLINE_GATHER_LIMIT_MS + 2500));
  // Ann's stale mark is cleared when she does not answer.
  EXPECT_EQ(session->FindPlayer(2)->statusFlags & STATUS_FISH_IN, 0u);
}

// A client's answer that arrives a third of a second later by the wall clock.
class LateAnswerTransport : public ScriptedTransport {
 public:
  using ScriptedTransport::ScriptedTransport;
  int PeekSize(uint32_t* size) override {
    // The reply is queued only once, 300 ms by the wall clock after the first peek.
    if (asked && !answered && std::chrono::steady_clock::now() - asked.value() >= std::chrono::milliseconds(300)) {
      Bytes totals(10, 0);
      totals[0] = 1;
      Put(totals, 1, std::bit_cast<uint32_t>(3.5f));
      Feed(MSG_FISH_TOTALS, 2, totals);
      answered = true;
    }
    // The first peek starts the timer.
    if (!asked) asked = std::chrono::steady_clock::now();
    return ScriptedTransport::PeekSize(size);
  }
  std::optional<std::chrono::steady_clock::time_point> asked;
  bool answered = false;
};

// On the test clock a sleep passes no time: the gather still waits for a peer on the wall clock,
// as a player's game does.
TEST_F(SessionTest, OnTheTestClockGatheringWaitsForAPeersAnswerByTheWallClock) {
  auto* t = new LateAnswerTransport(1);
  HostWithAnnOnTheTestClock(session, t);
  // Setup's polls peeked already; resetting starts the 300 ms at the gathering's first peek.
  t->asked.reset();
  session->GatherFishTotals();
  ASSERT_TRUE(t->answered);
  EXPECT_NE(session->FindPlayer(2)->statusFlags & STATUS_FISH_IN, 0u);
  EXPECT_EQ(session->FindPlayer(2)->fishCount, 1);
  EXPECT_FLOAT_EQ(session->FindPlayer(2)->fishWeight, 3.5f);
}

TEST_F(SessionTest, TheNewHostAnnouncesItselfOnceWhenTheHostLeaves) {
  ScriptedTransport& t = Client();
  // The host leaves and the transport names the own player, id 2, as the new host.
  t.RemovePlayerAndAnnounce(1);
  t.host = 2;
  session->Poll();
  // A second Poll must not announce the new host again.
  session->Poll();
  int announcements = 0;
  for (const SentMessage& m : t.sent)
    if (m.type == MSG_MASTER) {
      ++announcements;
      EXPECT_EQ(m.body, Word(2));
      EXPECT_TRUE(m.guaranteed);
    }
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(session->MasterId(), 2u);
  EXPECT_TRUE(session->CheckMaster());
}

TEST_F(SessionTest, DayAndTournamentEndsComeOnlyFromTheHost) {
  Client();
  TheHookRecord.tournament = true;
  session->OnMessage(MSG_DAY_OVER, 1, nullptr, 0);
  session->OnMessage(MSG_DAY_OVER, 1, nullptr, 0);
  // The two day-overs from the host leave exactly these two calls and give the own word READY and
  // DAY_OVER.
  EXPECT_EQ(TheHookRecord.calls, (std::vector<std::string>{"standings", "day state 1 5"}));
  EXPECT_EQ(session->GetMyStatusFlags(), STATUS_READY | STATUS_DAY_OVER);
  TheHookRecord.calls.clear();
  session->OnMessage(MSG_TOURNAMENT_OVER, 1, nullptr, 0);
  EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{"day state 0 6"});
  EXPECT_TRUE(session->GetMyStatusFlags() & STATUS_TOURNAMENT_OVER);
}

// ---- lobby queue and listing -------------------------------------------------------------------

TEST_F(SessionTest, LobbyRecordsGiveTheirCodesAndAnErrorTextShows) {
  ScriptedTransport& t = Client();
  const struct {
    uint32_t type;
    Bytes body;
    int32_t code;
  } cases[] = {
      {TBCM_CONNECTED, {}, LOBBY_CONNECTED},
      {TBCM_CONNECT_FAILED, {}, LOBBY_CONNECT_FAILED},
      {TBCM_WRONG_PASSWORD, {}, LOBBY_WRONG_PASSWORD},
      {TBCM_ERROR_TEXT, Text("Session Lost"), LOBBY_ERROR_TEXT},
  };
  for (const auto& c : cases) {
    // Each lobby record is read on its own and gives its code.
    t.FeedLobby(c.type, c.body);
    EXPECT_EQ(session->ReportError(), c.code) << c.type;
  }
  // With the lobby queue empty there is nothing to report.
  EXPECT_EQ(session->ReportError(), LOBBY_NONE);
  EXPECT_EQ(TheHookRecord.calls, (std::vector<std::string>{
                                     "clear quick", "quick The following error was encountered: Session Lost 3000"}));
}

TEST_F(SessionTest, ListingAnswersNameTheGamePlayersAndRules) {
  ScriptedTransport& t = Host();
  t.SetPasswordForTest("pw");
  // The host's row is changed directly, so the listing answer shows these values.
  session->FindPlayer(1)->fishCount = 3;
  session->FindPlayer(1)->fishWeight = 7.9f;
  std::strcpy(session->FindPlayer(1)->name, "Bob");
  const struct {
    int kind;
    const char* starts;
  } cases[] = {
      {1, "\\hostname\\MyGame\\hostport\\0\\mapname\\Bass\\gametype\\Tournament\\numplayers\\1\\maxplayers\\8\\gamemode\\openplaying"},
      {2, "\\Player_0\\Bob\\NumFish_0\\3\\FishWeight_0\\7"},
      {3, "\\gamename\\Jdfgmjno5888\\gamever\\1.0.0.0"},
      {4, "\\timelimit\\60\\password\\1"},
  };
  for (const auto& c : cases) {
    char out[256] = "";
    ASSERT_NE(t.query, nullptr);
    // Called the way a listing query would call it, with kind 1 to 4 asking for a different part
    // of the answer.
    t.query(c.kind, out, sizeof out);
    EXPECT_STREQ(out, c.starts) << "kind " << c.kind;
  }
  char small[10] = "x";
  // The small buffer keeps nine characters and a NUL: kind 1 adds to the "x" already there and is
  // cut to "x\hostnam".
  t.query(1, small, sizeof small);
  EXPECT_STREQ(small, "x\\hostnam");
  // After kind 3 the buffer holds only its own first nine characters.
  t.query(3, small, sizeof small);
  EXPECT_STREQ(small, "\\gamename");
}

TEST_F(SessionTest, ConnectHandsTheListingMasterAndLimitToTheTransportAndNoneByDefault) {
  ScriptedTransport& unset = Connect(1);
  // With no setting, no listing master is passed on and the port is the default.
  EXPECT_EQ(unset.ListingSettingsForTest().master, "") << "a master was set without a setting";
  EXPECT_EQ(unset.ListingSettingsForTest().port, TBCOMM_LISTING_PORT);
  session.reset();
  auto* t = new ScriptedTransport(1);
  gNextTransport = t;
  session = std::make_unique<OnlineSession>(RecordingHooks(TakeScripted));
  // Settings made on the session before Connect are handed to the transport at Connect.
  session->listing.master = "master.example.test";
  session->listing.port = 27901;
  session->listing.queriesPerSecond = 2;
  ASSERT_EQ(session->Connect(1), CONNECT_OK);
  EXPECT_EQ(t->ListingSettingsForTest().master, "master.example.test");
  EXPECT_EQ(t->ListingSettingsForTest().port, 27901);
  EXPECT_EQ(t->ListingSettingsForTest().queriesPerSecond, 2);
}

TEST_F(SessionTest, ConnectAnswersEachOfItsFailures) {
  ScriptedTransport& t = Connect(1);
  (void)t;
  ReportCapture reports;
  // A second Connect while connected is refused with this exact report.
  EXPECT_EQ(session->Connect(1), CONNECT_ALREADY);
  EXPECT_EQ(reports.errors, std::vector<std::string>{"Connect.cpp - You've already got a connection going!"});
  // The new session replaces the connected one.
  session = std::make_unique<OnlineSession>(RecordingHooks(TakeScripted));
  EXPECT_EQ(session->Connect(0), CONNECT_FAILED);
  // gNextTransport was cleared when it was taken, so there is no transport to make.
  EXPECT_EQ(session->Connect(1), CONNECT_FAILED) << "no transport to make";
  EXPECT_FALSE(session->HasTransport());
  auto* refusing = new ScriptedTransport(1);
  refusing->refuseInfo = true;
  gNextTransport = refusing;
  // A transport that refuses the player's info fails the Connect, and the session is left with no
  // transport.
  EXPECT_EQ(session->Connect(1), CONNECT_INFO_REFUSED);
  EXPECT_FALSE(session->HasTransport());
}

}  // namespace
