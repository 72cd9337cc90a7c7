// The multiplayer screens through the screen harness on the test clock, on the data set's own
// layouts (tools/gamedata/mplayouts.h), over a session of the game on a scripted transport: the
// address parser, game names and list lines, hosting, the password, the lobbies and their
// settings (and what a rogue host sends), the day check-in and the internet road.
#include "game/online/mpscreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/online/exports.h"
#include "game/online/quickmessage.h"
#include "game/online/mp_screens_fixture.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/messagebox.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tournament.h"
#include "game/world/facetbuffer.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "picture.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "toolbox/report_fixture.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/mplayouts.h"
#include "tools/gamedata/tripdata.h"

namespace {

// ---- the parts without a screen ----------------------------------------------------------------

TEST(MPAddressTest, FourOctetsBelow256WithThreeDotsAreTaken) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"192.168.0.7", true}, {"192.168.0.", false}, {"1.2.3.256", false}, {"1..2.3", false},
               {"1.2.3", false},      {"1.2.3.4.5", false},  {"ip 10.0.0.255 ", true}, {"", false}};
  for (const auto& c : cases) {
    // Filled with -1 before each call so the refused cases can show that the parser leaves the
    // array untouched rather than writing some of the octets.
    int32_t octets[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ParseMPAddress(c.text, octets), c.valid) << c.text;
    if (!c.valid) {
      EXPECT_EQ(octets[0], -1) << "a refused address keeps the octets: " << c.text;
    }
  }
  // A separate zeroed array checks the taken values themselves, in order, for the plain address.
  int32_t octets[4] = {};
  ASSERT_TRUE(ParseMPAddress("192.168.0.7", octets));
  EXPECT_EQ(std::vector<int32_t>(octets, octets + 4), (std::vector<int32_t>{192, 168, 0, 7}));
}

TEST(MPNamesTest, SessionNamesCarryTheKindAndTheHost) {
  // The session name is the kind letter (T for a tournament, F for a trip), then the game's name,
  // '+' and the host's name. MPShownGameName undoes this by dropping the first character and
  // cutting at the last '+', so a '+' inside the game's name survives.
  EXPECT_EQ(MPSessionName(true, "MyGame", "Bob"), "TMyGame+Bob");
  EXPECT_EQ(MPSessionName(false, "MyGame", "Bob"), "FMyGame+Bob");
  EXPECT_EQ(MPShownGameName("TMyGame+Bob"), "MyGame");
  EXPECT_EQ(MPShownGameName("TMy+Game+Bob"), "My+Game");  // up to the last '+'
  // With no '+' at all, everything after the first character is shown, which is why "RemoteGame"
  // loses its 'R'.
  EXPECT_EQ(MPShownGameName("RemoteGame"), "emoteGame");
}

TEST(MPNamesTest, GameListLinesReadNameKindPasswordHostAndPlayers) {
  // One entry is reused for all three names. The second line changes only the password flag and
  // the place count, so its expected 2/4 keeps the two current players set first.
  TBCMSessionEntry entry;
  std::snprintf(entry.name, sizeof entry.name, "TMyGame+Bob");
  entry.passwordRequired = 1;
  entry.currentPlayers = 2;
  entry.maxPlayers = 8;
  // The columns are the name, the kind, a '*' when a password is required (empty otherwise), the
  // host, and current/maximum players, joined by tabs.
  EXPECT_EQ(MPGameListLine(entry), "MyGame\tTournament\t*\tBob\t2/8");
  std::snprintf(entry.name, sizeof entry.name, "FLake Day+Ann");
  entry.passwordRequired = 0;
  entry.maxPlayers = 4;
  EXPECT_EQ(MPGameListLine(entry), "Lake Day\tTrip\t\tAnn\t2/4");
  // A name with no '+' is expected to show "Remote Launch" in the host column, and Tournament as
  // the kind for the letter X.
  std::snprintf(entry.name, sizeof entry.name, "XLaunched");
  EXPECT_EQ(MPGameListLine(entry), "Launched\tTournament\t\tRemote Launch\t2/8");
}

TEST(MPNamesTest, PasswordsLoseLeadingBlanksAndConfirmCharacters) {
  // Leading blanks are stripped, while inner and trailing blanks are kept. An all-blank entry
  // becomes empty, which the password screen treats as no password. The 0xFA bytes before "pw" are
  // dropped along with the blank.
  EXPECT_EQ(MPPasswordText("   "), "");
  EXPECT_EQ(MPPasswordText("  se cret "), "se cret ");
  EXPECT_EQ(MPPasswordText("\xFA\xFA pw"), "pw");
}

TEST(MPLobbyRulesTest, DayLengthTimeScaleAndSpecies) {
  // A trip's day is 60 minutes whatever is selected, while a tournament keeps its chosen 30. The
  // scale is pinned at 8 for 60 minutes and at 16 for 30, so halving the day doubles the clock
  // rate.
  EXPECT_EQ(MPDayMinutes(false, 30), 60);
  EXPECT_FLOAT_EQ(MPTimeScale(MPDayMinutes(false, 30)), 8.0f);
  EXPECT_EQ(MPDayMinutes(true, 30), 30);
  EXPECT_FLOAT_EQ(MPTimeScale(30), 16.0f);
  // MPSpeciesByte maps selector index 4 to byte 5, while indexes 3 and 0 pass through unchanged.
  EXPECT_EQ(MPSpeciesByte(4), 5);
  EXPECT_EQ(MPSpeciesByte(3), 3);
  EXPECT_EQ(MPSpeciesByte(0), 0);
}

TEST(MPLobbyRulesTest, SettingsOutsideTheSelectorsAreRefused) {
  // Builds a LobbyData with each value narrowed to int8_t, the fields' type, so values out of that
  // range wrap as they would in the struct.
  const auto make = [](int skill, int species, int lake, int season, int minutes) {
    LobbyData d;
    d.skillLevel = static_cast<int8_t>(skill);
    d.species = static_cast<int8_t>(species);
    d.lake = static_cast<int8_t>(lake);
    d.season = static_cast<int8_t>(season);
    d.dayLength = static_cast<int8_t>(minutes);
    return d;
  };
  // Each bad case changes one field of an otherwise good set (skill 2, species 1, lake 3, season
  // 1) and names the exact reason text expected. The last two are accepted: lake 12, which this
  // check lets through, and a one-minute day.
  const struct {
    LobbyData data;
    const char* why;
  } cases[] = {{make(2, 1, 3, 1, 0), "minutes per day 0"}, {make(2, 1, 3, 1, -5), "minutes per day -5"},
               {make(2, 1, 3, 9, 30), "season 9"},          {make(7, 1, 3, 1, 30), "skill level 7"},
               {make(2, 12, 3, 1, 30), "species 12"},       {make(-1, 0, 0, 0, 30), "skill level -1"},
               {make(4, 6, 12, 3, 30), nullptr},            {make(0, 0, 0, 0, 1), nullptr}};
  for (const auto& c : cases) {
    std::string why;
    // A null reason means the data must be accepted. Only the refused cases compare the reason
    // string.
    EXPECT_EQ(MPCheckLobbyData(c.data, &why), c.why == nullptr) << (c.why != nullptr ? c.why : "good");
    if (c.why != nullptr) {
      EXPECT_EQ(why, c.why);
    }
  }
}

// ---- the screens -------------------------------------------------------------------------------

// A scripted transport that also lists games and counts the look-ups.
class ListingTransport : public ScriptedTransport {
 public:
  // own is this machine's player id, handed on to the scripted base.
  explicit ListingTransport(uint32_t own) : ScriptedTransport(own) {}
  // Counts each look-up, copies the listed games into the caller's count slots and empties any
  // slot past the list. The return is the full list size even when it exceeds count, so callers
  // must cap it themselves.
  int GetSessions(TBCMSessionEntry* entries, int count, uint32_t) override {
    ++lookUps;
    for (int i = 0; i < count; ++i) entries[i] = i < static_cast<int>(games.size()) ? games[i] : TBCMSessionEntry{};
    return static_cast<int>(games.size());
  }
  // Records "name|password", with "(none)" for a null password, before the scripted join runs.
  // Tests can then see what was asked even when the join fails.
  int Join(const char* name, const char* password, uint32_t flags) override {
    joins.push_back(std::string(name) + "|" + (password != nullptr ? password : "(none)"));
    return ScriptedTransport::Join(name, password, flags);
  }
  // Records the typed host and reports 0 without calling the scripted base, so a search goes
  // nowhere beyond this list.
  int Connect(const char* host) override {
    searched.push_back(host);
    return 0;
  }
  std::vector<TBCMSessionEntry> games;
  std::vector<std::string> joins;
  std::vector<std::string> searched;
  int lookUps = 0;
};

