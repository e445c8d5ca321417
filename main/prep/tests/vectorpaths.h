// Runs a test body on the AVX2 paths and, where the processor has them,
// once more with PF_AVX2 cleared (the 128-bit paths); restores the flags.
#pragma once

#include <gtest/gtest.h>

#include "core/cpufeatures.h"

template <typename F>
void BothPaths(F body) {
  const uint16_t saved = ProcessorFeatures();
  for (bool avx2 : {false, true}) {
    if (avx2 && !(saved & PF_AVX2)) continue;
    ProcessorFeatures() = avx2 ? saved : uint16_t(saved & ~PF_AVX2);
    SCOPED_TRACE(avx2 ? "avx2" : "128-bit");
    body();
  }
  ProcessorFeatures() = saved;
}
