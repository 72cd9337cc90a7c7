// The session's hooks as the shipped game installs them (GameOnlineHooks, OnlineExports), over a
// scripted transport: the day's kept fish reach the host, the angler's home town travels with the
// player, leaving an online game leads to the LAN game list (the main menu without a transport),
// and Enter confirms the game password.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/online/messages.h"
#include "game/online/mp_screens_fixture.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/screens/deferred.h"
#include "game/screens/livewell.h"
#include "game/screens/systemmenu.h"
#include "game/world/player.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbkeyboard.h"
#include "tools/gamedata/savelayouts.h"

namespace {

uint32_t gShippedOwnId = 2;
// Transport maker handed to the session: it ignores the connect info and builds a scripted
// transport whose own id is whatever gShippedOwnId holds at that moment.
TBComm* MakeScriptedTransport(const OnlineConnectInfo&) { return new ScriptedTransport(gShippedOwnId); }

class ShippedHooks : public MPScreensWorld {
 protected:
  void TearDown() override {
    // Kept fish would otherwise carry into the next test's totals, and a deferred call left by
    // ExitToLobby or Quit would still be pending.
    ClearLivewell();
    TheScreens.deferredCall = nullptr;
    MPScreensWorld::TearDown();
  }

  // The game's one session, connected; a client of host 1 unless `host`.
  ScriptedTransport& Connected(bool host) {
    // Set before Connect because the maker reads this id when the session builds its transport; 1
    // makes this side the host, 2 a client.
    gShippedOwnId = host ? 1 : 2;
    SetOnlineTransportMaker(MakeScriptedTransport);
    OnlineSession* session = CreateGameSession();
    EXPECT_EQ(session->Connect(ONLINE_PEER_TRANSPORT), CONNECT_OK);
    auto* t = static_cast<ScriptedTransport*>(session->Transport());
    // The host starts its own session and then gains Ann as player 2; a client is told host 1 and
    // both players, and CheckMaster lets the session pick up that host.
    if (host) {
      EXPECT_EQ(session->StartSession(false, "TMyGame+Bob", 8, nullptr), 0);
      t->AddPlayer(2, "Ann", false);
    } else {
      t->host = 1;
      t->AddPlayer(1, "Host", false);
      t->AddPlayer(2, "Bob", false);
      session->CheckMaster();
    }
    // Runs after the players are added so the session's list holds both of them.
    session->RefreshPlayers();
    return *t;
  }
  // Each kept fish is species 1 with the given weight; when AddToLivewell returns true the fish is
  // deleted here, otherwise the livewell holds it until TearDown clears it.
  static void Keep(float weight) {
    CatchRecord record{};
    record.weight = weight;
    record.species = 1;
    auto* fish = new LivewellFish(record);
    if (AddToLivewell(fish)) delete fish;
  }
};

TEST_F(ShippedHooks, AClientAnswersTheEndOfDayWithTheFishItKeptThatDay) {
  ScriptedTransport& t = Connected(false);
  Keep(2.5f);
  Keep(1.25f);
  // The host's request has an empty body; Poll dispatches it and the client's hook answers from
  // its livewell.
  t.Feed(MSG_FISH_TOTALS, 1, {});
  TheOnlineSession->Poll();
  const SentMessage* reply = nullptr;
  // The last fish-totals message sent is the one checked.
  for (const SentMessage& m : t.sent)
    if (m.type == MSG_FISH_TOTALS) reply = &m;
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->to, 1u);
  FishTotals totals;
  ASSERT_TRUE(ReadFishTotals(reply->body.data(), static_cast<uint32_t>(reply->body.size()), &totals));
  // Two fish kept, 2.5 plus 1.25, so the count is 2 and the weight 3.75.
  EXPECT_EQ(totals.count, 2);
  EXPECT_FLOAT_EQ(totals.weight, 3.75f);
}

