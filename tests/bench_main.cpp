// The benchmarks' start: the process keeps its heap as the game's does, so that costs are
// measured as the game pays them.
#include <benchmark/benchmark.h>

#include "platform/process.h"

int main(int argc, char** argv) {
  PlatformKeepFreedHeap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
