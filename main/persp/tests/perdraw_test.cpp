// Meshes drawn in a perspective view, read back from an offscreen context:
// which meshes show, the order of the passes, depth writes of translucent
// and textured meshes, occluded wireframes, flat faces, bad faces and the
// mesh under edit.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "camview/contour.h"
#include "geoh/contourtopo.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "persp/perdraw.h"
#include "persp/permeshbuf.h"
#include "persp/permeshentry.h"
#include "persp/pertoon.h"
#include "persp/pertexture.h"
#include "persp/perspect.h"
#include "persp/perspprvu.h"
#include "persp/perspsample.h"
#include "persp/tests/perspmeshgl.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Mesh drawing test preference");
}

// A view at the origin looking along -z, 90 degrees wide, through the
// view's own set-up; the light is off so colours come out as set.
class PerspDrawTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    LookAlongMinusZ();
    view->nearClip = 0.1;
    view->npotTextures = 1;
  }
  // A square facing the eye at depth z, 2 * half wide, centred at x.
  int Square(double x, double z, double half, int colour, double opacity = 1) {
    const int m = CreateMesh(&scene);
    const Vector v[4] = {{x - half, -half, z}, {x + half, -half, z}, {x + half, half, z}, {x - half, half, z}};
    const Face f[2] = {{3, {0, 1, 2}}, {6, {0, 2, 3}}};
    for (int i = 0; i < 4; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    for (int i = 0; i < 2; ++i) scene.Set(DT_FACE, &f[i], sizeof(Face), A_MESH, m, MeshF::Faces, i);
    scene.Set(DT_VECTOR, &v[0], sizeof(Vector), A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &v[2], sizeof(Vector), A_MESH, m, MeshF::BoxHigh);
    scene.SetInt(colour, A_MESH, m, MeshF::Color);
    scene.SetDouble(opacity, A_MESH, m, MeshF::Opacity);
    scene.SetInt(1, A_MESH, m, MeshF::BackFace);
    return m;
  }
  // Texture coordinates over the square and a stored 2 x 2 opaque green image.
  void GreenTexture(int m) {
    const Point uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) scene.Set(DT_POINT, &uv[i], sizeof(Point), A_MESH, m, MeshF::TexCoords, i);
    const uint8_t rgba[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    scene.SetInt(2, A_MESH, m, MeshF::TexXRes);
    scene.SetInt(2, A_MESH, m, MeshF::TexYRes);
    scene.Set(DT_TEXTURE, rgba, 16, A_MESH, m, MeshF::TexCompact);
  }
  // A fan of `faces` faces round the hub (0, 0, -4) with its rim at varying
  // slants; face i is `face`(i), on the hub 0 and rim vertices i + 1, i + 2.
  template <typename MakeFace>
  int Fan(int faces, double step, double dip, MakeFace face) {
    const int m = CreateMesh(&scene);
    std::vector<Vector> v = {{0, 0, -4}};
    for (int i = 0; i <= faces; ++i) v.push_back({1.8 * std::cos(i * step), 1.8 * std::sin(i * step), -4.0 - dip * (i % 3)});
    for (size_t i = 0; i < v.size(); ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, int(i));
    for (int i = 0; i < faces; ++i) {
      const Face f = face(i);
      scene.Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
    }
    scene.SetInt(0x3080C0, A_MESH, m, MeshF::Color);
    return m;
  }
  // `draw` painted once and once more with one call per face, under the
  // view's own light.
  template <typename Draw>
  void PaintBothWays(Draw draw, std::vector<unsigned char> shots[2]) {
    for (int perCall = 0; perCall < 2; ++perCall) {
      ThePerspFlatFacePerCall = perCall != 0;
      view->SetupView(0, nullptr, nullptr);
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_COLOR_MATERIAL);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      draw();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      shots[perCall] = ReadBack();
    }
    ThePerspFlatFacePerCall = false;
  }
  void Begin() { BeginLit(); }
  // 0xRRGGBB at the image point of (x, y) on depth z.
  uint32_t At(const std::vector<unsigned char>& px, double x, double y, double z) {
    const double f = (w_ / 2.0) / -z;
    return Rgb(px, int(w_ / 2.0 + f * x), int(h_ / 2.0 - f * y));
  }
  static int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }
};

TEST_F(PerspDrawTest, ShowTwoNeedsAFreeViewOrOneLockedToTheParent) {
  const int parent = scene.NewObject(1).row;
  const int other = scene.NewObject(1).row;
  const int m = Square(0, -5, 1, kRed);
  SetMeshParent(&scene, m, parent);
  const struct { int show, lock; bool shown; } cases[] = {
      {0, -1, false}, {1, -1, true}, {1, other, true}, {2, -1, true}, {2, parent, true}, {2, other, false},
  };
  for (const auto& c : cases) {
    scene.SetInt(c.show, A_MESH, m, MeshF::Show);
    view->lockObject = c.lock;
    EXPECT_EQ(PerspMeshShown(view.get(), m), c.shown) << c.show << " " << c.lock;
    EXPECT_EQ(SceneMeshDrawList(view.get(), 0).size(), c.shown ? 1u : 0u);
  }
}

TEST_F(PerspDrawTest, DrawListIsFarFirstWithTranslucentMeshesFlagged) {
  const int nearOpaque = Square(0, -3, 1, kRed);
  const int farTranslucent = Square(0, -9, 1, kGreen, 0.5);
  const int midTranslucent = Square(0, -6, 1, kBlue, 0.5);
  const std::vector<MeshDrawEntry> list = SceneMeshDrawList(view.get(), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].mesh, farTranslucent);
  EXPECT_EQ(list[1].mesh, midTranslucent);
  EXPECT_EQ(list[2].mesh, nearOpaque);
  EXPECT_DOUBLE_EQ(list[0].distance, 9);
  EXPECT_EQ(list[0].flags & 1, 1);
  EXPECT_EQ(list[1].flags & 1, 1);
  EXPECT_EQ(list[2].flags & 1, 0);
}

// A translucent mesh in front of an opaque one writes no depth: drawn
// before it, the opaque mesh would cover it. The scene pass must blend it
// over the opaque one.
TEST_F(PerspDrawTest, TranslucentMeshesComeAfterOpaqueOnes) {
  Square(0, -4, 1, kRed, 0.5);      // near, translucent
  Square(0, -8, 3, kBlue);          // far, opaque, larger
  Begin();
  DrawSceneMeshes(view.get(), 0);
  const std::vector<unsigned char> px = ReadBack();
  const uint32_t mix = At(px, 0, 0, -4);
  EXPECT_NEAR(Channel(mix, 16), 128, 2) << std::hex << mix;  // red at half
  EXPECT_NEAR(Channel(mix, 0), 127, 2) << std::hex << mix;   // blue showing through
  EXPECT_EQ(At(px, 2.5, 0, -8), 0x0000FFu);  // only the opaque mesh
}

// Drawn directly in the wrong order, what lies behind a translucent mesh
// shows through it when depth writes are off, and is hidden by a mesh with
// a stored texture, which blends with depth writes on.
TEST_F(PerspDrawTest, TranslucentWritesNoDepthAStoredTextureDoes) {
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured);
    NewScene(&cam, &scene);
    const int front = Square(0, -4, 1, kRed, 0.5);
    const int back = Square(0, -8, 3, kBlue);
    if (textured) {
      GreenTexture(front);
    }
    Begin();
    DrawMeshSolid(view.get(), 0, front, 0);
    DrawMeshSolid(view.get(), 0, back, 0);
    const uint32_t centre = At(ReadBack(), 0, 0, -4);
    if (textured) {
      EXPECT_EQ(Channel(centre, 0), 0) << std::hex << centre;  // the back mesh is hidden
      EXPECT_NEAR(Channel(centre, 8), 128, 2) << std::hex << centre;
    } else {
      EXPECT_EQ(centre, 0x0000FFu) << "the back mesh drawn over the translucent one";
    }
    view->ReleaseMeshTextures();
  }
}

