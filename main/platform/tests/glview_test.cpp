// Offscreen GL views: without a display a window's GL view renders into a
// pbuffer of its client size. A fixed-function triangle is drawn and its
// pixels read back; sizes, resizing and the context operations are checked.
#include "platform/glview.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

// Leaves every message to the default handler, so no paint reaches GL here: the test bodies make a
// context current and draw by themselves.
LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Attributes that take a value are followed by it, NSOpenGLPFADoubleBuffer stands alone, and a 0
// in the place of an attribute ends the list.
const NSOpenGLPixelFormatAttribute kCameraFormat[] = {
    NSOpenGLPFADepthSize, 32, NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};

// Gives each test a fresh window that is never shown, and its client size. The tests create their
// own GL views and destroy them before TearDown destroys the window.
class GLViewOffscreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // gtest can run this more than once in a process, for example when tests are repeated; the
    // application and the window class are set up only the first time.
    static bool started = false;
    if (started) return;
    started = true;
    // These tests are about running without a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmGLTest";
    RegisterClass(&wc);
  }
  void SetUp() override {
    // With a display the views would not take the offscreen path, so the test stops here.
    ASSERT_FALSE(HaveDisplay());
    hwnd_ = CreateWindowEx(0, "QmGLTest", "gl", WS_OVERLAPPEDWINDOW, 10, 10, 64, 48, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    RECT c;
    GetClientRect(hwnd_, &c);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. The 64 by
    // 48 above is the outer size, so the tests compare with what is measured here.
    width_ = c.right;
    height_ = c.bottom;
    ASSERT_GT(width_, 8);
    ASSERT_GT(height_, 8);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no window to destroy.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  // Red triangle over the lower-left half on blue: the diagonal from the
  // top-left to the bottom-right corner of the viewport.
  static void DrawTriangle(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, the same coordinates glReadPixels
    // uses. A context must already be current.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0);
    glVertex2f(static_cast<float>(width), 0);
    glVertex2f(0, static_cast<float>(height));
    glEnd();
  }

  // Reads from the current context, with y counted from the bottom, and drops alpha: bytes 255, 0,
  // 255 give 0xFF00FF.
  static uint32_t PixelAt(int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }

  HWND hwnd_ = nullptr;
  int width_ = 0, height_ = 0;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

TEST_F(GLViewOffscreen, RendersATriangleReadBackWithReadPixels) {
  MyGLView* view = GLViewCreate(kCameraFormat, hwnd_);
  ASSERT_NE(view, nullptr);
  // The window's slot holds the view's pointer while the view lives and is 0 again after
  // GLViewDestroy, as checked at the end.
  EXPECT_EQ(GetWindowLongPtr(hwnd_, GWLP_USERDATA2), reinterpret_cast<intptr_t>(view));
  GLViewMakeCurrent(view);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // DrawTriangle uses glBegin and the matrix stacks, which a core profile does not have.
  EXPECT_NE(std::strstr(version, "Compatibility Profile"), nullptr) << version;
  GLint depthBits = 0, alphaBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  EXPECT_GE(depthBits, 24);
  EXPECT_EQ(alphaBits, 8);

  int w = 0, h = 0;
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, width_);
  EXPECT_EQ(h, height_);
  DrawTriangle(w, h);
  GLViewSwapBuffers(view);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Every pixel well away from the diagonal has the colour of its side.
  int checked = 0;
  // Four bytes a pixel keep each row a multiple of 4 long, so the default pack alignment adds no
  // padding and the index below holds.
  std::vector<uint8_t> all(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Signed distance from the line x / w + y / h = 1, in pixels (roughly).
      double side = (x + 0.5) / w + (y + 0.5) / h - 1.0;
      // In a 64 by 48 view pixel (0, 0) gives 0.008 + 0.010 - 1 = -0.98, well on the red side.
      // Pixels close to 0 are skipped, as rasterization decides their colour.
      if (side > -0.05 && side < 0.05) continue;
      const uint8_t* p = &all[(static_cast<size_t>(y) * w + x) * 4];
      uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
      ASSERT_EQ(rgb, side < 0 ? kRed : kBlue) << "at " << x << ", " << y;
      ++checked;
    }
  }
  // The skipped band is about a tenth of the view (1 - 0.95 * 0.95), so this fails only if the
  // loop passed over far more than the diagonal.
  EXPECT_GT(checked, w * h * 3 / 4);
  GLViewDestroy(view);
  EXPECT_EQ(GetWindowLongPtr(hwnd_, GWLP_USERDATA2), 0);
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(GLViewOffscreen, AWindowWithoutGLViewHasNoBackingSize) {
  // Starting from -1 shows that the call writes the zeros itself.
  int w = -1, h = -1;
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Something else in the slot is not taken for a GL view.
  int other = 0;
  SetWindowLongPtr(hwnd_, GWLP_USERDATA2, reinterpret_cast<intptr_t>(&other));
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // The slot must not keep the address of a local that is gone by the time TearDown destroys the
  // window.
  SetWindowLongPtr(hwnd_, GWLP_USERDATA2, 0);
}

TEST_F(GLViewOffscreen, ResizeFollowsTheClientRectangle) {
  MyGLView* view = GLViewCreate(kCameraFormat, hwnd_);
  ASSERT_NE(view, nullptr);
  GLViewMakeCurrent(view);
  ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER));
  RECT c;
  GetClientRect(hwnd_, &c);
  int w = 0, h = 0;
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, width_);  // not yet resized
  GLViewResize(view);
  GetGLViewBackingSize(hwnd_, &w, &h);
  EXPECT_EQ(w, c.right);
  EXPECT_EQ(h, c.bottom);
  ASSERT_GT(w, width_);

  // The current context now draws into the larger drawable.
  DrawTriangle(w, h);
  GLViewSwapBuffers(view);
  EXPECT_EQ(PixelAt(1, 1), kRed);
  EXPECT_EQ(PixelAt(w - 2, h - 2), kBlue);
  // In a 120 by 90 client this is (2, 80): 2.5 / 120 + 80.5 / 90 = 0.92, below 1 and so red. It
  // lies above the old height, where only the larger drawable has pixels.
  EXPECT_EQ(PixelAt(2, h - 10), kRed);
  GLViewDestroy(view);
}

