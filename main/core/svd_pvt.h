// The inner loops of the singular value decomposition, as a vector set and
// its plain twin chosen at run time by the processor's features. Each loop
// vectorises across independent elements, never within a sum, so both sets
// give the same bits (products and sums rounded separately, in the order
// written).
#pragma once

#include <cstddef>
#include <cstdint>

struct SvdKernels {
  // dst[j] = dst[j] + s·src[j], j < n.
  void (*addScaled)(double* dst, const double* src, double s, int n);
  // dst[j] = dst[j] + t[j]·s, j < n.
  void (*addProducts)(double* dst, const double* t, double s, int n);
  // out[r] = (((0 + rows[r][0]·x[0]) + rows[r][1]·x[1]) + ...) over len
  // elements, row r starting at rows + r·stride, r < count.
  void (*rowDots)(const double* rows, ptrdiff_t stride, int count, const double* x, int len,
                  double* out);
  // The plane rotations t = 0 .. count - 1 in turn, rotation t on the
  // columns t and t + 1 of a (rows doubles each, column j at a + j·stride):
  // p' = c[t]·p + s[t]·q, q' = c[t]·q − s[t]·p.
  void (*rotateSequence)(double* a, ptrdiff_t stride, int rows, int count, const double* c,
                         const double* s);
  // x' = c·x + s·y, y' = c·y − s·x over n pairs.
  void (*rotatePairs)(double* x, double* y, int n, double c, double s);
};

extern const SvdKernels kSvdKernelsAvx;
extern const SvdKernels kSvdKernelsPlain;

// The set for these processor features (the vector set needs PF_AVX).
const SvdKernels& SvdKernelsFor(uint16_t features);

// The two entry points with a given set, so tests can run both.
int SvdDecomposeRowsWith(const SvdKernels& kern, double* a, double* v, int m, int n, double* w,
                         double* scratch);
int SvdDecomposeColsWith(const SvdKernels& kern, double* a, double* v, int m, int n, double* w,
                         const int* cancel);
