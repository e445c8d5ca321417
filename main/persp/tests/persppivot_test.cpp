// The point the perspective view orbits, pans and dollies about: which
// selection gives it, and when the point in front of the camera stands in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/tests/viewfixture.h"
#include "scene/types/fields.h"
#include "scene/selection.h"
#include "scene/things.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The camera at (0, 0, 10) looking along +y, 90 degrees wide; with nothing
// to orbit about the pivot is 0.2 x the world size (100) in front of it.
class PerspPivotTest : public PerspViewTest {
 protected:
  void SetUp() override {
    // The rows are the view's right, up and backward axes, then its position. Backward is -y, so
    // the view looks along +y with z up, and a point's y is its depth. At 90 degrees the view
    // reaches as far to each side as the point is deep.
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 10};
    MakeView(loc, kPi / 2, 100, 100);
    view->zoom2D = 1;
    // Raised once here and lowered once in TearDown, so the two must stay paired even though the
    // test below also calls them itself.
    scene.mondoDepth++;
  }
  void TearDown() override {
    // Selection and the "Edit Pivots" switch are put back before the base class tears down, while
    // the scene can still be used. Otherwise a case that sets either could influence a later one.
    SelectThing(&scene, nullptr);
    scene.ui.editPivots = 0;
    scene.mondoDepth--;
    PerspViewTest::TearDown();
  }

 public:  // for the cases below
  using PerspViewTest::scene;
  using PerspViewTest::view;
  int Tracker(bool selected) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(selected, A_TRACKER, t, TrkF::Selected);
    return t;
  }
  // Sets the state and the position together; a tracker given only a Lock stays unsolved.
  void Solve(int t, Vector at) {
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::SolvedPos);
  }
  // Stores a lock position without solving. `axes` is a bit mask with one bit per axis: 7 locks
  // all three and 3 only two.
  void Lock(int t, Vector at, bool seed, int axes) {
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::LockPos);
    scene.SetInt(seed, A_TRACKER, t, TrkF::IsSeed);
    scene.SetInt(axes, A_TRACKER, t, TrkF::AxisLocks);
  }
  // A unit-scale mesh of no object, moved by `offset`, with these vertices.
  int Mesh(const std::vector<Vector>& verts, Vector offset) {
    // The new row goes after the existing ones, so a case can build several meshes and use the
    // returned rows. `verts` must not be empty, because its first element starts both the list and
    // the box.
    const int row = scene.GetCount(A_MESH);
    scene.NewNodeTab(A_MESH, row);
    scene.SetInt(-1, A_MESH, row, MeshF::Parent);
    scene.SetInt(1, A_MESH, row, MeshF::Show);
    for (int field : {MeshF::BackFace, MeshF::InvertNormals, MeshF::Color}) scene.SetInt(0, A_MESH, row, field);
    const Vector one{1, 1, 1};
    scene.Set(DT_VECTOR, &one, sizeof one, A_MESH, row, MeshF::Scale);
    const Transform xf{{1, 0, 0, 0, 1, 0, 0, 0, 1, offset.x, offset.y, offset.z}};
    scene.Set(DT_TRANSFORM, &xf, sizeof xf, A_MESH, row, MeshF::Xform);
    scene.NewList(DT_VECTOR, &verts[0], sizeof verts[0], A_MESH, row, MeshF::Vertices);
    // The box is kept in the mesh's own coordinates, before `offset`. A pivot taken from its
    // centre therefore has to be moved by the mesh transform to reach the world.
    Vector lo = verts[0], hi = verts[0];
    for (size_t i = 0; i < verts.size(); ++i) {
      scene.Set(DT_VECTOR, &verts[i], sizeof verts[i], A_MESH, row, MeshF::Vertices, int(i));
      lo = {std::min(lo.x, verts[i].x), std::min(lo.y, verts[i].y), std::min(lo.z, verts[i].z)};
      hi = {std::max(hi.x, verts[i].x), std::max(hi.y, verts[i].y), std::max(hi.z, verts[i].z)};
    }
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, row, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, row, MeshF::BoxHigh);
    return row;
  }
  void SelectMeshes(const std::vector<int>& rows) {
    // The list is created from the first row and then filled by index, so `rows` needs at least
    // one entry.
    scene.NewList(DT_INT, &rows[0], sizeof rows[0], A_SCENE, ScnF::MultiSelection);
    for (size_t i = 0; i < rows.size(); ++i) scene.SetInt(rows[i], A_SCENE, ScnF::MultiSelection, int(i));
  }
  void SelectVertices(int mesh, const std::vector<int>& rows) {
    scene.NewList(DT_INT, &rows[0], sizeof rows[0], A_MESH, mesh, MeshF::SelVertices);
    for (size_t i = 0; i < rows.size(); ++i) scene.SetInt(rows[i], A_MESH, mesh, MeshF::SelVertices, int(i));
  }
};

