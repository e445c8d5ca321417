// The row sums of the figure of merit in an eight-wide form and a plain twin
// that give the same bits.
#pragma once

namespace zfom_pvt {

// Over `groups` groups of eight pixels from p0/q0 (weights) and the picture
// runs p1..p3/q1..q3 (nPic 1 or 3): *w = the row's weight sum, *d = the
// row's absolute weighted differences.
struct RowIn {
  const float* p[4];
  const float* q[4];
  int nPic;
  int groups;
};
void RowSumsPlain(const RowIn& in, double* w, double* d);
void RowSumsAvx(const RowIn& in, double* w, double* d);

// Tests force the plain form with this.
extern bool UsePlain;

}  // namespace zfom_pvt
