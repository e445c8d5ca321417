/*
 * Checks the seven lens models through a solver: a test fills in the solver's lens fields, calls
 * SetLensType to build the model in lensModel, and then maps image points to rays and rays back to
 * points. Fields are set before SetLensType because the model is prepared from them. Further tests
 * cover the radial curve, its inverse table and its peak, the parameters handed to the optimiser
 * with their bounds, and a whole fit through UpdateLens. The line form of the backward map is run
 * with and without AVX by changing the shared processor feature word, which is put back
 * afterwards.
 */
#include "lens/lensmodel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cpufeatures.h"
#include "lens/lenssolver.h"

namespace {

// Solver angles are in radians, so the degrees written in the tests are multiplied by this: 60 *
// kDeg is 1.0472.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct ModelCase {
  int type;
  const char* name;
  double fov;     // degrees
  double radius;  // lensradius
};

// Linear needs a field well below 180 degrees, since its scale is 1 / tan(fov / 2). The fisheye
// kinds get a radius of 1.2, above 1.
const ModelCase kModels[] = {
    {1, "linear", 60, 1},       {2, "inverse linear", 60, 1}, {3, "anamorphic", 60, 1},
    {4, "fisheye", 180, 1.2},   {5, "equisolid", 180, 1.2},  {6, "orthographic", 160, 1.2},
    {7, "stereographic", 180, 1.2},
};

// Field and radius go in before SetLensType, which prepares the model from them. ASSERT_EQ needs a
// void function, and a failure leaves this helper, not the calling test.
void UseModel(QmLensSolver* sv, const ModelCase& m, int flags) {
  sv->lensfov = m.fov * kDeg;
  sv->lensradius = m.radius;
  ASSERT_EQ(sv->SetLensType(m.type, flags), 1) << m.name;
}

TEST(LensModel, TheCentreIsTheAxisAndBackInEveryModel) {
  for (const ModelCase& m : kModels) {
    QmLensSolver sv;
    sv.quadratic = -0.05;
    sv.quartic = 0.01;
    UseModel(&sv, m, kLensRadial);
    double ray[3];
    // The camera looks along negative z, so the image centre must give (0, 0, -1) whatever the
    // coefficients are.
    sv.lensModel->MapForward(0.0, 0.0, ray);
    EXPECT_DOUBLE_EQ(ray[0], 0.0) << m.name;
    EXPECT_DOUBLE_EQ(ray[1], 0.0) << m.name;
    EXPECT_DOUBLE_EQ(ray[2], -1.0) << m.name;
    // The outputs start at wrong values, so a MapBack that wrote nothing would fail here.
    double x = 1, y = 1;
    int ok = 0;
    sv.lensModel->MapBack(ray, &x, &y, &ok);
    EXPECT_NEAR(x, 0.0, 1e-15) << m.name;
    EXPECT_NEAR(y, 0.0, 1e-15) << m.name;
    EXPECT_EQ(ok, 1) << m.name;
  }
}

// Forward then back returns the image point, with the distortion on and the
// image taller than wide so the aspect handling of both ways is seen.
TEST(LensModel, PointsComeBackThroughEveryModel) {
  // One point on each axis, two off both axes, and one close to the centre, where the radius is
  // only about 0.0045.
  const double points[][2] = {{0.3, 0.0}, {0.0, -0.4}, {0.5, 0.6}, {-0.7, 0.2}, {0.004, -0.002}};
  for (const ModelCase& m : kModels) {
    QmLensSolver sv;
    // An aspect and its inverse are separate fields, as are the squeeze and its inverse, and
    // setting one does not update the other. They have to be changed in pairs.
    sv.imageAspect = 1.5, sv.invImageAspect = 1.0 / 1.5;
    sv.squeeze = 1.2, sv.invSqueeze = 1.0 / 1.2;
    sv.quadratic = -0.04;
    sv.cubic = m.type == 3 ? 0.0 : 0.01;
    sv.quartic = 0.005;
    sv.anarot = 3 * kDeg;
    sv.anavsqz = 0.9;
    sv.anavradadj = 0.3;
    UseModel(&sv, m, kLensRadial);
    for (const auto& p : points) {
      double ray[3], x = 0, y = 0;
      int ok = 0;
      sv.lensModel->MapForward(p[0], p[1], ray);
      // MapForward's ray has unit length for these points, which is also the form MapBack takes.
      EXPECT_NEAR(std::hypot(std::hypot(ray[0], ray[1]), ray[2]), 1.0, 1e-12) << m.name;
      sv.lensModel->MapBack(ray, &x, &y, &ok);
      EXPECT_EQ(ok, 1) << m.name << " at " << p[0] << ", " << p[1];
      EXPECT_NEAR(x, p[0], 2e-7) << m.name << " at " << p[0] << ", " << p[1];
      EXPECT_NEAR(y, p[1], 2e-7) << m.name << " at " << p[0] << ", " << p[1];
    }
  }
}

