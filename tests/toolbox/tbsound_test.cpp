// The sound manager and the DirectSound device, stepped by hand: the manual output moves the play
// cursors, the test clock fires the 50 ms timer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sound_fixture.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbsyswindow.h"
#include "tools/soundgen/soundgen.h"

namespace {

// 2000 bytes of 8-bit mono PCM made from seed 7, the audio of sounds 3001 to 3004.
const std::vector<uint8_t> kShort = SeededBytes(2000, 7);

// Starts the Direct device on handles 3000 to 3999 (start plus 999, both ends included) and writes
// a wave file for sounds 3001 to 3004.
class TBSoundDirectTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
    for (int handle = 3001; handle <= 3004; ++handle) WritePcm(handle, 1, 22050, 8, kShort);
  }
  // Defaults give a looping sound at priority 5 and centre pan. Volume -1 takes the device volume
  // and frequency 0 keeps the file's 22050.
  int Play(int handle, unsigned priority = 5, int flags = TBSOUND_LOOP, int pan = 0, int volume = -1,
           int frequency = 0) {
    return TBSound::Instance->Play(handle, priority, flags, pan, volume, frequency);
  }
  // Channel handles lie outside every range: the game reaches them through the device.
  static TBSoundDevice* Device() { return TBSound::Instance->FindDevice(3000); }
};

TEST_F(SoundTest, DeviceRangesIncludeBothEnds) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  // 3999 is the last handle of the Direct range, so the overlap is refused; 2000 plus 1000 reaches
  // 3000, also refused.
  EXPECT_EQ(TBSound::Instance->CreateDevice("Stream", 3999, 999), 0);
  EXPECT_EQ(TBSound::Instance->CreateDevice("Stream", 2000, 1000), 0);
  // Device names match regardless of case, and 4000 lies just past the Direct range.
  ASSERT_EQ(TBSound::Instance->CreateDevice("stream", 4000, 999), 1);
  EXPECT_EQ(TBSound::Instance->CreateDevice("Trumpet", 6000, 10), 0);
  TBSoundDevice* direct = TBSound::Instance->FindDevice(3000);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(TBSound::Instance->FindDevice(3999), direct);
  EXPECT_NE(TBSound::Instance->FindDevice(4000), direct);
  EXPECT_EQ(TBSound::Instance->FindDevice(4999), TBSound::Instance->FindDevice(4000));
  EXPECT_EQ(TBSound::Instance->FindDevice(2999), nullptr);
  EXPECT_EQ(TBSound::Instance->FindDevice(5000), nullptr);
  // Playing a device's own handle, or a handle no device covers, returns 0.
  EXPECT_EQ(TBSound::Instance->Play(3000, 9, 0, 0, -1, 0), 0);  // the device's own handle
  EXPECT_EQ(TBSound::Instance->Play(5000, 9, 0, 0, -1, 0), 0);  // no device
}

// Each Close deletes its device, newest first, and the walk still reaches every one.
TEST_F(SoundTest, CloseClosesEveryDevice) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Record", 7000, 99), 1);
  // The newest device heads the list, so Close deletes from 7000 back to 3000.
  EXPECT_EQ(TBSoundDevice::List->first, 7000u);
  TBSound::Instance->Close();
  EXPECT_EQ(TBSoundDevice::List, nullptr);
  // Closing the last DirectSound device also releases the shared DirectSound object and stops its
  // timer.
  EXPECT_EQ(TBSoundDeviceDirect::Shared.directSound, nullptr);
  EXPECT_EQ(TBSoundDeviceDirect::Shared.timer.load(), 0u);
}

TEST_F(SoundTest, DescribeNamesTheFileOrTheDevice) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
  struct Case {
    int handle;
    const char* expected;
  };
  // Sound handles give sx_<handle> with the device's extension, .mid on the MIDI device; a
  // device's own handle gives its description.
  const Case cases[] = {{3001, "sx_3001.wav"},
                        {3999, "sx_3999.wav"},
                        {3000, "DirectSound audio device"},
                        {4000, "DirectSound Streaming audio device"},
                        {4012, "sx_4012.wav"},
                        {5000, "MIDI audio device"},
                        {5007, "sx_5007.mid"}};
  for (const Case& c : cases) EXPECT_STREQ(TBSound::Instance->Describe(c.handle), c.expected) << c.handle;
  EXPECT_EQ(TBSound::Instance->Describe(9000), nullptr);
  TBSoundDeviceDirect::SetDefaultExtension(".raw");
  EXPECT_STREQ(TBSound::Instance->Describe(3001), "sx_3001.raw");
  // An extension that is too long is ignored and the previous one stays; null restores .wav.
  TBSoundDeviceDirect::SetDefaultExtension(".much-too-long");
  EXPECT_STREQ(TBSound::Instance->Describe(3001), "sx_3001.raw");
  TBSoundDeviceDirect::SetDefaultExtension(nullptr);
  EXPECT_STREQ(TBSound::Instance->Describe(3001), "sx_3001.wav");
}

