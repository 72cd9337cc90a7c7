// The transport's handler, fed stand-in events on the peer's worker thread, and what the game
// thread then finds on the queues and lists.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

#include "toolbox/comm/threads/comm_fixture.h"

namespace {

using std::chrono::seconds;

// An enumeration answer with its own description and sender address.
struct EnumAnswer {
  // The message points at this object's own members (sender, desc, wideName), so it must stay
  // where it was built. Each byte of the name is widened to one char16_t, and the answer reports 3
  // of 8 players.
  EnumAnswer(const GUID& application, const GUID& instance, const std::string& name, DWORD flags = 0)
      : wideName(name.begin(), name.end()), sender(NewAddress()) {
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.guidInstance = instance;
    desc.guidApplication = application;
    desc.dwMaxPlayers = 8;
    desc.dwCurrentPlayers = 3;
    // An empty name becomes a null session name, which the nameless-session test relies on.
    desc.pwszSessionName = wideName.empty() ? nullptr : wideName.data();
    message.dwSize = sizeof message;
    message.pAddressSender = sender.get();
    message.pApplicationDescription = &desc;
  }
  std::u16string wideName;
  AddressPtr sender;
  DPN_APPLICATION_DESC desc{};
  DPNMSG_ENUM_HOSTS_RESPONSE message{};
};

// GetSessions clears the entries it does not write, so only entries with a non-empty name are
// kept, in list order.
std::vector<TBCMSessionEntry> Sessions(TBComm& comm, int room = 8) {
  std::vector<TBCMSessionEntry> entries(static_cast<size_t>(room));
  comm.GetSessions(entries.data(), room, 0);
  std::vector<TBCMSessionEntry> listed;
  for (const TBCMSessionEntry& e : entries)
    if (e.name[0] != 0) listed.push_back(e);
  return listed;
}

// Two distinct instances count as two sessions; a second answer under kInstanceA is the same game
// answering again.
const GUID kInstanceA = {0xA1, 1, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
const GUID kInstanceB = {0xB2, 1, 2, {2, 2, 2, 2, 2, 2, 2, 2}};

}  // namespace

using TransportCreation = CommTest;

TEST_F(TransportCreation, OnlyOneTransportOfKindEightExistsAtATime) {
  CommPtr first = Create();
  ASSERT_NE(first, nullptr) << "the first transport was not made";
  EXPECT_EQ(first->Kind(), TBCOMM_DIRECTPLAY);
  EXPECT_EQ(first->SessionName(), "Jdfgmjno5888") << "the game name is the session name until one is set";
  CommPtr second = Create();
  EXPECT_EQ(second, nullptr) << "a second transport was made while the first exists";
  first.reset();
  // The first transport is gone before this loop, so each refusal here comes from the kind alone
  // and not from a live instance.
  for (const int kind : {7, 0, 9}) {
    CommPtr other(TBCommCreate(kind, "Jdfgmjno5888", application_, "Ann", "", nullptr, 0));
    EXPECT_EQ(other, nullptr) << "a transport of kind " << kind << " was made";
  }
  CommPtr again = Create();
  EXPECT_NE(again, nullptr) << "the instance was not forgotten when the first was deleted";
}

TEST_F(TransportCreation, AFailedPeerCreationIsReportedAndMakesNoTransport) {
  DP8FailCalls(DP8Call::Initialize, DPNERR_GENERIC, 1);
  EXPECT_EQ(Create(), nullptr);
  CommPtr after = Create();
  EXPECT_NE(after, nullptr) << "a failed creation left the instance taken";
}

TEST_F(TransportCreation, AClientTransportIsMadeButNeitherHostsNorJoins) {
  // The last argument, 1, is the client flag.
  CommPtr client(TBCommCreate(TBCOMM_DIRECTPLAY, "Tidewake Game with Ann", application_, "Ann", "", nullptr, 1));
  ASSERT_NE(client, nullptr) << "the client flag was refused";
  // Creation reports are discarded so that texts holds only what CreateGame reported.
  reports_.Take();
  EXPECT_EQ(client->CreateGame("G1", nullptr, 8, 0), -1);
  const std::vector<std::string> texts = reports_.Take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Client version not suported yet!");
  // Join refuses too, and IsHost and a status of 0 show that no session ever began.
  EXPECT_EQ(client->Join("G1", nullptr, 0), -1);
  EXPECT_FALSE(client->IsHost(0));
  EXPECT_EQ(client->ConnectionStatus(), 0);
}

// ---------------------------------------------------------------------------------------------
// Queues under two threads

using TransportQueues = CommTest;

TEST_F(TransportQueues, TenThousandRecordsFromTheWorkerArriveInOrderWhileTheGameThreadDrains) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  constexpr uint32_t kCount = 10000;
  // Stands in for the handler's worker. Record n carries n as four little-endian bytes and type
  // 1000 + n % 7, so any loss, reordering or altered field shows on the game thread.
  std::thread producer([&] {
    for (uint32_t n = 0; n < kCount; ++n) {
      std::vector<uint8_t> bytes = Payload(1000 + n % 7, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                                          static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
      DPNMSG_RECEIVE m = ReceiveOf(77, bytes);
      Deliver(*comm, DPN_MSGID_RECEIVE, &m);
    }
  });
  uint32_t next = 0;
  int outOfOrder = 0;
  const auto until = std::chrono::steady_clock::now() + seconds(60);
  // The 60 s limit only guards against a hang; the loop normally ends when next reaches kCount.
  while (next < kCount && std::chrono::steady_clock::now() < until) {
    uint32_t size = 0;
    // Nothing queued yet: yield and poll again instead of blocking while the producer catches up.
    if (comm->PeekSize(&size) != 0) {
      std::this_thread::yield();
      continue;
    }
    const Taken t = TakeMessage(*comm, 64);
    ASSERT_EQ(t.result, 0);
    ASSERT_EQ(t.body.size(), 4u);
    uint32_t n;
    std::memcpy(&n, t.body.data(), 4);
    if (n != next || t.type != 1000 + n % 7 || t.sender != 77) ++outOfOrder;
    // next follows the received n, so one gap counts once rather than failing every later record.
    next = n + 1;
  }
  // Joined before the leftover check, so every delivery has finished and a further record would
  // show as a non-empty queue.
  producer.join();
  EXPECT_EQ(next, kCount) << "records were lost";
  EXPECT_EQ(outOfOrder, 0) << "records came out of order or changed";
  uint32_t size = 0;
  EXPECT_EQ(comm->PeekSize(&size), TBCOMM_EMPTY) << "records were left over";
}

TEST_F(TransportQueues, AReceiveIntoABufferSmallerThanTheBodyFailsAndLeavesTheRecordQueued) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  // The payload is 10 bytes, but the queued body is the 6 bytes after the type.
  std::vector<uint8_t> bytes = Payload(1005, {9, 8, 7, 6, 5, 4});
  DPNMSG_RECEIVE m = ReceiveOf(42, bytes);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_RECEIVE, &m), DPN_OK);
  // Rooms 0, 1 and 5 are each below 6; every attempt fails with TBCOMM_EMPTY, the same code as an
  // empty queue, and keeps the record.
  for (const uint32_t room : {0u, 1u, 5u}) {
    const Taken t = TakeMessage(*comm, room);
    EXPECT_EQ(t.result, TBCOMM_EMPTY) << "a body of 6 bytes went into room for " << room;
  }
  uint32_t size = 0;
  ASSERT_EQ(comm->PeekSize(&size), 0) << "the record was dropped by a failed receive";
  EXPECT_EQ(size, 6u);
  const Taken t = TakeMessage(*comm, 6);
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(t.type, 1005u);
  EXPECT_EQ(t.sender, 42u);
  EXPECT_EQ(t.body, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
}

