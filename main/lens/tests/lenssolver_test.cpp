// The lens solver base: its lens state, the output camera, the point-ray
// chains and measures, the framing searches, the image maps, the lens file
// and the trackers moved into the output view.
#include "lens/lenssolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/lensfilewriter.h"
#include "lens/lensmodel.h"
#include "lens/lenssolverapply.h"
#include "lens/lenssolverlni.h"
#include "lens/lenssolvermaps.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "testing/scratch.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// A rectilinear lens of 60 degrees with the image as wide as it is high,
// so that the output camera at the same field of view sees the same image.
void Linear(QmLensSolver* s, double fov = 60 * kDeg, double quadratic = 0.0) {
  s->imageAspect = s->invImageAspect = 1.0;
  s->outaspect = 1.0;
  s->lensfov = fov;
  s->quadratic = quadratic;
  s->doLens = 0;
  ASSERT_EQ(s->SetLensType(1, kLensRadial), 1);
}

// A square outline of half size h about (cx, 0).
LensOutline* Square(double h, double cx = 0.0) {
  // The list is x, y pairs for four corners, without repeating the first. The object comes from
  // new and is placed in a solver's outline pointer; a test that swaps outlines deletes the old
  // one first.
  return new LensOutline({cx - h, -h, cx + h, -h, cx + h, h, cx - h, h});
}

TEST(LensSolver, RollbackRestoresTheTwelveLensValuesOnly) {
  QmLensSolver s;
  ASSERT_EQ(s.SetLensType(3, kLensRadial), 1);
  s.Preserve();
  double* state[] = {&s.uvCenter[0], &s.uvCenter[1], &s.tilt[0], &s.tilt[1], &s.lensfov, &s.lensradius,
                     &s.quadratic,   &s.cubic,       &s.quartic, &s.anarot,  &s.anavsqz, &s.anavradadj};
  std::vector<double> before;
  // Both expressions belong to the loop body: the old value is kept before the field is changed,
  // so every one of the twelve differs when Rollback runs.
  for (double* v : state) before.push_back(*v), *v += 0.125;
  // The output camera is changed after Preserve and must survive the rollback, unlike the lens
  // values.
  s.SetOutFov(90 * kDeg);
  s.SetOutAim(0.1, 0.2);
  s.Rollback();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(*state[i], before[i]) << i;
  EXPECT_EQ(s.outfov, 90 * kDeg);
  EXPECT_EQ(s.outaim[1], 0.2);
  EXPECT_EQ(s.lenstype, 3);
  // The first Preserve copies the starting values: a rollback without one
  // gives those back.
  QmLensSolver fresh;
  // Two of these start at 1 and one at 0, so a rollback that simply zeroed the fields would be
  // caught.
  fresh.quadratic = 0.5, fresh.anavradadj = 4, fresh.lensradius = 0;
  fresh.Rollback();
  EXPECT_EQ(fresh.quadratic, 0.0);
  EXPECT_EQ(fresh.anavradadj, 1.0);
  EXPECT_EQ(fresh.lensradius, 1.0);
}

// A solver whose error is the distance of its centre and tilt from known
// values (in pixels), and whose lens fit finds a quadratic.
class TargetSolver : public QmLensSolver {
public:
  // One error covers the centre, the tilt and the quadratic, so fitting one group leaves a
  // remainder from the others. With the tilt and quadratic at 0, the best centre still has an
  // error of about 0.073, and the fit has to settle there.
  void RMSErr(double* pixels, double* normalised) override {
    const double e = std::hypot(std::hypot(uvCenter[0] - 0.04, uvCenter[1] + 0.03),
                                std::hypot(tilt[0] - 0.02, std::hypot(tilt[1] + 0.01, quadratic - 0.07)));
    *normalised = e;
    *pixels = e * 100;
  }
};

TEST(LensSolver, TheCentreTiltAndLensFitsFindTheirTargets) {
  TargetSolver s;
  s.UpdateCenter();
  EXPECT_NEAR(s.uvCenter[0], 0.04, 1e-4);
  EXPECT_NEAR(s.uvCenter[1], -0.03, 1e-4);
  s.UpdateTilt();
  EXPECT_NEAR(s.tilt[0], 0.02, 1e-4);
  EXPECT_NEAR(s.tilt[1], -0.01, 1e-4);
  EXPECT_EQ(s.tiltOn, 0);  // fitting the tilt does not switch it on
  // -1 stands for no fit, and the iteration count stays at 0.
  EXPECT_EQ(s.UpdateLens(), -1.0);  // no model: nothing happens
  EXPECT_EQ(s.iter, 0);
  s.doLens = 0;
  // doLens is 0 and only the quadratic's flag is given, so the quadratic is the single value
  // fitted here.
  ASSERT_EQ(s.SetLensType(1, kLensRadial | kLensOptQuadratic), 1);
  s.UpdateLens();
  EXPECT_NEAR(s.quadratic, 0.07, 1e-4);
  EXPECT_GT(s.iter, 0);
  // Another type leaves no model but keeps the type.
  EXPECT_EQ(s.SetLensType(9, 16), 0);
  EXPECT_EQ(s.lenstype, 9);
  EXPECT_EQ(s.lensModel, nullptr);
  EXPECT_EQ(s.DistoType(), 0);
}

