// 800 x 600 8888 blits and fills beside memcpy and memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "toolbox/tbbuffer.h"

namespace {

// The frame is 800 × 600 × 4 = 1,920,000 bytes. Every benchmark reports that byte count per pass,
// so blits and fills read as throughput directly beside memcpy and memset. The product is formed
// in size_t, so the int dimensions are not multiplied in int.
constexpr int kW = 800, kH = 600;
constexpr size_t kBytes = size_t{kW} * kH * 4;

struct Pair {
  Pair() : source(kW, kH, TBPF_8888, true), target(kW, kH, TBPF_8888, true) {
    std::mt19937 rng(1);
    for (size_t i = 0; i < kBytes; i += 4) {
      // The fixed seed 1 gives every run the same source. A pixel whose first draw is a multiple
      // of 4 (about one in four) is zero, so the keyed blit has pixels to skip. The other pixels
      // take a second draw as their value.
      const uint32_t v = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(rng());  // some keyed-out pixels
      std::memcpy(source.image.pixels + i, &v, 4);
    }
    // The target starts nonzero, so an opaque blit is not writing over memory that already
    // matches.
    target.Clear(0x11223344);
  }
  TBBuffer source, target;
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    // DoNotOptimize and ClobberMemory make the copied bytes count as used, so the compiler cannot
    // drop the copy from the loop.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1);
  int v = 0;
  for (auto _ : state) {
    // The fill byte changes on every pass, so no pass repeats the last one's work.
    std::memset(a.data(), ++v, kBytes);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Blit(benchmark::State& state, uint32_t flags) {
  Pair p;
  p.target.SetFlags(flags);
  // Clearing every bit not in flags leaves exactly the requested mode. An opaque run therefore has
  // neither keying nor blending left on from an earlier setting.
  p.target.ClearFlags(~flags);
  for (auto _ : state) {
    p.target.Blit(&p.source.image, 0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_BlitOpaque(benchmark::State& state) { Blit(state, 0); }
void BM_BlitKeyed(benchmark::State& state) { Blit(state, TBBUF_COLOR_KEY); }
void BM_BlitBlend(benchmark::State& state) { Blit(state, TBBUF_ALPHA_BLEND); }

void BM_Fill(benchmark::State& state) {
  TBBuffer b(kW, kH, TBPF_8888, true);
  b.SetFlags(TBBUF_FILLED);
  uint32_t v = 0;
  for (auto _ : state) {
    // A new drawing value each pass keeps the fill writing fresh bytes, as the memset benchmark
    // does.
    b.SetPixelValue(++v);
    b.Fill(TBRect{0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BlitOpaque);
BENCHMARK(BM_BlitKeyed);
BENCHMARK(BM_BlitBlend);
BENCHMARK(BM_Memset);
BENCHMARK(BM_Fill);
