/*
 * Clears a row's bit words, lets the AVX2 kernel mark the pixels it can, and has the plain rule
 * finish from the first pixel left over.
 */
#include "tracker/blipextrema.h"

#include <cstring>

#include "tracker/blipextrema_pvt.h"

void BlipRowExtrema(BlipKernelKind kind, const uint16_t* above, const uint16_t* row, const uint16_t* below, int x0,
                    int x1, uint64_t* maxima, uint64_t* minima) {
  const int words = BlipExtremaWords(x0, x1);
  if (words == 0) return;
  // Both kernels only OR bits in, so stale words would show up as extrema.
  std::memset(maxima, 0, static_cast<size_t>(words) * sizeof(uint64_t));
  std::memset(minima, 0, static_cast<size_t>(words) * sizeof(uint64_t));
  const bool vector = (kind == kBlipKernelAvx2 || kind == kBlipKernelBest) && BlipKernelAvailable(kBlipKernelAvx2);
  const int from = vector ? BlipRowExtremaAvx2(above, row, below, x0, x1, maxima, minima) : x0;
  // For a row of 32 pixels or more the vector kernel returns x1, and this loop does nothing.
  BlipRowExtremaPlain(above, row, below, x0, from, x1, maxima, minima);
}