TEST(LensSolver, OutputSettingsStayInsideTheirRanges) {
  QmLensSolver s;
  s.SetOutFov(90 * kDeg);
  // The focal length is 1 / tan(fov / 2), which is 1 at 90 degrees. Beyond 180 degrees it would
  // turn negative: 200 degrees gives about -0.18. The upper limit keeps it positive.
  EXPECT_NEAR(s.outFocal, 1.0, 1e-15);
  const struct {
    double fov, want;
  } fovs[] = {{200 * kDeg, kLensMaxOutFov}, {180 * kDeg, kLensMaxOutFov}, {HUGE_VAL, kLensMaxOutFov}, {30 * kDeg, 30 * kDeg}};
  for (const auto& c : fovs) {
    s.SetOutFov(c.fov);
    EXPECT_EQ(s.outfov, c.want) << c.fov;
    EXPECT_GT(s.outFocal, 0.0) << c.fov;
    s.SetMaxOutFov(c.fov);
    EXPECT_EQ(s.maxoutfov, c.want) << c.fov;
  }
  const struct {
    // The aspect is held between 0.01 and 100, so zero and negative values end at the lower limit.
    double aspect, want;
  } aspects[] = {{1e12, 100.0}, {0.0, 0.01}, {-3.0, 0.01}, {2.35, 2.35}};
  for (const auto& c : aspects) {
    s.SetOutAspect(c.aspect);
    EXPECT_EQ(s.outaspect, c.want) << c.aspect;
  }
  // NaN compares false with both limits, so it needs its own treatment: the last good aspect,
  // 2.35, stays.
  s.SetOutAspect(std::nan(""));
  EXPECT_EQ(s.outaspect, 2.35);
}

TEST(LensSolver, AimTurnsTheOutputCameraUpAndLeft) {
  QmLensSolver s;
  s.SetOutAim(0.3, 0.0);
  // The lens camera's axis seen from a camera turned up: below its centre.
  const double axis[3] = {0, 0, -1};
  double v[3];
  for (int i = 0; i < 3; ++i)
    v[i] = s.outRotation[3 * i] * axis[0] + s.outRotation[3 * i + 1] * axis[1] + s.outRotation[3 * i + 2] * axis[2];
  EXPECT_NEAR(v[1], -std::sin(0.3), 1e-15);
  EXPECT_NEAR(v[2], -std::cos(0.3), 1e-15);
  s.SetOutAim(0.0, 0.3);
  for (int i = 0; i < 3; ++i)
    v[i] = s.outRotation[3 * i] * axis[0] + s.outRotation[3 * i + 1] * axis[1] + s.outRotation[3 * i + 2] * axis[2];
  EXPECT_NEAR(v[0], std::sin(0.3), 1e-15);  // turned left: the axis lies to the right
}

TEST(LensSolver, RaysGoBackToTheirImagePointsThroughEveryModel) {
  for (int type = 1; type <= 7; ++type) {
    QmLensSolver s;
    s.lensfov = 70 * kDeg;
    s.quadratic = -0.05;
    s.uvCenter[0] = 0.03, s.uvCenter[1] = -0.02;
    // The tilt angles have an effect only with tiltOn set. Centre offset, tilt and aim must all be
    // undone on the way back, or the point would not return to (u, v).
    s.tilt[0] = 0.02, s.tilt[1] = -0.01, s.tiltOn = 1;
    ASSERT_EQ(s.SetLensType(type, kLensRadial), 1);
    s.SetOutAim(0.05, -0.1);
    for (double u : {-0.7, 0.0, 0.4})
      for (double v : {-0.5, 0.2}) {
        const double p[2] = {u, v};
        double ray[3], back[2];
        int in = 0;
        ASSERT_TRUE(s.ImageToRay(p, ray));
        ASSERT_TRUE(s.RayToImage(ray, back, &in));
        EXPECT_NEAR(back[0], u, 1e-7) << type;
        EXPECT_NEAR(back[1], v, 1e-7) << type;
      }
  }
  // Without SetLensType there is no model, so no ray is given and the measured field is 0.
  QmLensSolver none;
  const double p[2] = {0, 0};
  double ray[3];
  EXPECT_FALSE(none.ImageToRay(p, ray));
  EXPECT_EQ(none.TrueFOV(), 0.0);
}

TEST(LensSolver, MeasuresOfALensTheOutputViewMatches) {
  QmLensSolver s;
  Linear(&s);
  s.SetOutFov(60 * kDeg);
  s.imageWidth = 1000;
  EXPECT_NEAR(s.TrueFOV(), 60.0, 1e-9);
  EXPECT_NEAR(s.HPlate(), 1.0, 1e-12);
  EXPECT_NEAR(s.RezRat(), 1.0, 1e-9);
  // The image spans 2 units over 1000 pixels, so one pixel is 0.002 wide, or 0.002 * tan(30
  // degrees) = 0.00115 at depth 1.
  EXPECT_NEAR(s.Quantum(), 0.002 * std::tan(30 * kDeg), 1e-12);
  // A wider output view shows the shot smaller.
  s.SetOutFov(90 * kDeg);
  // The plate's share of the output width is tan(30) / tan(45) = 0.577.
  EXPECT_NEAR(s.HPlate(), std::tan(30 * kDeg), 1e-12);
  EXPECT_NEAR(s.RezRat(), std::tan(30 * kDeg), 1e-9);
  // A lens radius below 1 spans only that much of the middle row.
  s.lensradius = 0.5;
  EXPECT_NEAR(s.TrueFOV(), 2 * std::atan(0.5 * std::tan(30 * kDeg)) / kDeg, 1e-9);
}

