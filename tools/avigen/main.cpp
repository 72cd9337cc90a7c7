// avigen [--mjpeg | --rgb32] [--silent] [--size WxH] [--fps N] [--frames N] OUTPUT.avi
// Writes a test movie: the moving pattern of AvigenPatternFrame and, unless silent, a 440 Hz
// tone in 16-bit stereo at 22050 Hz for the movie's length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/avigen/avigen.h"

namespace {

// Prints the usage line and returns 2, the status main gives back for every malformed command
// line.
int Usage() {
  std::fprintf(stderr,
               "usage: avigen [--mjpeg | --rgb32] [--silent] [--size WxH] [--fps N] [--frames N] OUTPUT.avi\n");
  return 2;
}

// Stores the decimal number in out only when it lies in [low, high]. It succeeds when the digits
// end the text or stop at an 'x', so the first part of "640x480" reads as 640.
bool ParseCount(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // end == text means no digits were read, as for "abc" or an empty string.
  if (end == text || v < low || v > high) return false;
  out = static_cast<int>(v);
  return *end == '\0' || *end == 'x';
}

}  // namespace

int main(int argc, char** argv) {
  AvigenMovie movie;
  int frames = 15, fps = 15;
  bool silent = false;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A value-taking option given last skips its own branch and reaches the final else, which
    // prints the usage.
    const bool hasValue = i + 1 < argc;
    if (a == "--mjpeg") {
      movie.video = AvigenVideo::Mjpeg;
    } else if (a == "--rgb32") {
      movie.video = AvigenVideo::Rgb32;
    } else if (a == "--silent") {
      silent = true;
    } else if (a == "--size" && hasValue) {
      // For "--size 320x240", x points at "x240": the first ParseCount reads 320 and stops at the
      // 'x', and the second reads 240 from x + 1.
      const char* x = std::strchr(argv[++i], 'x');
      if (x == nullptr || !ParseCount(argv[i], 1, 4096, movie.width) || !ParseCount(x + 1, 1, 4096, movie.height))
        return Usage();
    } else if (a == "--fps" && hasValue) {
      if (!ParseCount(argv[++i], 1, 1000, fps)) return Usage();
    } else if (a == "--frames" && hasValue) {
      if (!ParseCount(argv[++i], 1, 100000, frames)) return Usage();
    } else if (a.rfind("--", 0) != 0 && output == nullptr) {
      output = argv[i];
    } else {
      return Usage();
    }
  }
  if (output == nullptr) return Usage();
  movie.rate = static_cast<uint32_t>(fps);
  for (int f = 0; f < frames; ++f) movie.frames.push_back(AvigenPatternFrame(movie.width, movie.height, f));
  if (!silent) {
    movie.channels = 2;
    movie.bitsPerSample = 16;
    movie.sampleRate = 22050;
    // The tone's sample count matches the movie's length: 15 frames at 15 fps give 22050 * 15 / 15
    // = 22050 samples, one second. The 64-bit product keeps 22050 * 100000 from overflowing.
    movie.pcm = AvigenTone(22050, 2, 16, static_cast<uint32_t>(22050ull * frames / fps), 440.0);
  }
  std::string error;
  if (!AvigenWriteFile(movie, output, error)) {
    std::fprintf(stderr, "avigen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
