// One frame of the interface over ten layouts of twenty widgets (route, process the event, the
// pass, the draw pass), beside a plain loop of the same 200 point-in-rectangle tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"

namespace {

struct Screens {
  Screens() : buffer(640, 480, TBPF_8888, true) {
    TBBuffer::MakeCurrent(&buffer);
    for (auto& layout : layouts) {
      layout = std::make_unique<TBInterface>();
      TBInterfaceGroupCounter += 100;
      layout->group = TBInterfaceGroupCounter;
      for (int i = 0; i < 20; ++i) {
        auto* b = new TBIUserButton(layout.get(), 0, nullptr);
        b->x = 30 * (i % 5) + 7 * static_cast<int>(layout->group / 100);
        b->y = 40 * (i / 5);
        b->width = 25;
        b->height = 30;
        b->group = layout->group;
        b->flags |= TBHS_FOCUSABLE;
        TBAddHotspot(b);
        rects.push_back({b->x, b->y, b->width, b->height});
      }
    }
    // The pointer over the lowest layout's last widget, nothing pressed: every widget is tested.
    TBEvents.current.pointerBuffer = &buffer;
    TBEvents.current.pointerX = 140;
    TBEvents.current.pointerY = 125;
  }
  ~Screens() {
    for (auto& layout : layouts) layout->Clear();
    TBEvents.current = TBEventBlock{};
  }
  TBBuffer buffer;
  std::unique_ptr<TBInterface> layouts[10];
  std::vector<TBRect> rects;
};

void BM_InterfaceFrame10Layouts200Widgets(benchmark::State& state) {
  Screens screens;
  for (auto _ : state) {
    const int32_t target = TBRouteEvent();
    TBProcessEvent(target, 0x1000);
    TBProcessHotspots(0);
    benchmark::DoNotOptimize(TBDrawHotspots(0, 0));
  }
}
BENCHMARK(BM_InterfaceFrame10Layouts200Widgets);

void BM_PointInRect200(benchmark::State& state) {
  Screens screens;
  const int px = TBEvents.current.pointerX, py = TBEvents.current.pointerY;
  for (auto _ : state) {
    int inside = 0;
    for (const TBRect& r : screens.rects) {
      benchmark::DoNotOptimize(r);
      inside += px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_PointInRect200);

}  // namespace
