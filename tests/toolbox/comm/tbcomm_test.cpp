// The transport base on one thread: its records and queues, the sorted player list, the stale
// session rule and the text conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolbox/tbcomm.h"

namespace {

// The base with its protected helpers opened, as a transport kind uses them.
class BaseKind : public TBComm {
 public:
  using TBComm::AppendLobby;
  using TBComm::AppendMessage;
  using TBComm::InsertPlayer;
  // Takes from the messages queue, answering TBCOMM_EMPTY when nothing can be taken. The last
  // argument is ignored.
  int Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t) override {
    return ReceiveFrom(messages, TBCOMM_EMPTY, type, sender, buffer, size);
  }
  int PeekSize(uint32_t* size) override { return PeekFrom(messages, TBCOMM_EMPTY, size); }
  // The lobby queue has its own empty code, so the two queues can be told apart.
  int PeekLobbySize(uint32_t* size) override { return PeekFrom(lobby, TBCOMM_LOBBY_EMPTY, size); }
  int GetPlayerList(std::vector<TBCommPlayer>* out) override {
    // The list is copied under the base lock.
    TBLock held(lock);
    *out = players;
    return 0;
  }
  // Builds a session with a chosen last-seen tick, so the stale rule can be tried without a
  // transport.
  void AddSession(const std::string& name, uint32_t lastSeen) {
    auto s = std::make_unique<TBCMSession>();
    s->name = name;
    s->lastSeen = lastSeen;
    TBLock held(lock);
    sessions.push_back(std::move(s));
  }
  std::vector<std::string> SessionNames() {
    TBLock held(lock);
    std::vector<std::string> names;
    for (const auto& s : sessions) names.push_back(s->name);
    return names;
  }
  // staleAge is the age in ms beyond which DropStaleSessions removes a session.
  void SetStaleAge(uint32_t age) { staleAge = age; }
};

struct MsgDelete {
  void operator()(TBCMMsg* m) const { delete m; }
};

TEST(TBCMMsgTest, ARecordCopiesItsBodyOrZeroesItAndATextEndsWithinItsSize) {
  const uint8_t bytes[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  std::unique_ptr<TBCMMsg, MsgDelete> copied(TBCMMsg::Make(1001, 7, bytes, sizeof bytes));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->type, 1001u);
  EXPECT_EQ(copied->sender, 7u);
  ASSERT_EQ(copied->size, 5u);
  EXPECT_EQ(std::memcmp(copied->body(), bytes, 5), 0);
  // A null body with size 3 gives three zero bytes, and size 0 gives no body at all.
  std::unique_ptr<TBCMMsg, MsgDelete> zeroed(TBCMMsg::Make(1, 0, nullptr, 3));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(zeroed->body(), zeroed->body() + 3), (std::vector<uint8_t>{0, 0, 0}));
  std::unique_ptr<TBCMMsg, MsgDelete> empty(TBCMMsg::Make(2, 0, bytes, 0));
  EXPECT_EQ(empty->body(), nullptr);
  std::unique_ptr<TBCMMsg, MsgDelete> text(TBCMMsg::MakeText(TBCM_ERROR_TEXT, "Session Lost"));
  // The size counts the terminating zero: "Session Lost" is 12 characters plus 1, so 13.
  ASSERT_EQ(text->size, 13u);
  EXPECT_EQ(text->body()[12], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(text->body()), "Session Lost");
}

TEST(TBCommQueueTest, RecordsLeaveInTheOrderTheyCameAndEachQueueKeepsItsOwn) {
  BaseKind comm;
  // A null record is refused with -1.
  EXPECT_EQ(comm.AppendMessage(nullptr), -1);
  for (uint32_t n = 0; n < 5; ++n) {
    const uint32_t body = n * 11;
    ASSERT_EQ(comm.AppendMessage(TBCMMsg::Make(1000 + n, n, &body, 4)), 0);
  }
  ASSERT_EQ(comm.AppendLobby(TBCMMsg::Make(TBCM_CONNECTED, 0, nullptr, 0)), 0);
  for (uint32_t n = 0; n < 5; ++n) {
    uint32_t type = 0, sender = 0, body = 0, size = 4;
    ASSERT_EQ(comm.Receive(&type, &sender, &body, &size, 0), 0);
    EXPECT_EQ(type, 1000 + n);
    EXPECT_EQ(sender, n);
    EXPECT_EQ(body, n * 11);
  }
  uint32_t size = 0;
  // The message queue is empty while the lobby still holds its record, whose size is 0.
  EXPECT_EQ(comm.PeekSize(&size), TBCOMM_EMPTY);
  EXPECT_EQ(comm.PeekLobbySize(&size), 0);
  EXPECT_EQ(size, 0u);
}

