// Solid meshes through OpenGL, on an offscreen view with a depth buffer:
// opaque faces write colour and depth, translucent ones blend and leave the
// depth buffer as it was.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "camview/camgl.h"
#include "camview/camlayers.h"
#include "camview/camviewmeshes.h"
#include "camview/camwire.h"
#include "camview/contour.h"
#include "geoh/contourtopo.h"
#include "camview/solidmesh.h"
#include "camview/tests/canvastest.h"
#include "camview/tests/meshtest.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class SolidGLTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmSolidGL";
    RegisterClass(&wc);
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetAspect(1.0);
    MakeView(100, 100, 100, 100);
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                           NSOpenGLPFADoubleBuffer, 0};
    hwnd_ = CreateWindowEx(0, "QmSolidGL", "gl", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    gl_ = GLViewCreate(kFormat, hwnd_);
    ASSERT_NE(gl_, nullptr);
    GLViewMakeCurrent(gl_);
    GetGLViewBackingSize(hwnd_, &w_, &h_);
    glViewport(0, 0, w_, h_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w_, h_, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    if (gl_) GLViewDestroy(gl_);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    MeshTest::TearDown();
  }
  // (red, green, blue) and depth of client pixel (x, y), y down.
  void Read(int x, int y, unsigned char rgb[3], float* depth) {
    unsigned char rgba[4];
    glReadPixels(x, h_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glReadPixels(x, h_ - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    rgb[0] = rgba[0], rgb[1] = rgba[1], rgb[2] = rgba[2];
  }
  int Triangle() {
    // Centroid on the axis: seen head-on.
    return AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 2, -5}}, {{7, {0, 1, 2}}}, 0x00FF00);
  }

  HWND hwnd_ = nullptr;
  MyGLView* gl_ = nullptr;
  int w_ = 0, h_ = 0;
};

TEST_F(SolidGLTest, OpaqueFaceWritesColourAndDepth) {
  int mesh = Triangle();
  DrawSolidMeshGL(view.get(), mesh, 0);
  unsigned char rgb[3];
  float depth = 0;
  Read(50, 50, rgb, &depth);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_LT(depth, 1.0f);
  Read(5, 5, rgb, &depth);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
}

TEST_F(SolidGLTest, WireframesDrawTheirShownEdgesAndDots) {
  // Edges from view (40, 60) to (60, 60) to (50, 30); flags 5: A-B and C-A.
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 2, -5}}, {{5, {0, 1, 2}}}, 0x00FF00);
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  // Green at (x, y); within a pixel of it; the green pixels about B.
  auto lit = [&](int x, int y) {
    unsigned char rgb[3];
    float depth = 0;
    Read(x, y, rgb, &depth);
    return rgb[1] == 255;
  };
  auto litNear = [&](int x, int y) {
    for (int v = y - 1; v <= y + 1; ++v)
      for (int u = x - 1; u <= x + 1; ++u)
        if (lit(u, v)) return true;
    return false;
  };
  auto litAboutB = [&] {
    int n = 0;
    for (int v = 57; v <= 63; ++v)
      for (int u = 57; u <= 63; ++u) n += lit(u, v);
    return n;
  };
  scene.SetDouble(1, A_SCENE, ScnF::PerspSmallVertexSize);
  DrawCamMeshWireGL(view.get(), &mesh, 0);
  EXPECT_TRUE(litNear(50, 60));   // A-B
  EXPECT_TRUE(litNear(45, 45));   // C-A
  EXPECT_FALSE(litNear(55, 45));  // B-C is hidden
  EXPECT_FALSE(litNear(50, 50));
  const int small = litAboutB();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene.SetDouble(3, A_SCENE, ScnF::PerspSmallVertexSize);
  DrawCamMeshWireGL(view.get(), &mesh, 0);
  EXPECT_GT(litAboutB(), small);  // a bigger dot at B
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  GLfloat size = 0;
  glGetFloatv(GL_POINT_SIZE, &size);
  EXPECT_EQ(size, 1.0f);
}

