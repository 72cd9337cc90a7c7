#include "tools/gamedata/skybuild.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "game/world/sky.h"
#include "game/world/water.h"
#include "platform/files.h"
#include "tools/toolengine/toolengine.h"
#include "tools/volpack/volpack.h"

namespace {

constexpr int32_t kSide = 64;
constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

// A sky: the colour at the horizon (the band's foot, the image's last row), at the zenith (its
// first row and the lid) and of the clouds, with how much cloud there is.
struct SkyLook {
  float horizon[3];
  float zenith[3];
  float cloud[3];
  float cover;  // 0: clear, 1: overcast
};
constexpr SkyLook kLooks[3] = {
    {{200, 220, 235}, {60, 110, 200}, {245, 245, 250}, 0.25f},  // sunny
    {{185, 190, 195}, {120, 130, 145}, {215, 215, 220}, 0.7f},  // cloudy
    {{120, 125, 130}, {70, 75, 85}, {95, 100, 108}, 0.9f},      // rain
};

// A sine of our own (a polynomial after folding into -pi/2 .. pi/2), so that the pictures are the
// same bytes on every machine, whatever its library's rounding.
float DetSin(float x) {
  const float pi = std::numbers::pi_v<float>;
  x -= kTurn * std::floor(x / kTurn + 0.5f);  // -pi .. pi
  if (x > pi * 0.5f) x = pi - x;
  if (x < -pi * 0.5f) x = -pi - x;
  const float x2 = x * x;
  return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}
float DetCos(float x) { return DetSin(x + std::numbers::pi_v<float> * 0.5f); }

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v + 0.5f), 0, 255)); }

// Smooth banks of cloud: a few waves whose phases differ side by side.
float Cloudiness(float x, float y, int32_t side, float cover) {
  const float s = static_cast<float>(side);
  const float wave = 0.5f + 0.25f * DetSin(kTurn * (x * 1.5f + 0.37f * s)) * DetSin(kTurn * (y * 2.0f + 0.21f * s)) +
                     0.25f * DetSin(kTurn * (x * 3.0f + y + 0.6f * s));
  return std::clamp((wave - (1.0f - cover)) * 3.0f, 0.0f, 1.0f);
}

template <typename F>
bool WriteImage(const std::string& path, F colour, bool png = false) {
  Image* image = baimage_Create(kSide, kSide, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return false;
  }
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* px = image->pixels + static_cast<size_t>(y) * image->stride + 4 * x;
      colour(static_cast<float>(x) / kSide, static_cast<float>(y) / kSide, px);
      px[3] = 255;
    }
  const bool written = (png ? rtpng_ImageWrite(image, path.c_str()) : rtbmp_ImageWrite(image, path.c_str())) != nullptr;
  baimage_Destroy(image);
  return written;
}

// The boat's shine: a dim sky above a darker band of shore, with a sun spot; dim, so that the
// reflection lights the boat's paint without washing it out.
bool WriteSpecular(const std::string& path) {
  return WriteImage(path, [](float x, float y, uint8_t* px) {
    const float sx = x - 0.3f, sy = y - 0.25f;
    const float sun = std::max(0.0f, 1.0f - (sx * sx + sy * sy) * 60.0f);
    const float sky = y < 0.55f ? 90.0f - 40.0f * y : 25.0f + 20.0f * y;
    px[0] = Byte(sky * 0.85f + 160.0f * sun);
    px[1] = Byte(sky * 0.92f + 160.0f * sun);
    px[2] = Byte(sky + 160.0f * sun);
  }, true);
}

// The season's ground: green in spring and summer, straw and rust in fall, snow in winter; a
// seeded speckle as the builder's ground textures have.
bool WriteSeasonGround(const std::string& path, int32_t season) {
  const float colours[3][3] = {{70, 130, 50}, {160, 120, 55}, {225, 230, 238}};
  const float* c = colours[season];
  uint32_t r = 0x5EA50u + static_cast<uint32_t>(season);
  return WriteImage(path, [c, &r](float, float, uint8_t* px) {
    r = r * 1103515245u + 12345u;
    const float speckle = static_cast<float>(static_cast<int32_t>((r >> 16) % 41) - 20);
    for (int k = 0; k < 3; ++k) px[k] = Byte(c[k] + speckle);
  });
}

