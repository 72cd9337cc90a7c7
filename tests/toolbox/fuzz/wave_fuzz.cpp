// Fuzz target over the sound readers of WAVE files: the input is the file of a sample handle and
// of a stream handle in the scratch folder. It is read by ReadWave (whole and its header), loaded
// by the sample loader and played, and streamed (once, then looping), compressed files decoded
// through the compression manager, while the manual output mixes and the test clock fires the
// sound timer that refills the rings. Seeds: the sound writer's PCM, ADPCM and law-coded files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbsound.h"
#include "wave_seeds.h"

namespace {

constexpr int kSamples = 3000, kStreams = 4000;
constexpr int kSample = kSamples + 1, kStream = kStreams + 1;

// Output frames mixed, then the clock moves 50 ms and fires the sound timer.
void Step() {
  static std::vector<int16_t> out(2 * 1103);
  PlatformSoundRender(out.data(), 1103);
  PlatformAdvanceTestClock(50);
  TBSound::Instance->Update();
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  PlatformSoundUseManualOutput(true, 22050);
  PlatformSetTestClock(10000);
  TBSoundStartUp();
  if (TBSound::Instance->CreateDevice("Direct", kSamples, 999) != 1 ||
      TBSound::Instance->CreateDevice("Stream", kStreams, 999) != 1)
    std::abort();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  for (const auto& [name, bytes] : WaveSeeds()) FuzzWriteSeed(corpus, name, bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sample = "sx_" + std::to_string(kSample) + ".wav";
  const std::string stream = "sx_" + std::to_string(kStream) + ".wav";
  FuzzWriteFile(sample, data, size);
  FuzzWriteFile(stream, data, size);

  for (const bool headerOnly : {false, true}) {
    uint32_t got = 0;
    if (uint8_t* block = TBSound::Instance->ReadWave(sample.c_str(), headerOnly, &got)) {
      Check(got >= 44 && got <= size);
      std::free(block);
    }
  }

  // The sample loader, then a play of what it loaded.
  if (TBSound::Instance->Preload(kSample) == 1) {
    TBSound::Instance->Play(kSample, 1, 0, -40, -1, 0);
    Step();
    Step();
  }
  TBSound::Instance->Stop(kSamples);
  TBSound::Instance->Unload(kSamples);

  // The streaming reader, played out for a while, then looping.
  for (const int flags : {0, int{TBSOUND_LOOP}}) {
    if (TBSound::Instance->Play(kStream, 1, flags, 30, -1, 0) == 0) break;
    for (int i = 0; i < 12 && TBSound::Instance->IsPlaying(kStream); ++i) Step();
    TBSound::Instance->Stop(kStreams);
  }
  Step();
  Check(PlatformSoundPlayingCount() == 0);
  return 0;
}
