// Fuzz target over the buffer movie player (TBWinXAVIBuffer): the input is a movie of the scratch
// folder, played into targets of the movie's size (an empty target), of another size in 16 bits
// and of another in 32 bits, frame after frame on the test clock, while its sound track plays
// through the movie sound device (compressed tracks decoded by the compression manager) into the
// manual output. Seeds: the movie writer's uncompressed and MJPEG movies with PCM and ADPCM sound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "movie_seeds.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvideo.h"

namespace {

// Frames a movie is played for at most.
constexpr int kUpdates = 12;

void Step() {
  static std::vector<int16_t> out(2 * 1103);
  PlatformSoundRender(out.data(), 1103);
  PlatformAdvanceTestClock(50);
  TBSound::Instance->Update();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  PlatformSoundUseManualOutput(true, 22050);
  PlatformSetTestClock(10000);
  TBSoundStartUp();
  if (TBSound::Instance->CreateDevice("Direct", 3000, 999) != 1) std::abort();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  for (const auto& [name, bytes] : MovieSeeds()) FuzzWriteSeed(corpus, name, bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("in.avi", data, size);
  const struct {
    int32_t width, height, format;
    uint32_t flags;
  } targets[] = {{0, 0, TBPF_8888, 0}, {24, 16, TBPF_565, 1}, {7, 5, TBPF_8888, 0}};
  for (const auto& t : targets) {
    TBBuffer target(t.width, t.height, t.format, t.width > 0);
    std::unique_ptr<TBVideo> video(TBVideo::CreateBufferVideo(&target, "in.avi", 1, 2, t.width, t.height, t.flags));
    for (int i = 0; video != nullptr && i < kUpdates && video->IsPlaying(); ++i) {
      Step();
      video->Update();
    }
    video.reset();
    Step();
  }
  return 0;
}
