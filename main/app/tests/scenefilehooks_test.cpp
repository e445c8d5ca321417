// What the scene files' hooks installed at start-up reach: the views'
// OpenGL mesh data on a flush of the mesh caches.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/appentry.h"
#include "mesh/data/gmcache.h"
#include "persp/perspect.h"
#include "platform/tests/wintest.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

using SceneFileHooks = WindowTest;

// Each open view is told once; a view window that went is skipped.
TEST_F(SceneFileHooks, AFlushOfTheMeshCachesReachesEveryOpenView) {
  InstallSceneFileHooks();
  QilI scene(0);
  NewScene(&scene);
  const HWND a = Top(), b = Top(), gone = Top();
  DestroyWindow(gone);
  for (HWND w : {a, gone, b}) scene.viewWindows.Add(w);
  Log().clear();
  FlushMeshGLCaches(&scene);
  const auto told = [](HWND w) {
    return std::count_if(Log().begin(), Log().end(),
                         [w](const Recorded& r) { return r.hwnd == w && r.msg == WMU_DROPGLMESHES; });
  };
  EXPECT_EQ(told(a), 1);
  EXPECT_EQ(told(b), 1);
  EXPECT_EQ(told(gone), 0);
  scene.viewWindows.Clear();
  SetMeshViewsFlushHook(nullptr);
}

}  // namespace