// A 2 x 2 grid of quads facing the camera from (40, 40) to (60, 60): as a
// cartoon wireframe only its border shows, as a plain one its middle too.
TEST_F(SolidGLTest, CartoonWireframesDrawTheContourAlone) {
  InstallContourTopology(MeshContourTopology);
  FacingGrid(0x00FF00);
  auto litNear = [&](int x, int y) {
    for (int yy = y - 1; yy <= y + 1; ++yy)
      for (int xx = x - 1; xx <= x + 1; ++xx) {
        unsigned char rgb[3];
        float depth = 0;
        Read(xx, yy, rgb, &depth);
        if (rgb[1] == 255) return true;
      }
    return false;
  };
  const unsigned saved = scene.viewFlags;
  const struct {
    unsigned flags;
    bool middle;
  } cases[] = {{1u | 1u << 21, false}, {1u, true}};
  for (const auto& c : cases) {
    scene.viewFlags = (saved & ~(1u << 4 | 1u << 21)) | c.flags;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawCamViewWiresGL(view.get(), 0);
    EXPECT_TRUE(litNear(40, 45)) << c.flags;  // the left border
    EXPECT_EQ(litNear(50, 45), c.middle) << c.flags;
  }
  scene.viewFlags = saved;
  InstallContourTopology(nullptr);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
}

TEST_F(SolidGLTest, HalfOpacityBlendsAndLeavesTheDepthBuffer) {
  int mesh = Triangle();
  scene.SetDouble(0.5, A_MESH, mesh, MeshF::Opacity);
  DrawSolidMeshGL(view.get(), mesh, 0);
  unsigned char rgb[3];
  float depth = 0;
  Read(50, 50, rgb, &depth);
  EXPECT_NEAR(rgb[1], 128, 1);
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(SolidGLTest, NearerFaceHidesTheFartherOne) {
  int far = AddMesh({{-2, -2, -8}, {2, -2, -8}, {0, 4, -8}}, {{7, {0, 1, 2}}}, 0x0000FF);
  int near = Triangle();
  DrawSolidMeshGL(view.get(), near, 0);
  DrawSolidMeshGL(view.get(), far, 0);
  unsigned char rgb[3];
  float depth = 0;
  Read(50, 50, rgb, &depth);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
}

TEST_F(SolidGLTest, TranslucentMeshesGoFarthestFirstAfterTheOpaqueOnes) {
  // Translucent red at distance 5 and blue at 9 (table order), and an
  // opaque mesh off to the side.
  int nearRed = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 2, -5}}, {{7, {0, 1, 2}}}, 0x0000FF);
  int farBlue = AddMesh({{-2, -2, -9}, {2, -2, -9}, {0, 4, -9}}, {{7, {0, 1, 2}}}, 0xFF0000);
  int side = AddMesh({{3, 3, -5}, {4, 3, -5}, {3, 4, -5}}, {{7, {0, 1, 2}}}, 0x00FF00);
  // The distance is that of the mesh's world position: put the positions
  // where the faces are and the vertices about them.
  Transform at5{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -5}}, at9{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -9}};
  scene.Set(DT_TRANSFORM, &at5, sizeof at5, A_MESH, nearRed, MeshF::Xform);
  scene.Set(DT_TRANSFORM, &at9, sizeof at9, A_MESH, farBlue, MeshF::Xform);
  for (int i = 0; i < 3; ++i) {
    Vector v;
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, nearRed, MeshF::Vertices, i);
    v.z += 5;
    scene.Set(DT_VECTOR, &v, sizeof v, A_MESH, nearRed, MeshF::Vertices, i);
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, farBlue, MeshF::Vertices, i);
    v.z += 9;
    scene.Set(DT_VECTOR, &v, sizeof v, A_MESH, farBlue, MeshF::Vertices, i);
  }
  scene.SetDouble(0.5, A_MESH, nearRed, MeshF::Opacity);
  scene.SetDouble(0.5, A_MESH, farBlue, MeshF::Opacity);
  std::vector<int> order;
  SolidMeshDrawOrder(&scene, cam.row, 0, &order);
  EXPECT_EQ(order, (std::vector<int>{side, farBlue, nearRed}));
  MeshDistance d[2] = {{0, 5}, {1, 9}};
  EXPECT_GT(CompareMeshDistance(&d[0], &d[1]), 0);
  EXPECT_EQ(CompareMeshDistance(&d[0], &d[0]), 0);
  DrawSolidMeshesGL(view.get(), 0);
  unsigned char rgb[3];
  float depth = 0;
  Read(50, 50, rgb, &depth);
  // Blue blended first, red over it: red half, blue a quarter.
  EXPECT_NEAR(rgb[0], 128, 2);
  EXPECT_NEAR(rgb[2], 64, 2);
}