TEST_F(SoundTest, ReadWaveTakesOnlyWhatItChecks) {
  const std::vector<uint8_t> pcm = soundgen::WavePcm(1, 22050, 8, SeededBytes(100, 3));
  const std::vector<uint8_t> listed = soundgen::WavePcm(1, 22050, 8, SeededBytes(100, 3), "LIST");
  std::vector<uint8_t> notRiff = pcm;
  std::memcpy(notRiff.data(), "RIFX", 4);
  WriteBytes("pcm.wav", pcm);
  WriteBytes("listed.wav", listed);
  // 40 bytes is less than the 44-byte header, so even a header-only read refuses it.
  WriteBytes("short.wav", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 40));
  WriteBytes("tiny.wav", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 12));
  WriteBytes("notriff.wav", notRiff);
  struct Case {
    const char* name;
    bool headerOnly;
    uint32_t expectedSize;  // 0: refused
  };
  const Case cases[] = {
      {"pcm.wav", false, static_cast<uint32_t>(pcm.size())},
      {"pcm.wav", true, 44},
      {"listed.wav", true, 44},  // "data" is not at 36, which only the whole read checks
      {"listed.wav", false, 0},
      {"short.wav", true, 0},
      {"tiny.wav", false, 0},
      {"notriff.wav", true, 0},
      {"missing.wav", true, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that a refused read sets the size to 0.
    uint32_t size = 99;
    uint8_t* block = TBSound::Instance->ReadWave(c.name, c.headerOnly, &size);
    EXPECT_EQ(block != nullptr, c.expectedSize != 0) << c.name << " " << c.headerOnly;
    EXPECT_EQ(size, c.expectedSize) << c.name << " " << c.headerOnly;
    if (block != nullptr) {
      EXPECT_EQ(std::memcmp(block, "RIFF", 4), 0);
    }
    // A returned block is owned by the caller and freed with free.
    std::free(block);
  }
}

// The PCM a compressed track decodes into, from any header a file gives (a movie's sound header
// of 55968 channels of 39339 bits once overflowed the sums): 16 bits below 8, the block and rate
// from the channels and bits, kept to their fields' widths.
TEST(TBSoundDecodedFormatTest, ThePcmFormatFollowsAnyHeaderWithoutOverflow) {
  struct Case {
    WORD channels, bits;
    DWORD rate;
    WORD block, outBits;
    DWORD perSecond;
  };
  const Case cases[] = {
      {2, 4, 22050, 4, 16, 88200},
      {1, 8, 11025, 1, 8, 11025},
      {55968, 39339, 0xFFFFFFFF, static_cast<WORD>(55968ull * 39339 / 8),
       39339, static_cast<DWORD>(0xFFFFFFFFull * 55968 * 39339 / 8)},
  };
  for (const Case& c : cases) {
    // Zeroed first, so only the four fields set below reach the conversion.
    WAVEFORMATEX source{};
    source.wFormatTag = WAVE_FORMAT_ADPCM;
    source.nChannels = c.channels;
    source.wBitsPerSample = c.bits;
    source.nSamplesPerSec = c.rate;
    const WAVEFORMATEX pcm = TBSoundDecodedFormat(source);
    EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM) << c.channels;
    EXPECT_EQ(pcm.wBitsPerSample, c.outBits) << c.channels;
    EXPECT_EQ(pcm.nBlockAlign, c.block) << c.channels;
    EXPECT_EQ(pcm.nAvgBytesPerSec, c.perSecond) << c.channels;
  }
}

