// Deleting trackers and objects with the renumbering of every reference,
// the last-camera refusal, bounded host walks, and resetting a solution.
#include "scene/sceneedit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"

#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Texts of the message boxes raised since SetUp, in order. An empty vector is how a test shows
// that no box appeared.
std::vector<std::string> gMessages;
// Null text is stored as an empty string, because a std::string can't be built from a null
// pointer, so the box still counts as one entry.
int RecordMessage(int, const char*, const char* text) {
  gMessages.push_back(text ? text : "");
  return 1;
}

// Each test starts from a new scene with the one camera that NewScene returns, and with message
// boxes diverted to RecordMessage. TearDown undoes SetUp's global hook and its mondoDepth step, so
// nothing carries over to the next test.
class SceneEditTest : public ::testing::Test {
protected:
  SceneEditTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
    gMessages.clear();
    previous = SetDialogAnswerHook(RecordMessage);
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    scene.mondoDepth--;
  }
  // A tracker row owned by `owner`, named "T<i>".
  int AddTracker(int owner) {
    // The count before the add is the new row, so rows are appended. The name keeps that first
    // number for good, which lets a test tell after a deletion which trackers survived and where
    // they moved.
    int t = scene.GetCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, t);
    scene.SetString(("T" + std::to_string(t)).c_str(), A_TRACKER, t, TrkF::Name);
    scene.SetInt(0, A_TRACKER, t, TrkF::Selected);
    scene.SetInt(owner, A_TRACKER, t, TrkF::Owner);
    // A nonzero value, so that a test can see whether a deletion cleared the locks or left them
    // alone.
    scene.SetInt(7, A_TRACKER, t, TrkF::AxisLocks);
    scene.SetInt(-1, A_TRACKER, t, TrkF::Opposite);
    scene.SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
    // Writing at the list's own count appends, which keeps the owner's list in step with the
    // tracker's Owner field.
    scene.SetInt(t, A_OBJ, owner, ObjF::Trackers, scene.GetCount(A_OBJ, owner, ObjF::Trackers));
    return t;
  }
  // A field of -1 ends the address at the row, for a string held directly there, as the scene's
  // solver output is.
  std::string Name(int table, int row, int field = 0) {
    Str s;
    scene.GetString(&s, table, row, field);
    return s.Text();
  }
  std::vector<int> Ints(int a0, int a1, int a2) {
    std::vector<int> v;
    for (int k = 0; k < scene.GetCount(a0, a1, a2); ++k) v.push_back(scene.GetInt(a0, a1, a2, k));
    return v;
  }
  QilI scene;
  ObjRef cam;
  DialogAnswerHook previous = nullptr;
};

// Rows 2 and 5 of eight go, and each surviving reference drops by the number of deleted rows below
// it: 3 becomes 2, 4 becomes 3, 6 becomes 4 and 7 becomes 5.
TEST_F(SceneEditTest, DeletingListedTrackersRenumbersEveryReference) {
  for (int i = 0; i < 8; ++i) AddTracker(cam.row);
  scene.SetInt(1, A_SCENE, ScnF::SelectionKind);
  scene.SetInt(6, A_SCENE, ScnF::SelectionRow);
  scene.SetInt(5, A_TRACKER, 3, TrkF::Opposite);  // partner deleted
  scene.SetInt(7, A_TRACKER, 4, TrkF::Opposite);  // partner moves to 5
  scene.NewNodeTab(A_LIGHT, 0);
  int32_t def = -1;
  scene.NewList(DT_INT, &def, 4, A_LIGHT, 0, LightF::Trackers);
  for (int v : {7, 2, -1, 0}) scene.SetInt(v, A_LIGHT, 0, LightF::Trackers, scene.GetCount(A_LIGHT, 0, LightF::Trackers));
  scene.NewNodeTab(A_SCENE, ScnF::KeySelections, 0);

  Tab<int> rows;
  rows.Append(2);
  rows.Append(5);
  DeleteTrackers(&scene, &rows);

  ASSERT_EQ(scene.GetCount(A_TRACKER), 6);
  std::vector<std::string> names;
  for (int t = 0; t < 6; ++t) names.push_back(Name(A_TRACKER, t));
  EXPECT_EQ(names, (std::vector<std::string>{"T0", "T1", "T3", "T4", "T6", "T7"}));
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionRow), 4);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), 1);
  // Row 2 is now T3, whose partner was deleted: the link becomes -1 and its axis locks are
  // cleared. T4, in row 3, keeps its locks because its partner only moved.
  EXPECT_EQ(scene.GetInt(A_TRACKER, 2, TrkF::Opposite), -1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 2, TrkF::AxisLocks), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 3, TrkF::Opposite), 5);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 3, TrkF::AxisLocks), 7);
  // A light's list keeps its length: {7, 2, -1, 0} turns into {5, -1, -1, 0}, with the deleted
  // tracker's place set to -1 and not closed up. The object's list below is closed up instead.
  EXPECT_EQ(Ints(A_LIGHT, 0, LightF::Trackers), (std::vector<int>{5, -1, -1, 0}));
  EXPECT_EQ(Ints(A_OBJ, cam.row, ObjF::Trackers), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
}

