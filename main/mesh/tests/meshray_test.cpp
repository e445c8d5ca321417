// Rays against meshes: the nearest facet on a unit quad (edges, distances,
// placement and scale), the nearest of many facets whatever the order and
// thread count, faces naming missing vertices, the anamorphic view, the
// plane of a known facet with its snap and parallel rays, surface normals
// and barycentric weights.
#include "mesh/meshray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "core/base/globals.h"
#include "scene/meshcast.h"
#include "mesh/tests/meshfixture.h"

namespace {

void ExpectNear(const Vector& a, const Vector& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class MeshRayTest : public MeshTest {
protected:
  // (0,0,0), (1,0,0), (1,1,0), (0,1,0) as two triangles: face 0 below the
  // diagonal, face 1 above it.
  int Quad() { return MeshWith({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{5, {0, 1, 2}}, {3, {0, 2, 3}}}); }
  void Place(int m, const Transform& local) { SetMeshLocalTransform(&scene, m, local); }
};

TEST_F(MeshRayTest, QuadHitsGiveDistanceFaceAndNormal) {
  const int m = Quad();
  struct Case {
    const char* what;
    Vector origin, direction;
    double t;
    int face;
  } cases[] = {
      {"straight down into the upper face", {0.25, 0.75, 1}, {0, 0, -1}, 1, 1},
      {"into the lower face", {0.75, 0.25, 1}, {0, 0, -1}, 1, 0},
      {"from below, whatever the winding", {0.75, 0.25, -2}, {0, 0, 1}, 2, 0},
      {"exactly on the shared diagonal", {0.5, 0.5, 1}, {0, 0, -1}, -1, -1},
      {"exactly on an outer edge", {0.5, 0, 1}, {0, 0, -1}, -1, -1},
      {"exactly on a corner", {1, 1, 1}, {0, 0, -1}, -1, -1},
      {"twice the direction halves the distance", {0.25, 0.75, 1}, {0, 0, -2}, 0.5, 1},
      {"an origin on the plane is a hit at 0", {0.25, 0.75, 0}, {0, 0, -1}, 0, 1},
      {"pointing away", {0.25, 0.75, 1}, {0, 0, 1}, -1, -1},
      {"along the plane", {-1, 0.75, 0}, {1, 0, 0}, -1, -1},
      {"beside the quad", {1.5, 0.5, 1}, {0, 0, -1}, -1, -1},
      {"farther than the search reaches", {0.25, 0.75, 2e10}, {0, 0, -1}, -1, -1},
      {"slanted", {0, 1, 2}, {0.25, -0.25, -2}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector n{7, 7, 7};
    int face = 77;
    EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, c.origin, c.direction, &n, &face), c.t);
    if (c.face < 0) {
      EXPECT_EQ(face, 77);  // a miss writes nothing
      ExpectNear(n, {7, 7, 7}, 0);
    } else {
      EXPECT_EQ(face, c.face);
      ExpectNear(n, {0, 0, 1}, 1e-15);
    }
  }
  EXPECT_EQ(IntersectRay(&scene, m, 0, -1, {0.25, 0.75, 1}, {0, 0, -1}, nullptr, nullptr), 1);
}

TEST_F(MeshRayTest, PlacementAndScaleApplyToTheRayAndTheNormal) {
  const int m = Quad();
  const double two[3] = {2, 2, 2};
  SetMeshScale(&scene, m, two);
  Place(m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}});
  int face = -1;
  Vector n;
  EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, {0.5, 1.5, 10}, {0, 0, -1}, &n, &face), 5);
  EXPECT_EQ(face, 1);
  // The quad is 2 x 2 now: (1.5, 0.5) lies on its lower face, (2.5, 1) beside it.
  EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, {1.5, 0.5, 10}, {0, 0, -1}, &n, &face), 5);
  EXPECT_EQ(face, 0);
  EXPECT_EQ(IntersectRay(&scene, m, 0, -1, {2.5, 1, 10}, {0, 0, -1}, &n, &face), -1);

  // Stood upright (z into -y) and doubled by the placement: the normal is
  // carried by the matrix and keeps its length of 2.
  Place(m, Transform{{2, 0, 0, 0, 0, 2, 0, -2, 0, 0, 0, 0}});
  const double one[3] = {1, 1, 1};
  SetMeshScale(&scene, m, one);
  EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, {0.5, -3, 1.5}, {0, 1, 0}, &n, &face), 3);
  EXPECT_EQ(face, 1);
  ExpectNear(n, {0, -2, 0}, 1e-15);
}

