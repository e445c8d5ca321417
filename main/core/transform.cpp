#include "core/transform.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPoleTolerance = 1e-8;
constexpr double kInv360 = 0.002777777777777778;

// (x0·y0 + x1·y1) + x2·y2, the summation order of every product here.
double Dot3(double x0, double x1, double x2, double y0, double y1, double y2) {
  return (x0 * y0 + x1 * y1) + x2 * y2;
}

// Nearest integer, ties to even, held in 32 bits like the processor's
// conversion: out-of-range and NaN give INT32_MIN instead of undefined behaviour.
int32_t RoundToInt32(double v) {
  double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

double Wrap(double t) { return t + -360.0 * RoundToInt32(t * kInv360); }

void Normalise(double* v) {
  double len = std::sqrt(Dot3(v[0], v[1], v[2], v[0], v[1], v[2]));
  double inv = len == 0.0 ? 0.0 : 1.0 / len;
  for (int c = 0; c < 3; c++) v[c] *= inv;
}

void Cross(const double* a, const double* b, double* out) {
  double x = a[1] * b[2] - a[2] * b[1];
  double y = a[2] * b[0] - a[0] * b[2];
  double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Which slot holds the angle that applies first, the middle one and the last;
// and the pole rule: at +90 (or −90, with `plusIsSum` inverted) the last
// angle becomes either (F + L) − rF or rF − (F − L).
struct OrderSlots {
  int first, middle, last;
  bool plusIsSum;
};
constexpr OrderSlots kXYZ = {0, 1, 2, false};
constexpr OrderSlots kZYX = {2, 1, 0, true};
constexpr OrderSlots kZXY = {2, 0, 1, false};
constexpr OrderSlots kYXZ = {1, 0, 2, true};

void Unwrap(const OrderSlots& o, double* out, const double* angles, const double* reference) {
  double a[3] = {angles[0], angles[1], angles[2]};
  double& f = a[o.first];
  double& mid = a[o.middle];
  double& l = a[o.last];
  const double rf = reference[o.first], rl = reference[o.last];
  bool plusPole = std::fabs(mid - 90) < kPoleTolerance;
  bool minusPole = !plusPole && std::fabs(mid + 90) < kPoleTolerance;
  if (plusPole || minusPole) {
    // F takes its reference and L absorbs the change, keeping the rotation.
    bool sum = plusPole == o.plusIsSum;
    l = sum ? (f + l) - rf : rf - (f - l);
    f = rf;
  } else {
    double direct = std::fabs(Wrap(f - rf)) + std::fabs(Wrap(l - rl));
    double twin = std::fabs(Wrap(f - rf + 180)) + std::fabs(Wrap(l - rl + 180));
    if (direct > twin) {
      f += 180;
      mid = mid >= 0 ? 180 - mid : -180 - mid;
      l += 180;
    }
  }
  for (int c = 0; c < 3; c++) out[c] = a[c] + 360.0 * RoundToInt32((reference[c] - a[c]) * kInv360);
}

}  // namespace

void XformMul(Transform* out, const Transform* first, const Transform* second) {
  const double* a = first->m;
  const double* b = second->m;
  double r[12];
#if defined(__SSE2__)
  // Columns 0 and 1 of a row in the two lanes, column 2 alone: each lane
  // takes Dot3's products and sums in Dot3's order, so the bits are its
  // own, at half the instructions (solvers compose poses by the thousand).
  const __m128d b0 = _mm_loadu_pd(b), b1 = _mm_loadu_pd(b + 3), b2 = _mm_loadu_pd(b + 6);
  for (int i = 0; i < 4; i++) {  // rows 0..2, then the translation as row 3
    const double* row = a + 3 * i;
    const __m128d x0 = _mm_set1_pd(row[0]), x1 = _mm_set1_pd(row[1]), x2 = _mm_set1_pd(row[2]);
    _mm_storeu_pd(r + 3 * i, _mm_add_pd(_mm_add_pd(_mm_mul_pd(x0, b0), _mm_mul_pd(x1, b1)), _mm_mul_pd(x2, b2)));
    r[3 * i + 2] = Dot3(row[0], row[1], row[2], b[2], b[5], b[8]);
  }
#else
  for (int i = 0; i < 4; i++)  // rows 0..2, then the translation as row 3
    for (int j = 0; j < 3; j++) r[3 * i + j] = Dot3(a[3 * i], a[3 * i + 1], a[3 * i + 2], b[j], b[3 + j], b[6 + j]);
#endif
  for (int j = 0; j < 3; j++) r[9 + j] = b[9 + j] + r[9 + j];
  std::memcpy(out->m, r, sizeof r);
}

void XformInvert(Transform* out, const Transform* in) {
  const double* m = in->m;
  double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  double c10 = m[2] * m[7] - m[1] * m[8], c11 = m[0] * m[8] - m[2] * m[6], c12 = m[1] * m[6] - m[0] * m[7];
  double c20 = m[1] * m[5] - m[2] * m[4], c21 = m[2] * m[3] - m[0] * m[5], c22 = m[0] * m[4] - m[1] * m[3];
  double det = m[6] * c20 + (m[8] * c22 + m[7] * c21);
  // A singular part inverts to zeros rather than to infinities.
  double f = det == 0.0 ? 0.0 : 1.0 / det;
  double r[12] = {c00 * f, c10 * f, c20 * f, c01 * f, c11 * f, c21 * f, c02 * f, c12 * f, c22 * f};
  for (int j = 0; j < 3; j++) r[9 + j] = -Dot3(m[9], m[10], m[11], r[j], r[3 + j], r[6 + j]);
  std::memcpy(out->m, r, sizeof r);
}

void XformApplyRot(double* out, const double* v, const Transform* xform) {
  const double* m = xform->m;
  double r[3];
  for (int j = 0; j < 3; j++) r[j] = Dot3(v[0], v[1], v[2], m[j], m[3 + j], m[6 + j]);
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

void XformFromAngles(Transform* out, const double* angles) {
  double sx = std::sin(angles[0]), cx = std::cos(angles[0]);
  double sy = std::sin(angles[1]), cy = std::cos(angles[1]);
  double sz = std::sin(angles[2]), cz = std::cos(angles[2]);
  double* m = out->m;
  m[0] = cy * cz;
  m[1] = cy * sz;
  m[2] = -sy;
  m[3] = sx * sy * cz - cx * sz;
  m[4] = sx * sy * sz + cx * cz;
  m[5] = sx * cy;
  m[6] = cx * sy * cz + sx * sz;
  m[7] = cx * sy * sz - sx * cz;
  m[8] = cx * cy;
  m[9] = m[10] = m[11] = 0.0;
}

void RotFromAnglesAlt(Transform* out, const double* angles) {
  double sx = std::sin(angles[0]), cx = std::cos(angles[0]);
  double sy = std::sin(angles[1]), cy = std::cos(angles[1]);
  double sz = std::sin(angles[2]), cz = std::cos(angles[2]);
  double* m = out->m;
  m[0] = sx * sy * sz + cy * cz;
  m[1] = cx * sz;
  m[2] = sx * cy * sz - sy * cz;
  m[3] = sx * sy * cz - cy * sz;
  m[4] = cx * cz;
  m[5] = sy * sz + sx * cy * cz;
  m[6] = cx * sy;
  m[7] = -sx;
  m[8] = cx * cy;
  m[9] = m[10] = m[11] = 0.0;
}

void XformToAnglesXYZ(const Transform* xform, double* angles) {
  const double* m = xform->m;
  double g = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  if (g < kPoleTolerance) {
    angles[0] = 0.0;
    angles[1] = std::atan2(-m[2], 0.0);
    angles[2] = std::atan2(-m[3], m[4]);
  } else {
    angles[0] = std::atan2(m[5], m[8]);
    angles[1] = std::atan2(-m[2], g);
    angles[2] = std::atan2(m[1], m[0]);
  }
}

void XformToAngles(const Transform* xform, double* angles) {
  const double* m = xform->m;
  double g = std::sqrt(m[1] * m[1] + m[4] * m[4]);
  if (g < kPoleTolerance) {
    angles[0] = std::atan2(-m[7], 0.0);
    angles[1] = std::atan2(-m[2], m[0]);
    angles[2] = 0.0;
  } else {
    angles[0] = std::atan2(-m[7], g);
    angles[1] = std::atan2(m[6], m[8]);
    angles[2] = std::atan2(m[1], m[4]);
  }
}

void XformToAnglesZYX(const Transform* xform, double* angles) {
  const double* m = xform->m;
  double g = std::sqrt(m[0] * m[0] + m[3] * m[3]);
  if (g < kPoleTolerance) {
    angles[0] = std::atan2(m[5], m[4]);
    angles[1] = std::atan2(m[6], 0.0);
    angles[2] = 0.0;
  } else {
    angles[0] = std::atan2(-m[7], m[8]);
    angles[1] = std::atan2(m[6], g);
    angles[2] = std::atan2(-m[3], m[0]);
  }
}

void XformToAnglesAlt(const Transform* xform, double* angles) {
  const double* m = xform->m;
  double g = std::sqrt(m[3] * m[3] + m[4] * m[4]);
  if (g < kPoleTolerance) {
    angles[0] = std::atan2(m[5], 0.0);
    angles[1] = 0.0;
    angles[2] = std::atan2(m[1], m[0]);
  } else {
    angles[0] = std::atan2(m[5], g);
    angles[1] = std::atan2(-m[2], m[8]);
    angles[2] = std::atan2(-m[3], m[4]);
  }
}

void UnwrapAngles(double* out, const double* angles, const double* reference) {
  Unwrap(kZXY, out, angles, reference);
}
void UnwrapAnglesXYZ(double* out, const double* angles, const double* reference) {
  Unwrap(kXYZ, out, angles, reference);
}
void UnwrapAnglesZYX(double* out, const double* angles, const double* reference) {
  Unwrap(kZYX, out, angles, reference);
}
void UnwrapAnglesYXZ(double* out, const double* angles, const double* reference) {
  Unwrap(kYXZ, out, angles, reference);
}

void RotFromZAxis(Transform* xform) {
  double* m = xform->m;
  double w[3] = {m[6], m[7], m[8]};
  Normalise(w);
  double u[3] = {-w[1], w[0], 0.0};
  double uLen = std::sqrt(Dot3(u[0], u[1], u[2], u[0], u[1], u[2]));
  double row0[3], row2[3];
  if (uLen >= 0.001) {
    for (int c = 0; c < 3; c++) row0[c] = u[c];
    Normalise(row0);
    for (int c = 0; c < 3; c++) row2[c] = w[c];
  } else {
    // Near vertical the cross product with up is unreliable: keep the
    // incoming first row's horizontal direction and orthogonalise against it.
    row0[0] = m[0];
    row0[1] = m[1];
    row0[2] = 0.0;
    Normalise(row0);
    double d = Dot3(w[0], w[1], w[2], row0[0], row0[1], row0[2]);
    for (int c = 0; c < 3; c++) row2[c] = w[c] - d * row0[c];
    Normalise(row2);
  }
  double row1[3];
  Cross(row2, row0, row1);
  Normalise(row1);
  for (int c = 0; c < 3; c++) {
    m[c] = row0[c];
    m[3 + c] = row1[c];
    m[6 + c] = row2[c];
  }
}

bool PtInRect(const int32_t* rect, int32_t x, int32_t y) {
  return rect[0] <= x && x < rect[2] && rect[1] <= y && y < rect[3];
}
