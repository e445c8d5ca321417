// Solid meshes: the face check's culling and shading, the software path's
// faces, edges, vertices and seam, and face records checked against the
// vertex count.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/meshvtx.h"
#include "camview/solidmesh.h"
#include "camview/tests/fragtarget.h"
#include "camview/tests/meshtest.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"

namespace {

// Camera-space positions, 4 floats each, all visible.
struct FaceFixture {
  std::vector<float> cam;
  uint8_t vis[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  explicit FaceFixture(std::vector<float> xyz) {
    for (size_t i = 0; i < xyz.size(); i += 3) cam.insert(cam.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0});
  }
};

struct ShadeCase {
  const char* what;
  std::vector<float> xyz;  // three camera-space corners
  bool culling, invert;
  bool front;     // the front bit (culling only)
  float wantRed;  // intensity times the red base 1, -1: not shaded
};

TEST(SolidMesh, FaceCheckCullsAndShades) {
  const ShadeCase cases[] = {
      {"head-on, counter-clockwise", {-1, -1, -5, 1, -1, -5, 0, 2, -5}, true, false, true, 1},
      {"head-on, clockwise: culled", {-1, -1, -5, 0, 2, -5, 1, -1, -5}, true, false, false, -1},
      {"clockwise with inverted normals", {-1, -1, -5, 0, 2, -5, 1, -1, -5}, true, true, true, 1},
      {"clockwise, double-sided: lit", {-1, -1, -5, 0, 2, -5, 1, -1, -5}, false, false, false, 1},
      {"edge-on: black", {0, -1, -5, 0, 1, -5, 0, 0, -6}, true, false, true, 0},
  };
  for (const ShadeCase& c : cases) {
    FaceFixture fx(c.xyz);
    Face face{7, {0, 1, 2}};
    float colours[4] = {-1, -1, -1, -1};
    uint32_t packed = 0xDEAD;
    uint8_t front[8] = {};
    ParallelCSFaceCheck check;
    check.base[0] = 1;
    check.base[1] = 0.5f;
    check.faces = &face;
    check.visBits = fx.vis;
    check.invert = c.invert;
    check.top = 0x80000000u;
    check.frontBits = c.culling ? front : nullptr;
    check.camSpace = fx.cam.data();
    check.faceColors = colours;
    check.packedColors = &packed;
    check.Run(0, 1, 0);
    if (c.culling) { EXPECT_EQ(front[0] & 1, c.front ? 1 : 0) << c.what; }
    if (c.wantRed < 0) {
      EXPECT_EQ(colours[0], -1) << c.what;
      EXPECT_EQ(packed, 0xDEADu) << c.what;
      continue;
    }
    EXPECT_FLOAT_EQ(colours[0], c.wantRed) << c.what;
    EXPECT_FLOAT_EQ(colours[1], c.wantRed * 0.5f) << c.what;
    uint32_t red = c.wantRed == 1 ? 255 : 0, green = c.wantRed == 1 ? 128 : 0;
    EXPECT_EQ(packed, 0x80000000u | green << 8 | red) << c.what;
  }
}

TEST(SolidMesh, FaceCheckLights) {
  FaceFixture fx({-1, -1, -5, 1, -1, -5, 0, 1, -5});
  Face face{7, {0, 1, 2}};
  // A directional light along the normal and one behind the face: mean 0.5.
  const float lights[8] = {0, 0, 1, 0, 0, 0, -1, 0};
  const uint8_t kinds[2] = {1, 1};
  float colours[4];
  ParallelCSFaceCheck check;
  check.base[0] = 1;
  check.faces = &face;
  check.visBits = fx.vis;
  check.lightCount = 2;
  check.lights = lights;
  check.lightKinds = kinds;
  check.camSpace = fx.cam.data();
  check.faceColors = colours;
  check.Run(0, 1, 0);
  EXPECT_NEAR(colours[0], 0.5f, 1e-6);
}

TEST(SolidMesh, SeamCrossingTrianglesAreNotFilled) {
  // Projected corners: one narrow triangle and one spanning 90 of 100 pixels.
  const float projected[] = {10, 10, 1, 20, 10, 1, 15, 20, 1, 5, 30, 1, 95, 30, 1, 50, 40, 1};
  const uint8_t vis[8] = {0x3F};
  const Face faces[2] = {{0, {0, 1, 2}}, {0, {3, 4, 5}}};
  const uint32_t colours[2] = {0xFF0000FFu, 0xFF00FF00u};
  for (float seam : {0.0f, 80.0f}) {
    FragTarget t(100, 50);
    FragRenderer& r = t.r;
    ParallelCSFragl fragl;
    fragl.renderer = &r;
    fragl.faces = faces;
    fragl.packedColors = colours;
    fragl.projected = projected;
    fragl.visBits = vis;
    fragl.seamWidth = seam;
    fragl.Run(0, 2, 0);
    r.RenderAll();
    EXPECT_EQ(r.Pixel(15, 12), 0xFF0000FFu) << seam;
    EXPECT_EQ(r.Pixel(50, 35), seam == 0 ? 0xFF00FF00u : 0u) << seam;
  }
}

class SolidSoftTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SetAspect(1.0);
    MakeView(100, 100, 100, 100);
  }
  std::unique_ptr<FragTarget> Draw(int mesh, uint32_t top = 0x40) {
    auto t = std::make_unique<FragTarget>(100, 100);
    Map3DCamView map(view.get());
    DrawSolidMeshSoft(&scene, mesh, 0, &map, &t->r, top);
    return t;
  }
  // A 2 x 2 square at depth 5 split into two triangles, outer edges flagged.
  int SplitQuad(uint32_t colour = 0x0000FF) {
    return AddMesh({{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}},
                   {{1 | 2, {0, 1, 2}}, {2 | 4, {0, 2, 3}}}, colour);
  }
};

