// The resampling kernel tables: sums, phase 0, the Mitchell spread, the
// zero tail of Lanczos-3, symmetry, and the 128-bit blend's order.
#include "prep/resampletab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cpufeatures.h"

namespace {

// taps is the kernel's width along one axis, so an entry uses taps * taps weights. entry is the
// stored length per pair of phases, which may be longer and then has to end in zeros.
struct TableCase {
  const char* name;
  ResampleKernel kernel;
  int taps, entry;
};
// The order matters: PhaseZero takes the Mitchell kernel as kTables[2].
const TableCase kTables[] = {
    {"lanczos2", ResampleKernel::kLanczos2, 4, kTaps4Entry},
    {"lanczos3", ResampleKernel::kLanczos3, 6, kTaps6Entry},
    {"mitchell", ResampleKernel::kMitchell, 4, kTaps4Entry},
};

struct Built {
  std::vector<int16_t> t16;
  std::vector<float> tf;
};
Built Build(const TableCase& c, bool paired) {
  Built b;
  // One entry for each pair of phases, one phase per axis; the cast makes the product run in
  // size_t.
  size_t size = static_cast<size_t>(kResamplePhases) * kResamplePhases * c.entry;
  b.t16.resize(size);
  b.tf.resize(size);
  BuildResampleTable(c.kernel, paired, b.t16.data(), b.tf.data());
  return b;
}

TEST(ResampleTables, EntriesSumExactlyAndTailsAreZero) {
  for (const TableCase& c : kTables) {
    Built b = Build(c, false);
    for (int e = 0; e < kResamplePhases * kResamplePhases; ++e) {
      int sum = 0;
      double fsum = 0;
      for (int t = 0; t < c.entry; ++t) {
        sum += b.t16[e * c.entry + t];
        fsum += b.tf[e * c.entry + t];
      }
      // 16384 stands for 1.0 in the integer weights. Their sum must be exact, or rounding would
      // brighten or darken a flat area; the float sum only has to be close.
      ASSERT_EQ(sum, 16384) << c.name << " entry " << e;
      ASSERT_NEAR(fsum, 1.0, 1e-5) << c.name << " entry " << e;
      for (int t = c.taps * c.taps; t < c.entry; ++t) {
        ASSERT_EQ(b.t16[e * c.entry + t], 0);
        ASSERT_EQ(b.tf[e * c.entry + t], 0.0f);
      }
    }
  }
}

TEST(ResampleTables, PhaseZero) {
  for (const TableCase& c : kTables) {
    if (c.kernel == ResampleKernel::kMitchell) continue;
    Built b = Build(c, false);
    // The tap at the position itself: row 1, column 1 of 4 x 4 is tap 5, and row 2, column 2 of 6
    // x 6 is tap 14. At phase 0 the Lanczos kernels put their whole weight there.
    int centre = (c.taps == 6 ? 2 : 1) * (c.taps + 1);
    for (int t = 0; t < c.taps * c.taps; ++t) {
      EXPECT_EQ(b.t16[t], t == centre ? 16384 : 0) << c.name << " tap " << t;
      EXPECT_EQ(b.tf[t], t == centre ? 1.0f : 0.0f) << c.name << " tap " << t;
    }
  }
  // Mitchell spreads phase 0 over nine taps: 1/18, 16/18, 1/18, 0 per axis.
  Built m = Build(kTables[2], false);
  const double w1[4] = {1 / 18.0, 16 / 18.0, 1 / 18.0, 0};
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      EXPECT_NEAR(m.tf[r * 4 + col], w1[r] * w1[col], 1e-7);
      if (r != 1 || col != 1) {
        EXPECT_EQ(m.t16[r * 4 + col], std::nearbyint(w1[r] * w1[col] * 16384));
      }
    }
  // 4 x 51 + 4 x 809 + 12945 rounds to 16385: the centre gives the one back.
  EXPECT_EQ(m.t16[5], 12944);
}

TEST(ResampleTables, TransposedPhasesAreTransposedEntries) {
  for (const TableCase& c : kTables) {
    Built b = Build(c, false);
    const int n = c.taps;
    for (int i = 0; i < kResamplePhases; i += 7)
      for (int j = 0; j < kResamplePhases; j += 5)
        for (int r = 0; r < n; ++r)
          for (int col = 0; col < n; ++col) {
            // Entry 64 * i + j belongs to the phases (i, j), so the 64 has to equal
            // kResamplePhases. The floats must match exactly, not just nearly.
            float a = b.tf[(64 * i + j) * c.entry + r * n + col];
            float t = b.tf[(64 * j + i) * c.entry + col * n + r];
            ASSERT_EQ(a, t) << c.name << " " << i << "," << j;
          }
  }
}

TEST(ResampleTables, PairedOrderIsEvensThenOddsPerGroupOfEight) {
  for (const TableCase& c : kTables) {
    Built plain = Build(c, false), paired = Build(c, true);
    for (int e = 0; e < kResamplePhases * kResamplePhases; e += 13)
      for (int g = 0; g < c.entry; g += 8) {
        const int16_t* p = &plain.t16[e * c.entry + g];
        const int16_t* q = &paired.t16[e * c.entry + g];
        // Slot k of the paired table takes tap order[k] of the plain one, so slot 1 holds tap 2
        // and slot 4 holds tap 1. The groups start at multiples of eight within an entry.
        const int order[8] = {0, 2, 4, 6, 1, 3, 5, 7};
        for (int k = 0; k < 8; ++k) ASSERT_EQ(q[k], p[order[k]]) << c.name;
      }
    EXPECT_EQ(plain.tf, paired.tf);  // floats never reordered
  }
}

TEST(ResampleTables, StartUpBuildUsesTheProcessorsOrder) {
  // Detection comes first, since the order expected of the global tables follows from the
  // processor flags: paired without AVX2, plain with it.
  DetectProcessorFeatures();
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  bool paired = (ProcessorFeatures() & PF_AVX2) == 0;
  for (const TableCase& c : kTables) {
    Built b = Build(c, paired);
    const int16_t* global = c.kernel == ResampleKernel::kLanczos2   ? Lanczos2Table16
                            : c.kernel == ResampleKernel::kLanczos3 ? Lanczos3Table16
                                                                    : MitchellTable16;
    for (size_t k = 0; k < b.t16.size(); ++k) ASSERT_EQ(global[k], b.t16[k]) << c.name;
  }
}

}  // namespace