TEST_F(TBSoundDirectTest, VolumePanAndFrequencyMapping) {
  // Turns frequency control on; the frequency expectations here depend on it.
  TBSoundDeviceDirect::FrequencyControl = 1;
  struct Case {
    int deviceVolume, volume, pan, frequency;
    int expectedVolume, expectedPan;
    DWORD expectedFrequency;
  };
  // Volume 100 maps to 0 and 50 to -2000. Volume -1 on a device at 50 gives -2000, so the device
  // volume joins in. Pan 127 maps to 10000, 126 to 1984 and 1 to 15, mirrored for negatives.
  // Frequencies are held to 100 and 100000, with 0 keeping 22050.
  const Case cases[] = {
      {100, 5, 0, 0, -6000, 0, 22050},     {100, -1, 127, 0, 0, 10000, 22050},
      {100, 100, 126, 50, 0, 1984, 100},   {100, 50, -127, 200000, -2000, -10000, 100000},
      {50, -1, -126, 11025, -2000, -1984, 11025}, {50, 60, 1, 0, -3600, 15, 22050},
  };
  for (const Case& c : cases) {
    TBSound::Instance->SetVolume(3000, c.deviceVolume);
    const int channel = Play(3001, 5, TBSOUND_LOOP, c.pan, c.volume, c.frequency);
    ASSERT_NE(channel, 0) << c.volume;
    EXPECT_EQ(VolumeOf(channel), c.expectedVolume) << c.deviceVolume << " " << c.volume;
    EXPECT_EQ(PanOf(channel), c.expectedPan) << c.pan;
    EXPECT_EQ(FrequencyOf(channel), c.expectedFrequency) << c.frequency;
    Device()->Stop(channel);
  }
  TBSound::Instance->SetVolume(3000, 100);
  // Volume 4 falls below the lowest mapped level, so the sound is not started at all.
  EXPECT_EQ(Play(3001, 5, 0, 0, 4), 0);  // 61 dB down: not started
  EXPECT_EQ(TBSound::Instance->SetPan(3001, 127), 10000);
  EXPECT_EQ(TBSound::Instance->SetFrequency(3001, 50), 100);
}

TEST_F(TBSoundDirectTest, DeviceVolumeReachesItsPlayingVoices) {
  const int a = Play(3001), b = Play(3002);
  // Setting the device volume returns the previous value, 100, and applies 40 (-2700) to every
  // voice playing on it.
  EXPECT_EQ(TBSound::Instance->SetVolume(3000, 40), 100);
  EXPECT_EQ(VolumeOf(a), -2700);
  EXPECT_EQ(VolumeOf(b), -2700);
  // 250 behaves as 100, giving 0 on the voices.
  EXPECT_EQ(TBSound::Instance->SetVolume(3000, 250), 40);
  EXPECT_EQ(VolumeOf(a), 0);
  // A sound handle's volume reaches only that sound's voice.
  EXPECT_EQ(TBSound::Instance->SetVolume(3002, 50), 0);
  EXPECT_EQ(VolumeOf(b), -2000);
  EXPECT_EQ(VolumeOf(a), 0);
}

// Two voices of one sound: a channel handle changes its own voice only.
TEST_F(TBSoundDirectTest, AChannelHandleReachesOnlyItsOwnVoice) {
  TBSoundDeviceDirect::FrequencyControl = 1;
  const int a = Play(3001), b = Play(3001);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_NE(a, b);
  // Both voices play 3001, so only a channel handle can set one without the other.
  Device()->SetVolume(b, 50);
  EXPECT_EQ(VolumeOf(b), -2000);
  EXPECT_EQ(VolumeOf(a), 0);
  Device()->SetPan(a, 127);
  EXPECT_EQ(PanOf(a), 10000);
  EXPECT_EQ(PanOf(b), 0);
  Device()->SetFrequency(b, 11025);
  EXPECT_EQ(FrequencyOf(b), 11025u);
  EXPECT_EQ(FrequencyOf(a), 22050u);
}