TEST_F(ShippedHooks, TheHostCountsItsOwnKeptFishBesideTheClientsAnswer) {
  ScriptedTransport& t = Connected(true);
  Keep(4.0f);
  // Client 2's answer is already queued, so gathering reads it; the host's own 4.0 fish is counted
  // for id 1 without any message.
  t.Feed(MSG_FISH_TOTALS, 2, WriteFishTotals(FishTotals{1, 1.5f}));
  const OnlineImports exports = OnlineExports();
  exports.GatherFishTotals(TheOnlineSession);
  const struct {
    uint32_t id;
    int32_t count;
    float weight;
  } expected[] = {{1, 1, 4.0f}, {2, 1, 1.5f}};
  for (const auto& e : expected) {
    int32_t count = -1;
    float weight = -1.0f;
    ASSERT_TRUE(exports.PlayerTotals(TheOnlineSession, e.id, &count, &weight)) << e.id;
    EXPECT_EQ(count, e.count) << e.id;
    EXPECT_FLOAT_EQ(weight, e.weight) << e.id;
  }
}

TEST_F(ShippedHooks, EveryHumansHomeTownTravelsWithThePlayer) {
  // Set before connecting so the town is known when the session announces this player.
  ThePlayer.SetCity("Lakeside");
  ThePlayer.SetState("MN");
  ScriptedTransport& t = Connected(true);
  // City and state join as "City, State".
  EXPECT_EQ(t.playerTown, "Lakeside, MN");
  const OnlineImports exports = OnlineExports();
  EXPECT_STREQ(exports.PlayerTown(TheOnlineSession, 1), "Lakeside, MN");
  // Player 2's town differs from the local one, so PlayerTown answers per id rather than echoing
  // ThePlayer.
  EXPECT_STREQ(exports.PlayerTown(TheOnlineSession, 2), "Town of Ann");
}

TEST_F(ShippedHooks, LeavingWithATransportOpensTheLanGameListOnTheNextFrame) {
  Connected(false);
  bool listed = false;
  // Scripted step: when the LAN list opens, note it and leave with Back so RunDeferredCall
  // returns.
  When("MPLanSelect.tbi", [&] {
    listed = true;
    InnermostScreen()->Close(MPLAN_BACK);
  });
  OnlineExports().ExitToLobby(TheOnlineSession);
  // ExitToLobby only queues the list; RunDeferredCall runs it on the next frame, outside the
  // caller.
  EXPECT_EQ(TheScreens.deferredCall, &RunMPLanSelect) << "not inside the menu that asked";
  EXPECT_TRUE(TheScreens.background != nullptr) << "the background stands behind the list";
  RunDeferredCall();
  EXPECT_TRUE(listed);
  EXPECT_TRUE(ScriptDone());
}

TEST_F(ShippedHooks, LeavingWithoutATransportShowsTheMainMenuOnTheNextFrame) {
  CreateGameSession();
  OnlineExports().ExitToLobby(TheOnlineSession);
  EXPECT_EQ(TheScreens.deferredCall, &ShowMainMenu);
  RunDeferredCall();
  EXPECT_NE(TheScreens.mainMenu, nullptr);
}

TEST_F(ShippedHooks, QuitOnTheSystemMenuOfAnOnlineGameLeadsToTheLanListOrWithoutATransportTheMainMenu) {
  std::string error;
  // RunSystemMenu loads its layout from this save member, so it must be written first.
  ASSERT_TRUE(WriteSaveMember(SYSMENU_LAYOUT, Posix(SYSMENU_LAYOUT), error)) << error;
  const struct {
    const char* what;
    bool transport;
  } cases[] = {{"a client", true}, {"no transport", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.transport)
      Connected(false);
    else
      CreateGameSession();
    bool listed = false;
    // Steps run in the order queued: the Quit click first, then the LAN list when there is a
    // transport.
    ClickWhen(SYSMENU_LAYOUT, SYSMENU_QUIT);
    if (c.transport)
      When("MPLanSelect.tbi", [&] {
        listed = true;
        InnermostScreen()->Close(MPLAN_BACK);
      });
    RunSystemMenu();
    EXPECT_EQ(TheScreens.deferredCall, c.transport ? &RunMPLanSelect : &ShowMainMenu);
    RunDeferredCall();
    EXPECT_EQ(listed, c.transport);
    EXPECT_NE(TheScreens.mainMenu, nullptr) << "the list's Back, or the quit itself, ends on the main menu";
    EXPECT_TRUE(ScriptDone());
    // Each case tears down its main menu and session so the next case starts from none.
    MainMenu::Dismiss(TheScreens.mainMenu);
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
  }
}