TEST_F(TransportQueues, EmptyQueuesPeekMinusTwoForMessagesAndMinusThreeForTheLobby) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  uint32_t size = 123;
  EXPECT_EQ(comm->PeekSize(&size), TBCOMM_EMPTY);
  EXPECT_EQ(comm->PeekLobbySize(&size), TBCOMM_LOBBY_EMPTY);
  // On an empty lobby queue a null size pointer is accepted and still gives TBCOMM_LOBBY_EMPTY.
  EXPECT_EQ(comm->PeekLobbySize(nullptr), TBCOMM_LOBBY_EMPTY);
  EXPECT_EQ(TakeMessage(*comm).result, TBCOMM_EMPTY);
  EXPECT_EQ(TakeLobby(*comm).result, TBCOMM_LOBBY_EMPTY);
}

// ---------------------------------------------------------------------------------------------
// Received messages

struct ReceiveCase {
  const char* what;
  // True sends from the transport's own id; false sends from own + 1000.
  bool fromSelf;
  std::vector<uint8_t> payload;
  // Whether exactly one record should come out; type and body are then its expected contents.
  bool queued;
  uint32_t type;
  std::vector<uint8_t> body;
};

// Lets gtest name a failing case by `what` instead of dumping the vectors.
void PrintTo(const ReceiveCase& c, std::ostream* out) { *out << c.what; }

