// The kinds that drop trackers onto a mesh: the face test's rules, the
// snapshot's transforms, the phases' checks and results over a real scene,
// and nearest hits on a large mesh against a numpy reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "phase/meshdrop.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kDrop = 29, kSeed = 36 };
constexpr int kFeed = 21;  // the feeding solve takes the place of a kind not used here

MeshSnapshot Snapshot(const std::vector<Vector>& v, const std::vector<Face>& f) {
  MeshSnapshot s;
  s.vertices = v;
  s.faces = f;
  s.vertexCount = static_cast<int>(v.size());
  s.faceCount = static_cast<int>(f.size());
  s.inverse = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  return s;
}

// Straight down from z = 1 onto the triangle (0,0) (1,0) (0,1) in z = 0.
TEST(MeshHit, PointsOnAnEdgeOrAVertexAreNoHit) {
  const MeshSnapshot m = Snapshot({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, {0, 1, 2}}});
  struct Case {
    double x, y;
    double t;
  } const cases[] = {
      {0.25, 0.25, 1}, {0.5, 0, -1}, {0, 0.5, -1},   {0.5, 0.5, -1},
      {0, 0, -1},      {1, 0, -1},   {0.6, 0.6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 10 + c.y);
    EXPECT_EQ(NearestMeshHit(m, {c.x, c.y, 1}, {0, 0, -1}), c.t);
  }
  EXPECT_EQ(NearestMeshHit(m, {0.25, 0.25, -1}, {0, 0, -1}), -1);  // behind the ray
}

TEST(MeshHit, NearestFaceWinsAndTheFirstOfEqualDistances) {
  const std::vector<Vector> v = {{0, 0, 0},   {1, 0, 0},   {0, 1, 0},  {0, 0, 0.5}, {1, 0, 0.5},
                                 {0, 1, 0.5}, {-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
  struct Case {
    std::vector<Face> faces;
    int face;
    double t;
  } const cases[] = {
      {{{0, {0, 1, 2}}, {0, {3, 4, 5}}}, 1, 0.5},  // the nearer, listed second
      {{{0, {0, 1, 2}}, {0, {6, 7, 8}}}, 0, 1},    // equal: the first listed
      {{{0, {6, 7, 8}}, {0, {0, 1, 2}}}, 0, 1},
      {{{0, {0, 1, 99999999}}, {0, {-1, 1, 2}}, {0, {6, 7, 8}}},
       2,
       1},  // no such vertices: skipped
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    int face = -1;
    EXPECT_EQ(NearestMeshHit(Snapshot(v, cases[i].faces), {0.25, 0.25, 1}, {0, 0, -1}, &face),
              cases[i].t);
    EXPECT_EQ(face, cases[i].face);
  }
}

// A face naming the vertex one past the last names nothing. The list's
// storage still holds a tenth vertex there, where it would make the nearer
// face, so reading one past the end shows as the wrong face.
TEST(MeshHit, AFaceNamingTheVertexCountIsSkipped) {
  std::vector<Vector> v = {{0, 0, 0},   {1, 0, 0},   {0, 1, 0},  {0, 0, 0.5}, {1, 0, 0.5},
                           {0, 1, 0.5}, {-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
  MeshSnapshot m = Snapshot(v, {{0, {3, 4, 9}}, {0, {6, 7, 8}}});
  m.vertices.reserve(10);
  m.vertices.push_back({0, 1, 0.5});
  m.vertices.pop_back();
  int face = -1;
  EXPECT_EQ(NearestMeshHit(m, {0.25, 0.25, 1}, {0, 0, -1}, &face), 1);
  EXPECT_EQ(face, 1);
}

TEST(MeshHit, CofactorInverseUndoesTheTransformAndZeroesASingularOne) {
  const Transform m{{0, 2, 0, -2, 0, 0, 0, 0, 2, 1, 2, 3}};
  const Transform inv = InvertByCofactors(m);
  Transform both;
  XformMul(&both, &m, &inv);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(both.m[i], identity[i], 1e-15) << i;
  const Transform flat{{1, 0, 0, 1, 0, 0, 0, 0, 1, 4, 5, 6}};
  const Transform zero = InvertByCofactors(flat);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(zero.m[i], 0) << i;
}

class MeshPhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeTestSolve);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    feed = NewPhase(&q(), kFeed);
    auto f = Obj(feed);
    const Transform still{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    for (int i = 0; i <= 9; ++i) {
      f->SetSolvedPose(&s.cam, i, &still, 2, 0);
      f->SetSolvedFOVKey(&s.cam, i, 2, std::numbers::pi / 2);  // tan(fov / 2) = 1
    }
    // A square of side 20 at z = -5 facing the camera.
    mesh = CreateMesh(&q());
    const Vector v[4] = {{-10, -10, -5}, {10, -10, -5}, {10, 10, -5}, {-10, 10, -5}};
    for (int i = 0; i < 4; ++i)
      q().Set(DT_VECTOR, &v[i], sizeof v[i], A_MESH, mesh, MeshF::Vertices, i);
    const Face faces[2] = {{0, {0, 1, 2}}, {0, {0, 2, 3}}};
    for (int i = 0; i < 2; ++i)
      q().Set(DT_FACE, &faces[i], sizeof faces[i], A_MESH, mesh, MeshF::Faces, i);
    aspect = q().GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override { SetPhaseMakerForTest(kFeed, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  std::unique_ptr<Phase> Fed(int kind) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), feed));
    auto p = Obj(r);
    p->SetParamMesh(0, &mesh);
    return p;
  }
  void Select(std::initializer_list<int> trackers) {
    auto f = Obj(feed);
    for (int t : trackers) f->SetSelected(&t, true);
  }
  // Where the default track (0.1, -0.2) meets the square.
  Vector Expected() { return Vector{5 * 0.1, 5 * 0.2 / aspect, -5}; }
  static void ExpectNear(const Vector& got, const Vector& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6);  // the track is stored in single precision
    EXPECT_NEAR(got.y, want.y, 1e-6);
    EXPECT_NEAR(got.z, want.z, 1e-12);
  }

  CrankScene s;
  int feed = -1, mesh = -1;
  double aspect = 1;
};

