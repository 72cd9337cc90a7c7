// Sound tests in a scratch folder: the manual output at 22050 frames a second (nothing plays
// until Step renders it), the scripted MCI sequencer, the test clock (Step moves it, which fires
// the 50 ms sound timer) and the device types registered as at start-up, the recorder's too.
// Every device is closed afterwards and no sound buffer may be left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/sound.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbsound.h"

constexpr DWORD kSoundTestRate = 22050;

class SoundTest : public FilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A PCM file for a handle ("sx_%04d.wav" in the scratch folder).
  void WritePcm(int handle, int channels, int rate, int bits, const std::vector<uint8_t>& data,
                const std::string& extraChunk = "");
  // `frames` output frames rendered (kept in `heard` when asked), then the clock moves 50 ms.
  void Step(DWORD frames, std::vector<int16_t>* heard = nullptr);

  static TBSoundVoice& Voice(int channel) { return TBSoundDeviceDirect::Shared.voices[channel & ~TBSOUND_CHANNEL]; }
  // The DirectSound volume, pan or frequency of a channel's buffer.
  static LONG VolumeOf(int channel);
  static LONG PanOf(int channel);
  static DWORD FrequencyOf(int channel);
  // A cache entry by handle, null when the handle has none.
  static TBSoundSample* Entry(int handle);
};
