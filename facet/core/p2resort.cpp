/*
 * Sorts an array of fixed-size records in place, ascending by an unsigned key read from each
 * record at a byte offset. The two radix entry points share one template: a radix exchange
 * partitions large ranges on successive key bits, and an insertion pass finishes the order. The
 * selection sort takes the same arguments and checks but only compares keys. keyMin is only
 * checked against keyBound, and keyBound also sets the first bit tested.
 */
#include "facet/core/p2resort.h"

#include <bit>
#include <cstring>

namespace {

// Reads the key through memcpy, so a key need not be aligned inside its record.
template <typename Key>
Key keyAt(const uint8_t* base, uint32_t index, uint32_t stride, uint32_t keyOffset) {
  Key key;
  std::memcpy(&key, base + static_cast<size_t>(index) * stride + keyOffset, sizeof(Key));
  return key;
}

// Records are swapped word by word, so any stride that is a multiple of 4 works.
void swapRecords(uint8_t* base, uint32_t a, uint32_t b, uint32_t stride) {
  if (a == b) return;
  uint8_t* pa = base + static_cast<size_t>(a) * stride;
  uint8_t* pb = base + static_cast<size_t>(b) * stride;
  for (uint32_t i = 0; i + 4 <= stride; i += 4) {
    uint32_t wa, wb;
    std::memcpy(&wa, pa + i, 4);
    std::memcpy(&wb, pb + i, 4);
    std::memcpy(pa + i, &wb, 4);
    std::memcpy(pb + i, &wa, 4);
  }
}

// Radix exchange on the key's bits from the bound's highest bit down, ranges
// of more than 5 records only; then a straight insertion pass behind a sentinel.
template <typename Key>
void radixSort(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset, Key keyMin, Key keyBound) {
  if (records == nullptr || keyOffset + sizeof(Key) > stride || !(keyMin < keyBound) || count < 2) return;
  auto* base = static_cast<uint8_t*>(records);
  const auto key = [&](uint32_t i) { return keyAt<Key>(base, i, stride, keyOffset); };
  if (count > 5) {
    struct Range {
      uint32_t lo, hi;
      Key mask;
    };
    // Masks on the stack strictly fall from bottom to top, since a popped range only pushes masks
    // below its own, so one slot per key bit is enough, plus one for a mask that has reached zero.
    Range stack[sizeof(Key) * 8 + 1];
    int top = 0;
    // The first mask is the top bit of keyBound: for keyBound 300, bit_width is 9 and the mask is
    // 256.
    stack[top++] = {0, count - 1, static_cast<Key>(Key{1} << (std::bit_width(keyBound) - 1))};
    while (top > 0) {
      Range r = stack[--top];
      while (r.mask != 0 && r.hi - r.lo + 1 > 5) {
        uint32_t i = r.lo;
        uint32_t j = r.hi;
        for (;;) {
          while (i <= j && !(key(i) & r.mask)) ++i;
          while (j > i && (key(j) & r.mask)) --j;
          if (i >= j) break;
          swapRecords(base, i, j, stride);
          ++i;
          --j;
        }
        // [lo, i) have the bit clear, [i, hi] have it set.
        r.mask = static_cast<Key>(r.mask >> 1);
        // The set-bit half is deferred only while it has more than five records; the loop carries
        // on with the clear-bit half.
        if (i <= r.hi && r.hi - i + 1 > 5) stack[top++] = {i, r.hi, r.mask};
        if (i == r.lo) break;
        r.hi = i - 1;
      }
    }
  }
  // probe is min(count, 5): the smallest key among the first five records, or among all of them
  // when fewer, moves to index 0.
  const uint32_t probe = (count - 1 < 4 ? count - 1 : 4) + 1;
  uint32_t smallest = 0;
  for (uint32_t i = 1; i < probe; ++i) {
    if (key(i) < key(smallest)) smallest = i;
  }
  swapRecords(base, 0, smallest, stride);
  // The strict comparison moves a record only past larger keys, so equal keys keep their order
  // from the radix pass.
  for (uint32_t i = 1; i < count; ++i) {
    for (uint32_t j = i; j > 0 && key(j - 1) > key(j); --j) swapRecords(base, j - 1, j, stride);
  }
}

}  // namespace

void p2resort_Sort(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset, uint32_t keyMin,
                   uint32_t keyBound) {
  radixSort<uint32_t>(records, count, stride, keyOffset, keyMin, keyBound);
}

void p2resort_SortAddresses(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset) {
  // The bound is the largest pointer value, so the first mask is the top address bit.
  radixSort<uintptr_t>(records, count, stride, keyOffset, 0, UINTPTR_MAX);
}

void p2resort_SelectionSort(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset, uint32_t keyMin,
                            uint32_t keyBound) {
  if (records == nullptr || keyOffset + 4 > stride || !(keyMin < keyBound) || count < 2) return;
  auto* base = static_cast<uint8_t*>(records);
  // Each pass finds the first record with the smallest remaining key and swaps it into place i.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    uint32_t best = i;
    for (uint32_t j = i + 1; j < count; ++j) {
      if (keyAt<uint32_t>(base, j, stride, keyOffset) < keyAt<uint32_t>(base, best, stride, keyOffset)) best = j;
    }
    swapRecords(base, i, best, stride);
  }
}