TEST_F(SolidSoftTest, HeadOnFaceTakesTheFullColour) {
  int mesh = SplitQuad(0x00FF00);
  auto r = Draw(mesh);
  // The faces' centroids lie a little off the axis, so nearly head-on.
  EXPECT_EQ(r->Pixel(50, 50) & 0xFFFF00FFu, 0x40000000u);
  EXPECT_GE(r->Pixel(50, 50) >> 8 & 255, 253u);
  EXPECT_NEAR(r->Depth(50, 50), 5, 1e-4);
  EXPECT_EQ(r->Pixel(5, 5), 0u);  // outside the quad
}

TEST_F(SolidSoftTest, AnIlluminatedMeshTakesItsIlluminationAtTheFrame) {
  int mesh = SplitQuad(0x00FF00);
  const GenKey none{1.0, 0, 0, -1, 1};  // the channels a new mesh row holds
  for (int f : {MeshF::IllumRed, MeshF::IllumGreen, MeshF::IllumBlue})
    scene.NewList(DT_GENKEY, &none, sizeof none, A_MESH, mesh, f);
  const double red[3] = {1, 0, 0};
  SetMeshIllumination(&scene, mesh, 0, red);
  const uint32_t p = Draw(mesh)->Pixel(50, 50);
  EXPECT_GE(p & 255, 253u);
  EXPECT_EQ(p & 0xFFFF00u, 0u);
}

TEST_F(SolidSoftTest, OutlineDrawsEachOuterEdgeOnce) {
  int mesh = SplitQuad();
  scene.viewFlags |= 1u << 20;
  FragTarget t(100, 100);
  Map3DCamView map(view.get());
  DrawSolidMeshSoft(&scene, mesh, 0, &map, &t.r, 0);
  // The outer edges (view rows and columns 40 and 60) win against their own
  // faces and have the display colour with a full top byte; the hidden
  // diagonal is not drawn.
  EXPECT_EQ(t.Pixel(50, 40), 0xFF0000FFu);
  EXPECT_EQ(t.Pixel(50, 60), 0xFF0000FFu);
  EXPECT_EQ(t.Pixel(40, 50), 0xFF0000FFu);
  EXPECT_EQ(t.Pixel(60, 50), 0xFF0000FFu);
  EXPECT_NE(t.Pixel(50, 41), 0xFF0000FFu);
  EXPECT_NE(t.Pixel(50, 50), 0xFF0000FFu);
  std::vector<uint32_t> edges;
  AppendFaceEdges(Face{1 | 2, {0, 1, 2}}, &edges);
  AppendFaceEdges(Face{2 | 4, {0, 2, 3}}, &edges);
  EXPECT_EQ(edges, (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
}

TEST_F(SolidSoftTest, BackFacesCullUnlessDoubleSided) {
  // Clockwise as seen from the camera.
  int mesh = AddMesh({{-1, -1, -5}, {0, 1, -5}, {1, -1, -5}}, {{7, {0, 1, 2}}});
  EXPECT_EQ(Draw(mesh)->Pixel(50, 55), 0u);
  SetMeshInt(mesh, MeshF::BackFace, 1);
  EXPECT_GE(Draw(mesh)->Pixel(50, 55) & 0xFF, 253u);
}

TEST_F(SolidSoftTest, SelectedMeshAndItsVerticesTakeTheSelectionColour) {
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, {1, 1, -2}}, {{7, {0, 1, 2}}},
                     0x00FF00);
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  int red = 0x0000FF;
  scene.NewList(DT_INT, &red, sizeof red, A_MESH, mesh, MeshF::VertexColors);
  for (int i = 0; i < 4; ++i) scene.SetInt(0xFF0000, A_MESH, mesh, MeshF::VertexColors, i);
  // The lone vertex at (1, 1, -2) projects to (75, 25).
  auto plain = Draw(mesh, 0);
  EXPECT_EQ(plain->Pixel(75, 25), 0xFF0000u);  // its own colour
  Select(mesh);
  const uint32_t sel = static_cast<uint32_t>(PrefColor(21)) & 0xFFFFFF;
  auto r = Draw(mesh, 0);
  EXPECT_EQ(r->Pixel(75, 25), sel);
  EXPECT_NEAR(static_cast<int>(r->Pixel(50, 50) & 0xFF), static_cast<int>(sel & 0xFF), 2);
}