// Side i of a sky (0 to 3), or its lid (4): from the zenith at the top row to the horizon at the
// bottom, with clouds thickening towards the horizon; the lid is the zenith with its clouds.
bool WriteSkyTexture(const std::string& path, const SkyLook& look, int32_t side) {
  return WriteImage(path, [&look, side](float x, float y, uint8_t* px) {
    const float t = side == SKY_LID_MATERIAL ? 0.0f : y * y;
    const float c = Cloudiness(x, y, side, look.cover) * (side == SKY_LID_MATERIAL ? 0.6f : 0.4f + 0.6f * y);
    for (int k = 0; k < 3; ++k) {
      const float sky = look.zenith[k] + (look.horizon[k] - look.zenith[k]) * t;
      px[k] = Byte(sky + (look.cloud[k] - sky) * c);
    }
  });
}

// Frame f of ten: light wavelets drifting one tenth of their period a frame, so that the ten
// frames loop; in rain, rings of drops over a greyer surface.
bool WriteWaterFrame(const std::string& path, int32_t f, bool rain) {
  return WriteImage(path, [f, rain](float x, float y, uint8_t* px) {
    const float phase = kTurn * static_cast<float>(f) / 10.0f;
    float w = 0.5f + 0.25f * DetSin(kTurn * (2.0f * x + y) + phase) + 0.25f * DetSin(kTurn * (x - 3.0f * y) - phase);
    if (rain) {
      const float cx = x - 0.5f - 0.25f * DetCos(phase), cy = y - 0.5f - 0.25f * DetSin(phase);
      const float ring = DetSin(kTurn * 8.0f * std::sqrt(cx * cx + cy * cy) - 2.0f * phase);
      w = 0.6f * w + 0.4f * (0.5f + 0.5f * ring);
    }
    const float base[3] = {rain ? 150.0f : 140.0f, rain ? 165.0f : 190.0f, rain ? 170.0f : 215.0f};
    for (int k = 0; k < 3; ++k) px[k] = Byte(base[k] * (0.8f + 0.35f * w));
  });
}

bool WriteAll(const std::string& folder) {
  const Weather weathers[3] = {WEATHER_SUNNY, WEATHER_CLOUDY, WEATHER_RAIN};
  for (int w = 0; w < 3; ++w) {
    const char* const* names = SkyTextureSet(weathers[w]);
    for (int32_t i = 0; i < SKY_TEXTURES; ++i)
      if (!WriteSkyTexture(folder + "/" + names[i], kLooks[w], i)) return false;
  }
  for (int32_t f = 0; f < 10; ++f)
    if (!WriteWaterFrame(folder + "/" + kWaterCalm[f], f, false) || !WriteWaterFrame(folder + "/" + kWaterRain[f], f, true))
      return false;
  return WriteSpecular(folder + "/specular.png");
}

bool WriteSeasons(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  for (int32_t season = 0; season < 3; ++season) {
    const char* volume = kSeasonVolumeNames[season];
    const fs::path staging = fs::path(folder) / (std::string(".") + volume);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::create_directories(staging, ignored);
    bool ok = WriteSeasonGround((staging / kSeasonGround).string(), season);
    if (!ok) error = std::string("cannot write the ground of ") + volume;
    ok = ok && VolpackFolder(staging.string(), (fs::path(folder) / volume).string(), error);
    fs::remove_all(staging, ignored);
    if (!ok) return false;
  }
  return true;
}

// Runs `write` on the open engine, else on a tool engine of its own.
template <typename F>
bool OnEngine(F write) {
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status >= ENGINE_OPENED) return write();
  ToolEngine engine([] { return true; });
  return engine.ok && write();
}

}  // namespace

bool WriteSkyAndWaterTextures(const std::string& folder, std::string& error) {
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
  const bool written = OnEngine([&folder] { return WriteAll(folder); });
  if (!written) error = "cannot write the sky and water textures in " + folder;
  return written;
}

bool WriteSeasonVolumes(const std::string& folder, std::string& error) {
  error.clear();
  const bool written = OnEngine([&] { return WriteSeasons(folder, error); });
  if (!written && error.empty()) error = "cannot start an engine for the season volumes";
  return written;
}
