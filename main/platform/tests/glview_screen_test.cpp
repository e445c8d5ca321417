// On-screen GL views under the private X server: the owner's WM_PAINT
// renders into the view's X window and the pixels are read back from the
// screen; clicks over the view still reach the owner as messages; the view
// follows moves and hiding of its owner. Built twice: once as is, once with
// QM_TEST_GDK_SCALE 2 for a display of twice the resolution.
#include <gtest/gtest.h>

#include "platform/glview.h"
#include "platform/tests/wintest.h"
#include "platform/view_pvt.h"

// Last: X11's macros (None, Bool) must not reach the headers above.
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

#ifdef QM_TEST_GDK_SCALE
// GDK reads the scale when it opens the display, before any test runs.
const bool kScaleSet = [] {
  setenv("GDK_SCALE", QM_TEST_GDK_SCALE, 1);
  return true;
}();
#endif

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

const NSOpenGLPixelFormatAttribute kFormat[] = {
    NSOpenGLPFADepthSize, 32, NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Device pixels per point of the display.
int Scale() {
  return gdk_monitor_get_scale_factor(gdk_display_get_monitor(gdk_display_get_default(), 0));
}

// The screen pixel (0xRRGGBB) at a point in the window's client area.
uint32_t ScreenPixel(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  Display* xd = XDisplay();
  XSync(xd, False);
  XImage* image =
      XGetImage(xd, DefaultRootWindow(xd), p.x * Scale(), p.y * Scale(), 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

class GLViewScreen : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    top_ = Top(100, 100, 300, 200);
    view_ = Child(top_, 20, 30, 120, 90);
    ASSERT_NE(view_, nullptr);
    gl_ = GLViewCreate(kFormat, view_);
    ASSERT_NE(gl_, nullptr);
    Override() = [this](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (hwnd != view_ || msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      Render();
      EndPaint(hwnd, &ps);
      ++paints_;
      *result = 0;
      return true;
    };
    ShowWindow(top_, SW_SHOW);
  }
  void TearDown() override {
    if (gl_) GLViewDestroy(gl_);
    gl_ = nullptr;
    WindowTest::TearDown();
  }

  // Clears to `background` and draws a triangle of `fill` over the lower
  // left half (the diagonal from the top-left to the bottom-right corner).
  void Render() {
    GLViewMakeCurrent(gl_);
    int w = 0, h = 0;
    GetGLViewBackingSize(view_, &w, &h);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(((background_ >> 16) & 0xFF) / 255.f, ((background_ >> 8) & 0xFF) / 255.f,
                 (background_ & 0xFF) / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(kRed >> 16, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0);
    glVertex2f(static_cast<float>(w), 0);
    glVertex2f(0, static_cast<float>(h));
    glEnd();
    GLViewSwapBuffers(gl_);
  }

  // Waits until the view's corners show the rendering (bottom-left fill,
  // top-right background).
  bool ShowsRendering(HWND hwnd) {
    return RunUntil([&] {
      return ScreenPixel(hwnd, 3, 86) == kRed && ScreenPixel(hwnd, 116, 3) == background_;
    });
  }

  HWND top_ = nullptr, view_ = nullptr;
  MyGLView* gl_ = nullptr;
  int paints_ = 0;
  uint32_t background_ = kBlue;
};

TEST_F(GLViewScreen, OwnerPaintRendersIntoTheViewOnScreen) {
#ifdef QM_TEST_GDK_SCALE
  ASSERT_EQ(Scale(), atoi(QM_TEST_GDK_SCALE));
#endif
  ASSERT_TRUE(ShowsRendering(view_));
  EXPECT_GT(paints_, 0);
  int w = 0, h = 0;
  GetGLViewBackingSize(view_, &w, &h);
  EXPECT_EQ(w, 120 * Scale());
  EXPECT_EQ(h, 90 * Scale());
  // The diagonal splits the view; the owner's parent around it is not GL.
  EXPECT_EQ(ScreenPixel(view_, 10, 60), kRed);
  EXPECT_EQ(ScreenPixel(view_, 100, 20), kBlue);
  EXPECT_NE(ScreenPixel(top_, 10, 20), kBlue);
  EXPECT_NE(ScreenPixel(top_, 150, 20), kBlue);

  // A new frame replaces the old one.
  background_ = kGreen;
  InvalidateRect(view_, nullptr, FALSE);
  ASSERT_TRUE(ShowsRendering(view_));
}

TEST_F(GLViewScreen, ClicksOverTheViewReachTheOwner) {
  ASSERT_TRUE(ShowsRendering(view_));
  int eventBase, errorBase, major, minor;
  Display* xd = XDisplay();
  if (!XTestQueryExtension(xd, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
  POINT p{60, 45};
  ClientToScreen(view_, &p);
  Log().clear();
  XTestFakeMotionEvent(xd, -1, p.x * Scale(), p.y * Scale(), CurrentTime);
  XTestFakeButtonEvent(xd, 1, True, CurrentTime);
  XTestFakeButtonEvent(xd, 1, False, CurrentTime);
  XFlush(xd);
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_LBUTTONUP, view_) > 0; }));
  for (const Recorded& r : Log()) {
    if (r.msg != WM_LBUTTONDOWN) continue;
    EXPECT_EQ(r.hwnd, view_);
    EXPECT_EQ(LOWORD(r.lParam), 60);
    EXPECT_EQ(HIWORD(r.lParam), 45);
  }
  EXPECT_EQ(CountMessages(WM_LBUTTONDOWN, view_), 1);
}

TEST_F(GLViewScreen, FollowsMovesAndHidingOfItsOwner) {
  ASSERT_TRUE(ShowsRendering(view_));
  ASSERT_TRUE(SetWindowPos(view_, nullptr, 150, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  GLViewResize(gl_);
  InvalidateRect(view_, nullptr, FALSE);
  ASSERT_TRUE(ShowsRendering(view_));
  // The old place shows the parent again.
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(top_, 25, 35) != kBlue; }));

  ShowWindow(view_, SW_HIDE);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(view_, 116, 3) != kBlue; }));
  ShowWindow(view_, SW_SHOW);
  ASSERT_TRUE(ShowsRendering(view_));
}

