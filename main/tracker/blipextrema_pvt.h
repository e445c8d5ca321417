// The vector twin of the row extrema, in its own file with its target
// attribute, and the plain rule both share for the row's tail.
#pragma once

#include <cstdint>

// The plain rule over [from, x1), writing bits from bit (from - x0); the
// words must already be cleared from there on.
inline void BlipRowExtremaPlain(const uint16_t* a, const uint16_t* m, const uint16_t* b, int x0, int from, int x1,
                                uint64_t* maxima, uint64_t* minima) {
  for (int x = from; x < x1; ++x) {
    const int h = m[x];
    const int after[4] = {m[x + 1], b[x - 1], b[x], b[x + 1]};
    int above = 0, below = 0, equal = 0;
    for (int v : after) above += h > v, below += h < v, equal += h == v;
    const bool before = h > a[x - 1] && h > a[x] && h > a[x + 1] && h > m[x - 1];
    const bool beforeMin = h < a[x - 1] && h < a[x] && h < a[x + 1] && h < m[x - 1];
    const uint64_t bit = uint64_t{1} << ((x - x0) & 63);
    // At least the four after and strictly above three: no later neighbour
    // above, at most one equal.
    if (before && below == 0 && equal <= 1) maxima[(x - x0) >> 6] |= bit;
    if (beforeMin && above == 0 && equal <= 1) minima[(x - x0) >> 6] |= bit;
  }
}

// The vector form in steps of 32 pixels from x0, on a row of 32 or more the
// last step ending at x1; returns the first pixel it left for the plain rule.
int BlipRowExtremaAvx2(const uint16_t* a, const uint16_t* m, const uint16_t* b, int x0, int x1, uint64_t* maxima,
                       uint64_t* minima);