class ReceivedMessages : public CommTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceivedMessages, APayloadIsQueuedAsItsTypeAndTheRestUnlessItIsOwnIgnoredOrTooShort) {
  const ReceiveCase& c = GetParam();
  CommPtr comm = Hosted();
  ASSERT_NE(comm, nullptr);
  // Discards the own player's PLAYER_JOINED from hosting, so got holds only what the delivered
  // message produced.
  DrainMessages(*comm);
  const int64_t own = comm->GetMyId();
  ASSERT_GT(own, 0);
  std::vector<uint8_t> bytes = c.payload;
  DPNMSG_RECEIVE m = ReceiveOf(c.fromSelf ? static_cast<DPNID>(own) : static_cast<DPNID>(own + 1000), bytes);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_RECEIVE, &m), DPN_OK);
  const std::vector<Taken> got = DrainMessages(*comm);
  if (!c.queued) {
    EXPECT_TRUE(got.empty()) << got.size() << " records were queued";
    return;
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, c.type);
  EXPECT_EQ(got[0].sender, static_cast<uint32_t>(own + 1000));
  EXPECT_EQ(got[0].body, c.body);
}

// E9 03 00 00 is type 1001, little-endian. 01 02 03 80 gives 0x80030201, which shows the byte
// order and a kept high bit. Three bytes or none cannot hold a type. 2B 50 00 00 is type 20523,
// which is not queued.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedMessages,
    ::testing::Values(ReceiveCase{"a body after the type", false, {0xE9, 0x03, 0, 0, 1, 2, 3}, true, 1001, {1, 2, 3}},
                      ReceiveCase{"a type alone", false, {0xEA, 0x03, 0, 0}, true, 1002, {}},
                      ReceiveCase{"a high type byte", false, {1, 2, 3, 0x80, 7}, true, 0x80030201u, {7}},
                      ReceiveCase{"three bytes", false, {0xE9, 0x03, 0}, false, 0, {}},
                      ReceiveCase{"no bytes", false, {}, false, 0, {}},
                      ReceiveCase{"from this machine", true, {0xE9, 0x03, 0, 0, 1}, false, 0, {}},
                      ReceiveCase{"of type 20523", false, {0x2B, 0x50, 0, 0, 1}, false, 0, {}}));

// With no game hosted, a 3-byte payload leaves exactly one report, and that report gives the
// length as "3 bytes".
TEST_F(ReceivedMessages, APayloadShorterThanItsTypeIsReported) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  reports_.Take();
  std::vector<uint8_t> bytes = {1, 2, 3};
  DPNMSG_RECEIVE m = ReceiveOf(5, bytes);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_RECEIVE, &m), DPN_OK);
  const std::vector<std::string> texts = reports_.Take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("3 bytes"), std::string::npos) << texts[0];
}

// ---------------------------------------------------------------------------------------------
// Players

using PlayerEvents = CommTest;

