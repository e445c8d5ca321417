// Straight-line calibration: the line store, the straightness error of its
// lines and a lens recovered from lines that are straight in the world.
#include "lens/strait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/globals.h"
#include "lens/lensmodel.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "solver/tests/testpools.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// A solver without a scene: 1920 pixels wide, aspect 16:9, a rectilinear
// lens of 60 degrees.
struct Fixture {
  explicit Fixture(int flags = kLensRadial) : s(nullptr, -1) {
    s.doLens = 0;
    s.lensfov = 60 * kDeg;
    s.SetLensType(1, flags);
    s.lensModel->LoadParams();
  }
  double Pixels() {
    double px = -1, nm = -1;
    s.RMSErr(&px, &nm);
    return px;
  }
  Strait s;
};

// Image points of the world line p + t d (camera space, in front of the
// camera along -z) through the truth lens, for t from 0 to 1.
void AddWorldLine(Strait& s, QmLensSolver& truth, const double p[3], const double d[3], int n) {
  s.AddLine();
  for (int k = 0; k < n; ++k) {
    const double t = n > 1 ? static_cast<double>(k) / (n - 1) : 0;
    double q[3] = {p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]};
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    for (double& c : q) c /= len;
    double u = 0, v = 0;
    int ok = 0;
    truth.lensModel->MapBack(q, &u, &v, &ok);
    s.AddPoint(u + truth.uvCenter[0], v + truth.uvCenter[1]);
  }
}

// A grid of lines on a plane turned against the view, so they cross the
// image at different distances from the centre.
void AddGrid(Strait& s, QmLensSolver& truth, int lines, int points) {
  const double ca = std::cos(20 * kDeg), sa = std::sin(20 * kDeg);
  for (int i = 0; i < lines; ++i) {
    const double c = -0.8 + 1.6 * i / (lines - 1);
    // Across: x from -1 to 1 at height c; down: y from -0.55 to 0.55 at x = c.
    const double p1[3] = {-1.0 * ca, 0.56 * c, -1.4 - 1.0 * sa};
    const double d1[3] = {2.0 * ca, 0.0, 2.0 * sa};
    const double p2[3] = {c * ca, -0.5, -1.4 + c * sa};
    const double d2[3] = {0.0, 1.0, 0.0};
    AddWorldLine(s, truth, p1, d1, points);
    AddWorldLine(s, truth, p2, d2, points);
  }
}

struct Truth {
  explicit Truth(double quadratic) {
    t.doLens = 0;
    t.lensfov = 60 * kDeg;
    t.quadratic = quadratic;
    t.SetLensType(1, kLensRadial);
  }
  QmLensSolver t;
};

TEST(Strait, LinesOfFewerThanThreePointsGiveNoError) {
  const std::vector<std::vector<double>> cases[] = {
      {}, {{}}, {{0.1, 0.2}}, {{0.1, 0.2, 0.3, 0.1}, {}, {-0.5, 0.5}}};
  for (const auto& lines : cases) {
    Fixture f;
    for (const auto& l : lines) {
      f.s.AddLine();
      for (size_t k = 0; k + 1 < l.size(); k += 2) f.s.AddPoint(l[k], l[k + 1]);
    }
    double px = -1, nm = -1;
    f.s.RMSErr(&px, &nm);
    EXPECT_EQ(px, 0.0) << lines.size();
    EXPECT_EQ(nm, 0.0) << lines.size();
  }
}

TEST(Strait, ThreeCollinearPointsWithoutDistortionFitExactly) {
  Fixture f;
  f.s.AddLine();
  // Any straight image line is straight in the world through a pinhole.
  for (double t : {-0.7, 0.1, 0.6}) f.s.AddPoint(t, 0.3 - 0.4 * t);
  double dof = 0;
  const double e = f.s.LineError(*f.s.lines[0], *f.s.works[0], &dof);
  EXPECT_NEAR(e, 0.0, 1e-20);
  EXPECT_EQ(dof, 1.0);
  EXPECT_NEAR(f.Pixels(), 0.0, 1e-6);
  // A bent line is not.
  f.s.AddLine();
  for (double t : {-0.7, 0.1, 0.6}) f.s.AddPoint(t, 0.3 - 0.4 * t * t);
  dof = 0;
  EXPECT_GT(f.s.LineError(*f.s.lines[1], *f.s.works[0], &dof), 1e-6);
}

TEST(Strait, TheErrorGrowsWithTheBendAndIsInPixelsOfTheWidth) {
  // Three points bent by h at the middle: for small bends the distance from
  // the best line grows with h; the pixel error is the RMS in half widths
  // times half the image width.
  double px[2];
  for (int i = 0; i < 2; ++i) {
    Fixture f(0);
    const double h = 1e-4 * (i + 1);
    f.s.AddLine();
    f.s.AddPoint(-0.5, 0.0);
    f.s.AddPoint(0.0, h);
    f.s.AddPoint(0.5, 0.0);
    px[i] = f.Pixels();
    EXPECT_NEAR(f.s.LineRMS(0) * 960, px[i], 1e-9 * px[i]);
    // The bend is in v, measured in half widths: at most h / aspect.
    EXPECT_GT(px[i], 0.2 * h * (9.0 / 16.0) * 960);
    EXPECT_LT(px[i], h * (9.0 / 16.0) * 960);
  }
  EXPECT_NEAR(px[1] / px[0], 2.0, 0.01);
}

