// See pentasolve.h.
#include "curves/solve/pentasolve.h"

#include "core/matrix.h"

namespace {

// out = a·b (out must not be a or b).
void Mul(Mat3* out, const Mat3& a, const Mat3& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out->m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
}

Vector Apply(const Mat3& a, const Vector& v) {
  return Vector{a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z, a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
                a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z};
}

// a := x·a.
void LeftMul(const Mat3& x, Mat3* a) {
  // Mul writes out while it still reads a and b, so the product goes to a temporary before it
  // replaces *a.
  Mat3 t;
  Mul(&t, x, *a);
  *a = t;
}

// a -= b·c.
void SubMul(Mat3* a, const Mat3& b, const Mat3& c) {
  Mat3 t;
  Mul(&t, b, c);
  for (int k = 0; k < 9; ++k) a->m[k] -= t.m[k];
}

void SubApply(Vector* v, const Mat3& a, const Vector& w) {
  const Vector t = Apply(a, w);
  v->x -= t.x;
  v->y -= t.y;
  v->z -= t.z;
}

}  // namespace

void BlockPenta::Resize(int n) {
  // All five block lists get n entries, including the slots at both ends that stand for blocks
  // outside the matrix; they keep indices uniform.
  for (std::vector<Mat3>* b : {&l2, &l1, &d, &u1, &u2}) b->resize(n);
  rhs.resize(n);
  Clear();
}

void BlockPenta::Clear() {
  const Mat3 zero{};
  for (std::vector<Mat3>* b : {&l2, &l1, &d, &u1, &u2}) b->assign(b->size(), zero);
  rhs.assign(rhs.size(), Vector{0, 0, 0});
}

void BlockPenta::Solve() {
  const int n = Size();
  if (n == 0) return;
  Mat3 x;
  // Row r is scaled by the inverse of its pivot, which makes its diagonal block an implied
  // identity; d[r] itself is not rewritten. The scaled row then clears column r from the two rows
  // below.
  for (int r = 0; r + 1 < n; ++r) {
    Mat3Inverse(x.m, d[r].m);
    LeftMul(x, &u1[r]);
    if (r + 2 < n) LeftMul(x, &u2[r]);
    rhs[r] = Apply(x, rhs[r]);
    SubMul(&d[r + 1], l1[r + 1], u1[r]);
    if (r + 2 < n) SubMul(&u1[r + 1], l1[r + 1], u2[r]);
    SubApply(&rhs[r + 1], l1[r + 1], rhs[r]);
    if (r + 2 < n) {
      // Clearing l2[r + 2] changes l1[r + 2], which the next pass uses as its multiplier, so this
      // update must come before r advances.
      SubMul(&l1[r + 2], l2[r + 2], u1[r]);
      SubMul(&d[r + 2], l2[r + 2], u2[r]);
      SubApply(&rhs[r + 2], l2[r + 2], rhs[r]);
    }
  }
  Mat3Inverse(x.m, d[n - 1].m);
  rhs[n - 1] = Apply(x, rhs[n - 1]);
  // With unit diagonals, rhs[r] is final once the rows below it have been subtracted, so walking
  // upwards needs no further inverse.
  for (int r = n - 1; r >= 1; --r) {
    SubApply(&rhs[r - 1], u1[r - 1], rhs[r]);
    if (r >= 2) SubApply(&rhs[r - 2], u2[r - 2], rhs[r]);
  }
}
