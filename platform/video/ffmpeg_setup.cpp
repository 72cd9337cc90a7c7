#include "platform/video/ffmpeg_setup.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdlib>
#include <mutex>

void PlatformSetUpFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(std::getenv("TIDEWAKE_DEBUG") != nullptr ? AV_LOG_WARNING : AV_LOG_QUIET);
    av_max_alloc(kFFmpegLargestAllocation);
  });
}
