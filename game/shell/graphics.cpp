/*
 * Measures the graphic detail level. PickGraphicSetting asks the device for hardware transform and
 * lighting when the engine runs, times a fixed floating-point workload on the Toolbox clock, and
 * maps the seconds through GraphicLevelFor's threshold table.
 */
#include "game/shell/graphics.h"

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "toolbox/tbsystem.h"

namespace {

constexpr float kThresholds[] = {1.2f, 1.3f, 1.4f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f};

// Where the benchmark's result goes, so that its work is never dropped.
volatile double gBenchmarkSink = 0.0;

bool EngineRuns() {
  return badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED;
}

}  // namespace

int GraphicLevelFor(float seconds, bool hardwareTransform) {
  int level = 0;
  // Example: 1.45 s is first below 1.5 at i = 3, giving level 6, or 8 with hardware. 1.1 s gives
  // 9, and 11 with hardware is held at 9. 6 s is below no threshold and stays 0.
  for (int i = 0; i < 10; ++i) {
    if (seconds < kThresholds[i]) {
      level = 9 - i;
      break;
    }
  }
  if (hardwareTransform) level += 2;
  return level > 9 ? 9 : level;
}

int PickGraphicSetting(double (*benchmark)()) {
  bool hardware = false;
  // Without a running engine the device is not asked, so the level comes from the time alone.
  if (EngineRuns()) {
    const D3DCAPS8* caps = d3d8device_GetCaps();
    hardware = caps != nullptr && (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Fetching the device also forgets the driver's cached render states.
    d3d8device_GetDeviceAndResetCache();
  }
  const uint32_t start = TBSystem::GetTime();
  gBenchmarkSink = (benchmark != nullptr ? benchmark : RunGraphicBenchmark)();
  // The elapsed milliseconds become seconds here: 1450 becomes 1.45.
  const float seconds = static_cast<float>(TBSystem::GetTime() - start) * 0.001f;
  return GraphicLevelFor(seconds, hardware);
}

double RunGraphicBenchmark() {
  double columns[640];
  for (int x = 0; x < 640; ++x) columns[x] = -2.3 + 0.005 * x;
  double steps = 0.0;
  double row = 1.2;
  for (int y = 0; y < 480; ++y, row -= 0.005) {
    for (double column : columns) {
      double zr = 0.0, zi = 0.0;
      int n = 0;
      while (n < 500 && zr * zr + zi * zi < 4.0) {
        const double next = zr * zr - zi * zi + column;
        zi = 2.0 * zr * zi + row;
        zr = next;
        ++n;
      }
      steps += n;
    }
  }
  return steps;
}