TEST_F(PerspDrawTest, OccludedWiresHideBehindMeshesButTheEditMeshHidesNothing) {
  view->showSolid = 0;
  view->occludeWire = 1;
  view->wireLineWidth = 3;
  const int wall = Square(0, -4, 2, kRed);
  Square(0, -8, 3, kGreen);  // its outline lies behind the wall
  for (bool wallIsEdited : {false, true}) {
    SCOPED_TRACE(wallIsEdited);
    scene.SetInt(wallIsEdited ? wall : -1, A_SCENE, ScnF::EditMesh);
    Begin();
    DrawSceneMeshes(view.get(), 0);
    const std::vector<unsigned char> px = ReadBack();
    // Along the back square's left edge, behind the wall.
    int green = 0;
    for (double y = -2; y <= 2; y += 0.25) green += Channel(At(px, -3, y, -8), 8) > 100;
    EXPECT_EQ(green > 0, wallIsEdited);
  }
}

TEST_F(PerspDrawTest, FlatFacesInOneArrayMatchOneCallPerFace) {
  // A lit, culled fan of faces at different slants with a real light.
  const int m = Fan(8, 0.7, 0.6, [](int i) { return Face{7, {0, i + 1, i + 2}}; });
  std::vector<unsigned char> shots[2];
  PaintBothWays([&] { DrawMeshSolid(view.get(), 0, m, 0); }, shots);
  int lit = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) lit += Rgb(shots[0], x, y) != 0;
  EXPECT_GT(lit, 500);
  EXPECT_TRUE(shots[0] == shots[1]);
}

// The lit wireframe of faces without vertex normals, culled and two-sided,
// with two-sided lighting on and off, against one call per face.
TEST_F(PerspDrawTest, LitWireEdgesInBatchesMatchOneCallPerFace) {
  // Every third face turned away from the eye; some edges hidden.
  const int m = Fan(10, 0.6, 0.7, [](int i) {
    return i % 3 == 2 ? Face{7, {0, i + 2, i + 1}} : Face{i % 2 ? 5 : 7, {0, i + 1, i + 2}};
  });
  view->showSolid = 0, view->lightWire = 1, view->wireLineWidth = 2;
  const int twoSidedWas = PrefInt(kPrefEnableTwoSided);
  for (int backFace = 0; backFace < 2; ++backFace)
    for (int twoSided = 0; twoSided < 2; ++twoSided) {
      SCOPED_TRACE(testing::Message() << "backFace " << backFace << " twoSided " << twoSided);
      scene.SetInt(backFace, A_MESH, m, MeshF::BackFace);
      SetPref(kPrefEnableTwoSided, twoSided);
      std::vector<unsigned char> shots[2];
      PaintBothWays([&] { DrawMeshWire(view.get(), 0, m); }, shots);
      std::set<uint32_t> colours;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) colours.insert(Rgb(shots[0], x, y));
      EXPECT_GT(colours.size(), 3u);  // lit: the slants give the lines different shades
      EXPECT_TRUE(shots[0] == shots[1]);
    }
  SetPref(kPrefEnableTwoSided, twoSidedWas);
}

// Culled flat faces: only the later face looks at the eye, so the faces
// drawn are not the first ones of the mesh.
TEST_F(PerspDrawTest, CulledFlatFacesDrawOnlyTheFrontOnes) {
  const int m = CreateMesh(&scene);
  const Vector v[6] = {{-2, -1, -4}, {-2, 1, -4}, {-0.5, -1, -4}, {0.5, -1, -4}, {2, -1, -4}, {0.5, 1, -4}};
  for (int i = 0; i < 6; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
  const Face f[2] = {{7, {0, 1, 2}}, {7, {3, 4, 5}}};  // away from the eye, towards it
  for (int i = 0; i < 2; ++i) scene.Set(DT_FACE, &f[i], sizeof(Face), A_MESH, m, MeshF::Faces, i);
  scene.SetInt(kRed, A_MESH, m, MeshF::Color);
  for (int perCall = 0; perCall < 2; ++perCall) {
    SCOPED_TRACE(perCall);
    ThePerspFlatFacePerCall = perCall != 0;
    Begin();
    DrawMeshSolid(view.get(), 0, m, 0);
    const std::vector<unsigned char> px = ReadBack();
    EXPECT_EQ(At(px, 1, -0.5, -4), 0xFF0000u);
    EXPECT_EQ(At(px, -1.7, -0.5, -4), 0u);
  }
  ThePerspFlatFacePerCall = false;
}

TEST_F(PerspDrawTest, AFaceWithAnIndexOutsideTheVerticesDrawsNothing) {
  const int m = Square(0, -4, 1, kRed);
  const Face bad = {7, {0, 2, 4000}};  // would reach far past the vertices
  scene.Set(DT_FACE, &bad, sizeof bad, A_MESH, m, MeshF::Faces, 1);
  PerspMeshEntry e;
  ASSERT_TRUE(e.Load(&scene, m, 0));
  EXPECT_EQ(e.FaceCount(), 2);  // face numbers keep their places
  EXPECT_TRUE(e.IsBadFace(1));
  EXPECT_FALSE(e.IsBadFace(0));
  EXPECT_EQ(e.EdgeCount(), 2);  // only the good face's two edges
  const double eye[3] = {0, 0, 0};
  e.MarkFrontFaces(eye);
  EXPECT_FALSE(e.IsFrontFace(1));
  for (int style = 0; style < 2; ++style) {
    view->showSolid = style == 0;
    Begin();
    DrawSceneMeshes(view.get(), 0);
    const std::vector<unsigned char> px = ReadBack();
    // The good face (0, 1, 2) covers the lower right half, the bad face's
    // part the upper left stays empty.
    if (style == 0) {
      EXPECT_EQ(At(px, 0.5, -0.5, -4), 0xFF0000u);
    }
    EXPECT_EQ(At(px, -0.5, 0.5, -4), 0u);
  }
}

// The view's entries of one mesh draw from the scene's cache entry: its
// triangles, face normals and front faces are shared by every entry until
// the mesh changes, when the next load sees the new geometry.
TEST_F(PerspDrawTest, EntriesDrawFromTheScenesMeshCache) {
  const int m = Square(0, -4, 1, kRed);
  PerspMeshEntry a, b;
  ASSERT_TRUE(a.Load(&scene, m, 0));
  ASSERT_TRUE(b.Load(&scene, m, 0));
  GMCache* cache = GetGMCache(&scene, m, 0);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(a.TriangleIndices(), cache->triangles);
  EXPECT_EQ(b.TriangleIndices(), cache->triangles);
  a.UpdateFaceNormals();
  EXPECT_EQ(a.FaceNormal(0), cache->faceNormals);
  const double eye[3] = {0, 0, 0};
  a.MarkFrontFaces(eye);
  EXPECT_TRUE(b.IsFrontFace(0) && b.IsFrontFace(1));
  const Vector far{5, 5, -4};
  scene.Set(DT_VECTOR, &far, sizeof far, A_MESH, m, MeshF::Vertices, 2);
  DiscardMeshCache(&scene, m);
  ASSERT_TRUE(a.Load(&scene, m, 0));
  double v[3];
  a.Vertex(2, v);
  EXPECT_EQ(v[0], 5);
  a.UpdateFaceNormals();
  EXPECT_EQ(a.FaceNormal(0), GetGMCache(&scene, m, 0)->faceNormals);
}

TEST_F(PerspDrawTest, CulledEdgesGoInBatchesOfTheFixedBuffer) {
  // 3000 front faces with three visible edges each: 18000 indices.
  const int m = CreateMesh(&scene);
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    const double x = -1.5 + 3.0 * (i % 60) / 60, y = -1.5 + 3.0 * (i / 60) / 50;
    const Vector a{x, y, -4}, b{x + 0.04, y, -4}, c{x, y + 0.04, -4};
    scene.Set(DT_VECTOR, &a, sizeof a, A_MESH, m, MeshF::Vertices, 3 * i);
    scene.Set(DT_VECTOR, &b, sizeof b, A_MESH, m, MeshF::Vertices, 3 * i + 1);
    scene.Set(DT_VECTOR, &c, sizeof c, A_MESH, m, MeshF::Vertices, 3 * i + 2);
    const Face f = {7, {3 * i, 3 * i + 1, 3 * i + 2}};
    scene.Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
  }
  PerspMeshEntry e;
  ASSERT_TRUE(e.Load(&scene, m, 0));
  Begin();
  e.Bind(kPMBindVertices);
  const double eye[3] = {0, 0, 0};
  DrawMeshEdges(view.get(), &e, 1, eye);
  e.Unbind(-1);
  EXPECT_EQ(view->lineIndexBuffer.size(), 4096u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The last face's edges are drawn: the remainder after the last batch.
  const std::vector<unsigned char> px = ReadBack();
  int lit = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) lit += Rgb(px, x, y) != 0;
  EXPECT_GT(lit, 1000);
}