// The maker below receives only the connect information, so the own id reaches it through this
// global. Set it before the session is created.
uint32_t gMPOwnId = 1;
// The session holds the transport returned here. Tests reach it through the session's Transport()
// and cast it back to this type.
TBComm* MakeListingTransport(const OnlineConnectInfo&) { return new ListingTransport(gMPOwnId); }

class MPScreensTest : public MPScreensWorld {
 protected:
  void SetUp() override {
    MPScreensWorld::SetUp();
    PlatformClearShellExecuteCalls();
  }

  // The one session, connected over a listing transport with this machine's id; the host hosts.
  ListingTransport& Online(uint32_t own, bool host) {
    gMPOwnId = own;
    SetOnlineTransportMaker(MakeListingTransport);
    // Later steps reach this session through TheOnlineSession, which the fixture's TearDown
    // deletes. The returned transport reference is valid only until then.
    OnlineSession* session = CreateGameSession();
    EXPECT_EQ(session->Connect(1), CONNECT_OK);
    auto* t = static_cast<ListingTransport*>(session->Transport());
    if (host) {
      // The host starts its session under "TMyGame+Bob" with eight places.
      EXPECT_EQ(session->StartSession(false, "TMyGame+Bob", 8, nullptr), 0);
    } else {
      // A client: player 1 is made the host, and both players are listed before RefreshPlayers and
      // CheckMaster read them.
      t->host = 1;
      t->AddPlayer(1, "Host", false);
      t->AddPlayer(own, "Me", false);
      session->RefreshPlayers();
      session->CheckMaster();
    }
    return *t;
  }
  // A client's session whose game list holds Bob's "MyGame" of eight places.
  ListingTransport& OnlineWithBobsGame(bool password, uint32_t players) {
    // Always the client with id 2. The single listed game has the given number of current players
    // and 8 places, with a password only when asked.
    ListingTransport& t = Online(2, false);
    TBCMSessionEntry game;
    std::snprintf(game.name, sizeof game.name, "TMyGame+Bob");
    game.passwordRequired = password ? 1 : 0;
    game.currentPlayers = players;
    game.maxPlayers = 8;
    t.games = {game};
    return t;
  }
  // What went out of type `type`.
  static std::vector<SentMessage> Sent(ListingTransport& t, uint32_t type) {
    // Filters every sent message by type, keeping their order.
    std::vector<SentMessage> out;
    for (const SentMessage& m : t.sent)
      if (m.type == type) out.push_back(m);
    return out;
  }
  // The shown message of the innermost message box.
  std::string BoxText() {
    // Empty when the innermost screen is not a generic message box.
    auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
    return box != nullptr ? WidgetText(box->baseId + GENERIC_MESSAGE) : "";
  }
  void AnswerBox(std::vector<std::string>* asked, bool yes) {
    // Queues two steps that both wait for the generic layout to be innermost. The first records
    // the box's text; the second presses the first button for yes or the second for no.
    When("Generic.tbi", [this, asked] { asked->push_back(BoxText()); });
    ClickWhen("Generic.tbi", GENERIC_LAYOUT_ID + GENERIC_ID_STEP + (yes ? GENERIC_FIRST : GENERIC_SECOND));
  }
  // Ten lobby bytes: skill, species, lake, season and minutes, then five zeros. Values over 127
  // read back as negative in the int8_t fields, so 0xFB becomes -5.
  static std::vector<uint8_t> LobbyBytes(int skill, int species, int lake, int season, int minutes) {
    return {static_cast<uint8_t>(skill), static_cast<uint8_t>(species), static_cast<uint8_t>(lake),
            static_cast<uint8_t>(season), static_cast<uint8_t>(minutes), 0, 0, 0, 0, 0};
  }
};

TEST_F(MPScreensTest, PasswordOfBlanksJoinsNothingAndLeadingBlanksAreSkipped) {
  // All blanks give false and an empty answer. Leading blanks are dropped from a given password.
  // Cancel gives nothing even when text was typed.
  const struct {
    const char* typed;
    uint32_t press;
    bool given;
    const char* answer;
  } cases[] = {{"   ", MPPASSWORD_OK, false, ""}, {"  secret", MPPASSWORD_OK, true, "secret"},
               {"secret", MPPASSWORD_CANCEL, false, ""}};
  for (const auto& c : cases) {
    // Capturing c by reference is sound because each queued step runs inside this iteration's
    // RunMPPassword, before c moves on.
    When("MPPassword.tbi", [&] { TBSetEditText(MPPASSWORD_FIELD, c.typed, 0); });
    ClickWhen("MPPassword.tbi", c.press);
    std::string password;
    EXPECT_EQ(RunMPPassword(&password), c.given) << c.typed;
    EXPECT_EQ(password, c.answer);
  }
}

TEST_F(MPScreensTest, HostingRefusesNamesWithBlanksOrBadWordsAndNamesTheSession) {
  ListingTransport& t = Online(1, true);
  // The name is cleared so that a refused case cannot pass on the name left behind by an earlier
  // case.
  TheOnlineSession->SetGameName("");
  const struct {
    const char* name;
    int32_t kind;
    const char* session;  // null: refused
  } cases[] = {{"MyGame ", 1, nullptr}, {"darnGame", 1, nullptr}, {"MyGame", 1, "TMyGame+Bob"},
               {"MyGame", 0, "FMyGame+Bob"}};
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    When("MPLanHost.tbi", [&] {
      SelectSelectorValue(MPHOST_KIND, c.kind);
      TBSetEditText(MPHOST_NAME, c.name, 0);
      TBSetEditText(MPHOST_PASSWORD, " pw", 0);
    });
    ClickWhen("MPLanHost.tbi", MPHOST_CREATE);
    // A refused name raises a box. After it is answered the host dialog is still open, so it is
    // closed with Back and modalResult shows the refusal.
    if (c.session == nullptr) {
      AnswerBox(&asked, true);
      When("MPLanHost.tbi", [] { InnermostScreen()->Close(MPHOST_BACK); });
    }
    { MPLanHost screen; }
    if (c.session == nullptr) {
      EXPECT_EQ(asked, std::vector<std::string>{MP_INVALID_NAME}) << c.name;
      EXPECT_EQ(TheScreens.modalResult, MPHOST_BACK);
      continue;
    }
    // Accepted names close the dialog with Create, name the session with the kind letter, and set
    // the game mode from the kind selector (1 for a tournament, 0 for a trip).
    EXPECT_EQ(TheScreens.modalResult, MPHOST_CREATE);
    EXPECT_STREQ(TheOnlineSession->GameName(), c.session);
    EXPECT_EQ(TheScreens.gameMode, c.kind == 1 ? GAMEMODE_TOURNAMENT : GAMEMODE_FISHING_TRIP);
  }
  (void)t;
}

