// The Lin maps' pixel values for a row of targets, shared by the plain loop
// and its AVX form; both follow the same operations in the same order, so
// their values are bit-identical.
#pragma once

#include <cstdint>

// Targets (u, v) in half output widths and heights with their domain flags,
// the output view's size in pixels and whether targets past its edges count.
struct LinMapRow {
  const double* u;
  const double* v;
  const uint8_t* in;
  double w, h;
  int overrangeOK;
  // The rows go straight to a large image that is not read soon: the vector
  // form writes past the caches where the row is aligned.
  int stream;
};

// One valid pixel of target (u, v): R from the view's left edge, G from its
// bottom edge (pixel centres as the view's pixels round them), B 0.
inline void LinMapPixel(double u, double v, double w, double h, float* px) {
  px[0] = static_cast<float>(((u + 1.0) * 0.5 * w - 0.5 + 0.5) / w);
  px[1] = static_cast<float>(1.0 - ((v + 1.0) * 0.5 * h - 0.5 + 0.5) / h);
  px[2] = 0.0f;
}

// Pixels first .. n - 1: LinMapPixel, but multiplied by the sizes'
// reciprocals (so within a rounding of it), with alpha 255; where invalid
// 1, 1, 1 with alpha 0.
void StoreLinRowPlain(const LinMapRow& row, int first, int n, float* rgb, uint8_t* alpha);
// The same for the first pixels, four at a time; answers how many it did
// (a multiple of four). Only when ProcessorFeatures() has PF_AVX.
int StoreLinRowAvx(const LinMapRow& row, int n, float* rgb, uint8_t* alpha);
// The AVX form where the processor has it, the plain loop for the rest.
void StoreLinRow(const LinMapRow& row, int n, float* rgb, uint8_t* alpha);
