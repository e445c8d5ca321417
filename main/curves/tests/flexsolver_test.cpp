// The flex solver: what makes a frame usable, the scale, the limits on
// point and sample counts, the re-spaced start, the step control and its
// trace, the end terms, and flexes recovered from exactly projected curves
// in world space and on a moving host.
#include "curves/solve/flexsolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curves/access/flexaxs.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "solver/tests/debuglines.h"

namespace {

constexpr int kFrames = 30;
constexpr double kAspect = 1.5;
constexpr double kFov = 50 * M_PI / 180;
constexpr double kWorldSize = 10;



using Shape = std::function<Vector(double)>;

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
double Len(const Vector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vector Unit(const Vector& a) {
  const double l = Len(a);
  return Vector{a.x / l, a.y / l, a.z / l};
}
Vector Cross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector Through(const Transform& x, const Vector& p) {
  const double* m = x.m;
  return Vector{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// A helix of radius 1 around z, 1.5 turns from z = -3 to 3: steep enough
// that no view below it crosses its own image, and that no stretch of it
// runs along the (horizontal) epipolar lines of the camera's arc.
Vector Helix(double t) {
  const double a = 3 * M_PI * t;
  return Vector{std::cos(a), std::sin(a), 6 * (t - 0.5)};
}

// The smallest distance from p to the shape, sampled finely.
double DistanceToShape(const Shape& shape, const Vector& p) {
  double best = 1e30;
  for (int k = -2000; k <= 22000; ++k) best = std::min(best, Len(Sub(shape(k / 20000.0), p)));
  return best;
}

class FlexSolverTest : public ::testing::Test {
 public:
  FlexSolverTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
    shot = scene.GetInt(A_OBJ, cam.row, ObjF::Shot);
    scene.SetInt(0, A_SHOT, shot, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, shot, ShotF::Stop);
    scene.SetInt(kFrames, A_SHOT, shot, ShotF::FrameCount);
    scene.SetDouble(kAspect, A_SHOT, shot, ShotF::ImageAspect);
    scene.SetDouble(kWorldSize, A_OBJ, cam.row, ObjF::WorldSize);
    for (int f = 0; f < kFrames; ++f) {
      // An arc of 90 degrees around the origin, 12 away and a little above.
      const double a = -M_PI / 2 + (f - kFrames / 2) * (M_PI / 2) / kFrames;
      LookAt(cam, f, Vector{12 * std::cos(a), 12 * std::sin(a), 2}, kPathSolved);
      scene.SetObjSolvedFOV(cam, f, 1, kFov);
    }
  }
  void TearDown() override { scene.mondoDepth--; }

  void LookAt(ObjRef o, int f, const Vector& at, int which) {
    const Vector back = Unit(Sub(at, Vector{0, 0, 0}));
    const Vector right = Unit(Cross(Vector{0, 0, 1}, back));
    const Vector up = Cross(back, right);
    OldTransformKey pose{};
    pose.xform = Transform{{right.x, right.y, right.z, up.x, up.y, up.z, back.x, back.y, back.z, at.x, at.y, at.z}};
    pose.state = 2;
    scene.SetObjPose(o, f, &pose, which);
  }

  // The camera's image of p at the frame, (u, v) with v down.
  Point Project(int f, const Vector& p) {
    OldTransformKey pose{};
    scene.GetObjPose(cam, f, &pose, kPathSolvedElseSeed);
    Transform inv;
    XformInvert(&inv, &pose.xform);
    const Vector c = Through(inv, p);
    const double focal = 1 / std::tan(kFov / 2), w = -c.z;
    return Point{focal * c.x / w, -focal * kAspect * c.y / w};
  }

  // A curve of the flex on the camera, its control points the projections
  // of `count` points of the shape from t = -0.1 to 1.1, a little past the
  // flex's ends (world points, or carried by `world`).
  int ProjectedCurve(int flex, const Shape& shape, int count,
                     const std::function<Vector(int, const Vector&)>& world = nullptr) {
    const int c = scene.NewCurve(flex);
    scene.SetInt(cam.row, A_CURVE, c, CurveF::Object);
    for (int k = 0; k < count; ++k) scene.InsertCurvePoint(c, 0, 2);
    for (int f = 0; f < kFrames; ++f)
      for (int k = 0; k < count; ++k) {
        Vector p = shape(-0.1 + 1.2 * k / (count - 1));
        if (world) p = world(f, p);
        const Point q = Project(f, p);
        scene.SetCurvePoint(c, k, f, q.x, q.y, false);
      }
    return c;
  }

  int SeededFlex(const std::vector<Vector>& seeds, int points) {
    const int f = scene.NewFlex();
    for (size_t i = 0; i < seeds.size(); ++i) scene.SetSeedPoint(f, static_cast<int>(i), seeds[i]);
    scene.SetInt(points, A_FLEX, f, FlexF::PointCount);
    return f;
  }

  // Seed points near the shape: off it by up to 5 % of its size.
  std::vector<Vector> RoughSeeds(const Shape& shape, int n) {
    std::vector<Vector> seeds;
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / (n - 1);
      const Vector p = shape(t);
      seeds.push_back(Vector{p.x + 0.05 * std::sin(7 * t), p.y + 0.05 * std::cos(5 * t), p.z + 0.03 * std::sin(3 * t)});
    }
    return seeds;
  }

  // A straight flex of five points with a curve that is never on: nothing
  // but its regularisation, which is exactly 0 with no stiffness (the ends
  // sit on their own start and end points).
  int QuietFlex(int points) {
    scene.SetDouble(1, A_OBJ, cam.row, ObjF::WorldSize);
    const int f = SeededFlex({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, points);
    scene.SetDouble(0, A_FLEX, f, FlexF::Stiffness);
    const int c = scene.NewCurve(f);
    scene.SetInt(cam.row, A_CURVE, c, CurveF::Object);
    scene.SetCurveEnabled(c, 0, false);
    return f;
  }

  std::vector<Vector> Solved(int f) {
    std::vector<Vector> out(scene.GetSafeCount(A_FLEX, f, FlexF::SolvedPoints));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_VECTOR, &out[i], sizeof out[i], A_FLEX, f, FlexF::SolvedPoints, static_cast<int>(i));
    return out;
  }

  QilI scene;
  ObjRef cam;
  int shot = 0;
};

// A solver built by hand: one frame of a camera at the origin looking down
// -Z with f = 1 and aspect 1, so that a point (x, -y, -1) is seen at (x, y);
// only data terms. Point 0 is the one looked at, point 1 lies one unit
// along x from it (the flex's tangent).
struct HandSolver {
  HandSolver(QilI* scene, const std::vector<Point>& polyline, const Point& seenAt) : solver(scene) {
    solver.pointCount = 2;
    solver.points = {{seenAt.x, -seenAt.y, -1}, {seenAt.x + 1, -seenAt.y, -1}};
    solver.stats.resize(2);
    solver.equations.Resize(2);
    auto c = std::make_unique<FlexCurveData>();
    c->frames = 1;
    c->usable = {1};
    c->focal = {1};
    c->camera2flex = {Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}};
    c->projection = {Transform{{1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0}}};
    c->samples.resize(1);
    c->samples[0].at = polyline;
    for (size_t k = 0; k < polyline.size(); ++k)
      c->samples[0].seg.push_back(k + 1 < polyline.size() ? static_cast<float>(std::hypot(
                                                                polyline[k + 1].x - polyline[k].x, polyline[k + 1].y - polyline[k].y))
                                                          : 0.0f);
    c->matches = {std::vector<CurveMatch>(2)};
    solver.curves.push_back(std::move(c));
  }
  CurveMatch& Cache() { return solver.curves[0]->matches[0][0]; }
  FlexSolver solver;
};

std::vector<Point> Line(Point from, Point to, int samples) {
  std::vector<Point> out;
  for (int k = 0; k < samples; ++k) {
    const double t = static_cast<double>(k) / (samples - 1);
    out.push_back(Point{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
  }
  return out;
}

TEST_F(FlexSolverTest, PointsMatchTheNearerSegmentAndNothingPastTheCurvesEnds) {
  const std::vector<Point> straight = Line({-0.5, 0}, {0.5, 0}, 11);
  std::vector<Point> corner = Line({0, 0}, {0.5, 0}, 6);
  for (const Point& p : Line({0.5, 0.1}, {0.5, 0.5}, 5)) corner.push_back(p);
  const struct {
    const char* what;
    const std::vector<Point>& polyline;
    Point seenAt;
    int observations;
    double imageSq;
    double across;  // the image offset across the flex (along y)
  } cases[] = {
      {"inside", straight, {0.23, 0.05}, 1, 0.0025, 0.05},
      {"on the last sample's normal", straight, {0.5, 0.03}, 1, 0.0009, 0.03},
      {"past the last sample", straight, {0.7, 0}, 0, 0, 0},
      {"before the first sample", straight, {-0.6, 0.01}, 0, 0, 0},
      {"outside the image", straight, {1.2, 0}, 0, 0, 0},
      {"inside a corner, nearer its second leg", corner, {0.47, 0.04}, 1, 0.0009, 0},
      {"outside a corner: the corner itself", corner, {0.6, -0.1}, 1, 0.02, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandSolver hand(&scene, c.polyline, c.seenAt);
    hand.solver.BuildEquations();
    const FlexPointStats& st = hand.solver.stats[0];
    EXPECT_EQ(st.images, c.observations);
    EXPECT_EQ(st.residuals, c.observations + 1);  // and the start term's, of weight 0
    EXPECT_NEAR(st.imageSq, c.imageSq, 1e-12);
    // The data term acts only across the flex and the viewing ray.
    EXPECT_NEAR(std::sqrt(st.residualSq), c.across, 0.1 * c.across + 1e-9);
  }
  // Behind the camera: nothing.
  HandSolver behind(&scene, straight, {0.2, 0.05});
  behind.solver.points[0].z = 1;
  behind.solver.BuildEquations();
  EXPECT_EQ(behind.solver.stats[0].images, 0);
}

TEST_F(FlexSolverTest, ACachedMatchKeepsTheSearchNearIt) {
  // A hairpin: out along y = 0, back along y = 0.03.
  std::vector<Point> hairpin = Line({-0.5, 0}, {0.5, 0}, 101);
  for (const Point& p : Line({0.5, 0.03}, {-0.5, 0.03}, 101)) hairpin.push_back(p);
  const struct {
    const char* what;
    CurveMatch cache;
    double imageSq;
    int cachedIndex;
  } cases[] = {
      {"no cache: the whole curve, the return leg is nearer", {}, 0.0001, 151},
      {"a cache on the outward leg, the point moved little", {50, {0, 0.019}}, 0.0004, -1},
      {"a cache far behind: the search widens with the move", {50, {0, 1.2}}, 0.0001, 151},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandSolver hand(&scene, hairpin, {0, 0.02});
    hand.Cache() = c.cache;
    hand.solver.BuildEquations();
    EXPECT_NEAR(hand.solver.stats[0].imageSq, c.imageSq, 1e-12);
    // Matches within 0.015 are kept for the next search, others dropped.
    EXPECT_EQ(hand.Cache().index, c.cachedIndex);
  }
}

TEST_F(FlexSolverTest, FlexesWithNothingToSolveKeepTheirPointsAndError) {
  const struct {
    const char* what;
    std::vector<Vector> seeds;
    int points;
    bool curve;
  } cases[] = {
      {"no curves", {{0, 0, 0}, {1, 0, 0}}, 32, false},
      {"one point", {{0, 0, 0}, {1, 0, 0}}, 1, true},
      {"no points", {{0, 0, 0}, {1, 0, 0}}, 0, true},
      {"one seed point", {{1, 2, 3}}, 32, true},
      {"coincident seed points", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int f = SeededFlex(c.seeds, c.points);
    if (c.curve) ProjectedCurve(f, Helix, 10);
    scene.PutSolvedPoints(f, {{7, 7, 7}});
    scene.SetDouble(3.5, A_FLEX, f, FlexF::Error);
    SolveFlexes(&scene, f);
    ASSERT_EQ(Solved(f).size(), 1u);
    EXPECT_EQ(Solved(f)[0].x, 7);
    EXPECT_EQ(scene.GetDouble(A_FLEX, f, FlexF::Error), 3.5);
  }
}

TEST_F(FlexSolverTest, FramesAreUsableOnlyWithAFieldOfViewAPoseTheCurveOnAndNoSkip) {
  const struct {
    const char* what;
    std::function<void(FlexSolverTest*, int curve)> change;
    std::vector<int> unusable;
  } cases[] = {
      {"as made", [](FlexSolverTest*, int) {}, {}},
      {"a skipped frame",
       [](FlexSolverTest* t, int) {
         const char on = 1;
         t->scene.Set(DT_CHAR, &on, 1, A_SHOT, t->shot, ShotF::FrameBytes, 4);
       },
       {4}},
      {"an invalid solved field of view, a valid seed one",
       [](FlexSolverTest* t, int) {
         t->scene.SetObjSolvedFOV(t->cam, 5, 0, kFov);
         t->scene.SetObjSeedFOV(t->cam, 5, 1, kFov);
       },
       {5}},
      {"an invalid solved pose with a valid seed pose",
       [](FlexSolverTest* t, int) {
         OldTransformKey pose{};
         t->scene.GetObjPose(t->cam, 6, &pose, kPathSolved);
         t->scene.SetObjPose(t->cam, 6, &pose, kPathSeed);
         pose.state = 0;
         t->scene.SetObjPose(t->cam, 6, &pose, kPathSolved);
       },
       {}},
      {"an invalid pose in both paths",
       [](FlexSolverTest* t, int) {
         OldTransformKey pose{};
         t->scene.SetObjPose(t->cam, 6, &pose, kPathSolved);
         t->scene.SetObjPose(t->cam, 6, &pose, kPathSeed);
       },
       {6}},
      {"the curve off from 10 to 12",
       [](FlexSolverTest* t, int c) {
         t->scene.SetCurveEnabled(c, 10, false);
         t->scene.SetCurveEnabled(c, 13, true);
       },
       {10, 11, 12}},
      {"lists shorter than the shot, read at their last entries",
       [](FlexSolverTest* t, int) {
         t->scene.Delete(kFrames - 20, A_OBJ, t->cam.row, ObjF::SolvedPath, 20);
         t->scene.Delete(kFrames - 20, A_OBJ, t->cam.row, ObjF::SolvedFov, 20);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const int f = SeededFlex(RoughSeeds(Helix, 6), 8);
    const int curve = ProjectedCurve(f, Helix, 10);
    c.change(this, curve);
    FlexSolver solver(&scene);
    solver.Setup(f);
    ASSERT_EQ(solver.CurveCount(), 1);
    const FlexCurveData& d = *solver.curves[0];
    ASSERT_EQ(d.frames, kFrames);
    std::vector<int> unusable;
    for (int v = 0; v < d.frames; ++v) {
      if (!d.usable[v]) unusable.push_back(v);
      EXPECT_EQ(d.samples[v].Count() > 1, d.usable[v] != 0) << v;
    }
    EXPECT_EQ(unusable, c.unusable);
    TearDown();
  }
}

TEST_F(FlexSolverTest, WorldSizesThatAreNotPositiveAreLeftOutOfTheScale) {
  const ObjRef other = scene.NewCamera();
  const struct {
    double first, second, scale;
  } cases[] = {{4, 16, 8}, {4, 0, 4}, {-3, 9, 9}, {0, -1, 1}, {NAN, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    scene.SetDouble(c.first, A_OBJ, cam.row, ObjF::WorldSize);
    scene.SetDouble(c.second, A_OBJ, other.row, ObjF::WorldSize);
    const int f = SeededFlex(RoughSeeds(Helix, 6), 8);
    ProjectedCurve(f, Helix, 10);
    scene.SetInt(other.row, A_CURVE, scene.NewCurve(f), CurveF::Object);
    FlexSolver solver(&scene);
    solver.Setup(f);
    EXPECT_NEAR(solver.scale, c.scale, 1e-12);
    SolveFlexes(&scene, f);
    const std::vector<Vector> way = Solved(f);
    ASSERT_EQ(way.size(), 8u);
    for (const Vector& p : way) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(scene.GetDouble(A_FLEX, f, FlexF::Error)));
  }
}

TEST_F(FlexSolverTest, PointCountsPastTheLimitAreCut) {
  const int f = SeededFlex(RoughSeeds(Helix, 6), 100000);
  const int c = ProjectedCurve(f, Helix, 10);
  scene.SetCurveEnabled(c, 1, false);  // frame 0 only, to keep the solve short
  SolveFlexes(&scene, f);
  EXPECT_EQ(Solved(f).size(), static_cast<size_t>(kMaxFlexPoints));
}

TEST_F(FlexSolverTest, SamplesAreAboutOnePerPixelAndBounded) {
  const int width = 1920;  // a shot without images
  const struct {
    const char* what;
    std::vector<Point> points;
    int least, most;
  } cases[] = {
      {"across the image", {{-1, 0}, {1, 0}}, width - 1, width + 1},
      {"up the image", {{0, -1}, {0, 1}}, 1279, 1281},
      {"under a pixel", {{0, 0}, {0.0004, 0}}, 0, 0},
      {"far off the image", {{0, 0}, {1e4, 0}}, 4 * width * 3, 4 * width * 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int f = SeededFlex(RoughSeeds(Helix, 6), 8);
    const int curve = scene.NewCurve(f);
    scene.SetInt(cam.row, A_CURVE, curve, CurveF::Object);
    for (const Point& p : c.points) scene.SetCurvePoint(curve, scene.InsertCurvePoint(curve, 0, 2), 0, p.x, p.y, true);
    scene.SetCurveEnabled(curve, 1, false);
    FlexSolver solver(&scene);
    solver.Setup(f);
    ASSERT_EQ(solver.CurveCount(), 1);
    const CurveSamples& s = solver.curves[0]->samples[0];
    EXPECT_GE(s.Count(), c.least);
    EXPECT_LE(s.Count(), c.most);
    if (s.Count() < 2) continue;
    EXPECT_EQ(s.seg.back(), 0.0f);
    EXPECT_NEAR(s.at.front().x, c.points.front().x, 1e-9);
    EXPECT_NEAR(s.at.back().y, c.points.back().y / kAspect, 1e-9);
  }
}

TEST_F(FlexSolverTest, TheStartIsEvenlySpacedWithTheSeedEndsKept) {
  for (int points : {2, 3, 9}) {
    SCOPED_TRACE(points);
    const int f = SeededFlex({{0, 0, 0}, {1, 0, 0}, {1.5, 0, 0}, {8, 0, 0}, {10, 0, 0}}, points);
    ProjectedCurve(f, Helix, 10);
    FlexSolver solver(&scene);
    solver.Setup(f);
    ASSERT_EQ(solver.pointCount, points);
    const double s = solver.scale;
    EXPECT_NEAR(solver.points.front().x * s, 0, 1e-12);
    EXPECT_NEAR(solver.points.back().x * s, 10, 1e-12);
    for (int i = 0; i < points; ++i) {
      EXPECT_NEAR(solver.points[i].x * s, 10.0 * i / (points - 1), 0.02) << i;
      EXPECT_NEAR(solver.points[i].y, 0, 1e-12);
    }
    // Without start or end points set, the ends hold the chain's own ends.
    EXPECT_EQ(solver.start.x, solver.points.front().x);
    EXPECT_EQ(solver.end.x, solver.points.back().x);
  }
}

TEST_F(FlexSolverTest, ExactEndsHoldThreeResidualsAndPerpendicularOnesOne) {
  const struct {
    int mode, residuals;
  } cases[] = {{0, 3}, {1, 1}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int f = QuietFlex(2);
    scene.SetInt(c.mode, A_FLEX, f, FlexF::StartMode);
    scene.SetInt(c.mode, A_FLEX, f, FlexF::EndMode);
    FlexSolver solver(&scene);
    solver.Setup(f);
    solver.BuildEquations();
    EXPECT_EQ(solver.stats[0].residuals, c.residuals);
    EXPECT_EQ(solver.stats[1].residuals, c.residuals);
  }
}

TEST_F(FlexSolverTest, SixAcceptancesInARowRaiseTheStepTo1Point4TimesAtMost1) {
  const struct {
    int calls;
    double size;
  } cases[] = {{1, 0.1}, {5, 0.1}, {6, 0.14}, {12, 0.196}, {36, 0.1 * std::pow(1.4, 6)}, {42, 1.0}, {60, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    FlexSolver solver(&scene);
    solver.Setup(QuietFlex(5));
    solver.step.assign(5, Vector{0, 0, 0});
    solver.bestError = 1e10;
    solver.stepSize = 0.1;
    for (int k = 0; k < c.calls; ++k) ASSERT_EQ(solver.Iterate(), 1);
    EXPECT_NEAR(solver.stepSize, c.size, 1e-12);
  }
}

TEST_F(FlexSolverTest, RejectionsInARowEndTheSolveAtTheLastAcceptedPoints) {
  const struct {
    double from;
    size_t trials;
    const char* firstBackUp;
  } cases[] = {{0.1, 17, "I7: backing up to stepsize of 0.05"}, {1.0, 20, "I7: backing up to stepsize of 0.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    FlexSolver solver(&scene);
    solver.Setup(QuietFlex(5));
    solver.step.assign(5, Vector{0, 0, 0});
    solver.bestError = 1e10;
    solver.stepSize = c.from;
    ASSERT_EQ(solver.Iterate(), 1);
    EXPECT_EQ(solver.bestError, 0);
    const std::vector<Vector> accepted = solver.points;
    // A step that moves the first point along the flex, off its start point.
    solver.step[0] = Vector{0.5, 0, 0};
    solver.iteration = 7;
    DebugLines trace;
    EXPECT_EQ(solver.Iterate(), 0);
    EXPECT_EQ(trace.Matching("I7: StepIn size ").size(), c.trials);
    const std::vector<std::string> backing = trace.Matching("I7: backing up to stepsize of ");
    ASSERT_EQ(backing.size(), c.trials - 1);
    EXPECT_EQ(backing[0], c.firstBackUp);
    EXPECT_LT(solver.stepSize, 1e-6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(solver.points[i].x, accepted[i].x);
  }
}

TEST_F(FlexSolverTest, TheSolveTracesItsStepsAndErrors) {
  const int f = QuietFlex(3);
  DebugLines trace;
  SolveFlexes(&scene, f);
  EXPECT_EQ(trace.Matching("I0: StepIn size 0").size(), 1u);
  EXPECT_EQ(trace.Matching("I1: StepIn size 0.1").size(), 1u);
  EXPECT_EQ(trace.Matching("I0: New error 0, best_error 1e+10").size(), 1u);
  EXPECT_EQ(trace.Matching("I0: New uv error 0, best_uv_error 0").size(), 1u);
  EXPECT_EQ(trace.Matching("Delta[2] : 0, 0, 0 len 0.000000").size(), 101u);
  EXPECT_EQ(trace.Matching("Diag[nway-1]:").size(), 101u);
  EXPECT_EQ(trace.Matching("I100: Maximum step: 0").size(), 1u);
  EXPECT_TRUE(trace.Matching("I101:").empty());
  // Regularisation only: no image error.
  EXPECT_EQ(scene.GetDouble(A_FLEX, f, FlexF::Error), 0);
}

// A helix seen by a moving camera, its curves the exact projections:
// recovered from rough seeds to within 0.1 % of the world size, with an
// image error under 0.1 hpix; the first evaluation is the rough start.
TEST_F(FlexSolverTest, AHelixIsRecoveredFromItsProjections) {
  const Shape world = Helix;
  const int f = SeededFlex(RoughSeeds(world, 8), 32);
  ProjectedCurve(f, world, 40);
  FlexSolver solver(&scene);
  solver.Setup(f);
  solver.BuildEquations();
  double roughError = 0, roughImage = 0;
  solver.Errors(&roughError, &roughImage);
  DebugLines trace;
  solver.Solve();
  // The rough start is evaluated first, as it is, and accepted.
  EXPECT_EQ(trace.Matching("I0: StepIn size 0").size(), 1u);
  EXPECT_EQ(trace.Matching("I0: Maximum step: ").size(), 1u);
  EXPECT_TRUE(trace.Matching("I0: backing up").empty());
  EXPECT_LT(solver.bestError, roughError);
  solver.WriteBack();
  const std::vector<Vector> way = Solved(f);
  ASSERT_EQ(way.size(), 32u);
  double worst = 0;
  for (const Vector& p : way) worst = std::max(worst, DistanceToShape(world, p));
  EXPECT_LT(worst, 0.001 * kWorldSize);
  const double err = scene.GetDouble(A_FLEX, f, FlexF::Error);
  EXPECT_GT(err, 0);
  EXPECT_LE(err, 0.1);
  EXPECT_GT(roughImage * 1920, err);
}

// The same helix carried by a moving object: solved in the object's frame.
TEST_F(FlexSolverTest, AHostedFlexIsSolvedInItsHostsCoordinates) {
  const ObjRef host = scene.NewObject(1);
  const auto pose = [](int f) {
    const double a = -0.02 * f;  // against the camera's turn
    return Transform{{std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1, 0.05 * f, -0.03 * f, 0.1}};
  };
  for (int f = 0; f < kFrames; ++f) {
    OldTransformKey key{};
    key.xform = pose(f);
    key.state = 2;
    scene.SetObjPose(host, f, &key, kPathSolved);
  }
  const Shape local = Helix;
  const int f = SeededFlex(RoughSeeds(local, 8), 32);
  scene.SetInt(host.row, A_FLEX, f, FlexF::Object);
  ProjectedCurve(f, local, 40, [&](int frame, const Vector& p) { return Through(pose(frame), p); });
  SolveFlexes(&scene, f);
  const std::vector<Vector> way = Solved(f);
  ASSERT_EQ(way.size(), 32u);
  for (const Vector& p : way) EXPECT_LT(DistanceToShape(local, p), 0.001 * kWorldSize);
  EXPECT_LE(scene.GetDouble(A_FLEX, f, FlexF::Error), 0.1);
}

}  // namespace
