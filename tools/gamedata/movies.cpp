#include "tools/gamedata/movies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "toolbox/tbdetmath.h"

namespace {

namespace fs = std::filesystem;

// The title art is drawn on a 160 x 120 plan and scaled to the movie's size: the intro fills the
// game's 800 x 600 window (the player centres a movie at its own size), the award movies play in
// a small frame of their screen.
constexpr int kPlanWidth = 160;
constexpr int kPlanHeight = 120;
struct MovieSize {
  int width, height;
};
constexpr MovieSize kIntroSize{800, 600};
constexpr MovieSize kAwardSize{kPlanWidth, kPlanHeight};
constexpr uint32_t kMovieRate = 10;  // frames a second
constexpr int kMovieFrames = 30;
constexpr uint32_t kSampleRate = 11025;
constexpr int kHorizon = 70;
constexpr double kPi = 3.14159265358979323846;

enum class Emblem { Fish, Gem, Trophy };

struct Rgb {
  float r, g, b;
};

struct Look {
  Emblem emblem;
  Rgb skyTop, skyLow, waterTop, waterLow, sun, emblemLight, emblemDark;
};

Rgb Mix(Rgb a, Rgb b, float t) { return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

constexpr Rgb kDaySkyTop{120, 176, 214}, kDaySkyLow{226, 238, 242}, kDuskSkyTop{64, 70, 120},
    kDuskSkyLow{238, 170, 120}, kWaterTop{58, 124, 165}, kWaterLow{24, 62, 100}, kSun{242, 193, 78};

Look LookOf(const std::string& name) {
  const bool dusk = !name.empty() && name[0] == 'F' && name != "Facet.avi";
  Look look{Emblem::Trophy, dusk ? kDuskSkyTop : kDaySkyTop, dusk ? kDuskSkyLow : kDaySkyLow, kWaterTop, kWaterLow,
            kSun, {}, {}};
  const std::string metal = dusk ? name.substr(1) : name;
  if (name == "Brackwen.avi") {
    look.emblem = Emblem::Fish;
    look.emblemLight = {92, 128, 70};
    look.emblemDark = {40, 66, 38};
  } else if (name == "Facet.avi") {
    look.emblem = Emblem::Gem;
    look.skyTop = {30, 40, 70};
    look.skyLow = {90, 120, 160};
    look.emblemLight = {200, 236, 250};
    look.emblemDark = {60, 130, 190};
  } else if (metal == "Gold.avi") {
    look.emblemLight = {250, 214, 96};
    look.emblemDark = {170, 120, 30};
  } else if (metal == "Silver.avi") {
    look.emblemLight = {236, 238, 242};
    look.emblemDark = {130, 136, 148};
  } else {
    look.emblemLight = {224, 150, 96};
    look.emblemDark = {140, 80, 40};
  }
  return look;
}

// The emblem at one moment: what of it depends on the time alone, worked out once a frame.
struct EmblemPose {
  Emblem emblem;
  float t;                  // seconds
  float leanCos, leanSin;   // the leaping bass's lean
};

EmblemPose PoseAt(Emblem emblem, float t) {
  // A bass leaning up as it leaps.
  const float lean = -0.35f - 0.15f * detmath::SinF(t * 3.0f);
  return EmblemPose{emblem, t, detmath::CosF(lean), detmath::SinF(lean)};
}

// Every emblem lies within this distance of its centre, in plan units.
constexpr float kEmblemReach = 40.0f;

// Whether the emblem covers the point (dx, dy) from its centre, and how lit it is there.
bool EmblemAt(const EmblemPose& pose, float dx, float dy, float& light) {
  if (dx * dx + dy * dy > kEmblemReach * kEmblemReach) return false;
  const float t = pose.t;
  switch (pose.emblem) {
    case Emblem::Fish: {
      // A bass leaning up as it leaps, with a forked tail.
      const float c = pose.leanCos, s = pose.leanSin;
      const float u = dx * c + dy * s, v = -dx * s + dy * c;
      const bool body = (u * u) / (26.0f * 26.0f) + (v * v) / (10.0f * 10.0f) < 1.0f;
      const bool tail = u < -22.0f && u > -36.0f && std::fabs(v) < (-22.0f - u) * 0.8f;
      light = v < 0.0f ? 1.0f : 0.4f;
      if (body && u > 14.0f && u < 18.0f && v > -6.0f && v < -2.0f) light = 2.0f;  // the eye
      return body || tail;
    }
    case Emblem::Gem: {
      // A cut stone turning: its facets light up one after another.
      if (std::fabs(dx) / 22.0f + std::fabs(dy) / 28.0f >= 1.0f) return false;
      const float angle = detmath::Atan2F(dy, dx) + t * 2.0f;
      const int facet = static_cast<int>(std::floor(angle / (kPi / 3.0))) & 7;
      light = 0.3f + 0.1f * static_cast<float>(facet);
      return true;
    }
    case Emblem::Trophy: {
      const bool bowl = dy >= -22.0f && dy <= 0.0f && dx * dx + (dy + 22.0f) * (dy + 22.0f) * 0.2f < 18.0f * 18.0f &&
                        std::fabs(dx) < 18.0f - (dy + 22.0f) * 0.3f;
      const bool handle = dy > -20.0f && dy < -6.0f && std::fabs(std::fabs(dx) - 19.0f) < 2.5f;
      const bool stem = dy > 0.0f && dy < 12.0f && std::fabs(dx) < 3.0f;
      const bool base = dy >= 12.0f && dy < 17.0f && std::fabs(dx) < 13.0f;
      // A glint that sweeps across the cup.
      const float sweep = std::fmod(t * 30.0f, 60.0f) - 30.0f;
      light = std::fabs(dx - sweep) < 3.0f ? 2.0f : dx < 0.0f ? 1.0f : 0.5f;
      return bowl || handle || stem || base;
    }
  }
  return false;
}

// The swells' two waves: sin(0.12 x + 2.5 t + 0.9 y) + sin(0.05 x - 1.5 t) in plan units. The
// first is split by the angle sum into a column part and a row part, so a frame of any size takes
// its sines once a column and once a row.
class Swells {
 public:
  Swells(int width, float scale) : columnSin_(width), columnCos_(width), slow_(width) {
    for (int x = 0; x < width; ++x) {
      const double a = 0.12 * (x / scale);
      columnSin_[x] = detmath::Sin(a);
      columnCos_[x] = detmath::Cos(a);
    }
  }
  void Frame(float t, float scale) {
    t_ = t;
    for (size_t x = 0; x < slow_.size(); ++x) slow_[x] = detmath::Sin(0.05 * (x / scale) - 1.5 * t);
  }
  void Row(float fy) {
    const double b = 2.5 * t_ + 0.9 * fy;
    rowSin_ = detmath::Sin(b);
    rowCos_ = detmath::Cos(b);
  }
  double At(int x) const { return columnSin_[x] * rowCos_ + columnCos_[x] * rowSin_ + slow_[x]; }

 private:
  std::vector<double> columnSin_, columnCos_, slow_;
  float t_ = 0.0f;
  double rowSin_ = 0.0, rowCos_ = 1.0;
};

std::vector<uint8_t> MovieFrame(const Look& look, uint32_t seed, int index, MovieSize size, Swells& swells) {
  const float scale = static_cast<float>(size.width) / kPlanWidth;
  const float t = static_cast<float>(index) / static_cast<float>(kMovieRate);
  const float rise = std::min(1.0f, static_cast<float>(index) / 18.0f);
  const float eased = 1.0f - (1.0f - rise) * (1.0f - rise);
  const float emblemX = 80.0f + static_cast<float>(seed % 21) - 10.0f;
  const float emblemY = 140.0f - eased * 88.0f + 2.0f * detmath::SinF(t * 4.0f);
  const float sunY = 86.0f - 40.0f * static_cast<float>(index) / kMovieFrames;
  const float sunX = 124.0f - static_cast<float>((seed >> 8) % 30);
  const EmblemPose pose = PoseAt(look.emblem, t);
  swells.Frame(t, scale);
  std::vector<uint8_t> frame(static_cast<size_t>(size.width) * size.height * 3);
  for (int y = 0; y < size.height; ++y) {
    const float fy = static_cast<float>(y) / scale;
    const bool sky = fy < kHorizon;
    const float depth = (fy - kHorizon) / (kPlanHeight - kHorizon);
    const Rgb rowColour = sky ? Mix(look.skyTop, look.skyLow, fy / kHorizon) : Mix(look.waterTop, look.waterLow, depth);
    // Swells rolling towards the viewer, their crests a lighter blue.
    const Rgb crest = Mix(rowColour, look.skyLow, 0.5f * (1.0f - depth));
    if (!sky) swells.Row(fy);
    for (int x = 0; x < size.width; ++x) {
      const float fx = static_cast<float>(x) / scale;
      Rgb c = rowColour;
      if (sky) {
        const float sx = fx - sunX, sy = fy - sunY;
        if (sx * sx + sy * sy < 14.0f * 14.0f) c = look.sun;
      } else if (swells.At(x) > 1.4) {
        c = crest;
      }
      float light = 0.0f;
      if (EmblemAt(pose, fx - emblemX, fy - emblemY, light)) {
        // Below the horizon the emblem shows through the water, darker.
        const Rgb lit = light >= 2.0f ? Rgb{250, 250, 250} : Mix(look.emblemDark, look.emblemLight, std::min(light, 1.0f));
        c = sky ? lit : Mix(lit, look.waterLow, 0.6f);
      }
      uint8_t* p = &frame[(static_cast<size_t>(y) * size.width + x) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
    }
  }
  return frame;
}

// Six notes of a pentatonic scale drawn from the seed, each half a second with a soft attack and
// a long fall, a fifth above sounding with it: 8-bit mono PCM.
std::vector<uint8_t> MovieTune(uint32_t seed) {
  static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};
  // As long as the pictures: 3 seconds, the notes sharing them out.
  constexpr uint32_t kTuneSamples = kSampleRate * kMovieFrames / kMovieRate;
  std::vector<uint8_t> pcm;
  pcm.reserve(kTuneSamples);
  uint32_t state = seed | 1u;
  for (uint32_t note = 0; note < 6; ++note) {
    state = state * 1664525u + 1013904223u;
    const double f = kScale[(state >> 24) % 8];
    const uint32_t samples = kTuneSamples * (note + 1) / 6 - kTuneSamples * note / 6;
    for (uint32_t i = 0; i < samples; ++i) {
      const double s = static_cast<double>(i) / kSampleRate;
      const double envelope = std::min(1.0, s / 0.02) * detmath::Exp(-4.0 * s);
      const double v = envelope * (0.6 * detmath::SinTurns(f * s) + 0.25 * detmath::SinTurns(f * 1.5 * s));
      pcm.push_back(static_cast<uint8_t>(std::lround(128.0 + 100.0 * v)));
    }
  }
  return pcm;
}

bool WriteMovies(const std::string& folder, const std::vector<std::string>& names, std::string& error) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  for (const std::string& name : names)
    if (!AvigenWriteFile(DataSetMovie(name), (fs::path(folder) / name).string(), error)) {
      error = name + ": " + error;
      return false;
    }
  return true;
}

}  // namespace

