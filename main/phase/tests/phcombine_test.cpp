// The splice and the blend over a real scene. Its inputs are test phases whose own
// channels hold hand-made solves: a world path and world trackers seen
// through a known scale and rigid move, so the splice must undo exactly
// that move.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/transform.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kSegment = 47;  // a kind not built yet, replaced by the test phase below
constexpr int kSplice = 17;

// Frame ranges the test phases answer, by row.
std::map<int, std::pair<int, int>> gRanges;

class SegmentPhase : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void GetTitle(Str* out) override { out->Set("Segment"); }
  void GetDescription(Str* out) override { out->Set("test"); }
  int GetKind() override { return kSegment; }
  int GetShotStart(int shot) override { return gRanges.count(row) ? gRanges[row].first : 0; }
  int GetShotStop(int shot) override { return gRanges.count(row) ? gRanges[row].second : 99; }
};
Phase* MakeSegment(QilScene* s, int r) { return new SegmentPhase(s, r); }

Transform Pose(double a, double b, double c, Vector t) {
  Transform x;
  const double angles[3] = {a, b, c};
  XformFromAngles(&x, angles);
  x.m[9] = t.x, x.m[10] = t.y, x.m[11] = t.z;
  return x;
}

Vector Apply(const Transform& m, const Vector& p) {
  const double* r = m.m;
  return Vector{p.x * r[0] + p.y * r[3] + p.z * r[6] + r[9], p.x * r[1] + p.y * r[4] + p.z * r[7] + r[10],
                p.x * r[2] + p.y * r[5] + p.z * r[8] + r[11]};
}

// The true pose of the camera at frame f.
Transform World(int f) { return Pose(1.2 + 0.002 * f, 0.01 * f, -0.3, Vector{0.05 * f, 2 - 0.01 * f, 1.5}); }

// A segment's view of the world: the world moved by inverse(move) and
// scaled by 1/s, so (s·p) followed by move is the world again.
struct View {
  double s = 1;
  Transform move = Pose(0, 0, 0, Vector{0, 0, 0});

  Vector Point(const Vector& w) const {
    Transform inv;
    XformInvert(&inv, &move);
    const Vector p = Apply(inv, w);
    return Vector{p.x / s, p.y / s, p.z / s};
  }
  Transform PoseOf(const Transform& w) const {
    Transform inv, out;
    XformInvert(&inv, &move);
    XformMul(&out, &w, &inv);
    for (int c = 9; c < 12; ++c) out.m[c] /= s;
    return out;
  }
};

void ExpectPose(const Transform& got, const Transform& want, const std::string& where) {
  for (int c = 0; c < 12; ++c) EXPECT_NEAR(got.m[c], want.m[c], 1e-9) << where << " element " << c;
}

class CombineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRanges.clear();
    SetPhaseMakerForTest(kSegment, MakeSegment);
    s.SetShotRange(0, 99);
    q().activeObject = s.cam;
    Fresh();
  }
  // A new splice row and tracker set over the same scene.
  void Fresh() {
    gRanges.clear();
    trackers.clear();
    points.clear();
    splice = NewPhase(&q(), kind);
  }
  void TearDown() override { SetPhaseMakerForTest(kSegment, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }

  // A test phase on input j of the splice, solving frames first..last of
  // the camera as the view sees the world, with the trackers at `points`.
  int Segment(int j, int first, int last, const View& v, int keyTypes = 0x3F00) {
    const int r = NewPhase(&q(), kSegment);
    gRanges[r] = {first, last};
    if (j > 0) Obj(splice)->OnParamButton(1);
    ConnectPhaseInput(&q(), splice, j, GetPhaseUniqueID(&q(), r));
    auto p = Obj(r);
    for (int f = first; f <= last; ++f) {
      const Transform pose = v.PoseOf(World(f));
      p->SetSolvedPose(&s.cam, f, &pose, 2, keyTypes);
    }
    for (size_t i = 0; i < trackers.size(); ++i) {
      const Vector at = v.Point(points[i]);
      p->SetSolvedPos3D(&trackers[i], &at, 1);
    }
    return r;
  }
  void AddTrackers(const std::vector<Vector>& at) {
    for (const Vector& w : at) {
      trackers.push_back(s.AddTracker(s.cam, 0, 99));
      points.push_back(w);
    }
  }

  CrankScene s;
  int kind = kSplice;
  int splice = -1;  // the phase under test
  std::vector<int> trackers;
  std::vector<Vector> points;  // world positions of the trackers
};