TEST(Strait, ATwoPointLineHasNoError) {
  Fixture f;
  f.s.AddLine();
  f.s.AddPoint(0.1, 0.1);
  f.s.AddPoint(0.5, -0.2);
  EXPECT_EQ(f.s.LineRMS(0), 0.0);
}

TEST(Strait, CullLineRemovesOnlyAShortLastLine) {
  struct Case {
    int points;
    int remaining;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const Case& c : cases) {
    Fixture f;
    f.s.AddLine();
    for (int k = 0; k < 5; ++k) f.s.AddPoint(0.1 * k, 0);
    f.s.AddLine();
    for (int k = 0; k < c.points; ++k) f.s.AddPoint(0.1 * k, 0.2);
    f.s.CullLine();
    EXPECT_EQ(f.s.LineCount(), c.remaining) << c.points;
    EXPECT_EQ(f.s.lines[0]->Count(), 5) << c.points;
  }
  Fixture none;
  none.s.CullLine();
  EXPECT_EQ(none.s.LineCount(), 0);
}

TEST(Strait, APointBeforeAnyLineIsDropped) {
  Fixture f;
  f.s.AddPoint(0.1, 0.2);
  EXPECT_EQ(f.s.LineCount(), 0);
  f.s.AddLine();
  f.s.AddPoint(0.3, 0.4);
  ASSERT_EQ(f.s.LineCount(), 1);
  EXPECT_EQ(f.s.lines[0]->points, (std::vector<double>{0.3, 0.4}));
}

TEST(Strait, TiltCountsOnlyWhenSwitchedOn) {
  Truth truth(-0.05);
  Fixture f;
  AddGrid(f.s, truth.t, 3, 6);
  const double before = f.Pixels();
  f.s.tilt[0] = 0.05, f.s.tilt[1] = -0.03;
  EXPECT_EQ(f.Pixels(), before);
  f.s.tiltOn = 1;
  EXPECT_NE(f.Pixels(), before);
}

TEST(Strait, TheErrorIsTheSameWithAndWithoutThePool) {
  Truth truth(-0.08);
  double with = 0, without = 0;
  {
    UsePool on(4);
    Fixture f;
    ASSERT_EQ(f.s.WorkCount(), 4);
    AddGrid(f.s, truth.t, 7, 9);
    // Lines of unequal lengths, so the pieces end at different times.
    f.s.AddLine();
    for (int k = 0; k < 40; ++k) f.s.AddPoint(-0.9 + 0.045 * k, 0.7 - 0.01 * k);
    with = f.Pixels();
    ThePool = nullptr;
    without = f.Pixels();
  }
  EXPECT_GT(with, 0.0);
  EXPECT_EQ(with, without);
  // A solver made without a pool has one work area and ignores a later one.
  Fixture g;
  AddGrid(g.s, truth.t, 7, 9);
  UsePool on(4);
  EXPECT_EQ(g.s.WorkCount(), 1);
  EXPECT_GT(g.Pixels(), 0.0);
}

// Points far outside the image (a script may add any) send the undistortion
// past its table on every pool thread at once; the sum must still be the
// serial one, evaluation after evaluation.
TEST(Strait, FarPointsGiveTheSerialErrorOnThePool) {
  Truth truth(-0.08);
  UsePool on(4);
  Fixture f(kLensRadial | kLensOptQuadratic);
  ASSERT_EQ(f.s.WorkCount(), 4);
  AddGrid(f.s, truth.t, 7, 9);
  for (int i = 0; i < 24; ++i) {
    f.s.AddLine();
    for (int k = 0; k < 5; ++k) f.s.AddPoint(3.0 + 0.7 * i + 0.2 * k, -2.0 - 0.1 * i + 0.3 * k);
  }
  for (double quadratic : {0.02, 0.05, 0.11}) {
    f.s.quadratic = quadratic;
    f.s.lensModel->LoadParams();
    const size_t entries = f.s.lensModel->table.size();
    ThePool = TestPoolOf(4);
    const double pooled = f.Pixels();
    EXPECT_EQ(f.s.lensModel->table.size(), entries);
    ThePool = nullptr;
    const double serial = f.Pixels();
    EXPECT_GT(serial, 0.0);
    EXPECT_EQ(pooled, serial) << quadratic;
  }
}

TEST(Strait, StraightLinesRecoverTheQuadraticDistortion) {
  Truth truth(-0.05);
  Fixture f(kLensRadial | kLensOptQuadratic);
  AddGrid(f.s, truth.t, 6, 12);
  EXPECT_GT(f.Pixels(), 1.0);
  f.s.UpdateLens();
  EXPECT_NEAR(f.s.quadratic, -0.05, 1e-3);
  EXPECT_LT(f.Pixels(), 0.01);
}

TEST(Strait, TrackersAreTheObjectsListInOrder) {
  QilI scene(1);
  const int cam = NewScene(&scene).row;
  scene.mondoDepth++;
  std::vector<int> made;
  for (int k = 0; k < 3; ++k) made.push_back(scene.CreateTracker(cam));
  scene.RebuildObjectTrackerLists();
  Strait s(&scene, cam);
  std::vector<int> rows = {99};
  s.GetTrackers(&rows);
  EXPECT_EQ(rows, made);
  scene.mondoDepth = 0;
}

}  // namespace