TEST_F(MeshPhaseTest, TheChecksFailWithTheirMessages) {
  const ObjRef other = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, other.row, ObjF::Host);
  q().SetInt(0, A_OBJ, other.row, ObjF::Shot);
  const int a = s.AddTracker(s.cam, 0, 9), b = s.AddTracker(other, 0, 9);
  struct Case {
    int kind;
    bool mesh, select, twoObjects;
    int frame;
    const char* message;
  } const cases[] = {
      {kDrop, false, true, false, 0, "No mesh to drop trackers onto"},
      {kSeed, true, false, false, 0, "No selected trackers to drop onto the mesh"},
      {kDrop, true, true, true, 0, "Selected trackers to drop must all be on the same object"},
      {kSeed, true, true, false, 10, "Selected frame is not in the range of the shot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto f = Obj(feed);
    f->ClearSelection();
    if (c.select) Select({a});
    if (c.twoObjects) Select({b});
    auto p = Fed(c.kind);
    if (!c.mesh) {
      const int none = -1;
      p->SetParamMesh(0, &none);
    }
    if (c.kind == kSeed) p->SetParamInt(1, c.frame);
    s.lines.clear();
    EXPECT_EQ(p->Compute(), 0);
    EXPECT_TRUE(s.Printed(c.message));
  }
}

