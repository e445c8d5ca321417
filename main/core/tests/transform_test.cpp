/*
 * Checks the 12-number transform routines against hand-worked values and against a second way of
 * computing the same result. A transform is three rotation rows followed by a translation, and
 * points are row vectors, so a product applies its left factor first. Composed is the yardstick
 * for angles: it multiplies single-axis turns, which the builder and unwrap tests compare with,
 * while the extractor tests make a round trip. The random tests use fixed seeds, so a failing case
 * comes back on the next run.
 */
#include "core/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// The translation is written after XformFromAngles, so the builder cannot overwrite it.
Transform Rigid(double ax, double ay, double az, double tx, double ty, double tz) {
  Transform t;
  const double angles[] = {ax, ay, az};
  XformFromAngles(&t, angles);
  t.m[9] = tx, t.m[10] = ty, t.m[11] = tz;
  return t;
}

void ExpectNearXform(const Transform& a, const Transform& b, double tol) {
  for (int i = 0; i < 12; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

const Transform kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

TEST(XformMul, RowVectorConvention) {
  // A: rotate 90 degrees about Z (x → y) then move by (1, 0, 0); B: move by (0, 0, 5).
  Transform a = {{0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0}};
  Transform b = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}};
  Transform ab;
  XformMul(&ab, &a, &b);
  // The last row of a, (1, 0, 0), passes through b's identity rotation unchanged and then gains
  // (0, 0, 5), which gives (1, 0, 5).
  const Transform want = {{0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 5}};
  ExpectNearXform(ab, want, 0);
  double v[] = {1, 0, 0};
  // Input and output are the same array here. (1, 0, 0) picks out row 0 of a, which is (0, 1, 0).
  XformApplyRot(v, v, &a);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 0);
}

TEST(XformMul, OutputMayAliasEitherInput) {
  Transform a = Rigid(0.3, -0.2, 1.1, 1, 2, 3), b = Rigid(-0.7, 0.4, 0.1, -4, 0.5, 2);
  b.m[4] *= 1.5;  // not rigid: aliasing must not matter either way
  // The copies are taken before any product, because each aliased call overwrites a transform it
  // also reads.
  Transform separate, first = a, second = b;
  XformMul(&separate, &a, &b);
  XformMul(&first, &first, &b);
  XformMul(&second, &a, &second);
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(first.m[i], separate.m[i]);
    EXPECT_EQ(second.m[i], separate.m[i]);
  }
}

// Every element is (a0·b0 + a1·b1) + a2·b2 rounded product by product in
// that order (the translation then adds b's), to the bit: poses solved
// elsewhere are compared bit for bit. Random exponents over a wide range,
// with signed zeros, subnormals, infinities and NaNs among them.
TEST(XformMul, EachElementRoundedInTheDotOrder) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-2, 2);
  std::uniform_int_distribution<int> exponent(-60, 60), pick(0, 15);
  const double specials[] = {0.0, -0.0, 4.9e-324, -2.2e-308, INFINITY, -INFINITY, NAN, 1e308};
  // Half of the draws (k below 8) are special values; the rest are a mantissa in [-2, 2) scaled by
  // 2^-60 to 2^60.
  auto value = [&] {
    const int k = pick(rng);
    return k < 8 ? specials[k] : std::ldexp(mantissa(rng), exponent(rng));
  };
  // Comparing the bit patterns tells -0.0 from 0.0, which == treats as equal.
  auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
  };
  for (int c = 0; c < 2000; c++) {
    Transform a, b, ab;
    // The first 1000 cases draw both factors from the wide range; the later ones keep a plain and
    // finite, so that fewer results end as NaN.
    for (int i = 0; i < 12; i++) a.m[i] = c < 1000 ? value() : mantissa(rng), b.m[i] = value();
    XformMul(&ab, &a, &b);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 3; j++) {
        // volatile makes each product a stored double, so the expected value cannot be computed
        // with a fused multiply-add that skips a rounding.
        volatile double p0 = a.m[3 * i] * b.m[j], p1 = a.m[3 * i + 1] * b.m[3 + j], p2 = a.m[3 * i + 2] * b.m[6 + j];
        volatile double s = p0 + p1;
        double want = s + p2;
        if (i == 3) want = b.m[9 + j] + want;
        // The sign and payload of a NaN are not pinned, only that the result is one.
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(ab.m[3 * i + j])) << "case " << c << " element " << 3 * i + j;
        else
          EXPECT_EQ(bits(ab.m[3 * i + j]), bits(want)) << "case " << c << " element " << 3 * i + j;
      }
  }
}

