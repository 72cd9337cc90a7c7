// A player who leaves is named to the others even when a refresh of the player table (a lobby's
// list, every half second) dropped its row before its departure message came.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"

namespace {

ScriptedTransport* gLeftTransport = nullptr;
TBComm* TakeLeftTransport(const OnlineConnectInfo&) {
  TBComm* t = gLeftTransport;
  gLeftTransport = nullptr;
  return t;
}

TEST(PlayerLeft, TheLeaverIsNamedWhetherOrNotARefreshTookItsRowFirst) {
  for (const bool refreshedFirst : {false, true}) {
    gLeftTransport = new ScriptedTransport(1);
    ScriptedTransport& t = *gLeftTransport;
    auto session = std::make_unique<OnlineSession>(RecordingHooks(TakeLeftTransport));
    ASSERT_EQ(session->Connect(1), CONNECT_OK);
    ASSERT_EQ(session->StartSession(false, "TMyGame+Me", 8, nullptr), 0);
    t.AddPlayer(2, "Ann");
    while (t.Queued() > 0) session->Poll();
    ASSERT_NE(session->FindPlayer(2), nullptr);
    TheHookRecord.calls.clear();
    // The transport drops the player as it leaves, then queues the departure.
    t.RemovePlayerAndAnnounce(2);
    if (refreshedFirst) session->RefreshPlayers();
    session->Poll();
    EXPECT_EQ(TheHookRecord.calls, std::vector<std::string>{"quick Ann has left the game. 3000"})
        << (refreshedFirst ? "refreshed first" : "message first");
    EXPECT_EQ(session->FindPlayer(2), nullptr);
    // A second departure message for the same player names nobody again.
    TheHookRecord.calls.clear();
    t.Feed(TBCM_PLAYER_LEFT, 2, {});
    session->Poll();
    EXPECT_TRUE(TheHookRecord.calls.empty());
  }
}

}  // namespace