TEST_F(TBSoundDirectTest, SeventeenthSoundOfEqualPriorityTakesTheLastVoice) {
  // The 16 voices fill in order, and each Play returns its voice number with TBSOUND_CHANNEL set.
  for (int i = 0; i < TBSOUND_VOICES; ++i) ASSERT_EQ(Play(3001 + i % 3), i | TBSOUND_CHANNEL);
  // With every voice busy, TBSOUND_NO_STEAL refuses rather than taking a voice.
  EXPECT_EQ(Play(3004, 5, TBSOUND_LOOP | TBSOUND_NO_STEAL), 0);
  EXPECT_EQ(Play(3004, 4), 0);  // every voice plays something more important
  EXPECT_EQ(Device()->IsPlaying(15 | TBSOUND_CHANNEL), 3001);
  // Equal priority may take a voice, and the last one, 15, is chosen.
  EXPECT_EQ(Play(3004, 5), 15 | TBSOUND_CHANNEL);
  EXPECT_EQ(Device()->IsPlaying(15 | TBSOUND_CHANNEL), 3004);
  EXPECT_EQ(PlatformSoundPlayingCount(), TBSOUND_VOICES);
  // A higher priority takes the lowest voice, the later one on ties.
  EXPECT_EQ(Play(3002, 9), 15 | TBSOUND_CHANNEL);
}

TEST_F(TBSoundDirectTest, StopOfAHandleStopsItsFirstVoiceAndAChannelItsOwn) {
  const int first = Play(3001), second = Play(3001), third = Play(3002), fourth = Play(3003);
  // A sound handle stops only its first voice; the second voice keeps 3001 playing.
  TBSound::Instance->Stop(3001);
  EXPECT_EQ(Device()->IsPlaying(first), 0);
  EXPECT_EQ(Device()->IsPlaying(second), 3001);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3001), 1);
  Device()->Stop(fourth);
  EXPECT_EQ(Device()->IsPlaying(fourth), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3003), 0);
  // A device handle reports whether anything plays on that device.
  EXPECT_EQ(TBSound::Instance->IsPlaying(3000), 1);
  TBSound::Instance->Stop(TBSOUND_ALL);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3000), 0);
  EXPECT_EQ(Device()->IsPlaying(third), 0);
  EXPECT_EQ(PlatformSoundPlayingCount(), 0);
  // The cache entry goes once its last voice stops.
  EXPECT_EQ(Entry(3001), nullptr);  // the last reference went with the last voice
}

TEST_F(TBSoundDirectTest, FlagsOnceAndLoaded) {
  ASSERT_NE(Play(3001, 5, TBSOUND_LOOP | TBSOUND_ONCE), 0);
  // TBSOUND_ONCE refuses a second play while the first still sounds.
  EXPECT_EQ(Play(3001, 5, TBSOUND_LOOP | TBSOUND_ONCE), 0);
  // TBSOUND_LOADED plays only a sound already in the cache, so it works only after Preload.
  EXPECT_EQ(Play(3002, 5, TBSOUND_LOADED), 0);
  ASSERT_EQ(TBSound::Instance->Preload(3002), 1);
  EXPECT_NE(Play(3002, 5, TBSOUND_LOADED), 0);
  // The preload and the playing voice each hold a reference.
  EXPECT_EQ(Entry(3002)->references, 2);
  TBSound::Instance->Stop(3002);
  EXPECT_EQ(Entry(3002)->references, 1);  // the preload stays
  EXPECT_EQ(TBSound::Instance->Unload(3002), 1);
  EXPECT_EQ(Entry(3002), nullptr);
  // Unload of a sound no longer cached returns 0.
  EXPECT_EQ(TBSound::Instance->Unload(3002), 0);
}

