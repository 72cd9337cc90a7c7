// The Skylist listing client against a fake master on loopback, on the test clock: the port it
// binds, its heartbeats and their timing, its replies to status, packets, echo and secure
// queries, the split of long answers, bad input and the per-address query limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolbox/comm/fake_master.h"
#include "toolbox/comm/skyquery.h"

namespace {

using std::chrono::milliseconds;

// kGame and kKey go to SkyInit as the game name and key. kKey is also the key the reference
// Validate uses for secure answers, and kGame appears in every expected heartbeat.
constexpr char kGame[] = "Jdfgmjno5888";
constexpr char kKey[] = "KpWrzL";
constexpr char kBasic[] = "\\gamename\\Jdfgmjno5888\\gamever\\1.0.0.0";
// The fixed answers are backslash-separated key/value pairs. A status reply joins them in basic,
// info, rules order, ahead of the players.
constexpr char kInfo[] =
    "\\hostname\\Bass Bash\\hostport\\2302\\mapname\\Lake Ruby\\gametype\\Tournament\\numplayers\\2\\maxplayers\\8"
    "\\gamemode\\openplaying";
constexpr char kRules[] = "\\timelimit\\60\\password\\0";

// What the game answers: fixed texts, and as many players as the test asks.
struct GameAnswers {
  // This is how many players the players callback writes. One test raises it to 30 to force a
  // reply longer than a packet.
  int players = 2;
  // Each player adds four pairs. For example, a count of 1 gives
  // "\Player_0\Angl0\NumFish_0\0\FishWeight_0\0". NumFish cycles through 0 to 4, and FishWeight is
  // three times the index.
  static std::string Players(int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
      all += "\\Player_" + std::to_string(i) + "\\Angl" + std::to_string(i) + "\\NumFish_" + std::to_string(i) + "\\" +
             std::to_string(i % 5) + "\\FishWeight_" + std::to_string(i) + "\\" + std::to_string(3 * i);
    return all;
  }
};

void Write(char* output, int size, const std::string& text) {
  // snprintf keeps the text and its terminating zero within size bytes, so a text longer than the
  // client's buffer arrives cut short instead of overrunning it.
  std::snprintf(output, static_cast<size_t>(size), "%s", text.c_str());
}

// Each callback fills the client's buffer. Only players reads the user pointer, which Start passes
// as &game_, so a test can change the count before asking.
SkyAnswers Answers() {
  SkyAnswers a;
  a.basic = [](char* out, int size, void*) { Write(out, size, kBasic); };
  a.info = [](char* out, int size, void*) { Write(out, size, kInfo); };
  a.rules = [](char* out, int size, void*) { Write(out, size, kRules); };
  a.players = [](char* out, int size, void* user) {
    Write(out, size, GameAnswers::Players(static_cast<GameAnswers*>(user)->players));
  };
  return a;
}

// The cipher and the encoding as written out from their description, apart from the client's.
std::string Validate(const std::string& challenge, const std::string& key) {
  // The first loop permutes the 256 entries under the key, cycling through its bytes with i %
  // key.size(). In the second loop, x also advances by each challenge byte plus one, so every
  // output byte depends on the bytes before it.
  int s[256];
  for (int i = 0; i < 256; ++i) s[i] = i;
  int j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) % 256;
    const int t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  std::vector<int> bytes;
  int x = 0, y = 0;
  for (const char ch : challenge) {
    const int d = static_cast<unsigned char>(ch);
    x = (x + d + 1) % 256;
    y = (y + s[x]) % 256;
    const int t = s[x];
    s[x] = s[y];
    s[y] = t;
    // Each challenge byte is XORed with the entry picked by the two swapped entries, giving one
    // output byte per input byte.
    bytes.push_back(d ^ s[(s[x] + s[y]) % 256]);
  }
  // Base64 bit by bit: each byte's eight bits, most significant first, taken six at a time.
  std::string bits;
  // Padding to a multiple of 24 bits turns the zero-filled tail into 'A' characters, not '='
  // signs. Four bytes are 32 bits, padded to 48, giving 8 characters. 128 bytes are 1024 bits,
  // padded to 1032, giving 172.
  for (const int b : bytes)
    for (int i = 7; i >= 0; --i) bits += ((b >> i) & 1) ? '1' : '0';
  while (bits.size() % 24 != 0) bits += '0';
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // stoi in base 2 turns each six-bit slice into its index in the alphabet.
  for (size_t i = 0; i < bits.size(); i += 6) text += alphabet[std::stoi(bits.substr(i, 6), nullptr, 2)];
  return text;
}

