// FFmpeg writes what it finds wrong in a file to standard error; the platform reports through
// its results instead, so FFmpeg speaks only when TIDEWAKE_DEBUG is set.
#pragma once

void PlatformQuietFFmpeg();
