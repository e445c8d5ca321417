// Contour lines: a sphere's silhouette alone, a flat grid's border and
// nothing inside, a fold's crease by its angle and by which way it faces,
// inverted normals and shown back faces, an edge of three faces, and the
// camera view's drawing and hit test of the contour alone.
#include "camview/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camview/map3d.h"
#include "camview/tests/meshtest.h"
#include "geoh/contourtopo.h"
#include "platform/tests/canvas.h"

namespace {

class ContourTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SquareView(100);
    InstallContourTopology(MeshContourTopology);
  }
  void TearDown() override {
    InstallContourTopology(nullptr);
    MeshTest::TearDown();
  }
  // A 24 x 12 sphere of radius 1 at (0, 0, -5), poles on y, its faces all
  // with shown edges; the seam column (longitude 0, facing the camera) and the
  // poles repeat their vertices, as a modeller writes them.
  int Sphere() {
    constexpr int kLon = 24, kLat = 12, kRow = kLon + 1;
    const double pi = std::acos(-1.0);
    std::vector<Vector> v;
    for (int j = 0; j <= kLat; ++j)
      for (int i = 0; i <= kLon; ++i) {
        // Repeated vertices exactly equal: the seam column wraps round, the
        // poles have no radius.
        const double la = 2 * pi * (i % kLon) / kLon;
        const double r = j == 0 || j == kLat ? 0 : std::sin(pi * j / kLat);
        v.push_back(Vector{r * std::sin(la), std::cos(pi * j / kLat), r * std::cos(la) - 5});
      }
    std::vector<Face> f;
    for (int j = 0; j < kLat; ++j)
      for (int i = 0; i < kLon; ++i) {
        const int a = j * kRow + i, b = a + kRow, c = b + 1, d = a + 1;
        if (j != kLat - 1) f.push_back(Face{7, {a, b, c}});
        if (j != 0) f.push_back(Face{7, {a, c, d}});
      }
    return WithNormals(AddMesh(v, f));
  }
  // Two triangles folded along x = 0 at z = -5 (y from -1 to 1), the normals
  // `degrees` apart; positive folds make a valley towards the camera, negative
  // ones a ridge. Wound to face the camera, or away when `away`.
  int Fold(double degrees, bool away) {
    const double phi = degrees / 2 * std::acos(-1.0) / 180;
    const double c = std::cos(std::fabs(phi)), s = std::sin(phi);
    const std::vector<Vector> v = {{0, -1, -5}, {0, 1, -5}, {-c, 0, -5 + s}, {c, 0, -5 + s}};
    std::vector<Face> f = {{7, {0, 1, 2}}, {7, {0, 3, 1}}};
    if (away)
      for (Face& face : f) std::swap(face.v[1], face.v[2]);
    return WithNormals(AddMesh(v, f));
  }
  // The segments as pairs of unique numbers, smaller first, sorted.
  std::vector<std::pair<int, int>> BuildPairs(int mesh, std::vector<float>* points) {
    Map3DCamView map(view.get());
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    ObjRef camera{-1};
    map.Setup(&identity, 0, &camera);
    std::vector<int32_t> segments;
    BuildContourSegments(&scene, map.V, mesh, 0, points, &segments);
    std::vector<std::pair<int, int>> out;
    for (size_t k = 0; k + 1 < segments.size(); k += 2)
      out.push_back({segments[k], segments[k + 1]});
    std::sort(out.begin(), out.end());
    return out;
  }
  // The segments as pairs of camera points.
  std::vector<std::pair<Vector, Vector>> Build(int mesh) {
    std::vector<float> points;
    std::vector<std::pair<Vector, Vector>> out;
    auto at = [&](int u) { return Vector{points[3 * u], points[3 * u + 1], points[3 * u + 2]}; };
    for (const auto& [a, b] : BuildPairs(mesh, &points)) out.push_back({at(a), at(b)});
    return out;
  }
};

bool OnBorder(const std::pair<Vector, Vector>& s) {
  const Vector& a = s.first;
  const Vector& b = s.second;
  return (std::fabs(a.x) > 0.999 && std::fabs(a.x - b.x) < 1e-6) ||
         (std::fabs(a.y) > 0.999 && std::fabs(a.y - b.y) < 1e-6);
}

TEST_F(ContourTest, AFlatGridShowsItsBorderOnlyFromItsFront) {
  const struct {
    int invert, backFace;
    size_t want;
  } cases[] = {{0, 0, 8}, {1, 0, 0}, {1, 1, 8}, {0, 1, 8}};
  for (const auto& c : cases) {
    const int mesh = FacingGrid();
    SetMeshInt(mesh, MeshF::InvertNormals, c.invert);
    SetMeshInt(mesh, MeshF::BackFace, c.backFace);
    const auto segs = Build(mesh);
    EXPECT_EQ(segs.size(), c.want) << c.invert << c.backFace;
    for (const auto& s : segs) EXPECT_TRUE(OnBorder(s)) << c.invert << c.backFace;
  }
}

