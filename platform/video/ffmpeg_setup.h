// What the platform asks of FFmpeg before its first use, once per process:
// - FFmpeg writes what it finds wrong in a file to standard error; the platform reports through
//   its results instead, so FFmpeg speaks only when TIDEWAKE_DEBUG is set.
// - No single allocation of FFmpeg's may pass kFFmpegLargestAllocation: a file's size fields
//   (a tag's length, a packet's) would otherwise have it reserve and clear gigabytes for a file of
//   a few hundred bytes. The game's movies and sounds need a few megabytes at most.
#pragma once

#include <cstddef>

inline constexpr size_t kFFmpegLargestAllocation = size_t{64} << 20;

void PlatformSetUpFFmpeg();
