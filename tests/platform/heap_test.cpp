// The heap keeps what the program frees: blocks freed and taken again come back without fresh
// pages from the system (as the software rasterizer's bins do every frame, and a file's bytes or a
// world build's arrays do at every read or build).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/process.h"
#include "sanitizers.h"

// The sanitizers' allocators stand in for the C library's heap and keep what is freed anyway.
#define HEAP_TEST_SANITIZED (TIDEWAKE_ADDRESS_SANITIZED || TIDEWAKE_THREAD_SANITIZED)

namespace {

// Blocks freed and taken again as the program does: a frame's software bins (about 9 MB a frame
// in blocks of 64 KiB, below the size that gets a mapping of its own by default), and large
// blocks such as a file's bytes or a world build's arrays (above it).
struct HeapRound {
  const char* name;
  size_t blockBytes;
  int blocks;
};

constexpr HeapRound kHeapRounds[] = {
    {"FrameBins", 64 * 1024, 140},
    {"LargeBlocks", 6 * 1024 * 1024, 3},
};

void PrintTo(const HeapRound& round, std::ostream* out) { *out << round.name; }

#if !HEAP_TEST_SANITIZED
constexpr long kHeapPage = 4096;

long HeapMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Takes the blocks, writes every page, frees them all.
void HeapTakeAndFree(const HeapRound& round) {
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < round.blocks; ++i) {
    auto* block = static_cast<unsigned char*>(std::malloc(round.blockBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, i + 1, round.blockBytes);
    blocks.push_back(block);
  }
  for (unsigned char* block : blocks) std::free(block);
}
#endif

class PlatformHeapTest : public ::testing::TestWithParam<HeapRound> {};

}  // namespace

TEST_P(PlatformHeapTest, FreedBlocksAreTakenAgainWithoutFreshPages) {
#if HEAP_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
#else
  const HeapRound& round = GetParam();
  const long roundPages = round.blocks * static_cast<long>(round.blockBytes) / kHeapPage;
  PlatformKeepFreedHeap();
  HeapTakeAndFree(round);
  const long before = HeapMinorFaults();
  constexpr int kRounds = 4;
  for (int i = 0; i < kRounds; ++i) HeapTakeAndFree(round);
  const long faults = HeapMinorFaults() - before;
  // Handed back to the system after each round, every round faults all its pages in again.
  EXPECT_LT(faults, roundPages / 2) << kRounds << " rounds of " << roundPages << " pages each";
#endif
}

INSTANTIATE_TEST_SUITE_P(Rounds, PlatformHeapTest, ::testing::ValuesIn(kHeapRounds),
                         [](const ::testing::TestParamInfo<HeapRound>& info) { return info.param.name; });