// Every visible edge of every (front, when culled) face, one call each: the
// picture drawing shared edges once must give.
void DrawEveryFaceEdge(PerspMeshEntry* e, int cull) {
  for (int f = 0; f < e->FaceCount(); ++f) {
    if (cull && !e->IsFrontFace(f)) continue;
    const Face& face = e->FaceAt(f);
    for (int k = 0; k < 3; ++k) {
      if (!(face.flags >> k & 1)) continue;
      const GLuint pair[2] = {GLuint(face.v[k]), GLuint(face.v[(k + 1) % 3])};
      glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, pair);
    }
  }
}

// Which of a mesh's visible edges are drawn, each pair of vertices once
// however many faces have it and whichever way round.
TEST_F(PerspDrawTest, AnEdgeFacesShareIsOneEdge) {
  const struct {
    const char* name;
    std::vector<Face> faces;
    int edges;
  } cases[] = {
      {"one face", {{7, {0, 1, 2}}}, 3},
      {"two faces round one edge", {{7, {0, 1, 2}}, {7, {2, 1, 3}}}, 5},
      {"the same way round", {{7, {0, 1, 2}}, {7, {1, 2, 3}}}, 5},
      {"hidden on one side", {{7, {0, 1, 2}}, {6, {2, 1, 3}}}, 5},
      {"hidden on both sides", {{5, {0, 1, 2}}, {6, {2, 1, 3}}}, 4},
      {"three faces on one edge", {{7, {0, 1, 2}}, {7, {2, 1, 3}}, {7, {1, 2, 4}}}, 7},
      {"a closed tetrahedron", {{7, {0, 2, 1}}, {7, {0, 1, 3}}, {7, {1, 2, 3}}, {7, {2, 0, 3}}}, 6},
  };
  const Vector v[5] = {{0, 0, -4}, {1, 0, -4}, {0, 1, -4}, {1, 1, -4}, {0.5, 0.5, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int m = CreateMesh(&scene);
    for (int i = 0; i < 5; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    for (size_t i = 0; i < c.faces.size(); ++i)
      scene.Set(DT_FACE, &c.faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, int(i));
    PerspMeshEntry e;
    ASSERT_TRUE(e.Load(&scene, m, 0));
    EXPECT_EQ(e.EdgeCount(), c.edges);
    int numbers = 0;
    const int32_t* id = e.SharedEdgeNumbers(&numbers);
    EXPECT_EQ(numbers, c.edges);
    for (size_t f = 0; f < c.faces.size(); ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(id[3 * f + size_t(k)] >= 0, (c.faces[f].flags >> k & 1) != 0);
  }
}

// The outline of a bumpy patch with shared edges at every slant, some of
// its faces turned away and some edges hidden, culled and not: drawing each
// shared edge once gives the picture of drawing it for every face.
TEST_F(PerspDrawTest, SharedEdgesDrawnOnceGiveTheSamePicture) {
  const int m = CreateMesh(&scene);
  constexpr int kSide = 9;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const Vector p{-1.6 + 3.2 * i / (kSide - 1) + 0.07 * std::sin(j * 2.1), -1.6 + 3.2 * j / (kSide - 1) + 0.06 * std::cos(i * 1.7),
                     -4 + 0.5 * std::sin(i * 0.9 + j * 0.6)};
      scene.Set(DT_VECTOR, &p, sizeof p, A_MESH, m, MeshF::Vertices, j * kSide + i);
    }
  std::vector<Face> faces;
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) {
      const int a = j * kSide + i, flags = (i + j) % 4 == 0 ? 3 : 7;
      faces.push_back({flags, {a, a + 1, a + kSide}});
      // Every fifth face is wound the other way, so culling drops it.
      if ((i * 3 + j) % 5 == 0) faces.push_back({7, {a + 1, a + kSide, a + kSide + 1}});
      else faces.push_back({flags, {a + 1, a + kSide + 1, a + kSide}});
    }
  for (size_t f = 0; f < faces.size(); ++f) scene.Set(DT_FACE, &faces[f], sizeof(Face), A_MESH, m, MeshF::Faces, int(f));
  const double eye[3] = {0, 0, 0};
  // From client arrays and from the view's buffers, which keep the numbers.
  for (int run = 0; run < 4; ++run) {
    const int cull = run & 1;
    SCOPED_TRACE(testing::Message() << "cull " << cull << " buffers " << (run >= 2));
    PerspMeshEntry e;
    ASSERT_TRUE(e.Load(&scene, m, 0));
    if (run >= 2) {
      e.UseBuffers(PrepareMeshBuffers(view.get(), m, 0, &e));
      ASSERT_NE(e.Buffers(), nullptr);
    }
    e.MarkFrontFaces(eye);
    std::vector<unsigned char> shots[2];
    for (int once = 0; once < 2; ++once) {
      Begin();
      glDisable(GL_LIGHTING);
      glColor3f(1, 1, 1);
      glLineWidth(2);
      e.Bind(kPMBindVertices);
      if (once) {
        DrawMeshEdges(view.get(), &e, cull, eye);
      } else {
        DrawEveryFaceEdge(&e, cull);
      }
      e.Unbind(-1);
      glLineWidth(1);
      shots[once] = ReadBack();
    }
    int lit = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) lit += Rgb(shots[0], x, y) != 0;
    EXPECT_GT(lit, 300);
    // A line leaves out the pixel it ends in, so an edge drawn one way
    // round only may miss a pixel at a vertex; nothing else may change.
    int missed = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const uint32_t all = Rgb(shots[0], x, y), one = Rgb(shots[1], x, y);
        if (all == one) continue;
        EXPECT_EQ(one, 0u) << x << ", " << y;
        ++missed;
        double nearest = 1e9;
        for (int i = 0; i < e.VertexCount(); ++i) {
          double p[3];
          e.Vertex(i, p);
          const double f = (w_ / 2.0) / -p[2];
          nearest = std::min(nearest, std::hypot(w_ / 2.0 + f * p[0] - (x + 0.5), h_ / 2.0 - f * p[1] - (y + 0.5)));
        }
        EXPECT_LT(nearest, 2.0) << x << ", " << y;
      }
    EXPECT_LT(missed, lit / 100);
  }
}