TEST_F(MeshPhaseTest, DropGivesEveryTrackedFramePositionAndSolvesPerFrame) {
  const int t = s.AddTracker(s.cam, 2, 6);
  Select({t});
  for (int fill : {0, 1}) {
    SCOPED_TRACE(fill);
    auto p = Fed(kDrop);
    EXPECT_EQ(p->GetParamInt(1), 1);
    p->SetParamInt(1, fill);
    ASSERT_EQ(p->Compute(), 1);
    EXPECT_EQ(p->IsSolved(&t), 2);
    // With the fill, the frames before the tracked ones take the smoothed
    // position (state 1), the one point held; the per-frame list ends with
    // the last tracked frame, and the fill stays inside it.
    for (int f = 0; f <= 9; ++f) {
      Vector got{};
      const int flag = p->GetFramePos3D(&t, f, &got);
      EXPECT_EQ(flag, f < 2 ? fill : f <= 6 ? 2 : 0) << f;
      if (flag) ExpectNear(got, Expected());
    }
  }
}

TEST_F(MeshPhaseTest, SeedFromMeshSeedsTheSelectedAndStartsTheirObjectFromSeeds) {
  const ObjRef other = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, other.row, ObjF::Host);
  q().SetInt(0, A_OBJ, other.row, ObjF::Shot);
  const int t = s.AddTracker(s.cam, 0, 9), idle = s.AddTracker(s.cam, 0, 9);
  Select({t});
  auto p = Fed(kSeed);
  p->SetParamInt(1, 9);
  p->SetParamInt(2, 1);
  p->SetParamInt(3, 1);
  ASSERT_EQ(p->Compute(), 1);
  ExpectNear(p->GetLockPos(&t), Expected());
  ExpectNear(p->GetSolvedPos3D(&t), Expected());
  EXPECT_EQ(p->GetAxisLocks(&t), 7);
  EXPECT_EQ(p->IsSeed(&t), 1);
  EXPECT_EQ(p->GetTrackerLockBits(&t), 1);
  EXPECT_EQ(p->GetAxisLocks(&idle), Obj(feed)->GetAxisLocks(&idle));
  EXPECT_EQ(p->GetSolveMode(&s.cam), 4);
  EXPECT_EQ(p->GetSolveMode(&other), Obj(feed)->GetSolveMode(&other));
}

// The square parented to a moving object turned a quarter about Z and
// moved 10 along X on frame 3; a far mesh only takes the move.
TEST_F(MeshPhaseTest, TheSnapshotFollowsTheParentsPoseOrOnlyItsPositionWhenFar) {
  const ObjRef carrier = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, carrier.row, ObjF::Host);
  q().SetInt(0, A_OBJ, carrier.row, ObjF::Shot);
  const Transform pose{{0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0}};
  Obj(feed)->SetSolvedPose(&carrier, 3, &pose, 2, 0);
  q().SetInt(carrier.row, A_MESH, mesh, MeshF::Parent);
  struct Case {
    int far;
    Vector world;  // where the local point (1, 0, 0) goes
  } const cases[] = {{0, {10, 1, 0}}, {1, {11, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.far);
    q().SetInt(c.far, A_MESH, mesh, MeshF::IsFar);
    auto p = Fed(kDrop);
    MeshSnapshot snap;
    BuildMeshSnapshot(p.get(), mesh, 3, &snap);
    const Transform& inv = snap.inverse;
    const Vector w = c.world;
    const double local[3] = {w.x * inv.m[0] + w.y * inv.m[3] + w.z * inv.m[6] + inv.m[9],
                             w.x * inv.m[1] + w.y * inv.m[4] + w.z * inv.m[7] + inv.m[10],
                             w.x * inv.m[2] + w.y * inv.m[5] + w.z * inv.m[8] + inv.m[11]};
    EXPECT_NEAR(local[0], 1, 1e-12);
    EXPECT_NEAR(local[1], 0, 1e-12);
    EXPECT_NEAR(local[2], 0, 1e-12);
  }
}

