// The lake map and the location snapshot as the player runs them: opened from the bars, driven
// through the screen harness and closed; the map over a lake volume written by the data set's
// writer (its picture drawn, clicks on water and land), the snapshot writing and reading its file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/lakemap.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/snapshot.h"
#include "game/sim/boat.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "picture.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbbitmaptable.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

// A lake of the map's size whose water (or land, when `dryMiddle`) lies under the map's centre,
// where the harness clicks.
LakeBuildParams ModalMapLake(bool dryMiddle) {
  LakeBuildParams p;
  p.name = "Test";
  p.blocksAcross = 16;
  p.blocksDown = 12;
  p.cells = 16;
  p.cellSize = 65.0f;
  p.height = [dryMiddle](float x, float z) {
    const float dx = (x - 8600.0f) / 4000.0f, dz = (z - 6300.0f) / 3000.0f;
    const float bowl = 4.0f + 12.0f * std::sqrt(dx * dx + dz * dz);
    return dryMiddle ? 30.0f - bowl : bowl;
  };
  return p;
}

class ControlsModalTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    std::string error;
    for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "LakeMap.tbi", "LocationSnapShot.tbi"})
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
  // "Test.tbv" with the lake's map and mask from the data set's writer.
  void WriteLakeVolume(bool dryMiddle) {
    std::string error;
    std::filesystem::create_directories(Posix("art"));
    ASSERT_TRUE(WriteLakeMapPictures(Posix("art/LakeMap.tbb"), Posix("art/LakeMask.tbb"), ModalMapLake(dryMiddle), error))
        << error;
    Pack("Test.tbv", {{"LakeMap.tbb", ReadBytes("art/LakeMap.tbb")}, {"LakeMask.tbb", ReadBytes("art/LakeMask.tbb")}});
  }
  std::vector<std::string> SnapshotLines() {
    std::ifstream in(Posix(SNAPSHOT_FILE), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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

TEST_F(ControlsModalTest, TheMapDrawsTheLakeAndAClickOnWaterMovesTheBoatThere) {
  WriteLakeVolume(false);
  ShowSimControls();
  boat_->position = Point3F{100.0f, 2.5f, 200.0f};
  boat_->flags = 0;
  const ArtFrame frame = LakeMapFrame(ModalMapLake(false));
  bool drawn = false;
  When("LakeMap.tbi", [&] {
    ASSERT_NE(TheLakeMap, nullptr);
    ASSERT_NE(TheLakeMap->picture, nullptr);
    ASSERT_NE(TheLakeMap->buffer, nullptr);
    TBDrawHotspots(0, 0);
    // A pixel away from the boat's marker shows the map's picture.
    const TBImageRecord& im = TheLakeMap->buffer->image;
    const int32_t x = TheLakeMap->map.x + 100, y = TheLakeMap->map.y + 120;
    const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * im.bytesPerPixel;
    const uint8_t* want = &frame.rgb[(static_cast<size_t>(120) * frame.width + 100) * 3];
    // Opaque: the dialog's buffer lies over the lake view, which shows through where alpha is low.
    drawn = p[0] == want[0] && p[1] == want[1] && p[2] == want[2] && p[3] == 255;
    // The dialog as the player sees it, to look at.
    WritePng(PictureOutputPath("lakemap_dialog.png"), PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 4));
  });
  ClickWhen("LakeMap.tbi", LAKEMAP_MAP);
  ClickWhen("LakeMap.tbi", LAKEMAP_CLOSE);
  TheSimControls.lower->OnButton(SIM_LAKE_MAP, TBEV_CLICKED);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(drawn) << "the map's picture under the map widget";
  EXPECT_EQ(TheLakeMap, nullptr) << "the close button closed it";
  // The harness clicks the map's centre: the world point of (320, 240).
  float x = 0.0f, z = 0.0f;
  ASSERT_TRUE(LakeMapToWorld(0, 0, 320, 240, &x, &z));
  EXPECT_NEAR(boat_->position.x, x, 30.0f);
  EXPECT_NEAR(boat_->position.z, z, 30.0f);
  EXPECT_FLOAT_EQ(boat_->position.y, 2.5f) << "the boat keeps its height";
  EXPECT_NE(boat_->flags & LAKEMAP_MOVED_FLAG, 0u);
}

TEST_F(ControlsModalTest, ADoubleClickOnWaterMovesTheBoatAndClosesTheMap) {
  WriteLakeVolume(false);
  ShowSimControls();
  boat_->position = Point3F{100.0f, 2.5f, 200.0f};
  DoubleClickWhen("LakeMap.tbi", LAKEMAP_MAP);
  // The key 'N' opens it.
  TBEvents.current.keyCode = 'N';
  HandleSimKeys();
  TBEvents.current.keyCode = 0;
  // The map closed on the press: the click's later steps never come.
  EXPECT_EQ(TheLakeMap, nullptr);
  EXPECT_GT(boat_->position.x, 1000.0f) << "moved to the map's centre";
}

TEST_F(ControlsModalTest, AClickOnLandMovesNothingAndFightModeOpensNoMap) {
  WriteLakeVolume(true);
  ShowSimControls();
  boat_->position = Point3F{100.0f, 2.5f, 200.0f};
  boat_->flags = 0;
  ClickWhen("LakeMap.tbi", LAKEMAP_MAP);
  ClickWhen("LakeMap.tbi", LAKEMAP_CLOSE);
  RunLakeMap();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheLakeMap, nullptr);
  EXPECT_FLOAT_EQ(boat_->position.x, 100.0f);
  EXPECT_FLOAT_EQ(boat_->position.z, 200.0f);
  EXPECT_EQ(boat_->flags & LAKEMAP_MOVED_FLAG, 0u);
  // In a fight neither the door nor the key opens it: a script step waiting for it would fail.
  SetSimControlsFightMode();
  int opened = 0;
  When("LakeMap.tbi", [&] { ++opened; });
  TheSimControls.lower->OnButton(SIM_LAKE_MAP, TBEV_CLICKED);
  RunLakeMap();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(ScriptDone());
}