TEST(LensSolverFraming, ALensThatCoversEveryFrameStopsPastTheLimit) {
  QmLensSolver s;
  s.imageAspect = s.invImageAspect = 1.0;
  s.outaspect = 1.0;
  s.lensfov = 360 * kDeg;  // equidistant: every direction lands inside
  s.doLens = 0;
  ASSERT_EQ(s.SetLensType(4, 0), 1);
  // No frame ever fails the test with this lens, so growth ends at the first frame past the limit.
  // A limit of 0.05 degrees below likewise answers 0.1.
  EXPECT_NEAR(s.MaxInscribe() / kDeg, 160.1, 1e-9);
  s.SetMaxOutFov(0.05 * kDeg);
  EXPECT_NEAR(s.MaxInscribe() / kDeg, 0.1, 1e-12);
  // An endless limit is kept below 180 degrees, so the growth ends.
  s.SetMaxOutFov(HUGE_VAL);
  EXPECT_LT(s.MaxInscribe() / kDeg, 181.0);
  // The plain search leaves the aim alone, unlike the aimed ones.
  EXPECT_EQ(s.outaim[0], 0.0);
  EXPECT_EQ(s.outaim[1], 0.0);
}

TEST(LensSolverFraming, TheFramesOfACentredSquareAreItsOwn) {
  QmLensSolver s;
  Linear(&s);
  // With no outline, the search answers -1 and so does Bounded, which otherwise gives 1 for a
  // frame that holds the outline and 0 for one that does not.
  EXPECT_EQ(s.MinBounding(), -1.0);  // no outline
  EXPECT_EQ(s.Bounded(1.0), -1);
  s.outline = Square(0.5);
  // Half the image of a 60 degree lens: 2 * atan(0.5 * 0.577) = 32.2 degrees. For a centred square
  // seen by a square frame, the smallest frame around it and the largest within it are the same.
  const double fit = 2 * std::atan(0.5 * std::tan(30 * kDeg));
  EXPECT_NEAR(s.MinBounding(), fit, 2e-4 * kDeg);
  EXPECT_NEAR(s.MaxInscribe(), fit, 2e-4 * kDeg);
  EXPECT_EQ(s.Bounded(fit * 1.01), 1);
  EXPECT_EQ(s.Bounded(fit * 0.99), 0);
  EXPECT_TRUE(s.Inscribed(fit * 0.99));
  EXPECT_FALSE(s.Inscribed(fit * 1.01));
  // An outline of no length is bounded by any frame.
  delete s.outline;
  s.outline = new LensOutline({0.1, 0.1});
  EXPECT_LT(s.MinBounding(), 0.0001 * kDeg);
}

TEST(LensSolverFraming, TurningTowardsAnOffCentreSquareDoesBetter) {
  QmLensSolver s;
  Linear(&s);
  // The square runs from x = -0.15 to 0.45. Without turning, the frame around it must reach 0.45,
  // about 29.1 degrees, and the one inside stops at 0.15, about 9.9 degrees. Turned to its middle,
  // both come near 20 degrees.
  s.outline = Square(0.3, 0.15);
  const double bound = s.MinBounding(), inscribed = s.MaxInscribe();
  EXPECT_EQ(s.outaim[1], 0.0);
  const double aimedBound = s.MinAimedBounding();
  EXPECT_LT(aimedBound, bound - 1 * kDeg);
  // The camera turned right (a negative turn to the left).
  EXPECT_LT(s.outaim[1], 0.0);
  // This holds only at the aim the search has left in the solver, so it has to come before the aim
  // is reset.
  EXPECT_EQ(s.Bounded(aimedBound * 1.001), 1);
  // The aimed search above moved the camera; the next one must start from straight ahead.
  s.SetOutAim(0, 0);
  const double aimedInscribed = s.MaxAimedInscribe();
  EXPECT_GT(aimedInscribed, inscribed + 1 * kDeg);
  // Again tested at the aim that the search left behind.
  EXPECT_TRUE(s.Inscribed(aimedInscribed));
}

TEST(LensSolverFraming, AnOutlinePointBehindTheCameraEndsTheBoundingSearch) {
  QmLensSolver s;
  s.imageAspect = s.invImageAspect = 1.0;
  s.lensfov = 300 * kDeg;
  s.doLens = 0;
  ASSERT_EQ(s.SetLensType(4, 0), 1);
  // Radius 1 is 150 degrees off the axis here, so corners at radius 1.34 come out near 201
  // degrees, behind the camera. No flat frame can hold them, and -1 says so instead of the search
  // growing on.
  s.outline = Square(0.95);
  EXPECT_EQ(s.MinBounding(), -1.0);
  EXPECT_EQ(s.MinAimedBounding(), -1.0);
}

// One map pixel: R and G are the position as fractions, and alpha is 255 where it is valid and 0
// where it is not.
struct Pixel {
  float rgb[3];
  uint8_t alpha;
};

