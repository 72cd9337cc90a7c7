// The game's sound: the devices and preloads of start-up, the music playlist, the strike cue,
// the exclamations, the fish splashes and the lake ambience, on recorders registered as "Direct"
// and "Stream", the test clock and the shared generator in its start state.
#include "game/world/gamesound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolbox/files_fixture.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/dummysound_fixture.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"
#include "tools/gamedata/audioset.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/soundgen/soundgen.h"

namespace {

constexpr int kStream = SOUND_GROUP_MUSIC;

class GameSoundTest : public FilesTest {
 protected:
  // Each test starts from the same state: a fixed test clock, this fixture's TBWinXSound as
  // TBSound::Instance, Screens reading its music and voice options from this fixture's fields,
  // cleared GameSounds, and the default seed for the shared generator. SetUp must run before any
  // sound set-up call.
  void SetUp() override {
    FilesTest::SetUp();
    // The test clock is set before the Toolbox clock restarts, so the restart reads the test clock
    // and not the real one.
    PlatformSetTestClock(100000);
    TBClockRestart();
    savedSound_ = TBSound::Instance;
    TBSound::Instance = &sound_;
    savedScreens_ = Screens;
    Screens.musicOn = &musicOn;
    Screens.voice = &voice;
    GameSounds.Reset();
    TBSharedRandom.DefaultSeed();
    // Both device names map to the recording factory, so SetUpSound and SetUpStreamSound build
    // recorders whose played, stopped and preloaded lists the tests inspect.
    TBSoundRegisterDevice("Direct", TBSoundDeviceRecord::Create);
    TBSoundRegisterDevice("Stream", TBSoundDeviceRecord::Create);
    // The Toolbox clock's first reading is 0, which a timer takes for not started.
    TBTimer().Elapsed(0);
    // Moving 100 ms on means no test starts a timer at the clock's first reading.
    Advance(100);
  }
  // TearDown undoes every global that SetUp or the start-up code changes, so the next test sees
  // the real devices, the real clock and an unseeded generator.
  void TearDown() override {
    // The fixture's sound closes its devices while it is still the instance, before the saved
    // instance returns.
    sound_.Close();
    TBSound::Instance = savedSound_;
    TBSoundStartUp();  // the real device types again
    Screens = savedScreens_;
    GameSounds.Reset();
    // Start-up clears TBPauseSound, sets the three button sounds and may leave frequency control
    // on, so these are put back here.
    TBPauseSound = true;
    TBSoundDeviceDirect::FrequencyControl = 0;
    std::fill(TBDefaultButtonSounds, TBDefaultButtonSounds + 4, 0);
    // These point at test locals; leaving them set would leave dangling pointers for later tests.
    ThePlayer.pole = nullptr;
    ThePlayer.boat = nullptr;
    TheLake = nullptr;
    TBSharedRandom.DefaultSeed();
    PlatformUseRealClock();
    TBClockRestart();
    FilesTest::TearDown();
  }

  // The effects recorder is found by its group and the music recorder by the stream handle. A
  // failed ASSERT here returns only from this helper, and the calling test goes on.
  void StartDevices() {
    SetUpSound();
    SetUpStreamSound();
    effects = TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS);
    music = TBSoundDeviceRecord::Find(kStream);
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(music, nullptr);
  }
  void WriteTrack(int id) {
    // A short 440 Hz tone at 22050 Hz, written as 16-bit samples into a one-channel PCM wave.
    const std::vector<uint8_t> data = soundgen::Bytes16(soundgen::Tone(440.0, 22050, 64, 1, 8000));
    char name[32];
    // For example, id 4001 gives "sx_4001.wav", the name the playlist scan finds by its id.
    std::snprintf(name, sizeof name, "sx_%d.wav", id);
    WriteBytes(name, soundgen::WavePcm(1, 22050, 16, data));
  }
  // Moves the test clock in steps the Toolbox clock keeps (it drops a gap above 500 ms).
  static void Advance(uint32_t ms) {
    // The clock moves in steps of at most 100 ms, and each step is read, so no gap is dropped. For
    // example, Advance(250) moves 100, 100 and 50.
    while (ms > 0) {
      const uint32_t step = std::min<uint32_t>(ms, 100);
      PlatformAdvanceTestClock(step);
      TBClockLastTime();
      TBTimer reader;
      reader.Elapsed(0);
      ms -= step;
    }
  }
  // Gives the handles in play order, so a sequence of plays can be compared with one vector.
  static std::vector<int> Handles(const std::vector<TBSoundPlayRecord>& plays) {
    std::vector<int> out;
    for (const TBSoundPlayRecord& p : plays) out.push_back(p.handle);
    return out;
  }

