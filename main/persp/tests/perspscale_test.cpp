// A perspective pane on a display of twice the resolution (GDK_SCALE 2):
// the view's pixel scale, and with it every line width, follows the
// backing store, not the client size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/globals.h"
#include "persp/perspect.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/appcursor.h"

namespace {

// GDK reads the scale when it opens the display, before any test runs.
const bool kScaleSet = [] {
  setenv("GDK_SCALE", "2", 1);
  return true;
}();

TEST(PerspectScale, AViewOnADoubleResolutionDisplayDrawsAtPixelScaleTwo) {
  ASSERT_TRUE(kScaleSet);
  InitApplication(0);
  if (!TheWFPrefs) WFPStore::Create();
  RegisterAppCursors();
  RegisterPerspectClass();
  QilI scene(1);
  ObjRef cam;
  NewScene(&cam, &scene);
  scene.activeObject = cam;
  PerspectCreate create{&scene, 13};
  HWND w = CreateWindowEx(0, "Perspect", "perspect", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320, 240, nullptr,
                          nullptr, nullptr, &create);
  ASSERT_NE(w, nullptr);
  Perspect* v = PerspectOf(w);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->glView, nullptr) << "the test display offers no OpenGL view";
  v->SetupView(0, w, nullptr);
  EXPECT_DOUBLE_EQ(v->pixelScale, 2.0);
  EXPECT_EQ(v->backingWidth, 2 * v->clientWidth);
  DestroyWindow(w);
}

}  // namespace