TEST_F(MPScreensTest, TheHostDialogOpensOverTheGameListWhichStaysWhenThePlayerBacksOut) {
  const struct {
    const char* what;
    uint32_t press;           // on the host dialog
    const char* next;         // the screen that follows it
  } cases[] = {{"back", MPHOST_BACK, "MPLanSelect.tbi"}, {"create", MPHOST_CREATE, "MPLobbyHostTour.tbi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Online(1, false);
    bool listUnder = false, followed = false;
    ClickWhen("MPLanSelect.tbi", MPLAN_HOST);
    When("MPLanHost.tbi", [&] {
      const TBHotspot* list = TBFindHotspot(MPLAN_LIST, 0);
      // Read while the host dialog is innermost: the list's hotspot must still exist and must not
      // be hidden.
      listUnder = list != nullptr && !(list->flags & TBHS_HIDDEN);
      SelectSelectorValue(MPHOST_KIND, 1);
      TBSetEditText(MPHOST_NAME, "MyGame", 0);
    });
    ClickWhen("MPLanHost.tbi", c.press);
    When(c.next, [&] { followed = true; });
    // Backing out returns to the list, which then closes with its own Back. Create leads to the
    // host lobby, left with Leave, after which the list shows again and is closed as well.
    ClickWhen(c.next, c.press == MPHOST_BACK ? MPLAN_BACK : MPLOBBY_LEAVE);
    if (c.press == MPHOST_CREATE) ClickWhen("MPLanSelect.tbi", MPLAN_BACK);
    // Runs the list and every queued step; ScriptDone must hold afterwards.
    RunMPLanSelect();
    EXPECT_TRUE(listUnder) << "the game list stands under the host dialog";
    EXPECT_TRUE(followed);
    EXPECT_TRUE(ScriptDone());
    // The road back from the list ends at the main menu, which is dismissed here so the next case
    // starts without it.
    MainMenu::Dismiss(TheScreens.mainMenu);
  }
}

// "Your Address" shows the own address on every visit of the game list: the first, which makes the
// session, and one after the player left a game, whose session is kept without its game.
TEST_F(MPScreensTest, TheGameListShowsTheOwnAddressOnEveryVisit) {
  for (const bool sessionKept : {false, true}) {
    SCOPED_TRACE(sessionKept ? "after leaving a game" : "the first visit");
    // Set on every pass, because the first pass has no session and the screen creates one itself
    // through this maker.
    SetOnlineTransportMaker(MakeListingTransport);
    if (sessionKept) {
      Online(2, false);
      // Keeps the session but drops its game, the state after a player has left a game.
      TheOnlineSession->Disconnect(false);
    }
    std::string shown = "(never looked)";
    // Six empty frames let the screen fill its fields before the address is read.
    for (int frame = 0; frame < 6; ++frame) When("MPLanSelect.tbi", [] {});
    When("MPLanSelect.tbi", [&] {
      shown = WidgetText(MPLAN_OWN_ADDRESS);
      InnermostScreen()->Close(0);
    });
    { MPLanSelect screen; }
    // Both visits must show the loopback address.
    EXPECT_EQ(shown, "127.0.0.1");
    // Deleted here so the second pass starts from a fresh session of its own.
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
  }
}

TEST_F(MPScreensTest, GameListShowsTheGamesAndRefreshesAtMostEveryOneAndAHalfSeconds) {
  ListingTransport& t = OnlineWithBobsGame(true, 2);
  std::vector<std::string> lines;
  std::vector<int> lookUps;
  // 240 empty frames record the look-up count on each frame, giving the run time for more than one
  // refresh period.
  for (int frame = 0; frame < 240; ++frame) {
    When("MPLanSelect.tbi", [&] { lookUps.push_back(t.lookUps); });
  }
  int32_t columns = 0;
  When("MPLanSelect.tbi", [&] {
    // TBAsButton turns the hotspot into its button. If the list is not a string list box the cast
    // gives null, leaving lines empty so the check below fails.
    if (auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(MPLAN_LIST, 0)))) {
      for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetItemText(i));
      columns = list->GetColumnCount();
    }
    EXPECT_EQ(WidgetFlags(MPLAN_JOIN) & TBHS_DISABLED, 0u);
    InnermostScreen()->Close(0);
  });
  // Time is measured on the test clock around the whole run, to bound how many refreshes could fit
  // into it.
  const uint32_t start = timeGetTime();
  { MPLanSelect screen; }
  const uint32_t spent = timeGetTime() - start;
  EXPECT_EQ(lines, std::vector<std::string>{"MyGame\tTournament\t*\tBob\t2/8"});
  // The tabs part columns: drawn as such, never as glyphs of their own.
  EXPECT_EQ(columns, 5);
  // One look-up at the start, then one each time more than 1500 ms have passed.
  const int most = 1 + static_cast<int>(spent / (MPLAN_REFRESH_MS + 1));
  // Requires at least one refresh after the first look-up and at most one beyond most, as slack
  // for timing. The count must also stay far below one per frame.
  EXPECT_GE(t.lookUps, 2);
  EXPECT_LE(t.lookUps, most + 1);
  EXPECT_LT(t.lookUps, 240 / 4);
}

TEST_F(MPScreensTest, AGameListGoesOnRefreshingAfterANestedPasswordScreen) {
  OnlineWithBobsGame(true, 1);
  // The first list: a join asks the password, which the player cancels; the list goes on
  // refreshing (and watching the connection) each frame; then back.
  for (int frame = 0; frame < 5; ++frame) When("MPLanSelect.tbi", [] {});
  // The game needs a password, so Join opens the password screen, which is cancelled here. The
  // list must still be running its frames afterwards.
  ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
  ClickWhen("MPPassword.tbi", MPPASSWORD_CANCEL);
  int32_t before = -1, after = -1;
  // refreshes counts the list's refills. before and after are read 300 frames apart.
  When("MPLanSelect.tbi", [&] { before = dynamic_cast<MPLanSelect*>(InnermostScreen())->refreshes; });
  // 2.4 s of frames: at least one refresh of a list that holds a game.
  for (int frame = 0; frame < 300; ++frame) When("MPLanSelect.tbi", [] {});
  When("MPLanSelect.tbi", [&] { after = dynamic_cast<MPLanSelect*>(InnermostScreen())->refreshes; });
  ClickWhen("MPLanSelect.tbi", MPLAN_BACK);
  { MPLanSelect screen; }
  EXPECT_EQ(TheScreens.modalResult, 0);
  EXPECT_GT(after, before) << "the list's frames stopped after the password screen";
  // The second list of the run fills as the first did.
  int32_t refreshes = 0;
  std::vector<std::string> lines;
  for (int frame = 0; frame < 5; ++frame) When("MPLanSelect.tbi", [] {});
  When("MPLanSelect.tbi", [&] {
    auto* screen = dynamic_cast<MPLanSelect*>(InnermostScreen());
    refreshes = screen->refreshes;
    if (auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(MPLAN_LIST, 0))))
      for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetItemText(i));
    screen->Close(0);
  });
  { MPLanSelect screen; }
  EXPECT_GE(refreshes, 1);
  EXPECT_EQ(lines, std::vector<std::string>{"MyGame\tTournament\t*\tBob\t1/8"});
}

TEST_F(MPScreensTest, AnInvalidTypedAddressIsToldAndAValidOneIsSearched) {
  ListingTransport& t = Online(2, false);
  std::vector<std::string> asked;
  // Each of the three invalid addresses raises the invalid-address box; only the valid one reaches
  // Connect.
  for (const char* typed : {"192.168.0.", "1.2.3.256", "1..2.3", "192.168.0.7"}) {
    When("MPLanSelect.tbi", [typed] { TBSetEditText(MPLAN_ADDRESS, typed, 0); });
    ClickWhen("MPLanSelect.tbi", MPLAN_SEARCH);
    if (std::strcmp(typed, "192.168.0.7") != 0) AnswerBox(&asked, true);
  }
  When("MPLanSelect.tbi", [] { InnermostScreen()->Close(0); });
  { MPLanSelect screen; }
  EXPECT_EQ(asked, std::vector<std::string>(3, MP_INVALID_ADDRESS));
  // The valid address is searched exactly once.
  EXPECT_EQ(t.searched, std::vector<std::string>{"192.168.0.7"});
}

// One join attempt: the typed password, and the answer the transport feeds after the password
// screen (0 feeds none). It also holds the list's expected result, the failure text the list must
// keep, and the join the transport is expected to record.
struct MPJoinCase {
  const char* typed;
  uint32_t answer;  // what the transport reports (0: nothing)
  int32_t result;
  const char* failure;
  const char* joined;  // the transport's join, null for none
};

class MPJoinTest : public MPScreensTest, public testing::WithParamInterface<MPJoinCase> {};

