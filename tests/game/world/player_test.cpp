// The current angler's settings and what their apply puts in effect; the scene's kind.
#include "game/world/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/smallscene.h"
#include "toolbox/tbsound.h"

namespace {

// A sound manager of two recorders, the effects and the music group, in place of the program's.
class PlayerSettingsTest : public ::testing::Test {
 protected:
  // The program's sound manager is swapped for this fixture's own, and two recording devices are
  // made. Each is found again by its group plus one.
  void SetUp() override {
    saved_ = TBSound::Instance;
    TBSound::Instance = &sound_;
    TBSoundRegisterRecorder();
    ASSERT_EQ(sound_.CreateDevice("Record", SOUND_GROUP_EFFECTS, 999), 1);
    ASSERT_EQ(sound_.CreateDevice("Record", SOUND_GROUP_MUSIC, 999), 1);
    effects = TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS + 1);
    music = TBSoundDeviceRecord::Find(SOUND_GROUP_MUSIC + 1);
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(music, nullptr);
    // With no current scene, ApplySettings in the sound test touches no scene. TearDown restores
    // the one before.
    savedScene_ = CurrentScene;
    CurrentScene = nullptr;
  }
  void TearDown() override {
    // The fixture's manager is closed before the earlier instance is put back.
    sound_.Close();
    TBSound::Instance = saved_;
    CurrentScene = savedScene_;
  }

  Player player;
  TBSoundDeviceRecord* effects = nullptr;
  TBSoundDeviceRecord* music = nullptr;

 private:
  TBWinXSound sound_;
  TBSound* saved_ = nullptr;
  Scene* savedScene_ = nullptr;
};

TEST_F(PlayerSettingsTest, ApplyingSetsEachGroupsVolumeStopsASilentGroupAndEnablesAnAudibleOne) {
  const struct {
    int32_t level;
    int32_t volume;
    bool stopped;
    bool enabled;
  } cases[] = {{0, 0, true, false}, {1, 20, false, true}, {3, 40, false, true}, {9, 100, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level);
    for (TBSoundDeviceRecord* device : {effects, music}) {
      // The records are emptied each case, so only this ApplySettings' calls are compared.
      device->volumes.clear();
      device->stopped.clear();
      device->enables.clear();
    }
    // The other group at the level after this one: the two are kept apart.
    player.soundVolume = c.level;
    // Music gets the mirror level. For example, effects 0 with music at the highest checks that a
    // silent group and an audible one are handled apart in one call.
    player.musicVolume = PLAYER_VOLUME_HIGHEST - c.level;
    player.ApplySettings();
    EXPECT_EQ(effects->volumes, (std::vector<std::pair<int, int>>{{SOUND_GROUP_EFFECTS, c.volume}}));
    EXPECT_EQ(effects->stopped, c.stopped ? std::vector<int>{SOUND_GROUP_EFFECTS} : std::vector<int>{});
    // The one enable recorded carries the value 1.
    EXPECT_EQ(effects->enables, c.enabled ? std::vector<int>{1} : std::vector<int>{});
    const int32_t musicLevel = PLAYER_VOLUME_HIGHEST - c.level;
    const int32_t musicVolume = musicLevel > 0 ? 10 * musicLevel + 10 : 0;
    EXPECT_EQ(music->volumes, (std::vector<std::pair<int, int>>{{SOUND_GROUP_MUSIC, musicVolume}}));
    // The music group is stopped exactly when its own level is 0.
    EXPECT_EQ(music->stopped.empty(), musicLevel != 0);
  }
}

TEST_F(PlayerSettingsTest, ApplyingGivesTheGraphicsLevelToALakeSceneOnly) {
  const struct {
    bool small;
    int32_t setting;
    int32_t detail;
  } cases[] = {{false, 4, 4}, {false, 12, LAKE_DETAIL_HIGHEST}, {false, -3, 0}, {true, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.small ? "small scene" : "lake scene") << ", setting " << c.setting);
    // The scene is held as a LakeScene in both cases. Constructing it makes it current, and it is
    // deleted at the end of each case.
    std::unique_ptr<LakeScene> scene(c.small ? new SmallScene : new LakeScene(LAKESCENE_EMPTY));
    ASSERT_EQ(CurrentScene, scene.get());
    EXPECT_EQ(scene->kind, c.small ? SCENE_SMALL : SCENE_LAKE);
    EXPECT_FALSE(scene->menuScene);
    player.graphicSetting = c.setting;
    player.ApplySettings();
    EXPECT_EQ(scene->detailLevel, c.detail);
  }
}

TEST(PlayerDefaultsTest, ANewAnglerHearsEverythingAndKeepsTheDrawnSky) {
  const Player player;
  EXPECT_EQ(player.soundVolume, PLAYER_VOLUME_HIGHEST);
  EXPECT_EQ(player.musicVolume, PLAYER_VOLUME_HIGHEST);
  EXPECT_TRUE(player.audioHelp);
  EXPECT_EQ(player.skyChoice, PLAYER_SKY_DRAWN);
  EXPECT_EQ(player.lakeChoice, 0);
  EXPECT_EQ(player.figure, 0);
  // The default water clarity of a new Lake is checked here too.
  EXPECT_EQ(Lake().waterClarity, CLARITY_CLEAR);
}

}  // namespace
