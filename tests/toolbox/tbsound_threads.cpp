// The sound with its real threads: SDL's audio callback (the dummy driver), the 50 ms timer
// thread and the game thread. Built into its own small program, which ./test.sh also runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "files_fixture.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/video/movie_fixture.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvideo.h"
#include "tools/soundgen/soundgen.h"

namespace {

using Clock = std::chrono::steady_clock;

class TBSoundThreadsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    PlatformUseRealClock();
    PlatformSoundUseManualOutput(false);
    PlatformSequencerUseScripted(false);
    TBSoundStartUp();
    const auto tone = soundgen::Tone(440.0, 22050, 4410, 1, 8000);
    for (int handle = 3001; handle <= 3004; ++handle)
      WriteBytes("sx_" + std::to_string(handle) + ".wav", soundgen::WavePcm(1, 22050, 16, soundgen::Bytes16(tone)));
    const auto music = soundgen::Tone(220.0, 22050, 11025, 1, 8000);
    WriteBytes("sx_4001.wav", soundgen::WavePcm(1, 22050, 16, soundgen::Bytes16(music)));
    WriteBytes("sx_4002.wav", soundgen::WaveImaAdpcm(1, 22050, 512, music).file);
    WriteBytes("sx_4003.wav", soundgen::WaveMsAdpcm(1, 22050, 512, music).file);
    WriteBytes("sx_5001.mid", soundgen::Midi({{60, 48}, {64, 48}, {67, 96}}));
  }
  void TearDown() override {
    TBSound::Instance->Close();
    EXPECT_EQ(PlatformSoundBufferCount(), 0);
    FilesTest::TearDown();
  }

  // Where the stream voice writes next, read under the section the timer refills it under.
  static int32_t WritePosition(int channel) {
    TBSoundContext& c = TBSoundDeviceDirect::Shared;
    EnterCriticalSection(&c.section);
    const int32_t at = c.voices[channel & ~TBSOUND_CHANNEL].writePosition;
    LeaveCriticalSection(&c.section);
    return at;
  }
};

// Five seconds of plays, stops and settings from the game thread while the timer refills the
// streams and SDL's thread mixes them.
TEST_F(TBSoundThreadsTest, PlayAndStopForFiveSeconds) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
  TBSound* sound = TBSound::Instance;
  TBSoundDevice* streams = sound->FindDevice(4000);
  const auto end = Clock::now() + std::chrono::seconds(5);
  int channel = 0;
  for (unsigned i = 0; Clock::now() < end; ++i) {
    switch (i % 8) {
      case 0: sound->Play(3001 + static_cast<int>(i % 4), i % 7, 0, static_cast<int>(i % 255) - 127, -1, 0); break;
      case 1: channel = sound->Play(4001 + static_cast<int>(i % 3), i % 5, (i & 8) ? TBSOUND_LOOP : 0, 0, -1, 0); break;
      case 2: sound->SetVolume(3000, static_cast<int>(i % 101)); break;
      case 3: if (channel != 0) streams->Stop(channel); break;
      case 4: sound->SetPan(4000, static_cast<int>(i % 255) - 127); break;
      case 5: sound->IsPlaying(4000); break;
      case 6: if (i % 48 == 6) sound->Stop(TBSOUND_ALL); break;
      default: sound->Update(); std::this_thread::sleep_for(std::chrono::milliseconds(2)); break;
    }
  }
  sound->Stop(TBSOUND_ALL);
  // The timer still refills a stream after all that.
  const int looping = sound->Play(4001, 9, TBSOUND_LOOP, 0, -1, 0);
  ASSERT_NE(looping, 0);
  const int32_t first = WritePosition(looping);
  for (int i = 0; i < 300 && WritePosition(looping) == first; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(WritePosition(looping), first);
}

// A tone, a stream and a three-note song play to their ends in real time.
TEST_F(TBSoundThreadsTest, ToneStreamAndSongPlayUnderTheDummyDriver) {
  ASSERT_FALSE(PlatformSequencerSoundFont().empty()) << "the General MIDI sound font is missing";
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
  TBSound* sound = TBSound::Instance;
  ASSERT_NE(sound->Play(3001, 1, 0, 0, -1, 0), 0);
  ASSERT_NE(sound->Play(4002, 1, 0, 0, -1, 0), 0);
  ASSERT_EQ(sound->Play(5001, 1, 0, 0, -1, 0), 1);
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end && (sound->IsPlaying(3001) || sound->IsPlaying(4002) || sound->IsPlaying(5001))) {
    sound->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sound->IsPlaying(3001), 0);
  EXPECT_EQ(sound->IsPlaying(4002), 0);
  EXPECT_EQ(sound->IsPlaying(5001), 0);
}

// A buffer movie decodes its pictures on this thread while the timer's thread streams its sound
// track from the same file; both end together.
TEST_F(TBSoundThreadsTest, AMovieAndItsSoundPlayTogether) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  MovieFolder folder;
  const std::string path = folder.Write("m.avi", TestMovie(AvigenVideo::Mjpeg, 64, 48, 30, 15));
  TBBuffer target(0, 0, TBPF_8888, false);
  std::unique_ptr<TBWinXAVIBuffer> video(TBWinXAVIBuffer::Create(&target, path.c_str(), 0, 0, 0, 0, 0));
  ASSERT_NE(video, nullptr);
  const int handle = video->soundHandle;
  ASSERT_EQ(TBSound::Instance->IsPlaying(handle), 1);
  int channel = 0;
  {
    TBSoundContext& c = TBSoundDeviceDirect::Shared;
    EnterCriticalSection(&c.section);
    for (int i = 0; i < TBSOUND_VOICES; ++i)
      if (c.voices[i].sample >= 0 && c.samples[c.voices[i].sample].id == static_cast<uint32_t>(handle))
        channel = i | TBSOUND_CHANNEL;
    LeaveCriticalSection(&c.section);
  }
  ASSERT_NE(channel, 0);
  const int32_t primed = WritePosition(channel);
  bool refilled = false;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (video->IsPlaying() && Clock::now() < end) {
    video->Update();
    TBSound::Instance->Update();
    refilled = refilled || (TBSound::Instance->IsPlaying(handle) && WritePosition(channel) != primed);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_TRUE(refilled);
  EXPECT_EQ(TBSound::Instance->IsPlaying(handle), 0);
}

// The program may end with devices open and a stream playing: the manager's static destructor
// closes them, the timer thread first, without making a device on the way.
TEST_F(TBSoundThreadsTest, ExitWithDevicesOpenEndsCleanly) {
  if (std::getenv("TIDEWAKE_SOUND_EXIT_PROBE") != nullptr) {
    ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
    ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
    ASSERT_NE(TBSound::Instance->Play(4001, 1, TBSOUND_LOOP, 0, -1, 0), 0);
    ASSERT_NE(TBSound::Instance->Play(3001, 1, TBSOUND_LOOP, 0, -1, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::exit(0);
  }
  EXPECT_EQ(RunProbeInChild("TBSoundThreadsTest.ExitWithDevicesOpenEndsCleanly", "TIDEWAKE_SOUND_EXIT_PROBE", "1"), 0);
}

}  // namespace
