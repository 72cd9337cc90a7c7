/*
 * Loads the four FFmpeg shared libraries at run time and binds the functions the platform calls
 * into one static table of function pointers. The loading happens once, on the first call to
 * PlatformSetUpFFmpeg. A failure is remembered, so it is never retried. PlatformRefuseFFmpeg sets
 * a switch that makes later calls answer null, as though FFmpeg were missing, without unloading
 * anything. Callers such as ICLocate treat null as "no decoder for any format".
 */
#include "platform/video/ffmpeg_setup.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/debugoutput.h"
#include "platform/sharedlib.h"

namespace {

// The values follow the order of the library names in Open.
enum FFmpegLibrary : size_t { kAvUtil, kAvCodec, kAvFormat, kSwScale };

// Set by PlatformRefuseFFmpeg. It hides the table without unloading it.
std::atomic<bool> g_refused{false};

// Null when a library or a function is missing.
const FFmpeg* Open() {
  // The table lives for the whole process. Each binding writes a function pointer into its slot.
  static FFmpeg table;
  const std::vector<std::string> names = {TIDEWAKE_AVUTIL_SONAME, TIDEWAKE_AVCODEC_SONAME, TIDEWAKE_AVFORMAT_SONAME,
                                          TIDEWAKE_SWSCALE_SONAME};
  const std::vector<PlatformSharedSymbol> symbols = {
#define TIDEWAKE_FFMPEG_SYMBOL(library, name) {library, #name, PlatformSharedSlot(table.name)},
      TIDEWAKE_FFMPEG_FUNCTIONS(TIDEWAKE_FFMPEG_SYMBOL)
#undef TIDEWAKE_FFMPEG_SYMBOL
  };
  std::string why;
  if (!PlatformOpenSharedLibraries(names, symbols, &why)) {
    // The failure is told to a debugger and the table is not offered. Because the result is kept,
    // FFmpeg is never retried.
    OutputDebugStringA(("FFmpeg is not available, no movie or compressed sound plays: " + why + "\n").c_str());
    return nullptr;
  }
  // The same rule as PlatformQuietFFmpeg, applied through the loaded table.
  table.av_log_set_level(std::getenv("TIDEWAKE_DEBUG") != nullptr ? AV_LOG_WARNING : AV_LOG_QUIET);
  // Caps the size of any one allocation FFmpeg makes.
  table.av_max_alloc(kFFmpegLargestAllocation);
  return &table;
}

}  // namespace

const FFmpeg* PlatformSetUpFFmpeg() {
  // A function-local static runs Open once, even when several threads call at the same time. The
  // refusal switch is checked on every call.
  static const FFmpeg* const opened = Open();  // once, whichever thread comes first
  return g_refused.load() ? nullptr : opened;
}

void PlatformRefuseFFmpeg(bool refuse) { g_refused = refuse; }
