// The host's queue of joins against joiners that never finish and against password guessers:
// a rightful joiner still gets in within the link time-out, and from another address at once.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dplay8/guesses.h"
#include "platform/dplay8/threads/peer_fixture.h"
#include "platform/dplay8/threads/raw_client.h"
#include "platform/dplay8/wire.h"

namespace {

using namespace dp8wire;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr DWORD kLinkTimeoutMs = 2000;
constexpr uint32_t kSecondLoopback = 0x7F000002;  // 127.0.0.2

class JoinQueue : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    DP8SetLinkTimeout(kLinkTimeoutMs);
  }

  // Raw joiners that say Hello with the given password and nothing more.
  std::vector<std::unique_ptr<RawClient>> Hellos(uint16_t port, int count, const std::string& password,
                                                 uint32_t from = INADDR_LOOPBACK) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i) {
      auto raw = std::make_unique<RawClient>(port, kConnectData, from);
      EXPECT_TRUE(raw->connected()) << "joiner " << i;
      raw->Send(Encode(Hello{application_, {}, Wide(password), u"Silent", {}, {}}));
      clients.push_back(std::move(raw));
    }
    return clients;
  }
};

// Services the silent joiners on a thread of its own (they keep their links alive, as a stalling
// peer would) until every one is closed or it goes; no other thread services them meanwhile.
class KeptAlive {
 public:
  explicit KeptAlive(std::vector<std::unique_ptr<RawClient>>& clients)
      : thread_([this, &clients] {
          while (!stop_) {
            size_t closed = 0;
            for (auto& c : clients) closed += c->Service() ? 1 : 0;
            if (closed == clients.size()) break;
            std::this_thread::sleep_for(milliseconds(5));
          }
          allClosed_ = true;
        }) {}
  ~KeptAlive() {
    stop_ = true;
    thread_.join();
  }
  // True once every client is closed, within the time.
  bool AllClosedWithin(milliseconds limit) const {
    const auto until = Clock::now() + limit;
    while (!allClosed_ && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
    return allClosed_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> allClosed_{false};
  std::thread thread_;
};

TEST_F(JoinQueue, TwentySilentJoinersDelayARightfulOneNoLongerThanTheLinkTimeOut) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 0), DPN_OK);
  std::vector<std::unique_ptr<RawClient>> silent = Hellos(GamePort(host->peer()), 20, "");
  const auto start = Clock::now();
  {
    KeptAlive alive(silent);
    std::this_thread::sleep_for(milliseconds(300));
    auto joiner = NewPeer("Rightful");
    const auto asked = Clock::now();
    ASSERT_EQ(joiner->Join("G1", "", seconds(20)), DPN_OK) << host->Transcript();
    // Admitted before its own deadline on the host, which counts from its Hello.
    EXPECT_LT(Clock::now() - asked, milliseconds(kLinkTimeoutMs + 1000));
  }
  for (auto& c : silent) {
    EXPECT_TRUE(c->Closed(seconds(5)));
    EXPECT_EQ(c->Goodbye(), DPNERR_TIMEDOUT);
  }
  EXPECT_LT(Clock::now() - start, milliseconds(3 * kLinkTimeoutMs));
  // The host holds nothing of them: the session takes a next joiner at once.
  auto next = NewPeer("Next");
  EXPECT_EQ(next->Join("G1"), DPN_OK) << host->Transcript();
  // The host hears of the new player on its own thread, after the joiner is in.
  const auto until = Clock::now() + seconds(10);
  while (host->Matching("CREATE_PLAYER").size() < 3u && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(host->Matching("CREATE_PLAYER").size(), 3u) << host->Transcript();
}

TEST_F(JoinQueue, JoinersBeyondTheBoundAreRefusedAtOnce) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 0), DPN_OK);
  const uint16_t port = GamePort(host->peer());
  // One joiner takes its turn, 32 wait behind it.
  std::vector<std::unique_ptr<RawClient>> silent = Hellos(port, 33, "");
  KeptAlive alive(silent);
  std::this_thread::sleep_for(milliseconds(200));
  RawClient extra(port);
  ASSERT_TRUE(extra.connected());
  extra.Send(Encode(Hello{application_, {}, u"", u"Extra", {}, {}}));
  EXPECT_TRUE(extra.Closed(milliseconds(kLinkTimeoutMs / 2)));
  EXPECT_EQ(extra.Goodbye(), DPNERR_SESSIONFULL);
}

TEST_F(JoinQueue, WrongPasswordsWaitForTheirAddressWhileARightfulJoinerFromAnotherGetsInAtOnce) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 0, "pike"), DPN_OK);
  const uint16_t port = GamePort(host->peer());
  const auto start = Clock::now();
  std::vector<std::unique_ptr<RawClient>> guesses = Hellos(port, 50, "perch");
  auto alive = std::make_unique<KeptAlive>(guesses);

  RawClient rightful(port, kConnectData, kSecondLoopback);
  ASSERT_TRUE(rightful.connected());
  const auto asked = Clock::now();
  rightful.Send(Encode(Hello{application_, {}, u"pike", u"Rightful", {}, {}}));
  const Welcome* welcome = nullptr;
  while (welcome == nullptr && !rightful.Closed(milliseconds(10)) && Clock::now() - asked < seconds(5))
    if (!rightful.heard().empty()) welcome = std::get_if<Welcome>(&rightful.heard().back());
  ASSERT_NE(welcome, nullptr);
  rightful.Send(Encode(Link{welcome->you, welcome->token}));
  ASSERT_GE(host->WaitFor("CREATE_PLAYER id=" + std::to_string(welcome->you), seconds(5)), 0) << host->Transcript();
  EXPECT_LT(Clock::now() - asked, milliseconds(500));

  // Every guess is answered (refused or given up) within the time-out, but only a few are
  // checked: the pause is what a guesser earns.
  ASSERT_TRUE(alive->AllClosedWithin(seconds(10)));
  alive.reset();
  int checked = 0;
  for (auto& g : guesses) {
    ASSERT_TRUE(g->Closed(milliseconds(0)));
    const HRESULT answer = g->Goodbye();
    EXPECT_TRUE(answer == DPNERR_INVALIDPASSWORD || answer == DPNERR_TIMEDOUT) << std::hex << answer;
    checked += answer == DPNERR_INVALIDPASSWORD ? 1 : 0;
  }
  EXPECT_GE(Clock::now() - start, milliseconds(dp8::PasswordGuard::kFirstPauseMs));
  EXPECT_GE(checked, static_cast<int>(dp8::PasswordGuard::kFreeGuesses) + 1);
  EXPECT_LE(checked, 8) << "a pause of 250 ms that doubles up to a second allows no more in two seconds";
}

}  // namespace