Pixel At(ImgBuffer* b, int x, int y) {
  Pixel p{};
  b->GetRowFloat(x, y, 1, p.rgb);
  b->GetAlphaRow(x, y, 1, &p.alpha);
  return p;
}

// Image buffers are reference counted, so a map gives up its reference through Release instead of
// being deleted.
struct Unref {
  void operator()(ImgBuffer* b) const {
    if (b) b->Release();
  }
};
using Map = std::unique_ptr<ImgBuffer, Unref>;

TEST(LensSolverMaps, TheAxisAndThePolesOfTheVRMap) {
  QmLensSolver s;
  Linear(&s);
  // The last argument picks the direction: 1 gives, for a shot pixel, its place in the 360-degree
  // image, and 0 the reverse. With an odd size, the middle pixel's centre lies exactly on the
  // axis.
  Map fwd(MakeLensVRMap(s, 5, 5, 1));
  ASSERT_TRUE(fwd);
  const Pixel c = At(fwd.get(), 2, 2);
  EXPECT_FLOAT_EQ(c.rgb[0], 0.5f);
  EXPECT_FLOAT_EQ(c.rgb[1], 0.5f);
  EXPECT_EQ(c.rgb[2], 0.0f);
  EXPECT_EQ(c.alpha, 255);
  // The top row of the shot looks up: G above one half.
  EXPECT_GT(At(fwd.get(), 2, 0).rgb[1], 0.5f);
  // The backward map over a 360-degree image: straight up and down lie far
  // outside a 60-degree lens.
  Map back(MakeLensVRMap(s, 9, 9, 0));
  ASSERT_TRUE(back);
  const Pixel axis = At(back.get(), 4, 4);
  EXPECT_FLOAT_EQ(axis.rgb[0], 0.5f);
  EXPECT_FLOAT_EQ(axis.rgb[1], 0.5f);
  EXPECT_EQ(axis.alpha, 255);
  const Pixel up = At(back.get(), 4, 0);
  EXPECT_EQ(up.alpha, 0);
  // Invalid pixels are filled with 1 and not 0, so the colour also sets them apart from a valid
  // pixel, whose blue is 0.
  EXPECT_EQ(up.rgb[0], 1.0f);
}

TEST(LensSolverMaps, RaysAwayFromTheOutputCameraAreInvalidEvenOverrange) {
  QmLensSolver s;
  s.imageAspect = s.invImageAspect = 1.0;
  s.lensfov = 300 * kDeg;  // the image's edge looks backwards
  s.doLens = 0;
  ASSERT_EQ(s.SetLensType(4, 0), 1);
  s.overrangeOK = 1;
  Map m(MakeLensLinMap(s, 21, 21, 1, 0, 0));
  ASSERT_TRUE(m);
  // Pixel 0 of 21 has its centre at -0.952, which is 143 degrees off the axis and so behind the
  // output camera. No position exists there, so overrangeOK does not help.
  const Pixel edge = At(m.get(), 0, 10);
  EXPECT_EQ(edge.alpha, 0);
  for (float v : edge.rgb) EXPECT_EQ(v, 1.0f);
  // Overrange keeps a point beside the view that still lies in front.
  const Pixel beside = At(m.get(), 4, 10);
  EXPECT_EQ(beside.alpha, 255);
  EXPECT_LT(beside.rgb[0], 0.0f);
  s.overrangeOK = 0;
  Map clipped(MakeLensLinMap(s, 21, 21, 1, 0, 0));
  EXPECT_EQ(At(clipped.get(), 4, 10).alpha, 0);
}

TEST(LensSolverMaps, TheOutputSizeOnlyRoundsAndBadSizesMakeNoMap) {
  QmLensSolver s;
  Linear(&s, 60 * kDeg, -0.1);
  s.SetOutFov(50 * kDeg);
  // The last two numbers are the size in pixels of the image the map points into. Positions are
  // stored as fractions, so 1920 x 1080 and 37 x 11 must give nearly the same values.
  Map a(MakeLensLinMap(s, 32, 18, 0, 1920, 1080)), b(MakeLensLinMap(s, 32, 18, 0, 37, 11));
  ASSERT_TRUE(a && b);
  for (int y = 0; y < 18; y += 5)
    for (int x = 0; x < 32; x += 7) {
      const Pixel p = At(a.get(), x, y), q = At(b.get(), x, y);
      EXPECT_NEAR(p.rgb[0], q.rgb[0], 1e-6);
      EXPECT_NEAR(p.rgb[1], q.rgb[1], 1e-6);
    }
  // A side may be from 1 to 32768; zero, negative or larger sides give a null map.
  const struct {
    int w, h;
  } bad[] = {{0, 10}, {10, 0}, {-4, 10}, {32769, 1}, {1, 32769}};
  for (const auto& c : bad) {
    EXPECT_EQ(MakeLensLinMap(s, c.w, c.h, 0, 0, 0), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(MakeLensVRMap(s, c.w, c.h, 1), nullptr) << c.w << "x" << c.h;
  }
  QmLensSolver none;
  EXPECT_EQ(MakeLensVRMap(none, 4, 4, 1), nullptr);
}

// The backward Lin map one pixel at a time: each output pixel's ray,
// normalised, back through RayToImage.
std::vector<Pixel> PixelByPixelLinBack(const QmLensSolver& s, int W, int H, double w, double h) {
  std::vector<Pixel> out(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Pixel centres on a scale of -1 to 1. In a width of 37, pixel 18 gives 2 * 18.5 / 37 - 1 =
      // 0, the middle.
      const double g[2] = {2.0 * (x + 0.5) / W - 1.0, 2.0 * (y + 0.5) / H - 1.0};
      // y is negated because rows run downwards and the camera's y runs up. Dividing by the focal
      // length undoes the projection: at 90 degrees the right edge gives the direction (1, 0, -1).
      double v[3] = {g[0] / s.outFocal, -g[1] / (s.outFocal * s.outaspect), -1.0};
      const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + 1.0);
      for (double& c : v) c /= len;
      double t[2];
      int in = 0;
      Pixel& p = out[static_cast<size_t>(y) * W + x];
      // A pixel is valid when the ray maps and is marked as inside, and its point lies within the
      // image or overrange is allowed. Writing the rule as one negation lets a NaN coordinate fail
      // the range test too.
      if (!(s.RayToImage(v, t, &in) && in && (s.overrangeOK || (std::fabs(t[0]) <= 1 && std::fabs(t[1]) <= 1)))) {
        p = {{1.0f, 1.0f, 1.0f}, 0};
        continue;
      }
      // G is flipped so that it counts from the bottom: image y = 1 gives G = 0.
      p = {{float((t[0] + 1) / 2), float(1 - (t[1] + 1) / 2), 0.0f}, 255};
    }
  return out;
}