  // Screens points at these two fields, so a test turns the music option off or picks a voice by
  // writing them.
  bool musicOn = true;
  int32_t voice = 0;
  // Both stay null until StartDevices runs.
  TBSoundDeviceRecord* effects = nullptr;
  TBSoundDeviceRecord* music = nullptr;
  TBWinXSound sound_;

 private:
  // These keep the globals that SetUp replaces, and TearDown restores them.
  TBSound* savedSound_ = nullptr;
  ScreensImports savedScreens_{};
};

TEST_F(GameSoundTest, StartUpMakesTheDevicesSetsTheButtonSoundsAndPreloadsTheTableThenThePitchedThree) {
  TBPauseSound = true;
  StartDevices();
  EXPECT_FALSE(TBPauseSound) << "the window no longer pauses sounds on activation";
  // With first 3000 and count 999, the lookup of 3999 (first + count) still finds the effects
  // device, so its range includes both ends.
  EXPECT_EQ(effects->first, 3000u);
  EXPECT_EQ(effects->count, 999u);
  EXPECT_EQ(music->first, 4000u);
  EXPECT_EQ(sound_.FindDevice(3999), effects) << "both ends of a range are the device's";
  EXPECT_EQ(TBDefaultButtonSounds[1], 3001);
  EXPECT_EQ(TBDefaultButtonSounds[2], 3002);
  EXPECT_EQ(TBDefaultButtonSounds[3], 3003);
  std::vector<int> expected(std::begin(kPreloadedSounds), std::end(kPreloadedSounds));
  expected.insert(expected.end(), std::begin(kPitchedSounds), std::end(kPitchedSounds));
  // The table and the pitched three fill indexes 0 to 43, so the exclamations come at 44 and 45.
  ASSERT_EQ(effects->preloaded.size(), expected.size() + 2) << "the table, the pitched three, two exclamations";
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), effects->preloaded.begin()));
  EXPECT_EQ(effects->preloaded[44], GameSounds.exclamations[EXCLAIM_STRIKE].id);
  EXPECT_EQ(effects->preloaded[45], GameSounds.exclamations[EXCLAIM_LOST_FISH].id);
  // Start-up preloads both exclamations, so neither is left waiting to load.
  EXPECT_FALSE(GameSounds.exclamations[0].pending);
  EXPECT_FALSE(GameSounds.exclamations[1].pending);
  EXPECT_EQ(TBSoundDeviceDirect::FrequencyControl, 0) << "pitch control is on only for the three";
}

// A factory that notes the frequency-control switch at each preload.
std::vector<int>* gPitchSwitchAtPreload = nullptr;
class PitchNotingDevice : public TBSoundDevice {
 public:
  // Records the frequency-control switch each time a sound is preloaded, in preload order.
  int Preload(int handle) override {
    (void)handle;
    gPitchSwitchAtPreload->push_back(TBSoundDeviceDirect::FrequencyControl);
    return 1;
  }
  // The factory keeps no pointer to the device, so the device unlinks and frees itself here.
  void Close() override {
    Unlink();
    delete this;
  }
};

TEST_F(GameSoundTest, OnlyThePitchedThreeArePreloadedWithFrequencyControl) {
  std::vector<int> switches;
  gPitchSwitchAtPreload = &switches;
  TBSoundRegisterDevice("Direct", [](uint32_t first, uint32_t count) {
    auto* device = new PitchNotingDevice;
    device->first = first;
    device->count = count;
    return 1;
  });
  SetUpSound();
  // Cleared right after start-up, so no later preload writes into the local vector once it is
  // gone.
  gPitchSwitchAtPreload = nullptr;
  ASSERT_EQ(switches.size(), 46u);
  // Indexes 41 to 43 are the pitched three, after the 41-entry table. The switch is off again for
  // the two exclamations at 44 and 45.
  for (size_t i = 0; i < switches.size(); ++i) EXPECT_EQ(switches[i], i >= 41 && i < 44 ? 1 : 0) << "preload " << i;
}

