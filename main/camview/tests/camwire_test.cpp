// Camera-view wireframes: face culling and edge flags, dots in the fragment
// and device-context forms, the seam rule of 360-degree shots, the OpenGL
// form's index batches and bad face records.
#include "camview/camwire.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/tests/fragtarget.h"
#include "camview/tests/meshtest.h"
#include "platform/tests/canvas.h"

namespace {

// Draws small meshes into 100 x 100 targets and checks chosen pixels, then drives the helpers
// below the drawing code directly. The fixture's tests give vertices in world coordinates, so the
// expected pixels follow from the square view: x = 50 + 50 X / -Z and y = 50 - 50 Y / -Z, which
// takes (1, 1, -2) to (75, 25). Meshes go through the fragment form, some also through the
// device-context form. The plain tests need no scene: they pass in screen positions, bit masks,
// face lists or segments and check pixels, callback values or clipped coordinates.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kOpaque = 0xFF000000u;

class CamWireTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SquareView(100);
  }
  // Draws one mesh at frame 0 into a fresh target, so pixels of an earlier case can't light a
  // later check.
  std::unique_ptr<FragTarget> Draw(int mesh) {
    auto t = std::make_unique<FragTarget>(100, 100);
    Map3DCamView map(view.get());
    DrawCamMeshWireFrags(&scene, &mesh, 0, &map, &t->r, kOpaque);
    return t;
  }
};

// Seen from the camera A (40, 60), B (60, 60), C (50, 40): counter-clockwise
// on screen, a front face; the edges' middles at (50, 60), (55, 50), (45, 50).
const Vector kA{-1, -1, -5}, kB{1, -1, -5}, kC{0, 1, -5};

// The want fields name edges by their points, not by index order. Bits 0, 1 and 2 of `flags` show
// a face's first, second and third edge, so a clockwise face A, C, B would assign them
// differently; the clockwise cases therefore use 7.
struct CullCase {
  const char* what;
  bool clockwise;
  int backFace, invert;
  int flags;
  bool wantAB, wantBC, wantCA;
};

TEST_F(CamWireTest, FacesAreCulledAndEdgesShownByTheirFlags) {
  const CullCase cases[] = {
      {"front face", false, 0, 0, 7, true, true, true},
      {"back face culled", true, 0, 0, 7, false, false, false},
      {"inverted normals: the back face drawn", true, 0, 1, 7, true, true, true},
      {"inverted normals: the front face culled", false, 0, 1, 7, false, false, false},
      {"back faces shown", true, 1, 0, 7, true, true, true},
      {"flags 5: A-B and C-A only", false, 0, 0, 5, true, false, true},
      {"flags 0: nothing", false, 1, 0, 0, false, false, false},
  };
  for (const CullCase& c : cases) {
    const int mesh = AddMesh({kA, kB, kC}, {{c.flags, {0, c.clockwise ? 2 : 1, c.clockwise ? 1 : 2}}}, kRed);
    SetMeshInt(mesh, MeshF::BackFace, c.backFace);
    SetMeshInt(mesh, MeshF::InvertNormals, c.invert);
    auto t = Draw(mesh);
    EXPECT_EQ(t->Lit(50, 60), c.wantAB) << c.what;
    EXPECT_EQ(t->Lit(55, 50), c.wantBC) << c.what;
    EXPECT_EQ(t->Lit(45, 50), c.wantCA) << c.what;
    if (c.wantAB) {
      EXPECT_EQ(t->r.Pixel(50, 60), kOpaque | kRed) << c.what;
    }
  }
}

TEST_F(CamWireTest, AnEdgeOnFaceIsDrawnEitherWay) {
  // In the plane x = 0, which holds the camera: m . n = 0.
  for (int invert : {0, 1}) {
    // The three points project to (50, 60), (50, 40) and (50, 50), so the face collapses into
    // column 50 and its first edge crosses the tested pixel. Inverting the normals leaves a
    // product of zero at zero, so neither setting may cull it.
    const int mesh = AddMesh({{0, -1, -5}, {0, 1, -5}, {0, 0, -8}}, {{7, {0, 1, 2}}});
    SetMeshInt(mesh, MeshF::InvertNormals, invert);
    EXPECT_TRUE(Draw(mesh)->Lit(50, 50)) << invert;
  }
}

