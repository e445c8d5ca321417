// The 3-D panel's and the viewport's tool actions, the solve, and stepping
// through the objects.
#include <cstdio>

#include "core/base/fileutil.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/actionparts.h"
#include "ui/actions.h"
#include "ui/filedlg.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kCmdDelete = 40035;
// Bits of the one MeshF::Shadow field, so each can change without the other: clearing the cast bit
// of 3 leaves 1.
constexpr int kMeshShadowCasts = 2, kMeshShadowCatches = 1;
constexpr int kLightCastShadow = 16;
constexpr int kUiNoteSolve = 13;

const ActionServices& Svc() { return TheActionServices; }

int MeshCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }
int ListedMesh(QilI* s, int i) { return s->GetInt(A_SCENE, ScnF::MultiSelection, i); }
int ObjectCount(QilI* s) { return s->GetSafeCount(A_OBJ); }
// A camera is the object that is its own host.
bool IsCamera(QilI* s, int row) { return s->GetInt(A_OBJ, row, ObjF::Host) == row; }

void SelectObject(QilI* s, int row) {
  ObjThing item(s, row);
  SelectThing(s, &item);
}

// Picking a tool also leaves mesh creation mode.
void SetTool(QilI* s, int type) {
  s->ui.toolType = type;
  s->ui.createMshMode = 0;
}

void ToggleCreate(QilI* s) {
  s->ui.createMshMode = !s->ui.createMshMode;
  // The flag is set on entering creation mode and is not cleared on leaving it.
  if (s->ui.createMshMode) s->viewFlags |= 1u;
}

void ToggleWhole(QilI* s) {
  s->wholePath = !s->wholePath;
  // The lock follows the whole-path mode both ways, replacing whatever action 1080 had set.
  s->ui.shouldLock = s->wholePath;
  // Switching off keeps the selection and records no undo step.
  if (!s->wholePath) return;
  s->Begin(QM_BEGIN_TAG);
  SelectObject(s, s->activeObject.row);
  s->Accept("Select active object");
}

void ShowOrHide(QilI* s) {
  if (const int n = MeshCount(s)) {
    // The first mesh decides for all, so a mixed selection becomes uniform: if the first is shown,
    // every listed mesh is hidden.
    const int shown = !s->GetInt(A_MESH, ListedMesh(s, 0), MeshF::Show);
    s->Continue("Show Mesh");
    for (int i = 0; i < n; ++i) s->SetInt(shown, A_MESH, ListedMesh(s, i), MeshF::Show);
    s->Accept("Show Mesh");
    return;
  }
  if (const int n = s->SelectedCount()) {
    // The selection is copied first, so the loop does not depend on it staying the same while the
    // flags change.
    Tab<int> trackers;
    for (int i = 0; i < n; ++i) trackers.Add(s->GetSelected(i));
    const int shown = !s->GetInt(A_TRACKER, trackers[0], TrkF::Show);
    s->Continue("Show Trackers");
    for (int i = 0; i < trackers.Count(); ++i) s->SetInt(shown, A_TRACKER, trackers[i], TrkF::Show);
    s->Accept("Show Trackers");
    return;
  }
  // Reached only with no mesh and no tracker selected. The selection object is owned here and
  // deleted on the way out, whether or not it could be hidden.
  Thing* sel = GetSelectionThing(s);
  if (sel && sel->Can(CAN_SHOWHIDE)) {
    s->Begin(QM_BEGIN_TAG);
    sel->SetHidden(!sel->IsHidden());
    s->Accept("Show/Hide something");
  }
  delete sel;
}

void ToggleShadows(QilI* s, int id) {
  // A light is considered only for the cast action and only when no mesh is selected; selected
  // meshes win.
  if (id == 1342 && MeshCount(s) == 0) {
    Thing* sel = GetSelectionThing(s);
    const int light = sel && sel->GetKind() == KIND_LIGHT ? sel->GetIndex() : -1;
    delete sel;
    if (light >= 0) {
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(!s->GetInt(A_LIGHT, light, kLightCastShadow), A_LIGHT, light, kLightCastShadow);
      s->Accept("Change Light Cast Shadows");
      return;
    }
  }
  const int n = MeshCount(s);
  // Returns before Begin, so an action with nothing to change leaves no undo step.
  if (n == 0) return;
  const int bit = id == 1342 ? kMeshShadowCasts : kMeshShadowCatches;
  // The first mesh sets the new state for all. Only the chosen bit is written, so each mesh keeps
  // its other shadow setting.
  const bool on = !(s->GetInt(A_MESH, ListedMesh(s, 0), MeshF::Shadow) & bit);
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < n; ++i) {
    const int m = ListedMesh(s, i), v = s->GetInt(A_MESH, m, MeshF::Shadow);
    s->SetInt(on ? (v | bit) : (v & ~bit), A_MESH, m, MeshF::Shadow);
  }
  s->Accept("Cast/Catch Shadows");
}

// Meshes parented to a camera become free; others follow the active
// object's camera, by position only.
void ToggleFar(QilI* s) {
  if (MeshCount(s) == 0 || !Svc().setMeshesFar) return;
  const int parent = s->GetInt(A_MESH, ListedMesh(s, 0), MeshF::Parent);
  // The first listed mesh decides the parent for the whole selection; -1 means no parent.
  const int next = parent >= 0 && IsCamera(s, parent) ? -1 : s->GetObjCamera(s->activeObject).row;
  s->Continue("Mesh Far or not");
  Svc().setMeshesFar(s, next);
  s->Accept("Mesh Far or not");
}