struct PivotCase {
  const char* what;
  // Receives the fixture by pointer and runs after the view and scene have been made again. The
  // helpers it calls have to be public for that.
  std::function<void(PerspPivotTest*)> setUp;
  Vector want;
};

// Centred on the mesh origin, so the mean of all four corners equals the origin, while any one
// corner or side gives a different point.
const std::vector<Vector> kSquare = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};

TEST_F(PerspPivotTest, TheSelectionGivesThePointOfInterest) {
  const Vector front{0, 20, 10};
  const std::vector<PivotCase> cases = {
      {"nothing selected", [](PerspPivotTest*) {}, front},
      {"a solved tracker and an unselected one",
       [](PerspPivotTest* t) {
         t->Solve(t->Tracker(true), {1, 30, 11});
         // This tracker lies well inside the view, so being unselected is the only reason it must
         // not shift the result.
         t->Solve(t->Tracker(false), {9, 90, 9});
       },
       {1, 30, 11}},
      {"solved beats the seed",
       [](PerspPivotTest* t) {
         const int k = t->Tracker(true);
         t->Solve(k, {1, 30, 11});
         t->Lock(k, {-1, 40, 9}, true, 7);
       },
       {1, 30, 11}},
      {"an unsolved seed", [](PerspPivotTest* t) { t->Lock(t->Tracker(true), {2, 30, 9}, true, 0); }, {2, 30, 9}},
      {"an unsolved tracker locked on all three axes",
       [](PerspPivotTest* t) { t->Lock(t->Tracker(true), {-2, 25, 10}, false, 7); },
       {-2, 25, 10}},
      {"a tracker locked on two axes only: nothing",
       [](PerspPivotTest* t) { t->Lock(t->Tracker(true), {-2, 25, 10}, false, 3); },
       front},
      {"placement mode: the fixed seed beats the solve",
       [](PerspPivotTest* t) {
         const int k = t->Tracker(true);
         // The tracker has both positions, as in the case above where the solve won. Here only the
         // locked axes mark it as fixed, and the active mode turns the choice round.
         t->Solve(k, {1, 30, 11});
         t->Lock(k, {-1, 40, 9}, false, 7);
         t->view->activeMode = PerspectModeAt(kPlaceRow);
       },
       {-1, 40, 9}},
      {"the mean of two trackers",
       [](PerspPivotTest* t) {
         t->Solve(t->Tracker(true), {1, 30, 11});
         // One solved and one seeded tracker count equally: x (1 + 3) / 2 = 2, y (30 + 40) / 2 =
         // 35, z (11 + 9) / 2 = 10.
         t->Lock(t->Tracker(true), {3, 40, 9}, true, 0);
       },
       {2, 35, 10}},
      {"a tracker behind the camera", [](PerspPivotTest* t) { t->Solve(t->Tracker(true), {0, -5, 10}); }, front},
      {"a tracker outside 95 % of the view",
       [](PerspPivotTest* t) { t->Solve(t->Tracker(true), {9.6, 10, 10}); },
       front},
      {"a selected extra point",
       [](PerspPivotTest* t) {
         QilI& s = t->scene;
         s.NewNodeTab(A_HELPER, 0);
         const Vector p{-3, 50, 12};
         s.Set(DT_VECTOR, &p, sizeof p, A_HELPER, 0, HelpF::Pos);
         ExtraThing item(&s, 0);
         SelectThing(&s, &item);
       },
       {-3, 50, 12}},
      {"the edit mesh's selected vertices, moved with the mesh",
       [](PerspPivotTest* t) {
         const int m = t->Mesh(kSquare, {0, 30, 10});
         t->scene.SetInt(m, A_SCENE, ScnF::EditMesh);
         // Corners 1 and 2 average to (1, 0, 0) in the mesh, and the offset (0, 30, 10) makes that
         // (1, 30, 10).
         t->SelectVertices(m, {1, 2});
       },
       {1, 30, 10}},
      {"the edit mesh without selected vertices: its box centre",
       [](PerspPivotTest* t) {
         // The box centre (1, 0, 1) differs from the mesh origin, so this case and the "Edit
         // Pivots" one below cannot pass with the same point.
         const int m = t->Mesh({{0, 0, 0}, {2, 0, 2}}, {0, 30, 10});
         t->scene.SetInt(m, A_SCENE, ScnF::EditMesh);
       },
       {1, 30, 11}},
      {"the edit mesh with \"Edit Pivots\": its origin",
       [](PerspPivotTest* t) {
         const int m = t->Mesh({{0, 0, 0}, {2, 0, 2}}, {0, 30, 10});
         t->scene.SetInt(m, A_SCENE, ScnF::EditMesh);
         t->scene.ui.editPivots = 1;
       },
       {0, 30, 10}},
      {"selected meshes other than the edit mesh, beating trackers",
       [](PerspPivotTest* t) {
         const int a = t->Mesh({{0, 0, 0}, {2, 2, 2}}, {0, 30, 10});
         const int b = t->Mesh({{0, 0, 0}, {2, 2, 2}}, {2, 40, 10});
         const int edit = t->Mesh(kSquare, {-5, 90, 10});
         t->scene.SetInt(edit, A_SCENE, ScnF::EditMesh);
         // The box centres of a and b are (1, 31, 11) and (3, 41, 11), with mean (2, 36, 11). The
         // edit mesh is listed too, but its far position at y = 90 would pull the mean away if it
         // were counted.
         t->SelectMeshes({a, b, edit});
         t->Solve(t->Tracker(true), {1, 30, 11});
       },
       {2, 36, 11}},
      {"selected meshes with \"Edit Pivots\": their origins",
       [](PerspPivotTest* t) {
         t->SelectMeshes({t->Mesh({{0, 0, 0}, {2, 2, 2}}, {0, 30, 10}), t->Mesh({{0, 0, 0}, {2, 2, 2}}, {2, 40, 10})});
         t->scene.ui.editPivots = 1;
       },
       {1, 35, 10}},
      {"only the edit mesh listed: its selected vertices",
       [](PerspPivotTest* t) {
         const int m = t->Mesh(kSquare, {0, 30, 10});
         t->scene.SetInt(m, A_SCENE, ScnF::EditMesh);
         t->SelectMeshes({m});
         // With no other mesh listed the vertex selection decides: corner 0 at (-1, -1, 0) plus
         // the offset gives (-1, 29, 10).
         t->SelectVertices(m, {0});
       },
       {-1, 29, 10}},
  };
  for (const PivotCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp once, so each pass first undoes the previous set-up and
    // then makes a new one. The last one is left for the framework's own TearDown, which keeps the
    // calls balanced.
    TearDown();
    SetUp();
    c.setUp(this);
    double p[3];
    NavigationPivot(view.get(), p);
    EXPECT_NEAR(p[0], c.want.x, 1e-9);
    EXPECT_NEAR(p[1], c.want.y, 1e-9);
    EXPECT_NEAR(p[2], c.want.z, 1e-9);
  }
}

}  // namespace