class SpliceTest : public CombineTest {};

// Segments scaled and moved against the main solve come back onto the
// world path at the end or in front, with the key words' not-keyed bits
// kept only where the correction does not turn.
TEST_F(SpliceTest, SegmentsLandOnTheMainSolveInEitherDirection) {
  struct Case {
    const char* name;
    int direction;
    double scale;
    double turn;  // about the vertical, radians
    int keyTypes;
  } const cases[] = {
      {"end, scaled and moved", 0, 2.0, 0, 0x3F00},
      {"end, scaled and turned", 0, 0.5, 0.4, 0x3F00},
      {"front, turned", 1, 1.0, -1.1, 0x3F00},
  };
  const std::vector<Vector> world = {{1, 5, 0}, {-2, 7, 1}, {3, 9, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    AddTrackers(world);
    const bool end = c.direction == 0;
    Segment(0, end ? 0 : 50, end ? 49 : 99, View{});
    View v;
    v.s = c.scale;
    v.move = Pose(0, 0, c.turn, Vector{4, -3, 2});
    Segment(1, end ? 40 : 0, end ? 99 : 59, v);
    auto p = Obj(splice);
    p->SetParamInt(0, c.direction);
    ASSERT_EQ(p->Compute(), 1);
    EXPECT_EQ(p->GetShotStart(0), 0);
    EXPECT_EQ(p->GetShotStop(0), 99);
    for (int f : {0, 45, 55, 99}) {
      Transform got;
      int kt = 0;
      ASSERT_EQ(p->GetSolvedPose(&s.cam, f, &got, &kt), 2) << f;
      ExpectPose(got, World(f), "frame " + std::to_string(f));
      const bool spliced = end ? f >= 40 : f <= 59;
      EXPECT_EQ(kt, spliced && c.turn != 0 ? 0 : c.keyTypes) << f;
    }
    for (size_t i = 0; i < trackers.size(); ++i) {
      const Vector got = p->GetSolvedPos3D(&trackers[i]);
      EXPECT_NEAR(got.x, world[i].x, 1e-9);
      EXPECT_NEAR(got.y, world[i].y, 1e-9);
      EXPECT_NEAR(got.z, world[i].z, 1e-9);
    }
  }
}

// When no tracker gives a usable distance ratio the segment is taken at
// its own scale: exactly 1, however far its trackers lie.
TEST_F(SpliceTest, ScaleIsOneWhenNoTrackerQualifies) {
  enum Spoil { kNotInMain, kFarInSegment, kAtSegmentCamera, kAtMainCamera };
  const std::pair<Spoil, const char*> cases[] = {{kNotInMain, "solved in the segment only"},
                                                  {kFarInSegment, "far in the segment"},
                                                  {kAtSegmentCamera, "at the segment's camera"},
                                                  {kAtMainCamera, "at the main camera"}};
  for (auto [spoil, name] : cases) {
    SCOPED_TRACE(name);
    Fresh();
    const Transform w40 = World(40);
    const Vector camAt40{w40.m[9], w40.m[10], w40.m[11]};
    AddTrackers({spoil == kAtMainCamera ? camAt40 : Vector{1, 5, 0}});
    const int main = Segment(0, 0, 49, View{});
    View v;
    v.move = Pose(0, 0, 0, Vector{4, -3, 2});
    const int seg = Segment(1, 40, 99, v);
    const int t = trackers[0];
    // Where it counted, the segment's tracker would give a ratio of 3.
    const Transform c = v.PoseOf(w40);
    const Vector cam{c.m[9], c.m[10], c.m[11]}, w = v.Point(Vector{1, 5, 0});
    Vector at{cam.x + (w.x - cam.x) / 3, cam.y + (w.y - cam.y) / 3, cam.z + (w.z - cam.z) / 3};
    if (spoil == kAtSegmentCamera) at = cam;
    Obj(seg)->SetSolvedPos3D(&t, &at, 1);
    if (spoil == kNotInMain) Obj(main)->SetSolvedPos3D(&t, &points[0], 0);
    if (spoil == kFarInSegment) Obj(seg)->SetGotFar(&t, 1);
    auto p = Obj(splice);
    ASSERT_EQ(p->Compute(), 1);
    for (int f : {40, 70}) {
      Transform got;
      ASSERT_EQ(p->GetSolvedPose(&s.cam, f, &got, nullptr), 2);
      ExpectPose(got, World(f), name);
    }
  }
}

// Which input's tracker the splice keeps: a far tracker never replaces a
// near one, a near one replaces a far one, and trackers both solve alike
// are averaged by the frame counts of the ranges (50 main, 60 segment).
TEST_F(SpliceTest, TrackersMergeByTheirSolvedAndFarStates) {
  struct Case {
    const char* name;
    int s0, f0, sA, fA;
    double w0;  // weight of the main input's position and error
    int far;    // the result's got-far flag
  } const cases[] = {
      {"segment only", 0, 0, 1, 0, 0, 0},      {"main only", 1, 0, 0, 0, 1, 0},
      {"far in the segment", 1, 0, 1, 1, 1, 0}, {"far in the main", 1, 1, 1, 0, 0, 0},
      {"both near", 1, 0, 1, 0, 50.0 / 110, 0},
  };
  // Both as far from the camera at the junction, (2, 1.6, 1.5), so the
  // scale stays 1.
  const Vector mainAt{1, 5, 0}, worldA{3, 5, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    AddTrackers({mainAt});
    const int t = trackers[0];
    const int main = Segment(0, 0, 49, View{});
    View v;
    v.move = Pose(0, 0, 0, Vector{4, -3, 2});
    const int seg = Segment(1, 40, 99, v);
    const Vector at = v.Point(worldA);
    auto m = Obj(main);
    auto a = Obj(seg);
    m->SetSolvedPos3D(&t, &mainAt, c.s0);
    a->SetSolvedPos3D(&t, &at, c.sA);
    m->SetGotFar(&t, c.f0);
    a->SetGotFar(&t, c.fA);
    m->SetTrackerError(&t, 0.2);
    a->SetTrackerError(&t, 0.9);
    auto p = Obj(splice);
    ASSERT_EQ(p->Compute(), 1);
    const double wA = 1 - c.w0;
    const Vector got = p->GetSolvedPos3D(&t);
    EXPECT_NEAR(got.x, mainAt.x * c.w0 + worldA.x * wA, 1e-9);
    EXPECT_NEAR(got.y, mainAt.y * c.w0 + worldA.y * wA, 1e-9);
    EXPECT_NEAR(got.z, mainAt.z * c.w0 + worldA.z * wA, 1e-9);
    EXPECT_NEAR(p->GetTrackerError(&t), 0.2 * c.w0 + 0.9 * wA, 1e-12);
    EXPECT_EQ(p->GetGotFar(&t), c.far);
    EXPECT_EQ(p->IsSolved(&t), 1);
  }
}

// Each added segment is matched against the main input alone; a junction
// the main input does not solve fails even where an earlier segment covers
// it. A tracker solved per frame in one input and plainly in the other
// cannot be merged.
TEST_F(SpliceTest, JunctionsOutsideTheMainSolveAndMixedMotionCaptureFail) {
  AddTrackers({{1, 5, 0}});
  Segment(0, 0, 49, View{});
  const int first = Segment(1, 40, 79, View{});
  Segment(2, 70, 99, View{});
  s.lines.clear();
  EXPECT_EQ(Obj(splice)->Compute(), 0);
  EXPECT_TRUE(s.Printed("Splice failed: the objects is not valid on either the main input or the one being merged"));

  Obj(splice)->OnParamButton(2);
  const Vector at = points[0];
  Obj(first)->SetSolvedPos3D(&trackers[0], &at, 2);
  s.lines.clear();
  EXPECT_EQ(Obj(splice)->Compute(), 0);
  Str name;
  q().GetString(&name, A_TRACKER, trackers[0], TrkF::Name);
  EXPECT_TRUE(s.Printed(std::string("Attempted splice of mo-cap and non-mo-cap tracker ") + name.Text()));
}

// A segment whose range holds no frame gives its tracker no weight: the
// main input's position stands.
TEST_F(SpliceTest, EmptyRangesKeepTheMainTracker) {
  AddTrackers({{1, 5, 0}});
  Segment(0, 0, 49, View{});
  const int seg = Segment(1, 48, 48, View{});
  gRanges[seg] = {99, 48};  // -50 frames against the main input's 50
  const Vector moved{2, 6, 1};
  Obj(seg)->SetSolvedPos3D(&trackers[0], &moved, 1);
  auto p = Obj(splice);
  p->SetParamInt(0, 1);
  ASSERT_EQ(p->Compute(), 1);
  const Vector got = p->GetSolvedPos3D(&trackers[0]);
  EXPECT_EQ(got.x, 1);
  EXPECT_EQ(got.y, 5);
  EXPECT_EQ(got.z, 0);
}

// A moving object's trackers are in its own coordinates: segments that
// differ by a turn leave them where they sit on the object, so their world
// positions follow the spliced path.
TEST_F(SpliceTest, MovingObjectTrackersStayOnTheObject) {
  const ObjRef obj = q().NewObject(1);
  const Vector onObject[] = {{0.5, 0, 0}, {0, 0.5, 0.2}};
  int trk[2];
  for (int i = 0; i < 2; ++i) trk[i] = s.AddTracker(obj, 0, 99);
  auto objectPose = [](int f) { return Pose(0.1, 0.02 * f, 0.3, Vector{1 + 0.1 * f, 8, 0.5}); };
  View v;
  v.move = Pose(0, 0, 0.7, Vector{1, 2, 0});
  int rows[2];
  for (int j = 0; j < 2; ++j) {
    const View& view = j == 0 ? View{} : v;
    rows[j] = NewPhase(&q(), kSegment);
    gRanges[rows[j]] = j == 0 ? std::pair<int, int>{0, 49} : std::pair<int, int>{40, 99};
    if (j > 0) Obj(splice)->OnParamButton(1);
    ConnectPhaseInput(&q(), splice, j, GetPhaseUniqueID(&q(), rows[j]));
    auto p = Obj(rows[j]);
    for (int f = gRanges[rows[j]].first; f <= gRanges[rows[j]].second; ++f) {
      const Transform cam = view.PoseOf(World(f)), o = view.PoseOf(objectPose(f));
      p->SetSolvedPose(&s.cam, f, &cam, 2, 0);
      p->SetSolvedPose(&obj, f, &o, 2, 0);
    }
    for (int i = 0; i < 2; ++i) p->SetSolvedPos3D(&trk[i], &onObject[i], 1);
  }
  auto p = Obj(splice);
  p->SetTargetObject(&obj);
  ASSERT_EQ(p->Compute(), 1);
  for (int i = 0; i < 2; ++i) {
    const Vector got = p->GetSolvedPos3D(&trk[i]);
    EXPECT_NEAR(got.x, onObject[i].x, 1e-9);
    EXPECT_NEAR(got.y, onObject[i].y, 1e-9);
    EXPECT_NEAR(got.z, onObject[i].z, 1e-9);
    for (int f : {10, 80}) {
      Vector w;
      ASSERT_EQ(p->GetTrackerWorldPos3D(&trk[i], f, &w), 1);
      const Vector want = Apply(objectPose(f), onObject[i]);
      EXPECT_NEAR(w.x, want.x, 1e-9) << f;
      EXPECT_NEAR(w.y, want.y, 1e-9) << f;
      EXPECT_NEAR(w.z, want.z, 1e-9) << f;
    }
  }
}

// With the field of view spliced, the segment's entries are copied over its
// range and every frame that is no key is filled afresh between the keys,
// the main input's and the segment's.
TEST_F(SpliceTest, FieldOfViewIsCopiedAndFilledBetweenTheKeys) {
  const int main = Segment(0, 0, 49, View{});
  const int seg = Segment(1, 40, 99, View{});
  Obj(main)->SetSolvedFOVKey(&s.cam, 0, 2, 0.3);
  Obj(main)->SetSolvedFOVKey(&s.cam, 45, 2, 0.1);  // covered by the segment's entry
  Obj(seg)->SetSolvedFOVKey(&s.cam, 40, 2, 0.5);
  Obj(seg)->SetSolvedFOVKey(&s.cam, 99, 2, 0.5);
  auto p = Obj(splice);
  ASSERT_EQ(p->Compute(), 1);
  double fov = 0;
  EXPECT_EQ(p->GetSolvedFOVKey(&s.cam, 40, &fov), 2);
  EXPECT_EQ(fov, 0.5);
  for (int f : {45, 70}) {
    EXPECT_EQ(p->GetSolvedFOVKey(&s.cam, f, &fov), 1) << f;
    EXPECT_NEAR(fov, 0.5, 1e-12) << f;
  }
  EXPECT_EQ(p->GetSolvedFOVKey(&s.cam, 20, &fov), 1);
  EXPECT_GT(fov, 0.3);
  EXPECT_LT(fov, 0.5);
}

// The buttons add inputs and delete the last, never the main one; the
// field of view spliced makes the camera a zoom.
TEST_F(SpliceTest, InputButtonsAndLensMode) {
  auto p = Obj(splice);
  EXPECT_EQ(p->InputCount(), 1);
  EXPECT_EQ(p->GetParamInt(1), 1);
  p->OnParamButton(1);
  p->OnParamButton(1);
  EXPECT_EQ(p->InputCount(), 3);
  for (int n : {2, 1, 1}) {
    p->OnParamButton(2);
    EXPECT_EQ(p->InputCount(), n);
  }
  q().SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  EXPECT_EQ(p->GetLensMode(&s.cam), 2);
  p->SetParamInt(1, 0);
  EXPECT_EQ(p->GetLensMode(&s.cam), 0);
}

// --- blend ---

class BlendTest : public CombineTest {
 protected:
  BlendTest() { kind = 25; }
  // A test phase on input j holding the key at every frame of 0..99.
  int Keys(int j, const HexKey& key) {
    const int r = NewPhase(&q(), kSegment);
    ConnectPhaseInput(&q(), splice, j, GetPhaseUniqueID(&q(), r));
    auto p = Obj(r);
    for (int f = 0; f < 100; ++f) p->SetPathKey(&s.cam, f, &key, kPathSolved);
    return r;
  }
  HexKey Blended(double w, int f = 30) {
    auto p = Obj(splice);
    p->SetParamKey(0, 0, w);
    EXPECT_EQ(p->Compute(), 1);
    HexKey k{};
    p->GetPathKey(&s.cam, f, &k, kPathSolved);
    return k;
  }
};

bool SameKey(const HexKey& a, const HexKey& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.tilt == b.tilt && a.pan == b.pan && a.roll == b.roll &&
         a.state == b.state && a.keyTypes == b.keyTypes;
}

// Factors 0 and 1 copy either input's entry whole, state and word; in
// between the result is a key on the way from one to the other: from no
// turn the angles scale, between equal turns they stay.
TEST_F(BlendTest, FactorsReproduceEitherInputAndBlendInBetween) {
  struct Case {
    const char* name;
    HexKey k0, kA;
    double w, tilt, pan, roll;  // the blend at w
  } const cases[] = {
      {"from no turn", {1, 2, 3, 0, 0, 0, 1, 0x0101}, {3, 6, -1, 0.2, 0.6, -0.4, 2, 0x3F02}, 0.5, 0.1, 0.3, -0.2},
      {"a quarter of the way", {1, 2, 3, 0, 0, 0, 2, 0}, {3, 6, -1, 0.2, 0.6, -0.4, 2, 0}, 0.25, 0.05, 0.15, -0.1},
      {"between equal turns", {1, 2, 3, 0.3, -0.7, 0.9, 2, 0}, {3, 6, -1, 0.3, -0.7, 0.9, 2, 0}, 0.5, 0.3, -0.7, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Keys(0, c.k0);
    Keys(1, c.kA);
    EXPECT_TRUE(SameKey(Blended(0), c.k0));
    EXPECT_TRUE(SameKey(Blended(1), c.kA));
    const HexKey mid = Blended(c.w);
    EXPECT_EQ(mid.state, 2);
    EXPECT_EQ(mid.keyTypes, c.kA.keyTypes & 0xFF);
    EXPECT_NEAR(mid.x, c.k0.x + c.w * (c.kA.x - c.k0.x), 1e-12);
    EXPECT_NEAR(mid.y, c.k0.y + c.w * (c.kA.y - c.k0.y), 1e-12);
    EXPECT_NEAR(mid.z, c.k0.z + c.w * (c.kA.z - c.k0.z), 1e-12);
    EXPECT_NEAR(mid.tilt, c.tilt, 1e-12);
    EXPECT_NEAR(mid.pan, c.pan, 1e-12);
    EXPECT_NEAR(mid.roll, c.roll, 1e-12);
  }
}

// The stored angles' rotation and back, away from the pole.
using M3 = std::array<std::array<double, 3>, 3>;
M3 RotOf(double a, double b, double c) {
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
               cc = std::cos(c);
  return M3{{{cb * cc + sa * sb * sc, ca * sc, sa * cb * sc - cc * sb},
             {sa * sb * cc - sc * cb, ca * cc, sb * sc + sa * cb * cc},
             {ca * sb, -sa, ca * cb}}};
}
M3 Mul(const M3& x, const M3& y) {
  M3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += x[i][k] * y[k][j];
  return out;
}
void AnglesOf(const M3& d, double* out) {
  out[0] = std::atan2(-d[2][1], std::hypot(d[0][1], d[1][1]));
  out[1] = std::atan2(d[2][0], d[2][2]);
  out[2] = std::atan2(d[0][1], d[1][1]);
}

// Two turned keys: the blend applies the scaled relative turn to the first
// key's orientation, not a mix of the angles.
TEST_F(BlendTest, TheRelativeTurnIsScaled) {
  const double a0[3] = {0.3, -0.7, 0.9}, rel[3] = {0.4, 0.5, -0.6};
  double aA[3], want[3];
  const M3 r0 = RotOf(a0[0], a0[1], a0[2]);
  AnglesOf(Mul(RotOf(rel[0], rel[1], rel[2]), r0), aA);
  AnglesOf(Mul(RotOf(rel[0] / 2, rel[1] / 2, rel[2] / 2), r0), want);
  Keys(0, HexKey{0, 0, 0, a0[0], a0[1], a0[2], 2, 0});
  Keys(1, HexKey{0, 0, 0, aA[0], aA[1], aA[2], 2, 0});
  const HexKey mid = Blended(0.5);
  EXPECT_NEAR(mid.tilt, want[0], 1e-9);
  EXPECT_NEAR(mid.pan, want[1], 1e-9);
  EXPECT_NEAR(mid.roll, want[2], 1e-9);
  EXPECT_GT(std::fabs(mid.pan - (a0[1] + aA[1]) / 2), 1e-3);  // not the mixed angles
}

// A first angle of a quarter turn leaves the other two tied: the blend
// names the orientation with a third angle of 0.
TEST_F(BlendTest, ThePoleTakesTheFallbackAngles) {
  constexpr double kQuarter = 1.5707963267948966;
  Keys(0, HexKey{0, 0, 0, kQuarter, 0.3, 0.2, 2, 0});
  Keys(1, HexKey{0, 0, 0, kQuarter, 0.7, 0.2, 2, 0});
  const HexKey mid = Blended(0.5);
  EXPECT_EQ(mid.roll, 0);
  EXPECT_NEAR(std::fabs(mid.tilt), kQuarter, 1e-12);
  EXPECT_TRUE(std::isfinite(mid.pan));
}

// With "Solve to Seed?" downstream phases read the blend as the seed path
// and seed field of view of any object; without it, input 0's seed.
TEST_F(BlendTest, SolveToSeedOffersTheBlendAsTheSeed) {
  const int in0 = Keys(0, HexKey{1, 2, 3, 0, 0, 0, 2, 0});
  Keys(1, HexKey{3, 2, 1, 0, 0, 0, 2, 0});
  Blended(0.5);
  HexKey seed0{};
  double fov0 = 0;
  const int seedState = Obj(in0)->GetPathKey(&s.cam, 30, &seed0, kPathSeed);
  const int seedFovState = Obj(in0)->GetSeedFOVKey(&s.cam, 30, &fov0);
  auto p = Obj(splice);
  p->SetSolvedFOVKey(&s.cam, 30, 2, 0.7);
  for (int seed : {1, 0}) {
    SCOPED_TRACE(seed);
    p->SetParamInt(2, seed);
    HexKey k{};
    EXPECT_EQ(p->GetPathKey(&s.cam, 30, &k, kPathSeed), seed ? 2 : seedState);
    EXPECT_EQ(k.x, seed ? 2 : seed0.x);
    double fov = 0;
    EXPECT_EQ(p->GetSeedFOVKey(&s.cam, 30, &fov), seed ? 2 : seedFovState);
    EXPECT_EQ(fov, seed ? 0.7 : fov0);
  }
  // A row from before the tracker option blends no trackers.
  q().Delete(1, A_PHASE, splice, PhzF::ParamBase + 3);
  EXPECT_EQ(p->UpgradeParams(), 1);
  EXPECT_EQ(p->GetParamInt(3), 0);
  EXPECT_EQ(p->UpgradeParams(), 0);
}

}  // namespace
