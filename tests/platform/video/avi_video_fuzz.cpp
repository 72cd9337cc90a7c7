// Fuzz target over the MCI "AVIVideo" movie player: the input is a movie of the scratch folder,
// opened, given a window (an offscreen one) and a destination, played on the test clock frame by
// frame with its pictures decoded into the device's DIB and stretched into the window through
// GDI, asked its status and closed. Seeds: the movie writer's uncompressed and MJPEG movies.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "movie_seeds.h"
#include "platform/clock.h"
#include "platform/mci.h"
#include "platform/messages.h"
#include "platform/video.h"
#include "platform/window.h"

namespace {

HWND gWindow = nullptr;
DWORD gNow = 10000;

MCIERROR Send(const std::string& command) {
  char answer[64];
  return mciSendStringA(command.c_str(), answer, sizeof answer, gWindow);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  FuzzScratchFolder();
  PlatformSetTestClock(gNow);
  gWindow = CreateWindowExA(0, "STATIC", "movie", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  if (gWindow == nullptr) std::abort();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  for (const auto& [name, bytes] : MovieSeeds()) FuzzWriteSeed(corpus, name, bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("in.avi", data, size);
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(gWindow));
  if (Send("open \"avivideo!in.avi\" alias movie parent " + handle) != 0) return 0;
  Send("window movie handle " + handle);
  Send("put movie destination at 3 2 31 17");
  Send("where movie source");
  Send("play movie notify");
  for (int i = 0; i < 16; ++i) {
    gNow += 40;
    PlatformSetTestClock(gNow);
    Send("status movie position");
    if (i == 6) Send("put movie destination");
  }
  Send("stop movie");
  Send("status movie length");
  Send("close movie");
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  return 0;
}
