// The layout of the resampling weight tables, shared by the code that
// builds them at start-up and the resamplers that read them: 64 x 64 phase
// entries of int16 weights (16384 = 1), 16 an entry for 4 x 4 taps, 40 for
// 6 x 6 (36 weights, then 4 zeros).
//
// Two tap orders exist, one per blend form. Row-major order serves the
// AVX2 blend; the 128-bit multiply-add blend reads every group of 8 as the
// values at 0, 2, 4, 6, 1, 3, 5, 7 (the paired order).
#pragma once

constexpr int kResamplePhases = 64;
constexpr int kTaps4Entry = 16, kTaps6Entry = 40;
constexpr int kTable4Size = kResamplePhases * kResamplePhases * kTaps4Entry;
constexpr int kTable6Size = kResamplePhases * kResamplePhases * kTaps6Entry;

// The position at which an entry's value `tap` (row-major) is stored.
inline int StoredTapIndex(int tap, bool pairedOrder) {
  if (!pairedOrder) return tap;
  int k = tap & 7;
  return (tap & ~7) + ((k & 1) ? 4 + (k >> 1) : (k >> 1));
}
