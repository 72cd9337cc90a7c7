// Movies for the tests, written by the movie generator into a temporary folder, and the
// pictures the generator drew them from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/avigen/avigen.h"
#include "temp_folder.h"

// A movie of `frames` pattern frames at rate / 1 frames per second, with a 22050 Hz 16-bit
// stereo tone for its length unless silent.
inline AvigenMovie TestMovie(AvigenVideo video, int width = 64, int height = 48, int frames = 15,
                             uint32_t rate = 15, bool sound = true) {
  AvigenMovie m;
  m.width = width;
  m.height = height;
  m.rate = rate;
  m.video = video;
  m.jpegQuality = 95;
  for (int f = 0; f < frames; ++f) m.frames.push_back(AvigenPatternFrame(width, height, f));
  if (sound) {
    m.channels = 2;
    m.bitsPerSample = 16;
    m.sampleRate = 22050;
    m.pcm = AvigenTone(22050, 2, 16, static_cast<uint32_t>(22050ull * frames / rate), 440.0);
  }
  return m;
}

class MovieFolder {
 public:
  MovieFolder() : folder_(MakeTempFolder("tidewake-movie")) {}
  ~MovieFolder() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  MovieFolder(const MovieFolder&) = delete;
  MovieFolder& operator=(const MovieFolder&) = delete;

  std::string Write(const std::string& name, const AvigenMovie& movie) const {
    std::string error;
    EXPECT_TRUE(AvigenWriteFile(movie, Path(name), error)) << error;
    return Path(name);
  }
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

// Largest difference of any channel between two red, green, blue pictures.
inline int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : 256;
}
