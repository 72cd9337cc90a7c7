// Sound elements: the glide of volume, pan and pitch, the start delay, the active list and the
// restart of a sound that ended, on a recorder device and the test clock.
#include "game/world/soundelement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbtimer.h"

namespace {

constexpr int kMotor = 3186;

class SoundElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetTestClock(50000);
    TBClockRestart();
    saved_ = TBSound::Instance;
    TBSound::Instance = &sound_;
    TBSoundRegisterRecorder();
    ASSERT_EQ(sound_.CreateDevice("Record", 3000, 999), 1);
    device = TBSoundDeviceRecord::Find(3000);
    ASSERT_NE(device, nullptr);
    Tick(0);
    Tick(100);  // the Toolbox clock's first reading is 0, which a timer takes for not started
  }
  void TearDown() override {
    while (SoundElement::Active.count > 0) SoundElement::Active[0]->Deactivate();
    sound_.Close();
    TBSound::Instance = saved_;
    PlatformUseRealClock();
    TBClockRestart();
  }
  // The clock moves and the Toolbox clock reads it.
  static void Tick(uint32_t ms) {
    PlatformAdvanceTestClock(ms);
    TBTimer reader;
    reader.Elapsed(0);
  }
  static void Prepare(SoundElement& e, int id = kMotor) {
    e.soundId = id;
    e.playParameter = 7;
  }

  TBSoundDeviceRecord* device = nullptr;
  TBWinXSound sound_;

 private:
  TBSound* saved_ = nullptr;
};

TEST_F(SoundElementTest, EachValueMovesByElapsedOverGlideOfItsWayAndLandsOnceTheGlideHasPassed) {
  const struct {
    int16_t glide;
    uint32_t elapsed;
    int16_t from, to;
    int16_t volume;
    int32_t frequency;  // from 11025 + from to 11025 + to
  } cases[] = {
      {200, 50, 0, 100, 25, 11050},      // f = 0.25
      {200, 400, 0, 100, 100, 11125},    // f capped at 1
      {0, 16, 10, 90, 90, 11115},        // no glide time: at once
      {100, 50, 100, -100, 0, 11025},    // down
      {300, 100, 7, 8, 7, 11032},        // truncated
      {300, 100, -7, -8, -7, 11017},     // truncated toward 0: -7.33 is -7, 11017.67 is 11017
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "glide " << c.glide << " elapsed " << c.elapsed << " " << c.from << " -> "
                                    << c.to);
    SoundElement e;
    Prepare(e);
    e.glideTime = c.glide;
    e.volume = c.from;
    e.pan = c.from;
    e.targetVolume = c.to;
    e.targetPan = c.to;
    e.frequency = 11025 + c.from;
    e.targetFrequency = 11025 + c.to;
    e.Activate();  // elapsed 0: nothing moves unless the glide is 0
    if (c.glide != 0) {
      EXPECT_EQ(e.volume, c.from);
      Tick(c.elapsed);
      e.Update();
    }
    EXPECT_EQ(e.volume, c.volume);
    EXPECT_EQ(e.pan, c.volume);
    EXPECT_EQ(e.frequency, c.frequency);
    ASSERT_FALSE(device->volumes.empty());
    EXPECT_EQ(device->volumes.back(), std::make_pair(e.channel, static_cast<int>(c.volume)));
    EXPECT_EQ(device->pans.back(), std::make_pair(e.channel, static_cast<int>(c.volume)));
    EXPECT_EQ(device->frequencies.back(), std::make_pair(e.channel, c.frequency));
    e.Deactivate();
  }
}

// A device's channels count from 1: a sound on the first channel takes its changes like any other,
// and only an element that plays on no channel (0) keeps them to itself.
TEST_F(SoundElementTest, ASoundOnTheFirstChannelTakesItsVolumePanAndPitch) {
  ASSERT_EQ(sound_.CreateDevice("Record", 0, 10), 1);
  TBSoundDeviceRecord* low = TBSoundDeviceRecord::Find(0);
  ASSERT_NE(low, nullptr);
  SoundElement e;
  Prepare(e, 1);  // the recorder plays a sound on the channel of its id
  e.Play();
  ASSERT_EQ(e.channel, 1);
  e.SetVolume(80);
  e.SetPan(-20);
  e.SetFrequency(22050);
  ASSERT_FALSE(low->volumes.empty());
  ASSERT_FALSE(low->pans.empty());
  ASSERT_FALSE(low->frequencies.empty());
  EXPECT_EQ(low->volumes.back(), std::make_pair(1, 80));
  EXPECT_EQ(low->pans.back(), std::make_pair(1, -20));
  EXPECT_EQ(low->frequencies.back(), std::make_pair(1, 22050));
  // Stopped, it plays on no channel: the values are kept and nothing reaches the device.
  e.StopSound();
  const size_t sent = low->volumes.size() + low->pans.size() + low->frequencies.size();
  e.SetVolume(30);
  e.SetPan(5);
  e.SetFrequency(11025);
  EXPECT_EQ(low->volumes.size() + low->pans.size() + low->frequencies.size(), sent);
  EXPECT_EQ(e.volume, 30);
  EXPECT_EQ(e.pan, 5);
  EXPECT_EQ(e.frequency, 11025);
}