// The day's check-in has no Leave: Escape opens the lake's system menu over it. Resume comes back to
// the check-in, still waiting for the players; Quit leaves the game: the check-in ends and the LAN
// game list comes next.
TEST_F(ShippedHooks, EscapeOnTheDaysCheckInOpensTheSystemMenuWhoseQuitLeavesTheGame) {
  std::string error;
  ASSERT_TRUE(WriteSaveMember(SYSMENU_LAYOUT, Posix(SYSMENU_LAYOUT), error)) << error;
  Connected(false);
  // Puts the session into a tournament day so the check-in screen has a day to wait on.
  TheMPState.tournamentDay = 2;
  int menus = 0;
  bool backAtCheckIn = false;
  // Script order: Escape, menu opens, Resume, the check-in shows again, Escape, menu opens, Quit.
  KeyWhen("MPWaiting.tbi", TBKEY_ESCAPE);
  When(SYSMENU_LAYOUT, [&] { ++menus; });
  ClickWhen(SYSMENU_LAYOUT, SYSMENU_RESUME);
  When("MPWaiting.tbi", [&] { backAtCheckIn = true; });
  KeyWhen("MPWaiting.tbi", TBKEY_ESCAPE);
  When(SYSMENU_LAYOUT, [&] { ++menus; });
  ClickWhen(SYSMENU_LAYOUT, SYSMENU_QUIT);
  RunMPWaiting();
  EXPECT_EQ(menus, 2);
  EXPECT_TRUE(backAtCheckIn) << "Resume keeps the check-in";
  // Quit ends the check-in, which clears its screen pointer.
  EXPECT_EQ(TheMPWaiting, nullptr);
  EXPECT_EQ(TheScreens.deferredCall, &RunMPLanSelect) << "Quit leaves the game for the LAN game list";
  EXPECT_TRUE(ScriptDone());
}

TEST_F(ShippedHooks, EnterInThePasswordFieldConfirmsIt) {
  // The field is clicked first here; the typed text is captured only for the failure message.
  ClickWhen("MPPassword.tbi", MPPASSWORD_FIELD);
  TypeWhen("MPPassword.tbi", "secret");
  std::string typed;
  When("MPPassword.tbi", [&] { typed = WidgetText(MPPASSWORD_FIELD); });
  KeyWhen("MPPassword.tbi", TBKEY_RETURN);
  std::string password;
  EXPECT_TRUE(RunMPPassword(&password));
  EXPECT_EQ(password, "secret") << "typed: " << typed;
  EXPECT_TRUE(ScriptDone());
}

TEST_F(ShippedHooks, ThePasswordFieldHoldsTheKeysAsItsScreenOpens) {
  const struct {
    const char* what;
    bool enter;  // Enter confirms, else the OK button
  } cases[] = {{"Enter", true}, {"OK", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read as the screen first shows, before any key, so both must already point at the field.
    uint32_t focus = 0;
    bool captured = false;
    When("MPPassword.tbi", [&] {
      focus = TBGetFocusId();
      captured = TBGetCapture() != nullptr && TBGetCapture()->id == MPPASSWORD_FIELD;
    });
    TypeWhen("MPPassword.tbi", "secret");
    // Both ways of confirming must return the typed password.
    if (c.enter)
      KeyWhen("MPPassword.tbi", TBKEY_RETURN);
    else
      ClickWhen("MPPassword.tbi", MPPASSWORD_OK);
    std::string password;
    EXPECT_TRUE(RunMPPassword(&password));
    EXPECT_EQ(password, "secret") << "typed with no click into the field";
    EXPECT_EQ(focus, static_cast<uint32_t>(MPPASSWORD_FIELD)) << "the key focus";
    EXPECT_TRUE(captured);
    EXPECT_TRUE(ScriptDone());
  }
}

}  // namespace