// Faces at heights 1 .. n in shuffled order, all under the ray: the highest
// is the nearest from above, whichever face number and thread it has.
TEST_F(MeshRayTest, NearestOfManyFacetsWinsWhateverTheOrderAndThreads) {
  const int n = 6000;
  std::vector<int> heights(n);
  std::iota(heights.begin(), heights.end(), 1);
  std::mt19937 rng(7);
  std::shuffle(heights.begin(), heights.end(), rng);
  std::vector<Vector> v;
  std::vector<Face> f;
  for (int i = 0; i < n; ++i) {
    const double z = heights[i];
    v.insert(v.end(), {{0, 0, z}, {1, 0, z}, {0, 1, z}});
    f.push_back(Face{7, {3 * i, 3 * i + 1, 3 * i + 2}});
  }
  const int m = MeshWith(v, f);
  const int top = static_cast<int>(std::find(heights.begin(), heights.end(), n) - heights.begin());
  const int bottom = static_cast<int>(std::find(heights.begin(), heights.end(), 1) - heights.begin());
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool()}) {
    ThePool = pool;
    int face = -1;
    EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, {0.2, 0.2, n + 10.0}, {0, 0, -1}, nullptr, &face), 10);
    EXPECT_EQ(face, top) << (pool ? "pool" : "no pool");
    EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, -1, {0.2, 0.2, -1}, {0, 0, 1}, nullptr, &face), 2);
    EXPECT_EQ(face, bottom) << (pool ? "pool" : "no pool");
    ThePool = nullptr;
  }
}

// Without threads the lowest face number wins a tie.
TEST_F(MeshRayTest, EqualDistancesKeepTheLowerFaceWithoutThreads) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 1}}, {7, {1, 2, 0}}});
  int face = -1;
  EXPECT_EQ(IntersectRay(&scene, m, 0, -1, {0.2, 0.2, 1}, {0, 0, -1}, nullptr, &face), 1);
  EXPECT_EQ(face, 0);
}

// Pool threads take chunks of faces in any order: a thread's slot, whatever
// chunk it saw first, keeps the lower of two faces at one distance.
TEST(MeshIntersectTaskTest, EqualDistancesKeepTheLowerFaceWhicheverChunkCameFirst) {
  const double v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0};
  std::vector<Face> faces(2048, Face{7, {3, 4, 5}});  // beside the ray
  faces[10] = faces[1500] = Face{7, {0, 1, 2}};
  const double origin[3] = {0.2, 0.2, 1}, direction[3] = {0, 0, -1};
  struct Order {
    int firstChunk, secondChunk;
  } orders[] = {{1024, 0}, {0, 1024}};
  for (const Order& o : orders) {
    MeshRayHit slots[1];
    MeshIntersectTask task(v, nullptr, 6, faces.data(), origin, direction, slots);
    task.Run(o.firstChunk, 1024, 0);
    task.Run(o.secondChunk, 1024, 0);
    EXPECT_EQ(slots[0].face, 10) << "chunk " << o.firstChunk << " first";
    EXPECT_EQ(slots[0].t, 1);
  }
}

// A mesh read from a file may name vertices it does not have: those faces
// are never hit and nothing reads past the vertices.
TEST_F(MeshRayTest, FacesNamingMissingVerticesAreSkipped) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                         {{7, {0, 1, 3}}, {7, {-1, 1, 2}}, {7, {0, 1, 1 << 30}}, {7, {0, 1, 2}}});
  int face = -1;
  EXPECT_EQ(IntersectRay(&scene, m, 0, -1, {0.2, 0.2, 1}, {0, 0, -1}, nullptr, &face), 1);
  EXPECT_EQ(face, 3);
  Vector p{9, 9, 9}, n{9, 9, 9};
  EXPECT_FALSE(IntersectFacetPlane(&p, &scene, m, 0, 0, -1, {0, 0, 1}, {0, 0, -1}, &n, 0));
  EXPECT_FALSE(IntersectFacetPlane(&p, &scene, m, 9, 0, -1, {0, 0, 1}, {0, 0, -1}, &n, 0));
  GetHitDetails(&n, &scene, m, 2, 0, {0, 0, 0}, nullptr);
  ExpectNear(n, {0, 0, 0}, 0);
  ExpectNear(p, {9, 9, 9}, 0);
}