TEST_F(GameSoundTest, WithNoTrackFilesThePlaylistHoldsTheFightMusicAloneAndNothingPlays) {
  StartDevices();
  // Five frames with only the fight music listed and no fight: nothing is started.
  for (int frame = 0; frame < 5; ++frame) UpdateMusic();
  ASSERT_EQ(GameSounds.playlist.count, 1);
  EXPECT_EQ(GameSounds.playlist[0], 4100);
  EXPECT_TRUE(music->played.empty());
}

TEST_F(GameSoundTest, ThePlaylistIsTheFightMusicThenTheTracksFoundInOrderAndATrackPlaysOnce) {
  // The files are written out of order. The playlist below comes back sorted, so the scan goes by
  // id and not by write order.
  WriteTrack(4003);
  WriteTrack(4001);
  StartDevices();
  UpdateMusic();
  ASSERT_EQ(GameSounds.playlist.count, 3);
  EXPECT_EQ(GameSounds.playlist[0], 4100);
  EXPECT_EQ(GameSounds.playlist[1], 4001);
  EXPECT_EQ(GameSounds.playlist[2], 4003);
  ASSERT_EQ(music->played.size(), 1u);
  EXPECT_NE(music->played[0].handle, 4100) << "no fight: a track";
  EXPECT_EQ(music->played[0].flags, TBSOUND_ONCE);
  EXPECT_EQ(music->played[0].volume, -1);
  // The track ends: the next in the list, wrapping to 1.
  const int first = GameSounds.track;
  sound_.Stop(kStream);
  UpdateMusic();
  ASSERT_EQ(music->played.size(), 2u);
  EXPECT_EQ(GameSounds.track, first == 2 ? 1 : 2);
}

TEST_F(GameSoundTest, TurningTheMusicOffStopsTheStreamWithinOneFrame) {
  WriteTrack(4001);
  StartDevices();
  UpdateMusic();
  ASSERT_TRUE(sound_.IsPlaying(kStream));
  // The option is read each frame, so the next UpdateMusic stops the stream.
  musicOn = false;
  UpdateMusic();
  EXPECT_FALSE(sound_.IsPlaying(kStream));
  UpdateMusic();
  EXPECT_EQ(music->played.size(), 1u) << "nothing starts while the option is off";
}

TEST_F(GameSoundTest, AFightStopsTheTrackPlaysTheFightMusicAndItStopsWhenTheFightEnds) {
  WriteTrack(4001);
  WriteTrack(4002);
  StartDevices();
  UpdateMusic();
  const int track = music->played.back().handle;
  ASSERT_NE(track, 4100);
  Pole pole;
  Fish fish;
  ThePlayer.pole = &pole;
  pole.hookedFish = &fish;
  // Cleared so that only the stops caused by the hook are counted.
  music->stopped.clear();
  UpdateMusic();
  EXPECT_EQ(music->stopped, std::vector<int>{kStream});
  EXPECT_EQ(music->played.back().handle, 4100);
  // Index 0 is the fight music's slot in the playlist.
  EXPECT_EQ(GameSounds.track, 0);
  UpdateMusic();
  EXPECT_EQ(music->stopped.size(), 1u) << "the fight music goes on";
  // When the fish is released, the stream stops a second time and a track starts again.
  pole.hookedFish = nullptr;
  UpdateMusic();
  EXPECT_EQ(music->stopped.size(), 2u);
  EXPECT_NE(music->played.back().handle, 4100);
  EXPECT_TRUE(sound_.IsPlaying(music->played.back().handle));
}

