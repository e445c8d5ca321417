// Viewport meshes: the vertex stage against the viewport's own mapping and
// its AVX twin, culling, dots, and the hit test's widened box.
#include "ui/panels/vptmesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "camview/fragrender.h"
#include "camview/meshvtx.h"
#include "camview/tests/fragtarget.h"
#include "platform/tests/canvas.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "ui/panels/map3dvpt.h"
#include "ui/tests/vpttest.h"

namespace {

// Fixture for a 200 by 100 top view at zoom 10, where one world unit spans ten pixels. Tests take
// their screen positions from Pixel rather than writing them down, so they hold wherever the view
// is centred.
class VptMeshTest : public ViewportTest {
 protected:
  void SetUp() override {
    ViewportTest::SetUp();
    view = Open(kVptTop, 200, 100);
    view->zoom = 10;
    SetTolerance(4);
  }
  void TearDown() override {
    // The tolerance lives in the global preferences, not in the view, so a test that raises it
    // must not leave it raised for the next one.
    SetTolerance(4);
    ViewportTest::TearDown();
  }
  void SetTolerance(int px) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(px, PrefId::HitLineTol);
    TheWFPStore->Accept("Line hit tolerance");
  }
  // A shown mesh with these vertices and faces.
  int AddMesh(const std::vector<Vector>& verts, const std::vector<Face>& faces) {
    const int m = Mesh(Vector{-1, -1, -1}, Vector{1, 1, 1});
    scene->Begin(QM_BEGIN_TAG);
    // A local zero element is handed over to create the list, so an empty verts or faces never
    // needs its element 0.
    const Vector zero{0, 0, 0};
    scene->NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, m, MeshF::Vertices);
    for (size_t i = 0; i < verts.size(); ++i)
      scene->Set(DT_VECTOR, &verts[i], sizeof verts[i], A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    const Face none{0, {0, 0, 0}};
    scene->NewList(DT_FACE, &none, sizeof none, A_MESH, m, MeshF::Faces);
    for (size_t i = 0; i < faces.size(); ++i)
      scene->Set(DT_FACE, &faces[i], sizeof faces[i], A_MESH, m, MeshF::Faces, static_cast<int>(i));
    scene->SetInt(0x0000FF, A_MESH, m, MeshF::Color);
    scene->Accept("mesh");
    return m;
  }
  void SetMeshInt(int m, int field, int v) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(v, A_MESH, m, field);
    scene->Accept("mesh setting");
  }
  // The reference position of a world point, from the viewport's own mapping. The map is built on
  // each call and so follows the view's present zoom.
  POINT Pixel(const Vector& p) {
    Map3DVpt map(view);
    map.Setup(nullptr, 0, nullptr);
    const double q[3] = {p.x, p.y, p.z};
    Map3DPixel px;
    map.ProjectPoint(q, &px, nullptr);
    return POINT{px.x, px.y};
  }
  // Draws one mesh into a new target, so nothing from an earlier draw can count as lit. The target
  // has the view's size, which lets results of Pixel index it directly.
  std::unique_ptr<FragTarget> Draw(int mesh) {
    auto t = std::make_unique<FragTarget>(200, 100);
    Map3DVpt map(view);
    DrawViewportMeshSoftware(scene.get(), mesh, 0, &map, &t->r);
    return t;
  }
  int Hit(int mesh, POINT p) {
    Map3DVpt map(view);
    return HitTestViewportMesh(scene.get(), mesh, 0, p, &map);
  }
  Viewport* view = nullptr;
};

TEST_F(VptMeshTest, TheVertexStageLandsWhereTheViewportMapsPoints) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-8, 8);
  std::vector<double> verts(3 * 130);
  for (double& v : verts) v = d(rng);
  const VptProjection proj = VptProjectionOf(view);
  std::vector<int32_t> screen[2];
  for (int city : {0, 1}) {
    // 130 vertices are two batches of 64 and two over. Room for 192, three full batches, keeps a
    // last batch inside the buffers even if it is written whole.
    std::vector<float> vs(4 * 192);
    screen[city].assign(2 * 192, 0);
    ParallelVMeshVertex task;
    task.dverts = verts.data();
    task.kx = proj.kx, task.ky = proj.ky, task.ox = proj.ox, task.oy = proj.oy;
    // The matrix goes in both as double and as float, so the task has either form for both values
    // of cityModels.
    for (int i = 0; i < 12; ++i) task.xformD[i] = proj.view.m[i], task.xformF[i] = static_cast<float>(proj.view.m[i]);
    task.viewSpace = vs.data();
    task.screen = screen[city].data();
    task.cityModels = city;
    task.Run(0, 130, 0);
    for (int i = 0; i < 130; ++i) {
      const POINT want = Pixel(Vector{verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]});
      // The screen buffer holds x, y pairs, vertex i at 2 * i. Both results are whole pixels, so
      // one pixel of slack absorbs different rounding.
      ASSERT_NEAR(screen[city][2 * i], want.x, 1) << i;
      ASSERT_NEAR(screen[city][2 * i + 1], want.y, 1) << i;
    }
  }
  // The double batch's AVX twin gives the plain loop's bits.
  alignas(32) double px[64], py[64], pz[64], a[3][64], b[3][64];
  for (int i = 0; i < 64; ++i) px[i] = d(rng), py[i] = d(rng), pz[i] = d(rng);
  double m[12];
  for (double& v : m) v = d(rng);
  VptTransformBatchDPlain(m, px, py, pz, a[0], a[1], a[2]);
  // Each row of 64 doubles takes 512 bytes, a multiple of 32, so b[1] and b[2] are aligned for AVX
  // as b[0] is.
  VptTransformBatchDAVX(m, px, py, pz, b[0], b[1], b[2]);
  // Comparing bytes is stricter than comparing values: 0.0 against -0.0 would fail.
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