TEST(LensModel, AnamorphicWithANegativeRadiusAdjustmentUsesBothInverters) {
  QmLensSolver sv;
  sv.lensfov = 50 * kDeg;
  sv.quadratic = -0.06;
  sv.quartic = 0.01;
  sv.anavsqz = 1.1;
  // With adj = -0.5 the term h can change sign over the image. Taking g and v as plain x and y,
  // (0.5, 0.1) gives 0.25 - 0.005 = 0.245 and (0.05, 0.6) gives 0.0025 - 0.18 = -0.1775.
  sv.anavradadj = -0.5;
  ASSERT_EQ(sv.SetLensType(3, kLensRadial), 1);
  // The cast is unchecked. It holds because SetLensType has just accepted type 3, the anamorphic
  // model.
  auto* ana = static_cast<QmAnamorphicLens*>(sv.lensModel);
  EXPECT_EQ(ana->useQ, 1);
  // Points where h = g^2 + adj v^2 is positive and where it is negative.
  const double points[][2] = {{0.5, 0.1}, {0.05, 0.6}};
  for (const auto& p : points) {
    double ray[3], x = 0, y = 0;
    int ok = 0;
    sv.lensModel->MapForward(p[0], p[1], ray);
    sv.lensModel->MapBack(ray, &x, &y, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(x, p[0], 1e-7);
    EXPECT_NEAR(y, p[1], 1e-7);
  }
}

// At 90 degrees the scale 1 / tan(45 degrees) is 1, so x = 1 gives the direction (1, 0, -1), which
// normalises to 0.7071 in x and -0.7071 in z.
TEST(LensModel, LinearAtNinetyDegreesTakesTheEdgeToFortyFiveDegrees) {
  QmLensSolver sv;
  sv.lensfov = 90 * kDeg;
  ASSERT_EQ(sv.SetLensType(1, 0), 1);
  double ray[3];
  sv.lensModel->MapForward(1.0, 0.0, ray);
  EXPECT_NEAR(ray[0], 1.0 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(ray[1], 0.0, 1e-15);
  EXPECT_NEAR(ray[2], -1.0 / std::sqrt(2.0), 1e-15);
}

// A row of rays as one line: each ray as MapBack maps it once normalised,
// to rounding, and the vector form equal to the plain loop to the bit.
TEST(LensModel, ALineOfRaysMapsAsEachRayAlone) {
  // Ray i is o + i * step and is not normalised. In "turning behind the lens" the depth is -0.5 +
  // 0.1 i: in front up to ray 4, exactly 0 at ray 5, behind from ray 6. In "past the peak" the
  // outer rays fail and the middle ones pass. "no polynomial" carries coefficients that must be
  // ignored because its flags are 0.
  const struct {
    const char* name;
    int type, flags;
    double quadratic, cubic, quartic;
    double o[3], step[3];
  } cases[] = {
      {"level row", 1, kLensRadial, -0.04, 0.0, 0.006, {-0.9, 0.3, -1.0}, {0.17, 0.0, 0.0}},
      {"odd term, sloping depth", 1, kLensRadial, -0.04, 0.02, 0.006, {-0.6, -0.2, -1.1}, {0.1, 0.01, 0.03}},
      {"past the peak", 1, kLensRadial, -0.3, 0.0, 0.0, {-1.8, 0.1, -1.0}, {0.35, 0.0, 0.0}},
      {"turning behind the lens", 1, kLensRadial, -0.04, 0.0, 0.0, {-0.5, 0.0, -0.5}, {0.05, 0.02, 0.1}},
      {"no polynomial", 1, 0, 0.3, 0.1, 0.2, {-0.7, 0.4, -0.9}, {0.13, 0.0, 0.0}},
      {"along the image plane, no peak", 1, 0, 0.0, 0.0, 0.0, {-0.5, 0.0, -0.5}, {0.05, 0.02, 0.1}},
      {"inverse linear", 2, kLensRadial, -0.04, 0.0, 0.006, {-0.6, 0.2, -1.0}, {0.1, 0.0, 0.01}},
      {"fisheye", 4, kLensRadial, -0.04, 0.0, 0.0, {-1.5, 0.2, -0.6}, {0.3, 0.0, 0.05}},
  };
  constexpr int n = 11;  // two vector groups and a tail
  // MapBackLine adds this to the points it writes; MapBack does not, so the comparison below adds
  // it by hand.
  const double offset[2] = {0.03, -0.02};
  // This is a reference to the process-wide feature word, so writing to it changes which form
  // MapBackLine takes. It is restored before the checks, so a failed ASSERT cannot leave AVX
  // switched off for later tests.
  uint16_t& features = ProcessorFeatures();
  const uint16_t saved = features;
  for (const auto& c : cases) {
    QmLensSolver sv;
    sv.imageAspect = 1.5, sv.invImageAspect = 1 / 1.5;
    sv.lensfov = (c.type == 4 ? 180 : 60) * kDeg;
    sv.lensradius = c.type == 4 ? 1.2 : 1.0;
    sv.quadratic = c.quadratic, sv.cubic = c.cubic, sv.quartic = c.quartic;
    ASSERT_EQ(sv.SetLensType(c.type, c.flags), 1) << c.name;
    double x[n], y[n], px[n], py[n];
    uint8_t ok[n], pok[n];
    features = saved;
    sv.lensModel->MapBackLine(c.o, c.step, n, offset, x, y, ok);
    features = saved & ~PF_AVX;
    sv.lensModel->MapBackLine(c.o, c.step, n, offset, px, py, pok);
    features = saved;
    // Counts the rays that map, so that a case whose rays all failed could not pass unnoticed.
    int seen = 0;
    for (int i = 0; i < n; ++i) {
      const std::string at = std::string(c.name) + " ray " + std::to_string(i);
      // Bit patterns, so that the NaN of a ray along the image plane counts.
      EXPECT_EQ(std::bit_cast<uint64_t>(x[i]), std::bit_cast<uint64_t>(px[i])) << at;
      EXPECT_EQ(std::bit_cast<uint64_t>(y[i]), std::bit_cast<uint64_t>(py[i])) << at;
      EXPECT_EQ(ok[i], pok[i]) << at;
      double d[3] = {c.o[0] + i * c.step[0], c.o[1] + i * c.step[1], c.o[2] + i * c.step[2]};
      // The line form accepts rays of any length, while MapBack is given unit rays, hence the
      // division here.
      const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double& v : d) v /= len;
      double wx = 0, wy = 0;
      int wok = 0;
      sv.lensModel->MapBack(d, &wx, &wy, &wok);
      // Both must agree on whether the ray maps at all. A refused ray has no point worth
      // comparing, so the loop then moves on.
      ASSERT_EQ(ok[i], wok) << at;
      seen += wok;
      if (!wok) continue;
      // The tolerance grows with the coordinate: 1e-12 near the centre, 1e-11 at wx = 9.
      EXPECT_NEAR(x[i], wx + offset[0], 1e-12 * (1 + std::fabs(wx))) << at;
      EXPECT_NEAR(y[i], wy + offset[1], 1e-12 * (1 + std::fabs(wy))) << at;
    }
    EXPECT_GT(seen, 0) << c.name;
  }
}

TEST(LensModel, WithoutRadialDistortionRadiiPassUnchangedAndNoTable) {
  QmLensSolver sv;
  sv.quadratic = -0.5;  // ignored without the bit
  // kLensOptQuadratic names the quadratic as a value to fit; it is kLensRadial that turns the
  // curve on. Without that bit the radii must come back exactly, so the checks use EXPECT_EQ and
  // no tolerance.
  ASSERT_EQ(sv.SetLensType(1, kLensOptQuadratic), 1);
  for (double r : {0.0, 0.37, 1.9, 25.0}) {
    EXPECT_EQ(sv.lensModel->RadialDistort(r), r);
    EXPECT_EQ(sv.lensModel->RadialUndistort(r), r);
  }
  EXPECT_TRUE(sv.lensModel->table.empty());
  EXPECT_EQ(sv.lensModel->peakKnown, 0);
}

// Undistortion inverts the curve at table entries, between them, near 0
// (where the slope is taken on the positive side) and past the table's end.
TEST(LensModel, UndistortInvertsTheCurve) {
  // One curve that falls below the straight line, one with mixed signs and one that rises
  // throughout. With -0.05 alone, radius 1 is distorted to 0.95, and the curve turns at about
  // 2.58, beyond the largest radius tried.
  const double coeffs[][3] = {{-0.05, 0.0, 0.0}, {0.08, -0.02, 0.01}, {0.2, 0.1, 0.05}};
  for (const auto& k : coeffs) {
    QmLensSolver sv;
    sv.quadratic = k[0], sv.cubic = k[1], sv.quartic = k[2];
    ASSERT_EQ(sv.SetLensType(1, kLensRadial), 1);
    QmLensModel& m = *sv.lensModel;
    EXPECT_EQ(m.table.front(), 0.0);
    for (double r : {4e-3, 3e-7, 0.01, 0.333, 1.0, 1.4}) {
      const double rd = m.RadialDistort(r);
      EXPECT_NEAR(m.RadialUndistort(rd), r, 1e-8) << k[0] << " at " << r;
    }
  }
  QmLensSolver sv;
  // A positive quadratic has no peak, so any distorted radius has an inverse: r + 0.1 r^3 = 12.5
  // near r = 4.34, and 1e12 is reached near r = 21544. The second check divides by 1e12 to make
  // its error relative.
  sv.quadratic = 0.1;
  ASSERT_EQ(sv.SetLensType(1, kLensRadial), 1);
  // Past the table's end and far past any table: the table is left as it
  // is, since pool threads undistort at once.
  const std::vector<double> before = sv.lensModel->table;
  EXPECT_NEAR(sv.lensModel->RadialDistort(sv.lensModel->RadialUndistort(12.5)), 12.5, 1e-8);
  EXPECT_NEAR(sv.lensModel->RadialDistort(sv.lensModel->RadialUndistort(1e12)) / 1e12, 1.0, 1e-9);
  EXPECT_EQ(sv.lensModel->table, before);
}

TEST(LensModel, PastThePeakUndistortGivesThePeakAndLinearMapBackFails) {
  QmLensSolver sv;
  sv.lensfov = 60 * kDeg;
  sv.quadratic = -0.3;  // r - 0.3 r^3 turns at r = 1/sqrt(0.9)
  ASSERT_EQ(sv.SetLensType(1, kLensRadial), 1);
  QmLensModel& m = *sv.lensModel;
  // The slope 1 - 0.9 r^2 is zero at r = 1.0541, where the distorted radius is 1.0541 * 2/3 =
  // 0.7027.
  const double peak = 1.0 / std::sqrt(0.9);
  ASSERT_EQ(m.peakKnown, 1);
  // The curve is flat at its top, so an error of 2e-6 in the peak's radius moves its height by
  // only about 4e-12. That is why the height can be held to 1e-10.
  EXPECT_NEAR(m.peakIdeal, peak, 2e-6);
  EXPECT_NEAR(m.peakDistorted, peak - 0.3 * peak * peak * peak, 1e-10);
  EXPECT_LT(m.table.back() , m.peakIdeal + 1e-12);
  // No radius is distorted to 0.9, which is above 0.7027, so the peak itself is the answer. 0.69
  // is still below it and is inverted as usual.
  EXPECT_EQ(m.RadialUndistort(0.9), m.peakIdeal);
  EXPECT_EQ(m.RadialUndistort(m.peakDistorted), m.peakIdeal);
  EXPECT_NEAR(m.RadialUndistort(0.69), m.SolveRadius(0.0, peak, 0.69), 1e-8);

  // A ray whose ideal radius lies beyond the peak.
  double x, y;
  // Starts at 1 so that the failing ray has to clear it.
  int ok = 1;
  const double tanHalf = std::tan(sv.lensfov / 2);
  const double ideal = 1.3 * tanHalf;  // ideal radius 1.3 > peak
  const double n = std::sqrt(ideal * ideal + 1);
  const double beyond[3] = {ideal / n, 0.0, -1.0 / n};
  m.MapBack(beyond, &x, &y, &ok);
  EXPECT_EQ(ok, 0);
  // Ideal radius 0.8, on the rising side of the peak at 1.054.
  const double inside[3] = {0.8 * tanHalf / std::sqrt(0.64 * tanHalf * tanHalf + 1), 0.0,
                            -1.0 / std::sqrt(0.64 * tanHalf * tanHalf + 1)};
  m.MapBack(inside, &x, &y, &ok);
  EXPECT_EQ(ok, 1);
  // Its off-axis ratio gives an ideal radius of only about 0.17, well inside the peak, so it is
  // the positive z that makes this ray fail.
  const double behind[3] = {0.0, 0.1, 0.995};
  m.MapBack(behind, &x, &y, &ok);
  EXPECT_EQ(ok, 0);
}

// A peak that appears only when the table is extended on demand.
TEST(LensModel, ThePeakIsFoundWhenUndistortWalksPastTheTable) {
  QmLensSolver sv;
  sv.imageAspect = 4.0, sv.invImageAspect = 0.25;  // table up to 2 sqrt(1.0625) = 2.06
  sv.quadratic = -0.02;                   // peak at r = 4.082, D = 2.722
  ASSERT_EQ(sv.SetLensType(1, kLensRadial), 1);
  QmLensModel& m = *sv.lensModel;
  EXPECT_EQ(m.peakKnown, 0);
  const size_t entries = m.table.size();
  // 2.5 lies past the table, which ends near a distorted radius of 1.89, but below the peak height
  // of 2.722. The direct solve is bounded at 4.08, just short of the peak, so the curve rises over
  // the whole interval.
  EXPECT_NEAR(m.RadialUndistort(2.5), m.SolveRadius(0.0, 4.08, 2.5), 1e-8);
  const double peak = m.RadialUndistort(2.75);
  EXPECT_NEAR(peak, 1.0 / std::sqrt(0.06), 2e-6);
  // The repeated search must stop at the same bits as the first one.
  EXPECT_EQ(m.RadialUndistort(3.5), peak);
  EXPECT_NEAR(m.RadialUndistort(2.7), m.SolveRadius(0.0, 4.08, 2.7), 1e-8);
  // Found afresh each time, never stored.
  EXPECT_EQ(m.peakKnown, 0);
  EXPECT_EQ(m.table.size(), entries);
}

TEST(LensModel, ParametersFollowTheFlagsInOrderWithTheirBounds) {
  QmLensSolver sv;
  sv.doLens = 1;
  // Bit 0x1 adds anarot to the fitted values and 0x4 adds anavradadj. With 0x2 clear, anavsqz
  // stays out.
  sv.anamode = 0x1 | 0x4;
  ASSERT_EQ(sv.SetLensType(3, kLensOptCenter | kLensOptQuadratic | kLensOptQuartic | kLensRadial), 1);
  QmLensModel& m = *sv.lensModel;
  // The order is centre, curve coefficients, field of view, then the anamorphic values. The cubic
  // is missing because its flag is not given, and the quartic moves up into its place.
  const double* want[] = {&sv.uvCenter[0], &sv.uvCenter[1], &sv.quadratic, &sv.quartic, &sv.lensfov, &sv.anarot,
                          &sv.anavradadj};
  ASSERT_EQ(m.ParamCount(), 7);
  ASSERT_EQ(m.n, 7);
  // The entries are pointers into the solver itself, so addresses are compared, not values.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m.vars[i], want[i]) << i;
  EXPECT_EQ(m.ParamLow(0), -1.0);
  // In radians: 0.5 degrees below and 140 degrees above.
  EXPECT_NEAR(m.ParamLow(4), 0.008726646, 1e-9);
  EXPECT_NEAR(m.ParamHigh(4), 2.443461, 1e-6);
  EXPECT_NEAR(m.ParamHigh(5), 10 * kDeg, 1e-15);
  EXPECT_EQ(m.ParamHigh(6), 10.0);

  struct FovCase {
    int type;
    double high;
  } fovs[] = {{2, 140}, {4, 360}, {5, 360}, {6, 180}, {7, 360}};
  for (const FovCase& f : fovs) {
    QmLensSolver s2;
    s2.doLens = 1;
    // Tilt fills slots 0 and 1, so the field of view is parameter 2.
    ASSERT_EQ(s2.SetLensType(f.type, kLensOptTilt), 1);
    ASSERT_EQ(s2.lensModel->ParamCount(), 3);
    EXPECT_EQ(s2.lensModel->vars[0], &s2.tilt[0]);
    EXPECT_EQ(s2.lensModel->ParamLow(1), -0.1);
    EXPECT_NEAR(s2.lensModel->ParamHigh(2), f.high * kDeg, 1e-12) << f.type;
  }
}

TEST(LensModel, StoreParamsRaisesOnlyBoundsThatAreNotNegative) {
  QmLensSolver sv;
  sv.doLens = 1;
  ASSERT_EQ(sv.SetLensType(1, kLensRadial | kLensOptQuadratic), 1);
  QmLensModel& m = *sv.lensModel;
  // A negative lower bound is not enforced, so -3 is stored as it is. The bound on the field of
  // view is positive, so 0.1 degrees is raised to 0.5.
  m.params[0] = -3.0;        // quadratic, bound -2
  m.params[1] = 0.1 * kDeg;  // lensfov, bound 0.5 degrees
  m.StoreParams();
  EXPECT_EQ(sv.quadratic, -3.0);
  EXPECT_NEAR(sv.lensfov, 0.5 * kDeg, 1e-15);
  // The model was prepared for the stored values.
  EXPECT_NEAR(static_cast<QmLinearLens&>(m).F, 1.0 / std::tan(0.25 * kDeg), 1e-6);
  EXPECT_EQ(m.peakKnown, 1);
}

TEST(LensModel, UnknownTypesAreRefused) {
  QmLensSolver sv;
  // A valid model is built first, so the loop also shows that a refused type removes the model
  // already there.
  ASSERT_EQ(sv.SetLensType(4, 0), 1);
  for (int type : {0, 8, -1}) {
    EXPECT_EQ(sv.SetLensType(type, 0), 0);
    EXPECT_EQ(sv.lensModel, nullptr);
  }
}

TEST(LensModel, OrthographicPastTheImageCircleHasNegativeZeroDepth) {
  QmLensSolver sv;
  sv.lensfov = 180 * kDeg;
  ASSERT_EQ(sv.SetLensType(6, 0), 1);
  double ray[3];
  // At 180 degrees the image radius is the sine of the angle, and 1.5 is no sine. The ray keeps x
  // = 1.5 and so is not of unit length. Since -0.0 == 0.0, the sign needs signbit.
  sv.lensModel->MapForward(1.5, 0.0, ray);
  EXPECT_EQ(ray[2], 0.0);
  EXPECT_TRUE(std::signbit(ray[2]));
  EXPECT_EQ(ray[0], 1.5);
}

// The solver's error evaluated by the optimiser: a solver whose error is the
// distance of its values from a known lens finds that lens.
class BowlSolver : public QmLensSolver {
public:
  // The error is zero at quadratic 0.12, uvCenter[0] -0.03 and lensfov 0.9. uvCenter[1] does not
  // enter it, so the fit has one direction that changes nothing.
  void RMSErr(double* pixels, double* normalised) override {
    const double e = std::hypot(quadratic - 0.12, std::hypot(uvCenter[0] + 0.03, lensfov - 0.9));
    *normalised = e;
    *pixels = e * imageWidth / 2;
  }
};

TEST(LensModel, MinimizeMovesTheSolverValuesToTheBest) {
  BowlSolver sv;
  sv.lensfov = 60 * kDeg;
  sv.doLens = 1;
  ASSERT_EQ(sv.SetLensType(1, kLensRadial | kLensOptCenter | kLensOptQuadratic), 1);
  // The fit has five values: two for the centre, the quadratic, the field of view through doLens,
  // and no more than these are stored back. uvCenter[1] is left unchecked because the error does
  // not depend on it.
  const double err = sv.UpdateLens();
  EXPECT_LT(err, 1e-4);
  EXPECT_NEAR(sv.quadratic, 0.12, 1e-4);
  EXPECT_NEAR(sv.uvCenter[0], -0.03, 1e-4);
  EXPECT_NEAR(sv.lensfov, 0.9, 1e-4);
}

}  // namespace
