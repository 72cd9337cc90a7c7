// The vertices a lighting node visits: all of them, or those a vertex-steps cluster lists, each
// step (one byte) saying how far the next visited vertex lies.
#pragma once

#include <cstdint>

#include "facet/core/p2core.h"

namespace worldnodes {

class VertexSteps {
 public:
  VertexSteps(Cluster* steps, uint32_t numVertices)
      : steps_(steps != nullptr ? static_cast<const uint8_t*>(steps->data) : nullptr),
        numSteps_(steps != nullptr ? steps->numUsed : 0),
        numVertices_(numVertices) {}

  template <typename Visit>
  void forEach(Visit visit) const {
    if (steps_ == nullptr) {
      for (uint32_t i = 0; i < numVertices_; ++i) visit(i);
      return;
    }
    uint32_t i = 0;
    for (uint32_t s = 0; s < numSteps_ && i < numVertices_; ++s) {
      visit(i);
      i += steps_[s];
    }
  }

 private:
  const uint8_t* steps_;
  uint32_t numSteps_;
  uint32_t numVertices_;
};

}  // namespace worldnodes
