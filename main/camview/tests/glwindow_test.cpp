// A floating camera view with OpenGL on: its OpenGL view, font and tooltip
// holder at creation, a paint through the window at the display's backing
// scale, and the clean-up when it closes. Built twice: once as is, once
// with QM_TEST_GDK_SCALE 2 for a display of twice the resolution.
#include <cstdlib>

#include "camview/camgl.h"
#include "camview/camview.h"
#include "camview/tests/camwindow.h"
#include "ui/oglfont.h"

namespace {

#ifdef QM_TEST_GDK_SCALE
// GDK reads the scale when it opens the display, before any test runs.
const bool kScaleSet = [] {
  setenv("GDK_SCALE", QM_TEST_GDK_SCALE, 1);
  return true;
}();
constexpr double kScale = 2.0;
#else
constexpr double kScale = 1.0;
#endif

class CamGLWindowTest : public CamWindowTest {
 protected:
  void SetUp() override {
    CamWindowTest::SetUp();
    scene.oglCamera = 1;
  }
};

TEST_F(CamGLWindowTest, PaintsAtTheBackingScaleAndClosesCleanly) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  CamView* view = nullptr;
  ASSERT_TRUE(IsCamViewWindow(w, &view));
  ASSERT_NE(view->glView, nullptr);
  ASSERT_NE(view->gl, nullptr);
  EXPECT_NE(view->gl->tip, nullptr);
  ASSERT_NE(view->gl->font, nullptr);
  EXPECT_NE(view->gl->font->texture, 0u);
  EXPECT_EQ(view->offscreen, nullptr);  // no software drawing surface
  ShowWindow(w, SW_SHOW);
  Pump(20);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(RunUntil([&] { return view->gl->clientW > 0; }));
  EXPECT_DOUBLE_EQ(view->gl->pixelScale, kScale);
  EXPECT_FLOAT_EQ(view->gl->lineScale, static_cast<float>(kScale));
  DestroyWindow(w);  // the tip holder goes before the OpenGL view
  EXPECT_EQ(FloatingCamViewInstances, 0u);
}

}  // namespace
