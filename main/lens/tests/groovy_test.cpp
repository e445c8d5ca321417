// The grid calibration solver over a scene: a flat chart seen through a
// known lens on a few frames, its trackers named after their grid points.
#include "lens/groovy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "lens/lensmodel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Camera-space point of target (X, Y, Z) on frame f: the chart turned a
// little about both axes and set 12 units in front of the camera.
void TargetToCamera(int f, double X, double Y, double Z, double q[3]) {
  const double a = (f % 5 - 2) * 6 * kDeg, b = (f % 3 - 1) * 8 * kDeg;
  const double x1 = X * std::cos(a) + Z * std::sin(a), z1 = -X * std::sin(a) + Z * std::cos(a);
  const double y2 = Y * std::cos(b) - z1 * std::sin(b), z2 = Y * std::sin(b) + z1 * std::cos(b);
  q[0] = x1 + 0.3 * (f % 2);
  q[1] = y2;
  q[2] = z2 - 12.0;
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  for (int k = 0; k < 3; ++k) q[k] /= n;
}

class GroovyScene : public ::testing::Test {
 protected:
  GroovyScene() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    Frames(0, 9);
    scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
    truth.imageAspect = 1.5, truth.invImageAspect = 1 / 1.5;
    truth.lensfov = 50 * kDeg;
    truth.quadratic = -0.08;
    truth.uvCenter[0] = 0.02, truth.uvCenter[1] = -0.03;
    truth.SetLensType(1, kLensRadial);
  }
  void TearDown() override { scene.mondoDepth = 0; }
  void Frames(int first, int last) {
    scene.SetInt(last - first + 1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(first, A_SHOT, 0, ShotF::Start);
    scene.SetInt(last, A_SHOT, 0, ShotF::Stop);
  }
  // A tracker named `name` at (X, Y, Z) seen on frames [from, to].
  int Add(const std::string& name, double X, double Y, double Z, int from, int to) {
    const int t = scene.CreateTracker(cam);
    scene.SetString(name.c_str(), A_TRACKER, t, TrkF::Name);
    scene.SetEnable(t, 0, true);
    for (int f = from; f <= to; ++f) {
      double q[3], x, y;
      int ok;
      TargetToCamera(f, X, Y, Z, q);
      truth.lensModel->MapBack(q, &x, &y, &ok);
      scene.SetPos2D(t, f, 7, x + truth.uvCenter[0], y + truth.uvCenter[1], true, 1);
    }
    return t;
  }
  // A chart of cols x rows grid trackers.
  void Chart(int cols, int rows, int from, int to) {
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i)
        Add("Grid" + std::to_string(i - cols / 2) + "x" + std::to_string(j - rows / 2), i - cols / 2, j - rows / 2, 0, from,
            to);
  }
  Groovy* Make() {
    scene.RebuildObjectTrackerLists();
    auto* g = new Groovy(&scene, cam);
    g->doLens = 0;  // the homographies take any field of view
    g->SetLensType(1, kLensRadial);
    g->lensfov = truth.lensfov;
    g->lensModel->LoadParams();
    return g;
  }
  QilI scene;
  int cam = 0;
  QmLensSolver truth;
};

TEST_F(GroovyScene, NamesGiveTargetPointsAndOthersAreDisabled) {
  struct Case {
    const char* name;
    int disabled;
    double X, Y;
  } cases[] = {{"Grid3x-2", 0, 3, -2}, {"Grid0.5x7", 0, 0.5, 7}, {"Grid0x-1", 0, 0, -1},
      {"Grid0x5", 0, 0, 5}, {"Grid-1e1x2.5", 0, -10, 2.5}, {"Left Grid1x1", 1, 0, 0}, {"Grid3", 1, 0, 0}, {"Tracker12", 1, 0, 0}, {"", 1, 0, 0}};
  for (const Case& c : cases) Add(c.name, 0, 0, 0, 0, 9);
  const int locked = Add("Anything", 1, 2, 0.5, 0, 9);
  const Vector lock = {1, 2, 0.5};
  scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, locked, TrkF::LockPos);
  scene.SetInt(7, A_TRACKER, locked, TrkF::AxisLocks);
  const int unseen = Add("Grid1x1", 1, 1, 0, 0, -1);
  Groovy* g = Make();
  g->minTrackers = 1;
  g->BuildTrackers();
  ASSERT_EQ(g->trackers.size(), 11u);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(g->trackers[k]->disabled, cases[k].disabled) << cases[k].name;
    if (!cases[k].disabled) {
      EXPECT_EQ(g->trackers[k]->X, cases[k].X) << cases[k].name;
      EXPECT_EQ(g->trackers[k]->Y, cases[k].Y) << cases[k].name;
      EXPECT_EQ(g->trackers[k]->Z, 0.0) << cases[k].name;
    }
  }
  EXPECT_EQ(g->trackers[9]->disabled, 0);
  EXPECT_EQ(g->trackers[9]->Z, 0.5);
  EXPECT_EQ(g->planar, 0);
  EXPECT_EQ(g->trackers[10]->row, unseen);
  EXPECT_EQ(g->trackers[10]->disabled, 1);
  std::vector<int> rows;
  g->GetTrackers(&rows);
  EXPECT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[9], locked);
  g->Release();
}