// Added up, an edge two front faces share shows once: away from the
// vertices no pixel of the outline is lit twice.
TEST_F(PerspDrawTest, ASharedEdgeAddsUpOnce) {
  const int m = CreateMesh(&scene);
  const Vector v[4] = {{-1.5, -1.5, -4}, {1.5, -1.5, -4}, {-1.5, 1.5, -4}, {1.5, 1.5, -4}};
  for (int i = 0; i < 4; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
  const Face f[2] = {{7, {0, 1, 2}}, {7, {2, 1, 3}}};
  for (int i = 0; i < 2; ++i) scene.Set(DT_FACE, &f[i], sizeof(Face), A_MESH, m, MeshF::Faces, i);
  PerspMeshEntry e;
  ASSERT_TRUE(e.Load(&scene, m, 0));
  const double eye[3] = {0, 0, 0};
  Begin();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glColor3f(0.25f, 0.25f, 0.25f);
  e.Bind(kPMBindVertices);
  DrawMeshEdges(view.get(), &e, 1, eye);
  e.Unbind(-1);
  glDisable(GL_BLEND);
  const std::vector<unsigned char> px = ReadBack();
  int lit = 0, twice = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const int r = Channel(Rgb(px, x, y), 16);
      if (r == 0) continue;
      ++lit;
      double nearest = 1e9;
      for (const Vector& p : v) {
        const double s = (w_ / 2.0) / -p.z;
        nearest = std::min(nearest, std::hypot(w_ / 2.0 + s * p.x - (x + 0.5), h_ / 2.0 - s * p.y - (y + 0.5)));
      }
      if (nearest > 2.0 && r > 0x50) ++twice;
    }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(twice, 0);
}

