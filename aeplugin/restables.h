// The weight tables of the kernel samplers: for each of 64 × 64 sub-pixel
// phases (vertical py, horizontal px) one entry of taps × taps weights that
// sum to 1. Entry py × 64 + px begins at float (py × 64 + px) × stride; the
// weight of tap row r and tap column c is at float r × taps + c of it. Tap c
// of phase px lies at horizontal offset c - tapOffset from floor(x).
#pragma once

#include "aeplugin/sdk/aeapi.h"

struct ResamplingTables {
  const float* lanczos2;  // 4 × 4 taps, tap offset 1, stride 16
  const float* lanczos3;  // 6 × 6 taps, tap offset 2, stride 40 (36 weights, 4 zeros)
  const float* mitchell;  // Mitchell-Netravali, B = C = 1/3: 4 × 4, offset 1, stride 16
};

constexpr int kTablePhases = 64;
constexpr int kLanczos2Stride = 16;
constexpr int kLanczos3Stride = 40;
constexpr int kMitchellStride = 16;

// The three tables, built on the first call with the host's sine (ansi's
// sin) and kept for the life of the process; any number of threads may call
// at once and each gets the complete tables. They live in static storage, so
// nothing can fail to allocate. Null only when the tables are not built yet
// and ansi brings no sine.
const ResamplingTables* GetResamplingTables(const PF_ANSICallbacksSuite1* ansi);