// A winding and the mesh's two culling settings, with whether the triangle's lower edge must then
// be lit.
struct CullCase {
  const char* what;
  bool clockwise;
  int backFace, invert;
  bool drawn;
};

TEST_F(VptMeshTest, BackFacesAreCulledUnlessShownAndInvertingSwapsThem) {
  // In the top view the world's x runs right and y up on the screen.
  const Vector a{-3, -2, 0}, b{3, -2, 0}, c{0, 3, 0};
  const POINT pa = Pixel(a), pb = Pixel(b);
  // If x ran leftwards on the screen, the windings named below would be reversed.
  ASSERT_LT(pa.x, pb.x);
  const CullCase cases[] = {
      {"counter-clockwise on screen", false, 0, 0, true},
      {"clockwise: culled", true, 0, 0, false},
      {"clockwise, inverted", true, 0, 1, true},
      {"counter-clockwise, inverted", false, 0, 1, false},
      {"clockwise, back faces shown", true, 1, 0, true},
  };
  for (const CullCase& k : cases) {
    // Swapping the last two indices, {0, 1, 2} to {0, 2, 1}, reverses the winding but keeps a-b an
    // edge, so one probe at its middle serves all cases. Flags 7 show all three edges.
    const int mesh = AddMesh({a, b, c}, {{7, {0, k.clockwise ? 2 : 1, k.clockwise ? 1 : 2}}});
    SetMeshInt(mesh, MeshF::BackFace, k.backFace);
    SetMeshInt(mesh, MeshF::InvertNormals, k.invert);
    auto t = Draw(mesh);
    EXPECT_EQ(t->Lit((pa.x + pb.x) / 2, pa.y), k.drawn) << k.what;
  }
  // Seen edge-on (in a plane holding the view direction): drawn.
  const int edgeOn = AddMesh({{-3, 0, -1}, {3, 0, -1}, {0, 0, 2}}, {{7, {0, 1, 2}}});
  // All three vertices have y 0 and fall on one screen row. The projected area is zero, so the
  // winding gives neither a front nor a back.
  EXPECT_TRUE(Draw(edgeOn)->Lit(Pixel(Vector{0, 0, 0}).x, Pixel(Vector{0, 0, 0}).y));
}

TEST_F(VptMeshTest, DotsOfSizeZeroArePixelsAndPenDotsTwoWide) {
  // Without faces there are no wires, so any lit pixel belongs to the vertex's dot.
  const int mesh = AddMesh({{2, 2, 0}}, {});
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  const POINT p = Pixel(Vector{2, 2, 0});
  auto t = Draw(mesh);
  EXPECT_TRUE(t->Lit(p.x, p.y));
  EXPECT_FALSE(t->Lit(p.x + 1, p.y));
  EXPECT_FALSE(t->Lit(p.x, p.y - 1));
  Canvas canvas(200, 100);
  Map3DVpt map(view);
  DrawViewportMeshGDI(scene.get(), mesh, 0, canvas.dc, &map);
  int lit = 0;
  for (int y = p.y - 4; y <= p.y + 4; ++y)
    for (int x = p.x - 4; x <= p.x + 4; ++x) lit += canvas.At(x, y)[3] > 128;
  // Four lit pixels in the 9 by 9 block are a dot two wide and two high. The count leaves open on
  // which side of p the extra row and column lie.
  EXPECT_EQ(lit, 4);
}

TEST_F(VptMeshTest, PicksTestTheBoxWidenedBySixAndShownVerticesAlone) {
  // Vertices at the box corners; shown, with a tolerance of 8, every click
  // below within 7 pixels of one hits unless the box refuses it.
  const Vector a{-3, -2, 0}, b{3, -2, 0}, c{3, 3, 0};
  const int mesh = AddMesh({a, b, c}, {{7, {0, 1, 2}}});
  scene->Begin(QM_BEGIN_TAG);
  // AddMesh does not work out a box from its vertices, so the box under test is written here.
  scene->Set(DT_VECTOR, &a, sizeof a, A_MESH, mesh, MeshF::BoxLow);
  const Vector hi{3, 3, 0};
  scene->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  scene->Accept("box");
  const POINT lo = Pixel(a), top = Pixel(c);  // min x / max y row, max x / min y row
  const int midX = (lo.x + top.x) / 2;
  // On the edge a-b, away from the vertices: a hit while vertices are hidden.
  EXPECT_EQ(Hit(mesh, POINT{midX, lo.y}), 1);
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  // The click is still on the edge, but 30 pixels from the nearest vertex, far beyond the
  // tolerance of 4. The miss shows that edges are not tested while vertices are shown.
  EXPECT_EQ(Hit(mesh, POINT{midX, lo.y}), 0);
  SetTolerance(8);
  struct Click {
    int x, y, want;
  };
  // The widened box includes its left and top limits but not its right and bottom ones: 6 pixels
  // out hits on the left and misses on the right, where 5 is the last hit.
  const Click clicks[] = {
      {lo.x - 6, lo.y, 1}, {lo.x - 7, lo.y, 0}, {top.x + 5, lo.y, 1}, {top.x + 6, lo.y, 0},
      {top.x, top.y - 6, 1}, {top.x, top.y - 7, 0}, {lo.x, lo.y + 5, 1}, {lo.x, lo.y + 6, 0},
  };
  for (const Click& k : clicks) EXPECT_EQ(Hit(mesh, POINT{k.x, k.y}), k.want) << k.x << ", " << k.y;
}

}  // namespace