TEST_F(CamWireTest, DotsArePixelsOrPlusesAndSquaresOnADeviceContext) {
  // One lone vertex at (1, 1, -2): view pixel (75, 25); no faces.
  struct DotCase {
    double size;
    int wantFragPixels, wantDCWidth;
  };
  const DotCase cases[] = {{0, 1, 2}, {1, 1, 2}, {3, 5, 4}};
  for (const DotCase& c : cases) {
    const int mesh = AddMesh({{1, 1, -2}}, {});
    SetMeshInt(mesh, MeshF::ShowVertices, 1);
    scene.SetDouble(c.size, A_SCENE, ScnF::PerspSmallVertexSize);
    auto t = Draw(mesh);
    int lit = 0;
    // The window reaches five pixels each way from the dot, so a dot that grew too large would
    // raise the count.
    for (int y = 20; y < 31; ++y)
      for (int x = 70; x < 81; ++x) lit += t->Lit(x, y);
    EXPECT_EQ(lit, c.wantFragPixels) << c.size;
    EXPECT_TRUE(t->Lit(75, 25)) << c.size;
    if (c.wantFragPixels == 5) {
      // Five pixels must form a plus: the direct neighbours are lit, the diagonal one is not.
      EXPECT_TRUE(t->Lit(75, 24) && t->Lit(74, 25) && !t->Lit(74, 24));
    }

    Canvas canvas(100, 100);
    Map3DCamView map(view.get());
    DrawCamMeshWireDC(&scene, &mesh, 0, canvas.dc, &map);
    // The bounds start inverted, so a dot that was not drawn gives a width of -1 - 100 + 1 = -100
    // and fails the check.
    int minX = 100, maxX = -1, minY = 100, maxY = -1;
    for (int y = 15; y < 36; ++y)
      for (int x = 65; x < 86; ++x)
        if (canvas.At(x, y)[3] > 128) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    EXPECT_EQ(maxX - minX + 1, c.wantDCWidth) << c.size;
    EXPECT_EQ(maxY - minY + 1, c.wantDCWidth) << c.size;
    EXPECT_EQ(canvas.ColourAt(75, 25), kRed) << c.size;
  }
}

TEST_F(CamWireTest, ASelectedMeshIgnoresItsVertexColours) {
  const int mesh = AddMesh({{1, 1, -2}}, {});
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  int green = static_cast<int>(0xFF00FF00u);
  scene.NewList(DT_INT, &green, sizeof green, A_MESH, mesh, MeshF::VertexColors);
  scene.SetInt(green, A_MESH, mesh, MeshF::VertexColors, 0);
  // This must run before Select, which changes the scene: unselected, the dot takes the vertex's
  // own colour, alpha included.
  EXPECT_EQ(Draw(mesh)->r.Pixel(75, 25), 0xFF00FF00u);
  Select(mesh);
  // The mask clears the top byte so that OR with kOpaque gives the exact pixel expected.
  const uint32_t sel = static_cast<uint32_t>(PrefColor(21)) & 0xFFFFFF;
  EXPECT_EQ(Draw(mesh)->r.Pixel(75, 25), kOpaque | sel);
}

TEST_F(CamWireTest, FaceIndicesOutsideTheVerticesAreLeftOut) {
  // The valid face comes last: its edge A-B must still appear after the two bad records, so a bad
  // index may not end the loop over the faces.
  const int mesh = AddMesh({kA, kB, kC}, {{7, {0, 1, 2000000000}}, {7, {-5, 1, 2}}, {7, {0, 1, 2}}});
  SetMeshInt(mesh, MeshF::BackFace, 1);
  EXPECT_TRUE(Draw(mesh)->Lit(50, 60));
  Canvas canvas(100, 100);
  Map3DCamView map(view.get());
  DrawCamMeshWireDC(&scene, &mesh, 0, canvas.dc, &map);
  EXPECT_EQ(canvas.ColourAt(50, 60), kRed);
}