void ReloadMesh(QilI* s) {
  Thing* sel = GetSelectionThing(s);
  // Not const, since the import below takes its address and may change it; the index is therefore
  // tested again afterwards.
  int mesh = sel ? sel->GetMesh() : -1;
  delete sel;
  if (mesh < 0) return;
  Str path;
  if (s->GetSafeType(A_MESH, mesh, MeshF::ImportFile) == DT_STR) s->GetString(&path, A_MESH, mesh, MeshF::ImportFile);
  if (path.IsEmpty()) return;
  // Opened only to learn whether the file can be read, and closed again before the import.
  if (FILE* f = OpenRegularFile(path.Text())) {
    std::fclose(f);
  } else {
    char buffer[260];
    // At most 259 characters are copied, which leaves room for the final zero; the dialog then
    // edits this buffer in place.
    std::snprintf(buffer, sizeof buffer, "%.259s", path.Text());
    // Cancelling returns before Begin, so the mesh and the undo history stay as they were.
    if (!RunFileDialog(0, buffer, sizeof buffer, "All meshes", "Old file inaccessible, select new file to import",
                       s->mainWindow, 4))
      return;
    path.Set(buffer);
  }
  s->Begin(QM_BEGIN_TAG);
  ImportMeshFile(s, path.Text(), &mesh, 0);
  if (mesh >= 0 && s->GetSafeType(A_MESH, mesh, MeshF::DedupeState) == DT_INT) s->SetInt(0, A_MESH, mesh, MeshF::DedupeState);
  s->Accept("Reload mesh");
  if (Svc().flushMeshCaches) Svc().flushMeshCaches();
}

void AutoPlace(QilI* s) {
  const int shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
  s->Begin(QM_BEGIN_TAG);
  if (Svc().autoPlace) Svc().autoPlace(s, shift);
  s->Accept("Auto-assign coordinate system");
  // Goes back through the dispatcher so that the views are filled around the new placement, after
  // the undo step is closed.
  DoAction(s, 30054, 0);
}

void Solve(QilI* s) {
  // Both fields are set before either route below starts, since neither call is given them.
  s->solveRunScope = 2;
  s->solveTargetPhase = -1;
  // With listeners connected, a note is posted to them and the local solve dialog is not run.
  if (Svc().countListenerClients && Svc().countListenerClients() > 0)
    UIEventNotes::Post(0, nullptr, kUiNoteSolve);
  else if (Svc().runSolveDialog)
    Svc().runSolveDialog(s);
}

// The next (previous) object of the active shot from the selected object,
// or from the active one, wrapping round.
void StepObjectSelection(QilI* s, int step) {
  const int n = ObjectCount(s);
  if (n == 0) return;
  Thing* sel = GetSelectionThing(s);
  int row = sel && sel->GetObject().Ok() ? sel->GetObject().row : s->activeObject.row;
  delete sel;
  // A row outside the object list falls back to the active object.
  if (row < 0 || row >= n) row = s->activeObject.row;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the remainder from going negative: row 0, step -1 and 3 objects give (0 - 1 +
    // 3) % 3 = 2.
    row = (row + step + n) % n;
    // The bound of n steps ends the search if no object belongs to the active shot; the row is
    // then back where it started.
    if (s->GetInt(A_OBJ, row, ObjF::Shot) == s->activeShot) break;
  }
  s->Begin(QM_BEGIN_TAG);
  SelectObject(s, row);
  s->Accept("Next Object");
}

void ChangeActiveObject(QilI* s, int step) {
  const int n = ObjectCount(s);
  if (n == 0) return;
  const ObjRef next{(s->activeObject.row + step + n) % n};
  // Read before the switch, because activating an object can change the active shot. The
  // comparison below resets the time bar only if the range really changed.
  const int first = ActiveShotEnd(s, false), last = ActiveShotEnd(s, true);
  s->Continue("Change active object");
  Tab<int> selected;
  s->GetSelectedList(&selected, 0);
  SetActiveObject(s, &next, 0);
  s->GetSelectedList(&selected, 1);
  s->Accept("Change active object");
  if ((ActiveShotEnd(s, false) != first || ActiveShotEnd(s, true) != last) && Svc().resetTimeBarScale)
    Svc().resetTimeBarScale(s);
  if (Svc().updateTitle) Svc().updateTitle(s);
}

}  // namespace

// The last argument is not used here. As in the other group, true means the id was recognised, not
// that something changed.
bool DoSceneToolAction(QilI* s, int id, int) {
  switch (id) {
    case 1080: s->ui.shouldLock = !s->ui.shouldLock; return true;
    case 1083: s->ui.toolCosys = !s->ui.toolCosys; return true;
    case 1086: SetTool(s, 0); return true;
    case 1089: SetTool(s, 1); return true;
    case 1093: SetTool(s, 2); return true;
    case 2071: SetTool(s, 3); return true;
    case 1096: ToggleCreate(s); return true;
    case 1120: ToggleWhole(s); return true;
    case 1115:
      // Deleting goes through the main menu command, so it has a single implementation.
      if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kCmdDelete, 0);
      return true;
    case 1116: ShowOrHide(s); return true;
    // Both ids share one handler, which picks the shadow bit by the id.
    case 1342:
    case 1343: ToggleShadows(s, id); return true;
    case 2059: ToggleFar(s); return true;
    case 2008: ReloadMesh(s); return true;
    case 2091: AutoPlace(s); return true;
    case 1160: Solve(s); return true;
    case 30002: StepObjectSelection(s, -1); return true;
    case 30003: StepObjectSelection(s, 1); return true;
    case 30049: ChangeActiveObject(s, 1); return true;
    case 30056: ChangeActiveObject(s, -1); return true;
    default: return false;
  }
}
