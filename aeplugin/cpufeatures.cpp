/*
 * Reads CPUID leaves 1 and 7 once and translates their bits through two tables into CpuFeatures,
 * which HasSse41 then consults.
 */
#include "aeplugin/cpufeatures.h"

#include <cpuid.h>

#include <atomic>

uint32_t CpuFeatures = 0;

namespace {

std::atomic<bool> gDetected{false};

struct FeatureBit {
  uint32_t cpuidBit;
  uint32_t feature;
};

constexpr FeatureBit kLeaf1Ecx[] = {
    {1u << 19, CPU_FEATURE_SSE41}, {1u << 20, CPU_FEATURE_SSE42}, {1u << 0, CPU_FEATURE_SSE3},
    {1u << 9, CPU_FEATURE_SSSE3},  {1u << 29, CPU_FEATURE_F16C},  {1u << 28, CPU_FEATURE_AVX},
    {1u << 12, CPU_FEATURE_FMA},
};

constexpr FeatureBit kLeaf7Ebx[] = {
    {1u << 5, CPU_FEATURE_AVX2},      {1u << 16, CPU_FEATURE_AVX512F},
    {1u << 17, CPU_FEATURE_AVX512DQ}, {1u << 30, CPU_FEATURE_AVX512BW},
    {1u << 31, CPU_FEATURE_AVX512VL},
};

template <size_t N>
uint32_t FeaturesOf(uint32_t reg, const FeatureBit (&bits)[N]) {
  uint32_t features = 0;
  for (const FeatureBit& b : bits) {
    if (reg & b.cpuidBit) features |= b.feature;
  }
  return features;
}

}  // namespace

bool HasSse41() { return (CpuFeatures & CPU_FEATURE_SSE41) != 0; }

void DetectCpuFeatures() {
  // The exchange lets only the first caller through. A later caller returns without waiting, so
  // detection has to finish before other threads read the flags.
  if (gDetected.exchange(true)) return;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // A leaf the processor lacks makes the call return 0, and its features stay off.
  if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx)) CpuFeatures |= FeaturesOf(ecx, kLeaf1Ecx);
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) CpuFeatures |= FeaturesOf(ebx, kLeaf7Ebx);
}