TEST_F(SoundElementTest, ADelayOf300MsWithFrames16MsApartStartsOnTheUpdateWhereTheTotalReaches300) {
  SoundElement e;
  Prepare(e);
  e.startDelay = 300;
  e.Activate();
  int total = 0;
  while (device->played.empty() && total < 1000) {
    Tick(16);
    total += 16;
    e.Update();
  }
  EXPECT_EQ(total, 304) << "the first update at or past 300 ms";
  EXPECT_EQ(e.startDelay, 0);
  ASSERT_EQ(device->played.size(), 1u);
}

TEST_F(SoundElementTest, PlayLoopsTheIdWithItsParameterPanAndFrequencyThenGivesItTheVolume) {
  SoundElement e;
  Prepare(e);
  e.volume = 40;
  e.targetVolume = 40;
  e.pan = -30;
  e.targetPan = -30;
  e.frequency = 22050;
  e.Activate();
  ASSERT_EQ(device->played.size(), 1u);
  const TBSoundPlayRecord& p = device->played[0];
  EXPECT_EQ(p.handle, kMotor);
  EXPECT_EQ(p.priority, 7u);
  EXPECT_EQ(p.flags, TBSOUND_LOOP);
  EXPECT_EQ(p.pan, -30);
  EXPECT_EQ(p.volume, -1);
  EXPECT_EQ(p.frequency, 22050);
  EXPECT_EQ(e.channel, kMotor);
  EXPECT_EQ(device->volumes, (std::vector<std::pair<int, int>>{{kMotor, 40}}));
  EXPECT_EQ(TBSoundDeviceDirect::FrequencyControl, 0);
}

TEST_F(SoundElementTest, ActivatingTwiceKeepsOneEntryInItsPlace) {
  SoundElement a, b, c;
  for (SoundElement* e : {&a, &b, &c}) {
    Prepare(*e);
    e->Activate();
  }
  a.Activate();
  b.Activate();
  ASSERT_EQ(SoundElement::Active.count, 3);
  EXPECT_EQ(SoundElement::Active[0], &a);
  EXPECT_EQ(SoundElement::Active[1], &b);
  EXPECT_EQ(SoundElement::Active[2], &c);
  b.Deactivate();
  ASSERT_EQ(SoundElement::Active.count, 2);
  EXPECT_EQ(SoundElement::Active[0], &a);
  EXPECT_EQ(SoundElement::Active[1], &c);
}

TEST_F(SoundElementTest, DeactivatingStopsTheSoundAndZeroesTheValuesButLeavesAnInactiveElementAlone) {
  SoundElement e;
  Prepare(e);
  e.volume = e.targetVolume = 50;
  e.pan = e.targetPan = 20;
  e.frequency = e.targetFrequency = 30000;
  e.Activate();
  e.startDelay = 100;
  e.Deactivate();
  EXPECT_EQ(device->stopped, std::vector<int>{kMotor});
  EXPECT_EQ(e.channel, 0);
  EXPECT_EQ(e.volume, 0);
  EXPECT_EQ(e.pan, 0);
  EXPECT_EQ(e.frequency, 0);
  EXPECT_EQ(e.startDelay, 0);
  EXPECT_FALSE(e.IsActive());

  SoundElement idle;
  Prepare(idle);
  idle.volume = 33;
  idle.Deactivate();
  EXPECT_EQ(idle.volume, 33);
  EXPECT_EQ(device->stopped.size(), 1u);
}

TEST_F(SoundElementTest, ATargetFrequencyOfZeroNeverSetsThePitch) {
  SoundElement e;
  Prepare(e);
  e.glideTime = 100;
  e.frequency = 22050;
  e.targetFrequency = 0;
  e.Activate();
  for (int i = 0; i < 20; ++i) {
    Tick(16);
    SoundElement::UpdateAll();
  }
  EXPECT_TRUE(device->frequencies.empty());
  EXPECT_EQ(e.frequency, 22050);
}

TEST_F(SoundElementTest, ASoundThatEndedStartsAgainOnTheNextUpdate) {
  SoundElement e;
  Prepare(e);
  e.Activate();
  ASSERT_EQ(device->played.size(), 1u);
  Tick(16);
  SoundElement::UpdateAll();
  EXPECT_EQ(device->played.size(), 1u) << "still playing";
  device->Stop(kMotor);  // it ends by itself
  Tick(16);
  SoundElement::UpdateAll();
  EXPECT_EQ(device->played.size(), 2u);
  EXPECT_TRUE(e.IsPlaying());
}

TEST_F(SoundElementTest, WithoutADeviceForItsIdAnElementPlaysNothingAndStillKeepsItsValues) {
  SoundElement e;
  Prepare(e, 2500);
  e.targetVolume = 60;
  e.Activate();
  Tick(16);
  e.Update();
  EXPECT_EQ(e.channel, 0);
  EXPECT_EQ(e.volume, 60);
  EXPECT_TRUE(device->played.empty());
}

}  // namespace
