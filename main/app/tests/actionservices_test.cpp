// What start-up gives the keyboard actions: the Far toggle of the listed
// meshes parents them to the active camera by position only (and frees them
// again), each keeping where it is at the current frame; the key search of
// an object under hierarchy tracking finds its channels' keys, and under
// the roto panel the selected spline's.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "app/tests/apptest.h"
#include "core/transform.h"
#include "geoh/access/geohfields.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "roto/access/rotoaccess.h"
#include "scene/binkey.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/toolbar.h"

namespace {

class ActionServicesTest : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    InstallAppHooks();
    scene->mondoDepth++;
    camera = scene->activeObject;
    scene->SetInt(0, A_SHOT, 0, ShotF::Start);
    scene->SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene->SetInt(10, A_SHOT, 0, ShotF::FrameCount);
    HexKey key{2, -1, 4, 0.2, 0.3, 0.1, 2, DefaultPathKeyTypes};
    for (int f = 0; f < 10; ++f) scene->SetObjPathKey(camera, f, &key, kPathSeed);
    mesh = CreateMesh(scene.get());
    SetMeshWorldTransform(scene.get(), mesh, 3, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}});
    scene->SetInt(mesh, A_SCENE, ScnF::MultiSelection, 0);
    scene->currentFrame = 3;
    scene->mondoDepth--;
  }
  Transform World() {
    Transform t;
    GetMeshWorldTransform(scene.get(), mesh, 3, &t);
    return t;
  }
  ObjRef camera;
  int mesh = -1;
};

TEST_F(ActionServicesTest, FarParentsTheListedMeshToTheCameraAndBackInPlace) {
  const Transform before = World();
  DoAction(scene.get(), 2059, 0);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::Parent), camera.row);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::IsFar), 1);
  Transform after = World();
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;

  DoAction(scene.get(), 2059, 0);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::Parent), -1);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::IsFar), 0);
  after = World();
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;
}

// The key search of an object under hierarchy tracking stops at the keys of
// its lock-value channels, any channel, else at the shot's end.
TEST_F(ActionServicesTest, KeySearchOfAGeoHObjectStopsAtItsChannelKeys) {
  scene->mondoDepth++;
  scene->SetInt(10, A_OBJ, camera.row, ObjF::SolverMode);
  const struct {
    int channel, frame;
  } kKeys[] = {{0, 2}, {3, 7}, {6, 5}};
  for (const auto& k : kKeys) {
    const int field = ObjF::GeoHLockValueFirst + k.channel;
    ASSERT_EQ(scene->GetSafeType(A_OBJ, camera.row, field), DT_LIS) << k.channel;
    GenKeyChan chan;
    chan.Attach(scene.get(), 1, A_OBJ, camera.row, field);
    chan.SetKey1(k.frame, 1.0);
  }
  Thing* item = MakeCheckedThing(scene.get(), KIND_CAMERA, camera.row);
  ASSERT_NE(item, nullptr);
  SelectThing(scene.get(), item);
  delete item;
  scene->mondoDepth--;
  const struct {
    int from, id, to;
  } kSteps[] = {{3, 1075, 5}, {5, 1075, 7}, {7, 1075, 9}, {7, 1071, 5}, {5, 1071, 2}, {2, 1071, 0}};
  for (const auto& c : kSteps) {
    scene->currentFrame = c.from;
    DoAction(scene.get(), c.id, 1);
    EXPECT_EQ(scene->currentFrame, c.to) << c.id << " from " << c.from;
  }
}

// Under the roto panel the key search stops at the selected spline's keys
// (here its enable keys); without a selected spline it goes to frame 0.
TEST_F(ActionServicesTest, KeySearchUnderTheRotoPanelStopsAtTheSplinesKeys) {
  scene->mondoDepth++;
  const int spline = scene->RotoAccess::CreateSpline(0, SplineShape::Box(0.2, 0.2, 0.4, 0.4));
  scene->RotoAccess::SetSplineEnabled(spline, 4, false);
  scene->RotoAccess::SetSplineEnabled(spline, 6, true);
  scene->RotoAccess::SetSelectedSpline(spline);
  scene->mondoDepth--;
  scene->currentPanel = 8;
  const struct {
    int from, id, to;
  } kSteps[] = {{1, 1075, 4}, {4, 1075, 6}, {6, 1075, 9}, {8, 1071, 6}};
  for (const auto& c : kSteps) {
    scene->currentFrame = c.from;
    DoAction(scene.get(), c.id, 1);
    EXPECT_EQ(scene->currentFrame, c.to) << c.id << " from " << c.from;
  }
  scene->mondoDepth++;
  scene->RotoAccess::SetSelectedSpline(-1);
  scene->mondoDepth--;
  scene->currentFrame = 6;
  DoAction(scene.get(), 1075, 1);
  EXPECT_EQ(scene->currentFrame, 0);
  scene->currentPanel = -1;
}

// The direction key turns the play direction with the selected trackers',
// and the play bar's backwards button shows it at once.
class PlayBarDirection : public MainWindowTest {};

TEST_F(PlayBarDirection, TheTrackersDirectionKeyTurnsThePlayBar) {
  ASSERT_NE(scene->playBar, nullptr);
  const Butt* backwards = ButtOf(GetDlgItem(scene->playBar, IDC_PB_GOBWDS));
  ASSERT_NE(backwards, nullptr);
  scene->mondoDepth++;
  const int t = scene->CreateTracker(scene->activeObject.row);
  scene->SyncCache();
  scene->DeselectAll();
  scene->SetSelected(t, 1);
  scene->mondoDepth--;
  scene->ui.pbRate = 1;
  for (int shown : {1, 0}) {
    DoAction(scene.get(), 1050, 1);
    EXPECT_EQ(scene->ui.pbRate < 0, shown == 1);
    EXPECT_EQ(backwards->choice, shown);
  }
}

}  // namespace
