// The engine as the game starts it (EngineTest), with the builder's sky and water bitmaps written
// into a folder of the test's own, and the scene camera stood where a test wants it.
#pragma once

#include <string>
#include <vector>

#include "facet/core/batypes.h"
#include "game/world/overlay_fixture.h"

class LakeViewTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The scene camera at `eye` looking at `target`, clipping at 0.5 and `far`.
  void Stand(V3d eye, V3d target, float far = 2000.0f);
  // Whether some report holds `text`.
  bool Reported(const std::string& text);

  std::string folder;    // removed at the end
  std::string textures;  // the sky and water bitmaps, ending in '/'
};
