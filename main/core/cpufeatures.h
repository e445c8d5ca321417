// The processor's feature word: read from cpuid on first use, once, by
// whichever thread asks first; read-only afterwards (tests may clear it to
// force the plain paths).
#pragma once

#include <cstdint>

enum : uint16_t {
  PF_F16C = 0x10,     // half-float conversion instructions
  PF_AVX = 0x20,      // 256-bit float vectors; the program requires it
  PF_AVX2 = 0x40,     // 256-bit integer vectors: the AVX2 kernels may be called
  PF_FMA = 0x80,      // fused multiply-add on the 256-bit vectors
  PF_AVX512 = 0x100,  // 512-bit vectors with byte and word forms, and FMA: AVX-512 kernels
};

// The feature bits of this processor. The first call detects them, so a
// caller that never ran start-up still gets the vector paths.
uint16_t& ProcessorFeatures();

// Detects the features now (start-up calls it so the check for AVX comes
// first); the same as a first call of ProcessorFeatures.
void DetectProcessorFeatures();

// The feature bits for the given cpuid and XCR0 words: leaf 1 ECX, leaf 7
// sub-leaf 0 EBX (0 when the processor has no leaf 7) and the operating
// system's XCR0 (0 when OSXSAVE is clear). The vector bits need the OS to
// save the SSE and AVX register state, or their first use would fault.
uint16_t FeaturesFromCpuid(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0);
