// The coverage held against OpenGL (Mesa's llvmpipe on a surfaceless
// display): a sphere, a turned cube and a back plate drawn with
// GL_TRIANGLES in owner colours under a depth test give the coverage's
// owners on nearly every pixel GL covers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geoh/jeocoverage.h"
#include "geoh/tests/geohfixture.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr int kW = 480, kH = 270;  // 1920 x 1080 at divisor 4
constexpr float kFar = 100;

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class CoverageVsGLTest : public GeoHTest {
 protected:
  // The application and window class are set up once for the suite, while each test makes its own
  // window and view in SetUp.
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmCoverageVsGL";
    RegisterClass(&wc);
  }
  void SetUp() override {
    GeoHTest::SetUp();
    scene.ResyncShots();
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetObjFOV(cam, 0, 1, 1.0);
    SetPose(cam, 0, Xf(0, 0, 0, 0, 0, 0));
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                           NSOpenGLPFADoubleBuffer, 0};
    hwnd_ = CreateWindowEx(0, "QmCoverageVsGL", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    gl_ = GLViewCreate(kFormat, hwnd_);
    ASSERT_NE(gl_, nullptr);
    GLViewMakeCurrent(gl_);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, kH, 0, 0, kFar);  // pixel centres at + 0.5, y down
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    GLViewMakeCurrent(nullptr);
    // TearDown also runs after a failed assertion in SetUp, when the view or the window may still
    // be null. The context is released first, then the view goes, then the window it draws in.
    if (gl_) GLViewDestroy(gl_);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    GeoHTest::TearDown();
  }
  int Mesh(const std::vector<Vector>& v, const std::vector<Face>& f) {
    const int m = MeshWith(v, f);
    scene.SetInt(1, A_MESH, m, MeshF::Show);
    // OpenGL draws both sides of a face here, as culling is never enabled, so the coverage must
    // not drop back faces either.
    scene.SetInt(1, A_MESH, m, MeshF::BackFace);
    // The position in this list stands for the mesh's row when owners are compared, so the test's
    // meshes must all be made through this helper, starting from an empty scene.
    meshes.push_back({v, f});
    return m;
  }
  struct Geometry {
    std::vector<Vector> v;
    std::vector<Face> f;
  };
  std::vector<Geometry> meshes;
  HWND hwnd_ = nullptr;
  MyGLView* gl_ = nullptr;
};

std::vector<Face> Grid(int rows, int cols, int base) {
  std::vector<Face> f;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      // Expects (rows + 1) x (cols + 1) vertices stored row by row from base. In a 4 x 4 grid with
      // base 0, i = 1 and j = 2 give a = 7, b = 8, c = 12, d = 13.
      const int a = base + i * (cols + 1) + j, b = a + 1, c = a + cols + 1, d = c + 1;
      f.push_back({7, {a, b, d}});
      f.push_back({7, {a, d, c}});
    }
  return f;
}

TEST_F(CoverageVsGLTest, OwnersAgreeWithDepthTestedGLTriangles) {
  // Sphere of radius 3 at depth 12 (40 x 50 grid), a cube turned on two
  // axes at depth 7 in front of its left side, a plate at depth 30.
  std::vector<Vector> sphere;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 50; ++j) {
      const double t = M_PI * i / 40, p = 2 * M_PI * j / 50;
      sphere.push_back({3 * std::sin(t) * std::cos(p) + 1, 3 * std::cos(t), 3 * std::sin(t) * std::sin(p) - 12});
    }
  Mesh(sphere, Grid(40, 50, 0));
  std::vector<Vector> cube;
  std::vector<Face> cubeFaces;
  const double ca = std::cos(0.6), sa = std::sin(0.6), cb = std::cos(0.4), sb = std::sin(0.4);
  // The three low bits of k pick the signs of x, y and z, so k = 5 is the corner (1, -1, 1). The
  // corner is then turned by 0.6 about y and by 0.4 about x before it is moved into place.
  for (int k = 0; k < 8; ++k) {
    double x = k & 1 ? 1 : -1, y = k & 2 ? 1 : -1, z = k & 4 ? 1 : -1;
    const double x1 = ca * x + sa * z, z1 = -sa * x + ca * z;
    const double y2 = cb * y - sb * z1, z2 = sb * y + cb * z1;
    cube.push_back({x1 - 2, y2 + 0.5, z2 - 7});
  }
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    cubeFaces.push_back({7, {q[0], q[1], q[2]}});
    cubeFaces.push_back({7, {q[0], q[2], q[3]}});
  }
  Mesh(cube, cubeFaces);
  std::vector<Vector> plate;
  // The plate leans: its depth runs from 30 at the left edge to 28 at the right, which still
  // leaves it behind the sphere and the cube.
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) plate.push_back({-14 + 6.0 * j, -6 + 3.0 * i, -30 + 0.5 * j});
  Mesh(plate, Grid(4, 4, 0));

  JeoCoverage cov;
  JeoCoverage::Build(&cov, &scene, 4, cam.row, 0);
  // The comparison below indexes the coverage with kW and kH, so a different size has to stop the
  // test here.
  ASSERT_EQ(cov.width, kW);
  ASSERT_EQ(cov.height, kH);

  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glBegin(GL_TRIANGLES);
  const double f = cov.focal, a = cov.aspect;
  for (size_t m = 0; m < meshes.size(); ++m) {
    // Red carries the expected owner, which fits only while objectCount + m stays below 256. Green
    // at 255 marks a drawn pixel, since the background is cleared to 0.
    glColor3ub((GLubyte)(cov.objectCount + m), 255, 0);
    for (const Face& face : meshes[m].f)
      for (int k = 0; k < 3; ++k) {
        const Vector& p = meshes[m].v[face.v[k]];
        const double d = -p.z;
        // This is the coverage's pixel position, where centres are whole numbers. OpenGL has them
        // at halves, hence the 0.5 added back below: a point on the camera axis has px = 239.5 and
        // is drawn at x = 240.
        const double px = f * p.x / d * kW / 2 + kW / 2.0 - 0.5, py = -f * a * p.y / d * kH / 2 + kH / 2.0 - 0.5;
        glVertex3f((float)px + 0.5f, (float)py + 0.5f, (float)-d);
      }
  }
  glEnd();
  glDisable(GL_DEPTH_TEST);
  std::vector<uint8_t> rgba((size_t)kW * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

  int covered = 0, agree = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // glReadPixels returns the bottom row first while the coverage counts from the top, so y = 0
      // reads row 269.
      const uint8_t* px = &rgba[((size_t)(kH - 1 - y) * kW + x) * 4];
      if (px[1] != 255) continue;
      ++covered;
      agree += cov.frags->pixels[y * kW + x].owner == px[0];
    }
  // At least a quarter of the frame, 32,400 pixels, must be exceeded. Without this an empty
  // drawing would leave the ratio below dividing by zero.
  ASSERT_GT(covered, kW * kH / 4);
  EXPECT_GE((double)agree / covered, 0.995) << agree << " of " << covered;
}

}  // namespace
