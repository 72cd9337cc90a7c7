// The height band under the water and the fading of what lies in it. The lake scene sets the band
// when a lake loads: its texture, its top A (the water level) and its bottom B (the terrain's band
// height, below the water). For a height y the band parameter t(y) = y * scale + offset is 0 at
// the top and 1 at the bottom. Prepared objects fade by one of three modes, chosen by their flags:
//   0  a second texture pass with the band texture whose v follows the vertex heights;
//   1  (OBJECT_BAND_VERTEX_ALPHA) per-vertex prelight alpha from the vertex heights;
//   2  (OBJECT_BAND_PART_ALPHA) one material alpha per model part from its height and the camera
//      distance, capped by the lighting's alpha cap.
// One band per process; main thread only.
#pragma once

#include <cstdint>

struct Pipeline;
struct Texture;

enum BandMode : int32_t {
  BAND_MODE_TEXTURE = 0,
  BAND_MODE_VERTEX_ALPHA = 1,
  BAND_MODE_PART_ALPHA = 2,
};

struct HeightBand {
  Texture* texture = nullptr;  // not owned
  float top = 0.0f;            // A: alpha 255
  float bottom = 0.0f;         // B: alpha 0
  float scale = 1.0f;          // 1 / (B - A), or 1 when A equals B
  float offset = 0.0f;         // 1 - scale * B
  uint8_t alphaCap = 255;      // set from the lake's lighting slot
  int32_t mode = BAND_MODE_TEXTURE;
  Pipeline* pipeline = nullptr;  // the band pipeline remembered by the last mode-0 preparation

  float Parameter(float y) const { return y * scale + offset; }
};

extern HeightBand ObjectHeightBand;

// Sets the band's texture and heights, and the derived scale and offset.
void SetObjectHeightBand(Texture* texture, float top, float bottom);
// 255 x clamp(1 - t(y), 0, 1), truncated.
uint8_t BandAlpha(float y);