TEST_F(GameSoundTest, AThousandSeededPicksNeverRepeatAnIndexNeverGiveLostFishFiveAndStayInTheirRanges) {
  StartDevices();
  const struct {
    int32_t voice;
    int strikeBase, strikeCount, lostBase, lostCount;
  } cases[] = {{0, 3200, 9, 3220, 7}, {1, 3250, 8, 3270, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "voice " << c.voice);
    voice = c.voice;
    // Each voice starts from cleared state, so the first comparison is against a fresh lastIndex.
    GameSounds.Reset();
    ResetExclamations();
    int lastStrike = GameSounds.exclamations[0].lastIndex;
    int lastLost = GameSounds.exclamations[1].lastIndex;
    std::set<int> lostSeen;
    for (int i = 0; i < 1000; ++i) {
      PlayExclamation(EXCLAIM_STRIKE);
      PickExclamations();
      PlayExclamation(EXCLAIM_LOST_FISH);
      const auto& strike = GameSounds.exclamations[0];
      const auto& lost = GameSounds.exclamations[1];
      ASSERT_NE(strike.lastIndex, lastStrike) << "pick " << i;
      ASSERT_NE(lost.lastIndex, lastLost) << "pick " << i;
      ASSERT_NE(lost.lastIndex, 5) << "pick " << i;
      ASSERT_GE(strike.id, c.strikeBase);
      ASSERT_LT(strike.id, c.strikeBase + c.strikeCount);
      ASSERT_GE(lost.id, c.lostBase);
      ASSERT_LT(lost.id, c.lostBase + c.lostCount);
      lastStrike = strike.lastIndex;
      lastLost = lost.lastIndex;
      lostSeen.insert(lost.lastIndex);
    }
    // For voice 0 this is 7 - 1 = 6 distinct indexes, and for voice 1 it is 9.
    EXPECT_EQ(static_cast<int>(lostSeen.size()), c.lostCount - 1) << "every lost-fish index but 5 comes up";
  }
}

TEST_F(GameSoundTest, AnExclamationPlaysOnlyWhenTheLastExclusiveSoundHasEnded) {
  StartDevices();
  // A nonzero result means the sound started. A refused sound returns 0 and is not recorded in
  // played.
  EXPECT_NE(PlayExclusive(3201, 0, 0, 0, -1, 0), 0);
  EXPECT_EQ(PlayExclusive(3202, 0, 0, 0, -1, 0), 0) << "3201 still plays";
  sound_.Stop(3201);
  EXPECT_NE(PlayExclusive(3202, 0, 0, 0, -1, 0), 0);
  EXPECT_EQ(Handles(effects->played), (std::vector<int>{3201, 3202}));
}

TEST_F(GameSoundTest, TheStrikeCueStopsTheStreamAndLoopsOnItUntilTheFightEnds) {
  WriteTrack(4001);
  StartDevices();
  // The cue maps to the music device, so starting it must stop whatever that device is streaming.
  ASSERT_EQ(sound_.FindDevice(SOUND_STRIKE_CUE), sound_.FindDevice(kStream)) << "the cue is the stream's";
  UpdateMusic();
  Pole pole;
  Fish fish;
  ThePlayer.pole = &pole;
  pole.hookedFish = &fish;
  UpdateMusic();
  ASSERT_TRUE(sound_.IsPlaying(SOUND_FIGHT_MUSIC));
  music->stopped.clear();

  EXPECT_TRUE(PlayStrikeCue());
  EXPECT_EQ(music->stopped, std::vector<int>{kStream});
  EXPECT_FALSE(sound_.IsPlaying(SOUND_FIGHT_MUSIC));
  ASSERT_TRUE(sound_.IsPlaying(SOUND_STRIKE_CUE));
  // The cue is started looping and once, so it runs until something stops it.
  EXPECT_EQ(music->played.back().flags, TBSOUND_LOOP | TBSOUND_ONCE);
  const size_t plays = music->played.size();
  // A second call returns true without a new play, as the unchanged play count below shows.
  EXPECT_TRUE(PlayStrikeCue()) << "already playing";
  UpdateMusic();
  EXPECT_EQ(music->played.size(), plays) << "the cue plays on through the fight";
  EXPECT_EQ(music->stopped.size(), 1u);

  // When the fight ends, the music step stops the cue and goes back to the playlist's track.
  pole.hookedFish = nullptr;
  UpdateMusic();
  EXPECT_FALSE(sound_.IsPlaying(SOUND_STRIKE_CUE)) << "the fight's end stops it";
  EXPECT_EQ(music->played.back().handle, 4001);

  pole.hookedFish = &fish;
  // With the music option off, the cue is refused even while a fish is hooked.
  musicOn = false;
  UpdateMusic();
  EXPECT_FALSE(PlayStrikeCue());
  EXPECT_FALSE(sound_.IsPlaying(SOUND_STRIKE_CUE));
}