TEST_F(ControlsModalTest, WithoutTheLakesVolumeTheMapOpensBareAndNoClickMovesTheBoat) {
  ShowSimControls();
  boat_->position = Point3F{100.0f, 2.5f, 200.0f};
  boat_->flags = 0;
  bool bare = false;
  auto empty = [](TBBitmapTable* t) { return t == nullptr || t->GetFrameCount() == 0; };
  When("LakeMap.tbi", [&] { bare = TheLakeMap != nullptr && empty(TheLakeMap->picture) && empty(TheLakeMap->mask); });
  DoubleClickWhen("LakeMap.tbi", LAKEMAP_MAP);
  ClickWhen("LakeMap.tbi", LAKEMAP_CLOSE);
  RunLakeMap();
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(bare);
  EXPECT_EQ(TheLakeMap, nullptr);
  EXPECT_FLOAT_EQ(boat_->position.x, 100.0f);
  EXPECT_EQ(boat_->flags & LAKEMAP_MOVED_FLAG, 0u);
}

TEST_F(ControlsModalTest, TheSnapshotSavesTheBoatThenBrowsesAndGoesBackToIt) {
  boat_->position = Point3F{120.0f, 3.0f, 340.0f};
  boat_->rotation = Point3F{0.0f, 45.0f, 0.0f};
  // No file: the current position and "Save"; the unchanged description is stored empty.
  std::string action;
  When("LocationSnapShot.tbi", [&] { action = WidgetText(SNAPSHOT_ACTION); });
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_ACTION);
  RunLocationSnapShot();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(action, "Save");
  std::vector<std::string> lines = SnapshotLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + "\n", SNAPSHOT_HEADER);
  SnapshotRecord saved;
  ASSERT_TRUE(ParseSnapshotLine((lines[1] + "\n").c_str(), &saved)) << lines[1];
  EXPECT_STREQ(saved.lake, "Test");
  EXPECT_FLOAT_EQ(saved.position.x, 120.0f);
  EXPECT_FLOAT_EQ(saved.position.z, 340.0f);
  EXPECT_FLOAT_EQ(saved.heading, 45.0f);
  EXPECT_EQ(saved.description, "");

  // A second position saved from "Here" with a typed description.
  boat_->position = Point3F{500.0f, 3.0f, 600.0f};
  boat_->rotation = Point3F{0.0f, 90.0f, 0.0f};
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CURRENT);
  When("LocationSnapShot.tbi", [&] { action = WidgetText(SNAPSHOT_ACTION); });
  TypeWhen("LocationSnapShot.tbi", "Reed bed");
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_ACTION);
  RunLocationSnapShot();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(action, "Save");
  lines = SnapshotLines();
  ASSERT_EQ(lines.size(), 3u) << "later saves append";
  ASSERT_TRUE(ParseSnapshotLine((lines[2] + "\n").c_str(), &saved)) << lines[2];
  EXPECT_EQ(saved.description, "Reed bed") << "the prompt is selected: typing replaces it";
  EXPECT_FLOAT_EQ(saved.heading, 90.0f);

  // Browsing: the first record and "Go!"; next stops on the last, whose "Go!" puts the boat there
  // and is where the next opening starts.
  std::vector<std::string> shown;
  When("LocationSnapShot.tbi", [&] { shown.push_back(WidgetText(SNAPSHOT_ACTION)); });
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_NEXT);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_NEXT);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_NEXT);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_ACTION);
  boat_->position = Point3F{9.0f, 3.0f, 9.0f};
  RunLocationSnapShot();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(shown, std::vector<std::string>{"Go!"});
  EXPECT_FLOAT_EQ(boat_->position.x, 500.0f);
  EXPECT_FLOAT_EQ(boat_->position.z, 600.0f);
  EXPECT_FLOAT_EQ(boat_->rotation.y, 90.0f);
  EXPECT_EQ(SnapshotStartIndex, 1);
  // From there, previous and "Go!" go back to the first.
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_PREVIOUS);
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_ACTION);
  RunLocationSnapShot();
  EXPECT_TRUE(ScriptDone());
  EXPECT_FLOAT_EQ(boat_->position.x, 120.0f);
  EXPECT_FLOAT_EQ(boat_->position.z, 340.0f);
  EXPECT_FLOAT_EQ(boat_->rotation.y, 45.0f);
  EXPECT_EQ(SnapshotStartIndex, 0);
  // Another lake's records are not browsed: the current position and "Save".
  TheTripConditions.SetLake("Other", "Other");
  action.clear();
  When("LocationSnapShot.tbi", [&] { action = WidgetText(SNAPSHOT_ACTION); });
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CLOSE);
  RunLocationSnapShot();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(action, "Save");
  EXPECT_EQ(SnapshotLines().size(), 3u) << "closing saves nothing";
}