// Row by row, in the same order as the reference above, so one index serves both lists.
std::vector<Pixel> Pixels(ImgBuffer* b) {
  std::vector<Pixel> out;
  for (int y = 0; y < b->Hei(); ++y)
    for (int x = 0; x < b->Wid(); ++x) out.push_back(At(b, x, y));
  return out;
}

// Each output row's rays go through the lens as one line (vectorised where
// the processor allows): the same pixels as one ray at a time, to float
// rounding, and the vector and plain forms agree to the bit.
TEST(LensSolverMaps, TheBackwardLinRowsAreThePixelByPixelMap) {
  // The cases are picked so that validity changes within the map. In "past the curve's peak" the
  // view reaches 50 degrees, an ideal radius of about 2.06, while the curve turns at 1.054. In
  // "rays behind the lens" the aim of 0.5 adds 28.6 degrees to a half view of 75, which goes past
  // 90.
  const struct {
    const char* name;
    int type, flags;
    double fov, radius, quadratic, cubic, quartic;
    double aim[2], centre[2], tilt[2];
    int overrange;
    double outfov;
  } cases[] = {
      {"distorted, aimed, off centre", 1, kLensRadial, 60, 1, -0.04, 0.01, 0.006, {0.09, -0.14}, {0.03, -0.02},
       {0, 0}, 0, 70},
      {"tilted", 1, kLensRadial, 60, 1, -0.04, 0.0, 0.006, {0, 0}, {-0.01, 0.02}, {0.05, -0.03}, 0, 90},
      {"past the curve's peak", 1, kLensRadial, 60, 1, -0.3, 0.0, 0.0, {0, 0}, {0, 0}, {0, 0}, 1, 100},
      {"rays behind the lens", 1, 0, 90, 1, 0.2, 0.0, 0.0, {0.0, 0.5}, {0, 0}, {0, 0}, 1, 150},
      {"inverse linear", 2, kLensRadial, 60, 1, -0.04, 0.0, 0.006, {0.05, 0}, {0.02, 0}, {0, 0}, 0, 70},
      {"fisheye", 4, kLensRadial, 180, 1.2, -0.04, 0.0, 0.0, {0, 0.2}, {0, 0}, {0, 0}, 0, 170},
  };
  constexpr int W = 37, H = 23;  // rows not a multiple of the vector width
  constexpr int w = 41, h = 19;
  // A reference to the process-wide word that selects the AVX path. It is restored straight after
  // the plain map is made, before an ASSERT can leave the test.
  uint16_t& features = ProcessorFeatures();
  const uint16_t saved = features;
  for (const auto& c : cases) {
    QmLensSolver s;
    s.imageAspect = 1.5, s.invImageAspect = 1 / 1.5;
    s.lensfov = c.fov * kDeg, s.lensradius = c.radius;
    s.quadratic = c.quadratic, s.cubic = c.cubic, s.quartic = c.quartic;
    s.doLens = 0;
    ASSERT_EQ(s.SetLensType(c.type, c.flags), 1) << c.name;
    s.uvCenter[0] = c.centre[0], s.uvCenter[1] = c.centre[1];
    s.tilt[0] = c.tilt[0], s.tilt[1] = c.tilt[1];
    // Tilt is switched on only where the case has one, so the other cases run the chain without
    // it.
    s.tiltOn = c.tilt[0] != 0 || c.tilt[1] != 0;
    s.overrangeOK = c.overrange;
    s.SetOutFov(c.outfov * kDeg);
    s.SetOutAspect(double(W) / H);
    s.SetOutAim(c.aim[0], c.aim[1]);
    features = saved;
    Map vec(MakeLensLinMap(s, W, H, 0, w, h));
    features = saved & ~PF_AVX;
    Map plain(MakeLensLinMap(s, W, H, 0, w, h));
    features = saved;
    ASSERT_TRUE(vec && plain) << c.name;
    const std::vector<Pixel> got = Pixels(vec.get()), flat = Pixels(plain.get());
    const std::vector<Pixel> want = PixelByPixelLinBack(s, W, H, w, h);
    int shown = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string at = std::string(c.name) + " at " + std::to_string(i % W) + "," + std::to_string(i / W);
      // Validity is compared first, and a mismatch stops the test, since colours of a valid and an
      // invalid pixel would differ anyway.
      ASSERT_EQ(got[i].alpha, want[i].alpha) << at;
      shown += got[i].alpha != 0;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got[i].rgb[k], flat[i].rgb[k]) << at;
        // 1.2e-7 is about one step of a float near 1. The two row forms are held to exact equality
        // instead.
        EXPECT_NEAR(got[i].rgb[k], want[i].rgb[k], 1.2e-7) << at;
      }
      EXPECT_EQ(got[i].alpha, flat[i].alpha) << at;
    }
    // Every case has pixels on both sides of its validity test.
    EXPECT_GT(shown, 0) << c.name;
    EXPECT_LT(shown, W * H) << c.name;
  }
}