TEST_F(GameSoundTest, AFishSplashIsAJumpOrOneInThreeTheCommonSplashElseBySize) {
  StartDevices();
  const struct {
    float size;
    bool jumping;
    // With the default seed, the first 60 draws contain both allowed ids. Size 1 gives 3116, sizes
    // 2.75 and 5.9 give 3117, and sizes 6 and 12 give 3118, each alongside the common 3115.
    std::set<int> allowed;
  } cases[] = {{1.0f, true, {3110, 3111}},   {1.0f, false, {3115, 3116}}, {2.75f, false, {3115, 3117}},
               {5.9f, false, {3115, 3117}},  {6.0f, false, {3115, 3118}}, {12.0f, false, {3115, 3118}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << (c.jumping ? " jumping" : ""));
    effects->played.clear();
    for (int i = 0; i < 60; ++i) EXPECT_NE(PlayFishSound(c.size, c.jumping), 0);
    const std::vector<int> ids = Handles(effects->played);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), c.allowed) << "both come up in 60 draws";
  }
  effects->stopped.clear();
  StopFishSounds();
  // Stop calls reach the device in this order, with the common splash last.
  EXPECT_EQ(effects->stopped, (std::vector<int>{3110, 3111, 3116, 3117, 3118, 3115}));
}

// The lake ambience with a boat on a lake, a lake scene whose camera the tests place.
class AmbienceTest : public GameSoundTest {
 protected:
  // The water level is 1 and the camera is at 5, so the camera starts above the water. The scene
  // uses the camera that each test places.
  void SetUp() override {
    GameSoundTest::SetUp();
    scene = std::make_unique<LakeScene>(false);
    scene->camera = &camera;
    TheLake = &lake;
    ThePlayer.boat = &boat;
    lake.waterLevel = 1.0f;
    camera.position.y = 5.0f;
  }
  void TearDown() override {
    if (scene) scene->camera = nullptr;
    scene.reset();
    GameSoundTest::TearDown();
  }
  // Ambient ids fill 3800 to 3868. Shore sounds start at 3800 and lake sounds at 3850.
  std::vector<int> AmbientPlays() const {
    std::vector<int> ids;
    for (const TBSoundPlayRecord& p : effects->played)
      if (p.handle >= 3800 && p.handle <= 3868) ids.push_back(p.handle);
    return ids;
  }

  std::unique_ptr<LakeScene> scene;
  Camera camera{0, 0, 0, false};
  Lake lake;
  Boat boat;
};

TEST_F(AmbienceTest, TheFirstStepAndEachSurfacingWaitZeroToSevenSecondsBeforeAPair) {
  StartDevices();
  std::set<uint32_t> waits;
  for (int round = 0; round < 40; ++round) {
    // Each round goes under and comes back up, because surfacing is what sets a new wait.
    camera.position.y = 0.5f;
    UpdateAmbientSounds();
    camera.position.y = 1.0f;
    UpdateAmbientSounds();
    ASSERT_TRUE(GameSounds.underWater) << "at the water level the camera is under the water";
    camera.position.y = 5.0f;
    effects->played.clear();
    UpdateAmbientSounds();
    const uint32_t wait = GameSounds.ambientWait;
    // Waits come in whole seconds, so a wait is either 0 or at least 1000, and the check at 200
    // only tells 0 apart from the rest.
    ASSERT_EQ(wait % 1000, 0u);
    ASSERT_LE(wait, 7000u);
    waits.insert(wait);
    EXPECT_TRUE(AmbientPlays().empty());
    if (wait >= 200) {
      Advance(wait - 100);
      UpdateAmbientSounds();
      EXPECT_TRUE(AmbientPlays().empty()) << "100 ms before the wait ends";
    }
    Advance(wait >= 200 ? 100 : wait);
    UpdateAmbientSounds();
    EXPECT_FALSE(AmbientPlays().empty()) << "once the wait of " << wait << " ms has passed";
  }
  // Forty rounds show at least 6 of the 8 possible waits, from 0 to 7 s.
  EXPECT_GE(waits.size(), 6u) << "the waits spread over 0 to 7 s";
}