// The value of `key` in a reply ("" when it lacks the key).
std::string ValueOf(const std::string& reply, const std::string& key) {
  // For "\validate\Qk9\final\" and the key "validate", the value runs from after the marker to the
  // next backslash, giving "Qk9". A value at the very end runs to the end of the reply.
  const std::string marker = "\\" + key + "\\";
  const size_t at = reply.find(marker);
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size();
  const size_t end = reply.find('\\', from);
  return reply.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A reply as the protocol has it: at most one packet long, ending with its query id.
bool WellFormed(const std::string& reply) {
  // rfind takes the last marker, so the check looks only at the ending even if the body holds the
  // same text.
  const size_t at = reply.rfind("\\queryid\\");
  if (at == std::string::npos || reply.size() > static_cast<size_t>(SKY_PACKET_LIMIT)) return false;
  // 9 is the length of "\queryid\". For a reply ending "\queryid\2.3" the id is "2.3", which
  // passes because its dot is neither first nor last and it holds only digits and dots.
  const std::string id = reply.substr(at + 9);
  const size_t dot = id.find('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < id.size() &&
         id.find_first_not_of("0123456789.") == std::string::npos;
}

// The reply without its "\queryid\..." ending.
std::string Body(const std::string& reply) { return reply.substr(0, reply.rfind("\\queryid\\")); }

// Lets the unique_ptr run SkyQuery's own delete when a test ends or resets it.
struct ClientDelete {
  void operator()(SkyQuery* q) const { delete q; }
};
using QueryPtr = std::unique_ptr<SkyQuery, ClientDelete>;

class SkyQueryTest : public ::testing::Test {
 protected:
  // The test clock starts at 1000 ms, so heartbeat times count from a known tick.
  void SetUp() override { PlatformSetTestClock(1000); }
  void TearDown() override {
    // The client goes before the real clock returns, while the fake master member is still open.
    // Destroying the client can send a last heartbeat, as one test checks.
    query_.reset();
    PlatformUseRealClock();
  }

  // A started client at a port the system chooses, reporting to the fake master.
  SkyClient& Start(int queriesPerSecond = TBCOMM_LISTING_QUERIES_PER_SECOND) {
    SkyMaster m;
    m.host = "127.0.0.1";
    m.port = master_.Port();
    m.queriesPerSecond = queriesPerSecond;
    query_ = QueryPtr(new SkyQuery);
    // Base port 0 asks the system for a port. The answers receive &game_ as their user pointer.
    const int result = SkyInit(&query_->client, "127.0.0.1", 0, kGame, kKey, Answers(), &game_, m);
    EXPECT_EQ(result, SKY_INIT_OK);
    query_->started = result == SKY_INIT_OK;
    return query_->client;
  }
  // The first Process (its heartbeat taken) so that only replies follow.
  SkyClient& Running(int queriesPerSecond = TBCOMM_LISTING_QUERIES_PER_SECOND) {
    SkyClient& c = Start(queriesPerSecond);
    // The first Process sends the opening heartbeat, and Texts() discards it, so later calls see
    // only replies.
    SkyProcess(&c);
    master_.Texts();
    return c;
  }
  // Sends a query, serves it and returns the replies.
  std::vector<std::string> Ask(SkyClient& c, const std::string& query) {
    // The fake master sends to the client's port. ReadableSoon waits until the datagram is there,
    // so the single Process finds it.
    master_.Query(static_cast<uint16_t>(c.queryPort), query);
    ReadableSoon(static_cast<int>(c.socket));
    SkyProcess(&c);
    return master_.Texts();
  }
  std::string Heartbeat(const char* tail = "") {
    // The expected heartbeat holds the port read back from the client, the game name and an
    // optional tail such as "\statechanged\1".
    return "\\heartbeat\\" + std::to_string(query_->client.queryPort) + "\\gamename\\" + kGame + tail;
  }

  FakeMaster master_;
  GameAnswers game_;
  QueryPtr query_;
};

// A free run of `count` UDP ports on loopback, each held until the holder goes.
struct HeldPorts {
  explicit HeldPorts(int count, uint16_t from) {
    // Runs are tried at from, from + 211 and so on, below 60000. A run that fails at any port is
    // released whole and the next base is tried. The loop stops at the first base where all count
    // ports bound.
    for (uint16_t base = from; base < 60000 && fds.empty(); base += 211) {
      for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<uint16_t>(base + i));
        if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
          close(fd);
          Release();
          break;
        }
        fds.push_back(fd);
      }
      // fds is non-empty here only if the whole run bound, since a failed bind empties it before
      // the break.
      if (!fds.empty()) first = base;
    }
  }
  ~HeldPorts() { Release(); }
  void Release() {
    for (const int fd : fds) close(fd);
    fds.clear();
  }
  std::vector<int> fds;
  uint16_t first = 0;
};

}  // namespace

