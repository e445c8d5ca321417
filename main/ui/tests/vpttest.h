// Fixture of the viewport tests: a new scene, a "Viewport" pane of a chosen
// kind and size inside a top-level window, the cursor point the mouse
// handling reads, and small scene builders.
#pragma once

#include <cmath>
#include <string>

#include "core/base/globals.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/tests/scenetest.h"
#include "ui/tests/vptscene.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vptmouse.h"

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
  // A shown mesh row, unparented at the origin: the box [lo, hi] as twelve
  // triangles whose shown edges are the box's twelve edges (the diagonals
  // hidden), so picks find its outline and not its inside.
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
    Vector corners[8];
    for (int c = 0; c < 8; ++c) corners[c] = Vector{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
    scene->NewList(DT_VECTOR, &corners[0], sizeof(Vector), A_MESH, m, MeshF::Vertices);
    for (int c = 0; c < 8; ++c) scene->Set(DT_VECTOR, &corners[c], sizeof(Vector), A_MESH, m, MeshF::Vertices, c);
    // Each side a, b, c, d counter-clockwise seen from outside: a-b-c shows
    // a-b and b-c, a-c-d shows c-d and d-a.
    static const int kSides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const Face none{0, {0, 0, 0}};
    scene->NewList(DT_FACE, &none, sizeof none, A_MESH, m, MeshF::Faces);
    for (int k = 0; k < 6; ++k) {
      const int* q = kSides[k];
      const Face faces[2] = {{3, {q[0], q[1], q[2]}}, {6, {q[0], q[2], q[3]}}};
      for (int i = 0; i < 2; ++i) scene->Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, 2 * k + i);
    }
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