TEST_F(AmbienceTest, UnderTheWaterNoAmbientSoundStarts) {
  StartDevices();
  camera.position.y = -2.0f;
  // 100 frames of 100 ms give 10 s, longer than the 7 s longest wait, and still nothing starts.
  for (int i = 0; i < 100; ++i) {
    Advance(100);
    UpdateAmbientSounds();
  }
  EXPECT_TRUE(AmbientPlays().empty());
}

TEST_F(AmbienceTest, APairThatDoesNotStartIsRetriedAfterAHundredMilliseconds) {
  // No effects device: nothing starts.
  GameSounds.underWater = false;
  // No device exists yet, so the pair fails and the retry wait of 100 ms is set.
  UpdateAmbientSounds();
  EXPECT_EQ(GameSounds.ambientWait, 100u);
  StartDevices();
  // 50 ms falls short of the retry wait, and the second 50 ms completes it.
  Advance(50);
  UpdateAmbientSounds();
  EXPECT_TRUE(AmbientPlays().empty());
  Advance(50);
  UpdateAmbientSounds();
  const std::vector<int> ids = AmbientPlays();
  ASSERT_EQ(ids.size(), 1u) << "the first of the new pair starts";
  // Once the first sound of the pair has started, the next wait is set to at least 5 s and under
  // 35 s.
  EXPECT_GE(GameSounds.ambientWait, 5000u);
  EXPECT_LT(GameSounds.ambientWait, 35000u);
}

// An effects device that refuses every play and notes what it was asked.
std::vector<int>* gRefusedPlays = nullptr;
class RefusingDevice : public TBSoundDevice {
 public:
  // Refuses by returning 0 and records each handle it was asked for, so both tries of a pair can
  // be checked.
  int Play(int handle, unsigned, int, int, int, int) override {
    gRefusedPlays->push_back(handle);
    return 0;
  }
  void Close() override {
    Unlink();
    delete this;
  }
};

TEST_F(AmbienceTest, ThePairIsAShorePairOrALakePairTwoApartAndBothAreTriedBeforeTheRetry) {
  std::vector<int> asked;
  gRefusedPlays = &asked;
  TBSoundRegisterDevice("Direct", [](uint32_t first, uint32_t count) {
    auto* device = new RefusingDevice;
    device->first = first;
    device->count = count;
    return 1;
  });
  SetUpSound();
  std::set<int> shore, lakeIds;
  // Each round clears the wait and sets the camera above the water, so a single update tries a
  // pair. Both tries are refused, which sets the 100 ms retry.
  for (int i = 0; i < 300; ++i) {
    GameSounds.underWater = false;
    GameSounds.ambientWait = 0;
    asked.clear();
    UpdateAmbientSounds();
    ASSERT_EQ(asked.size(), 2u) << "round " << i;
    EXPECT_EQ(GameSounds.ambientWait, 100u);
    const int first = asked[0];
    if (first < 3850) {
      ASSERT_GE(first, 3800);
      ASSERT_LE(first, 3804);
      // The second sound is two steps on within the shore set of 5, wrapping round. For example,
      // 3804 gives 3800 + (4 + 2) % 5 = 3801.
      EXPECT_EQ(asked[1], 3800 + (first - 3800 + 2) % 5);
      shore.insert(first);
    } else {
      ASSERT_LE(first, 3868);
      // Within the lake set of 19: for example, 3868 gives 3850 + (18 + 2) % 19 = 3851.
      EXPECT_EQ(asked[1], 3850 + (first - 3850 + 2) % 19);
      lakeIds.insert(first);
    }
  }
  gRefusedPlays = nullptr;
  EXPECT_EQ(shore.size(), 5u);
  EXPECT_EQ(lakeIds.size(), 19u);
}

// Water depth fields around the angler at the origin with heading 0: here, and 100 away at
// h - 180 (d1, +x), h (d2, -x), h - 90 (d3, +z) and h - 270 (d4, -z).
struct DepthField {
  float here, d1, d2, d3, d4;
};
DepthField gField;
// AmbientVolumeAndPan receives this function, so the depths it reads come from gField. Any point
// that is neither at the origin nor past 50 on x or z gets d4.
float FieldDepth(float x, float z) {
  if (std::fabs(x) < 1.0f && std::fabs(z) < 1.0f) return gField.here;
  if (x < -50.0f) return gField.d2;  // x - 100 cos(0)
  if (x > 50.0f) return gField.d1;   // x - 100 cos(-180)
  if (z > 50.0f) return gField.d3;   // z - 100 sin(-90)
  return gField.d4;                  // z - 100 sin(-270)
}