TEST_F(PlayerEvents, CreatePlayerForAListedIdAddsNothingAndQueuesJoinedAgain) {
  // In a game for two, the host is one player, so the INDICATE_CONNECT below is admitted only if
  // the repeated CREATE_PLAYER was not counted.
  CommPtr comm = Hosted(2);
  ASSERT_NE(comm, nullptr);
  const int64_t own = comm->GetMyId();
  ASSERT_GT(own, 0);
  std::vector<Taken> joined = DrainMessages(*comm);
  ASSERT_EQ(joined.size(), 1u) << "hosting should queue the own player's arrival";
  EXPECT_EQ(joined[0].type, TBCM_PLAYER_JOINED);
  // A CREATE_PLAYER for the own, already listed id, with a null player context.
  DPNMSG_CREATE_PLAYER m{sizeof m, static_cast<DPNID>(own), nullptr};
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_CREATE_PLAYER, &m), DPN_OK);
  joined = DrainMessages(*comm);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].type, TBCM_PLAYER_JOINED);
  // A repeated arrival is queued with sender 0; the player's id is in the 4-byte body instead.
  EXPECT_EQ(joined[0].sender, 0u);
  ASSERT_EQ(joined[0].body.size(), 4u);
  uint32_t id;
  std::memcpy(&id, joined[0].body.data(), 4);
  EXPECT_EQ(id, static_cast<uint32_t>(own));
  // Still one (before a refresh recounts) player in a game for two: a joiner is let in.
  DPNMSG_INDICATE_CONNECT indicate{};
  indicate.dwSize = sizeof indicate;
  EXPECT_EQ(Deliver(*comm, DPN_MSGID_INDICATE_CONNECT, &indicate), DPN_OK) << "the repeated player was counted";
  std::vector<TBCommPlayer> players;
  ASSERT_EQ(comm->GetPlayerList(&players), DPN_OK);
  ASSERT_EQ(players.size(), 1u) << "the id was listed twice";
  EXPECT_STREQ(players[0].name, "Ann");
  EXPECT_STREQ(players[0].description, "Lakeside");
  // The list still has only the host's own entry, carrying its name, its description and remote 0.
  EXPECT_EQ(players[0].remote, 0u);
}

struct DestroyCase {
  const char* what;
  bool listed;
  DWORD reason;
  std::vector<std::string> lobby;  // texts of 20516 records
  bool left;                       // a 20482 is queued
};

void PrintTo(const DestroyCase& c, std::ostream* out) { *out << c.what; }

class PlayerDestroyed : public CommTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(PlayerDestroyed, ALostListedPlayerIsNamedOnTheLobbyQueueAndEveryListedOneLeaves) {
  const DestroyCase& c = GetParam();
  // The host is named Bob so the lost-connection text can be checked as "Player Bob Connection was
  // Lost".
  CommPtr comm = Hosted(8, nullptr, "Bob");
  ASSERT_NE(comm, nullptr);
  DrainMessages(*comm);
  const int64_t own = comm->GetMyId();
  ASSERT_GT(own, 0);
  // The own id is the only listed player; own + 50 is an id the transport never listed.
  const DPNID id = c.listed ? static_cast<DPNID>(own) : static_cast<DPNID>(own + 50);
  DPNMSG_DESTROY_PLAYER m{sizeof m, id, nullptr, c.reason};
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_DESTROY_PLAYER, &m), DPN_OK);
  std::vector<std::string> texts;
  for (const Taken& t : DrainLobby(*comm)) {
    EXPECT_EQ(t.type, TBCM_ERROR_TEXT);
    ASSERT_FALSE(t.body.empty());
    // The terminator must lie inside the body, so Text() reads only within the vector.
    EXPECT_EQ(t.body.back(), 0) << "the text does not end within its size";
    texts.push_back(t.Text());
  }
  EXPECT_EQ(texts, c.lobby);
  const std::vector<Taken> messages = DrainMessages(*comm);
  if (!c.left) {
    EXPECT_TRUE(messages.empty()) << messages.size() << " records for an unlisted player";
    return;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, TBCM_PLAYER_LEFT);
  // The PLAYER_LEFT record carries the departed id as its sender and has no body.
  EXPECT_EQ(messages[0].sender, id);
  EXPECT_TRUE(messages[0].body.empty());
}

