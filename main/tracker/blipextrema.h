// The first step of a detection pass's scan: which pixels of a smoothed
// row are local maxima or minima of their 3 x 3 neighbourhood. A maximum is
// strictly above the four neighbours scanned before it (up-left, up,
// up-right, left), at least the four after, and strictly above three of
// those, so a plateau yields only its first pixel; a minimum mirrors it.
// The vector kernel and the plain twin give the same bits.
#pragma once

#include <cstdint>

#include "tracker/blipfilt.h"

// Words of bits for pixels [x0, x1): bit i of word k is pixel x0 + 64k + i.
inline int BlipExtremaWords(int x0, int x1) { return x1 > x0 ? (x1 - x0 + 63) / 64 : 0; }

// Marks the maxima and minima of row[x] for x in [x0, x1) (x0 >= 1; the
// rows are read from x0 - 1 to x1) in BlipExtremaWords(x0, x1) words each;
// bits past x1 are 0. above and below are the rows one up and one down.
// kind follows the filter's kernel choice; without AVX2 the plain twin runs.
void BlipRowExtrema(BlipKernelKind kind, const uint16_t* above, const uint16_t* row, const uint16_t* below, int x0,
                    int x1, uint64_t* maxima, uint64_t* minima);