// The edge numbers depend on the faces alone: a mesh whose vertices move
// between paints keeps them, from the view's buffers (rebuilt for the new
// positions) and from client arrays (a new entry each paint) alike; a face
// written in place, the list and its counts unchanged, is numbered anew and
// drawn as the new faces are, culled or not.
TEST_F(PerspDrawTest, EdgeNumbersFollowTheFacesNotTheVertices) {
  const double eye[3] = {0, 0, 0};
  for (int run = 0; run < 4; ++run) {
    const int vbo = run >> 1, cull = run & 1;
    SCOPED_TRACE(testing::Message() << "buffers " << vbo << " cull " << cull);
    SetPref(kPrefEnableVBO, vbo);
    const int m = CreateMesh(&scene);
    // Two squares side by side; each run hides other edges of the third
    // face, so its faces are its own.
    const Vector v[6] = {{-1, -1, -4}, {0, -1, -4}, {-1, 0, -4}, {0, 0, -4}, {1, -1, -4}, {1, 0, -4}};
    for (int i = 0; i < 6; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    const Face faces[4] = {{7, {0, 1, 2}}, {7, {2, 1, 3}}, {7 - run, {1, 4, 3}}, {7, {3, 4, 5}}};
    for (int f = 0; f < 4; ++f) scene.Set(DT_FACE, &faces[f], sizeof(Face), A_MESH, m, MeshF::Faces, f);
    // One paint: the numbers drawn from, and the numberings it made.
    auto paint = [&](std::vector<unsigned char>* shot, std::vector<unsigned char>* every) {
      const int64_t before = ThePerspEdgeNumberings;
      PerspMeshEntry e;
      EXPECT_TRUE(e.Load(&scene, m, 0));
      e.UseBuffers(PrepareMeshBuffers(view.get(), m, 0, &e));
      EXPECT_EQ(e.Buffers() != nullptr, vbo != 0);
      e.MarkFrontFaces(eye);
      for (int once = 0; once < 2; ++once) {
        Begin();
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        e.Bind(kPMBindVertices);
        if (once) DrawMeshEdges(view.get(), &e, cull, eye);
        else DrawEveryFaceEdge(&e, cull);
        e.Unbind(-1);
        *(once ? shot : every) = ReadBack();
      }
      int count = 0;
      const int32_t* numbers = e.SharedEdgeNumbers(&count);
      return std::make_pair(std::vector<int32_t>(numbers, numbers + 3 * e.FaceCount()),
                            ThePerspEdgeNumberings - before);
    };
    // Counts every pixel the edge-once picture lacks away from a vertex.
    auto missedAwayFromVertices = [&](const std::vector<unsigned char>& shot, const std::vector<unsigned char>& every) {
      int missed = 0;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          if (Rgb(shot, x, y) == Rgb(every, x, y)) continue;
          double nearest = 1e9;
          for (int i = 0; i < 6; ++i) {
            const double f = (w_ / 2.0) / 4;
            nearest = std::min(nearest, std::hypot(w_ / 2.0 + f * v[i].x - (x + 0.5), h_ / 2.0 - f * v[i].y - (y + 0.5)));
          }
          missed += nearest >= 2.0;
        }
      return missed;
    };
    std::vector<unsigned char> shot, every;
    const auto [first, made] = paint(&shot, &every);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(missedAwayFromVertices(shot, every), 0);
    for (int frame = 1; frame <= 3; ++frame) {
      SCOPED_TRACE(testing::Message() << "moved " << frame);
      for (int i = 0; i < 6; ++i) {
        const Vector p{v[i].x + 0.05 * frame, v[i].y - 0.03 * frame * i, v[i].z};
        scene.Set(DT_VECTOR, &p, sizeof p, A_MESH, m, MeshF::Vertices, i);
      }
      const int64_t built = ThePerspMeshBufferBuilds;
      const auto [numbers, again] = paint(&shot, &every);
      if (vbo) {
        EXPECT_GT(ThePerspMeshBufferBuilds, built) << "the buffers follow the vertices";
      }
      EXPECT_EQ(again, 0) << "vertices moved, faces did not: no numbering";
      EXPECT_EQ(numbers, first);
    }
    for (int i = 0; i < 6; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    // The second face turned about: its first edge (2-1, drawn by the first
    // face before) becomes the square's top, 3-2, which only it has.
    const Face turned = {7, {3, 2, 0}};
    scene.Set(DT_FACE, &turned, sizeof turned, A_MESH, m, MeshF::Faces, 1);
    const auto [renumbered, made2] = paint(&shot, &every);
    EXPECT_EQ(made2, 1);
    EXPECT_NE(renumbered, first);
    EXPECT_EQ(missedAwayFromVertices(shot, every), 0) << "the new faces' edges, all of them";
  }
  SetPref(kPrefEnableVBO, 1);
}

TEST_F(PerspDrawTest, SelectingATexturedMeshRebuildsItsTexture) {
  const int m = Square(0, -4, 1, kRed);
  GreenTexture(m);
  Begin();
  DrawMeshSolid(view.get(), 0, m, 0);
  ASSERT_EQ(view->meshTextures.size(), 1u);
  ASSERT_NE(view->meshTextures[0], nullptr);
  EXPECT_EQ(view->meshTextures[0]->selectionState, 0);
  const uint32_t first = view->meshTextures[0]->name;
  DrawMeshSolid(view.get(), 0, m, 0);
  EXPECT_EQ(view->meshTextures[0]->name, first) << "kept while nothing changed";
  SetMeshSelectedState(&scene, m, true);
  Begin();
  DrawMeshSolid(view.get(), 0, m, 0);
  EXPECT_EQ(view->meshTextures[0]->selectionState, 1);
  EXPECT_FALSE(glIsTexture(first));
  // Texture environment GL_BLEND over the selection colour: not the plain
  // green texture any more.
  EXPECT_NE(At(ReadBack(), 0, 0, -4), 0x00FF00u);
}

// A culled mesh of two faces back to back sharing no vertex with a third
// vertex on no face: (vertex, expected) per case.
TEST_F(PerspDrawTest, EditMeshHidesVerticesOnlyOnBackFaces) {
  const int m = CreateMesh(&scene);
  const Vector v[7] = {{0, 0, -4}, {1, 0, -4}, {0, 1, -4}, {0, 0, -5}, {0, 1, -5}, {1, 0, -5}, {3, 3, -4}};
  for (int i = 0; i < 7; ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
  const Face front = {7, {0, 1, 2}}, back = {7, {3, 4, 5}};  // the second faces away
  scene.Set(DT_FACE, &front, sizeof front, A_MESH, m, MeshF::Faces, 0);
  scene.Set(DT_FACE, &back, sizeof back, A_MESH, m, MeshF::Faces, 1);
  PerspMeshEntry e;
  ASSERT_TRUE(e.Load(&scene, m, 0));
  const double eye[3] = {0, 0, 0};
  const struct {
    std::vector<int> vertexFlags, faceFlags;
    int showVertices;
    std::vector<uint8_t> drawn, faces;
  } cases[] = {
      {{}, {}, 0, {1, 1, 1, 0, 0, 0, 1}, {1, 0}},
      {{}, {0, 1}, 0, {1, 1, 1, 1, 1, 1, 1}, {1, 1}},        // a selected back face shows
      {{0, 0, 0, 0, 1}, {}, 0, {1, 1, 1, 0, 1, 0, 1}, {1, 0}},  // so does a selected vertex
      {{}, {}, 1, {1, 1, 1, 1, 1, 1, 1}, {1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> faces, drawn;
    EditMeshVisibility(&e, eye, c.vertexFlags, c.faceFlags, c.showVertices, &faces, &drawn);
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(faces, c.faces);
  }
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  ASSERT_TRUE(e.Load(&scene, m, 0));
  std::vector<uint8_t> faces, drawn;
  EditMeshVisibility(&e, eye, {}, {}, 0, &faces, &drawn);
  EXPECT_EQ(drawn, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(faces, (std::vector<uint8_t>{1, 1}));
}

TEST_F(PerspDrawTest, EditMeshDrawsSelectedFacesInTheSelectionColour) {
  const int m = Square(0, -4, 1, kBlue);
  scene.SetInt(m, A_SCENE, ScnF::EditMesh);
  SetMeshFaceSelected(&scene, m, 1, true);
  Begin();
  DrawSceneMeshes(view.get(), 0);
  const std::vector<unsigned char> px = ReadBack();
  const uint32_t sel = uint32_t(PrefColor(21));
  const uint32_t selRgb = (sel & 0xFF) << 16 | (sel & 0xFF00) | (sel >> 16 & 0xFF);
  EXPECT_EQ(At(px, 0.5, -0.5, -4), 0x0000FFu);   // face 0 in the mesh colour
  EXPECT_EQ(At(px, -0.5, 0.5, -4), selRgb);      // face 1 selected
  EXPECT_TRUE(view->meshTextures.empty() || view->meshTextures[0] == nullptr) << "nothing kept";
}

// The cartoon style's lines are made on the CPU in view coordinates; they
// must land where the wire style's lines (transformed by OpenGL) do, for a
// mesh moved and turned away from the view's axes and a view turned too.
TEST_F(PerspDrawTest, CartoonLinesLieOnTheWireStylesLines) {
  view->showSolid = 0;
  view->occludeWire = 0, view->aaLineWidth = 0, view->wireLineWidth = 1;  // the same lines in both styles
  const double c = std::cos(0.3), s = std::sin(0.3);
  const double turned[12] = {c, 0, -s, 0, 1, 0, s, 0, c, 0.4, -0.2, 0.5};
  std::copy(turned, turned + 12, view->viewLocation);
  const int m = Square(0.3, -4, 1, kGreen);
  const int parent = scene.NewObject(1).row;
  SetMeshParent(&scene, m, parent);
  ThePerspMeshWorldTransform = GetMeshWorldTransform;
  const Transform local{{c, s, 0, -s, c, 0, 0, 0, 1, 0.2, 0.1, -0.3}};
  SetMeshLocalTransform(&scene, m, local);
  std::vector<unsigned char> shots[2];
  for (int toon = 0; toon < 2; ++toon) {
    Begin();
    if (toon) DrawMeshToon(view.get(), 0, m);
    else DrawMeshWire(view.get(), 0, m);
    shots[toon] = ReadBack();
  }
  ThePerspMeshWorldTransform = nullptr;
  auto lit = [&](int k, int x, int y) { return x >= 0 && y >= 0 && x < w_ && y < h_ && Rgb(shots[k], x, y) != 0; };
  int wire = 0, near = 0, far = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      wire += lit(0, x, y);
      if (!lit(1, x, y)) continue;
      bool close = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) close |= lit(0, x + dx, y + dy);
      (close ? near : far) += 1;
    }
  EXPECT_GT(wire, 100);
  EXPECT_GT(near, wire * 8 / 10);
  EXPECT_EQ(far, 0);
}

// A strip of two quads facing the view, every edge shown: the cartoon
// lines are its six border edges, not the middle line or the diagonals;
// without the unique numbering every shown edge is drawn instead.
TEST_F(PerspDrawTest, CartoonLinesAreTheContourAndEveryEdgeWithoutNumbering) {
  const int m = CreateMesh(&scene);
  const Vector v[6] = {{-1, -0.5, -4}, {0, -0.5, -4}, {1, -0.5, -4}, {1, 0.5, -4}, {0, 0.5, -4}, {-1, 0.5, -4}};
  const Face f[4] = {{7, {0, 1, 4}}, {7, {0, 4, 5}}, {7, {1, 2, 3}}, {7, {1, 3, 4}}};
  const Vector z{0, 0, 1};
  scene.NewList(DT_VECTOR, &z, sizeof z, A_MESH, m, MeshF::Normals);
  for (int i = 0; i < 6; ++i) {
    scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    scene.Set(DT_VECTOR, &z, sizeof z, A_MESH, m, MeshF::Normals, i);
  }
  for (int i = 0; i < 4; ++i) scene.Set(DT_FACE, &f[i], sizeof(Face), A_MESH, m, MeshF::Faces, i);
  scene.Set(DT_VECTOR, &v[0], sizeof(Vector), A_MESH, m, MeshF::BoxLow);
  scene.Set(DT_VECTOR, &v[3], sizeof(Vector), A_MESH, m, MeshF::BoxHigh);
  PerspMeshEntry e;
  ASSERT_TRUE(e.Load(&scene, m, 0));
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const float g[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<float> vertices;
  std::vector<uint32_t> pairs;
  InstallContourTopology(MeshContourTopology);
  ToonLines(&scene, identity, m, 0, &e, g, &vertices, &pairs);
  InstallContourTopology(nullptr);
  ASSERT_EQ(pairs.size(), 12u);
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    const float* a = &vertices.at(3 * size_t(pairs[k]));
    const float* b = &vertices.at(3 * size_t(pairs[k + 1]));
    const bool side = std::fabs(a[0]) == 1 && a[0] == b[0];
    const bool topOrBottom = std::fabs(a[1]) == 0.5f && a[1] == b[1];
    EXPECT_TRUE(side || topOrBottom) << a[0] << "," << a[1] << " - " << b[0] << "," << b[1];
    EXPECT_EQ(a[2], -4);
  }
  ToonLines(&scene, identity, m, 0, &e, g, &vertices, &pairs);
  EXPECT_EQ(pairs.size(), 24u);
  EXPECT_EQ(vertices.size(), 18u);
}

TEST_F(PerspDrawTest, TheSelectedMeshsHandlesComeAfterTheMeshesWhileShown) {
  // A square at depth 4 (drawn in the selection colour) on a black
  // background; its X handle and edge outline reach past its right edge, so
  // something is drawn beside it only while handles are shown.
  const int m = Square(0, -4, 1, kGreen);
  scene.SetInt(m, A_SCENE, ScnF::MultiSelection, 0);
  static int selected;
  selected = m;
  ThePerspMeshSelection.isSelected = [](QilI*, int mesh) { return mesh == selected; };
  for (int shown : {0, 1}) {
    SCOPED_TRACE(shown);
    view->showHandles = shown;
    Begin();
    DrawSceneMeshes(view.get(), 0);
    const std::vector<unsigned char> px = ReadBack();
    int drawn = 0;
    for (double x = 1.05; x <= 1.6; x += 0.02)
      for (double y = -0.1; y <= 0.1; y += 0.02) drawn += At(px, x, y, -4) != 0;
    EXPECT_EQ(drawn > 0, shown == 1);
  }
  ThePerspMeshSelection.isSelected = nullptr;
}

// A preview movie shows the scene as rendered: the mesh under edit is an
// ordinary mesh (no selection colours on its faces, and it hides the wires
// behind it), and no handles are drawn.
TEST_F(PerspDrawTest, WhileAPreviewRendersTheEditMeshIsOrdinaryAndNoHandlesShow) {
  const uint32_t sel = uint32_t(PrefColor(21));
  const uint32_t selRgb = (sel & 0xFF) << 16 | (sel & 0xFF00) | (sel >> 16 & 0xFF);
  const int edited = Square(0, -4, 1, kBlue);
  SetMeshFaceSelected(&scene, edited, 1, true);
  scene.SetInt(edited, A_SCENE, ScnF::EditMesh);
  const int handled = Square(3, -8, 1, kGreen);
  scene.SetInt(handled, A_SCENE, ScnF::MultiSelection, 0);
  static int selected;
  selected = handled;
  ThePerspMeshSelection.isSelected = [](QilI*, int mesh) { return mesh == selected; };
  view->showHandles = 1;
  PreviewOptions options;
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview);
    view->previewOptions = preview ? &options : nullptr;
    view->showSolid = 1;
    Begin();
    DrawSceneMeshes(view.get(), 0);
    std::vector<unsigned char> px = ReadBack();
    EXPECT_EQ(At(px, -0.5, 0.5, -4), preview ? 0x0000FFu : selRgb) << "the selected face";
    int beside = 0;  // the handle and outline reach past the square's right edge
    for (double x = 4.1; x <= 5.2; x += 0.04)
      for (double y = -0.2; y <= 0.2; y += 0.04) beside += At(px, x, y, -8) != 0;
    EXPECT_EQ(beside > 0, !preview) << "handles";
    // Occluded wires: the edit mesh hides the outline of one behind it only
    // in a preview.
    view->showSolid = 0, view->occludeWire = 1, view->wireLineWidth = 3, view->showHandles = 0;
    const int back = Square(0, -8, 1.5, kGreen);
    Begin();
    DrawSceneMeshes(view.get(), 0);
    px = ReadBack();
    int green = 0;
    for (double y = -1; y <= 1; y += 0.25) green += Channel(At(px, -1.5, y, -8), 8) > 100;
    EXPECT_EQ(green == 0, preview) << "the back square's edge behind the edit mesh";
    scene.SetInt(0, A_MESH, back, MeshF::Show);
    view->occludeWire = 0, view->showHandles = 1;
  }
  view->previewOptions = nullptr;
  ThePerspMeshSelection.isSelected = nullptr;
}

// A scene with no step open: what the view keeps of a mesh across paints
// is trusted only then (the fixture builds its meshes in an open batch).
// Smooth meshes (vertex normals) draw from the buffers; the square's face
// towards the eye.
void FacingNormals(QilI* s, int m) {
  const Vector z{0, 0, 1};
  for (int i = 0; i < 4; ++i) s->Set(DT_VECTOR, &z, sizeof z, A_MESH, m, MeshF::Normals, i);
}

class Settled {
 public:
  explicit Settled(QilI* s) : s_(s), depth_(s->mondoDepth) { s->mondoDepth = 0; }
  ~Settled() { s_->mondoDepth = depth_; }

 private:
  QilI* s_;
  int depth_;
};

TEST_F(PerspDrawTest, AnUnchangedMeshIsDrawnFromTheSameBuffers) {
  const int m = Square(0, -5, 1, kRed);
  FacingNormals(&scene, m);
  const struct { bool settled; int64_t rebuilds; } cases[] = {{true, 0}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settled);
    std::unique_ptr<Settled> settled(c.settled ? new Settled(&scene) : nullptr);
    Begin();
    DrawMeshSolid(view.get(), 0, m, 0);
    const std::vector<unsigned char> once = ReadBack();
    const int64_t builds = ThePerspMeshBufferBuilds;
    Begin();
    DrawMeshSolid(view.get(), 0, m, 0);
    EXPECT_EQ(ThePerspMeshBufferBuilds - builds, c.rebuilds);
    EXPECT_EQ(ReadBack(), once);
    EXPECT_EQ(At(once, 0, 0, -5), 0xFF0000u);
    ASSERT_LT(size_t(m), view->meshBuffers.size());
    EXPECT_NE(view->meshBuffers[size_t(m)], nullptr);
  }
}