// ---- the socket --------------------------------------------------------------------------------

TEST_F(SkyQueryTest, BasePortZeroBindsAPortTheSystemChoosesAndReadsItBack) {
  SkyClient& c = Start();
  ASSERT_NE(c.queryPort, 0u);
  SkyProcess(&c);
  // The only datagram is the heartbeat. Its source port must equal queryPort, showing that the
  // port read back is the one bound.
  const std::vector<FakeMaster::Datagram> got = master_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].port, c.queryPort) << "the heartbeat left from another port than the one read back";
}

TEST_F(SkyQueryTest, InitTakesTheFirstFreePortOfTheRangeAndFailsWithTwoWhenAllHundredAreTaken) {
  SkyMaster m;
  m.host = "127.0.0.1";
  m.port = master_.Port();
  // Holding every port of the range from first onward leaves Init no port to bind.
  HeldPorts all(SKY_PORT_RANGE, 41017);
  ASSERT_EQ(all.fds.size(), static_cast<size_t>(SKY_PORT_RANGE)) << "no free run of ports to take";
  SkyClient full;
  EXPECT_EQ(SkyInit(&full, "127.0.0.1", all.first, kGame, kKey, Answers(), &game_, m), SKY_INIT_NO_PORT);
  // An all-ones socket value marks a client with no open socket.
  EXPECT_EQ(full.socket, ~static_cast<UINT_PTR>(0)) << "a failed Init left its socket open";

  // All but the last port taken: the last one is bound.
  close(all.fds.back());
  all.fds.pop_back();
  SkyClient last;
  ASSERT_EQ(SkyInit(&last, "127.0.0.1", all.first, kGame, kKey, Answers(), &game_, m), SKY_INIT_OK);
  EXPECT_EQ(last.queryPort, static_cast<uint32_t>(all.first + SKY_PORT_RANGE - 1));
  SkyShutdown(&last);
}

TEST_F(SkyQueryTest, WithoutAMasterOrWithOneThatCannotBeFoundInitFailsAndSendsNothing) {
  // An empty host and the broadcast address both yield SKY_INIT_NO_MASTER. Process and Shutdown
  // still run on such a client, and the fake master must receive nothing.
  for (const char* host : {"", "255.255.255.255"}) {
    SkyMaster m;
    m.host = host;
    SkyClient c;
    EXPECT_EQ(SkyInit(&c, "127.0.0.1", 0, kGame, kKey, Answers(), &game_, m), SKY_INIT_NO_MASTER) << host;
    SkyProcess(&c);
    SkyShutdown(&c);
  }
  EXPECT_TRUE(master_.Texts().empty());
}

// ---- heartbeats --------------------------------------------------------------------------------

TEST_F(SkyQueryTest, TheFirstProcessSendsTheHeartbeatWithThePortAndTheGameName) {
  SkyClient& c = Start();
  SkyProcess(&c);
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{Heartbeat()});
  // A second Process at the same tick must not send. Texts waits 5 ms for any stray datagram.
  SkyProcess(&c);
  EXPECT_TRUE(master_.Texts(milliseconds(5)).empty()) << "a second heartbeat went at once";
}

// The clock runs a second a step; `queryAt` (0: none) is when the master first asks.
struct TimingCase {
  const char* name;
  DWORD queryAt;
  std::vector<DWORD> expected;  // seconds after the start at which heartbeats go
};