// A sphere of 20,000 faces (100 slices, 100 rings of vertices), scaled and
// carried by a turned, moved transform; 300 rays from around it, aimed at
// points scattered about it so that some miss. numpy's Moller-Trumbore on
// the same world triangles must find the same hits.
TEST_F(MeshPhaseTest, NearestHitsOnALargeSphereAgreeWithANumpyReference) {
  constexpr int kSlices = 100, kRings = 100;
  std::vector<Vector> v = {{0, 0, 2}};
  for (int r = 1; r <= kRings; ++r)
    for (int l = 0; l < kSlices; ++l) {
      const double th = std::numbers::pi * r / (kRings + 1),
                   ph = 2 * std::numbers::pi * l / kSlices;
      v.push_back(
          {2 * std::sin(th) * std::cos(ph), 2 * std::sin(th) * std::sin(ph), 2 * std::cos(th)});
    }
  v.push_back({0, 0, -2});
  const int bottom = static_cast<int>(v.size()) - 1;
  auto ring = [](int r, int l) { return 1 + (r - 1) * kSlices + (l % kSlices); };
  std::vector<Face> faces;
  for (int l = 0; l < kSlices; ++l) {
    faces.push_back({0, {0, ring(1, l), ring(1, l + 1)}});
    for (int r = 1; r < kRings; ++r) {
      faces.push_back({0, {ring(r, l), ring(r + 1, l), ring(r + 1, l + 1)}});
      faces.push_back({0, {ring(r, l), ring(r + 1, l + 1), ring(r, l + 1)}});
    }
    faces.push_back({0, {bottom, ring(kRings, l + 1), ring(kRings, l)}});
  }
  ASSERT_EQ(faces.size(), 20000u);
  const int big = CreateMesh(&q());
  for (size_t i = 0; i < v.size(); ++i)
    q().Set(DT_VECTOR, &v[i], sizeof v[i], A_MESH, big, MeshF::Vertices, static_cast<int>(i));
  for (size_t i = 0; i < faces.size(); ++i)
    q().Set(DT_FACE, &faces[i], sizeof faces[i], A_MESH, big, MeshF::Faces, static_cast<int>(i));
  const Vector scale{1.5, 1, 0.8};
  const double c = std::cos(0.5), sn = std::sin(0.5);
  const Transform xf{{c, sn, 0, -sn, c, 0, 0, 0, 1, 1, -2, 3}};
  q().Set(DT_VECTOR, &scale, sizeof scale, A_MESH, big, MeshF::Scale);
  q().Set(DT_TRANSFORM, &xf, sizeof xf, A_MESH, big, MeshF::Xform);
  auto p = Fed(kDrop);
  MeshSnapshot snap;
  BuildMeshSnapshot(p.get(), big, 0, &snap);

  const std::string path = testing::TempDir() + "meshdrop_rays.txt";
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "%zu %zu\n", v.size(), faces.size());
  for (const Vector& x : v) std::fprintf(out, "%.17g %.17g %.17g\n", x.x, x.y, x.z);
  std::fprintf(out, "%.17g %.17g %.17g\n", scale.x, scale.y, scale.z);
  for (double x : xf.m) std::fprintf(out, "%.17g ", x);
  std::fprintf(out, "\n");
  for (const Face& f : faces) std::fprintf(out, "%d %d %d\n", f.v[0], f.v[1], f.v[2]);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  constexpr int kRays = 300;
  std::fprintf(out, "%d\n", kRays);
  int hits = 0;
  for (int i = 0; i < kRays; ++i) {
    const Vector o{1 + 8 * unit(rng), -2 + 8 * unit(rng), 3 + 8 * unit(rng)};
    const Vector aim{1 + 3.5 * unit(rng), -2 + 3.5 * unit(rng), 3 + 3.5 * unit(rng)};
    const Vector d{aim.x - o.x, aim.y - o.y, aim.z - o.z};
    const double t = NearestMeshHit(snap, o, d);
    hits += t >= 0;
    std::fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", o.x, o.y, o.z, d.x, d.y, d.z,
                 t);
  }
  std::fclose(out);
  EXPECT_GT(hits, kRays / 4);
  EXPECT_LT(hits, kRays);
  const std::string command = "timeout 120 /usr/bin/python3 " QM_MESHDROP_REFERENCE " " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

}  // namespace