AvigenMovie DataSetMovie(const std::string& name) {
  const Look look = LookOf(name);
  const uint32_t seed = detmath::NameHash32(name);
  AvigenMovie movie;
  const std::vector<std::string>& intro = IntroMovieFiles();
  const MovieSize size = std::find(intro.begin(), intro.end(), name) != intro.end() ? kIntroSize : kAwardSize;
  movie.width = size.width;
  movie.height = size.height;
  movie.rate = kMovieRate;
  movie.video = AvigenVideo::Mjpeg;
  movie.jpegQuality = 80;
  Swells swells(size.width, static_cast<float>(size.width) / kPlanWidth);
  for (int f = 0; f < kMovieFrames; ++f) movie.frames.push_back(MovieFrame(look, seed, f, size, swells));
  movie.channels = 1;
  movie.sampleRate = kSampleRate;
  movie.bitsPerSample = 8;
  movie.pcm = MovieTune(seed);
  return movie;
}

const std::vector<std::string>& IntroMovieFiles() {
  static const std::vector<std::string> names = {"Brackwen.avi", "Facet.avi"};
  return names;
}

const std::vector<std::string>& AwardMovieFiles() {
  static const std::vector<std::string> names = {"Gold.avi",  "Silver.avi",  "Bronze.avi",
                                                  "FGold.avi", "FSilver.avi", "FBronze.avi"};
  return names;
}

bool WriteIntroMovies(const std::string& folder, std::string& error) {
  return WriteMovies(folder, IntroMovieFiles(), error);
}

bool WriteAwardMovies(const std::string& folder, std::string& error) {
  return WriteMovies(folder, AwardMovieFiles(), error);
}