// Each channel within two steps.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > 2) return false;
  return true;
}

// Both painters, with the passes the start-up installs, draw the shown
// meshes alike: an opaque green face before a larger translucent red one
// over the background. Where the pictures differ, the pixel lies on an
// edge: one of its neighbours in the software picture has the OpenGL
// pixel's colour.
TEST_F(SolidGLTest, BothPaintersDrawTheMeshesAlike) {
  ASSERT_EQ(w_, 100);
  Triangle();
  int red = AddMesh({{-4, -4, 0}, {4, -4, 0}, {0, 6, 0}}, {{7, {0, 1, 2}}}, 0x0000FF);
  const Transform at8{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -8}};
  scene.Set(DT_TRANSFORM, &at8, sizeof at8, A_MESH, red, MeshF::Xform);
  scene.SetDouble(0.5, A_MESH, red, MeshF::Opacity);
  scene.viewFlags = 1u | (1u << 4) | (1u << 9);  // meshes, solid, the image (there is none)
  scene.currentFrame = 0;
  InstallCamMeshPass([](CamView* v, int frame, float lineWidth, float pixelScale) {
    DrawSolidMeshesGL(v, frame, SolidMeshGLStyle{lineWidth, pixelScale});
  });
  InstallCamMeshLayer(DrawCamViewMeshes);
  view->gl = new CamGLState;
  view->PaintGLScene(w_, h_);
  glFinish();
  std::vector<unsigned char> rgba(static_cast<size_t>(w_) * h_ * 4);
  glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  delete view->gl;
  view->gl = nullptr;
  auto glAt = [&](int x, int y) {
    const unsigned char* p = &rgba[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  };
  Canvas c(100, 100);
  view->BuildSelectionMap();
  view->PaintInto(c.dc());
  InstallCamMeshPass(nullptr);
  InstallCamMeshLayer(nullptr);
  auto softAt = [&](int x, int y) { return c.At(x, y) & 0xFFFFFFu; };

  EXPECT_EQ(softAt(50, 50), 0x00FF00u);
  EXPECT_TRUE(Near(glAt(50, 50), 0x00FF00u)) << std::hex << glAt(50, 50);
  EXPECT_TRUE(Near(softAt(50, 70), glAt(50, 70))) << std::hex << softAt(50, 70) << " " << glAt(50, 70);
  EXPECT_NE(softAt(50, 70), softAt(50, 90));  // the red face blends over the background
  int edges = 0;
  for (int y = 20; y < 98; ++y)
    for (int x = 2; x < 98; ++x) {
      if (Near(softAt(x, y), glAt(x, y))) continue;
      bool neighbour = false;
      for (int dy = -1; dy <= 1 && !neighbour; ++dy)
        for (int dx = -1; dx <= 1 && !neighbour; ++dx) neighbour = Near(softAt(x + dx, y + dy), glAt(x, y));
      EXPECT_TRUE(neighbour) << x << "," << y << std::hex << " soft " << softAt(x, y) << " gl " << glAt(x, y);
      ++edges;
    }
  EXPECT_LT(edges, 200);
}

}  // namespace