TEST_P(MPJoinTest, JoiningAsksThePasswordAndAWrongOneIsTold) {
  const MPJoinCase& c = GetParam();
  ListingTransport& t = OnlineWithBobsGame(true, 1);
  // The list fills after the screen's first frames.
  for (int frame = 0; frame < 5; ++frame) When("MPLanSelect.tbi", [] {});
  ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
  When("MPPassword.tbi", [&c] { TBSetEditText(MPPASSWORD_FIELD, c.typed, 0); });
  ClickWhen("MPPassword.tbi", MPPASSWORD_OK);
  const char* failure = nullptr;
  bool joining = false;
  When("MPLanSelect.tbi", [&] {
    // watching is read in the first frame after the password screen. It must be set only when a
    // join went out, which a blank password never sends.
    joining = dynamic_cast<MPLanSelect*>(InnermostScreen())->watching;
    // The answer is fed only after watching has been read, so the screen's next frame handles it.
    if (c.answer != 0) t.FeedLobby(c.answer, {});
  });
  // The screen's own frame watches the connection: joined, it closes; refused, it tells.
  if (c.result == 0) {
    When("MPLanSelect.tbi", [&] {
      auto* screen = dynamic_cast<MPLanSelect*>(InnermostScreen());
      failure = screen->lastFailure;
      screen->Close(0);
    });
  }
  { MPLanSelect screen; }
  EXPECT_EQ(TheScreens.modalResult, c.result);
  EXPECT_EQ(joining, c.answer != 0);
  EXPECT_STREQ(failure, c.failure);
  // Every case expects tournament mode, the blank password included.
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_TOURNAMENT);
  EXPECT_EQ(t.joins, c.joined != nullptr ? std::vector<std::string>{c.joined} : std::vector<std::string>{});
}

// Over a scene with a camera, as the menu's is, "Joining Game" shows while the join is in flight
// and goes with the list once the host has taken the player: it does not follow into the lobby and
// onto the lake.
TEST_F(MPScreensTest, TheJoiningMessageGoesOnceTheGameIsJoined) {
  // There is no password, so Join goes straight out and the joining message is queued.
  ListingTransport& t = OnlineWithBobsGame(false, 1);
  int cameraStandIn = 0;
  // A lake scene is made with a non-null camera, as the menu's scene has one. The pointer is
  // cleared again before the scene is deleted.
  auto* scene = new LakeScene(true);
  scene->camera = reinterpret_cast<Camera*>(&cameraStandIn);
  std::vector<std::string> whileJoining;
  for (int frame = 0; frame < 5; ++frame) When("MPLanSelect.tbi", [] {});
  ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
  When("MPLanSelect.tbi", [&] {
    // Reads the quick messages queued while the join is in flight, then feeds the connection so
    // the screen closes.
    for (int32_t i = 0; i < TheQuickMessages.queue.count; ++i) whileJoining.push_back(TheQuickMessages.queue.data[i]->text);
    t.FeedLobby(TBCM_CONNECTED, {});
  });
  { MPLanSelect screen; }
  // Counted before ClearQuickMessages, which would empty the queue either way.
  const int32_t left = TheQuickMessages.queue.count;
  ClearQuickMessages();
  scene->camera = nullptr;  // a stand-in, never drawn
  delete scene;
  EXPECT_EQ(TheScreens.modalResult, MPLAN_JOIN);
  EXPECT_EQ(whileJoining, std::vector<std::string>{"Joining Game"});
  EXPECT_EQ(left, 0);
}

// An empty answer joins nothing; a wrong password is refused by the host; a game that does not let
// the player in (gone, full or started) fails; the right one joins.
INSTANTIATE_TEST_SUITE_P(Answers, MPJoinTest,
                         testing::Values(MPJoinCase{"  ", 0, 0, nullptr, nullptr},
                                         MPJoinCase{"wrong", TBCM_WRONG_PASSWORD, 0, MP_WRONG_PASSWORD,
                                                    "TMyGame+Bob|wrong"},
                                         MPJoinCase{"right", TBCM_CONNECT_FAILED, 0, MP_CONNECTION_FAILED,
                                                    "TMyGame+Bob|right"},
                                         MPJoinCase{"right", TBCM_CONNECTED, MPLAN_JOIN, nullptr,
                                                    "TMyGame+Bob|right"}));

// A failed join is told over the game list for the message's whole time, even when the list was
// placed while another message showed (it then lies 100 above that message's priority), and the
// list refills meanwhile: a game that no longer answers can leave it.
struct MPJoinFailureCase {
  // One failure to tell: whether a password is typed first, the transport's answer, and the quick
  // message expected.
  const char* what;
  bool password;
  uint32_t answer;   // what the transport reports
  const char* told;  // the quick message
};

// Names each case by its what text in gtest's output instead of raw bytes.
void PrintTo(const MPJoinFailureCase& c, std::ostream* out) { *out << c.what; }

class MPJoinFailureTest : public MPScreensTest, public testing::WithParamInterface<MPJoinFailureCase> {};

// Whether the message's buffer draws after every other buffer (the list draws in rising priority).
bool DrawsOnTop(const QuickMessage& message) {
  // Walks every facet buffer. Any other buffer with an equal or higher priority would draw at or
  // after the message, so a tie counts as not on top.
  const TBArray<FacetBuffer*>& buffers = FacetBuffer::List();
  for (int32_t i = 0; i < buffers.count; ++i)
    if (buffers[i] != message.buffer && buffers[i]->priority >= message.priority) return false;
  return true;
}

TEST_P(MPJoinFailureTest, TheFailureIsToldOverTheGameListForItsTimeWhileTheListRefills) {
  const MPJoinFailureCase& c = GetParam();
  ListingTransport& t = OnlineWithBobsGame(c.password, 1);
  int cameraStandIn = 0;
  auto* scene = new LakeScene(true);
  scene->camera = reinterpret_cast<Camera*>(&cameraStandIn);
  // The list opens while the news of a player shows.
  ShowQuickMessage("Ann has joined the game.", ONLINE_QUICK_MESSAGE_MS, false);
  for (int frame = 0; frame < 5; ++frame) When("MPLanSelect.tbi", [] {});
  ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
  if (c.password) {
    When("MPPassword.tbi", [] { TBSetEditText(MPPASSWORD_FIELD, "pw", 0); });
    ClickWhen("MPPassword.tbi", MPPASSWORD_OK);
  }
  int32_t refillsBefore = -1;
  When("MPLanSelect.tbi", [&] {
    refillsBefore = dynamic_cast<MPLanSelect*>(InnermostScreen())->refreshes;
    // refreshes is read in the same step that feeds the failure, so later counts are the refills
    // since the failure.
    t.FeedLobby(c.answer, {});
  });
  // Each frame for the message's time and a little more: is it shown, and on top?
  int shown = 0, onTop = 0, refillsWhileShown = 0;
  // The message's time in 8 ms frames, plus 60 spare. With a 3000 ms time that is 375 + 60 = 435
  // frames, so the message can run out within the loop.
  const int frames = static_cast<int>(ONLINE_QUICK_MESSAGE_MS / 8) + 60;
  for (int frame = 0; frame < frames; ++frame) {
    When("MPLanSelect.tbi", [&] {
      for (int32_t i = 0; i < TheQuickMessages.queue.count; ++i) {
        const QuickMessage& m = *TheQuickMessages.queue.data[i];
        // Only the expected failure text in its shown phase counts; the other phases are skipped.
        if (m.text != c.told || m.phase != QUICK_SHOWN) continue;
        ++shown;
        onTop += DrawsOnTop(m) ? 1 : 0;
        // Overwritten on each shown frame, so it ends as the refills up to the message's last
        // shown frame.
        refillsWhileShown = dynamic_cast<MPLanSelect*>(InnermostScreen())->refreshes - refillsBefore;
      }
    });
  }
  When("MPLanSelect.tbi", [] { InnermostScreen()->Close(0); });
  { MPLanSelect screen; }
  // Cleared before the scene is deleted, as in the joining test above.
  ClearQuickMessages();
  scene->camera = nullptr;  // a stand-in, never drawn
  delete scene;
  // 3 s at the harness's 8 ms a frame.
  EXPECT_GE(shown, static_cast<int>(ONLINE_QUICK_MESSAGE_MS / 8) - 2) << "\"" << c.told << "\" was not shown its time";
  // Every frame in which the message is shown must also be a frame on top.
  EXPECT_EQ(onTop, shown) << "the message lay under another screen in " << shown - onTop << " of its frames";
  // At once after the failure, then every 1.5 s.
  EXPECT_GE(refillsWhileShown, 2) << "the list was not refilled while the failure was told";
}

