/*
 * Reports whether the processor offers MMX and SSE from EDX of CPUID leaf 1; a non-x86 build, or a
 * processor that lacks leaf 1, reads as having neither.
 */
#include "facet/driver/d3d8/fccseg.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// CPUID leaf 1 EDX, or 0 where the processor has no CPUID.
uint32_t featureWord() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return edx;
#else
  return 0;
#endif
}

}  // namespace

int32_t cpuext_MMXFromFeatures(uint32_t edx) { return (edx >> 23) & 1; }

// Either bit 25 or bit 26 counts as SSE.
int32_t cpuext_SSEFromFeatures(uint32_t edx) { return ((edx >> 25) & 1) | ((edx >> 26) & 1); }

int32_t cpuext_HasMMX() { return cpuext_MMXFromFeatures(featureWord()); }

int32_t cpuext_HasSSE() { return cpuext_SSEFromFeatures(featureWord()); }