// Flat targets fit homographies from 5 trackers, 3-D ones projections from 6;
// one fewer leaves the frame out, so its error is 0.
struct NeedCase {
  double z;  // of the last tracker
  int count;
  int fits;
};

class GroovyNeeds : public GroovyScene, public ::testing::WithParamInterface<NeedCase> {};

TEST_P(GroovyNeeds, TrackersNeededPerFrameFollowTheTarget) {
  const NeedCase c = GetParam();
  const double pts[][2] = {{-2, -1}, {1, -1}, {2, 1}, {-1, 2}, {0, 0}, {1, 1}};
  for (int k = 0; k < c.count; ++k) {
    const double z = k == c.count - 1 ? c.z : 0;
    const int t = Add("Grid" + std::to_string(k), pts[k][0], pts[k][1], z, 0, 9);
    const Vector p = {pts[k][0], pts[k][1], z};
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    scene.SetInt(7, A_TRACKER, t, TrkF::AxisLocks);
  }
  Groovy* g = Make();
  g->minTrackers = 1;
  g->BuildTrackers();
  EXPECT_EQ(g->planar, c.z == 0 ? 1 : 0);
  double counter = 0;
  g->FrameFit(3, &counter);
  EXPECT_EQ(counter, c.fits ? c.count : 0);
  // Drawn through the true lens: a fit that runs is exact with that lens.
  g->quadratic = truth.quadratic;
  g->uvCenter[0] = truth.uvCenter[0], g->uvCenter[1] = truth.uvCenter[1];
  g->lensModel->LoadParams();
  const double e = g->FrameErr(3);
  // Five flat points fix a homography; a 3-D target from five coplanar
  // points and one more does not fix a projection, so only the count.
  if (c.fits && c.z == 0) {
    EXPECT_LT(e, 1e-7);
  } else if (!c.fits) {
    EXPECT_EQ(e, 0.0);
  }
  g->Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, GroovyNeeds,
                         ::testing::Values(NeedCase{0, 4, 0}, NeedCase{0, 5, 1}, NeedCase{0.5, 5, 0}, NeedCase{0.5, 6, 1}));

TEST_F(GroovyScene, TheRangeEndsAtTheLastFrameWithEnoughTrackers) {
  Frames(0, 59);
  Chart(3, 3, 0, 59);  // 9 trackers all along
  Add("Grid5x5", 5, 5, 0, 0, 40);
  Groovy* g = Make();
  EXPECT_EQ(g->frameCount, 60);
  g->BuildTrackers();
  EXPECT_EQ(g->minTrackers, 10);
  EXPECT_EQ(g->frameCount, 41);
  // Frames past the range are not fitted, even with trackers on them.
  EXPECT_EQ(g->FrameErr(45), 0.0);
  g->minTrackers = 9;
  g->quadratic = 0.05;  // a wrong lens leaves a misfit to see
  g->lensModel->LoadParams();
  EXPECT_GT(g->FrameErr(40), 0.0);
  EXPECT_EQ(g->FrameErr(45), 0.0);
  EXPECT_EQ(g->FrameErr(-1), 0.0);
  EXPECT_EQ(g->FrameErr(1e300), 0.0);
  EXPECT_EQ(g->FrameErr(std::nan("")), 0.0);
  // A second call starts again from the whole shot.
  g->BuildTrackers();
  EXPECT_EQ(g->frameCount, 60);
  EXPECT_EQ(g->trackers.size(), 10u);
  EXPECT_EQ(g->perFrame[0], 10);
  g->Release();
}

TEST_F(GroovyScene, WithoutTrackersEveryErrorIsZero) {
  Chart(4, 4, 0, 9);
  Groovy* g = Make();
  double px = 1, nm = 1;
  g->RMSErr(&px, &nm);
  EXPECT_EQ(px, 0.0);
  EXPECT_EQ(g->FrameErr(2), 0.0);
  g->BuildTrackers();
  g->quadratic = 0.05;
  g->lensModel->LoadParams();
  g->RMSErr(&px, &nm);
  EXPECT_GT(nm, 0.0);
  EXPECT_DOUBLE_EQ(px, nm * g->imageWidth / 2);
  g->Release();
}

// The optimiser drives the distortion and centre to the lens that drew the
// chart, with the field of view known.
TEST_F(GroovyScene, MinimizingFindsTheLensThatDrewTheChart) {
  Chart(7, 5, 0, 9);
  Groovy* g = Make();
  g->BuildTrackers();
  g->SetLensType(1, kLensRadial | kLensOptQuadratic | kLensOptCenter);
  g->UpdateLens();
  double px, nm;
  g->RMSErr(&px, &nm);
  EXPECT_LT(px, 0.01);
  EXPECT_NEAR(g->quadratic, truth.quadratic, 1e-4);
  EXPECT_NEAR(g->uvCenter[0], truth.uvCenter[0], 1e-4);
  EXPECT_NEAR(g->uvCenter[1], truth.uvCenter[1], 1e-4);
  g->Release();
}