TEST(LensSolverMaps, AFailedWriteIsReported) {
  QmLensSolver s;
  Linear(&s);
  Str error;
  // The directory does not exist, so the write must fail, return false and name the path in the
  // error text.
  EXPECT_FALSE(SaveLensLinMap(s, "/nonexistent-dir/map.exr", 8, 8, 0, "", 1.0, 8, 8, &error));
  EXPECT_STREQ(error.Text(), "Could not write /nonexistent-dir/map.exr");
  EXPECT_FALSE(SaveLensVRMap(s, "/nonexistent-dir/vr.exr", 8, 8, 0, "", &error));
  EXPECT_STREQ(error.Text(), "Could not write /nonexistent-dir/vr.exr");
}

// Fills a writer in memory and returns its text, so the contents can be checked without a file.
std::string LensText(QmLensSolver& s, const char* title) {
  LensFileWriter w(LensFileLayout::kMaster, title);
  FillLensSolverFile(s, &w);
  return w.Text().Text();
}

// Keeps the lines that hold a table entry, in file order.
std::vector<std::string> Samples(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("<sample ") != std::string::npos) out.push_back(line);
  return out;
}

TEST(LensSolverFile, TitleTableAndInfo) {
  QmLensSolver s;
  Linear(&s, 60 * kDeg, -0.05);
  s.SetOutFov(58 * kDeg);
  const std::string text = LensText(s, "A \"b\" & <c>\td");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // file begins with the title. Quotes, ampersands and angle brackets are escaped, while the tab
  // stays.
  EXPECT_EQ(text.rfind("<Lens title=\"A &quot;b&quot; &amp; &lt;c&gt;\td\">\n", 0), 0u) << text;
  EXPECT_NE(text.find("  <title>A &quot;b&quot; &amp; &lt;c&gt;\td</title>\n"), std::string::npos);
  // The output field is written in degrees, but the lens field below in radians: 60 degrees is
  // 1.0472.
  EXPECT_NE(text.find("  <outfov>58</outfov>\n"), std::string::npos);
  EXPECT_NE(text.find("  <fov>1.0472</fov>\n"), std::string::npos);  // radians
  const std::vector<std::string> rows = Samples(text);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], "  <sample rin=\"0.0000000\" rout=\"0.0000000\"/>");
  // The barrel lens turns back inside the output frame's diagonal: the
  // table ends at its peak, its last rout the largest.
  EXPECT_LT(rows.size(), static_cast<size_t>(2 * std::sqrt(2.0) / 0.005) + 1);
}

TEST(LensSolverFile, ANonFiniteRadiusEndsTheTable) {
  QmLensSolver s;
  Linear(&s);
  // A NaN factor makes the first radius NaN already, so the table must stay empty. Every
  // comparison with NaN is false, so a loop cannot rely on its end test alone.
  s.padcomp = std::nan("");
  EXPECT_TRUE(Samples(LensText(s, "t")).empty());
  s.padcomp = 1.0;
  s.SetOutAspect(1e9);  // kept at 100: a table of at most 40,000 lines
  // At aspect 100 twice the diagonal is about 200, and 200 / 0.005 gives some 40,000 steps.
  EXPECT_LE(Samples(LensText(s, "t")).size(), 40002u);
}