// The last two cases share the answer and the message. The third has no password screen, so the
// answer comes straight after Join.
INSTANTIATE_TEST_SUITE_P(
    Answers, MPJoinFailureTest,
    testing::Values(MPJoinFailureCase{"wrong password", true, TBCM_WRONG_PASSWORD, MP_WRONG_PASSWORD},
                    MPJoinFailureCase{"a game that no longer answers", true, TBCM_CONNECT_FAILED, MP_CONNECTION_FAILED},
                    MPJoinFailureCase{"a running tournament, closed to joiners", false, TBCM_CONNECT_FAILED,
                                      MP_CONNECTION_FAILED}));

TEST_F(MPScreensTest, HostLobbySendsItsSettingsAndStartsWithTheTimeScaleOfItsDay) {
  // Each case gives the mode, the chosen minutes and species index, then the expected time scale
  // and species byte. The trip case expects species 0 and a 60-minute day whatever is selected.
  const struct {
    int32_t mode;
    int32_t minutes;
    int32_t speciesIndex;
    float scale;
    int8_t species;
  } cases[] = {{GAMEMODE_FISHING_TRIP, 30, 4, 8.0f, 0}, {GAMEMODE_TOURNAMENT, 30, 4, 16.0f, 5},
               {GAMEMODE_TOURNAMENT, 60, 2, 8.0f, 2}};
  for (const auto& c : cases) {
    // The trace number packs the mode and the minutes, so a failing case can be told apart.
    SCOPED_TRACE(c.mode * 1000 + c.minutes);
    ListingTransport& t = Online(1, true);
    TheScreens.gameMode = c.mode;
    When(c.mode == GAMEMODE_TOURNAMENT ? "MPLobbyHostTour.tbi" : "MPLobbyHostTrip.tbi", [&] {
      SelectSelectorValue(MPLOBBY_MINUTES, c.minutes);
      SetSelectorIndex(MPLOBBY_SPECIES, c.speciesIndex);
      SetSelectorIndex(MPLOBBY_LAKE, 3);
      SelectSelectorValue(MPLOBBY_SEASON, 2);
      // The lake selection is applied through the screen's own button handler after the selectors
      // are set.
      InnermostScreen()->OnButton(MPLOBBY_LAKE, 0);
    });
    ClickWhen(c.mode == GAMEMODE_TOURNAMENT ? "MPLobbyHostTour.tbi" : "MPLobbyHostTrip.tbi", MPLOBBY_START);
    { MPLobbyHost screen; }
    EXPECT_EQ(TheScreens.modalResult, MPLOBBY_START);
    EXPECT_FLOAT_EQ(TheMPState.timeScale, c.scale);
    EXPECT_FLOAT_EQ(OnlineExports().TimeScale(), c.scale) << "the lake's clock takes the lobby's rate";
    EXPECT_EQ(TheOnlineSession->dayLength, c.mode == GAMEMODE_TOURNAMENT ? c.minutes : 60);
    // There must be exactly one start message. Its body carries the species byte at offset 1, the
    // lake at 2 and the minutes at 4, in the same order as the lobby bytes.
    const auto starts = Sent(t, MSG_GO_FISHING);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(static_cast<int8_t>(starts[0].body[1]), c.species);
    EXPECT_EQ(starts[0].body[2], 3);
    EXPECT_EQ(starts[0].body[4], c.mode == GAMEMODE_TOURNAMENT ? c.minutes : 60);
    // Lake index 3 names the fourth lake the fixture wrote, Lake3.
    EXPECT_STREQ(TheTripConditions.lakeName, "Lake3");
    if (c.mode == GAMEMODE_TOURNAMENT) {
      ASSERT_NE(TheScreens.tournament, nullptr);
      EXPECT_EQ(TheScreens.tournament->GetSpecies(), c.species);
    } else {
      EXPECT_EQ(TheScreens.tournament, nullptr);
    }
    // Deleted on every case so the next one starts without a tournament.
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
  }
}

// What a screen's buffer holds, opaque.
Picture MPScreenPicture(const TBBuffer& canvas) {
  const int w = canvas.image.width, h = canvas.image.height;
  std::vector<uint8_t> bytes;
  // Copies row by row using the pitch, because a row in memory may be longer than the width times
  // four bytes.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = canvas.image.pixels + y * canvas.image.pitch;
    bytes.insert(bytes.end(), row, row + w * 4);
  }
  Picture drawn = PictureFromRGBA(bytes.data(), w, h);
  // Alpha is forced to 255 so the golden comparison sees only colour.
  for (size_t i = 3; i < drawn.rgba.size(); i += 4) drawn.rgba[i] = 255;
  return drawn;
}

TEST_F(MPScreensTest, HostLobbyShowsTheChosenLakesSmallMap) {
  std::string error;
  LakeBuildParams params;
  // The data set's maps are 200 pixels square, as the map element.
  ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 200, error)) << error;
  // Only Lake3 gets a small map, packed into its volume under LAKELIST_SMALL_MAP.
  Pack("Lake3.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}});
  Online(1, true);
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  bool before = true, after = false;
  Picture shot;
  When("MPLobbyHostTour.tbi", [&] {
    // smallMap is read before the lake changes, then read again two frames later, after the screen
    // has had a frame to load the map and draw it.
    before = TheMPLobby->smallMap != nullptr;
    SetSelectorIndex(MPLOBBY_LAKE, 3);
    InnermostScreen()->OnButton(MPLOBBY_LAKE, 0);
  });
  When("MPLobbyHostTour.tbi", [] {});
  When("MPLobbyHostTour.tbi", [&] {
    after = TheMPLobby->smallMap != nullptr;
    shot = MPScreenPicture(*InnermostScreen()->buffer);
    InnermostScreen()->OnButton(MPLOBBY_LEAVE, 0);
  });
  { MPLobbyHost screen; }
  EXPECT_FALSE(before) << "the first lake has no map volume";
  EXPECT_TRUE(after);
  // Zero tolerance: every pixel must match the golden image.
  EXPECT_TRUE(MatchesGolden(shot, "game/online/golden/mp_lobby_host_map.png", PictureTolerance{0, 0.0, false}));
}

TEST_F(MPScreensTest, StartingWithAPlayerNotReadyAsksAndNoKeepsTheLobby) {
  ListingTransport& t = Online(1, true);
  // Ann joins without the ready flag, so the host's start must ask first.
  t.AddPlayer(2, "Ann");
  TheOnlineSession->RefreshPlayers();
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  std::vector<std::string> asked;
  ClickWhen("MPLobbyHostTour.tbi", MPLOBBY_START);
  // No keeps the lobby open. Its next frame sets stillOpen and then leaves.
  AnswerBox(&asked, false);
  bool stillOpen = false;
  When("MPLobbyHostTour.tbi", [&] {
    stillOpen = true;
    InnermostScreen()->OnButton(MPLOBBY_LEAVE, 0);
  });
  { MPLobbyHost screen; }
  EXPECT_EQ(asked, std::vector<std::string>{MP_NOT_READY});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(TheScreens.modalResult, MPLOBBY_LEAVE);
  EXPECT_TRUE(Sent(t, MSG_GO_FISHING).empty());
  EXPECT_EQ(TheScreens.tournament, nullptr);
}