// The location snapshot's details as the player reads them: the live position headed as the current
// position, a stored one by its number.
TEST_F(ControlsModalTest, TheSnapshotHeadsTheLivePositionCurrentAndAStoredOneByItsNumber) {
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

// The keypad's '-' and '+' step through the stored snapshots as "<<" and ">>" do, once a key,
// whether or not the details list holds the keys; a stored description is shown, not edited.
TEST_F(ControlsModalTest, TheKeypadsMinusAndPlusBrowseTheSnapshotsAndAStoredDescriptionIsReadOnly) {
  SaveHere({120.0f, 3.0f, 340.0f});
  SaveHere({500.0f, 3.0f, 600.0f});
  SaveHere({700.0f, 3.0f, 800.0f});
  std::vector<std::string> headings;
  bool listHeldKeys = false;
  std::string description;
  bool readOnly = false;
  ReadHeading(headings);
  KeyWhen("LocationSnapShot.tbi", SNAPSHOT_KEY_NEXT);
  ReadHeading(headings);
  KeyWhen("LocationSnapShot.tbi", SNAPSHOT_KEY_NEXT);
  ReadHeading(headings);
  KeyWhen("LocationSnapShot.tbi", SNAPSHOT_KEY_PREVIOUS);
  ReadHeading(headings);
  // The list takes the keys on a click.
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_DETAILS);
  When("LocationSnapShot.tbi", [&] { listHeldKeys = TBGetFocusId() == SNAPSHOT_DETAILS; });
  KeyWhen("LocationSnapShot.tbi", SNAPSHOT_KEY_PREVIOUS);
  ReadHeading(headings);
  TypeWhen("LocationSnapShot.tbi", "Weeds");
  When("LocationSnapShot.tbi", [&] {
    TBIEditButton* field = TBFindEditButton(SNAPSHOT_DESCRIPTION);
    ASSERT_NE(field, nullptr);
    description = TBGetEditText(SNAPSHOT_DESCRIPTION);
    readOnly = (field->GetStyle() & TBEDIT_READONLY) != 0;
  });
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CLOSE);
  RunLocationSnapShot();
  ASSERT_TRUE(ScriptDone());
  EXPECT_TRUE(listHeldKeys);
  EXPECT_EQ(headings, (std::vector<std::string>{"\t\tSnap shot #1", "\t\tSnap shot #2", "\t\tSnap shot #3",
                                                 "\t\tSnap shot #2", "\t\tSnap shot #1"}));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(description, SNAPSHOT_NO_DESCRIPTION) << "typing leaves a stored description alone";
  // Back on the live position the box takes a description again.
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CURRENT);
  When("LocationSnapShot.tbi", [&] {
    TBIEditButton* field = TBFindEditButton(SNAPSHOT_DESCRIPTION);
    ASSERT_NE(field, nullptr);
    readOnly = (field->GetStyle() & TBEDIT_READONLY) != 0;
  });
  ClickWhen("LocationSnapShot.tbi", SNAPSHOT_CLOSE);
  RunLocationSnapShot();
  ASSERT_TRUE(ScriptDone());
  EXPECT_FALSE(readOnly);
}

}  // namespace
