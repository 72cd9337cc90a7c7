// The location snapshot's details as the player reads them: the live position headed as the current
// position, a stored one by its number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/snapshot.h"
#include "game/sim/boat.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbhotspot.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

class SnapshotHeadingTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    std::string error;
    for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "LocationSnapShot.tbi"})
      ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
    ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
    trip_ = TheTripConditions;
    player_ = ThePlayer;
    TheTripConditions.SetLake("Test", "Test");
    boat_ = std::make_unique<Boat>(nullptr);
    ThePlayer.boat = boat_.get();
    ThePlayer.lakeObjectsCreated = true;
    SnapshotStartIndex = 0;
  }
  void TearDown() override {
    CloseSimControls();
    TheTripConditions = trip_;
    ThePlayer = player_;
    boat_.reset();
    ScreenTest::TearDown();
  }
  // The details' heading while the snapshot shows.
  void ReadHeading(std::vector<std::string>& into) {
    When("LocationSnapShot.tbi", [&into] {
      auto* list = dynamic_cast<TBIListBox*>(TBFindHotspot(SNAPSHOT_DETAILS, 0));
      ASSERT_NE(list, nullptr);
      ASSERT_GT(list->GetCount(), 0);
      into.push_back(list->GetItemText(0));
    });
  }
  // Saves the boat's position as a new snapshot.
  void SaveHere(const Point3F& at) {
    boat_->position = at;
    ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CURRENT);
    ClickWhen("LocationSnapShot.tbi", SNAPSHOT_ACTION);
    RunLocationSnapShot();
    ASSERT_TRUE(ScriptDone());
  }
  std::unique_ptr<Boat> boat_;
  TripConditions trip_;
  Player player_;
};

TEST_F(SnapshotHeadingTest, TheLivePositionIsHeadedCurrentAndAStoredOneByItsNumber) {
  std::vector<std::string> headings;
  // No file yet: the live position.
  ReadHeading(headings);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CLOSE);
  RunLocationSnapShot();
  ASSERT_TRUE(ScriptDone());
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(headings[0], "\t\tSnap shot current position");
  SaveHere({120.0f, 3.0f, 340.0f});
  SaveHere({500.0f, 3.0f, 600.0f});
  // Browsing the stored ones, first to last, then the live position again.
  headings.clear();
  ReadHeading(headings);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_NEXT);
  ReadHeading(headings);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CURRENT);
  ReadHeading(headings);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CLOSE);
  RunLocationSnapShot();
  ASSERT_TRUE(ScriptDone());
  EXPECT_EQ(headings, (std::vector<std::string>{"\t\tSnap shot #1", "\t\tSnap shot #2", "\t\tSnap shot current position"}));
}

}  // namespace