// Enter in the lobby's chat field is the field's: the line goes out and the default button (Go
// Fishing) is not pressed: with a player not ready no question comes, with all ready (the host
// alone) no trip starts.
TEST_F(MPScreensTest, EnterInTheHostLobbysChatSendsTheLineAndStartsNothing) {
  const struct {
    int32_t mode;
    bool otherPlayer;
  } cases[] = {{GAMEMODE_FISHING_TRIP, true}, {GAMEMODE_TOURNAMENT, true}, {GAMEMODE_FISHING_TRIP, false}};
  for (const auto& c : cases) {
    // Packs the mode and whether another player is present into one trace number.
    SCOPED_TRACE(c.mode * 10 + c.otherPlayer);
    const std::string layout = c.mode == GAMEMODE_TOURNAMENT ? "MPLobbyHostTour.tbi" : "MPLobbyHostTrip.tbi";
    ListingTransport& t = Online(1, true);
    if (c.otherPlayer) t.AddPlayer(2, "Ann");
    TheOnlineSession->RefreshPlayers();
    TheScreens.gameMode = c.mode;
    std::vector<std::string> seen;
    std::string left;
    // Focuses the chat field, types a line and presses Return.
    ClickWhen(layout, MPLOBBY_CHAT);
    TypeWhen(layout, "hello");
    KeyWhen(layout, TBKEY_RETURN);
    // A few frames of whatever screen is innermost: a question would be answered No.
    int waited = 0;
    // An empty layout name matches whatever screen is innermost. The step answers any generic box
    // No and ends after ten calls.
    AwaitWhen("", [&] {
      if (Innermost() == "Generic.tbi") {
        seen.push_back(BoxText());
        InnermostScreen()->Close(GENERIC_LAYOUT_ID + GENERIC_ID_STEP + GENERIC_SECOND);
      }
      return ++waited == 10;
    });
    When(layout, [&] {
      left = WidgetText(MPLOBBY_CHAT);
      InnermostScreen()->OnButton(MPLOBBY_LEAVE, 0);
    });
    { MPLobbyHost screen; }
    EXPECT_EQ(seen, std::vector<std::string>{}) << "no question after Enter in the chat";
    std::vector<std::string> chat;
    // Each chat body ends with a terminating zero, which is dropped here before comparing.
    for (const SentMessage& m : Sent(t, MSG_CHAT)) chat.emplace_back(m.body.begin(), m.body.end() - 1);
    EXPECT_EQ(chat, std::vector<std::string>{"hello"});
    EXPECT_EQ(left, "") << "the field is emptied once its line is sent";
    EXPECT_TRUE(Sent(t, MSG_GO_FISHING).empty());
    EXPECT_EQ(TheScreens.modalResult, MPLOBBY_LEAVE);
    EXPECT_TRUE(ScriptDone());
    // The tournament and the session are deleted on each case so the next one starts from nothing;
    // Online makes a new session on each pass.
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
  }
}

TEST_F(MPScreensTest, JoinLobbyShowsTheHostsSettingsClampsTheLakeAndStartsTheSameTournament) {
  ListingTransport& t = Online(2, false);
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  std::vector<std::string> shown;
  // The host's settings are skill 3, species 5, lake 12, season 2 and 30 minutes. The names the
  // screen displays come from its own tables.
  When("MPLobbyJoinTour.tbi", [&] { t.Feed(MSG_LOBBY_DATA, 1, LobbyBytes(3, 5, 12, 2, 30)); });
  When("MPLobbyJoinTour.tbi", [&] {
    for (uint32_t id : {MPLOBBY_SKILL, MPLOBBY_SPECIES, MPLOBBY_LAKE, MPLOBBY_SEASON, MPLOBBY_MINUTES})
      shown.push_back(WidgetText(id));
    // The start carries the same settings, so the joiner's lake, scale and tournament all come
    // from it.
    t.Feed(MSG_GO_FISHING, 1, LobbyBytes(3, 5, 12, 2, 30));
  });
  { MPLobbyJoin screen; }
  EXPECT_EQ(shown, (std::vector<std::string>{"Hard", "Panfish", "Lake9 Lake", "Fall", "30 mins"}));
  EXPECT_EQ(TheScreens.modalResult, MPLOBBY_START);
  // Lake 12 is past the ten lakes the fixture writes, so it is clamped to the last one, 9.
  EXPECT_EQ(TheOnlineSession->lake, 9);
  EXPECT_STREQ(TheTripConditions.lakeName, "Lake9");
  // 30 minutes gives a scale of 16, as in the rules test.
  EXPECT_FLOAT_EQ(TheMPState.timeScale, 16.0f);
  EXPECT_FLOAT_EQ(OnlineExports().TimeScale(), 16.0f);
  ASSERT_NE(TheScreens.tournament, nullptr);
  EXPECT_EQ(TheScreens.tournament->GetSpecies(), 5);
}

TEST_F(MPScreensTest, ARogueHostsSettingsAreRefusedAndTheLastGoodOnesStay) {
  ListingTransport& t = Online(2, false);
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  // Each rogue set spoils one field: 0 minutes, 0xFB read as -5 minutes, season 9, skill 7 and
  // species 12, all cases that MPCheckLobbyData refuses.
  const std::vector<std::vector<uint8_t>> rogue = {LobbyBytes(2, 1, 3, 1, 0), LobbyBytes(2, 1, 3, 1, 0xFB),
                                                   LobbyBytes(2, 1, 3, 9, 30), LobbyBytes(7, 1, 3, 1, 30),
                                                   LobbyBytes(2, 12, 3, 1, 30)};
  std::vector<std::string> minutes;
  // Captures the error reports so the refusals can be counted.
  ReportCapture reports;
  // One good set comes first, 45 minutes at lake 2, and it must survive every rogue set.
  When("MPLobbyJoinTour.tbi", [&] { t.Feed(MSG_LOBBY_DATA, 1, LobbyBytes(1, 1, 2, 0, 45)); });
  // bytes is captured by value, because the loop moves on before the step runs.
  for (const auto& bytes : rogue) When("MPLobbyJoinTour.tbi", [&t, bytes] { t.Feed(MSG_LOBBY_DATA, 1, bytes); });
  When("MPLobbyJoinTour.tbi", [&] { minutes.push_back(WidgetText(MPLOBBY_MINUTES)); });
  // A start with bad settings starts nothing either.
  When("MPLobbyJoinTour.tbi", [&] { t.Feed(MSG_GO_FISHING, 1, LobbyBytes(2, 1, 3, 1, 0)); });
  When("MPLobbyJoinTour.tbi", [&] {
    // The lake's text goes into the same list after the bad start.
    minutes.push_back(WidgetText(MPLOBBY_LAKE));
    InnermostScreen()->OnButton(MPLOBBY_LEAVE, 0);
  });
  { MPLobbyJoin screen; }
  EXPECT_EQ(minutes, (std::vector<std::string>{"45 mins", "Lake2 Lake"}));
  EXPECT_EQ(TheScreens.modalResult, MPLOBBY_LEAVE);
  EXPECT_EQ(TheOnlineSession->dayLength, 45);
  EXPECT_EQ(TheScreens.tournament, nullptr);
  int refused = 0;
  for (const std::string& e : reports.errors) refused += e.find("lobby settings were refused") != std::string::npos;
  // Five rogue lobby sets plus the bad start make six refusals.
  EXPECT_EQ(refused, 6);
}

TEST_F(MPScreensTest, RemoteWaitAsksTheHostForItsGameEveryQuarterSecondAndContinueTakesTheName) {
  ListingTransport& t = Online(2, false);
  // The session's name is a trip game, so Continue must set trip mode and take this name.
  t.SetSessionName("FLake Day+Ann");
  // No lobby data yet: the screen waits; then it asks the host until the game's information is in.
  size_t before = 99;
  When("MPRemoteWait.tbi", [&] {
    before = Sent(t, MSG_GAME_INFO).size();
    // Setting the lobby-data flag starts the questions. before holds what was asked before that,
    // which must be none.
    TheOnlineSession->SetStatusFlags(STATUS_LOBBY_DATA);
  });
  // 100 frames of 8 ms: a question at once and one each 250 ms after it.
  for (int frame = 0; frame < 100; ++frame) When("MPRemoteWait.tbi", [] {});
  size_t asked = 0;
  When("MPRemoteWait.tbi", [&] { asked = Sent(t, MSG_GAME_INFO).size(); });
  ClickWhen("MPRemoteWait.tbi", MPREMOTE_CONTINUE);
  { MPRemoteWait screen; }
  EXPECT_EQ(before, 0u);
  EXPECT_GE(asked, 3u);
  EXPECT_LE(asked, 5u);
  EXPECT_EQ(TheScreens.modalResult, MPREMOTE_CONTINUE) << "Continue is a button of its own again";
  EXPECT_STREQ(TheOnlineSession->GameName(), "FLake Day+Ann");
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_FISHING_TRIP);
}

