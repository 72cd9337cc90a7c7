// What the Direct3D 8 instance callbacks share.
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/world/bamateri.h"
#include "facet/world/d3d8pipe.h"

namespace d3d8pipe {

// Prelit colours, modulated by the material colour when asked and that colour is not opaque
// white, as Direct3D ARGB words; `alphaAnd` collects the AND of the alphas before modulation.
class ColourWriter {
 public:
  ColourWriter(const Material* material, bool modulate) {
    const RGBA white = {255, 255, 255, 255};
    const RGBA colour = material != nullptr ? material->color : white;
    modulate_ = modulate && (colour.red != 255 || colour.green != 255 || colour.blue != 255 || colour.alpha != 255);
    factor_[0] = colour.red + 1u;
    factor_[1] = colour.green + 1u;
    factor_[2] = colour.blue + 1u;
    factor_[3] = colour.alpha + 1u;
  }
  uint32_t operator()(RGBA c) {
    alphaAnd_ &= c.alpha;
    if (modulate_) {
      c.red = static_cast<uint8_t>((factor_[0] * c.red) >> 8);
      c.green = static_cast<uint8_t>((factor_[1] * c.green) >> 8);
      c.blue = static_cast<uint8_t>((factor_[2] * c.blue) >> 8);
      c.alpha = static_cast<uint8_t>((factor_[3] * c.alpha) >> 8);
    }
    return static_cast<uint32_t>(c.alpha) << 24 | static_cast<uint32_t>(c.red) << 16 |
           static_cast<uint32_t>(c.green) << 8 | c.blue;
  }
  // Whether a colour written so far was not opaque.
  bool vertexAlpha() const { return alphaAnd_ != 255; }

 private:
  bool modulate_ = false;
  uint32_t factor_[4] = {};
  uint8_t alphaAnd_ = 255;
};

// Gives the mesh's vertex buffer back to the manager or the dynamic pool and clears it.
void releaseVertexBuffer(InstanceData* data);

}  // namespace d3d8pipe
