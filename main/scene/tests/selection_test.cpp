// The selection model: what SelectThing writes, and which item the stored
// selection comes back as.
#include "scene/selection.h"

#include <memory>

#include "scene/tests/thingfixture.h"
#include "scene/things.h"
#include "ui/selectionnotes.h"

namespace {

using Selection = ThingFixture;

// Drives SelectThing over scenes built by the fixture, checks what it leaves stored, then has
// GetSelectionThing or GetSelectionThings turn that state back into items. A single item is kept
// as a kind and a code in the scene row, meshes in the MultiSelection list, and trackers by a flag
// in their own rows. The items handed back belong to the caller, hence the unique_ptr wrappers and
// the deletes.
TEST_F(Selection, ClearingAnEmptySelectionChangesNothing) {
  scene.SetInt(-1, A_SCENE, ScnF::SelectionKind);
  // SelectionSerial is a global that other tests in the same process can move, so it is compared
  // with its earlier value and not with a fixed number.
  uint64_t serial = SelectionSerial;
  SelectThing(&scene, nullptr);
  EXPECT_EQ(SelectionSerial, serial);

  int h = NewRow(A_HELPER, "H");
  ExtraThing helper(&scene, h);
  SelectThing(&scene, &helper);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), KIND_EXTRA);
  SelectThing(&scene, nullptr);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), -1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionRow), -1);
  EXPECT_GT(SelectionSerial, serial);
}

// Selecting B must clear A's flag as well as set its own; GetSelectionThing then finds the one
// flagged tracker and gives its row as the code.
TEST_F(Selection, TrackerOfTheActiveObjectIsSelectedByItsFlag) {
  int a = NewTracker("A", cam.row), b = NewTracker("B", cam.row);
  scene.SetInt(1, A_TRACKER, a, TrkF::Selected);
  scene.dirty = 1;
  TrackerThing item(&scene, b);
  SelectThing(&scene, &item);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Selected), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::Selected), 1);
  std::unique_ptr<Thing> back(GetSelectionThing(&scene));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetKind(), KIND_TRACKER);
  EXPECT_EQ(back->GetCode(), b);
}

// A mesh goes into the MultiSelection list and leaves SelectionKind at -1. M1 replaces M0, so the
// list counts one and not two.
TEST_F(Selection, NewMeshReplacesTheSelectedMeshAndClearsTheSingleItem) {
  int m0 = NewRow(A_MESH, "M0"), m1 = NewRow(A_MESH, "M1");
  MeshThing first(&scene, m0), second(&scene, m1);
  SelectThing(&scene, &first);
  SelectThing(&scene, &second);
  ASSERT_EQ(scene.GetCount(A_SCENE, ScnF::MultiSelection), 1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::MultiSelection, 0), m1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), -1);

  Tab<Thing*> all;
  EXPECT_EQ(GetSelectionThings(&scene, &all, true), 1);
  EXPECT_EQ(all[0]->GetMesh(), m1);
  GetSelectionThings(&scene, &all, false);
  delete all[0];

  SelectThing(&scene, nullptr);
  EXPECT_EQ(scene.GetSafeCount(A_SCENE, ScnF::MultiSelection), 0);
}

// The stored kind and code come back through the tests of the scene: the
// row decides camera or object; kinds outside the table, kind 5 and codes
// whose rows are gone give nothing.
TEST_F(Selection, StoredKindsConvertByWhatTheRowIsNow) {
  ObjRef moving = scene.NewObject(1);
  int light = NewRow(A_LIGHT, "L");
  scene.AddCheckLine(cam);
  struct Case {
    int kind, code, want;  // want −1: null
  } cases[] = {
      {KIND_CAMERA, moving.row, KIND_OBJECT},
      {KIND_OBJECT, cam.row, KIND_CAMERA},
      {5, 0, -1},
      {0, 0, -1},
      {13, 0, -1},
      {KIND_LIGHT, light * 65536 + 0xFFFF, KIND_LIGHT},
      {KIND_LIGHT, (light + 1) * 65536 + 0xFFFF, -1},
      {KIND_CHECKLINE, cam.row * 262144 + 0 * 4 + 1, KIND_CHECKLINE},
      {KIND_CHECKLINE, cam.row * 262144 + 1 * 4 + 1, -1},
      {KIND_CHECKLINE, -4, -1},
      {KIND_MESH, scene.GetSafeCount(A_MESH), -1},
      {KIND_SPLINE, scene.GetSafeCount(A_SPLINE), -1},
      {KIND_EXTRA, -1, -1},
  };
  for (const Case& c : cases) {
    // Written straight into the scene row, past SelectThing, so that codes with no matching row
    // reach the reader too.
    scene.SetInt(c.kind, A_SCENE, ScnF::SelectionKind);
    scene.SetInt(c.code, A_SCENE, ScnF::SelectionRow);
    std::unique_ptr<Thing> got(GetSelectionThing(&scene));
    if (c.want < 0) {
      EXPECT_EQ(got, nullptr) << c.kind << " " << c.code;
    } else {
      ASSERT_NE(got, nullptr) << c.kind << " " << c.code;
      EXPECT_EQ(got->GetKind(), c.want) << c.kind << " " << c.code;
    }
  }
}

TEST_F(Selection, DeletedLightOrCheckLineComesBackAsNothing) {
  int light = NewRow(A_LIGHT, "L");
  LightThing ray(&scene, light * 65536 + 1);
  SelectThing(&scene, &ray);
  scene.Delete(1, A_LIGHT, light);
  EXPECT_EQ(std::unique_ptr<Thing>(GetSelectionThing(&scene)), nullptr);

  int line = scene.AddCheckLine(cam);
  ChecklineThing check(&scene, cam.row * 262144 + line * 4);
  SelectThing(&scene, &check);
  // The check line is removed through the item itself, the light above through the scene; both
  // leave a stored code whose target is gone.
  check.Delete();
  EXPECT_EQ(std::unique_ptr<Thing>(GetSelectionThing(&scene)), nullptr);
}

// Two flagged trackers are too many for GetSelectionThing, which gives null, while the list call
// returns both, A first, even with its last argument false.
TEST_F(Selection, TwoTrackersListedWithoutTrackersFlagWhenNoMeshIsSelected) {
  int a = NewTracker("A", cam.row), b = NewTracker("B", cam.row);
  scene.SetInt(1, A_TRACKER, a, TrkF::Selected);
  scene.SetInt(1, A_TRACKER, b, TrkF::Selected);
  scene.dirty = 1;
  Tab<Thing*> all;
  ASSERT_EQ(GetSelectionThings(&scene, &all, false), 2);
  EXPECT_EQ(all[0]->GetTracker(), a);
  EXPECT_EQ(all[1]->GetTracker(), b);
  EXPECT_EQ(std::unique_ptr<Thing>(GetSelectionThing(&scene)), nullptr);
  for (int i = 0; i < all.Count(); i++) delete all[i];
}

TEST_F(Selection, SingleItemClearsTheRotoSplineSelection) {
  int shot = 0;
  int spline = NewRow(A_SPLINE, "S", SplF::Name);
  // The spline names only shot 0; GetOwnerObject has to find the camera's row from that.
  scene.SetInt(shot, A_SPLINE, spline, SplF::Shot);
  scene.SetInt(spline, A_SCENE, ScnF::SelectedSpline);
  ObjThing camera(&scene, cam.row);
  SelectThing(&scene, &camera);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectedSpline), -1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), KIND_CAMERA);
  SplineThing item(&scene, spline);
  EXPECT_EQ(item.GetOwnerObject().row, cam.row);
}

}  // namespace