// An equisolid lens whose argument passes 1 gives a NaN ray for a tracker far
// out; that tracker stays out and the frame's fit stays finite.
TEST_F(GroovyScene, ATrackerWithoutAFiniteRayStaysOutOfItsFrame) {
  Chart(4, 3, 0, 9);
  const int far = scene.CreateTracker(cam);
  scene.SetString("Grid9x9", A_TRACKER, far, TrkF::Name);
  scene.SetEnable(far, 0, true);
  for (int f = 0; f <= 9; ++f) scene.SetPos2D(far, f, 7, 2.5, 0.0, true, 1);
  Groovy* g = Make();
  g->lensfov = 100 * kDeg;
  g->lensradius = 1.0;  // K = sin(25 degrees): past r = 2.37 asin fails
  g->SetLensType(5, 0);
  g->BuildTrackers();
  double ray[3];
  g->lensModel->MapForward(2.5, 0.0, ray);
  ASSERT_FALSE(std::isfinite(ray[0]));
  double counter = 0;
  const double sum = g->FrameFit(2, &counter);
  EXPECT_TRUE(std::isfinite(sum));
  EXPECT_EQ(counter, 12.0);
  double px, nm;
  g->RMSErr(&px, &nm);
  EXPECT_TRUE(std::isfinite(px));
  g->Release();
}

TEST_F(GroovyScene, RemoveRollingCorrectsByTheReadoutAndRoundsToSingle) {
  const int t = Add("Grid1x1", 1, 1, 0, 0, 9);
  // Known positions: the tracker moves right by 0.1 per frame, at y = -0.5
  // (upper half: backward difference) on frame 3 and y = 0.4 on frame 4.
  const double u[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
  for (int f = 0; f <= 9; ++f) scene.SetPos2D(t, f, 7, u[f] + 1e-12, f == 3 ? -0.5 : (f == 4 ? 0.4 : 0.1), true, 1);
  Groovy* g = Make();
  g->minTrackers = 1;
  g->BuildTrackers();
  const std::vector<double> before = g->trackers[0]->pos;
  g->RemoveRolling(0.0);
  for (size_t k = 0; k < before.size(); ++k)
    EXPECT_EQ(g->trackers[0]->pos[k], static_cast<double>(static_cast<float>(before[k]))) << k;
  g->RemoveRolling(0.5);
  const std::vector<double>& p = g->trackers[0]->pos;
  // Frame 3, y < 0: backward velocity (0.1, -0.6); h = 0.25.
  const double h = 0.25, vx3 = 0.1, vy3 = -0.6;
  EXPECT_NEAR(p[6], 0.4 - h * -0.5 * vx3 / (1 + h * vy3), 1e-6);
  EXPECT_NEAR(p[7], -0.5 - h * -0.5 * vy3 / (1 + h * vy3), 1e-6);
  // Frame 4, y >= 0: forward velocity (0.1, -0.3).
  const double vx4 = 0.1, vy4 = -0.3;
  EXPECT_NEAR(p[8], 0.5 - h * 0.4 * vx4 / (1 + h * vy4), 1e-6);
  EXPECT_NEAR(p[9], 0.4 - h * 0.4 * vy4 / (1 + h * vy4), 1e-6);
  g->Release();
}

TEST_F(GroovyScene, ErrorsAndTargetPointsAreStoredOnTheTrackers) {
  Chart(4, 3, 0, 9);
  const int stray = Add("Stray", 0, 0, 0, 0, 9);
  Groovy* g = Make();
  g->quadratic = 0.05;
  g->lensModel->LoadParams();
  g->BuildTrackers();
  g->SetErrors();
  g->SaveTrk();
  for (const GridTracker* t : g->trackers) {
    if (t->row == stray) {
      EXPECT_EQ(scene.GetInt(A_TRACKER, stray, TrkF::SolveState), 0);
      continue;
    }
    EXPECT_GT(scene.GetDouble(A_TRACKER, t->row, TrkF::Error), 0.0);
    Vector p;
    scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t->row, TrkF::SolvedPos);
    EXPECT_EQ(p.x, t->X);
    EXPECT_EQ(p.y, t->Y);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t->row, TrkF::SolveState), 1);
  }
  g->Release();
}

TEST(GroovyPairwiseSum, AddsEveryEntryOnce) {
  for (int n : {0, 1, 2, 3, 5, 8, 13, 64, 100}) {
    std::vector<double> v(n);
    for (int k = 0; k < n; ++k) v[k] = k + 1;
    EXPECT_EQ(PairwiseSum(v.data(), n), n * (n + 1) / 2.0) << n;
  }
}

}  // namespace