// Only a lost connection of a listed player is named on the lobby queue; a normal or host-made
// destruction only queues PLAYER_LEFT, and an unlisted id produces nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerDestroyed,
    ::testing::Values(DestroyCase{"connection lost", true, DPNDESTROYPLAYERREASON_CONNECTIONLOST,
                                  {"Player Bob Connection was Lost"}, true},
                      DestroyCase{"normal", true, DPNDESTROYPLAYERREASON_NORMAL, {}, true},
                      DestroyCase{"destroyed by the host", true, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER, {}, true},
                      DestroyCase{"unlisted and lost", false, DPNDESTROYPLAYERREASON_CONNECTIONLOST, {}, false},
                      DestroyCase{"unlisted", false, DPNDESTROYPLAYERREASON_NORMAL, {}, false}));

// ---------------------------------------------------------------------------------------------
// Connection results

struct ConnectCase {
  const char* what;
  HRESULT result;
  uint32_t type;
  const char* text;
  int status;
};

void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.what; }

class ConnectResults : public CommTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectResults, EachOutcomeQueuesItsOwnLobbyRecordAndOnlySuccessConnects) {
  const ConnectCase& c = GetParam();
  // Made without hosting, so the status starts at 0 and only a successful connect can raise it to
  // 1.
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  EXPECT_EQ(comm->ConnectionStatus(), 0);
  DPNMSG_CONNECT_COMPLETE m{};
  m.dwSize = sizeof m;
  m.hResultCode = c.result;
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_CONNECT_COMPLETE, &m), DPN_OK);
  const std::vector<Taken> lobby = DrainLobby(*comm);
  ASSERT_EQ(lobby.size(), 1u);
  // Both types are printed as signed 32-bit values to make a mismatch readable.
  EXPECT_EQ(lobby[0].type, c.type) << "expected " << static_cast<int32_t>(c.type) << ", came "
                                   << static_cast<int32_t>(lobby[0].type);
  EXPECT_EQ(lobby[0].sender, 0u);
  EXPECT_EQ(lobby[0].Text(), c.text);
  EXPECT_EQ(comm->ConnectionStatus(), c.status);
  uint32_t size = 0;
  EXPECT_EQ(comm->PeekSize(&size), TBCOMM_EMPTY) << "a connection result went to the message queue";
}

// A wrong password has its own record type; a refusal, a full game and a timeout share
// TBCM_CONNECT_FAILED; an unreachable player gives an error text. Text() of the other records'
// empty bodies is "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectResults,
    ::testing::Values(ConnectCase{"success", DPN_OK, TBCM_CONNECTED, "", 1},
                      ConnectCase{"wrong password", DPNERR_INVALIDPASSWORD, TBCM_WRONG_PASSWORD, "", 0},
                      ConnectCase{"refused by the host", DPNERR_HOSTREJECTEDCONNECTION, TBCM_CONNECT_FAILED, "", 0},
                      ConnectCase{"game full", DPNERR_SESSIONFULL, TBCM_CONNECT_FAILED, "", 0},
                      ConnectCase{"timed out", DPNERR_TIMEDOUT, TBCM_CONNECT_FAILED, "", 0},
                      ConnectCase{"a player unreachable", DPNERR_PLAYERNOTREACHABLE, TBCM_ERROR_TEXT,
                                  "Could not connect to all players", 0}));

// ---------------------------------------------------------------------------------------------
// Admission

struct AdmitCase {
  const char* what;
  int max;
  bool open;
  HRESULT answer;
};

void PrintTo(const AdmitCase& c, std::ostream* out) { *out << c.what; }

class Admission : public CommTest, public ::testing::WithParamInterface<AdmitCase> {};