TEST_F(GLViewOffscreen, ClearedContextIsMadeAgainAndNullMakesNoneCurrent) {
  MyGLView* view = GLViewCreate(kCameraFormat, hwnd_);
  ASSERT_NE(view, nullptr);
  GLViewMakeCurrent(view);
  EGLContext first = eglGetCurrentContext();
  ASSERT_NE(first, EGL_NO_CONTEXT);

  int notNull = 0;
  GLViewClearContext(view, &notNull);  // a context given: nothing happens
  EXPECT_EQ(eglGetCurrentContext(), first);

  GLViewClearContext(view, nullptr);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  GLViewMakeCurrent(view);
  // Only the presence of a context is checked, not its handle, since a new context may or may not
  // get the old value.
  ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  int w = 0, h = 0;
  GetGLViewBackingSize(hwnd_, &w, &h);
  DrawTriangle(w, h);
  GLViewSwapBuffers(view);
  EXPECT_EQ(PixelAt(1, 1), kRed);

  GLViewMakeCurrent(nullptr);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  GLViewDestroy(view);
}

TEST_F(GLViewOffscreen, AZeroValueDoesNotEndTheAttributeList) {
  // The first 0 is the depth size, not the end. A reader stopping there would miss the alpha and
  // stencil sizes checked below.
  const NSOpenGLPixelFormatAttribute format[] = {NSOpenGLPFADepthSize, 0, NSOpenGLPFAAlphaSize, 8,
                                                 NSOpenGLPFAStencilSize, 8, 0};
  MyGLView* view = GLViewCreate(format, hwnd_);
  ASSERT_NE(view, nullptr);
  GLViewMakeCurrent(view);
  GLint depthBits = -1, alphaBits = 0, stencilBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  EXPECT_EQ(alphaBits, 8);
  EXPECT_EQ(stencilBits, 8);
  // Zero depth bits were asked for, but more is accepted; the check shows that the query replaced
  // the -1.
  EXPECT_GE(depthBits, 0);
  GLViewDestroy(view);
}

TEST_F(GLViewOffscreen, TwoViewsKeepTheirOwnPixels) {
  HWND second = CreateWindowEx(0, "QmGLTest", "gl2", WS_OVERLAPPEDWINDOW, 10, 10, 64, 48, nullptr,
                               nullptr, nullptr, nullptr);
  // Unlike the first view's format this asks for no depth, so the two views also differ in format.
  const NSOpenGLPixelFormatAttribute plain[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer,
                                                0};
  MyGLView* a = GLViewCreate(kCameraFormat, hwnd_);
  MyGLView* b = GLViewCreate(plain, second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  GLViewMakeCurrent(a);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GLViewMakeCurrent(b);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Swapping a view that is not current leaves the current one current.
  GLViewSwapBuffers(a);
  EXPECT_EQ(PixelAt(3, 3), 0xFF00FFu);
  GLViewMakeCurrent(a);
  // The green was cleared before the second view was drawn, so it survives only if the views share
  // no pixels.
  EXPECT_EQ(PixelAt(3, 3), 0x00FF00u);
  GLViewDestroy(a);
  GLViewDestroy(b);
  DestroyWindow(second);
}

}  // namespace