TEST(TBCommQueueTest, AReceiveWithAMissingPlaceFailsAndKeepsTheRecord) {
  BaseKind comm;
  const uint8_t body[2] = {4, 2};
  comm.AppendMessage(TBCMMsg::Make(1003, 1, body, 2));
  uint32_t type = 0, sender = 0, size = 8;
  uint8_t buffer[8];
  // Any null out-pointer makes Receive fail with TBCOMM_EMPTY and leaves the record queued, as the
  // PeekSize after it shows.
  EXPECT_EQ(comm.Receive(nullptr, &sender, buffer, &size, 0), TBCOMM_EMPTY);
  EXPECT_EQ(comm.Receive(&type, nullptr, buffer, &size, 0), TBCOMM_EMPTY);
  EXPECT_EQ(comm.Receive(&type, &sender, buffer, nullptr, 0), TBCOMM_EMPTY);
  EXPECT_EQ(comm.Receive(&type, &sender, nullptr, &size, 0), TBCOMM_EMPTY);
  ASSERT_EQ(comm.PeekSize(&size), 0);
  EXPECT_EQ(size, 2u);
}

struct InsertCase {
  const char* what;
  std::vector<uint32_t> inserted;
  std::vector<uint32_t> listed;
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.what; }

class PlayerOrder : public ::testing::TestWithParam<InsertCase> {};

