// The heap keeps what the program frees: a frame's worth of blocks, freed and taken again, comes
// back without fresh pages from the system (as the software rasterizer's bins do every frame).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.h"

// The sanitizers' allocators stand in for the C library's heap and keep what is freed anyway.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_TEST_SANITIZED 1
#else
#define HEAP_TEST_SANITIZED 0
#endif

#if !HEAP_TEST_SANITIZED
namespace {

// The main menu's bins: about 9 MB a frame in blocks of 64 KiB, below the size that gets a
// mapping of its own.
constexpr size_t kHeapBlockBytes = 64 * 1024;
constexpr int kHeapBlocks = 140;
constexpr long kHeapPage = 4096;
constexpr long kHeapRoundPages = kHeapBlocks * static_cast<long>(kHeapBlockBytes) / kHeapPage;

long HeapMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Takes the blocks, writes every page, frees them all.
void HeapFrameRound() {
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < kHeapBlocks; ++i) {
    auto* block = static_cast<unsigned char*>(std::malloc(kHeapBlockBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, i + 1, kHeapBlockBytes);
    blocks.push_back(block);
  }
  for (unsigned char* block : blocks) std::free(block);
}

}  // namespace
#endif

TEST(PlatformHeapTest, FreedFrameBlocksAreTakenAgainWithoutFreshPages) {
#if HEAP_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
#else
  PlatformKeepFreedHeap();
  HeapFrameRound();
  const long before = HeapMinorFaults();
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) HeapFrameRound();
  const long faults = HeapMinorFaults() - before;
  // Handed back to the system after each round, every round faults all its pages in again.
  EXPECT_LT(faults, kHeapRoundPages / 2) << kRounds << " rounds of " << kHeapRoundPages << " pages each";
#endif
}