TEST_F(ContourTest, ASphereShowsOnlyItsSilhouetteWhicheverWayItsNormalsPoint) {
  std::vector<float> points;
  const auto segs = BuildPairs(Sphere(), &points);
  ASSERT_FALSE(segs.empty());
  // Every end lies near the tangent cone from the camera: its sphere normal
  // is almost at right angles to the ray to it (a facet is 15 degrees).
  std::map<int, int> degree;
  bool octant[8] = {};
  const double pi = std::acos(-1.0);
  for (const auto& s : segs)
    for (int u : {s.first, s.second}) {
      ++degree[u];
      const double p[3] = {points[3 * u], points[3 * u + 1], points[3 * u + 2]};
      const double n[3] = {p[0], p[1], p[2] + 5};
      const double ray = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      EXPECT_LT(std::fabs((p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / ray), 0.45) << u;
      octant[static_cast<int>(std::floor((std::atan2(p[1], p[0]) + pi) / (pi / 4))) & 7] = true;
    }
  // One closed outline round the whole sphere: no seam or pole borders, no
  // loose ends, every direction from the centre reached.
  for (const auto& [u, d] : degree) EXPECT_EQ(d % 2, 0) << u;
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(octant[k]) << k;
  // Inverted normals turn the far half to the camera: the outline stays.
  const int inverted = Sphere();
  SetMeshInt(inverted, MeshF::InvertNormals, 1);
  std::vector<float> again;
  EXPECT_EQ(BuildPairs(inverted, &again), segs);
}

TEST_F(ContourTest, AFoldShowsItsCreasePastThreeQuartersOfARightAngleAndInvertingSwapsItsSide) {
  const struct {
    double degrees;
    int away, invert, backFace;
    size_t borders;
    bool crease;
  } cases[] = {
      {74, 0, 0, 0, 4, false},
      {77, 0, 0, 0, 4, true},
      {-74, 0, 0, 0, 4, false},
      {-77, 0, 0, 0, 4, true},
      {120, 0, 0, 0, 4, true},
      {30, 0, 0, 1, 4, false},
      // Facing away: nothing, unless inverted normals turn it round or back
      // faces are shown.
      {77, 1, 0, 0, 0, false},
      {77, 1, 1, 0, 4, true},
      {77, 1, 0, 1, 4, true},
      // Facing the camera with inverted normals: now its back.
      {77, 0, 1, 0, 0, false},
      {77, 0, 1, 1, 4, true},
      {74, 0, 1, 1, 4, false},
  };
  for (const auto& c : cases) {
    const int mesh = Fold(c.degrees, c.away);
    SetMeshInt(mesh, MeshF::InvertNormals, c.invert);
    SetMeshInt(mesh, MeshF::BackFace, c.backFace);
    size_t borders = 0;
    bool crease = false;
    for (const auto& s : Build(mesh)) {
      const bool onFold = std::fabs(s.first.x) < 1e-6 && std::fabs(s.second.x) < 1e-6;
      crease = crease || onFold;
      borders += !onFold;
    }
    const std::string at = std::to_string(c.degrees) + " away " + std::to_string(c.away) +
                           " invert " + std::to_string(c.invert) + " back " +
                           std::to_string(c.backFace);
    EXPECT_EQ(borders, c.borders) << at;
    EXPECT_EQ(crease, c.crease) << at;
  }
}

TEST_F(ContourTest, AnEdgeOfThreeFacesIsAlwaysDrawnAndOneBehindTheCameraNever) {
  // Three back-facing fins on the edge (0,0,-5)-(1,0,-5), back faces hidden.
  const int fins =
      WithNormals(AddMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, -5}, {0, 1, -6}, {0, -1, -6}},
                          {{7, {0, 2, 1}}, {7, {0, 3, 1}}, {7, {1, 4, 0}}}));
  auto segs = Build(fins);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(std::fabs(segs[0].first.x - segs[0].second.x), 1, 1e-6);
  EXPECT_NEAR(segs[0].first.y, 0, 1e-6);
  // The same fins reaching behind the camera: the shared edge is left out.
  const int behind =
      WithNormals(AddMesh({{0, 0, -5}, {0, 0, 5}, {0, 1, -5}, {1, 1, -6}, {-1, 1, -6}},
                          {{7, {0, 2, 1}}, {7, {0, 3, 1}}, {7, {1, 4, 0}}}));
  for (const auto& s : Build(behind)) EXPECT_TRUE(s.first.z < 0 && s.second.z < 0);
}

TEST_F(ContourTest, TheCameraViewDrawsAndHitsTheContourAlone) {
  const int mesh = FacingGrid();
  Canvas canvas(100, 100);
  Map3DCamView map(view.get());
  DrawContourGDI(&scene, mesh, 0, canvas.dc, &map);
  EXPECT_NE(canvas.At(40, 45)[3], 0);  // the left border
  EXPECT_EQ(canvas.At(50, 45)[3], 0);  // the middle line is no contour
  SetLineHitTolerance(3);
  EXPECT_TRUE(HitTestContour(&scene, mesh, 0, POINT{41, 45}, &map));
  EXPECT_FALSE(HitTestContour(&scene, mesh, 0, POINT{50, 45}, &map));
  // Shown vertices: the plain wireframe, middle line included.
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  Canvas wires(100, 100);
  DrawContourGDI(&scene, mesh, 0, wires.dc, &map);
  EXPECT_NE(wires.At(50, 45)[3], 0);
  SetLineHitTolerance(4);
}

}  // namespace