// A change made as a step shows at the next paint, whether it rebuilt the
// scene's drawing-cache entry (a moved vertex) or only edited a list the
// view reads directly (vertex colours).
TEST_F(PerspDrawTest, AChangedMeshIsRedrawnFromNewBuffers) {
  const struct { const char* name; bool move; double x, y; uint32_t before, after; } cases[] = {
      {"move", true, 1.2, 1.5, 0x000000u, 0xFF0000u},
      {"recolour", false, 0, 0, 0xFF0000u, 0x00FF00u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewScene(&cam, &scene);
    const int m = Square(0, -5, 1, kRed);
    for (int i = 0; i < 4; ++i) scene.SetInt(kRed, A_MESH, m, MeshF::VertexColors, i);
    FacingNormals(&scene, m);
    Settled settled(&scene);
    Begin();
    DrawMeshSolid(view.get(), 0, m, 0);
    EXPECT_EQ(At(ReadBack(), c.x, c.y, -5), c.before);
    scene.Begin(QM_BEGIN_TAG);
    if (c.move) {
      const Vector moved{3, 3, -5};
      scene.Set(DT_VECTOR, &moved, sizeof moved, A_MESH, m, MeshF::Vertices, 2);
      MeshCacheWrite(&scene, m);
    } else {
      for (int i = 0; i < 4; ++i) scene.SetInt(kGreen, A_MESH, m, MeshF::VertexColors, i);
    }
    scene.Accept("Change");
    const int64_t builds = ThePerspMeshBufferBuilds;
    Begin();
    DrawMeshSolid(view.get(), 0, m, 0);
    EXPECT_EQ(ThePerspMeshBufferBuilds - builds, 1);
    EXPECT_EQ(At(ReadBack(), c.x, c.y, -5), c.after);
  }
}

// A bumpy `side` x `side` patch round depth 4 facing the eye, without
// vertex normals; `mixed` turns every other lower face away.
int BumpyPatch(QilI* s, int side, bool mixed) {
  const int m = CreateMesh(s);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const Vector p{-1.6 + 3.2 * i / (side - 1), -1.6 + 3.2 * j / (side - 1), -4 + 0.6 * std::sin(i * 1.3 + j * 0.8)};
      s->Set(DT_VECTOR, &p, sizeof p, A_MESH, m, MeshF::Vertices, j * side + i);
    }
  int f = 0;
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i;
      const bool away = mixed && (i + j) % 2;
      const Face lower{7, {a, away ? a + side : a + 1, away ? a + 1 : a + side}};
      const Face upper{(i + j) % 3 ? 7 : 5, {a + 1, a + side + 1, a + side}};
      s->Set(DT_FACE, &lower, sizeof lower, A_MESH, m, MeshF::Faces, f++);
      s->Set(DT_FACE, &upper, sizeof upper, A_MESH, m, MeshF::Faces, f++);
    }
  s->SetInt(0x40C0FF, A_MESH, m, MeshF::Color);
  return m;
}

