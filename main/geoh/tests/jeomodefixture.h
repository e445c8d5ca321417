// Fixture of the GeoH mode tests: the GeoH tests' scene seen by the view of
// NewDownView (ground point (x, y, 0) is pixel (99.5 + 10 x, 49.5 - 10 y)),
// the view's picks answered by the test, and helpers that drag lassos.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geoh/jeomodes.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"
#include "persp/perspentry.h"
#include "persp/permode.h"
#include "persp/perspect.h"
#include "persp/tests/downview.h"
#include "platform/message.h"
#include "scene/selection.h"
#include "scene/things.h"

class JeoModeTest : public GeoHTest {
 protected:
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InitApplication(0);
    InstallGeoHModes();
  }
  void SetUp() override {
    GeoHTest::SetUp();
    view = NewDownView(&scene);
    savedPick = PickPerspectThing;
    pick.reset();
    pickFace = -1;
    PickPerspectThing = [](Perspect* v, int, int, int) -> Thing* {
      v->pickedFace = pickFace;
      return pick ? pick->Clone() : nullptr;
    };
  }
  void TearDown() override {
    PickPerspectThing = savedPick;
    pick.reset();
    delete view;
    GeoHTest::TearDown();
  }
  // Ends the setup's hold, so that the modes open their own.
  void Ready() {
    if (scene.holding) scene.Accept("setup");
  }
  void PickMesh(int m, int face = -1) { pick.reset(new MeshThing(&scene, m)), pickFace = face; }
  void PickObject(ObjRef o) { pick.reset(new ObjThing(&scene, o.row)); }
  void Select(ObjRef o) {
    ObjThing item(&scene, o.row);
    SelectThing(&scene, &item);
  }
  // A flat grid at height 0 over [x0, x0 + nx] x [y0, y0 + ny] in unit
  // squares, facing the eye (vertex j * (nx + 1) + i at (x0 + i, y0 + j)).
  int Grid(int x0, int y0, int nx, int ny, double z = 0) {
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) v.push_back({double(x0 + i), double(y0 + j), z});
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = j * (nx + 1) + i;
        f.push_back({7, {a, a + 1, a + nx + 2}});
        f.push_back({7, {a, a + nx + 2, a + nx + 1}});
      }
    return MeshWith(v, f);
  }
  // The pixel of ground point (x, y).
  static int Px(double x) { return int(99.5 + 10 * x + 0.5); }
  static int Py(double y) { return int(49.5 - 10 * y + 0.5); }
  // A rectangular lasso over ground (x0, y0)-(x1, y1); the press result.
  int Lasso(PerspectMode* mode, double x0, double y0, double x1, double y1, int flags = 0) {
    const int down = mode->ButtonDown(view, Px(x0), Py(y0), flags);
    if (down == 0) return 0;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) mode->Drag(view, Px(x), Py(y), flags);
    mode->ButtonUp(view, Px(x0), Py(y1), flags);
    return down;
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // A plain moving object owning the mesh (not itself GeoH-tracked), and
  // a GeoH child of it that is selected.
  ObjRef OwnerOf(int mesh) {
    const ObjRef owner = NewGeoH();
    scene.SetInt(0, A_OBJ, owner.row, ObjF::SolverMode);
    SetMeshParent(&scene, mesh, owner.row);
    return owner;
  }

  Perspect* view = nullptr;
  Thing* (*savedPick)(Perspect*, int, int, int) = nullptr;
  static inline std::unique_ptr<Thing> pick;
  static inline int pickFace = -1;
};
