// A viewport drawn with OpenGL in a window: its OpenGL view, font and tip
// holder at creation, lines as wide as the display's backing scale, and the
// clean-up when it closes. Built twice: once as is, once with
// QM_TEST_GDK_SCALE 2 for a display of twice the resolution.
#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "platform/glview.h"
#include "prefs/wfprefs.h"
#include "ui/oglfont.h"
#include "ui/mousefilter.h"
#include "ui/tests/vpttest.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vptgl.h"

namespace {

#ifdef QM_TEST_GDK_SCALE
// GDK reads the scale when it opens the display, before any test runs.
const bool kScaleSet = [] {
  setenv("GDK_SCALE", QM_TEST_GDK_SCALE, 1);
  return true;
}();
constexpr int kScale = 2;
#else
constexpr int kScale = 1;
#endif

// One row of the backing picture, left to right, 0xRRGGBB.
std::vector<uint32_t>& Row() {
  static std::vector<uint32_t> row;
  return row;
}
int& RowY() {
  static int y = 0;
  return y;
}

class VptGLWindowTest : public ViewportTest {};

TEST_F(VptGLWindowTest, LinesAreAsWideAsTheBackingScale) {
  scene->ogl3d = 1;
  HideObjects();
  Viewport* v = Open(kVptTop, 200, 150);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->glView, nullptr);
  ASSERT_NE(v->glTip, nullptr);
  ASSERT_NE(v->glFont, nullptr);
  EXPECT_NE(v->glFont->texture, 0u);
  EXPECT_EQ(v->backDC, nullptr);  // no GDI back buffer beside the OpenGL view
  v->zoom = 10;
  v->centre[0] = v->centre[1] = 0;
  RowY() = 40 * kScale;
  TheViewportGLFrameHook = [](Viewport* view) {
    int w = 0, h = 0;
    GetGLViewBackingSize(view->window, &w, &h);
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * 4);
    glReadPixels(0, h - 1 - RowY(), w, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Row().assign(w, 0);
    for (int x = 0; x < w; ++x) Row()[x] = rgba[x * 4] << 16 | rgba[x * 4 + 1] << 8 | rgba[x * 4 + 2];
  };
  Row().clear();
  ShowWindow(top, SW_SHOW);
  Pump(20);
  RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const bool painted = RunUntil([&] { return !Row().empty(); });
  TheViewportGLFrameHook = nullptr;
  ASSERT_TRUE(painted);
  EXPECT_DOUBLE_EQ(v->backingScale, kScale);
  ASSERT_EQ(Row().size(), static_cast<size_t>(200 * kScale));
  // The vertical axis at client x = 100 and a fine grid line at x = 110.
  static const struct {
    int x, colour;
  } kLines[] = {{100, kVptAxes}, {110, kVptGrid}};
  for (const auto& l : kLines) {
    const COLORREF c = static_cast<COLORREF>(PrefColor(l.colour));
    const uint32_t rgb = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    int width = 0;
    for (int x = (l.x - 3) * kScale; x <= (l.x + 3) * kScale; ++x) width += Row()[x] == rgb;
    EXPECT_EQ(width, kScale) << "line at " << l.x;
  }
  DestroyWindow(top);  // the tip holder and the OpenGL view go with the view
}

// A move alone (its size message held back here) brings the OpenGL view to
// the pane's client rectangle, as the size message does.
TEST_F(VptGLWindowTest, AMoveFitsTheOpenGLViewToTheClient) {
  scene->ogl3d = 1;
  HideObjects();
  Viewport* v = Open(kVptTop, 200, 150);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->glView, nullptr);
  TheMouseFilterHook = [](HWND, UINT* msg, WPARAM*, LPARAM*) -> int { return *msg != WM_SIZE; };
  MoveWindow(pane, 5, 5, 120, 90, FALSE);
  TheMouseFilterHook = nullptr;
  int w = 0, h = 0;
  GetGLViewBackingSize(pane, &w, &h);
  EXPECT_EQ(w, 120 * kScale);
  EXPECT_EQ(h, 90 * kScale);
  DestroyWindow(top);
}

}  // namespace