class HeartbeatTiming : public SkyQueryTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(HeartbeatTiming, TheHeartbeatRepeatsEveryThirtySecondsAtMostTenTimesUntilAQueryThenEveryFiveMinutes) {
  const TimingCase& t = GetParam();
  SkyClient& c = Start();
  std::vector<DWORD> sent;
  // Each step sets the clock to 1000 + second × 1000 and processes once, noting the step of each
  // heartbeat. A query at queryAt moves the client to the longer interval.
  for (DWORD second = 0; second <= 1000; ++second) {
    PlatformSetTestClock(1000 + second * 1000);
    if (t.queryAt != 0 && second == t.queryAt) {
      master_.Query(static_cast<uint16_t>(c.queryPort), "\\echo\\x");
      ReadableSoon(static_cast<int>(c.socket));
    }
    SkyProcess(&c);
    // Only datagrams that begin with "\heartbeat\" count, so the echo reply is ignored.
    for (const std::string& text : master_.Texts(milliseconds(2)))
      if (text.rfind("\\heartbeat\\", 0) == 0) sent.push_back(second);
  }
  EXPECT_EQ(sent, t.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeartbeatTiming,
    ::testing::Values(
        // More than 30 s: 31 s apart on a one-second step; ten repeats, then past 300 s.
        TimingCase{"NoQuery", 0, {0, 31, 62, 93, 124, 155, 186, 217, 248, 279, 310, 611, 912}},
        // A query at 70 s ends the repeats: the next goes 301 s after the last.
        TimingCase{"QueryAt70", 70, {0, 31, 62, 363, 664, 965}}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(SkyQueryTest, AStateChangeSendsStateChangedOneAndDestroyingTheClientStateChangedTwo) {
  SkyClient& c = Running();
  // SkyHeartbeat with SKY_STATE_CHANGED sends at once, outside the timer.
  SkyHeartbeat(&c, SKY_STATE_CHANGED);
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{Heartbeat("\\statechanged\\1")});
  // The exit text is built before reset because Heartbeat() reads the client that reset destroys.
  const std::string exiting = Heartbeat("\\statechanged\\2");
  query_.reset();
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{exiting});
}

TEST_F(SkyQueryTest, ATickCountBehindTheLastHeartbeatSendsOneAtOnce) {
  PlatformSetTestClock(500000);
  SkyClient& c = Running();
  // Moving the clock back 1000 ms makes the time since the last heartbeat wrap as unsigned, and
  // the client then sends at once.
  PlatformSetTestClock(499000);
  SkyProcess(&c);
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{Heartbeat()});
}

// ---- queries -----------------------------------------------------------------------------------

TEST_F(SkyQueryTest, AStatusQueryBringsOneReplyWithBasicInfoRulesAndPlayersInOrder) {
  SkyClient& c = Running();
  const std::vector<std::string> replies = Ask(c, "\\status\\");
  ASSERT_EQ(replies.size(), 1u);
  // "queryid\1.1" means query 1, packet 1. The reply ends with "\final\" just before it.
  EXPECT_EQ(replies[0], std::string(kBasic) + kInfo + kRules + GameAnswers::Players(2) + "\\final\\\\queryid\\1.1");
  // The next query has the next id.
  const std::vector<std::string> again = Ask(c, "\\basic\\");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], std::string(kBasic) + "\\final\\\\queryid\\2.1");
}

TEST_F(SkyQueryTest, APacketsQueryBringsFourPacketsNumberedOneToFourTheLastEndingWithFinal) {
  SkyClient& c = Running();
  const std::vector<std::string> replies = Ask(c, "\\packets\\");
  // Each part gets its own packet, numbered after the dot. Only the fourth carries "\final\".
  const std::vector<std::string> expected = {
      std::string(kBasic) + "\\queryid\\1.1", std::string(kInfo) + "\\queryid\\1.2",
      std::string(kRules) + "\\queryid\\1.3", GameAnswers::Players(2) + "\\final\\\\queryid\\1.4"};
  EXPECT_EQ(replies, expected);
}

TEST_F(SkyQueryTest, AnEchoQueryIsEchoed) {
  SkyClient& c = Running();
  EXPECT_EQ(Ask(c, "\\echo\\abc"), std::vector<std::string>{"\\echo\\abc\\final\\\\queryid\\1.1"});
}

struct ChallengeCase {
  std::string challenge;
  size_t characters;  // of the validate value; 0: no reply at all
};