TEST_F(SceneEditTest, DeletingTheSelectedTrackerClearsTheSelection) {
  for (int i = 0; i < 3; ++i) AddTracker(cam.row);
  scene.SetInt(1, A_TRACKER, 1, TrkF::Selected);
  scene.SetInt(2, A_SCENE, ScnF::SelectionKind);
  scene.SetInt(1, A_SCENE, ScnF::SelectionRow);
  // With no row list, the trackers whose Selected field is set are deleted, here row 1 alone. The
  // scene's selection named that row, so both its row and its kind go to -1.
  DeleteTrackers(&scene, nullptr);
  EXPECT_EQ(scene.GetCount(A_TRACKER), 2);
  EXPECT_EQ(Name(A_TRACKER, 1), "T2");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionRow), -1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), -1);
}

TEST_F(SceneEditTest, DeletingNoSelectedTrackerStillRebuildsTheLists) {
  for (int i = 0; i < 2; ++i) AddTracker(cam.row);
  // The list holds {0, 1} at this point, so this adds a third entry naming a tracker that doesn't
  // exist. Only a rebuild from the trackers' owners removes it, as no tracker is selected for
  // deletion.
  scene.SetInt(9, A_OBJ, cam.row, ObjF::Trackers, 2);  // stale entry
  scene.NewNodeTab(A_SCENE, ScnF::KeySelections, 0);
  DeleteTrackers(&scene, nullptr);
  EXPECT_EQ(scene.GetCount(A_TRACKER), 2);
  EXPECT_EQ(Ints(A_OBJ, cam.row, ObjF::Trackers), (std::vector<int>{0, 1}));
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
}

// The camera is given two trackers, a mesh and a hosted object, so a refusal that came after part
// of the deletion would show in one of the counts.
TEST_F(SceneEditTest, TheLastCameraIsRefusedBeforeAnythingIsDeleted) {
  AddTracker(cam.row);
  AddTracker(cam.row);
  scene.NewNodeTab(A_MESH, 0);
  scene.SetInt(cam.row, A_MESH, 0, MeshF::Parent);
  ObjRef mover = scene.NewObject(1);
  ObjRef o = cam;
  EXPECT_EQ(DeleteSceneObject(&scene, &o), 1);
  ASSERT_EQ(gMessages, (std::vector<std::string>{"The last camera can not be deleted"}));
  EXPECT_EQ(scene.GetCount(A_OBJ), 2);  // the hosted object stays too
  EXPECT_EQ(scene.GetInt(A_OBJ, mover.row, ObjF::Host), cam.row);
  EXPECT_EQ(scene.GetCount(A_TRACKER), 2);
  EXPECT_EQ(scene.GetCount(A_MESH), 1);
  EXPECT_EQ(scene.GetCount(A_SHOT), 1);
}

// A client's request is refused in the error log: a box would wait for a
// person while the client holds the scene.
TEST_F(SceneEditTest, AQuietRefusalOfTheLastCameraRaisesNoBox) {
  AddTracker(cam.row);
  // A writable array, since mkstemp replaces the X characters in place with the name it chose.
  char path[] = "/tmp/qm_sceneedit_log.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ErrorLog log;
  ErrorLog::InitAt(&log, path, false);
  ErrorLog* previousLog = TheErrorLog;
  // The global points at a local log from here until it is put back below. No ASSERT may stand in
  // between: its early return would leave the global pointing at a destroyed object.
  TheErrorLog = &log;
  ObjRef o = cam;
  EXPECT_EQ(DeleteSceneObject(&scene, &o, /*quiet=*/true), 1);
  // The text has to reach the file before it is read back below.
  ErrorLog::Flush(&log);
  TheErrorLog = previousLog;
  EXPECT_TRUE(gMessages.empty());
  EXPECT_EQ(scene.GetCount(A_OBJ), 1);
  EXPECT_EQ(scene.GetCount(A_TRACKER), 1);
  std::ifstream in(path);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("The last camera can not be deleted"), std::string::npos) << text;
  unlink(path);
}

