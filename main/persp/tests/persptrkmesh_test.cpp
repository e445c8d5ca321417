// "Convert to Mesh": the first free "TrkMesh%02d" name, vertices placed at
// and linked to the trackers, appended to the edit mesh as its new
// selection, unsolved trackers by their seeds or, without one, at the
// centre of the others, and one undo step that takes it all back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/tests/viewfixture.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// The conversion reaches meshes through a table of functions, so the fixture fills that table with
// the real mesh routines and the tests read the results back from the scene. Each test body starts
// with an undo step open, and its trackers belong to the one camera whose trackers the view
// converts.
class PerspTrkMeshTest : public PerspViewTest {
 protected:
  void SetUp() override {
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -100, 10};
    MakeView(loc, 1, 100, 100);
    PerspMeshOps ops;
    ops.createMesh = CreateMesh;
    ops.setParent = SetMeshParent;
    ops.setVertexWorldPos = SetMeshVertexWorldPos;
    ops.setVertexSelected = SetMeshVertexSelected;
    ops.clearVertexSelection = ClearMeshVertexSelection;
    ops.clearFaceSelection = ClearMeshFaceSelection;
    ops.linkVertexToTracker = LinkVertexToTracker;
    InstallPerspMeshOps(ops);
    scene.Begin(QM_BEGIN_TAG);
  }
  void TearDown() override {
    // The table is installed without reference to a view, so it outlives the fixture; an empty one
    // is put back so that later tests do not inherit these functions.
    InstallPerspMeshOps(PerspMeshOps{});
    PerspViewTest::TearDown();
  }
  int SolvedTracker(Vector p) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, p, 1);
    return t;
  }
  // The returned string is a copy, because the text belongs to the local Str.
  std::string Name(int m) {
    Str s;
    scene.GetString(&s, A_MESH, m, MeshF::Name);
    return s.Text();
  }
  Vector Vertex(int m, int i) {
    Vector v;
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
    return v;
  }
};

TEST_F(PerspTrkMeshTest, NewMeshTakesTheFirstFreeNumber) {
  // Numbers 01 and 03 are taken, which leaves a gap at 02; Box01 has another prefix and must not
  // count.
  for (const char* name : {"TrkMesh01", "TrkMesh03", "Box01"}) scene.SetString(name, A_MESH, CreateMesh(&scene), MeshF::Name);
  EXPECT_EQ(PerspTrackerMeshName(&scene), "TrkMesh02");
  SolvedTracker({1, 2, 3});
  const int m = view->ConvertTrackersToMesh();
  EXPECT_EQ(Name(m), "TrkMesh02");
  // With 02 now in use, 01 to 03 are all taken and the next free number is 04.
  EXPECT_EQ(PerspTrackerMeshName(&scene), "TrkMesh04");
}

