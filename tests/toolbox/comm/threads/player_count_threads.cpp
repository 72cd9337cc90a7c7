// The transport's count of players, which admits joiners and fills the listing's
// "\numplayers\", stays true as players leave.
#include <string>

#include "toolbox/comm/threads/comm_fixture.h"

namespace {

// Asks for listing answer kind 1 and returns the text between "\numplayers\" and the next
// backslash, for example "1" from "\numplayers\1\maxplayers\3", or "" when the key is absent.
std::string NumPlayers(TBComm& comm) {
  char out[200] = "";
  CommTest::DPlayOf(comm).ListingAnswer(1, out, sizeof out);
  const std::string text(out);
  const std::string key = "\\numplayers\\";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  return text.substr(at + key.size(), text.find('\\', at + key.size()) - at - key.size());
}

class PlayerCount : public CommTest {};

TEST_F(PlayerCount, PlayersWhoLeftMakeRoomForTheNextAndLeaveTheListingsCount) {
  // A game for three players: the host plus two leavers that were still counted would fill it.
  CommPtr host = Hosted(3);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(NumPlayers(*host), "1");
  // Each joiner leaves before the next one joins, and the count must fall back to 1 each time.
  for (const char* name : {"First", "Second"}) {
    auto joiner = NewPeer(name);
    ASSERT_EQ(joiner->Join("G1"), DPN_OK) << name;
    EXPECT_TRUE(WaitUntil([&] { return NumPlayers(*host) == "2"; })) << name << " joined: " << NumPlayers(*host);
    joiner.reset();
    EXPECT_TRUE(WaitUntil([&] { return NumPlayers(*host) == "1"; })) << name << " left: " << NumPlayers(*host);
  }
  auto third = NewPeer("Third");
  // Succeeds only if both leavers were dropped from the count; otherwise host + 2 = 3 reaches the
  // limit.
  EXPECT_EQ(third->Join("G1"), DPN_OK) << "the host of three still counted those who left";
  EXPECT_TRUE(WaitUntil([&] { return NumPlayers(*host) == "2"; })) << NumPlayers(*host);
  std::vector<TBCommPlayer> players;
  ASSERT_EQ(host->GetPlayerList(&players), DPN_OK);
  EXPECT_EQ(players.size(), 2u);
}

}  // namespace