TEST(XformInvert, InverseOfRigidScaledAndSingular) {
  Transform a = Rigid(0.3, -0.5, 0.7, 3, -2, 1), inv, prod;
  XformInvert(&inv, &a);
  XformMul(&prod, &a, &inv);
  ExpectNearXform(prod, kIdentity, 1e-14);
  XformMul(&prod, &inv, &a);
  ExpectNearXform(prod, kIdentity, 1e-14);

  Transform scaled = a;
  // Only the nine rotation numbers grow by 4, so the inverse's rotation part must shrink by 4
  // while the translation still has to cancel in the product.
  for (int i = 0; i < 9; i++) scaled.m[i] *= 4;
  Transform scaledInv = scaled;
  XformInvert(&scaledInv, &scaledInv);  // in place
  for (int i = 0; i < 9; i++) EXPECT_NEAR(scaledInv.m[i], inv.m[i] / 4, 1e-15);
  XformMul(&prod, &scaled, &scaledInv);
  ExpectNearXform(prod, kIdentity, 1e-14);

  // A matrix without an inverse must give twelve zeros, translation included, not infinities or
  // NaNs.
  Transform zero = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}}, zeroInv;
  XformInvert(&zeroInv, &zero);
  for (double v : zeroInv.m) EXPECT_EQ(v, 0.0);
}

using Builder = void (*)(Transform*, const double*);
using Extractor = void (*)(const Transform*, double*);

// A rotation of order "first, middle, last" as (R_last·R_middle·R_first)ᵀ.
Transform Composed(const char* order, const double* angles) {
  // With row vectors a later turn is multiplied on the right, so the loop applies the axes in the
  // order the string names them.
  Transform r = kIdentity;
  for (int k = 0; k < 3; k++) {
    // Angles are stored by axis, not by position in the order: for "ZXY" the first turn uses
    // angles[2].
    int axis = order[k] - 'X';
    double c = std::cos(angles[axis]), s = std::sin(angles[axis]);
    Transform step = kIdentity;
    // The two axes the turn mixes, in cyclic order: Z (2) gives i = 0 and j = 1, so 90 degrees
    // sends x to y.
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    // Row-vector form of the right-handed rotation about the axis.
    step.m[3 * i + i] = c, step.m[3 * i + j] = s, step.m[3 * j + i] = -s, step.m[3 * j + j] = c;
    XformMul(&r, &r, &step);
  }
  return r;
}

void BuildXYZ(Transform* t, const double* a) { *t = Composed("XYZ", a); }
void BuildZXY(Transform* t, const double* a) { *t = Composed("ZXY", a); }
void BuildZYX(Transform* t, const double* a) { *t = Composed("ZYX", a); }
void BuildYXZ(Transform* t, const double* a) { *t = Composed("YXZ", a); }

TEST(Angles, BuildersMatchTheirRotationOrder) {
  const double a[] = {0.3, -0.5, 0.7};
  Transform built, want;
  XformFromAngles(&built, a);
  BuildXYZ(&want, a);
  ExpectNearXform(built, want, 1e-15);
  RotFromAnglesAlt(&built, a);
  BuildZXY(&want, a);
  ExpectNearXform(built, want, 1e-15);
}