// A settled bumpy patch seen from eyes that turn different faces away,
// outlined flat solid and as lit wire edges (it has no vertex normals),
// culled and two-sided, and as cartoon lines: the lines and faces the view keeps for an eye give the picture of
// those made every paint, the first paint from an eye and the ones after,
// and a new eye gets its own.
TEST_F(PerspDrawTest, KeptLinesGiveThePictureMadeEachPaint) {
  const int m = BumpyPatch(&scene, 12, false);
  view->outlineSolid = 1, view->wireLineWidth = 2;
  const int twoSidedWas = PrefInt(kPrefEnableTwoSided);
  enum Style { kOutlined, kLitWire, kCartoon };
  const struct { const char* name; Style style; int backFace, twoSided; } cases[] = {
      {"outline", kOutlined, 0, 0}, {"lit wire", kLitWire, 0, 0}, {"lit wire, both sides lit", kLitWire, 1, 1},
      {"cartoon", kCartoon, 0, 0},
  };
  // Each eye sees the patch from its own side.
  const double eyes[][3] = {{0, 0, 0}, {2.6, 0, -0.5}, {-2.4, 1.8, -0.8}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetPref(kPrefEnableTwoSided, c.twoSided);
    view->showSolid = c.style == kOutlined, view->lightWire = c.style == kLitWire, view->toonView = c.style == kCartoon;
    scene.SetInt(c.backFace, A_MESH, m, MeshF::BackFace);
    Settled settled(&scene);
    auto paint = [&] {
      Begin();
      if (c.style == kLitWire) DrawMeshWire(view.get(), 0, m);
      else if (c.style == kCartoon) DrawMeshToon(view.get(), 0, m);
      else DrawMeshSolid(view.get(), 0, m, 0);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      return ReadBack();
    };
    std::set<int> sizes;
    std::set<std::vector<unsigned char>> pictures;
    for (const auto& eye : eyes) {
      SCOPED_TRACE(testing::Message() << eye[0] << ", " << eye[1] << ", " << eye[2]);
      std::copy(eye, eye + 3, view->viewLocation + 9);
      ThePerspKeepViewLines = false;
      const std::vector<unsigned char> made = paint();
      ThePerspKeepViewLines = true;
      for (int again = 0; again < 2; ++again) EXPECT_TRUE(paint() == made) << "paint " << again;
      ASSERT_LT(size_t(m), view->meshBuffers.size());
      const PerspMeshBuffers* kept = view->meshBuffers[size_t(m)];
      ASSERT_NE(kept, nullptr);
      const int count = c.style == kLitWire ? kept->litEdges.count
                        : c.style == kCartoon ? kept->toon.count : kept->outline.count;
      EXPECT_GT(count, 0);
      sizes.insert(count);
      if (c.style == kOutlined) {
        EXPECT_GT(kept->frontCorners.count, 0);
      }
      pictures.insert(made);
      int lit = 0;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) lit += Rgb(made, x, y) != 0;
      EXPECT_GT(lit, 500);
    }
    // Culled, the eyes turn different faces away, so the lines differ.
    if (c.style != kCartoon) {
      EXPECT_EQ(sizes.size(), c.backFace ? 1u : 3u);
    }
    EXPECT_EQ(pictures.size(), 3u);
  }
  SetPref(kPrefEnableTwoSided, twoSidedWas);
}