// Seen by a camera with an anamorphic distance, the hit is where the ray
// meets the mesh as that camera shows it: the same as on a copy whose
// vertices were adjusted point by point. A far mesh is never adjusted.
TEST_F(MeshRayTest, AnamorphicCameraSeesTheAdjustedMesh) {
  OldTransformKey pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 2, DefaultPathKeyTypes};
  scene.SetObjPose(cam, 0, &pose, kPathSeed);
  scene.SetObjAnamorphicDistanceKey(cam, 0, 2.0);
  // A slanted wall in front of the camera, 7 to 15 deep (all beyond the
  // adjustment's depth limit of 3 distances).
  const std::vector<Vector> wall{{-4, -4, -7}, {4, -4, -7}, {4, 4, -15}, {-4, 4, -15}};
  const std::vector<Face> faces{{5, {0, 1, 2}}, {3, {0, 2, 3}}};
  const int m = MeshWith(wall, faces);
  std::vector<Vector> adjusted;
  for (const Vector& p : wall) {
    Vector q;
    scene.AnamorphicAdjustPoint(&q, cam, 0, p);
    adjusted.push_back(q);
  }
  ASSERT_GT(std::fabs(adjusted[2].y - wall[2].y), 0.1);
  const int copy = MeshWith(adjusted, faces);
  const Vector o{0, 0, 0}, d{0.1, 0.15, -1};
  int face = -1, copyFace = -2;
  const double t = IntersectRay(&scene, m, 0, cam.row, o, d, nullptr, &face);
  const double plain = IntersectRay(&scene, m, 0, -1, o, d, nullptr, nullptr);
  EXPECT_NEAR(t, IntersectRay(&scene, copy, 0, -1, o, d, nullptr, &copyFace), 1e-5);  // floats in the cache
  EXPECT_EQ(face, copyFace);
  EXPECT_GT(std::fabs(t - plain), 0.05);

  // The plane of a known facet agrees, and the point returns to the mesh's
  // own (unadjusted) space.
  Vector p;
  ASSERT_TRUE(IntersectFacetPlane(&p, &scene, m, face, 0, cam.row, o, d, nullptr, 0));
  Vector back;
  scene.AnamorphicAdjustVector(&back, cam, 0, Vector{t * d.x, t * d.y, t * d.z});
  ExpectNear(p, back, 1e-5);

  scene.SetInt(1, A_MESH, m, MeshF::IsFar);
  EXPECT_DOUBLE_EQ(IntersectRay(&scene, m, 0, cam.row, o, d, nullptr, nullptr), plain);
}

TEST_F(MeshRayTest, FacetPlanePointSnapAndParallelRays) {
  const int m = Quad();
  Place(m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2}});
  struct Case {
    const char* what;
    int face, snap;
    Vector origin, direction;
    bool met;
    Vector point;
  } cases[] = {
      {"outside the facet still meets its plane", 0, 0, {3, 4, 5}, {0, 0, -1}, true, {3, 4, 2}},
      {"slanted", 1, 0, {0, 0, 4}, {1, 1, -1}, true, {2, 2, 2}},
      {"snap to the nearest vertex", 0, 1, {0.9, 0.1, 5}, {0, 0, -1}, true, {1, 0, 2}},
      {"snap at equal distances gives P2", 0, 1, {0.5, 0.5, 5}, {0, 0, -1}, true, {1, 1, 2}},
      {"snap, P0 and P1 tied nearest, gives the later, P1", 0, 1, {0.5, -0.2, 5}, {0, 0, -1}, true, {1, 0, 2}},
      {"parallel to the plane meets it nowhere", 0, 0, {0, 0, 5}, {1, 0, 0}, false, {9, 9, 9}},
      {"parallel, inside the plane, is no point either", 1, 1, {0, 0, 2}, {0, 1, 0}, false, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector p{9, 9, 9}, n{7, 7, 7};
    EXPECT_EQ(IntersectFacetPlane(&p, &scene, m, c.face, 0, -1, c.origin, c.direction, &n, c.snap), c.met);
    ExpectNear(p, c.point, 1e-12);
    ExpectNear(n, {0, 0, 1}, 1e-15);
  }
}

