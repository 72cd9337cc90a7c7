// The engine as the game starts it, on a hidden 800 x 600 main window, with the small scene
// current: what the overlay, camera and frame-rate tests draw with. Reports (TBErrorMessage and
// failed assertions) are collected; the frame the small scene renders is read back with the
// device's read-back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/shell/facet.h"
#include "game/world/facetbuffer.h"
#include "game/world/smallscene.h"
#include "picture.h"
#include "toolbox/tbapp.h"

class TBWinXWindow;

// A wrapper whose screen size and full-screen answer a test chooses.
class OverlayFacet : public Facet {
 public:
  bool IsFullscreen() override { return fullscreen; }
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool fullscreen = false;
};

// Stops the wrapper and takes the engine down to nothing from whatever stage it reached, and
// forgets the test adapters.
void StopTestEngine(OverlayFacet& facet);

// Owns a buffer: deleted at the end of the test, before the engine stops.
using OwnedBuffer = std::unique_ptr<FacetBuffer>;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the engine (full screen when asked) and makes the small scene; false when it failed.
  bool StartEngine(bool fullscreen = false);
  // One render of the small scene; the picture it shows.
  Picture Frame();
  // The reports since the last take.
  std::vector<std::string> TakeReports();

  OverlayFacet facet;
  TBWinXWindow* window = nullptr;
  SmallScene* scene = nullptr;
};

// A buffer of 32-bit pixels with its grid (tiles of `tile`), placed at (x, y) of the screen.
OwnedBuffer PixelBuffer(int width, int height, int tile, int x, int y);
// Fills the buffer's pixels by a function of (x, y) -> 0xAABBGGRR as the bytes lie in memory.
template <typename F>
void Paint(FacetBuffer& buffer, F colour) {
  for (int y = 0; y < buffer.image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer.image.pixels + static_cast<size_t>(y) * buffer.image.pitch);
    for (int x = 0; x < buffer.image.width; ++x) row[x] = colour(x, y);
  }
}