// A one-shot plays its bytes once; the next Update frees its voice and its sample.
TEST_F(TBSoundDirectTest, OneShotPlaysItsSampleAndIsReaped) {
  // Voice 0 with no loop flag: the first sound takes the first voice.
  ASSERT_EQ(Play(3001, 5, 0), TBSOUND_CHANNEL);
  std::vector<int16_t> heard;
  Step(2100, &heard);
  // Output is stereo, left channel at even indices; unsigned 8-bit samples become signed 16-bit,
  // so byte 200 plays as (200 - 128) * 256 = 18432.
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(heard[2 * i], (kShort[i] - 128) * 256) << i;
  // After the sample's 2000 frames a one-shot plays silence.
  for (size_t i = 2000; i < 2100; ++i) ASSERT_EQ(heard[2 * i], 0) << i;
  // Update reaps the finished voice, its reference and its platform buffer.
  TBSound::Instance->Update();
  EXPECT_EQ(TBSound::Instance->IsPlaying(3001), 0);
  EXPECT_EQ(Entry(3001), nullptr);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

// A freshly duplicated voice whose memory was lost gets the sample's bytes again from its file.
TEST_F(TBSoundDirectTest, LostBufferIsRefilledFromItsFile) {
  ASSERT_EQ(TBSound::Instance->Preload(3001), 1);
  // Marks every platform buffer lost, so the cached sample's memory has to be loaded again.
  PlatformSoundLoseBuffers();
  ASSERT_NE(Play(3001, 5, 0), 0);
  std::vector<int16_t> heard;
  Step(2000, &heard);
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(heard[2 * i], (kShort[i] - 128) * 256) << i;
}

TEST_F(TBSoundDirectTest, DisabledDeviceStopsAndRefuses) {
  ASSERT_NE(Play(3001), 0);
  EXPECT_EQ(TBSound::Instance->Enable(3000, 0), 1);
  EXPECT_EQ(PlatformSoundPlayingCount(), 0);
  EXPECT_EQ(Play(3001), 0);
  EXPECT_EQ(TBSound::Instance->Enable(3000, -1), 0);
  TBSound::Instance->Enable(TBSOUND_ALL, 1);
  EXPECT_NE(Play(3001), 0);
}

TEST_F(TBSoundDirectTest, BadWaveFilesAreRefused) {
  std::vector<uint8_t> huge = soundgen::WavePcm(1, 22050, 8, SeededBytes(500, 4));
  // Little-endian data size 0x7FFFFFF0 at offset 40, far more than the file holds.
  huge[40] = 0xF0, huge[41] = 0xFF, huge[42] = 0xFF, huge[43] = 0x7F;
  std::vector<uint8_t> badFormat = soundgen::WavePcm(1, 22050, 8, SeededBytes(500, 5));
  badFormat[34] = 12;  // 12 bits a sample
  WriteBytes("sx_3010.wav", std::vector<uint8_t>(huge.begin(), huge.begin() + 30));
  WriteBytes("sx_3011.wav", huge);
  WriteBytes("sx_3012.wav", badFormat);
  WritePcm(3013, 1, 22050, 8, {});
  WritePcm(3014, 1, 22050, 8, SeededBytes(500, 6), "LIST");
  // 3013 has no data, 3014 has a LIST chunk before data, and 3015 has no file; none of the six may
  // leave a cache entry or a buffer.
  for (int handle = 3010; handle <= 3015; ++handle) {
    EXPECT_EQ(Play(handle), 0) << handle;
    EXPECT_EQ(TBSound::Instance->Preload(handle), 0) << handle;
    EXPECT_EQ(Entry(handle), nullptr) << handle;
  }
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

TEST_F(TBSoundDirectTest, TimerFiresEveryFiftyMilliseconds) {
  TBSoundContext& c = TBSoundDeviceDirect::Shared;
  const UINT timer = c.timer.load();
  ASSERT_NE(timer, 0u);
  // The test clock starts at 10000, the time the timer was started.
  EXPECT_EQ(c.timerStart.load(), 10000u);
  PlatformAdvanceTestClock(50);
  // One 50 ms tick clears timerStart.
  EXPECT_EQ(c.timerStart.load(), 0u);  // a tick came
  TBSound::Instance->Update();
  // Update leaves a timer that has ticked running as it is.
  EXPECT_EQ(c.timer.load(), timer);
}

TEST_F(SoundTest, StalledTimerIsStartedAgain) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  TBSoundContext& c = TBSoundDeviceDirect::Shared;
  const UINT timer = c.timer.load();
  // 900 ms with no tick is not yet taken as a stall, so Update keeps the same timer.
  PlatformSetTestClock(10900);  // moved without ticks
  TBSound::Instance->Update();
  EXPECT_EQ(c.timer.load(), timer);
  // 1001 ms without a tick is, so Update starts a new timer and records 11001 as its start.
  PlatformSetTestClock(11001);
  TBSound::Instance->Update();
  EXPECT_NE(c.timer.load(), timer);
  EXPECT_NE(c.timer.load(), 0u);
  EXPECT_EQ(c.timerStart.load(), 11001u);
}

// The window procedure's activation: the background stops and suspends every device, which
// releases DirectSound but keeps the cache; the front brings DirectSound back, and a cached
// sound loads again when it is played.
TEST_F(TBSoundDirectTest, BackgroundReleasesTheBuffersAndKeepsTheCache) {
  TBWindow* main = TBTheSysWindow->Create(nullptr, nullptr, 0, 0, 0, 64, 48);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(TBWindowServiceTable.soundActivate, nullptr);
  TBWindowServiceTable.soundActivate(true, false);  // the new window may have taken the program to the back
  ASSERT_NE(Play(3001), 0);
  ASSERT_EQ(TBSound::Instance->Preload(3002), 1);
  // Going to the back stops 3001, dropping its entry, and frees every buffer; the preloaded 3002
  // keeps its entry and reference without a buffer.
  TBWindowServiceTable.soundActivate(false, true);
  TBSoundContext& c = TBSoundDeviceDirect::Shared;
  EXPECT_EQ(c.directSound, nullptr);
  EXPECT_EQ(c.timer.load(), 0u);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
  ASSERT_NE(Entry(3002), nullptr);
  EXPECT_EQ(Entry(3002)->buffer, nullptr);
  EXPECT_EQ(Entry(3002)->references, 1);
  EXPECT_EQ(Entry(3001), nullptr);  // stopped, so its reference went
  // No sound plays until the program comes to the front again.
  EXPECT_EQ(Play(3002), 0);
  TBWindowServiceTable.soundActivate(true, false);
  EXPECT_NE(c.directSound, nullptr);
  EXPECT_NE(c.timer.load(), 0u);
  // Playing the cached sound loads its buffer again and adds a reference to the preload's.
  ASSERT_NE(Play(3002), 0);
  EXPECT_NE(Entry(3002)->buffer, nullptr);
  EXPECT_EQ(Entry(3002)->references, 2);
  TBTheSysWindow->Destroy(main);
}

TEST_F(SoundTest, RecorderKeepsWhatWasPlayedAndStopped) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Record", 3000, 999), 1);
  // The recorder is found through any handle in its range.
  TBSoundDeviceRecord* recorder = TBSoundDeviceRecord::Find(3001);
  ASSERT_NE(recorder, nullptr);
  // A recorder returns the sound's own handle, not a channel.
  EXPECT_EQ(TBSound::Instance->Play(3001, 0, 0, 0, -1, 0), 3001);
  EXPECT_EQ(TBSound::Instance->Play(3002, 7, 2, -30, 80, 11025), 3002);
  // Its own device handle is refused and not recorded, which leaves two plays.
  EXPECT_EQ(TBSound::Instance->Play(3000, 0, 0, 0, -1, 0), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3002), 1);
  TBSound::Instance->Stop(3002);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3002), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3000), 1);
  // Stop of TBSOUND_ALL is recorded as the device handle, 3000, after the earlier 3002.
  TBSound::Instance->Stop(TBSOUND_ALL);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3001), 0);
  ASSERT_EQ(recorder->played.size(), 2u);
  EXPECT_EQ(recorder->played[1].handle, 3002);
  EXPECT_EQ(recorder->played[1].priority, 7u);
  EXPECT_EQ(recorder->played[1].pan, -30);
  EXPECT_EQ(recorder->played[1].frequency, 11025);
  EXPECT_EQ(recorder->stopped, (std::vector<int>{3002, 3000}));
}

TEST_F(SoundTest, RecorderKeepsGroupSwitchesVolumesAndFrequencies) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Record", 3000, 999), 1);
  TBSoundDeviceRecord* recorder = TBSoundDeviceRecord::Find(3001);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(TBSound::Instance->Enable(3000, 0), 1);
  EXPECT_EQ(TBSound::Instance->Enable(3000, 1), 1);
  // Volume changes are kept as handle and value pairs, for the device handle and for sound handles
  // alike.
  EXPECT_EQ(TBSound::Instance->SetVolume(3000, 75), 1);
  EXPECT_EQ(TBSound::Instance->SetVolume(3004, 20), 1);
  EXPECT_EQ(TBSound::Instance->SetFrequency(3004, 22050), 1);
  EXPECT_EQ(recorder->enables, (std::vector<int>{0, 1}));
  EXPECT_EQ(recorder->volumes, (std::vector<std::pair<int, int>>{{3000, 75}, {3004, 20}}));
  EXPECT_EQ(recorder->frequencies, (std::vector<std::pair<int, int>>{{3004, 22050}}));
}

}  // namespace