TEST_F(SolidSoftTest, FaceIndicesOutsideTheVerticesAreLeftOut) {
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}},
                     {{7, {0, 1, 2}}, {7, {0, 1, 3}}, {7, {-1, 1, 2}}, {7, {0, 1, 2000000000}}});
  SolidMeshSource src;
  ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src));
  EXPECT_EQ(src.faceCount, 1);
  EXPECT_EQ(src.droppedFaces, 3);
  EXPECT_NE(Draw(mesh)->Pixel(50, 55), 0u);
}

// Later loads may skip the scan of a face list found in range before; a
// face made bad after a first load must still be left out: changed in place
// with the drawing-cache entry discarded (as the mesh edits do), by a face
// added, or changed in place by an accepted step that left the entry alone.
TEST_F(SolidSoftTest, AFaceMadeBadAfterALoadIsLeftOut) {
  enum Change { kDiscarded, kAdded, kStep };
  for (const Change change : {kDiscarded, kAdded, kStep}) {
    SCOPED_TRACE(change == kDiscarded ? "in place, entry discarded" : change == kAdded ? "face added" : "in place, a step");
    const int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}, {7, {0, 2, 1}}});
    scene.mondoDepth--;  // settled, as between the user's steps
    SolidMeshSource src;
    ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src, false));
    ASSERT_EQ(src.faceCount, 2);
    ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src, false));  // the remembered check
    ASSERT_EQ(src.faceCount, 2);
    const Face bad{7, {0, 1, 3}};
    scene.Begin(QM_BEGIN_TAG);
    scene.Set(DT_FACE, &bad, sizeof bad, A_MESH, mesh, MeshF::Faces, change == kAdded ? 2 : 1);
    scene.Accept("bad face");
    if (change == kDiscarded) DiscardMeshCache(&scene, mesh);
    ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src, false));
    scene.mondoDepth++;
    EXPECT_EQ(src.faceCount, change == kAdded ? 2 : 1);
    EXPECT_EQ(src.droppedFaces, 1);
    for (int i = 0; i < src.faceCount; i++) EXPECT_LT(src.faces[i].v[2], 3);
  }
}

// A face made bad in place inside an open step, before it is accepted,
// moves no revision: a load then scans the list again.
TEST_F(SolidSoftTest, AFaceMadeBadInAnOpenStepIsLeftOut) {
  const int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}, {7, {0, 2, 1}}});
  scene.mondoDepth--;  // settled, as between the user's steps
  SolidMeshSource src;
  ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src, false));
  ASSERT_TRUE(LoadSolidMesh(&scene, mesh, 0, &src, false));  // the remembered check
  ASSERT_EQ(src.faceCount, 2);
  const Face bad{7, {0, 1, 3}};
  scene.Begin(QM_BEGIN_TAG);
  scene.Set(DT_FACE, &bad, sizeof bad, A_MESH, mesh, MeshF::Faces, 1);
  const bool loaded = LoadSolidMesh(&scene, mesh, 0, &src, false);
  const int faceCount = src.faceCount, dropped = src.droppedFaces;
  scene.Accept("bad face");
  scene.mondoDepth++;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(faceCount, 1);
  EXPECT_EQ(dropped, 1);
}

TEST_F(SolidSoftTest, AWorkerReadsAPrivateCacheAndLeavesTheScenesEntries) {
  const int mesh = SplitQuad();
  GMCache* entry = GetGMCache(&scene, mesh, 0);
  const int64_t stamp = entry->stamp;
  // The main thread's entry is stale now; only the main thread may replace it.
  const Vector twice{2, 2, 2};
  scene.Set(DT_VECTOR, &twice, sizeof twice, A_MESH, mesh, MeshF::Scale);
  SolidMeshSource src;
  bool loaded = false;
  std::thread worker([&] { loaded = LoadSolidMesh(&scene, mesh, 0, &src); });
  worker.join();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(src.vertices[0], -2);  // the worker saw the new scale
  ASSERT_GT(scene.meshCaches.Count(), mesh);
  EXPECT_EQ(scene.meshCaches[mesh], entry);
  EXPECT_EQ(entry->stamp, stamp);
  EXPECT_NE(GetGMCache(&scene, mesh, 0)->stamp, stamp);  // rebuilt here, on the main thread
}

}  // namespace