// A settled flat patch with every other lower face turned away, drawn
// solid culled and then on both sides, from eyes on either side of it:
// only the culled faces come from the kept front corners, and each paint
// gives the picture made every paint, the faces turned away shown only
// when both sides are drawn, and leaves the client arrays as it found them.
TEST_F(PerspDrawTest, KeptFrontCornersServeOnlyCulledFaces) {
  const int m = BumpyPatch(&scene, 8, true);
  view->showSolid = 1;
  const double eyes[][3] = {{0, 0, 0}, {2.6, 0, -0.5}};
  std::vector<unsigned char> culled[2];
  for (int backFace = 0; backFace < 2; ++backFace) {
    SCOPED_TRACE(backFace ? "both sides" : "culled");
    scene.SetInt(backFace, A_MESH, m, MeshF::BackFace);
    Settled settled(&scene);
    for (int i = 0; i < 2; ++i) {
      std::copy(eyes[i], eyes[i] + 3, view->viewLocation + 9);
      auto paint = [&] {
        Begin();
        DrawMeshSolid(view.get(), 0, m, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The corners' normals stay behind for no later draw.
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        return ReadBack();
      };
      ThePerspKeepViewLines = false;
      const std::vector<unsigned char> made = paint();
      ThePerspKeepViewLines = true;
      for (int again = 0; again < 2; ++again) EXPECT_TRUE(paint() == made) << "eye " << i << ", paint " << again;
      if (backFace) EXPECT_FALSE(made == culled[i]) << "eye " << i;
      else culled[i] = made;
    }
  }
}

// A settled culled square without vertex normals, under a texture of
// four colours or with vertex colours: its kept front corners carry the
// texture coordinates and colours the faces made every paint show.
TEST_F(PerspDrawTest, KeptFrontCornersCarryTexturesAndColours) {
  const struct { const char* name; bool textured; uint32_t low, high; } cases[] = {
      {"textured", true, 0xFF0000u, 0xFFFFFFu}, {"vertex colours", false, 0x0000FFu, 0x0000FFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewScene(&cam, &scene);
    const int m = Square(0, -4, 1, kRed);
    scene.SetInt(0, A_MESH, m, MeshF::BackFace);
    if (c.textured) {
      GreenTexture(m);
      // Red, green, blue and white texels from the lower left.
      const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
      scene.Set(DT_TEXTURE, rgba, 16, A_MESH, m, MeshF::TexCompact);
    } else for (int i = 0; i < 4; ++i) scene.SetInt(kBlue, A_MESH, m, MeshF::VertexColors, i);
    Settled settled(&scene);
    auto paint = [&] {
      Begin();
      DrawMeshSolid(view.get(), 0, m, 0);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      return ReadBack();
    };
    ThePerspKeepViewLines = false;
    const std::vector<unsigned char> made = paint();
    ThePerspKeepViewLines = true;
    EXPECT_EQ(At(made, -0.5, -0.5, -4), c.low) << std::hex << At(made, -0.5, -0.5, -4);
    EXPECT_EQ(At(made, 0.5, 0.5, -4), c.high) << std::hex << At(made, 0.5, 0.5, -4);
    for (int again = 0; again < 2; ++again) EXPECT_TRUE(paint() == made) << "paint " << again;
    ASSERT_LT(size_t(m), view->meshBuffers.size());
    ASSERT_NE(view->meshBuffers[size_t(m)], nullptr);
    EXPECT_EQ(view->meshBuffers[size_t(m)]->frontCorners.count, 6);
    view->ReleaseMeshTextures();
  }
}

// A settled mesh's kept faces and lines live in its record: releasing the
// view's GL data leaves none of their buffer objects behind.
TEST_F(PerspDrawTest, ReleasedRecordsLeaveNoKeptBuffers) {
  const int m = BumpyPatch(&scene, 6, false);
  view->outlineSolid = 1;
  scene.SetInt(0, A_MESH, m, MeshF::BackFace);
  Settled settled(&scene);
  Begin();
  DrawMeshSolid(view.get(), 0, m, 0);
  view->lightWire = 1;
  DrawMeshWire(view.get(), 0, m);
  DrawMeshToon(view.get(), 0, m);
  ASSERT_LT(size_t(m), view->meshBuffers.size());
  const PerspMeshBuffers* r = view->meshBuffers[size_t(m)];
  ASSERT_NE(r, nullptr);
  const struct { const char* name; uint32_t buffer; } kept[] = {
      {"flat corners", r->flat},         {"outline", r->outline.buffer},          {"lit edges", r->litEdges.buffer},
      {"front corners", r->frontCorners.buffer}, {"cartoon vertices", r->toon.vertices}, {"cartoon pairs", r->toon.pairs},
  };
  for (const auto& k : kept) EXPECT_TRUE(k.buffer && glIsBuffer(k.buffer)) << k.name;
  view->ReleaseMeshTextures();
  for (const auto& k : kept) EXPECT_FALSE(glIsBuffer(k.buffer)) << k.name;
}

// A settled patch carried by the camera, which moves between frames 0
// and 1, drawn as cartoon lines at two preview sample times of frame 0:
// the view stands still but the mesh does not, so each sample's kept
// lines give the picture made every paint for that sample.
TEST_F(PerspDrawTest, KeptCartoonLinesFollowTheMeshBetweenSamples) {
  ThePerspMeshWorldTransform = GetMeshWorldTransform;
  scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  for (int frame = 0; frame < 2; ++frame) {
    OldTransformKey k{};
    k.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.8 * frame, 0, 0}};
    k.state = 2;
    scene.SetObjPose(cam, frame, &k, kPathSeed);
  }
  const int m = BumpyPatch(&scene, 6, false);
  scene.SetInt(cam.row, A_MESH, m, MeshF::Parent);
  view->showSolid = 0, view->toonView = 1, view->wireLineWidth = 2;
  Settled settled(&scene);
  std::set<std::vector<unsigned char>> pictures;
  for (const double offset : {0.0, 0.5, 0.0}) {
    SCOPED_TRACE(offset);
    view->subframeOffset = offset;
    auto paint = [&] {
      Begin();
      DrawMeshToon(view.get(), 0, m);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));  // nothing after reads the lines' buffer
      return ReadBack();
    };
    ThePerspKeepViewLines = false;
    const std::vector<unsigned char> made = paint();
    ThePerspKeepViewLines = true;
    for (int again = 0; again < 2; ++again) EXPECT_TRUE(paint() == made) << "paint " << again;
    pictures.insert(made);
  }
  view->subframeOffset = 0;
  ThePerspMeshWorldTransform = nullptr;
  EXPECT_EQ(pictures.size(), 2u);
}

// A dense patch, some of its faces turned away, drawn again from the
// same eye: its kept lines run past one batch (about 18000 ends), and a
// switch of two-sided lighting, which leaves the mesh and its buffers as
// they were, gives the picture made afresh for the new lighting; vertices
// drawn after kept lines are the mesh's own.
TEST_F(PerspDrawTest, KeptLinesOfADenseMeshFollowTwoSidedLighting) {
  view->outlineSolid = 1, view->wireLineWidth = 1;
  const int twoSidedWas = PrefInt(kPrefEnableTwoSided), doublesWas = PrefInt(kPrefCityModels);
  // Vertices shown are drawn after the lines, from the mesh's own arrays.
  const struct { const char* name; bool wire; int backFace, showVertices; bool lightingShows; } cases[] = {
      {"outline", false, 0, 0, false},
      {"lit wire, culled", true, 0, 0, false},
      {"lit wire", true, 1, 0, true},
      {"lit wire, vertices shown", true, 1, 1, true},
  };
  // The drawing cache holds the vertices in floats, or doubles for city-sized models.
  for (int doubles = 0; doubles < 2; ++doubles)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (doubles ? ", doubles" : ", floats"));
      SetPref(kPrefCityModels, doubles);
      NewScene(&cam, &scene);
      const int m = BumpyPatch(&scene, 40, true);
      view->showSolid = !c.wire, view->lightWire = c.wire;
      scene.SetInt(c.backFace, A_MESH, m, MeshF::BackFace);
      scene.SetInt(c.showVertices, A_MESH, m, MeshF::ShowVertices);
      Settled settled(&scene);
      auto paint = [&](bool keep) {
        ThePerspKeepViewLines = keep;
        // The view's own light, under which a normal's side shows.
        view->SetupView(0, nullptr, nullptr);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_COLOR_MATERIAL);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (c.wire) DrawMeshWire(view.get(), 0, m);
        else DrawMeshSolid(view.get(), 0, m, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ThePerspKeepViewLines = true;
        return ReadBack();
      };
      std::vector<unsigned char> made[2];
      for (int twoSided = 0; twoSided < 2; ++twoSided) {
        SetPref(kPrefEnableTwoSided, twoSided);
        made[twoSided] = paint(false);
      }
      SetPref(kPrefEnableTwoSided, 0);
      const int64_t builds = ThePerspMeshBufferBuilds;
      for (int twoSided = 0; twoSided < 2; ++twoSided) {
        SCOPED_TRACE(testing::Message() << "two-sided " << twoSided);
        SetPref(kPrefEnableTwoSided, twoSided);
        for (int again = 0; again < 2; ++again) EXPECT_TRUE(paint(true) == made[twoSided]) << "paint " << again;
      }
      EXPECT_EQ(ThePerspMeshBufferBuilds, builds);  // the same record throughout
      ASSERT_LT(size_t(m), view->meshBuffers.size());
      const PerspMeshBuffers* kept = view->meshBuffers[size_t(m)];
      ASSERT_NE(kept, nullptr);
      EXPECT_GT(c.wire ? kept->litEdges.count : kept->outline.count, 4096);
      int lit = 0;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) lit += Rgb(made[0], x, y) != 0;
      EXPECT_GT(lit, 1000);
      // Unculled, the turned faces' edges are lit from the other side.
      EXPECT_EQ(made[0] != made[1], c.lightingShows);
    }
  SetPref(kPrefEnableTwoSided, twoSidedWas);
  SetPref(kPrefCityModels, doublesWas);
}

}  // namespace
