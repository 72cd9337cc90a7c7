// The multiplayer screens' world for the screen harness: the widgets' art, the message box and the
// quick message, "Multiplayer.tbv"'s members from the data set's writer (tools/gamedata/mplayouts.h),
// ten lakes "Lake0" ... "Lake9" with their trip files, a bad-word list, and the angler "Bob". What
// the screens leave behind (the session, the tournament, the trip, the angler) goes with the test.
#pragma once

#include <string>
#include <vector>

#include "game/online/exports.h"
#include "game/online/mpscreens.h"
#include "game/online/quickmessage.h"
#include "game/online/session.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tournament.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/mplayouts.h"
#include "tools/gamedata/tripdata.h"

class MPScreensWorld : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    player_ = ThePlayer;
    trip_ = TheTripConditions;
    ThePlayer.Reset();
    ThePlayer.SetName("Bob");
    BuildGame(LayoutSource("Generic.tbi"), "Generic.tbi");
    BuildGame(LayoutSource("QuickMessage.tbi"), "QuickMessage.tbi");
    std::string error;
    for (const char* member : MultiplayerMembers())
      ASSERT_TRUE(WriteMultiplayerMember(member, Posix(member), error)) << error;
    std::vector<TripLake> lakes;
    for (int i = 0; i < 10; ++i) {
      const std::string n = "Lake" + std::to_string(i);
      lakes.push_back(TripLake{n, n + " two", n + " Lake", {0, 1, 2, 3}});
    }
    WriteText("LakeList.tbt", LakeListText(lakes));
    ASSERT_TRUE(WriteTripFiles(root, lakes, error)) << error;
    WriteText("BadWords.txt", "darn\n");
  }
  void TearDown() override {
    // A road back from the game list ends at the main menu.
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    ClearQuickMessages();
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
    SetOnlineTransportMaker(nullptr);
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    LakeList::lakes.Clear();
    ThePlayer = player_;
    TheTripConditions = trip_;
    TheMPState = MPState{};
    ScreenTest::TearDown();
  }

  Player player_;
  TripConditions trip_;
};