// Objects 0 and 1 go, so the second camera moves from row 2 to row 0. Its host, which is itself,
// must follow, as must its shot (1 to 0), its tracker (1 to 0) and the owner named there.
TEST_F(SceneEditTest, DeletingACameraTakesItsObjectsTrackersAndShot) {
  ObjRef mover = scene.NewObject(1);  // hosted by camera 0
  ObjRef cam2 = scene.NewCamera();    // on shot 1
  AddTracker(mover.row);
  AddTracker(cam2.row);
  scene.NewNodeTab(A_PREPSET, 0);
  scene.SetInt(0, A_PREPSET, 0, PrepF::Shot);
  scene.NewNodeTab(A_PREPSET, 1);
  scene.SetInt(1, A_PREPSET, 1, PrepF::Shot);
  ASSERT_EQ(scene.GetInt(A_OBJ, cam2.row, ObjF::Shot), 1);

  ObjRef o = cam;
  DeleteSceneObject(&scene, &o);
  EXPECT_TRUE(gMessages.empty());
  EXPECT_EQ(o.row, 0);
  ASSERT_EQ(scene.GetCount(A_OBJ), 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, 0, ObjF::Host), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, 0, ObjF::Shot), 0);
  EXPECT_EQ(scene.GetCount(A_SHOT), 1);
  EXPECT_EQ(scene.GetCount(A_BLIP), 1);
  ASSERT_EQ(scene.GetCount(A_TRACKER), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 0, TrkF::Owner), 0);
  EXPECT_EQ(Ints(A_OBJ, 0, ObjF::Trackers), (std::vector<int>{0}));
  ASSERT_EQ(scene.GetCount(A_PREPSET), 1);
  // The set left is the one made for shot 1, renumbered to 0; the set of the deleted shot is gone.
  EXPECT_EQ(scene.GetInt(A_PREPSET, 0, PrepF::Shot), 0);
}

// Two objects host each other, so following hosts from either never reaches a camera and the root
// is -1. An unbounded walk would hang the test and not fail an expectation.
TEST_F(SceneEditTest, HostWalksEndOnACycle) {
  ObjRef a = scene.NewObject(1);
  ObjRef b = scene.NewObject(1);
  scene.SetInt(b.row, A_OBJ, a.row, ObjF::Host);
  scene.SetInt(a.row, A_OBJ, b.row, ObjF::Host);
  EXPECT_EQ(RootCameraRow(&scene, a.row), -1);
  EXPECT_EQ(RootCameraRow(&scene, cam.row), cam.row);
  ResetSolution(&scene, 1);  // walks every object's host chain
  ObjRef o = a;
  DeleteSceneObject(&scene, &o);  // the hosted set closes on itself
  // Deleting one takes the other as its hosted object, leaving the camera, which is outside the
  // cycle.
  EXPECT_EQ(scene.GetCount(A_OBJ), 1);
}

TEST_F(SceneEditTest, PhaseResetBlanksTheShotRangeOnly) {
  scene.SetInt(10, A_SHOT, 0, ShotF::Start);
  scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
  scene.SetString("solver said", A_SCENE, ScnF::SolverOutput);
  HexKey k{};
  k.x = 5;
  k.state = 1;
  // Frames 0 to 24 are filled, so there are solved keys on both sides of the shot's range of 10 to
  // 20.
  for (int f = 0; f < 25; ++f) scene.Set(DT_HEXKEY, &k, sizeof(k), A_OBJ, cam.row, ObjF::SolvedPath, f);
  ResetSolution(&scene, 2);
  HexKey got;
  // The frames on either side of each end show that both 10 and 20 are blanked, while 9 and 21
  // keep their x of 5 and their zero keyTypes.
  for (int f : {9, 10, 20, 21}) {
    scene.Get(DT_HEXKEY, &got, sizeof(got), A_OBJ, cam.row, ObjF::SolvedPath, f);
    bool blank = f >= 10 && f <= 20;
    EXPECT_EQ(got.x, blank ? 0.0 : 5.0) << f;
    EXPECT_EQ(got.keyTypes, blank ? 0x3F : 0) << f;
  }
  EXPECT_EQ(Name(A_SCENE, ScnF::SolverOutput, -1), "solver said");
}

TEST_F(SceneEditTest, UserResetKeepsRefineObjectsWithAMessageEach) {
  ObjRef a = scene.NewObject(1);
  ObjRef b = scene.NewObject(1);
  scene.SetInt(1, A_OBJ, a.row, ObjF::SolverMode);
  scene.SetInt(3, A_OBJ, b.row, ObjF::SolverMode);
  HexKey k{};
  k.state = 1;
  // One key in each path, so a count of 0 afterwards means emptied and 1 means kept.
  for (ObjRef o : {cam, a, b}) scene.Set(DT_HEXKEY, &k, sizeof(k), A_OBJ, o.row, ObjF::SolvedPath, 0);
  ResetSolution(&scene, 0);
  // One message for each of the objects in modes 1 and 3, whose paths stay; the camera's path is
  // emptied without one.
  EXPECT_EQ(gMessages.size(), 2u);
  EXPECT_EQ(scene.GetCount(A_OBJ, cam.row, ObjF::SolvedPath), 0);
  EXPECT_EQ(scene.GetCount(A_OBJ, a.row, ObjF::SolvedPath), 1);
  EXPECT_EQ(scene.GetCount(A_OBJ, b.row, ObjF::SolvedPath), 1);
}

}  // namespace
