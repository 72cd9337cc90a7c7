#include "tools/gamedata/careerdata.h"

#include <filesystem>
#include <fstream>

#include "tools/avigen/avigen.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tourdata.h"

namespace {

namespace fs = std::filesystem;

// A movie of pattern frames tinted by its index, with a short tone.
AvigenMovie CareerMovie(int index) {
  AvigenMovie movie;
  movie.width = 128;
  movie.height = 96;
  movie.rate = 10;
  for (int f = 0; f < 20; ++f) {
    std::vector<uint8_t> frame = AvigenPatternFrame(movie.width, movie.height, f);
    for (size_t p = 0; p + 2 < frame.size(); p += 3) frame[p + static_cast<size_t>(index % 3)] = 255;
    movie.frames.push_back(std::move(frame));
  }
  movie.channels = 1;
  movie.sampleRate = 11025;
  movie.bitsPerSample = 8;
  movie.pcm = AvigenTone(movie.sampleRate, 1, 8, movie.sampleRate * 2, 440.0 + 110.0 * index);
  return movie;
}

}  // namespace

bool WriteCareerSetupFiles(const std::string& folder, std::string& error) {
  return WriteListFromSource(kCareerSkillList, (fs::path(folder) / kCareerSkillList).string(), error) &&
         WriteTourLayout(folder, "CareerSetup.tbi", error);
}

bool WriteCareerMovies(const std::string& folder, std::string& error) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const char* const names[6] = {"Gold.avi", "Silver.avi", "Bronze.avi", "FGold.avi", "FSilver.avi", "FBronze.avi"};
  for (int i = 0; i < 6; ++i)
    if (!AvigenWriteFile(CareerMovie(i), (fs::path(folder) / names[i]).string(), error)) {
      error = std::string(names[i]) + ": " + error;
      return false;
    }
  return true;
}