TEST_P(Admission, AJoinerIsRefusedAtThePlayerLimitOrWhileTheGameIsClosed) {
  const AdmitCase& c = GetParam();
  // With the host counted as one player, a max of 1 is full, 2 leaves one place, and 0 means no
  // limit; a closed game refuses whatever the limit, and the refusal is -1.
  CommPtr comm = Hosted(c.max);  // one player in: the host
  ASSERT_NE(comm, nullptr);
  comm->SetGameOpen(c.open);
  DPNMSG_INDICATE_CONNECT m{};
  m.dwSize = sizeof m;
  EXPECT_EQ(Deliver(*comm, DPN_MSGID_INDICATE_CONNECT, &m), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, Admission,
                         ::testing::Values(AdmitCase{"at the limit", 1, true, -1},
                                           AdmitCase{"below the limit", 2, true, DPN_OK},
                                           AdmitCase{"below the limit but closed", 2, false, -1},
                                           AdmitCase{"no limit", 0, true, DPN_OK},
                                           AdmitCase{"no limit but closed", 0, false, -1}));

// ---------------------------------------------------------------------------------------------
// Sessions found

using FoundSessions = CommTest;

// A game that moved to a new host answers under its new name with its new count.
TEST_F(FoundSessions, ASecondAnswerOfTheSameInstanceRefreshesItsListing) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  // Its destructor restores the real clock even when an ASSERT ends the test early.
  struct RealClockAfter {
    ~RealClockAfter() { PlatformUseRealClock(); }
  } restore;
  // A and B answer at 1000 ms; A answers again at 51000 ms under a new name, and that answer
  // updates A's entry in place, keeping its first position.
  PlatformSetTestClock(1000);
  EnumAnswer a(application_, kInstanceA, "G1"), again(application_, kInstanceA, "Renamed"),
      b(application_, kInstanceB, "G2");
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &a.message), DPN_OK);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &b.message), DPN_OK);
  PlatformSetTestClock(51000);
  // Only the current count changes; the maximum stays 8 from the constructor.
  again.desc.dwCurrentPlayers = 1;
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &again.message), DPN_OK);
  std::vector<TBCMSessionEntry> listed = Sessions(*comm);
  ASSERT_EQ(listed.size(), 2u) << "the second answer was listed as another session";
  EXPECT_STREQ(listed[0].name, "Renamed") << "the listing kept the first answer's name";
  EXPECT_STREQ(listed[1].name, "G2");
  EXPECT_EQ(listed[0].currentPlayers, 1u);
  EXPECT_EQ(listed[0].maxPlayers, 8u);
  // 60 s and 1 ms after the first answers: G2 goes, G1 stays by its refresh 10 s ago.
  PlatformSetTestClock(61001);
  listed = Sessions(*comm);
  ASSERT_EQ(listed.size(), 1u) << "expected the refreshed session alone";
  EXPECT_STREQ(listed[0].name, "Renamed") << "the refreshed session was dropped";
  // 111000 is exactly 60000 ms after A's refresh and is kept; at 111001 it is over 60 s and
  // dropped.
  PlatformSetTestClock(111000);
  EXPECT_EQ(Sessions(*comm).size(), 1u) << "a session seen 60 s ago was dropped";
  PlatformSetTestClock(111001);
  EXPECT_TRUE(Sessions(*comm).empty()) << "a session unseen for more than 60 s was kept";
}

// A password game whose host left for its joiner, which left too: a join to it says it failed, and
// it leaves the list 60 s after its last answer (the list's time on the test clock).
TEST_F(FoundSessions, AGameWhosePlayersAllLeftFailsAJoinAndLeavesTheListInTheStaleAge) {
  struct RealClockAfter {
    ~RealClockAfter() { PlatformUseRealClock(); }
  } restore;
  // The clock stays at 1000 through every real answer below; WaitUntil uses the steady clock, so
  // its waits are unaffected.
  PlatformSetTestClock(1000);
  auto hal = NewPeer("Hal");
  ASSERT_EQ(hal->Host("G1", 8, "pw"), DPN_OK);
  auto ann = NewPeer("Ann");
  ASSERT_EQ(ann->Join("G1", "pw"), DPN_OK) << ann->Transcript();
  CommPtr comm = Create("Cy");
  ASSERT_NE(comm, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Sessions(*comm).size() == 1; })) << "the game was never listed";
  // Ann takes over as host once Hal closes; closing Ann then empties the game, which Cy's list
  // still shows.
  hal->peer()->Close(0);
  ASSERT_GE(ann->WaitFor("HOST_MIGRATE"), 0) << ann->Transcript();
  ann->peer()->Close(0);

  // Join returns 0 at once; the outcome arrives later on the lobby queue, so the wait takes the
  // first lobby record, with 30 s allowed.
  ASSERT_EQ(comm->Join("G1", "pw", 0), 0);
  Taken outcome;
  ASSERT_TRUE(WaitUntil([&] {
    uint32_t size = 0;
    if (comm->PeekLobbySize(&size) != 0) return false;
    outcome = TakeLobby(*comm);
    return true;
  }, std::chrono::seconds(30))) << "the join never ended";
  EXPECT_EQ(outcome.type, TBCM_CONNECT_FAILED);

  // Every answer was stamped at 1000, so 61000 is exactly 60 s (kept) and 61001 is past it
  // (dropped).
  PlatformSetTestClock(61000);
  EXPECT_EQ(Sessions(*comm).size(), 1u) << "dropped before its time";
  PlatformSetTestClock(61001);
  EXPECT_TRUE(Sessions(*comm).empty()) << "a game unseen for more than 60 s is still listed";
}

