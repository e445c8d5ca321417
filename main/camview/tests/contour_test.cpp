// Contour lines: a flat grid's border and nothing inside, inverted normals
// and shown back faces, an edge of three faces, and the camera view's
// drawing and hit test of the contour alone.
#include "camview/contour.h"

#include <gtest/gtest.h>

#include <cmath>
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
  // The segments as pairs of camera points.
  std::vector<std::pair<Vector, Vector>> Build(int mesh) {
    Map3DCamView map(view.get());
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    ObjRef camera{-1};
    map.Setup(&identity, 0, &camera);
    std::vector<float> points;
    std::vector<int32_t> segments;
    BuildContourSegments(&scene, map.V, mesh, 0, &points, &segments);
    std::vector<std::pair<Vector, Vector>> out;
    auto at = [&](int u) { return Vector{points[3 * u], points[3 * u + 1], points[3 * u + 2]}; };
    for (size_t k = 0; k + 1 < segments.size(); k += 2) out.push_back({at(segments[k]), at(segments[k + 1])});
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

TEST_F(ContourTest, AnEdgeOfThreeFacesIsAlwaysDrawnAndOneBehindTheCameraNever) {
  // Three back-facing fins on the edge (0,0,-5)-(1,0,-5), back faces hidden.
  const int fins = WithNormals(AddMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, -5}, {0, 1, -6}, {0, -1, -6}},
                           {{7, {0, 2, 1}}, {7, {0, 3, 1}}, {7, {1, 4, 0}}}));
  auto segs = Build(fins);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(std::fabs(segs[0].first.x - segs[0].second.x), 1, 1e-6);
  EXPECT_NEAR(segs[0].first.y, 0, 1e-6);
  // The same fins reaching behind the camera: the shared edge is left out.
  const int behind = WithNormals(AddMesh({{0, 0, -5}, {0, 0, 5}, {0, 1, -5}, {1, 1, -6}, {-1, 1, -6}},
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