TEST(LensSolverFile, TheCalibrationMapReaderReadsTheTableBack) {
  QmLensSolver s;
  // The aspects are changed after the helper, which sets them to 1.
  Linear(&s, 60 * kDeg, -0.05);
  s.imageAspect = 1.5, s.invImageAspect = 1 / 1.5;
  s.SetOutFov(55 * kDeg);
  s.SetOutAspect(1.5);
  const std::string dir = MakeScratchDir("lenssolverfile");
  const std::string path = dir + "/m.lni";
  Str error;
  ASSERT_TRUE(WriteLensSolverFile(s, "Read & back", path.c_str(), &error)) << error.Text();
  CaliMap* map = LoadCaliMap(path.c_str());
  ASSERT_NE(map, nullptr);
  // Takes a reference for the time of the checks; the Release at the end matches it.
  map->AddRef();
  EXPECT_STREQ(map->name.Text(), "Read & back");
  for (double rin : {0.1, 0.4, 0.8, 1.2}) {
    // The distorted radius of the output view's point at rin half heights.
    double v[3] = {rin / (s.outaspect * s.outFocal), 0.0, -1.0};
    const double n = std::hypot(v[0], 1.0);
    v[0] /= n, v[2] /= n;
    double c[2];
    ASSERT_TRUE(s.RayToImage(v, c, nullptr, 0));
    // RadialFactor is the ratio of output to input radius, so times rin it gives the distorted
    // radius. x is scaled by the aspect to bring both coordinates to half heights.
    EXPECT_NEAR(map->RadialFactor(rin) * rin, std::hypot(c[0] * s.imageAspect, c[1]), 1e-6) << rin;
  }
  map->Release();
  // The file goes first, because rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(LensSolverFile, AnUnwritablePathIsReported) {
  QmLensSolver s;
  Linear(&s);
  Str error;
  EXPECT_FALSE(WriteLensSolverFile(s, "t", "/nonexistent-dir/x.lni", &error));
  EXPECT_STREQ(error.Text(), "Could not write /nonexistent-dir/x.lni");
}

// A solver over every tracker of its object.
class TrackerSolver : public QmLensSolver {
public:
  using QmLensSolver::QmLensSolver;
  void GetTrackers(std::vector<int>* rows) override {
    rows->clear();
    const int n = scene->GetSafeCount(A_OBJ, object, ObjF::Trackers);
    for (int k = 0; k < n; ++k) rows->push_back(scene->GetInt(A_OBJ, object, ObjF::Trackers, k));
  }
};

