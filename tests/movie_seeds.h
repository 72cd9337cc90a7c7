// Movies for the fuzz targets of the movie players, made by the movie writer: uncompressed and
// MJPEG pictures with PCM sound, and a track of IMA ADPCM blocks from the sound writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/avigen/avigen.h"
#include "wave_seeds.h"

inline AvigenMovie MovieSeed(AvigenVideo video, int width, int height, int frames) {
  AvigenMovie m;
  m.width = width;
  m.height = height;
  m.video = video;
  m.jpegQuality = 50;
  for (int f = 0; f < frames; ++f) m.frames.push_back(AvigenPatternFrame(width, height, f));
  return m;
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> MovieSeeds() {
  std::vector<std::pair<std::string, AvigenMovie>> movies;
  AvigenMovie rgb24 = MovieSeed(AvigenVideo::Rgb24, 8, 6, 4);
  rgb24.channels = 1;
  rgb24.bitsPerSample = 8;
  rgb24.sampleRate = 8000;
  rgb24.pcm = AvigenTone(8000, 1, 8, 2200, 440.0);
  movies.push_back({"rgb24.avi", rgb24});
  AvigenMovie rgb32 = MovieSeed(AvigenVideo::Rgb32, 5, 3, 3);
  rgb32.channels = 2;
  rgb32.bitsPerSample = 16;
  rgb32.sampleRate = 11025;
  rgb32.pcm = AvigenTone(11025, 2, 16, 2300, 330.0);
  movies.push_back({"rgb32.avi", rgb32});
  AvigenMovie mjpeg = MovieSeed(AvigenVideo::Mjpeg, 16, 8, 3);
  mjpeg.channels = 1;
  mjpeg.bitsPerSample = 16;
  mjpeg.sampleRate = 8000;
  mjpeg.pcm = AvigenTone(8000, 1, 16, 1700, 220.0);
  movies.push_back({"mjpeg.avi", mjpeg});
  // A compressed track: the blocks and format of the sound writer's IMA ADPCM file.
  const WaveSeedParts ima =
      WaveSeedSplit(soundgen::WaveImaAdpcm(1, 8000, 256, soundgen::Tone(440.0, 8000, 2000, 1, 10000)).file);
  AvigenMovie adpcm = MovieSeed(AvigenVideo::Rgb24, 4, 4, 4);
  adpcm.channels = 1;
  adpcm.soundFormat = ima.format;
  adpcm.pcm = ima.data;
  movies.push_back({"adpcm.avi", adpcm});

  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  for (const auto& [name, movie] : movies) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (AvigenBuild(movie, bytes, error)) seeds.push_back({name, bytes});
  }
  return seeds;
}
