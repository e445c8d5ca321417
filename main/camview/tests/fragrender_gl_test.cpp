// The fragment renderer held against OpenGL (Mesa's llvmpipe on a
// surfaceless display): wireframes of a cube and a 10k-face sphere at
// 320 x 240 lie within a pixel of GL_LINES, and depth-tested faces agree
// with GL_TRIANGLES under GL_LESS on nearly every covered pixel.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "camview/fragrender.h"
#include "camview/tests/fragtarget.h"
#include "camview/tests/glmeshes.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

constexpr int kW = 320, kH = 240;

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class FragVsGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmFragVsGL";
    RegisterClass(&wc);
  }
  void SetUp() override {
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                           NSOpenGLPFADoubleBuffer, 0};
    hwnd_ = CreateWindowEx(0, "QmFragVsGL", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    gl_ = GLViewCreate(kFormat, hwnd_);
    ASSERT_NE(gl_, nullptr);
    GLViewMakeCurrent(gl_);
    int w = 0, h = 0;
    GetGLViewBackingSize(hwnd_, &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Pixel centres at integer + 0.5, y down; window depth rises with the
    // mesh depth over [0, kFar].
    glOrtho(0, kW, kH, 0, 0, kFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    GLViewMakeCurrent(nullptr);
    if (gl_) GLViewDestroy(gl_);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Lit pixels (any colour), top row first.
  std::vector<uint8_t> ReadMask() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4), mask(static_cast<size_t>(kW) * kH);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) mask[y * kW + x] = rgba[((kH - 1 - y) * kW + x) * 4 + 1] != 0;
    return mask;
  }
  // Depth of every pixel in mesh units (kFar where nothing was drawn).
  std::vector<float> ReadDepth() {
    std::vector<float> z(static_cast<size_t>(kW) * kH), out(z.size());
    glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out[y * kW + x] = z[(kH - 1 - y) * kW + x] * kFar;
    return out;
  }
  static constexpr float kFar = 16;
  HWND hwnd_ = nullptr;
  MyGLView* gl_ = nullptr;
};

// The largest distance (in pixels, along either axis) from a lit pixel of
// one mask to the nearest lit pixel of the other, up to 3.
int Hausdorff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const auto& from = pass ? b : a;
    const auto& to = pass ? a : b;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (!from[y * kW + x]) continue;
        int d = 0;
        for (; d < 3; ++d) {
          bool found = false;
          for (int v = std::max(0, y - d); v <= std::min(kH - 1, y + d) && !found; ++v)
            for (int u = std::max(0, x - d); u <= std::min(kW - 1, x + d) && !found; ++u) found = to[v * kW + u];
          if (found) break;
        }
        worst = std::max(worst, d);
      }
  }
  return worst;
}

TEST_F(FragVsGLTest, WireframesLieWithinAPixelOfGLLines) {
  for (const PixelMesh& mesh : {PixelCube(kW, kH), PixelSphere(kW, kH, 10000)}) {
    SCOPED_TRACE(mesh.faces.size());
    FragTarget t(kW, kH);
    for (const auto& f : mesh.faces)
      for (int e = 0; e < 3; ++e) {
        const FragVertex& a = mesh.vertices[f[e]];
        const FragVertex& b = mesh.vertices[f[(e + 1) % 3]];
        t.r.EmitFlatLine(FragFlatVertex{a.x, a.y}, FragFlatVertex{b.x, b.y}, 0xFF00FF00u, FRAG_NO_DEPTH, 0);
      }
    t.r.RenderAll();
    std::vector<uint8_t> soft(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) soft[y * kW + x] = t.Lit(x, y);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(0, 1, 0);
    glBegin(GL_LINES);
    for (const auto& f : mesh.faces)
      for (int e = 0; e < 3; ++e) {
        const FragVertex& a = mesh.vertices[f[e]];
        const FragVertex& b = mesh.vertices[f[(e + 1) % 3]];
        glVertex2f(static_cast<float>(a.x) + 0.5f, static_cast<float>(a.y) + 0.5f);
        glVertex2f(static_cast<float>(b.x) + 0.5f, static_cast<float>(b.y) + 0.5f);
      }
    glEnd();
    EXPECT_LE(Hausdorff(soft, ReadMask()), 1);
  }
}

TEST_F(FragVsGLTest, DepthTestedFacesAgreeWithGLTrianglesUnderLess) {
  for (const PixelMesh& mesh : {PixelCube(kW, kH), PixelSphere(kW, kH, 10000)}) {
    SCOPED_TRACE(mesh.faces.size());
    FragTarget t(kW, kH);
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
      const FragVertex v[3] = {mesh.vertices[mesh.faces[i][0]], mesh.vertices[mesh.faces[i][1]],
                               mesh.vertices[mesh.faces[i][2]]};
      t.r.EmitTriangle(v, static_cast<uint32_t>(i), FRAG_DEPTH_ONLY, 0);
    }
    t.r.RenderAll();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3f(0, 1, 0);
    glBegin(GL_TRIANGLES);
    for (const auto& f : mesh.faces)
      for (int k = 0; k < 3; ++k) {
        const FragVertex& a = mesh.vertices[f[k]];
        glVertex3f(static_cast<float>(a.x) + 0.5f, static_cast<float>(a.y) + 0.5f, -a.depth);
      }
    glEnd();
    glDisable(GL_DEPTH_TEST);
    const std::vector<float> gl = ReadDepth();
    // Over the pixels GL covers: the spans' rounded ends reach at most one
    // pixel past GL's fill rule, so the renderer covers a thin rim more.
    int covered = 0, agree = 0, rim = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool softCovered = t.r.Depth(x, y) < FragRenderer::kFarDepth;
        const bool glCovered = gl[y * kW + x] < kFar * 0.9999f;
        rim += softCovered && !glCovered;
        if (!glCovered) continue;
        ++covered;
        // Span ends carry their edge's exact depth at a rounded column: up
        // to half a pixel of the steepest face's depth change (about 0.03
        // here), far below the gap to a face behind.
        agree += softCovered && std::fabs(t.r.Depth(x, y) - gl[y * kW + x]) < 0.05f;
      }
    ASSERT_GT(covered, 1000);
    EXPECT_GE(static_cast<double>(agree) / covered, 0.995) << agree << " of " << covered;
    EXPECT_LT(rim, covered / 20) << rim;
  }
}

}  // namespace
