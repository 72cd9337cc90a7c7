#include "tools/gamedata/skybuild.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "game/world/sky.h"
#include "game/world/water.h"
#include "platform/files.h"
#include "tools/toolengine/toolengine.h"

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

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v + 0.5f), 0, 255)); }

// Smooth banks of cloud: a few waves whose phases differ side by side.
float Cloudiness(float x, float y, int32_t side, float cover) {
  const float s = static_cast<float>(side);
  const float wave = 0.5f + 0.25f * std::sin(kTurn * (x * 1.5f + 0.37f * s)) * std::sin(kTurn * (y * 2.0f + 0.21f * s)) +
                     0.25f * std::sin(kTurn * (x * 3.0f + y + 0.6f * s));
  return std::clamp((wave - (1.0f - cover)) * 3.0f, 0.0f, 1.0f);
}

template <typename F>
bool WriteImage(const std::string& path, F colour) {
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
  const bool written = rtbmp_ImageWrite(image, path.c_str()) != nullptr;
  baimage_Destroy(image);
  return written;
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
    float w = 0.5f + 0.25f * std::sin(kTurn * (2.0f * x + y) + phase) + 0.25f * std::sin(kTurn * (x - 3.0f * y) - phase);
    if (rain) {
      const float cx = x - 0.5f - 0.25f * std::cos(phase), cy = y - 0.5f - 0.25f * std::sin(phase);
      const float ring = std::sin(kTurn * 8.0f * std::sqrt(cx * cx + cy * cy) - 2.0f * phase);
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
  return true;
}

}  // namespace

bool WriteSkyAndWaterTextures(const std::string& folder, std::string& error) {
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
  bool written;
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status >= ENGINE_OPENED) {
    written = WriteAll(folder);
  } else {
    ToolEngine engine([] { return true; });
    written = engine.ok && WriteAll(folder);
  }
  if (!written) error = "cannot write the sky and water textures in " + folder;
  return written;
}
