// Fixture of the viewport tests: a new scene, a "Viewport" pane of a chosen
// kind and size inside a top-level window, the cursor point the mouse
// handling reads, and small scene builders.
#pragma once

#include <cmath>
#include <string>

#include "core/globals.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "ui/tests/scenetest.h"
#include "ui/tests/vptscene.h"
#include "ui/viewport.h"
#include "ui/vptmouse.h"

inline LPARAM& TestCursor() {
  static LPARAM point = 0;
  return point;
}

class ViewportTest : public SceneWindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterViewportClass();
  }
  void SetUp() override {
    SceneWindowTest::SetUp();
    TheSceneInterface = scene.get();
    TheVptCursorPos = [](HWND) { return TestCursor(); };
    SetEventModifierFlags(0);
  }
  void TearDown() override {
    if (IsWindow(top)) DestroyWindow(top);
    SetEventModifierFlags(0);
    TheSceneInterface = nullptr;
    SceneWindowTest::TearDown();
  }
  // A pane of `kind`, w × h client pixels.
  Viewport* Open(int kind = kVptTop, int w = 400, int h = 300) {
    if (IsWindow(top)) DestroyWindow(top);
    top = Top(0, 0, w + 20, h + 20);
    ViewportCreate create{scene.get(), kind};
    pane = CreateWindowEx(0, "Viewport", "Top", WS_CHILD | WS_VISIBLE, 0, 0, w, h, top, nullptr, AppInstance,
                          &create);
    return GetViewport(pane);
  }
  // A mouse message at client (x, y): the cursor is there too.
  LRESULT Mouse(UINT msg, int x, int y, WPARAM keys = 0) {
    TestCursor() = MAKELPARAM(x, y);
    return SendMessage(pane, msg, keys, MAKELPARAM(x, y));
  }
  int Tracker3D(double x, double y, double z) { return VptTestTracker3D(scene.get(), x, y, z); }
  // A shown mesh row with the box [lo, hi] at the origin, unparented.
  int Mesh(const Vector& lo, const Vector& hi) {
    scene->Begin(QM_BEGIN_TAG);
    const int m = scene->GetCount(A_MESH);
    scene->NewNodeTab(A_MESH, m);
    scene->SetString("mesh", A_MESH, m, MeshF::Name);
    scene->SetInt(-1, A_MESH, m, MeshF::Parent);
    scene->SetInt(1, A_MESH, m, MeshF::Show);
    const Vector one{1, 1, 1};
    scene->Set(DT_VECTOR, &one, sizeof one, A_MESH, m, MeshF::Scale);
    scene->SetInt(0, A_MESH, m, MeshF::BackFace);
    scene->SetInt(0, A_MESH, m, MeshF::InvertNormals);
    scene->SetInt(0xffffff, A_MESH, m, MeshF::Color);
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    scene->Set(DT_TRANSFORM, &identity, sizeof identity, A_MESH, m, MeshF::Xform);
    scene->Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    scene->Accept("mesh");
    return m;
  }
  void HideObjects() { VptTestHideObjects(scene.get()); }
  std::string LastUndoName() {
    Str name;
    if (!scene->DescribeUndo(&name, 0)) return "";
    return name.Text();
  }

  HWND top = nullptr, pane = nullptr;
};