TEST_F(GameSoundTest, VolumeAndPanFollowTheDepthsAroundTheAngler) {
  const struct {
    DepthField field;
    int branch;  // 0 ahead/behind, 1 ahead shallower, 2 side with d3 >= d4, 3 the other side
  } cases[] = {
      {{80, 2, 10, 30, 30}, 0},  // behind shallowest: pan -25..24, volume kept
      {{80, 10, 2, 30, 30}, 1},  // ahead shallowest: the volume drops to 50..99 %
      {{20, 30, 30, 10, 5}, 3},  // sides shallower, d3 >= d4: pan to +
      {{20, 30, 30, 5, 10}, 2},  // d3 < d4: pan to -
      {{0, 5, 5, 5, 5}, 3},      // all equal: the side branch, +
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case branch " << c.branch << " d1..d4 " << c.field.d1 << " " << c.field.d2
                                    << " " << c.field.d3 << " " << c.field.d4);
    gField = c.field;
    // The copy is taken before the call, so it replays the same draws in the same order and the
    // expected numbers match exactly.
    TBRandomAdditive twin = TBSharedRandom;
    const AmbientMix mix = AmbientVolumeAndPan(0.0f, 0.0f, 0.0f, FieldDepth);
    // Volume is min(100, draw + max(0, 60 - here) + 10). With here = 80 it comes to draw + 10.
    // With here = 20 it comes to draw + 50. With here = 0 it reaches the cap sooner.
    int volume = static_cast<int>(std::min(
        100.0f, static_cast<float>(twin.Random(40)) + std::max(0.0f, 60.0f - c.field.here) + 10.0f));
    int pan = 0;
    switch (c.branch) {
      case 0: pan = static_cast<int>(twin.Random(50)) - 25; break;
      case 1:
        pan = static_cast<int>(twin.Random(50)) - 25;
        // The volume is scaled by the draw plus 50 percent. For example, 60 at a draw of 0 gives
        // 60 * 50 * 0.01 = 30.
        volume = static_cast<int>(static_cast<float>(volume) * static_cast<float>(twin.Random(50) + 50) * 0.01f);
        break;
      case 2:
      case 3: {
        const int a = static_cast<int>(twin.Random(75));
        const int b = static_cast<int>(twin.Random(75));
        // Two draws are summed and then signed by the side: + when d3 >= d4, and - otherwise. The
        // constant 22 is taken off in both cases.
        pan = (c.branch == 3 ? 1 : -1) * (a + b) - 22;
        break;
      }
    }
    EXPECT_EQ(mix.volume, volume);
    EXPECT_EQ(mix.pan, pan);
    EXPECT_LE(mix.volume, 100);
  }
}

TEST_F(AmbienceTest, TheRainLoopPlaysWithRainAndStopsWithout) {
  StartDevices();
  GameSounds.underWater = false;
  lake.weather = WEATHER_RAIN;
  // A second update under rain must not start the loop again.
  UpdateAmbientSounds();
  UpdateAmbientSounds();
  std::vector<TBSoundPlayRecord> rain;
  for (const TBSoundPlayRecord& p : effects->played)
    if (p.handle == SOUND_RAIN) rain.push_back(p);
  ASSERT_EQ(rain.size(), 1u) << "started once";
  EXPECT_EQ(rain[0].flags, TBSOUND_LOOP | TBSOUND_ONCE);
  EXPECT_EQ(rain[0].pan, 100);
  EXPECT_EQ(rain[0].volume, 127);
  EXPECT_TRUE(sound_.IsPlaying(SOUND_RAIN));
  // Cloudy weather stops the loop and clears the flag, so rain can start it again later.
  lake.weather = WEATHER_CLOUDY;
  UpdateAmbientSounds();
  EXPECT_FALSE(sound_.IsPlaying(SOUND_RAIN));
  EXPECT_FALSE(GameSounds.rainPlaying);
}

