// The scene edits' and file upgrades' calls into the phases and rooms: a
// merged-in phase arrives without results, an old phase row's parameters
// are brought up to date by its kind, rows of unknown or damaged kinds
// change nothing, and an old file's room index is kept only where it names
// a room; the meshes renumber and drop their tracker links as trackers
// and shots go.
#include "app/scenehooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mesh/meshlinks.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "testing/defaultphase.h"
#include "platform/dlghook.h"
#include "scene/sceneopen.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/merge.h"
#include "scene/shift.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/sceneupgrade.h"
#include "scene/shots/shotimages.h"
#include "panels/roomgr.h"
#include "script/tamsel.h"

namespace {

// A kind whose stored parameters always need one upgrade.
class UpgradingKind : public DefaultPhase {
 public:
  UpgradingKind(QilScene* scene, int row) : DefaultPhase(scene, row) {}
  void GetTitle(Str* out) override { out->Set(""); }
  void GetCategory(Str* out) override { out->Set(""); }
  int GetKind() override { return kKind; }
  int Run() override { return 0; }
  int UpgradeParams() override { return 1; }
  static constexpr int kKind = 7;
};

class SceneHooksTest : public ::testing::Test {
 protected:
  SceneHooksTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    scene.mondoDepth++;
    SetPhaseMakerForTest(UpgradingKind::kKind, [](QilScene* s, int r) -> Phase* { return new UpgradingKind(s, r); });
    InstallSceneHooks();
  }
  void TearDown() override {
    scene.mondoDepth--;
    SetPhaseMakerForTest(UpgradingKind::kKind, nullptr);
    InstallSceneUpgrade({});
    InstallSceneEdit({});
  }
  QilI scene;
};

// Deleting an object deletes its meshes the mesh way: the selected meshes
// after them move down with their rows.
TEST_F(SceneHooksTest, AnObjectsMeshesGoWithTheSelectionRenumbered) {
  ObjRef obj = scene.NewObject(1);
  for (int i = 0; i < 3; ++i) CreateMesh(&scene);
  SetMeshParent(&scene, 1, obj.row);
  SetMeshSelectedState(&scene, 2, true);
  ASSERT_EQ(DeleteSceneObject(&scene, &obj), 1);
  ASSERT_EQ(scene.GetSafeCount(A_MESH), 2);
  ASSERT_EQ(scene.GetSafeCount(A_SCENE, ScnF::MultiSelection), 1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::MultiSelection, 0), 1);
}

// A tracker row owned by `owner`, listed in the object's trackers.
int AddTracker(QilI* scene, int owner) {
  const int t = scene->GetCount(A_TRACKER);
  scene->NewNodeTab(A_TRACKER, t);
  scene->SetInt(0, A_TRACKER, t, TrkF::Selected);
  scene->SetInt(owner, A_TRACKER, t, TrkF::Owner);
  scene->SetInt(-1, A_TRACKER, t, TrkF::Opposite);
  scene->SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
  scene->SetInt(t, A_OBJ, owner, ObjF::Trackers, scene->GetCount(A_OBJ, owner, ObjF::Trackers));
  return t;
}

std::vector<std::array<int, 3>> MeshVertexLinks(QilI* scene, int mesh) {
  std::vector<std::array<int, 3>> out;
  for (int i = 0, n = scene->GetSafeCount(A_MESH, mesh, MeshF::TrackerLinks); i < n; ++i) {
    VertexTrackerLink r;
    scene->Get(DT_VTXTRKLINK, &r, sizeof r, A_MESH, mesh, MeshF::TrackerLinks, i);
    out.push_back({r.shot, r.vertex, r.tracker});
  }
  return out;
}

std::vector<std::array<int, 2>> MeshTriangleLinks(QilI* scene, int mesh) {
  std::vector<std::array<int, 2>> out;
  for (int i = 0, n = scene->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks); i < n; ++i) {
    TripleLink r;
    scene->Get(DT_TRIPLELINK, &r, sizeof r, A_MESH, mesh, MeshF::TripleLinks, i);
    out.push_back({r.shot, r.tracker});
  }
  return out;
}

void AddTriangleLink(QilI* scene, int mesh, int tracker, int shot) {
  const TripleLink r{tracker, shot, {0, 1, 2}, 1, 0, 0};
  scene->Set(DT_TRIPLELINK, &r, sizeof r, A_MESH, mesh, MeshF::TripleLinks,
             scene->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks));
}