class LensSolverTrackers : public ::testing::Test {
protected:
  LensSolverTrackers() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    // With mondoDepth above zero the tests write to the scene directly. The undo test sets it back
    // to 0 and brackets its changes with Begin and Accept.
    scene.mondoDepth++;
    // Three frames, 0 to 2, which is the range the loops over f run through.
    scene.SetInt(3, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(2, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override { scene.mondoDepth = 0; }
  // Makes an enabled tracker that stands still: the same valid position on all three frames, with
  // a merit of 0.5 that the tests expect to find again.
  int Add(double u, double v) {
    const int t = scene.CreateTracker(cam);
    scene.SetEnable(t, 0, true);
    for (int f = 0; f <= 2; ++f) scene.SetPos2D(t, f, kTrkValid | 3, u, v, false, 0.5);
    return t;
  }
  std::unique_ptr<TrackerSolver> Make(double fov) {
    // The solver reads its trackers from the object's list, so this has to run after the trackers
    // are added.
    scene.RebuildObjectTrackerLists();
    auto s = std::make_unique<TrackerSolver>(&scene, cam);
    s->lensfov = fov;
    s->doLens = 0;
    // Above 170 degrees the fisheye model is used, since the linear one cannot reach such fields.
    s->SetLensType(fov > 170 * kDeg ? 4 : 1, 0);
    s->outaspect = 1.0;
    return s;
  }
  QilI scene;
  int cam = 0;
};

TEST_F(LensSolverTrackers, LockedTrackersAreMovedAndLockedAgain) {
  const int free = Add(0.4, -0.2), locked = Add(-0.6, 0.3);
  scene.SetDone(locked, 1);
  scene.SetKey(free, 1, 0.4, -0.2, false);   // the track's own position
  // The key differs from the track on its frame, so the test can tell whether keys are mapped from
  // their own values.
  scene.SetKey(free, 2, 0.1, 0.1, false);    // a key unlike the track
  auto s = Make(60 * kDeg);
  s->SetOutFov(90 * kDeg);
  ApplyLensToTrackers(*s);
  // tan(30) over tan(45), about 0.577: u = 0.4 moves to 0.231 and v = -0.2 to -0.115.
  const double k = std::tan(30 * kDeg);  // 60-degree image into a 90-degree view
  EXPECT_TRUE(scene.IsDone(locked));
  EXPECT_FALSE(scene.IsDone(free));
  const struct {
    int t;
    double u, v;
  } want[] = {{free, 0.4 * k, -0.2 * k}, {locked, -0.6 * k, 0.3 * k}};
  for (const auto& w : want)
    for (int f = 0; f <= 2; ++f) {
      double u = 0, v = 0, merit = 0;
      const int flags = scene.GetPos2D(w.t, f, &u, &v, &merit);
      EXPECT_EQ(flags & kTrkValid, kTrkValid);
      EXPECT_NEAR(u, w.u, 1e-6) << w.t << " " << f;
      EXPECT_NEAR(v, w.v, 1e-6) << w.t << " " << f;
      EXPECT_EQ(merit, 0.5);
    }
  // Both keys are still there. The second must come from its own (0.1, 0.1) and not from the
  // track's position on frame 2.
  ASSERT_EQ(scene.KeyCount(free), 2);
  double u = 0, v = 0;
  scene.GetKey(free, 0, &u, &v, false);
  EXPECT_NEAR(u, 0.4 * k, 1e-6);
  scene.GetKey(free, 1, &u, &v, false);
  EXPECT_NEAR(u, 0.1 * k, 1e-6);
  EXPECT_NEAR(v, 0.1 * k, 1e-6);
}

TEST_F(LensSolverTrackers, RaysBehindTheOutputLoseTheirPositionUnlessTheShotIs360) {
  // At 150 degrees for radius 1, this point is 142.5 degrees off the axis, behind the output
  // camera.
  const int t = Add(0.95, 0.0);
  auto s = Make(300 * kDeg);
  ApplyLensToTrackers(*s);
  EXPECT_EQ(scene.GetPos2D(t, 1, nullptr, nullptr) & kTrkValid, 0);
  // The first pass took the valid flag away, so the positions are written again before the second.
  for (int f = 0; f <= 2; ++f) scene.SetPos2D(t, f, kTrkValid | 3, 0.95, 0.0, false, 0.5);
  // A 360-degree shot has room for every direction, so the same point now keeps a position.
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  ApplyLensToTrackers(*s);
  double u = 0, v = 0;
  EXPECT_EQ(scene.GetPos2D(t, 1, &u, &v) & kTrkValid, kTrkValid);
  // 0.95 of a 150-degree half field: 142.5 degrees from the axis.
  EXPECT_NEAR(u, 142.5 / 180.0, 1e-6);
  EXPECT_NEAR(v, 0.0, 1e-6);
}

TEST_F(LensSolverTrackers, FramesWithoutAPositionAndSolversWithoutTrackersChangeNothing) {
  const int t = Add(0.5, 0.5);
  // Flags of 0 mean no position on frame 1, but u and v still hold numbers. They must come through
  // unchanged instead of being mapped.
  scene.SetPos2D(t, 1, 0, 0.25, 0.125, false, 0);
  auto s = Make(60 * kDeg);
  s->SetOutFov(90 * kDeg);
  ApplyLensToTrackers(*s);
  double u = 0, v = 0;
  EXPECT_EQ(scene.GetPos2D(t, 1, &u, &v) & kTrkValid, 0);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(v, 0.125);
  QmLensSolver plain(&scene, cam);  // the base has no trackers
  plain.SetLensType(1, 0);
  ApplyLensToTrackers(plain);
  scene.GetPos2D(t, 0, &u, &v);
  // The factor 0.577 is in there once, from the first solver. Had the base solver moved the
  // tracker too, it would be there twice.
  EXPECT_NEAR(u, 0.5 * std::tan(30 * kDeg), 1e-6);
}

// Positions, keys and locks of every tracker, for comparing whole states.
std::vector<double> TrackState(QilI& scene, const std::vector<int>& ts) {
  std::vector<double> out;
  for (int t : ts) {
    for (int f = 0; f <= 2; ++f) {
      double u = 0, v = 0;
      out.push_back(scene.GetPos2D(t, f, &u, &v));
      out.push_back(u), out.push_back(v);
    }
    for (int k = 0; k < scene.KeyCount(t); ++k) {
      double u = 0, v = 0;
      scene.GetKey(t, k, &u, &v, false);
      out.push_back(u), out.push_back(v);
    }
    out.push_back(scene.IsDone(t));
  }
  return out;
}

TEST_F(LensSolverTrackers, OneUndoRestoresTheRowsAndThePoolGivesTheSame) {
  std::vector<int> ts;
  for (int i = 0; i < 11; ++i) {
    // Eleven trackers with a mix of extras: keys on 0, 3, 6 and 9 and locks on 0, 4 and 8, so
    // tracker 0 has both.
    ts.push_back(Add(0.08 * i - 0.4, 0.05 * i - 0.2));
    if (i % 3 == 0) scene.SetKey(ts.back(), 1, 0.3, -0.1, false);
    if (i % 4 == 0) scene.SetDone(ts.back(), 1);
  }
  auto s = Make(60 * kDeg);
  s->SetOutFov(75 * kDeg);
  s->SetOutAim(0.05, -0.02);
  const std::vector<double> before = TrackState(scene, ts);
  // Back to 0, so that Begin and Accept form a real undo step.
  scene.mondoDepth = 0;
  ParallelPool* saved = ThePool;
  // Without a pool the work runs on this thread, which gives the result the pooled run is compared
  // with.
  ThePool = nullptr;
  scene.Begin(QM_BEGIN_TAG);
  ApplyLensToTrackers(*s);
  scene.Accept("Apply lens");
  const std::vector<double> serial = TrackState(scene, ts);
  // Makes sure the lens changed something; otherwise the undo check below would prove nothing.
  EXPECT_NE(serial, before);
  // One undo must bring back positions, keys and locks together. It also gives the pooled run the
  // same starting state as the serial one.
  scene.Undo(0);
  EXPECT_EQ(TrackState(scene, ts), before);
  // Static, so the pool and its 4 threads are made once and outlive the test.
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 4);
    return p;
  }();
  ThePool = pool;
  scene.Begin(QM_BEGIN_TAG);
  ApplyLensToTrackers(*s);
  scene.Accept("Apply lens");
  // The global pool is put back before the final check, so later tests find it as it was.
  ThePool = saved;
  // Exact equality: spreading the trackers over threads must not change a single bit.
  EXPECT_EQ(TrackState(scene, ts), serial);
}

}  // namespace