TEST(Angles, ExtractorsInvertTheirBuilders) {
  struct Order {
    const char* name;
    Builder build;
    Extractor extract;
  } orders[] = {{"XYZ", XformFromAngles, XformToAnglesXYZ},
                {"ZXY", RotFromAnglesAlt, XformToAngles},
                {"ZYX", BuildZYX, XformToAnglesZYX},
                {"YXZ", BuildYXZ, XformToAnglesAlt}};
  std::mt19937 rng(7);
  // The outer angles stay inside ±π and the middle one inside ±π/2. Beyond that another triple
  // describes the same rotation, and the extractor could rightly return that one.
  std::uniform_real_distribution<double> ang(-3.1, 3.1), mid(-1.5, 1.5);
  for (const Order& o : orders) {
    // For "ZXY" this is 0, the slot of X.
    int middle = o.name[1] - 'X';
    for (int trial = 0; trial < 50; trial++) {
      double a[3] = {ang(rng), ang(rng), ang(rng)};
      a[middle] = mid(rng);
      Transform r, back;
      o.build(&r, a);
      double got[3];
      o.extract(&r, got);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], a[c], 1e-9) << o.name;
      o.build(&back, got);
      ExpectNearXform(back, r, 1e-12);
    }
    // At the pole the first angle is 0 and the result still rebuilds the rotation.
    double pole[3] = {0.4, 0.9, -0.3};
    // With the middle turn at 90 degrees the first and last axes line up, so only a combination of
    // their angles can be recovered.
    pole[middle] = M_PI / 2;
    Transform r, back;
    o.build(&r, pole);
    double got[3];
    o.extract(&r, got);
    EXPECT_EQ(got[o.name[0] - 'X'], 0.0) << o.name;
    // The sine is flat at the pole: a change of 1e-16 in it moves the angle by about 1.4e-8, hence
    // the looser tolerance.
    EXPECT_NEAR(got[middle], M_PI / 2, 1e-7) << o.name;
    o.build(&back, got);
    ExpectNearXform(back, r, 1e-7);
  }
}

TEST(Angles, XyzExample) {
  const double a[] = {0.3, -0.5, 0.7};
  Transform r;
  XformFromAngles(&r, a);
  double got[3];
  XformToAnglesXYZ(&r, got);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], a[c], 1e-15);
}

// Angles are in degrees, by axis. The twin of a triple takes 180 minus the middle angle and adds
// 180 to the others: (10, 20, 30) with X in the middle becomes (170, 200, 210). At a pole the
// first axis takes the reference's angle and the last makes up for it: XYZ (20, 90, 30) against x
// = 40 gives z = 50, keeping the difference of 10; at -90 the sum of 50 is kept, so z = 10.
TEST(UnwrapAngles, Examples) {
  struct Case {
    const char* name;
    void (*unwrap)(double*, const double*, const double*);
    double in[3], ref[3], want[3];
  } cases[] = {
      {"ZXY full turn", UnwrapAngles, {10, 20, 30}, {10, 20, 390}, {10, 20, 390}},
      {"ZXY twin", UnwrapAngles, {10, 20, 30}, {170, 200, 210}, {170, 200, 210}},
      {"ZXY pole", UnwrapAngles, {90, 20, 30}, {90, 40, 50}, {90, 40, 50}},
      {"ZXY pole -90", UnwrapAngles, {-90, 20, 30}, {-90, 0, 50}, {-90, 0, 50}},
      {"XYZ pole", UnwrapAnglesXYZ, {20, 90, 30}, {40, 90, 0}, {40, 90, 50}},
      {"XYZ pole -90", UnwrapAnglesXYZ, {20, -90, 30}, {40, -90, 0}, {40, -90, 10}},
      {"ZYX pole", UnwrapAnglesZYX, {20, 90, 30}, {0, 90, 40}, {10, 90, 40}},
      {"YXZ pole", UnwrapAnglesYXZ, {90, 20, 30}, {90, 40, 0}, {90, 40, 10}},
      {"XYZ wraps each angle", UnwrapAnglesXYZ, {-170, 10, 170}, {170, 10, -170}, {190, 10, 170 - 360}},
      {"YXZ twin", UnwrapAnglesYXZ, {-30, 10, 20}, {-150, 175, 200}, {-150, 190, 200}},
  };
  for (const Case& c : cases) {
    double out[3];
    c.unwrap(out, c.in, c.ref);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], c.want[k], 1e-12) << c.name << " slot " << k;
  }
}

