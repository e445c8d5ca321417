/*
 * Maps texels to image pixels for the rotation and flip settings, and a sample spread to alpha.
 */
#include "mesh/texflip.h"

#include <cmath>

void TexFlipImageSize(int flip, int texW, int texH, int* imageW, int* imageH) {
  bool odd = (flip & 1) != 0;
  *imageW = odd ? texH : texW;
  *imageH = odd ? texW : texH;
}

void TexelToPixel(int flip, int texW, int texH, int tx, int ty, int* x, int* y) {
  int r = flip & 3, f = (flip >> 2) & 1;
  bool rowFlag = r == 1 || r == 2, colFlag = r == 2 || r == 3;
  // With flip 0 texel (0, 0) of a 4 x 3 texture goes to pixel (0, 2).
  int X = (int(colFlag) == f) ? tx : texW - 1 - tx;
  int Y = rowFlag ? ty : texH - 1 - ty;
  *x = (r & 1) ? Y : X;
  *y = (r & 1) ? X : Y;
}

float TexAlphaFromSpread(float s, double low, double gamma, double high) {
  double d = s - low;
  if (d <= 0) return 1;
  if (d >= high - low) return 0;
  // With low 2, high 6 and gamma 1, spread 3 gives 0.75.
  return float(1 - std::pow(d / (high - low), gamma));
}