TEST_F(GLViewScreen, ResizeToTheClientRectangle) {
  ASSERT_TRUE(ShowsRendering(view_));
  ASSERT_TRUE(SetWindowPos(view_, nullptr, 0, 0, 160, 100, SWP_NOMOVE | SWP_NOZORDER));
  GLViewResize(gl_);
  int w = 0, h = 0;
  GetGLViewBackingSize(view_, &w, &h);
  EXPECT_EQ(w, 160 * Scale());
  EXPECT_EQ(h, 100 * Scale());
  InvalidateRect(view_, nullptr, FALSE);
  EXPECT_TRUE(RunUntil(
      [&] { return ScreenPixel(view_, 3, 96) == kRed && ScreenPixel(view_, 156, 3) == kBlue; }));
}

TEST_F(GLViewScreen, DestroyRemovesTheViewFromTheScreen) {
  ASSERT_TRUE(ShowsRendering(view_));
  GLViewDestroy(gl_);
  gl_ = nullptr;
  int w = -1, h = -1;
  GetGLViewBackingSize(view_, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(view_, 116, 3) != kBlue; }));
}

// A GL view that is the focused tab stop shows the focus mark over its
// picture once Tab has moved the focus there: the dashed ring's dark and
// light dashes along its top edge; none before, none once Tab moves on.
TEST_F(GLViewScreen, AFocusedTabStopShowsTheFocusMarkOverThePicture) {
  constexpr int kTabKey = 48;
  HWND before = Child(top_, 160, 30, 40, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  SetWindowLong(view_, GWL_STYLE, GetWindowLong(view_, GWL_STYLE) | WS_TABSTOP);
  ASSERT_TRUE(ShowsRendering(view_));
  // Dark, light and background pixels along the row one pixel inside the top.
  auto ring = [&](uint32_t colour) {
    int n = 0;
    for (int x = 40; x < 110; ++x) n += ScreenPixel(view_, x, 1) == colour;
    return n;
  };
  auto shows = [&](bool mark) {
    return RunUntil([&] { return mark ? ring(0x000000) > 20 && ring(0xFFFFFF) > 20 : ring(background_) == 70; });
  };
  SetFocus(view_);
  InvalidateRect(view_, nullptr, FALSE);
  EXPECT_TRUE(shows(false)) << "no key moved the focus yet";
  SetFocus(before);
  MacKeyEvent tab{top_->nsWindow, kTabKey, false, 0, "\t"};
  ASSERT_TRUE(DispatchKeyDown(tab));
  ASSERT_EQ(GetFocus(), view_);
  EXPECT_TRUE(shows(true));
  ASSERT_TRUE(DispatchKeyDown(tab));
  ASSERT_EQ(GetFocus(), before);
  EXPECT_TRUE(shows(false));
}

TEST_F(GLViewScreen, OwnerDestroyedBeforeTheView) {
  ASSERT_TRUE(ShowsRendering(view_));
  GLViewMakeCurrent(gl_);
  DestroyWindow(top_);
  Pump(20);
  // The context outlives the window; nothing draws into the dead X window.
  GLViewSwapBuffers(gl_);
  GLViewDestroy(gl_);
  gl_ = nullptr;
  GLViewMakeCurrent(nullptr);
  Pump(20);
}

}  // namespace
