/*
 * Plugs functions that know the phases, rooms, meshes and views into the hook tables through which
 * scene upgrades and edits call them. InstallSceneHooks fills those tables, and the functions it
 * installs run later, when a hook fires. The phase row functions build a temporary phase object
 * from the row, call one method on it and drop it, so only what that method does outside the
 * object lasts. The room functions likewise work through a RoomMgr that lives for one call.
 */
#include "app/scenehooks.h"

#include <memory>

#include "app/appentry.h"
#include "camview/camfollow.h"
#include "geoh/geohweights.h"
#include "mesh/meshlinks.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "panels/roomgr.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "phase/phaseshift.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/sceneupgrade.h"
#include "scene/shots/shotimages.h"
#include "script/tamsel.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/toptabber.h"

namespace {

// The phase object of a row's kind; null for a kind no build knows.
std::unique_ptr<Phase> PhaseOfRow(QilI* scene, int row) {
  // A cell that holds no integer cannot be read as a kind, so such a row gets null just like a row
  // of an unknown kind; callers must test for it.
  if (scene->GetSafeType(A_PHASE, row, PhzF::Kind) != DT_INT) return nullptr;
  return std::unique_ptr<Phase>(CreatePhaseOfKind(scene->GetInt(A_PHASE, row, PhzF::Kind), scene, row));
}

// Room indexes of a manager without a room list run to the 13 built-in rooms.
constexpr int kBuiltInRooms = 13;

}  // namespace

int UpgradePhaseRowParams(QilI* scene, int phase) {
  std::unique_ptr<Phase> p = PhaseOfRow(scene, phase);
  // A row without a phase object has nothing to upgrade and answers 0.
  return p ? p->UpgradeParams() : 0;
}

void ClearPhaseRowOutputs(QilI* scene, int phase) {
  if (std::unique_ptr<Phase> p = PhaseOfRow(scene, phase)) p->ClearOutputs();
}

int SetUpSceneRooms(QilI* scene) {
  RoomMgr rooms(nullptr, -1);
  rooms.ReloadRooms(2);
  int count = rooms.RoomCount();
  if (count == 0) count = kBuiltInRooms;
  // Valid indexes run from 0 to count - 1: with 13 rooms, 12 is kept and 13 becomes -1, meaning no
  // room. An index that is already negative passes through.
  if (scene->roomIndex >= count) scene->roomIndex = -1;
  return scene->roomIndex;
}

void ResetSceneRooms(QilI*) {
  RoomMgr rooms(nullptr, -1);
  rooms.ReloadFactoryRooms();
}

int FindSceneRoom(QilI* scene, const char* name) {
  RoomMgr rooms(scene, -1);
  return rooms.FindRoom(name);
}

void InstallSceneHooks() {
  TamselFindRoomHook = FindSceneRoom;
  SceneUpgradeHook upgrade;
  upgrade.phaseUpgradeParams = UpgradePhaseRowParams;
  upgrade.roomSetUp = SetUpSceneRooms;
  upgrade.roomsReset = ResetSceneRooms;
  // Rows of files from before the texture settings get them at their defaults.
  // Rigs of the older deformation modes become mode 2 with partitioned weights.
  upgrade.geoHMeshWeights = [](QilI* scene, int mesh) { NormalizeGeoHWeights(scene, mesh, 1); };
  upgrade.resetMeshTexture = [](QilI* scene, int mesh) { SetMeshTextureDefaults(scene, mesh, kMeshTexMain); };
  upgrade.shotImageSize = ShotImageFileSize;
  InstallSceneUpgrade(upgrade);
  // Starts from what SceneEdit() returns, so members not assigned below keep their values when the
  // table is installed again; the upgrade table above starts from its defaults.
  SceneEditHook edit = SceneEdit();
  edit.phaseClearOutputs = ClearPhaseRowOutputs;
  // The hook gets one tracker by value, so the address of that parameter is passed as the tracker
  // list; it is valid only during the call.
  edit.phaseTrackerColumns = [](QilI* scene, int t) { ForgetTrackerInPhases(scene, &t, 0); };
  edit.phaseObjectColumns = [](QilI* scene, int o) {
    const ObjRef obj{o};
    ForgetObjectInPhases(scene, &obj, 0);
  };
  edit.phaseShotColumns = [](QilI* scene, int shot) { ForgetShotInPhases(scene, shot, 0); };
  edit.phaseShiftFrames = ShiftPhaseFrames;
  edit.phaseGraphLoaded = [](QilI* scene, const char* where) { ReportPhaseGraphLoop(scene, where); };
  edit.deleteMesh = DeleteMesh;
  edit.meshTrackerLinks = RenumberLinkTrackers;
  edit.meshShotLinks = RemoveDeletedShotLinks;
  InstallSceneEdit(edit);
  InstallActiveObjectHook({CamViewsFollowActiveObject, SyncWindowsToActiveObject, UpdateMainTitle});
}

void SyncWindowsToActiveObject(QilI* scene) {
  UpdateCamViewShots(scene);
  UpdateToolbar(scene, 1);
  UpdateRoomTabs(scene);
  FlushMeshGLCaches(scene);
}