TEST_F(MeshRayTest, HitNormalIsSmoothOnlyWithStoredNormalsOfAStillMesh) {
  const int m = Quad();
  Place(m, Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 0, 0}});  // a quarter turn about z
  double w[3] = {5, 5, 5};
  Vector n;
  GetHitDetails(&n, &scene, m, 0, 0, {2.5, 0.5, 0}, w);
  ExpectNear(n, {0, 0, 1}, 1e-15);
  EXPECT_EQ(w[0], 5);  // the facet normal leaves the weights alone

  const Vector normals[4] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}};
  for (int i = 0; i < 4; ++i) scene.Set(DT_VECTOR, &normals[i], sizeof(Vector), A_MESH, m, MeshF::Normals, i);
  // At vertex 1 (world (3, 1, 0)) the normal is that vertex's, turned.
  GetHitDetails(&n, &scene, m, 0, 0, {3, 1, 0}, w);
  ExpectNear(n, {0, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}, 1e-9);
  EXPECT_NEAR(w[0], 0, 1e-9);
  EXPECT_NEAR(w[1], 1, 1e-9);
  EXPECT_NEAR(w[2], 0, 1e-9);
  // A point above the facet is projected onto it first.
  GetHitDetails(&n, &scene, m, 0, 0, {3, 1, 4}, w);
  EXPECT_NEAR(w[1], 1, 1e-9);

  // A scale of (2, 1, 1) stretches the surface in x, which tilts its
  // normals towards z: vertex 1's (1, 0, 1) becomes (1, 0, 2) before the turn.
  const double stretch[3] = {2, 1, 1};
  SetMeshScale(&scene, m, stretch);
  GetHitDetails(&n, &scene, m, 0, 0, {3, 2, 0}, w);
  ExpectNear(n, {0, 1 / std::sqrt(5.0), 2 / std::sqrt(5.0)}, 1e-9);
}

TEST_F(MeshRayTest, BarycentricWeightsOfVerticesCentroidAndEdges) {
  const Vector p0{1, 2, 3}, p1{4, 0, 3}, p2{0, -2, 7};
  struct Case {
    Vector point;
    double w[3];
  } cases[] = {
      {p0, {1, 0, 0}},
      {p1, {0, 1, 0}},
      {p2, {0, 0, 1}},
      {{5.0 / 3, 0, 13.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{2.5, 1, 3}, {0.5, 0.5, 0}},
      {{7, -2, 3}, {-1, 2, 0}},  // outside the triangle: a negative weight
  };
  for (const Case& c : cases) {
    double w[3];
    EXPECT_EQ(SolveBarycentric(p0, p1, p2, c.point, w), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], c.w[i], 1e-12) << i;
  }
}

// The tracker tool that drops seeds onto meshes casts through the scene's
// caster: the nearest shown mesh along the camera's ray takes the seed; a
// hidden nearer one does not, and a ray that meets nothing leaves the tracker.
TEST_F(MeshRayTest, DroppedTrackersLandOnTheNearestShownMesh) {
  InstallSceneMeshCaster(CastRayAtMeshes);
  OldTransformKey pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 2, DefaultPathKeyTypes};
  scene.SetObjPose(cam, 0, &pose, kPathSeed);
  scene.SetObjSolvedFOV(cam, 0, 1, 2 * std::atan(0.5));
  scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
  const std::vector<Face> faces{{5, {0, 1, 2}}, {3, {0, 2, 3}}};
  auto wall = [&](double z, int shown) {
    const int m = MeshWith({{-9, -9, z}, {9, -9, z}, {9, 9, z}, {-9, 9, z}}, faces);
    scene.SetInt(shown, A_MESH, m, MeshF::Show);
  };
  wall(-4, 0);
  wall(-8, 1);
  wall(-12, 1);
  auto tracker = [&](double u, double v) {
    const int t = scene.CreateTracker(cam.row);
    const uint32_t on = kEnableOn;
    scene.Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
    scene.SetPos2D(t, 0, kTrkValid, u, v, true, 0);
    scene.SetSelected(t, 1);
    return t;
  };
  // (0.5, -0.25) at tan 0.5: the ray (0.25, 0.125, -1); (3, 0) passes
  // beside every wall, off the image.
  const int hit = tracker(0.5, -0.25), miss = tracker(3, 0);
  scene.DropSelectedOntoMeshes(cam.row, 0);
  Vector p;
  scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, hit, TrkF::LockPos);
  EXPECT_EQ(scene.GetInt(A_TRACKER, hit, TrkF::IsSeed), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, hit, TrkF::AxisLocks) & 15, 7);
  EXPECT_NEAR(p.x, 8 * 0.25, 1e-6);
  EXPECT_NEAR(p.y, 8 * 0.125, 1e-6);
  EXPECT_NEAR(p.z, -8, 1e-6);
  EXPECT_EQ(scene.GetInt(A_TRACKER, miss, TrkF::IsSeed), 0);
  InstallSceneMeshCaster(nullptr);
}

}  // namespace