TEST_F(FoundSessions, NamelessSessionsAreNumberedFromOneAndThePasswordFlagIsKept) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  // Both names are empty, so they are numbered in list order; only the second sets
  // DPNSESSION_REQUIREPASSWORD, and that flag comes through as passwordRequired 1.
  EnumAnswer first(application_, kInstanceA, ""), second(application_, kInstanceB, "", DPNSESSION_REQUIREPASSWORD);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &first.message), DPN_OK);
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &second.message), DPN_OK);
  const std::vector<TBCMSessionEntry> listed = Sessions(*comm);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_STREQ(listed[0].name, "Multiplayer Game #1");
  EXPECT_STREQ(listed[1].name, "Multiplayer Game #2");
  EXPECT_EQ(listed[0].passwordRequired, 0u);
  EXPECT_EQ(listed[1].passwordRequired, 1u);
}

TEST_F(FoundSessions, TheListFillsOnlyTheRoomGivenAndClearsWhatItDoesNotWrite) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  EnumAnswer a(application_, kInstanceA, "G1"), b(application_, kInstanceB, "G2");
  // The delivery results are not checked here; the listings below show both answers arrived.
  Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &a.message);
  Deliver(*comm, DPN_MSGID_ENUM_HOSTS_RESPONSE, &b.message);
  std::vector<TBCMSessionEntry> entries(3);
  // Entry 2 is pre-filled so the test can show it is left untouched with a room of 1 and cleared
  // with a room of 3.
  std::snprintf(entries[2].name, sizeof entries[2].name, "stale");
  entries[2].maxPlayers = 99;
  comm->GetSessions(entries.data(), 1, 0);
  EXPECT_STREQ(entries[0].name, "G1");
  EXPECT_STREQ(entries[1].name, "") << "an entry past the room was written";
  EXPECT_STREQ(entries[2].name, "stale");
  comm->GetSessions(entries.data(), 3, 0);
  EXPECT_STREQ(entries[1].name, "G2");
  EXPECT_STREQ(entries[2].name, "") << "an unused entry kept old contents";
  EXPECT_EQ(entries[2].maxPlayers, 0u);
}

// ---------------------------------------------------------------------------------------------
// The session's end

using SessionEnd = CommTest;

TEST_F(SessionEnd, TerminateSessionQueuesSessionLostAndTheGameThreadLeaves) {
  CommPtr comm = Hosted();
  ASSERT_NE(comm, nullptr);
  DrainMessages(*comm);
  ASSERT_EQ(comm->ConnectionStatus(), 1);
  DPNMSG_TERMINATE_SESSION m{};
  m.dwSize = sizeof m;
  m.hResultCode = DPNERR_HOSTTERMINATEDSESSION;
  // The handler only queues the loss: status stays 1 until PeekLobbySize on the game thread leaves
  // the session, dropping it to 0 inside that call.
  ASSERT_EQ(Deliver(*comm, DPN_MSGID_TERMINATE_SESSION, &m), DPN_OK);
  // The handler has returned; the session is still there until the game thread comes.
  EXPECT_EQ(comm->ConnectionStatus(), 1) << "the handler left the session itself";
  uint32_t size = 0;
  ASSERT_EQ(comm->PeekLobbySize(&size), 0) << "no record for the lost session";
  EXPECT_EQ(comm->ConnectionStatus(), 0) << "the game thread did not leave";
  const Taken t = TakeLobby(*comm);
  EXPECT_EQ(t.type, TBCM_ERROR_TEXT);
  EXPECT_EQ(t.Text(), "Session Lost");
  EXPECT_EQ(comm->PeekLobbySize(&size), TBCOMM_LOBBY_EMPTY);
  // The transport can host again after the leave.
  EXPECT_EQ(comm->CreateGame("G2", nullptr, 4, 0), DPN_OK);
}

