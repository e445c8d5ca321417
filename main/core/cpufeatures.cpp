#include "core/cpufeatures.h"

#include <cpuid.h>

namespace {

constexpr uint32_t kLeaf1F16C = 1u << 29;
constexpr uint32_t kLeaf1Avx = 1u << 28;
constexpr uint32_t kLeaf1Fma = 1u << 12;
constexpr uint32_t kLeaf1OsXsave = 1u << 27;
constexpr uint32_t kLeaf7Avx2 = 1u << 5;
constexpr uint32_t kLeaf7Avx512 = (1u << 16) | (1u << 30);  // the foundation, byte and word forms
constexpr uint64_t kXcr0SseAvx = 0x6;  // XMM and upper YMM state saved by the OS
constexpr uint64_t kXcr0Avx512 = 0xe0;  // and the opmask and ZMM state

uint64_t ReadXcr0() {
  // xgetbv by its encoding keeps this file free of target attributes.
  uint32_t lo, hi;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t(hi) << 32) | lo;
}

}  // namespace

uint16_t FeaturesFromCpuid(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0) {
  // F16C, AVX, AVX2 and FMA all use the VEX-encoded registers, so all wait
  // for the OS to save their state; cpuid alone would claim them on an OS
  // that does not, and the first vector instruction would fault.
  if ((xcr0 & kXcr0SseAvx) != kXcr0SseAvx || !(leaf1Ecx & kLeaf1OsXsave)) return 0;
  uint16_t features = 0;
  if (leaf1Ecx & kLeaf1F16C) features |= PF_F16C;
  if (leaf1Ecx & kLeaf1Avx) features |= PF_AVX;
  if ((leaf1Ecx & kLeaf1Avx) && (leaf7Ebx & kLeaf7Avx2)) features |= PF_AVX2;
  if ((leaf1Ecx & kLeaf1Avx) && (leaf1Ecx & kLeaf1Fma)) features |= PF_FMA;
  if ((features & PF_FMA) && (leaf7Ebx & kLeaf7Avx512) == kLeaf7Avx512 &&
      (xcr0 & kXcr0Avx512) == kXcr0Avx512)
    features |= PF_AVX512;
  return features;
}

static uint16_t DetectedFeatures() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx)) return 0;
  uint32_t leaf1Ecx = ecx;
  uint32_t leaf7Ebx = 0;
  if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) leaf7Ebx = ebx;
  uint64_t xcr0 = (leaf1Ecx & kLeaf1OsXsave) ? ReadXcr0() : 0;
  return FeaturesFromCpuid(leaf1Ecx, leaf7Ebx, xcr0);
}

uint16_t& ProcessorFeatures() {
  // A function-local static: initialised once, thread-safe, on first use.
  static uint16_t features = DetectedFeatures();
  return features;
}

void DetectProcessorFeatures() { ProcessorFeatures(); }
