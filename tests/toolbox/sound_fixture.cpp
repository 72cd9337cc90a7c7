/*
 * Runs sound tests with the platform switched to manual output, scripted sequencing and a test
 * clock before start-up wires the sound. TearDown closes every device and undoes each switch. Step
 * drives playback by rendering stereo frames and moving the clock. The query helpers read a
 * voice's buffer or the shared sample cache.
 */
#include "sound_fixture.h"

#include <cstdio>

#include "platform/clock.h"
#include "toolbox/tbstartup.h"
#include "tools/soundgen/soundgen.h"

void SoundTest::SetUp() {
  FilesTest::SetUp();
  PlatformSoundUseManualOutput(true, kSoundTestRate);
  PlatformSequencerUseScripted(true);
  PlatformSetTestClock(10000);
  // The sound is wired by the Toolbox start-up, as in the program.
  TBStartUp();
  TBSoundRegisterRecorder();
}

void SoundTest::TearDown() {
  TBSound::Instance->Close();
  EXPECT_EQ(TBSoundDevice::List, nullptr);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
  // Tests may change these statics; they go back to 0 and 1 for the next test.
  TBSoundDeviceDirect::FrequencyControl = 0;
  TBSoundDeviceDirect::PanControl = 1;
  PlatformSequencerUseScripted(false);
  PlatformSoundUseManualOutput(false);
  PlatformRefuseTimers(false);
  PlatformUseRealClock();
  FilesTest::TearDown();
}

void SoundTest::WritePcm(int handle, int channels, int rate, int bits, const std::vector<uint8_t>& data,
                         const std::string& extraChunk) {
  char name[32];
  std::snprintf(name, sizeof name, "sx_%04d.wav", handle);
  WriteBytes(name, soundgen::WavePcm(channels, rate, bits, data, extraChunk));
}

void SoundTest::Step(DWORD frames, std::vector<int16_t>* heard) {
  // Two samples per frame: the output is interleaved stereo.
  std::vector<int16_t> out(2 * frames);
  ASSERT_TRUE(PlatformSoundRender(out.data(), frames));
  if (heard != nullptr) heard->insert(heard->end(), out.begin(), out.end());
  PlatformAdvanceTestClock(50);
}

LONG SoundTest::VolumeOf(int channel) {
  // If the read fails, the EXPECT records it and the 1 is returned.
  LONG v = 1;
  EXPECT_EQ(Voice(channel).buffer->GetVolume(&v), DS_OK);
  return v;
}

LONG SoundTest::PanOf(int channel) {
  LONG v = 1;
  EXPECT_EQ(Voice(channel).buffer->GetPan(&v), DS_OK);
  return v;
}

DWORD SoundTest::FrequencyOf(int channel) {
  DWORD v = 1;
  EXPECT_EQ(Voice(channel).buffer->GetFrequency(&v), DS_OK);
  return v;
}

TBSoundSample* SoundTest::Entry(int handle) {
  for (TBSoundSample& s : TBSoundDeviceDirect::Shared.samples)
    if (s.id == static_cast<uint32_t>(handle)) return &s;
  return nullptr;
}
