// An 800 x 600 overlay over the small scene, one frame per iteration (upload, draw, show): with one
// 32 x 32 region changed and presented per frame, beside the whole buffer presented (and so
// uploaded) every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/facetbuffer.h"
#include "game/world/smallscene.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"

namespace {

// Its size matches the 800 x 600 window the scene creates.
class OverlayApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

class OverlayFacet : public Facet {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
};

struct OverlayScene {
  OverlayApplication app;
  OverlayFacet facet;
  std::unique_ptr<FacetBuffer> overlay;
  bool ready = false;

  OverlayScene() {
    TBStartUp();
    TheApplication = &app;
    TBShowCommand = SW_HIDE;
    app.mainWindow = TBTheSysWindow->CreateParent("Overlay frames", nullptr, WS_POPUP, 0, 0, 800, 600);
    if (app.mainWindow == nullptr || !facet.Start()) return;
    new SmallScene;
    overlay = std::make_unique<FacetBuffer>(800, 600, TBPF_8888, true);
    // The scene is ready only if the buffer's textures, in 256 x 256 tiles, were created.
    ready = overlay->CreateTextures(256, 256);
  }
};

// Both benchmarks share this one buffer, so the second starts with the squares the first painted.
OverlayScene& TheOverlayScene() {
  static OverlayScene scene;
  return scene;
}

// Paints a 32 x 32 square of the frame's colour at a place that moves each frame.
TBRect PaintSquare(FacetBuffer& buffer, int frame) {
  // The modulo keeps the square inside the buffer: x is at most 767, and 767 + 32 = 800. For
  // example, frame 30 gives x = 1110 % 768 = 342 and y = 690 % 568 = 122.
  const TBRect square{(frame * 37) % (800 - 32), (frame * 23) % (600 - 32), 32, 32};
  // The alpha byte is forced to FF. The other 24 bits come from the product shifted down by 8.
  const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(frame * 2654435761u >> 8);
  for (int y = square.y; y < square.y + square.h; ++y) {
    // Rows are addressed by pitch, not width, so that any padding at the end of a row is skipped.
    auto* row = reinterpret_cast<uint32_t*>(buffer.image.pixels + static_cast<size_t>(y) * buffer.image.pitch);
    for (int x = square.x; x < square.x + square.w; ++x) row[x] = colour;
  }
  return square;
}

void OverlayFrames(benchmark::State& state, bool whole) {
  OverlayScene& scene = TheOverlayScene();
  if (!scene.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  FacetBuffer& overlay = *scene.overlay;
  // One whole present and render happen before timing, so the timed loop starts from a buffer that
  // has already been uploaded once.
  overlay.Present(TBRect{0, 0, 800, 600});
  CurrentScene->Render();
  int frame = 0;
  for (auto _ : state) {
    const TBRect changed = PaintSquare(overlay, ++frame);
    // The whole-buffer case presents all 800 x 600 even though only 32 x 32 changed, which makes
    // the cost of presenting everything measurable.
    overlay.Present(whole ? TBRect{0, 0, 800, 600} : changed);
    CurrentScene->Render();
  }
  // One item is one frame.
  state.SetItemsProcessed(state.iterations());
}

void OverlayFrameOneRegion(benchmark::State& state) { OverlayFrames(state, false); }
void OverlayFrameWholeBuffer(benchmark::State& state) { OverlayFrames(state, true); }

BENCHMARK(OverlayFrameOneRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(OverlayFrameWholeBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