TEST_F(AmbienceTest, NothingHappensWithoutALakeOrABoat) {
  StartDevices();
  GameSounds.underWater = false;
  lake.weather = WEATHER_RAIN;
  // Each missing object alone blocks every sound, including the rain loop.
  ThePlayer.boat = nullptr;
  UpdateAmbientSounds();
  ThePlayer.boat = &boat;
  TheLake = nullptr;
  UpdateAmbientSounds();
  EXPECT_TRUE(effects->played.empty());
}

}  // namespace

namespace {

// The program's own devices under SDL's dummy audio driver, the data set's "Audio.tbv" and the
// lake builder's lake, loaded, on a rainy day.
class GameSoundOnTheDummyDriverTest : public DummySoundTest {
 protected:
  void SetUp() override {
    DummySoundTest::SetUp();
    // Seeded after the base SetUp, so the picks here repeat from run to run.
    TBSharedRandom.DefaultSeed();
  }
  void TearDown() override {
    // The tests point these at locals, which are gone once a test ends.
    ThePlayer.boat = nullptr;
    ThePlayer.pole = nullptr;
    TheLake = nullptr;
    DummySoundTest::TearDown();
  }
};

TEST_F(GameSoundOnTheDummyDriverTest, ARainyRunOnTheBuildersLakePlaysTheRainLoopAndAnAmbientPair) {
  std::string error;
  ASSERT_TRUE(WriteAudioSet(root, error)) << error;
  LakeBuildParams params;
  ASSERT_TRUE(BuildLakeFolder(Posix("lakes"), params, error)) << error;
  Lake lake;
  ASSERT_TRUE(lake.Load("lakes\\TestLake\\TestLake.lke"));
  lake.weather = WEATHER_RAIN;
  TheLake = &lake;
  Boat boat;
  // The boat sits on the water at the lake's start, so the ambience has depths around the angler
  // to read.
  boat.position = {lake.startLocation[0], lake.waterLevel, lake.startLocation[2]};
  ThePlayer.boat = &boat;

  SetUpSound();
  SetUpStreamSound();
  ASSERT_NE(sound_.FindDevice(3899), nullptr) << "the effects device";
  UpdateAmbientSounds();  // up from under the water: the first wait, 0 to 7 s
  // 71 steps of 100 ms give 7.1 s, past the longest first wait of 7 s.
  for (int ms = 0; ms <= 7000; ms += 100) {
    PlatformAdvanceTestClock(100);
    UpdateAmbientSounds();
  }
  EXPECT_NE(sound_.IsPlaying(SOUND_RAIN), 0) << "the rain loop";
  bool pair = false;
  // Any id from the shore set or the lake set counts.
  for (int id = 3800; id <= 3868; ++id) pair = pair || sound_.IsPlaying(id) != 0;
  EXPECT_TRUE(pair) << "an ambient sound";
  UpdateMusic();
  // The data set's tracks plus the fight music in slot 0.
  EXPECT_EQ(GameSounds.playlist.count, 1 + kAudioMusicTracks) << "the fight music and the data set's tracks";
  EXPECT_NE(sound_.IsPlaying(SOUND_GROUP_MUSIC), 0) << "the track streams";
}

TEST_F(GameSoundOnTheDummyDriverTest, TheHookSetsStrikeCueStreamsFromTheDataSetInTheFightMusicsPlace) {
  std::string error;
  ASSERT_TRUE(WriteAudioSet(root, error)) << error;
  SetUpSound();
  SetUpStreamSound();
  Pole pole;
  Fish fish;
  ThePlayer.pole = &pole;
  pole.hookedFish = &fish;
  // A hooked fish makes the music step start the fight music before the cue is tried.
  UpdateMusic();
  ASSERT_NE(sound_.IsPlaying(SOUND_FIGHT_MUSIC), 0) << "the fight music";
  EXPECT_TRUE(PlayStrikeCue());
  EXPECT_NE(sound_.IsPlaying(SOUND_STRIKE_CUE), 0) << "sx_4101.wav streams";
  EXPECT_EQ(sound_.IsPlaying(SOUND_FIGHT_MUSIC), 0);
  // In a fight, the music step leaves a playing cue alone.
  UpdateMusic();
  EXPECT_NE(sound_.IsPlaying(SOUND_STRIKE_CUE), 0) << "the music step leaves it playing";
}

}  // namespace
