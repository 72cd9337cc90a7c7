// The current angler on the lake: its objects made once and deleted, the hints it plays and the
// cut-line answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishingline.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/gamesound.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "toolbox/tbsound.h"

namespace {

// A sound manager with a recorder on the effects group, in place of the program's.
class AnglerTest : public ::testing::Test {
 protected:
  // The sound manager is swapped for one whose effects group goes to a recorder, and the current
  // scene is cleared. TearDown restores both after destroying the lake objects of both the
  // fixture's player and ThePlayer.
  void SetUp() override {
    saved_ = TBSound::Instance;
    TBSound::Instance = &sound_;
    TBSoundRegisterRecorder();
    ASSERT_EQ(sound_.CreateDevice("Record", SOUND_GROUP_EFFECTS, 999), 1);
    effects = TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS + 1);
    ASSERT_NE(effects, nullptr);
    savedScene_ = CurrentScene;
    CurrentScene = nullptr;
  }
  void TearDown() override {
    player.DestroyLakeObjects();
    ThePlayer.DestroyLakeObjects();
    sound_.Close();
    TBSound::Instance = saved_;
    CurrentScene = savedScene_;
  }

  // The hint sounds played since the last take.
  std::vector<int> TakePlayed() {
    // The handles are compared below with hint sound numbers such as 3031. Clearing the list means
    // the next take sees only later plays.
    std::vector<int> handles;
    for (const TBSoundPlayRecord& r : effects->played) {
      EXPECT_EQ(r.volume, -1) << "hints play at the sound's own volume";
      handles.push_back(r.handle);
    }
    effects->played.clear();
    return handles;
  }

  Player player;
  TBSoundDeviceRecord* effects = nullptr;

 private:
  TBWinXSound sound_;
  TBSound* saved_ = nullptr;
  Scene* savedScene_ = nullptr;
};

// One player runs all four cases, which works because each event keeps its own counter. Events 1
// to 3 play on calls 1, 6 and 11. Event 0 plays only on calls 1 and 4, and its counter then stays
// at 4, while event 1's counter counts all 12 calls.
TEST_F(AnglerTest, HintsForABeginnerPlayOnTheFirstCallAndEveryFifthAfterIt) {
  player.audioHelp = true;
  player.skillLevel = 0;
  const struct {
    int32_t event;
    std::vector<int> playingCalls;  // 1-based, of 12 calls
    bool answersTrue;
    int sound;
  } cases[] = {
      {1, {1, 6, 11}, true, 3031},
      {2, {1, 6, 11}, true, 3032},
      {3, {1, 6, 11}, true, 3033},
      {0, {1, 4}, false, 3030},
  };
  for (const auto& c : cases) {
    for (int call = 1; call <= 12; ++call) {
      // A call must return true only when it plays and the case answers true. So event 0 plays a
      // sound yet still returns false.
      const bool plays = std::find(c.playingCalls.begin(), c.playingCalls.end(), call) != c.playingCalls.end();
      EXPECT_EQ(player.PlayEventHint(c.event), plays && c.answersTrue) << "event " << c.event << " call " << call;
      EXPECT_EQ(TakePlayed(), plays ? std::vector<int>{c.sound} : std::vector<int>{}) << "event " << c.event << " call " << call;
    }
  }
  EXPECT_EQ(player.hintCounters[0], 4) << "event 0 stops counting at 4";
  EXPECT_EQ(player.hintCounters[1], 12);
}

TEST_F(AnglerTest, HintsStayQuietForSkilledAnglersWithoutAudioHelpAndForUnknownEvents) {
  const struct {
    const char* name;
    bool audioHelp;
    int32_t skill;
    int32_t event;
  } cases[] = {
      {"skill 2", true, 2, 1}, {"skill 4", true, 4, 3}, {"no audio help", false, 0, 1},
      {"no audio help, event 0", false, 0, 0}, {"event 4", true, 0, 4}, {"event -1", true, 0, -1},
  };
  for (const auto& c : cases) {
    player.audioHelp = c.audioHelp;
    player.skillLevel = c.skill;
    // Each counter is set to 2 before each case, so the final check shows that none of the six
    // calls touched it. Events 4 and -1 have no hint at all.
    for (int32_t& counter : player.hintCounters) counter = 2;
    for (int call = 0; call < 6; ++call) EXPECT_FALSE(player.PlayEventHint(c.event)) << c.name;
    EXPECT_EQ(TakePlayed(), std::vector<int>{}) << c.name;
    for (int32_t counter : player.hintCounters) EXPECT_EQ(counter, 2) << c.name << ": the counters stay";
  }
}

// A fresh player starts unanswered. Answering no leaves it answered but unconfirmed, and a later
// yes replaces the no.
TEST_F(AnglerTest, TheCutLineQuestionIsUnansweredUntilAnswered) {
  EXPECT_TRUE(player.IsCutLineUnanswered());
  EXPECT_FALSE(player.IsCutLineConfirmed());
  player.AnswerCutLine(false);
  EXPECT_FALSE(player.IsCutLineUnanswered());
  EXPECT_FALSE(player.IsCutLineConfirmed());
  EXPECT_EQ(player.cutLineAnswer, CUT_LINE_NO);
  player.AnswerCutLine(true);
  EXPECT_TRUE(player.IsCutLineConfirmed());
  EXPECT_EQ(player.cutLineAnswer, CUT_LINE_YES);
}

// The lure is made by CreateLure, which gives it to the one current angler.
TEST_F(AnglerTest, TheLakeObjectsAreMadeOnceAndDeletedTogether) {
  ThePlayer.CreateLakeObjects();
  ASSERT_TRUE(ThePlayer.lakeObjectsCreated);
  ASSERT_NE(ThePlayer.boat, nullptr);
  EXPECT_NE(ThePlayer.marker, nullptr);
  EXPECT_NE(ThePlayer.fisherman, nullptr);
  EXPECT_NE(ThePlayer.pole, nullptr);
  EXPECT_NE(ThePlayer.lure, nullptr);
  EXPECT_NE(ThePlayer.line, nullptr);
  // The boat's address is kept so the second CreateLakeObjects can be shown to reuse it rather
  // than build a new one.
  Boat* boat = ThePlayer.boat;
  ThePlayer.CreateLakeObjects();
  EXPECT_EQ(ThePlayer.boat, boat) << "made once";
  // Destroying clears the created flag and every object pointer together.
  ThePlayer.DestroyLakeObjects();
  EXPECT_FALSE(ThePlayer.lakeObjectsCreated);
  EXPECT_EQ(ThePlayer.boat, nullptr);
  EXPECT_EQ(ThePlayer.marker, nullptr);
  EXPECT_EQ(ThePlayer.fisherman, nullptr);
  EXPECT_EQ(ThePlayer.pole, nullptr);
  EXPECT_EQ(ThePlayer.lure, nullptr);
  EXPECT_EQ(ThePlayer.line, nullptr);
}

TEST_F(AnglerTest, WithoutItsObjectsTheAnglerStepsNothing) {
  // Update and Render on a player with no lake objects must return without creating them, even
  // with a null render argument.
  player.Update(0.05f);  // no objects, no tables needed
  player.Render(nullptr);
  EXPECT_FALSE(player.lakeObjectsCreated);
}

}  // namespace