// The host's lobby and the day's check-in list every player; a ready player's row (the own one
// too) takes the ready look, which their layouts colour apart from the other rows.
TEST_F(MPScreensTest, AReadyPlayersRowTakesTheReadyLookInTheLobbyAndTheCheckIn) {
  ListingTransport& t = Online(1, true);
  t.AddPlayer(2, "Ann");
  t.AddPlayer(3, "Sue");
  TheOnlineSession->RefreshPlayers();
  // Only Ann's row gets the ready flag, set directly on the session's player records.
  for (int32_t row = 0; row < TheOnlineSession->PlayerCount(); ++row) {
    // Player returns a const record, so the flag is written through a cast to set up the state.
    auto* p = const_cast<OnlinePlayer*>(TheOnlineSession->Player(row));
    if (p->id == 2) p->statusFlags |= STATUS_READY;
  }
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  struct Case {
    const char* layout;
    uint32_t list;
    std::function<void()> run;
  };
  // Both screens run the same way: the lobby and the check-in, each with its own player-list id.
  const Case cases[] = {
      {"MPLobbyHostTour.tbi", MPLOBBY_PLAYERS, [] { MPLobbyHost screen; }},
      {"MPWaiting.tbi", MPWAIT_PLAYERS, [] { MPWaiting screen; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::map<std::string, uint32_t> looks;
    bool coloursApart = false;
    for (int frame = 0; frame < 3; ++frame) When(c.layout, [] {});
    When(c.layout, [&] {
      auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(c.list));
      ASSERT_NE(list, nullptr);
      for (int32_t i = 0; i < list->GetCount(); ++i)
        looks[list->GetItemText(i)] = static_cast<uint32_t>(list->GetItemFlags(i)) & (MP_READY_LOOK | TBITEM_SELECTED);
      const TBIColour ready = list->colours[TBISTRING_PRESSED + TBISTRING_TEXT];
      const TBIColour normal = list->colours[TBISTRING_NORMAL + TBISTRING_TEXT];
      // The ready look's text colour must be set and must differ from the normal text colour in at
      // least one channel.
      coloursApart = ready.set && (ready.r != normal.r || ready.g != normal.g || ready.b != normal.b);
      InnermostScreen()->Close(0);
    });
    c.run();
    EXPECT_EQ(looks.at("Ann"), MP_READY_LOOK);
    EXPECT_EQ(looks.at("Sue"), 0u);
    // Three rows: the host, Ann and Sue.
    EXPECT_EQ(looks.size(), 3u);
    EXPECT_TRUE(coloursApart) << "expected the ready look coloured apart from the other rows";
  }
}

TEST_F(MPScreensTest, CheckInWithEightReadyPlayersStartsTheDayWithoutThePress) {
  ListingTransport& t = Online(1, true);
  // Seven others with ids 2 to 8 make eight players, all marked ready below.
  for (uint32_t id = 2; id <= 8; ++id) t.AddPlayer(id, ("P" + std::to_string(id)).c_str());
  TheOnlineSession->RefreshPlayers();
  for (int32_t row = 0; row < TheOnlineSession->PlayerCount(); ++row)
    const_cast<OnlinePlayer*>(TheOnlineSession->Player(row))->statusFlags |= STATUS_READY;
  // The day is blocked before the check-in opens. A full table of ready players must start the day
  // and clear the block without any press.
  TheMPState.inputBlocked = true;
  TheMPState.tournamentDay = 2;
  std::string title;
  int32_t listed = 0;
  When("MPWaiting.tbi", [&] { title = WidgetText(MPWAIT_TITLE); });
  {
    MPWaiting screen;
    // listed is read after the screen has run and closed, while it is still in scope.
    listed = screen.listed;
  }
  EXPECT_EQ(title, "Day 2 Check-In");
  EXPECT_EQ(listed, 8);
  EXPECT_EQ(Sent(t, MSG_START_DAY).size(), 1u);
  EXPECT_FALSE(TheMPState.inputBlocked);
  // The check-in clears its global pointer when it closes.
  EXPECT_EQ(TheMPWaiting, nullptr);
}

TEST_F(MPScreensTest, HostStartWithAPlayerNotReadyAsksAndNoKeepsEveryoneWaiting) {
  ListingTransport& t = Online(1, true);
  t.AddPlayer(2, "Ann");
  TheOnlineSession->RefreshPlayers();
  std::vector<std::string> asked;
  // The first press is answered No and the second Yes; the count read between them must stay at
  // zero.
  ClickWhen("MPWaiting.tbi", MPWAIT_START);
  AnswerBox(&asked, false);
  size_t sentAfterNo = 99;
  When("MPWaiting.tbi", [&] { sentAfterNo = Sent(t, MSG_START_DAY).size(); });
  ClickWhen("MPWaiting.tbi", MPWAIT_START);
  AnswerBox(&asked, true);
  { MPWaiting screen; }
  EXPECT_EQ(asked, std::vector<std::string>(2, MP_NOT_READY));
  EXPECT_EQ(sentAfterNo, 0u);
  EXPECT_EQ(Sent(t, MSG_START_DAY).size(), 1u);
}

TEST_F(MPScreensTest, AClientsStartOfDayClosesItsCheckInAndClearsTheBlock) {
  ListingTransport& t = Online(2, false);
  TheMPState.inputBlocked = true;
  bool startDisabled = false;
  When("MPWaiting.tbi", [&] {
    // A client cannot start the day, so its Start button is disabled. The host's start-day message
    // then closes the check-in.
    startDisabled = (WidgetFlags(MPWAIT_START) & TBHS_DISABLED) != 0;
    t.Feed(MSG_START_DAY, 1, {});
  });
  { MPWaiting screen; }
  EXPECT_TRUE(startDisabled);
  EXPECT_FALSE(TheMPState.inputBlocked);
  EXPECT_EQ(TheScreens.modalResult, 0);
  // The client only receives the start and sends none of its own.
  EXPECT_TRUE(Sent(t, MSG_START_DAY).empty());
}

// ---- the online test screen ---------------------------------------------------------------------

TEST_F(MPScreensTest, OnlineTestScreenHostsUnderItsThirdLineChatsAndLeaves) {
  // The settings' first entry is empty and the third is a long name. The screen reads both from
  // this file.
  app.settings.Open(Win("Fishing.ini").c_str());
  app.settings.WriteString("Multiplayer", "Entry1", "");
  app.settings.WriteString("Multiplayer", "Entry3", "A lake game with a name longer than forty characters");
  gMPOwnId = 1;
  SetOnlineTransportMaker(MakeListingTransport);
  std::vector<std::string> shown;
  ListingTransport* t = nullptr;
  bool hosted = false;
  std::vector<std::string> sentChat;
  When("Multiplayer.tbi", [&] {
    // Read in the first frame: the three lines' first texts, and the transport if a session
    // already exists.
    for (uint32_t id : {ONLINEUI_LINE1, ONLINEUI_LINE2, ONLINEUI_LINE3}) shown.push_back(WidgetText(id));
    t = TheOnlineSession != nullptr ? static_cast<ListingTransport*>(TheOnlineSession->Transport()) : nullptr;
  });
  ClickWhen("Multiplayer.tbi", ONLINEUI_CONNECT);
  When("Multiplayer.tbi", [&] {
    // The hosted name is the third entry cut to forty characters; "A lake game with a name longer
    // than fort" is exactly 40.
    hosted = TheOnlineSession != nullptr && std::strcmp(TheOnlineSession->GameName(), "A lake game with a name longer than fort") == 0;
    TBSetEditText(ONLINEUI_LINE3, "hello", 0);
    // Pressing the line's own button sends its text as chat.
    InnermostScreen()->OnButton(ONLINEUI_LINE3, 0);
    // A chat line from another player shows on the second line in the frame it is polled.
    t->AddPlayer(2, "Ann");
    t->Feed(MSG_CHAT, 2, {'h', 'i', 0});
  });
  When("Multiplayer.tbi", [&] {
    shown.push_back(WidgetText(ONLINEUI_LINE2));
    for (const SentMessage& m : Sent(*t, MSG_CHAT)) sentChat.emplace_back(m.body.begin(), m.body.end() - 1);
  });
  ClickWhen("Multiplayer.tbi", ONLINEUI_LEAVE);
  RunOnlineInterface();
  // The lines read at the start are an empty first line, the own address on the second and the cut
  // name on the third. Ann's chat then replaces the second line.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "127.0.0.1", "A lake game with a name longer than fort", "hi"}));
  EXPECT_TRUE(hosted) << "an empty first line hosts under the third";
  EXPECT_EQ(sentChat, std::vector<std::string>{"hello"});
  EXPECT_EQ(TheOnlineSession, nullptr) << "leaving destroys the session";
  EXPECT_EQ(TheScreens.modalResult, 0);
}

TEST_F(MPScreensTest, OnlineTestScreenShowsTheFirstGameFoundAndJoinsIt) {
  gMPOwnId = 2;
  SetOnlineTransportMaker(MakeListingTransport);
  std::string first;
  std::vector<std::string> joins;
  When("Multiplayer.tbi", [&] {
    // The games are listed in the first frame, before the screen's next look-up reads them.
    auto* t = static_cast<ListingTransport*>(TheOnlineSession->Transport());
    TBCMSessionEntry a, b;
    std::snprintf(a.name, sizeof a.name, "TFirst+Ann");
    std::snprintf(b.name, sizeof b.name, "FSecond+Cy");
    t->games = {a, b};
  });
  // The first game's full session name is shown, with its kind letter and host.
  When("Multiplayer.tbi", [&] { first = WidgetText(ONLINEUI_LINE1); });
  ClickWhen("Multiplayer.tbi", ONLINEUI_CONNECT);
  When("Multiplayer.tbi", [&] {
    joins = static_cast<ListingTransport*>(TheOnlineSession->Transport())->joins;
    InnermostScreen()->OnButton(ONLINEUI_LEAVE, 0);
  });
  RunOnlineInterface();
  EXPECT_EQ(first, "TFirst+Ann");
  // The first listed game is joined without a password.
  EXPECT_EQ(joins, std::vector<std::string>{"TFirst+Ann|(none)"});
}

TEST_F(MPScreensTest, TheInternetRoadWithoutTheListingClientTellsThePlayerAndGoesOn) {
  std::vector<std::string> asked;
  // Choosing kind 2 on the selector takes the internet road.
  ClickWhen("MPSetup.tbi", MPSETUP_KIND);
  When("MPSetup.tbi", [] { SelectSelectorValue(MPSETUP_KIND, 2); });
  ClickWhen("MPSetup.tbi", MPSETUP_OK);
  AnswerBox(&asked, true);
  RunMPSetup();
  // Without the client's registry entry the player is told, and no program is started.
  EXPECT_EQ(asked, std::vector<std::string>{MP_NO_SKYLIST});
  EXPECT_TRUE(PlatformShellExecuteCalls().empty());

  // With a folder that holds the client the shell is asked, which starts nothing here.
  WriteText("Sky/SkyArcade.exe", "x");
  // The client's folder is registered under the current user's key as InstDir, written as a REG_SZ
  // with its terminating zero counted.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, MP_SKYLIST_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string folder = Win("Sky");
  RegSetValueExA(key, "InstDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  asked.clear();
  ClickWhen("MPSetup.tbi", MPSETUP_KIND);
  When("MPSetup.tbi", [] { SelectSelectorValue(MPSETUP_KIND, 2); });
  ClickWhen("MPSetup.tbi", MPSETUP_OK);
  // Two boxes are answered now: one before the start and one after the shell has started nothing.
  AnswerBox(&asked, true);
  AnswerBox(&asked, true);
  RunMPSetup();
  ASSERT_EQ(PlatformShellExecuteCalls().size(), 1u);
  EXPECT_EQ(PlatformShellExecuteCalls()[0].verb, "open");
  // The program's path is the registered folder joined to the program's name with a backslash.
  EXPECT_EQ(PlatformShellExecuteCalls()[0].file, folder + "\\SkyArcade.exe");
  EXPECT_EQ(PlatformShellExecuteCalls()[0].parameters, "+svc jdfgmjno5888");
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "Tidewake will now close, and Skylist will re-launch us when you are ready to play",
                       "We Were unable to launch your Skylist."}));
}