// Deleting the camera of shot 1 of three: its links go, and the links of
// shot 2 follow their shot down to 1 in both lists.
TEST_F(SceneHooksTest, DeletingAShotMovesTheLaterShotsLinksDown) {
  int cams[3] = {0, scene.NewCamera().row, scene.NewCamera().row};
  ASSERT_EQ(scene.GetCount(A_SHOT), 3);
  int trk[3];
  for (int s = 0; s < 3; ++s) trk[s] = AddTracker(&scene, cams[s]);
  const int m = CreateMesh(&scene);
  for (int s = 0; s < 3; ++s) {
    LinkVertexToTracker(&scene, m, 4, trk[s]);
    AddTriangleLink(&scene, m, trk[s], s);
  }
  ObjRef doomed{cams[1]};
  ASSERT_EQ(DeleteSceneObject(&scene, &doomed), 1);
  ASSERT_EQ(scene.GetCount(A_SHOT), 2);
  // Tracker 1 went with its camera: tracker 2 is now row 1.
  EXPECT_EQ(MeshVertexLinks(&scene, m), (std::vector<std::array<int, 3>>{{0, 4, 0}, {1, 4, 1}}));
  EXPECT_EQ(MeshTriangleLinks(&scene, m), (std::vector<std::array<int, 2>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(FindLinkedTracker(&scene, m, 4, 1), 1);
}

// Deleting tracker 5 of ten drops its links and lowers the numbers above it.
TEST_F(SceneHooksTest, DeletingATrackerRenumbersMeshLinks) {
  for (int i = 0; i < 10; ++i) AddTracker(&scene, 0);
  const int m = CreateMesh(&scene);
  for (int v = 0; v < 4; ++v) LinkVertexToTracker(&scene, m, v, 4 + v);
  AddTriangleLink(&scene, m, 5, 0);
  AddTriangleLink(&scene, m, 9, 0);
  Tab<int> rows;
  rows.Append(5);
  DeleteTrackers(&scene, &rows);
  EXPECT_EQ(MeshVertexLinks(&scene, m), (std::vector<std::array<int, 3>>{{0, 0, 4}, {0, 2, 5}, {0, 3, 6}}));
  EXPECT_EQ(MeshTriangleLinks(&scene, m), (std::vector<std::array<int, 2>>{{0, 8}}));
}

TEST_F(SceneHooksTest, PhaseRowsOfKnownKindsOnly) {
  int known = NewPhase(&scene, UpgradingKind::kKind);
  ASSERT_GE(known, 0);
  scene.SetInt(1, A_PHASE, known, PhzF::HasBeenRun);
  EXPECT_EQ(UpgradePhaseRowParams(&scene, known), 1);
  ClearPhaseRowOutputs(&scene, known);
  EXPECT_EQ(scene.GetInt(A_PHASE, known, PhzF::HasBeenRun), 0);
  // A kind this build does not know, and a kind slot of the wrong type.
  scene.SetInt(53, A_PHASE, known, PhzF::Kind);
  scene.SetInt(1, A_PHASE, known, PhzF::HasBeenRun);
  EXPECT_EQ(UpgradePhaseRowParams(&scene, known), 0);
  ClearPhaseRowOutputs(&scene, known);
  EXPECT_EQ(scene.GetInt(A_PHASE, known, PhzF::HasBeenRun), 1);
  scene.Set(DT_NUL, nullptr, 0, A_PHASE, known, PhzF::Kind);
  scene.SetDouble(7.0, A_PHASE, known, PhzF::Kind);
  EXPECT_EQ(UpgradePhaseRowParams(&scene, known), 0);
}

TEST_F(SceneHooksTest, AMergedPhaseArrivesWithoutResults) {
  QilI other(1);
  NewScene(&other);
  other.mondoDepth++;
  int p = NewPhase(&other, UpgradingKind::kKind);
  ASSERT_GE(p, 0);
  other.SetInt(1, A_PHASE, p, PhzF::HasBeenRun);
  int before = scene.GetCount(A_PHASE);
  ASSERT_EQ(MergeScene(&scene, &other, 1), 1);
  ASSERT_EQ(scene.GetCount(A_PHASE), before + 1);
  EXPECT_EQ(scene.GetInt(A_PHASE, before, PhzF::HasBeenRun), 0);
  other.mondoDepth--;
}

// A time shift reaches the phases: run state cleared, frame parameters and
// animated ones moved, and the camera's per-object channel moved too.
TEST_F(SceneHooksTest, ShiftingTheShotMovesThePhasesFrames) {
  constexpr int kFilterKind = 16, kFirstFrame = 9, kAnimated = 1;
  const int row = NewPhase(&scene, kFilterKind);
  ASSERT_GE(row, 0);
  std::unique_ptr<Phase> p(CreatePhaseOfKind(kFilterKind, &scene, row));
  ASSERT_TRUE(p);
  p->SetParamInt(kFirstFrame, 10);
  const GenKey none{0, 0, 0, -1, 0};
  scene.Set(DT_NUL, nullptr, 0, A_PHASE, row, PhzF::ParamBase + kAnimated);
  scene.NewList(DT_GENKEY, &none, sizeof none, A_PHASE, row, PhzF::ParamBase + kAnimated);
  for (int f : {2, 20}) p->SetParamKey(kAnimated, f, f);
  scene.SetInt(1, A_PHASE, row, PhzF::HasBeenRun);
  int64_t camId = 0;
  scene.Get(DT_LONG, &camId, sizeof camId, A_OBJ, 0, UidF::Obj);
  scene.NewNodeTab(A_PHASE, row, PhzF::ObjKey);
  scene.Set(DT_LONG, &camId, sizeof camId, A_PHASE, row, PhzF::ObjKey, 0);
  scene.NewNodeTab(A_PHASE, row, PhzF::ObjAnaDist);
  const GenKey key{0.5, 0, 0, 8, 0};
  scene.NewList(DT_GENKEY, &none, sizeof none, A_PHASE, row, PhzF::ObjAnaDist, 0);
  scene.Set5(DT_GENKEY, &key, sizeof key, A_PHASE, row, PhzF::ObjAnaDist, 0, 0);

  ShiftShotFrames(&scene, 0, -4);
  EXPECT_EQ(scene.GetInt(A_PHASE, row, PhzF::HasBeenRun), 0);
  EXPECT_EQ(p->GetParamInt(kFirstFrame), 6);
  EXPECT_TRUE(p->FindParamKey(kAnimated, 16));
  EXPECT_EQ(p->GetParamAt(kAnimated, 16), 20);
  GenKey moved;
  const int keys = scene.GetCount(A_PHASE, row, PhzF::ObjAnaDist, 0);
  scene.Get5(DT_GENKEY, &moved, sizeof moved, A_PHASE, row, PhzF::ObjAnaDist, 0, keys - 1);
  EXPECT_EQ(moved.frame, 4);
  ShiftShotFrames(&scene, 0, -8);
  EXPECT_EQ(p->GetParamInt(kFirstFrame), 0) << "frames stop at 0";
}

// Without a room list the thirteen built-in rooms bound the kept index.
TEST_F(SceneHooksTest, RoomSetUpKeepsOnlyAnIndexThatNamesARoom) {
  const int cases[][2] = {{5, 5}, {12, 12}, {13, -1}, {40, -1}, {-1, -1}};
  for (const auto& c : cases) {
    scene.roomIndex = c[0];
    EXPECT_EQ(SetUpSceneRooms(&scene), c[1]) << c[0];
    EXPECT_EQ(scene.roomIndex, c[1]);
  }
}

// A script's room change finds the room by its exact name.
TEST_F(SceneHooksTest, ScriptsFindRoomsByTheirExactNames) {
  InstallSceneHooks();
  ASSERT_EQ(TamselFindRoomHook, &FindSceneRoom);
  for (int i = 0; i < kFactoryRoomCount; ++i) {
    const char* name = FactoryRoom(i).name.Text();
    const int found = FindSceneRoom(&scene, name);
    ASSERT_GE(found, 0) << name;
    EXPECT_STREQ(FactoryRoom(found).name.Text(), name);
  }
  for (const char* name : {"Nowhere", "", "solver"}) EXPECT_EQ(FindSceneRoom(&scene, name), -1) << name;
}

std::string gTold;
int Tell(int, const char*, const char* text) {
  gTold += text ? text : "";
  return IDOK;
}

// A file whose phases feed each other in a ring opens, says so, and its
// graph can be walked.
TEST_F(SceneHooksTest, ASceneFileWithALoopedPhaseGraphOpensAndReportsTheLoop) {
  int a = NewPhase(&scene, UpgradingKind::kKind), b = NewPhase(&scene, UpgradingKind::kKind);
  ConnectPhaseInput(&scene, a, 0, GetPhaseUniqueID(&scene, b));
  ConnectPhaseInput(&scene, b, 0, GetPhaseUniqueID(&scene, a));
  const std::string path = ::testing::TempDir() + "looped_phases.qmf";
  ASSERT_EQ(scene.WriteFile(path.c_str(), 0), 1);
  QilI other(1);
  gTold.clear();
  DialogAnswerHook old = SetDialogAnswerHook(Tell);
  const int opened = OpenSceneFile(&other, path.c_str(), 1);
  SetDialogAnswerHook(old);
  ASSERT_EQ(opened, 1);
  EXPECT_NE(gTold.find(kPhaseLoopMessage), std::string::npos) << gTold;
  EXPECT_TRUE(PhaseGraphHasCycle(&other));
  EXPECT_FALSE(IsPhaseChainRun(&other, 0));
}

TEST_F(SceneHooksTest, DeletingATrackerDropsItsColumnInEveryPhase) {
  for (int i = 0; i < 2; ++i) {
    scene.NewNodeTab(A_TRACKER, i);
    const int64_t id = 100 + i;
    scene.Set(DT_LONG, &id, sizeof id, A_TRACKER, i, TrkF::UniqueId);
  }
  int p = NewPhase(&scene, UpgradingKind::kKind);
  for (int i = 0; i < 2; ++i) {
    const int64_t id = 100 + i;
    scene.Set(DT_LONG, &id, sizeof id, A_PHASE, p, PhzF::TrkKey, i);
    scene.SetDouble(1.5 + i, A_PHASE, p, PhzF::TrkError, i);
  }
  Tab<int> rows;
  rows.Append(0);
  DeleteTrackers(&scene, &rows);
  ASSERT_EQ(scene.GetSafeCount(A_PHASE, p, PhzF::TrkError), 1);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_PHASE, p, PhzF::TrkError, 0), 2.5);
}