// ---------------------------------------------------------------------------------------------
// The listing service's default answers

namespace {

// The buffer is 8 bytes longer than `size`, filled with '#' and seeded with `before`, and the
// default answer appends after that text. Checking out[size] shows nothing was written beyond
// `size` bytes.
std::string Answer(TBComm& comm, int kind, int size, const std::string& before = "") {
  std::vector<char> out(static_cast<size_t>(size) + 8, '#');
  std::snprintf(out.data(), out.size(), "%s", before.c_str());
  CommTest::DPlayOf(comm).ListingAnswer(kind, out.data(), size);
  EXPECT_EQ(out[static_cast<size_t>(size)], '#') << "written past the size";
  return std::string(out.data());
}

// Holds the kind passed to FixedAnswer so the test can see what the transport forwarded.
int g_callbackKind = 0;

void FixedAnswer(int kind, char* output, int size) {
  g_callbackKind = kind;
  std::snprintf(output, static_cast<size_t>(size), "\\mine\\%d", kind);
}

}  // namespace

struct ListingCase {
  const char* what;
  int kind;
  int size;
  bool open;
  const char* expected;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.what; }

class ListingAnswers : public CommTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingAnswers, TheDefaultAnswersHoldTheGameAndItsPlayersWithinTheRoom) {
  const ListingCase& c = GetParam();
  // Hosted(6) with the host alone gives \numplayers\1 and \maxplayers\6; player_0 is the host's
  // description, "Lakeside".
  CommPtr comm = Hosted(6);
  ASSERT_NE(comm, nullptr);
  comm->SetGameOpen(c.open);
  EXPECT_EQ(Answer(*comm, c.kind, c.size, "\\hostname\\G1"), c.expected);
}

// With a size of 40, 12 + 13 + 13 = 38 characters plus the terminator fit, but \gamemode\Open
// would reach 52, so it is left out. With a size of 30, \player_0\Lakeside would need 12 + 18 + 1
// = 31. Kinds 3 and 4 add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingAnswers,
    ::testing::Values(
        ListingCase{"info, open", 1, 200, true, "\\hostname\\G1\\numplayers\\1\\maxplayers\\6\\gamemode\\Open"},
        ListingCase{"info, closed", 1, 200, false, "\\hostname\\G1\\numplayers\\1\\maxplayers\\6\\gamemode\\Closed"},
        ListingCase{"info in a small room", 1, 40, true, "\\hostname\\G1\\numplayers\\1\\maxplayers\\6"},
        ListingCase{"players", 2, 200, true, "\\hostname\\G1\\player_0\\Lakeside"},
        ListingCase{"players without room", 2, 30, true, "\\hostname\\G1"},
        ListingCase{"basic", 3, 200, true, "\\hostname\\G1"}, ListingCase{"rules", 4, 200, true, "\\hostname\\G1"}));

TEST_F(ListingAnswers, AQueryCallbackAnswersInsteadOfTheDefaults) {
  CommPtr comm = Hosted(6);
  ASSERT_NE(comm, nullptr);
  // With no callback set, a basic query (kind 3) writes nothing into the empty buffer.
  EXPECT_EQ(comm->SetQueryCallback(nullptr), 0);
  EXPECT_EQ(Answer(*comm, 3, 100), "") << "no callback: basic writes nothing";
  EXPECT_EQ(comm->SetQueryCallback(&FixedAnswer), 0);
  // Passing null returns 0 but keeps FixedAnswer, which then answers kind 1 in place of the
  // defaults.
  EXPECT_EQ(comm->SetQueryCallback(nullptr), 0) << "a null callback replaced the game's";
  EXPECT_EQ(Answer(*comm, 1, 100), "\\mine\\1");
  EXPECT_EQ(g_callbackKind, 1);
  // Reset so that later tests in the same process start from 0.
  g_callbackKind = 0;
}