TEST(UnwrapAngles, KeepsTheRotation) {
  struct Order {
    void (*unwrap)(double*, const double*, const double*);
    Builder build;
  } orders[] = {{UnwrapAngles, BuildZXY}, {UnwrapAnglesXYZ, BuildXYZ}, {UnwrapAnglesZYX, BuildZYX},
                {UnwrapAnglesYXZ, BuildYXZ}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> deg(-400, 400);
  const double toRad = 1 / 57.29577951308232;
  for (const Order& o : orders)
    for (int trial = 0; trial < 100; trial++) {
      // Input and reference both run past a full turn, so whole turns have to be added or removed
      // as well.
      double in[3] = {deg(rng), deg(rng), deg(rng)}, ref[3] = {deg(rng), deg(rng), deg(rng)}, out[3];
      o.unwrap(out, in, ref);
      double a[3], b[3];
      for (int c = 0; c < 3; c++) a[c] = in[c] * toRad, b[c] = out[c] * toRad;
      Transform ra, rb;
      o.build(&ra, a);
      o.build(&rb, b);
      ExpectNearXform(rb, ra, 1e-9);
      // However the triple was rewritten, no angle may end more than half a turn from its
      // reference.
      for (int c = 0; c < 3; c++) EXPECT_LE(std::fabs(out[c] - ref[c]), 180.0 + 1e-9);
    }
}

// Row 0 loses its vertical part and is scaled, (3, 4, 7) to (0.6, 0.8, 0); row 1 is then row 2 ×
// row 0. The translation stays.
TEST(RotFromZAxis, VerticalAxisKeepsTheFirstRowsHeading) {
  Transform t = {{3, 4, 7, 0, 0, 0, 0, 0, 5, 1, 2, 3}};
  RotFromZAxis(&t);
  const Transform want = {{0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0, 1, 1, 2, 3}};
  ExpectNearXform(t, want, 1e-15);
}

TEST(RotFromZAxis, GeneralAxisGivesRightHandedFrameWithHorizontalRow0) {
  Transform t = {{9, 9, 9, 9, 9, 9, 1, 2, 2, 0, 0, 0}};
  RotFromZAxis(&t);
  const double* m = t.m;
  EXPECT_EQ(m[2], 0.0);
  EXPECT_NEAR(m[6], 1.0 / 3, 1e-15);
  EXPECT_NEAR(m[7], 2.0 / 3, 1e-15);
  EXPECT_NEAR(m[8], 2.0 / 3, 1e-15);
  // row0 × row1 = row2, and the rows are unit length.
  EXPECT_NEAR(m[1] * m[5] - m[2] * m[4], m[6], 1e-15);
  EXPECT_NEAR(m[2] * m[3] - m[0] * m[5], m[7], 1e-15);
  EXPECT_NEAR(m[0] * m[4] - m[1] * m[3], m[8], 1e-15);
  for (int r = 0; r < 3; r++) EXPECT_NEAR(std::hypot(m[3 * r], m[3 * r + 1], m[3 * r + 2]), 1.0, 1e-15);
}

// Without a direction in the third row no frame can be built: rows 1 and 2 become zero, even
// though row 1 held (0, 1, 0), and row 0 is left alone.
TEST(RotFromZAxis, ZeroRowStaysZero) {
  Transform t = {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
  RotFromZAxis(&t);
  for (int i = 3; i < 9; i++) EXPECT_EQ(t.m[i], 0.0) << i;
  EXPECT_EQ(t.m[0], 1.0);
}

// The rectangle is left, top, right, bottom, so x runs from 10 to 29 and y from 20 to 39.
TEST(PtInRect, LeftAndTopInsideRightAndBottomOutside) {
  const int32_t rect[] = {10, 20, 30, 40};
  struct Case {
    int32_t x, y;
    bool in;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false}, {9, 25, false}, {15, 19, false}};
  for (const Case& c : cases) EXPECT_EQ(PtInRect(rect, c.x, c.y), c.in) << c.x << "," << c.y;
}

}  // namespace