// Shot 0 of `s` saved as w x h with a tracker keyed at (0.5, -0.25), its
// image positions upgraded as a 2022 file's (what it tells is in gTold):
// the key afterwards.
TrackerKey UpgradedOldKey(QilI* s, int w, int h) {
  s->SetInt(w, A_SHOT, 0, ShotF::SavedWidth);
  s->SetInt(h, A_SHOT, 0, ShotF::SavedHeight);
  const int t = s->CreateTracker(0);
  const TrackerKey key{0, 0.5f, -0.25f};
  s->NewList(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys);
  s->Set(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, 0);
  gTold.clear();
  DialogAnswerHook old = SetDialogAnswerHook(Tell);
  UpgradeImageCoordinates(s, SceneFileVersion{2022.01, 2201});
  SetDialogAnswerHook(old);
  TrackerKey after{};
  s->Get(DT_TRACKERKEY, &after, sizeof after, A_TRACKER, t, TrkF::HandKeys, 0);
  return after;
}

// An older scene's image positions are rescaled by the size of the shot's
// image file as the reader measures it, not only by the size the file
// last saw (which files of that age do not hold).
TEST_F(SceneHooksTest, AnOldScenesShotsAreMeasuredFromTheirImageFiles) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick convert";
  const std::string image = ::testing::TempDir() + "old_scene_plate.png";
  ASSERT_EQ(std::system(("convert -size 64x36 xc:gray '" + image + "'").c_str()), 0);
  InstallShotImages(kShotImagesOfShots);
  scene.SetString(image.c_str(), A_SHOT, 0, ShotF::Name);
  const TrackerKey scaled = UpgradedOldKey(&scene, 0, 0);
  EXPECT_EQ(gTold, "");
  EXPECT_EQ(scaled.u, static_cast<float>(0.5f * (63.0 / 64)));
  EXPECT_EQ(scaled.v, static_cast<float>(-0.25f * (35.0 / 36)));
  InstallShotImages({});
  std::remove(image.c_str());
}

// An older scene without its image file is rescaled by the size it last
// saw; a saved size of one pixel or less (a hostile or damaged file) would
// collapse or mirror every position, so it counts as unknown and the
// positions stay as read.
TEST_F(SceneHooksTest, AnOldScenesSavedSizeRescalesOnlyWhenItIsAnImageSize) {
  const struct {
    int w, h;
    bool scaled;
  } kCases[] = {{64, 36, true}, {2, 2, true}, {1, 36, false}, {64, 1, false}, {-64, 36, false}, {0, 0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    QilI s(1);
    NewScene(&s);
    s.mondoDepth++;
    s.SetString("", A_SHOT, 0, ShotF::Name);
    const TrackerKey after = UpgradedOldKey(&s, c.w, c.h);
    EXPECT_EQ(gTold.find("cannot be determined") == std::string::npos, c.scaled) << gTold;
    const double sx = c.scaled ? (c.w - 1.0) / c.w : 1.0, sy = c.scaled ? (c.h - 1.0) / c.h : 1.0;
    EXPECT_EQ(after.u, static_cast<float>(0.5f * sx));
    EXPECT_EQ(after.v, static_cast<float>(-0.25f * sy));
    s.mondoDepth--;
  }
}

}  // namespace