TEST(CamWire, FacesWrappingTheSeamAreLeftOutOfFragments) {
  // Screen positions: a face 80 pixels wide and one 70 wide.
  const int32_t screen[] = {10, 10, 90, 10, 50, 30, 15, 50, 85, 50, 50, 70};
  const uint8_t vis[8] = {0x3F};
  const Face faces[2] = {{7, {0, 1, 2}}, {7, {3, 4, 5}}};
  for (int widest : {0, 75}) {
    FragTarget t(100, 100);
    ParallelCWFragl task;
    task.renderer = &t.r;
    task.faces = faces;
    task.screen = screen;
    task.visBits = vis;
    task.colour = kOpaque | kRed;
    // Zero sets no width limit; 75 falls between the two faces' widths, so it drops the one of 80
    // and keeps the one of 70.
    task.widest = widest;
    task.Run(0, 2, 0);
    t.r.RenderAll();
    EXPECT_EQ(t.Lit(50, 10), widest == 0) << widest;
    EXPECT_TRUE(t.Lit(50, 50)) << widest;
  }
}

TEST(CamWire, LineIndicesAre16BitUpTo65535VerticesInBatchesUnder4096) {
  std::vector<Face> faces(1000);
  // Index 65534 is the highest that 65535 vertices allow. The last face shows just its first edge
  // and so adds two indices instead of six.
  for (int i = 0; i < 1000; ++i) faces[i] = Face{i == 999 ? 1 : 7, {i, i + 1, 65534}};
  std::vector<uint8_t> vis(65536 / 8 + 8, 0xFF);
  for (int n : {65535, 65536}) {
    std::vector<int> counts;
    std::vector<uint32_t> all;
    // A batch goes out once at least 4090 indices are pending: 681 faces give 4086, the next makes
    // 4092. As a face adds at most six, a batch stays below 4096. The 318 faces left give 317 * 6
    // + 2 = 1904.
    ForEachWireBatch(faces.data(), 1000, n, nullptr, vis.data(),
                     [&](const void* idx, int count, bool wide) {
                       EXPECT_EQ(wide, n == 65536);
                       counts.push_back(count);
                       for (int k = 0; k < count; ++k)
                         all.push_back(wide ? static_cast<const uint32_t*>(idx)[k]
                                            : static_cast<const uint16_t*>(idx)[k]);
                     });
    // 682 faces of six give 4092 >= 4090 pending; the rest at the end.
    EXPECT_EQ(counts, (std::vector<int>{4092, 317 * 6 + 2})) << n;
    // Stops here on a wrong total, since the checks below index up to 5994, where the last face
    // starts (999 * 6).
    ASSERT_EQ(all.size(), 5996u);
    EXPECT_EQ(all[0], 0u);
    EXPECT_EQ(all[1], 1u);
    EXPECT_EQ(all[3], 65534u);
    EXPECT_EQ(all[5994], 999u);
  }
}

TEST(CamWire, VisibleVerticesAreDrawnInRuns) {
  // Bits count from the lowest of each byte: 1 to 3, 6 and 7 are set in the first, 8 in the
  // second. The run from 6 must carry on across the byte boundary and close at the count of 9.
  const uint8_t bits[2] = {0b11001110, 0b00000001};
  std::vector<std::pair<int, int>> runs;
  ForEachVisibleRun(bits, 9, [&](int first, int n) { runs.push_back({first, n}); });
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{1, 3}, {6, 3}}));
}

TEST(CamWire, DeviceContextLinesAreClippedFirst) {
  struct ClipCase {
    double x0, y0, x1, y1;
    bool keep;
    double wx0, wy0, wx1, wy1;
  };
  // The square spans -10 to 10 on both axes. In the last case the x difference is 2147483652, more
  // than a 32-bit int holds, so the clipping has to work in doubles.
  const ClipCase cases[] = {
      {0, 0, 5, 5, true, 0, 0, 5, 5},
      {-20, 0, 20, 0, true, -10, 0, 10, 0},
      {0, -40, 0, 3, true, 0, -10, 0, 3},
      {20, 20, 30, 40, false, 0, 0, 0, 0},
      {-2147483647.0, 5, 5, 5, true, -10, 5, 5, 5},
  };
  for (const ClipCase& c : cases) {
    double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(ClipSegmentToSquare(10, &x0, &y0, &x1, &y1), c.keep) << c.x0;
    // A rejected segment has no defined end points here, so its zeros in the table are not
    // compared.
    if (!c.keep) continue;
    EXPECT_DOUBLE_EQ(x0, c.wx0);
    EXPECT_DOUBLE_EQ(y0, c.wy0);
    EXPECT_DOUBLE_EQ(x1, c.wx1);
    EXPECT_DOUBLE_EQ(y1, c.wy1);
  }
}

}  // namespace
