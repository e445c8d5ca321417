// The deletions a script asked for, carried out at the end of its run.
#include <gtest/gtest.h>

#include <string>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"

namespace {

class TamselFlushTest : public ::testing::Test {
protected:
  TamselFlushTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    // Raised for the whole test and lowered again in TearDown, so the two must stay paired.
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }
  // Appends a tracker and links it both ways: the tracker's Owner names the object, and the
  // object's list gains the tracker's row. Writing at index GetCount adds to the end of that list.
  // Opposite and BlipSource get -1, so they point at no row of the table.
  int AddTracker(int owner) {
    int t = scene.GetCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, t);
    scene.SetString(("T" + std::to_string(t)).c_str(), A_TRACKER, t, TrkF::Name);
    scene.SetInt(0, A_TRACKER, t, TrkF::Selected);
    scene.SetInt(owner, A_TRACKER, t, TrkF::Owner);
    scene.SetInt(-1, A_TRACKER, t, TrkF::Opposite);
    scene.SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
    scene.SetInt(t, A_OBJ, owner, ObjF::Trackers, scene.GetCount(A_OBJ, owner, ObjF::Trackers));
    return t;
  }
  std::string ObjName(int row) {
    Str s;
    scene.GetString(&s, A_OBJ, row, ObjF::Name);
    return s.Text();
  }
  void Name(ObjRef o, const char* name) { scene.SetString(name, A_OBJ, o.row, ObjF::Name); }
  std::string ActiveName() { return ObjName(scene.activeObject.row); }
  QilI scene;
  ScriptReports reports;
};

// The first camera is row 0, mover 1, cam2 2 and other 3. Deleting cam2 takes mover with it, and
// other slides down to row 1. The pending entry for row 1 must then be dropped, as carrying it out
// would delete other.
TEST_F(TamselFlushTest, AnObjectTakenWithItsHostIsSkippedNotMistakenForAnother) {
  ObjRef mover = scene.NewObject(1);  // row 1, moved under the second camera
  ObjRef cam2 = scene.NewCamera();
  ObjRef other = scene.NewObject(1);  // hosted by the first camera
  scene.SetInt(cam2.row, A_OBJ, mover.row, ObjF::Host);
  Name(mover, "mover");
  Name(cam2, "cam2");
  Name(other, "other");
  Tamsel interp(&scene, 1);
  Tamsel::SetPendingDelete(interp.pendingObjects, mover.row, 1);
  Tamsel::SetPendingDelete(interp.pendingObjects, cam2.row, 1);
  interp.FlushPendingDeletes();
  ASSERT_EQ(scene.GetCount(A_OBJ), 2);
  EXPECT_EQ(ObjName(1), "other");
  EXPECT_EQ(interp.pendingObjects.Count(), 0);
}

// Before the flush kept is row 2; once doomed, row 1, is gone it becomes row 1. The active object
// must follow it there. The name is checked as well as the row, since a row number alone could
// belong to another object.
TEST_F(TamselFlushTest, DeletingTrackersAndTheirObjectKeepsTheActiveObject) {
  ObjRef doomed = scene.NewObject(1);
  ObjRef kept = scene.NewObject(1);
  Name(doomed, "doomed");
  Name(kept, "kept");
  int t0 = AddTracker(doomed.row);
  int t1 = AddTracker(doomed.row);
  AddTracker(kept.row);
  SetActiveObject(&scene, &kept, 0);
  Tamsel interp(&scene, 1);
  Tamsel::SetPendingDelete(interp.pendingTrackers, t1, 1);
  Tamsel::SetPendingDelete(interp.pendingTrackers, t0, 1);
  Tamsel::SetPendingDelete(interp.pendingObjects, doomed.row, 1);
  interp.FlushPendingDeletes();
  EXPECT_EQ(scene.GetCount(A_TRACKER), 1);
  ASSERT_EQ(scene.GetCount(A_OBJ), 2);
  EXPECT_EQ(ActiveName(), "kept");
  EXPECT_EQ(scene.activeObject.row, 1);
}

TEST_F(TamselFlushTest, RowsOfPlainTablesGoFromTheHighestDown) {
  for (int i = 0; i < 4; ++i) {
    scene.NewNodeTab(A_NOTE, i);
    scene.SetInt(10 + i, A_NOTE, i, 0);
  }
  Tamsel interp(&scene, 1);
  // The rows hold 10, 11, 12 and 13, and deleting 3, 0 and 2 must leave 11. Taken in the order
  // given, deleting row 0 would move 12 to row 1, and row 2 would no longer exist.
  for (int row : {3, 0, 2}) Tamsel::SetPendingDelete(interp.pendingNotes, row, 1);
  interp.FlushPendingDeletes();
  ASSERT_EQ(scene.GetCount(A_NOTE), 1);
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, 0), 11);
  EXPECT_EQ(interp.pendingNotes.Count(), 0);
}

}  // namespace
