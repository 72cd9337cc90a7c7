/*
 * Sets FFmpeg's log level once per process: warnings when TIDEWAKE_DEBUG is set, otherwise silent.
 */
#include "platform/video/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>
#include <mutex>

void PlatformQuietFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(std::getenv("TIDEWAKE_DEBUG") != nullptr ? AV_LOG_WARNING : AV_LOG_QUIET); });
}