// Return in a dialog's field is the field's: the online name's and the new game's fields take it
// as their OK and Create (one press, one result), the typed address's as its own (parsed, and no
// Join of the listed game).
TEST_F(MPScreensTest, ReturnInADialogsFieldIsThatFieldsOwn) {
  Online(1, true);
  const struct {
    const char* layout;
    uint32_t field;
    const char* typed;
    int32_t result;  // the screen's result; -1: still open after Return
  } cases[] = {{"MPSetup.tbi", MPSETUP_NAME, "Bobby", 1},
               {"MPLanHost.tbi", MPHOST_NAME, "MyGame", MPHOST_CREATE},
               {"MPLanHost.tbi", MPHOST_PASSWORD, "pw", MPHOST_CREATE},
               {"MPLanSelect.tbi", MPLAN_ADDRESS, "10.0.0.7", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.field));
    // The game name and modalResult are reset on every case. -2 is a result none of these screens
    // is expected to give, so a leftover result cannot pass.
    TheOnlineSession->SetGameName("");
    TheScreens.modalResult = -2;
    bool open = false;
    ClickWhen(c.layout, c.field);
    // The field is emptied before typing, so the typed text replaces anything already there, such
    // as the online name.
    When(c.layout, [&] { TBSetEditText(c.field, "", 0); });
    TypeWhen(c.layout, c.typed);
    KeyWhen(c.layout, TBKEY_RETURN);
    // Only the address field leaves its dialog open. The step then closes it with -1, which shows
    // that Return joined nothing.
    if (c.result < 0) {
      When(c.layout, [&] {
        open = true;
        InnermostScreen()->Close(-1);
      });
    }
    if (std::string(c.layout) == "MPSetup.tbi") {
      MPSetup screen;
      // Return in the name field acts as OK and takes the typed name.
      EXPECT_STREQ(ThePlayer.GetNetName(), c.typed);
    } else if (std::string(c.layout) == "MPLanHost.tbi") {
      MPLanHost screen;
    } else {
      MPLanSelect screen;
      EXPECT_TRUE(open) << "Return in the address joins nothing";
    }
    EXPECT_EQ(TheScreens.modalResult, c.result);
    EXPECT_TRUE(ScriptDone());
  }
}

TEST_F(MPScreensTest, SetupTakesTheOnlineNameOnOkAndAnswersTheChosenRoad) {
  When("MPSetup.tbi", [&] {
    // The name field opens showing the player's current name.
    EXPECT_EQ(WidgetText(MPSETUP_NAME), "Bob");
    TBSetEditText(MPSETUP_NAME, "Bobby", 0);
  });
  ClickWhen("MPSetup.tbi", MPSETUP_CANCEL);
  { MPSetup screen; }
  // Cancel returns 0 and keeps the old name.
  EXPECT_EQ(TheScreens.modalResult, 0);
  EXPECT_STREQ(ThePlayer.GetNetName(), "Bob");
  // The selector shows "Local Network" from the start: OK takes it without a touch of the selector.
  uint32_t okAtStart = 0;
  When("MPSetup.tbi", [&] {
    okAtStart = WidgetFlags(MPSETUP_OK);
    TBSetEditText(MPSETUP_NAME, "Bobby", 0);
  });
  ClickWhen("MPSetup.tbi", MPSETUP_OK);
  { MPSetup screen; }
  EXPECT_EQ(okAtStart & TBHS_DISABLED, 0u);
  // OK returns 1 and takes the edited name.
  EXPECT_EQ(TheScreens.modalResult, 1);
  EXPECT_STREQ(ThePlayer.GetNetName(), "Bobby");
}

}  // namespace
