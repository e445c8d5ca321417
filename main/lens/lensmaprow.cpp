/*
 * Turns a row of targets into RGB floats and alpha bytes, the plain loop resuming at the index
 * where the vector form stopped.
 */
#include "lens/lensmaprow.h"

#include <cmath>

#include "core/cpufeatures.h"

void StoreLinRowPlain(const LinMapRow& row, int first, int n, float* rgb, uint8_t* alpha) {
  const double w = row.w, h = row.h, iw = 1.0 / w, ih = 1.0 / h;
  for (int i = first; i < n; ++i) {
    const double u = row.u[i], v = row.v[i];
    float* px = rgb + 3 * static_cast<size_t>(i);
    // Without overrangeOK a NaN u or v fails these comparisons and becomes invalid.
    if (!(row.in[i] && (row.overrangeOK || (std::fabs(u) <= 1.0 && std::fabs(v) <= 1.0)))) {
      px[0] = px[1] = px[2] = 1.0f;
      alpha[i] = 0;
      continue;
    }
    // The - 0.5 + 0.5 stays for its rounding, which the AVX form repeats.
    px[0] = static_cast<float>(((u + 1.0) * 0.5 * w - 0.5 + 0.5) * iw);
    px[1] = static_cast<float>(1.0 - ((v + 1.0) * 0.5 * h - 0.5 + 0.5) * ih);
    px[2] = 0.0f;
    alpha[i] = 255;
  }
}

void StoreLinRow(const LinMapRow& row, int n, float* rgb, uint8_t* alpha) {
  const int done = (ProcessorFeatures() & PF_AVX) ? StoreLinRowAvx(row, n, rgb, alpha) : 0;
  StoreLinRowPlain(row, done, n, rgb, alpha);
}
