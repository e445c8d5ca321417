// What a left click without motion selects in the perspective view, with
// the name of its undo step: a flex's start or end, a point added to a flex,
// meshes, trackers (for the coordinate panel, a light's ray, a stereo link,
// the selection, or switching the active object), anything else.
#include "camview/camhooks.h"
#include "persp/perspect.h"
#include "persp/perspuihooks.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

PerspPanelHooks ThePerspPanelHooks;

namespace {

constexpr int kCoordPanel = 2;  // the panel carrier's coordinate-system panel
constexpr UINT kUpdateMainTitle = 3873;  // the main window retitles itself

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

bool CoordPanelOpen(QilI* scene) {
  HWND panel = scene->panelWindows[kCoordPanel];
  return panel && IsWindow(panel);
}

// Whether the new object's shot keeps the scene's play range: the active
// shot itself, one of the same first and last frame, or its stereo partner.
bool KeepsPlayRange(QilI* scene, int shot) {
  const int active = scene->activeShot;
  if (shot == active) return true;
  const int shots = scene->GetSafeCount(A_SHOT);
  if (shot < 0 || shot >= shots || active < 0 || active >= shots) return false;
  if (IntOr(scene, A_SHOT, shot, ShotF::Start, 0) == IntOr(scene, A_SHOT, active, ShotF::Start, 0) &&
      IntOr(scene, A_SHOT, shot, ShotF::Stop, 0) == IntOr(scene, A_SHOT, active, ShotF::Stop, 0))
    return true;
  return scene->GetStereoPartner(active) == shot;
}

}  // namespace

// The step's name, or null when the click must be refused.
const char* Perspect::SelectClicked(Thing* hit, POINT at, bool shift, bool alt, WPARAM wParam) {
  const int kind = hit ? hit->GetKind() : 0;
  if (ThePerspPanelHooks.pickFlexEnd && ThePerspPanelHooks.pickFlexEnd(scene, hit)) return "Set start/end of flex";
  if (kind == KIND_FLEX && shift && hit->GetPart() == -1) {
    const int flex = hit->GetFlex();
    if (scene->GetSafeCount(A_FLEX, flex, FlexF::SolvedPoints) == 0) {
      SelectThing(scene, hit);
      AddFlexPoint(flex, ViewFrame(), at);
      return "Add point to flex";
    }
  }
  if (kind == KIND_MESH) {
    const int mesh = hit->GetMesh();
    if (shift) {
      const auto& m = ThePerspMeshSelection;
      if (m.setSelected) m.setSelected(scene, mesh, !(m.isSelected && m.isSelected(scene, mesh)));
      return "Toggle Mesh Selection";
    }
    scene->DeselectAll();
    SelectThing(scene, hit);
    return "Select Mesh";
  }
  if (kind == KIND_TRACKER) return SelectClickedTracker(hit->GetTracker(), shift, alt, wParam);
  if (alt) return nullptr;
  SelectThing(scene, hit);
  return "Deselect in viewport";
}

int Perspect::CanLinkTo(int t) {
  if (scene->SelectedCount() != 1) return 0;
  const int selected = scene->GetSelected(0);
  if (selected == t) return 0;
  if (CoordPanelOpen(scene)) return 1;
  const int mine = scene->GetInt(A_TRACKER, selected, TrkF::Owner);
  const int theirs = scene->GetInt(A_TRACKER, t, TrkF::Owner);
  return scene->GetStereoPartnerObj(ObjRef{mine}).row == theirs && theirs >= 0;
}

const char* Perspect::SelectClickedTracker(int t, bool shift, bool alt, WPARAM wParam) {
  if (scene->camDrag.coordPickMode) {
    // The panel keeps its own undo steps: the click's hold goes.
    scene->Cancel();
    CamCoordPanelPick(scene, t);
    FlashTrackers(scene, &t, 1);
    return "";
  }
  if (scene->camDrag.lightRayMode) {
    PlaceLightRayPoint(scene, t);
    FlashTrackers(scene, &t, 1);
    return "Set ray to tracker";
  }
  if (alt) {
    if (!CanLinkTo(t)) return nullptr;
    scene->LinkStereoPair(t, static_cast<int>(wParam));
    if (IntOr(scene, A_TRACKER, t, TrkF::ZeroWeighted, 0)) scene->UpdateZWT(t);
    FlashTrackers(scene, &t, 1);
    return "Set linked tracker";
  }
  const int owner = scene->GetInt(A_TRACKER, t, TrkF::Owner);
  const int active = scene->activeObject.row;
  if (owner == active) {
    if (shift) {
      scene->SetSelected(t, scene->GetInt(A_TRACKER, t, TrkF::Selected) ? 0 : 1);
      return "Toggle Selection";
    }
    if (scene->ui.deleteTrkMode) {
      Tab<int> rows;
      rows.Add(t);
      DeleteTrackers(scene, &rows);
      return "Delete tracker";
    }
    scene->DeselectAll();
    scene->SetSelected(t, 1);
    return "Select in viewport";
  }
  const int opposite = scene->GetOpposite(t);
  if (opposite >= 0 && opposite < scene->GetSafeCount(A_TRACKER) &&
      scene->GetInt(A_TRACKER, opposite, TrkF::Owner) == active) {
    if (shift) {
      scene->SetSelected(opposite, scene->GetInt(A_TRACKER, opposite, TrkF::Selected) ? 0 : 1);
      return "Toggle (other) Selection";
    }
    scene->DeselectAll();
    scene->SetSelected(opposite, 1);
    return "Select from opposite";
  }
  if (lockObject >= 0 && lockObject == active) SetLockObject(owner);
  const bool keepRange = KeepsPlayRange(scene, IntOr(scene, A_OBJ, owner, ObjF::Shot, -1));
  const int playStart = scene->playStart, playStop = scene->playStop;
  const ObjRef to{owner};
  SetActiveObject(scene, &to, 0);
  if (keepRange) scene->playStart = playStart, scene->playStop = playStop;
  scene->DeselectAll();
  scene->SetSelected(t, 1);
  if (scene->mainWindow) SendMessage(scene->mainWindow, kUpdateMainTitle, 0, 0);
  return "Switch and Select";
}