// Ids are compared as signed values: 0x80000001 is -2147483647 and 0xFFFFFFFF is -1, so both come
// before 2 and 5. Repeats are listed once, and id 0 never.
TEST_P(PlayerOrder, PlayersAreListedOnceInSignedIdOrder) {
  BaseKind comm;
  for (const uint32_t id : GetParam().inserted) {
    TBCommPlayer p;
    p.id = id;
    std::snprintf(p.name, sizeof p.name, "P%u", id);
    comm.InsertPlayer(p);
  }
  std::vector<TBCommPlayer> players;
  comm.GetPlayerList(&players);
  std::vector<uint32_t> ids;
  for (const TBCommPlayer& p : players) ids.push_back(p.id);
  EXPECT_EQ(ids, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerOrder,
    ::testing::Values(InsertCase{"ascending", {1, 2, 3}, {1, 2, 3}}, InsertCase{"descending", {30, 20, 10}, {10, 20, 30}},
                      InsertCase{"mixed", {5, 1, 9, 3}, {1, 3, 5, 9}},
                      InsertCase{"negative ids first", {5, 0x80000001u, 0xFFFFFFFFu, 2}, {0x80000001u, 0xFFFFFFFFu, 2, 5}},
                      InsertCase{"a repeated id once", {7, 3, 7, 3, 7}, {3, 7}},
                      InsertCase{"id 0 never", {0, 4, 0}, {4}}));

TEST(PlayerInsertTest, InsertAnswersMinusOneForIdZeroAndMinusTwoForAListedId) {
  BaseKind comm;
  TBCommPlayer p;
  // A default player has id 0, so it is refused with -1.
  EXPECT_EQ(comm.InsertPlayer(p), -1);
  p.id = 12;
  EXPECT_EQ(comm.InsertPlayer(p), 0);
  std::snprintf(p.name, sizeof p.name, "Other");
  // A repeated id is refused with -2, and the first entry, whose name is empty, stays.
  EXPECT_EQ(comm.InsertPlayer(p), -2);
  std::vector<TBCommPlayer> players;
  comm.GetPlayerList(&players);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_STREQ(players[0].name, "") << "a repeated insert replaced the listed player";
}

struct StaleCase {
  uint32_t lastSeen;
  uint32_t now;
  bool all;
  bool kept;
};

void PrintTo(const StaleCase& c, std::ostream* out) {
  *out << "seen " << c.lastSeen << " now " << c.now << (c.all ? " all" : "");
}

class StaleSessions : public ::testing::TestWithParam<StaleCase> {
 protected:
  // Restores the real clock after each case sets the test one.
  void TearDown() override { PlatformUseRealClock(); }
};

TEST_P(StaleSessions, ASessionUnseenForMoreThanTheStaleAgeIsDropped) {
  const StaleCase& c = GetParam();
  BaseKind comm;
  // With an age of 60000 ms, seen at 1000 and now 61000 is exactly 60000 old and is kept; at 61001
  // it is dropped.
  comm.SetStaleAge(60000);
  comm.AddSession("G1", c.lastSeen);
  PlatformSetTestClock(c.now);
  comm.DropStaleSessions(c.all);
  EXPECT_EQ(comm.SessionNames().size(), c.kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleSessions,
                         ::testing::Values(StaleCase{1000, 1000, false, true}, StaleCase{1000, 61000, false, true},
                                           StaleCase{1000, 61001, false, false}, StaleCase{1000, 500000, false, false},
                                           // across the clock's wrap
                                           StaleCase{0xFFFFFF00u, 1000, false, true},
                                           StaleCase{0xFFFFFF00u, 70000, false, false},
                                           StaleCase{1000, 1000, true, false}));

TEST(TBCommTest, TheNotificationTargetChangesOnlyForANonZeroOne) {
  BaseKind comm;
  // Both calls return 1, but a zero target leaves 44 in place.
  EXPECT_EQ(comm.SetNotificationTarget(44), 1);
  EXPECT_EQ(comm.SetNotificationTarget(0), 1);
  EXPECT_EQ(comm.NotificationTarget(), 44u);
}

struct TextCase {
  const char* text;
  int size;
  const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << "\"" << c.text << "\" in " << c.size; }

class TextConversion : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextConversion, ConvertedTextsEndWithinTheirSizeBothWays) {
  const TextCase& c = GetParam();
  std::u16string wide(64, u'#');
  ASSERT_GT(TBCommTextToWide(wide.data(), c.text, c.size), 0);
  const std::string full(c.text);
  // A negative size keeps the whole text. Otherwise the text keeps at most size - 1 characters and
  // a zero: "Bass" in 3 keeps "Ba".
  const size_t kept = c.size < 0 ? full.size() : std::min(full.size(), static_cast<size_t>(c.size - 1));
  std::u16string expected;
  // Each byte is widened as unsigned, so 0xE9 becomes U+00E9 and not a negative value.
  for (size_t i = 0; i < kept; ++i) expected += static_cast<unsigned char>(full[i]);
  EXPECT_EQ(wide.substr(0, kept + 1), expected + u'\0');
  if (c.size > 0) {
    // wide[size] must still hold '#', showing that nothing was written past size units.
    EXPECT_EQ(wide[static_cast<size_t>(c.size)], u'#') << "written past the size";
  }
  std::string back(64, '#');
  std::u16string source;
  for (const char ch : full) source += static_cast<unsigned char>(ch);
  // Back in eight-bit text, the same size rule applies, and the characters from U+00E9 come back
  // as 0xE9 bytes.
  ASSERT_GT(TBCommWideToText(back.data(), source.c_str(), c.size), 0);
  EXPECT_STREQ(back.c_str(), c.expected);
  if (c.size > 0) {
    EXPECT_EQ(back[static_cast<size_t>(c.size)], '#') << "written past the size";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextConversion,
                         ::testing::Values(TextCase{"Bass", -1, "Bass"}, TextCase{"Bass", 5, "Bass"},
                                           TextCase{"Bass", 3, "Ba"}, TextCase{"Bass", 1, ""},
                                           TextCase{"", 4, ""}, TextCase{"\xE9t\xE9", -1, "\xE9t\xE9"}));

}  // namespace