TEST_F(PerspTrkMeshTest, WithoutAnEditMeshEveryTrackerOfTheCameraBecomesAVertex) {
  // The second tracker is unsolved and has no seed: it still gets its
  // vertex and link, at the centre of the others, so vertex i stays
  // tracker i's.
  const Vector at[4] = {{1, 2, 3}, {-1, 7.0 / 3, 4.0 / 3}, {-4, 0, 2}, {0, 5, -1}};
  int t[4];
  // Creation order matters: vertex i is later compared with at[i] and its link with t[i]. Tracker
  // 1 gets no position, and its expected place is the mean of the other three, for example x = (1
  // - 4 + 0) / 3 = -1.
  for (int i = 0; i < 4; ++i) t[i] = i == 1 ? scene.CreateTracker(cam.row) : SolvedTracker(at[i]);
  const int m = view->ConvertTrackersToMesh();
  ASSERT_GE(m, 0);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::EditMesh), m);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 4);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1) << "a camera is no parent";
  Str kind;
  scene.GetString(&kind, A_MESH, m, MeshF::Kind);
  EXPECT_STREQ(kind.Text(), "TrackerMesh");
  for (int i = 0; i < 4; ++i) {
    const Vector v = Vertex(m, i);
    EXPECT_NEAR(v.x, at[i].x, 1e-12) << i;
    EXPECT_NEAR(v.y, at[i].y, 1e-12) << i;
    EXPECT_NEAR(v.z, at[i].z, 1e-12) << i;
    EXPECT_EQ(FindLinkedTracker(&scene, m, i, scene.GetInt(A_OBJ, cam.row, ObjF::Shot)), t[i]) << i;
  }
  // The box must cover the new vertices. Its extremes all come from solved trackers with whole
  // coordinates, so they compare exactly; the averaged vertex lies inside.
  Vector lo, hi;
  scene.Get(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
  scene.Get(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
  EXPECT_EQ(lo.x, -4);
  EXPECT_EQ(lo.y, 0);
  EXPECT_EQ(lo.z, -1);
  EXPECT_EQ(hi.x, 1);
  EXPECT_EQ(hi.y, 5);
  EXPECT_EQ(hi.z, 3);
}

TEST_F(PerspTrkMeshTest, SelectedTrackersJoinTheEditMeshAsItsOnlySelectedVertices) {
  const int m = CreateMesh(&scene);
  for (int i = 0; i < 8; ++i) {
    const Vector v{double(i), 0, 0};
    scene.Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
  }
  const Face f{7, {0, 1, 2}};
  scene.Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, 0);
  // An old vertex and an old face are selected first, so the counts below show that the conversion
  // clears both selections.
  SetMeshVertexSelected(&scene, m, 3, true);
  SetMeshFaceSelected(&scene, m, 0, true);
  scene.SetInt(m, A_SCENE, ScnF::EditMesh);
  // Once any tracker is selected, only the selection is converted, unlike the test above where
  // none is.
  SolvedTracker({9, 9, 9});  // not selected: not added
  const int a = SolvedTracker({1, 1, 1}), b = SolvedTracker({2, 2, 2}), c = SolvedTracker({3, 3, 3});
  for (int t : {c, a, b}) scene.SetSelected(t, 1);
  // Closing the set-up as its own step before counting means the conversion alone accounts for the
  // one extra step, and undoing it keeps the eight original vertices.
  scene.Accept("set-up");
  const int steps = scene.undoable.Count();
  scene.Begin(QM_BEGIN_TAG);
  EXPECT_EQ(view->ConvertTrackersToMesh(), m);
  scene.Accept("Convert trackers to mesh");
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 11);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SelVertices), 3);
  // The mesh had vertices 0 to 7, so the three appended ones are 8, 9 and 10.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::SelVertices, k), 8 + k);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SelFaces), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 1) << "faces untouched";
  // Only the presence of a link is checked here, not which tracker each vertex got.
  for (int k = 0; k < 3; ++k) EXPECT_GE(FindLinkedTracker(&scene, m, 8 + k, scene.GetInt(A_OBJ, cam.row, ObjF::Shot)), 0);
  // One undo step takes the vertices back.
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  scene.Undo(0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 8);
  // Opens a step again, the state in which SetUp hands over the scene.
  scene.Begin(QM_BEGIN_TAG);
}

TEST_F(PerspTrkMeshTest, AnUnsolvedTrackerWithASeedTakesItsSeed) {
  // This is the only tracker, so there are no others to average and the position can come only
  // from the seed.
  const int t = scene.CreateTracker(cam.row);
  const double seed[3] = {4, 5, 6};
  scene.SetWorldLockPos(t, 0, seed);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
  const int m = view->ConvertTrackersToMesh();
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 1);
  const Vector v = Vertex(m, 0);
  EXPECT_NEAR(v.x, 4, 1e-12);
  EXPECT_NEAR(v.y, 5, 1e-12);
  EXPECT_NEAR(v.z, 6, 1e-12);
}

}  // namespace
