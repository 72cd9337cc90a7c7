// Record sort: orders fixed-size records ascending by a key inside them.
#pragma once

#include <cstdint>

// Sorts by the u32 key at keyOffset; nothing happens for null records, a key
// that does not fit in the stride, or keyMin not below keyBound.
void p2resort_Sort(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset, uint32_t keyMin,
                   uint32_t keyBound);
void p2resort_SelectionSort(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset, uint32_t keyMin,
                            uint32_t keyBound);
// The same over a whole pointer-sized key (records keyed by an address).
void p2resort_SortAddresses(void* records, uint32_t count, uint32_t stride, uint32_t keyOffset);