class SecureQueries : public SkyQueryTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(SecureQueries, AChallengeIsAnsweredWithItsCipherInUnpaddedBase64UnlessItIsTooLong) {
  const ChallengeCase& t = GetParam();
  SkyClient& c = Running();
  const std::vector<std::string> replies = Ask(c, "\\secure\\" + t.challenge);
  if (t.characters == 0) {
    EXPECT_TRUE(replies.empty()) << "a challenge of " << t.challenge.size() << " characters was answered";
    return;
  }
  ASSERT_EQ(replies.size(), 1u);
  // The value must match the reference cipher under kKey. A 128-character challenge is still
  // answered, while 129 characters get nothing.
  const std::string value = ValueOf(replies[0], "validate");
  EXPECT_EQ(value.size(), t.characters);
  EXPECT_EQ(value, Validate(t.challenge, kKey));
  EXPECT_EQ(replies[0], "\\validate\\" + value + "\\final\\\\queryid\\1.1");
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureQueries,
                         ::testing::Values(ChallengeCase{"abc", 4}, ChallengeCase{"wxyz", 8},
                                           ChallengeCase{"QzT7pLmA", 12}, ChallengeCase{std::string(128, 'q'), 172},
                                           ChallengeCase{std::string(129, 'q'), 0}));

TEST_F(SkyQueryTest, TheCipherAndEncodingMatchTheirDescriptionOverEveryByte) {
  std::vector<uint8_t> data(256);
  // Every byte value from 255 down to 0, and key bytes 0x01 and 0xFF, cover bytes above 127 on
  // both sides.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
  const std::string challenge(data.begin(), data.end());
  const std::string key = "\x01\xFFz";
  // SkyEncipher works in place, so data holds the cipher when SkyEncode reads it.
  SkyEncipher(data.data(), data.size(), reinterpret_cast<const uint8_t*>(key.data()), key.size());
  EXPECT_EQ(SkyEncode(data.data(), data.size()), Validate(challenge, key));
}

TEST_F(SkyQueryTest, ALongPlayersAnswerIsSplitIntoPacketsCutOnlyWhereAKeyBeginsThatRejoinToTheWhole) {
  // Thirty players make a text longer than one packet but shorter than the output buffer, so the
  // test exercises splitting and not truncation.
  game_.players = 30;
  const std::string whole = GameAnswers::Players(30);
  ASSERT_GT(whole.size(), static_cast<size_t>(SKY_PACKET_LIMIT));
  ASSERT_LT(whole.size(), static_cast<size_t>(SKY_OUTPUT_SIZE));
  SkyClient& c = Running();
  const std::vector<std::string> replies = Ask(c, "\\players\\");
  ASSERT_GE(replies.size(), 2u);
  std::string joined;
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_LE(replies[i].size(), static_cast<size_t>(SKY_PACKET_LIMIT)) << "packet " << i + 1;
    // Packet numbers after the dot must run 1, 2, and so on, in arrival order.
    EXPECT_EQ(replies[i].substr(replies[i].rfind("\\queryid\\")), "\\queryid\\1." + std::to_string(i + 1));
    const std::string body = Body(replies[i]);
    // A key begins at a backslash with an even number of backslashes before it.
    const size_t before = static_cast<size_t>(std::count(joined.begin(), joined.end(), '\\'));
    EXPECT_TRUE(body.rfind('\\', 0) == 0 && before % 2 == 0)
        << "packet " << i + 1 << " does not begin where a key begins: " << body.substr(0, 20);
    joined += body;
  }
  // The rejoined bodies must equal the players text plus "\final\", so no byte is lost or repeated
  // at a cut.
  EXPECT_EQ(joined, whole + "\\final\\");
}

// ---- bad input and the limit -------------------------------------------------------------------

struct BadInput {
  const char* name;
  std::string bytes;
};

class BadQueries : public SkyQueryTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadQueries, BringNoReplyOrAWellFormedOne) {
  SkyClient& c = Running();
  // An empty reply list also passes. Any reply that does come must be well formed.
  for (const std::string& reply : Ask(c, GetParam().bytes))
    EXPECT_TRUE(WellFormed(reply)) << "reply: " << reply.substr(0, 60);
  // The client still answers.
  PlatformAdvanceTestClock(1000);
  // The second of clock moved first keeps the per-second, per-address limit from silencing this
  // echo.
  const std::vector<std::string> after = Ask(c, "\\echo\\ok");
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(Body(after.back()), "\\echo\\ok\\final\\");
}

// The 255 bytes come from a fixed shift-and-xor sequence, the same on every run, so a failure
// repeats.
std::string Noise() {
  std::string bytes;
  uint32_t x = 0x2545F491u;
  for (int i = 0; i < 255; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes += static_cast<char>(x);
  }
  return bytes;
}

// EchoWithoutValueEnd and TooLongForAQuery differ only in length: 6 + 248 = 254 bytes against 6 +
// 600 = 606.
INSTANTIATE_TEST_SUITE_P(Cases, BadQueries,
                         ::testing::Values(BadInput{"Backslashes", std::string(255, '\\')},
                                           BadInput{"Semicolon", ";status\\"}, BadInput{"Noise", Noise()},
                                           BadInput{"KeyWithoutItsClosingBackslash", "\\status"},
                                           BadInput{"EchoWithoutValueEnd", "\\echo\\" + std::string(248, 'e')},
                                           BadInput{"TooLongForAQuery", "\\echo\\" + std::string(600, 'z')}),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(SkyQueryTest, APacketBeginningWithASemicolonIsIgnored) {
  SkyClient& c = Running();
  EXPECT_TRUE(Ask(c, ";status\\").empty());
  // queryId staying 0 shows the packet never reached query handling, instead of being handled and
  // answered with nothing.
  EXPECT_EQ(c.queryId, 0u) << "a ';' packet was handled as a query";
}

TEST_F(SkyQueryTest, AThousandQueriesInASecondFromOneAddressBringOnlyTheLimitOfReplies) {
  // With a limit of 3 a second, 1000 status queries go out in ten batches of 100. Each batch is
  // served by eight Process calls at one unchanged tick, so only three replies come in all.
  SkyClient& c = Running(3);
  size_t replies = 0;
  for (int i = 0; i < 1000; ++i) {
    master_.Query(static_cast<uint16_t>(c.queryPort), "\\status\\");
    if (i % 100 == 99) {
      ReadableSoon(static_cast<int>(c.socket));
      for (int n = 0; n < 8; ++n) SkyProcess(&c);
      replies += master_.Texts(milliseconds(5)).size();
    }
  }
  EXPECT_EQ(replies, 3u) << "the limit of 3 a second did not hold";
  // The next second answers again.
  PlatformAdvanceTestClock(1000);
  EXPECT_EQ(Ask(c, "\\echo\\later").size(), 1u);
}

TEST_F(SkyQueryTest, TheLimitFollowsEachAddressApartAndAStrangerWaitsWhileEveryPlaceIsTaken) {
  SkyClient& c = Running(2);
  const DWORD now = GetTickCount();
  // Each of the SKY_SENDERS addresses is allowed two queries and refused a third, which fills
  // every tracked place.
  for (uint32_t a = 0; a < SKY_SENDERS; ++a) {
    EXPECT_TRUE(SkyAllowQuery(&c, 0x0A000001u + a, now));
    EXPECT_TRUE(SkyAllowQuery(&c, 0x0A000001u + a, now));
    EXPECT_FALSE(SkyAllowQuery(&c, 0x0A000001u + a, now)) << "address " << a << " passed its limit";
  }
  EXPECT_FALSE(SkyAllowQuery(&c, 0x0B000001u, now + 999)) << "a stranger took the place of an address within its second";
  // At now + 1000 a place counts as a full second old. The stranger then takes one, and the first
  // address is allowed afresh.
  EXPECT_TRUE(SkyAllowQuery(&c, 0x0B000001u, now + 1000));
  EXPECT_TRUE(SkyAllowQuery(&c, 0x0A000001u, now + 1000));
}

TEST_F(SkyQueryTest, AChallengeTooLongSilencesTheWholeQueryNotOnlyItsEnd) {
  SkyClient& c = Running();
  // A challenge that is too long, whether before other keys or after them, leaves the whole query
  // unanswered.
  EXPECT_TRUE(Ask(c, "\\secure\\" + std::string(129, 'q') + "\\packets\\").empty())
      << "packets went out without the one that ends the reply";
  EXPECT_TRUE(Ask(c, "\\status\\\\secure\\" + std::string(129, 'q')).empty());
}

TEST_F(SkyQueryTest, AClientToldLoopbackListensThereAloneAndNotOnAnotherLocalAddress) {
  SkyClient& c = Running();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(static_cast<int>(c.socket), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(static_cast<uint16_t>(c.queryPort));
  other.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2, this machine too
  const char query[] = "\\echo\\elsewhere";
  sendto(fd, query, sizeof query - 1, 0, reinterpret_cast<const sockaddr*>(&other), sizeof other);
  close(fd);
  EXPECT_FALSE(ReadableSoon(static_cast<int>(c.socket), milliseconds(300))) << "a query to 127.0.0.2 reached the client";
}
