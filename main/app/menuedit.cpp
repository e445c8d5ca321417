// The Edit and Track menu commands.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/appentry.h"
#include "app/menu_pvt.h"
#include "core/base/globals.h"
#include "panels/prefsapply.h"
#include "panels/prefsdlgwnd.h"
#include "platform/dialog.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "roto/rotopanids.h"
#include "script/scripthooks.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/texextract.h"
#include "panels/finetunepan.h"
#include "panels/scenesettings.h"
#include "tracker/trackerops.h"
#include "tracker/tracktrackers.h"
#include "ui/actions.h"
#include "ui/prefcolors.h"
#include "ui/viewrefresh.h"

namespace {

// Carries out the Edit and Track menu commands as small handlers that the menu dispatcher finds
// through the id table at the end. A handler that edits the scene opens a step with Begin, writes
// its changes, closes it with Accept and a label, then refreshes the views, so one pick is one
// undo step. View modes kept in the scene's ui member are flipped directly, without a step.
// Preference changes go through the preset store, which has its own Begin and Accept. Commands
// that serve both meshes and trackers look at the scene's mesh selection list first, and turn to
// trackers only when it is empty.
int MeshCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }

bool IsListedMesh(QilI* s, int m) {
  for (int i = 0; i < MeshCount(s); ++i)
    if (s->GetInt(A_SCENE, ScnF::MultiSelection, i) == m) return true;
  return false;
}

// Returns a copy of the selected rows, so a caller can change trackers, or the selection itself,
// while it walks the list.
std::vector<int> SelectedTrackers(QilI* s) {
  std::vector<int> out;
  for (int i = 0; i < s->SelectedCount(); ++i) out.push_back(s->GetSelected(i));
  return out;
}

// The active object's trackers.
std::vector<int> ObjectTrackers(QilI* s) {
  std::vector<int> out;
  // The object's own list holds rows of the tracker table. Callers therefore use the values as
  // tracker rows, not the positions in this list.
  const int obj = s->activeObject.row;
  for (int i = 0; i < s->GetSafeCount(A_OBJ, obj, ObjF::Trackers); ++i)
    out.push_back(s->GetInt(A_OBJ, obj, ObjF::Trackers, i));
  return out;
}

void Refresh(QilI* s) { UpdateAllViews(s, 0); }

// Shared by undo and redo, since either may have changed the active object or anything drawn. The
// active object is synchronised first, so the title, the frame and the views that follow are
// worked out from the restored scene. The frame passed is the one already current, so the user
// stays at the same place in the shot.
void AfterUndo(QilI* s) {
  SyncActiveObject(s);
  UpdateMainTitle(s);
  SetCurrentFrame(s, s->currentFrame);
  Refresh(s);
}
void EditUndo(QilI* s, int) {
  s->Undo(0);
  AfterUndo(s);
}
void EditRedo(QilI* s, int) {
  s->Redo();
  AfterUndo(s);
}

// Accepts a null scene and then uses the global main window as the owner. OnMenuCommand returns
// early without a scene, so this matters only to callers that reach the handler another way.
void EditPreferences(QilI* s, int) {
  UsageEvent("EditPreferences");
  OpenPreferences(s ? s->mainWindow : MainWindow);
}

// Every preference back to its factory value, in one preset-store change
// that the preset store's Undo takes back. The main window is redrawn
// whatever the answer.
void ResetPreferences(QilI* s, int) {
  HWND main = s ? s->mainWindow : MainWindow;
  // Without both the store and the preferences the question is not even asked, and control falls
  // through to the redraw.
  if (TheWFPStore && TheWFPrefs &&
      MessageBox(main, "Reset preferences to factory defaults?", "Quillmere", MB_OKCANCEL) != IDCANCEL) {
    UsageEvent("ResetPreferences");
    // One change: what applying the factory values sets (the cache size
    // the program picks) is part of it.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->CopyPreferencesFrom(WFSRC_BUILTIN);
    Str error;
    // The result is kept and not reported at once: the message box is modal, and it has to wait
    // until Accept has closed the store's change. A failed save does not take the reset back; the
    // factory values stay in force and the user is told why they were not written.
    const bool saved = TheWFPStore->SaveSource(WFSRC_USER, &error);
    UpdateGLColorTable();
    ApplyPreferences();
    TheWFPStore->Accept("Reset Preferences");
    if (!saved) {
      Str text("The preferences could not be saved: ");
      text.AppendStr(error);
      MessageBox(main, text.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
    }
  }
  if (main) RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void EditSceneSettings(QilI* s, int) {
  UsageEvent("EditSceneSettings");
  SceneSettingsDialog(s, s->mainWindow);
}

void SelectAll(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  // Adds to the selection and clears nothing first. Only the active object's trackers are taken,
  // not those of other objects.
  for (int t : ObjectTrackers(s)) s->SetSelected(t, 1);
  s->Accept("Select All");
  Refresh(s);
}
// With meshes selected the meshes are inverted, else the trackers.
void InvertSelection(QilI* s, int) {
  // Read once, before the inversion, because inverting can empty the mesh list. With all of the
  // meshes selected none is left afterwards, and a second look would pick the tracker label for a
  // mesh step.
  const bool meshes = s->GetSafeCount(A_SCENE, ScnF::MultiSelection) > 0;
  s->Begin(QM_BEGIN_TAG);
  if (meshes) InvertMeshSelection(s);
  else s->InvertSelection();
  s->Accept(meshes ? "Invert Mesh Selection" : "Invert Selection");
  Refresh(s);
}
void ClearSelection(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  SelectThing(s, nullptr);
  s->Accept("Clear Selection");
  Refresh(s);
}
void LockSelection(QilI* s, int) { DoAction(s, 1080, 0); }

// Returns 0 when the row holds no 64-bit id. DeleteObjectOf reads that 0 as "nothing to find
// again".
int64_t ObjectUid(QilI* s, int row) {
  int64_t uid = 0;
  if (s->GetSafeType(A_OBJ, row, ObjF::UniqueId) == DT_LONG) s->Get(DT_LONG, &uid, sizeof uid, A_OBJ, row, ObjF::UniqueId);
  return uid;
}

// A camera goes after a question, with its objects, trackers and meshes; a
// moving object without one, when the preference allows or it is a
// hierarchy-tracking object.
void DeleteObjectOf(QilI* s, Thing* sel) {
  ObjRef obj = sel->GetObject();
  const bool camera = sel->GetKind() == KIND_CAMERA;
  // Both the question and the preference test come before Begin, so a refusal leaves no empty step
  // behind.
  if (camera) {
    if (MessageBox(s->mainWindow,
                   "Delete this camera, all the moving objects attached to it, plus all of their attached trackers "
                   "and meshes?",
                   "Quillmere", MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  } else if (!PrefInt(kPrefMovingObjectsDeletable) && s->GetInt(A_OBJ, obj.row, ObjF::SolverMode) != 10) {
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  // The active object is remembered by unique id because deleting an object can renumber the rows
  // after it. If the active object is row 3 and row 1 goes, the old number 3 would name a
  // different object, while the id still leads to the right one.
  const int64_t active = ObjectUid(s, s->activeObject.row);
  const ObjRef first{0};
  // Object 0 is made active and the selection is dropped before the deletion, so neither refers to
  // the object while it is being removed.
  SetActiveObject(s, &first, 0);
  SelectThing(s, nullptr);
  DeleteSceneObject(s, &obj);
  s->ClearKeySelections();
  // A negative row means that the active object had no id or went with the deletion. Object 0, set
  // active above, then stays active.
  const int again = active ? FindRowByRuid(s, active, A_OBJ, ObjF::UniqueId) : -1;
  if (again >= 0) {
    const ObjRef back{again};
    SetActiveObject(s, &back, 0);
  }
  s->Accept(camera ? "Delete Camera" : "Delete GeoH object");
  SyncActiveObject(s);
  FlushMeshGLCaches();
  Refresh(s);
}

// Meshes first, then trackers, then the single selected item; the first
// that applies is deleted.
// The selected trackers and, in a stereo shot, their partners in the other
// eye: the trackers linked as each other's opposite.
void SelectedWithStereoPartners(QilI* s, Tab<int>* rows) {
  const int n = s->GetSafeCount(A_TRACKER);
  auto opposite = [&](int t) {
    // A field that holds no integer counts as no partner, given as -1.
    return s->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT ? s->GetInt(A_TRACKER, t, TrkF::Opposite) : -1;
  };
  for (int t = 0; t < n; ++t) {
    if (!s->GetInt(A_TRACKER, t, TrkF::Selected)) continue;
    rows->Append(t);
    const int p = opposite(t);
    // The link must run both ways, and the range is tested before the partner's own field is read.
    // If tracker 4 names 9 and 9 names 4, selecting 4 takes both; if 9 names 12 instead, only 4 is
    // taken.
    if (p >= 0 && p < n && opposite(p) == t) rows->Append(p);
  }
}

// With the roto panel docked, Delete takes the selected spline.
void DeleteSelectedSpline(QilI* s) {
  const int spline = s->RotoAccess::GetSelectedSpline();
  // Both conditions are needed: this is the last resort of EditDelete, and a spline left selected
  // from earlier work must not vanish while another panel is in use.
  if (spline < 0 || s->currentPanel != kRotoPanelIndex) return;
  s->Begin(QM_BEGIN_TAG);
  s->RotoAccess::DeleteSpline(spline);
  // The stored selection is a row number, so it is reset in the same step; otherwise it would go
  // on naming the deleted row or the one that took its place.
  s->RotoAccess::SetSelectedSpline(-1);
  s->ClearKeySelections();
  s->Accept("Delete Spline");
  Refresh(s);
}

void EditDelete(QilI* s, int) {
  if (const int n = MeshCount(s)) {
    std::vector<int> meshes;
    // The rows are copied out first, because the selection list they come from is emptied before
    // the meshes are deleted.
    for (int i = 0; i < n; ++i) meshes.push_back(s->GetInt(A_SCENE, ScnF::MultiSelection, i));
    s->Begin(QM_BEGIN_TAG);
    // The tracker selection stays for a later Delete.
    s->Delete(n, A_SCENE, ScnF::MultiSelection, 0);
    // From the highest row, so the rows still to go keep their numbers.
    std::sort(meshes.rbegin(), meshes.rend());
    for (int m : meshes) DeleteMesh(s, m);
    s->ClearKeySelections();
    s->Accept("Delete Meshes");
    // Done after a step that removes meshes, so that no cached drawing data is kept for rows that
    // are gone or renumbered.
    FlushMeshGLCaches();
  } else if (s->SelectedCount() > 0) {
    s->Begin(QM_BEGIN_TAG);
    if (s->IsShotStereo(s->activeShot)) {
      Tab<int> rows;
      SelectedWithStereoPartners(s, &rows);
      DeleteTrackers(s, &rows);
    } else {
      DeleteTrackers(s, nullptr);
    }
    s->ClearKeySelections();
    s->Accept("Delete Trackers");
  } else {
    Thing* sel = GetSelectionThing(s);
    // Cameras and moving objects that answer no to the general delete test have their own path,
    // with its question and its handling of the active object. The return follows even if the user
    // declines, so a refused deletion never falls on to the spline.
    if (sel && !sel->Can(CAN_DELETE) && (sel->GetKind() == KIND_CAMERA || sel->GetKind() == KIND_OBJECT)) {
      DeleteObjectOf(s, sel);
      delete sel;
      return;
    }
    if (!sel || !sel->Can(CAN_DELETE)) {
      // The item returned by GetSelectionThing belongs to this function, so each way out deletes
      // it. It may be null here, which delete accepts.
      delete sel;
      DeleteSelectedSpline(s);
      return;
    }
    // What the item names to select next is asked before it goes.
    Thing* follower = sel->SelectionAfterDelete();
    s->Begin(QM_BEGIN_TAG);
    sel->Delete();
    // The follower may be null, which clears the selection just as ClearSelection does. It is a
    // separate item and is freed separately below.
    SelectThing(s, follower);
    s->ClearKeySelections();
    s->Accept("Delete something");
    delete follower;
    delete sel;
    FlushMeshGLCaches();
  }
  Refresh(s);
}

// SetInt takes the value first and the table address after it; this wrapper puts the value last,
// so that the calls read as address, then state.
void SetShown(QilI* s, int table, int row, int field, int shown) { s->SetInt(shown, table, row, field); }

void HideUnselected(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  if (MeshCount(s)) {
    // With a mesh selection this goes over the scene's whole mesh table, whereas the tracker
    // branch stays within the active object.
    for (int m = 0; m < s->GetSafeCount(A_MESH); ++m)
      if (!IsListedMesh(s, m)) SetShown(s, A_MESH, m, MeshF::Show, 0);
  } else {
    for (int t : ObjectTrackers(s))
      if (!s->GetInt(A_TRACKER, t, TrkF::Selected)) SetShown(s, A_TRACKER, t, TrkF::Show, 0);
  }
  s->Accept("Hide un-selected");
  Refresh(s);
}

// One body for hiding and revealing, with `shown` 0 or 1. Selected meshes come first, then a
// single item that supports hiding, then the selected trackers; only the first that applies is
// changed.
void ShowSelected(QilI* s, int shown, const char* label) {
  s->Begin(QM_BEGIN_TAG);
  if (const int n = MeshCount(s)) {
    for (int i = 0; i < n; ++i) SetShown(s, A_MESH, s->GetInt(A_SCENE, ScnF::MultiSelection, i), MeshF::Show, shown);
  } else {
    Thing* sel = GetSelectionThing(s);
    if (sel && sel->Can(CAN_SHOWHIDE)) {
      // The item's flag is the reverse of the tables' Show field, hence the negation.
      sel->SetHidden(!shown);
    } else {
      for (int t : SelectedTrackers(s)) SetShown(s, A_TRACKER, t, TrkF::Show, shown);
      // Hidden trackers are also deselected, so that later commands do not act on something the
      // user can no longer see. Meshes and single items keep their selection.
      if (!shown) s->DeselectAll();
    }
    delete sel;
  }
  s->Accept(label);
  Refresh(s);
}
void HideSelected(QilI* s, int) { ShowSelected(s, 0, "Hide selected"); }
void RevealSelected(QilI* s, int) { ShowSelected(s, 1, "Reveal selected"); }
void RevealAll(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  for (int t : ObjectTrackers(s))
    if (!s->GetInt(A_TRACKER, t, TrkF::Show)) SetShown(s, A_TRACKER, t, TrkF::Show, 1);
  s->Accept("Reveal All");
  Refresh(s);
}

// Every shown tracker of the active object in the one colour that the shown,
// selected trackers share.
void SelectSameColor(QilI* s, int) {
  MenuEvent("SelectByColor");
  int color = -1;
  bool one = true, any = false;
  for (int t : SelectedTrackers(s)) {
    if (!s->GetInt(A_TRACKER, t, TrkF::Show)) continue;
    const int c = s->GetNetColor(t);
    // `color` holds the last colour seen, and `one` stays false once two neighbours differ.
    // Colours 5, 5, 7 give true, true, false, and a further 7 cannot turn it back. `any` stops the
    // first tracker from being compared with the starting -1.
    one = one && (!any || c == color);
    color = c, any = true;
  }
  // Reached with `any` false when nothing is selected or every selected tracker is hidden; the
  // same message covers this and mixed colours.
  if (!any || !one) {
    MessageBox(s->mainWindow, "Select one or more trackers with the same color first", "Quillmere", MB_ICONHAND);
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  for (int t : ObjectTrackers(s))
    if (s->GetInt(A_TRACKER, t, TrkF::Show) && s->GetNetColor(t) == color) s->SetSelected(t, 1);
  s->Accept("Select same color");
  Refresh(s);
}

// The main window's timer 3 counts the flash's ticks and ends it.
void FlashSelected(QilI* s, int) {
  // The rows are copied into a local vector that ends with this call; the pointer passed on is
  // valid only until then.
  const std::vector<int> rows = SelectedTrackers(s);
  FlashTrackers(s, rows.data(), static_cast<int>(rows.size()));
}

// Every mesh that takes its texture from a shot, under the progress dialog.
void UpdateTexturesNow(QilI* s, int) {
  MenuEvent("ComputeTextures");
  int all = -1;
  ComputeCancelableTexture(s, s->mainWindow, &all);
  Refresh(s);
}

void RedoTexturesAtSolve(QilI* s, int) {
  MenuEvent("RedoTextureMode");
  s->Begin(QM_BEGIN_TAG);
  // A scene whose field holds no integer reads as off, so the first pick turns the setting on.
  const int on = s->GetSafeType(A_SCENE, ScnF::RunTextures) == DT_INT && s->GetInt(A_SCENE, ScnF::RunTextures);
  s->SetInt(!on, A_SCENE, ScnF::RunTextures);
  s->Accept("Change auto-run texture at solve setting");
  Refresh(s);
}

// The two lasso choices, its shape and what it catches, are set outright instead of flipped, so
// picking the current one again changes nothing. They live in the ui state and make no undo step.
void Polygonal(QilI* s, int) { s->ui.rectangularLasso = 0; }
void Rectangular(QilI* s, int) { s->ui.rectangularLasso = 1; }
void LassoTrackers(QilI* s, int) { s->ui.lassoMeshes = 0; }
void LassoMeshes(QilI* s, int) { s->ui.lassoMeshes = 1; }
void EditPivots(QilI* s, int) {
  MenuEvent("EditPivots");
  s->ui.editPivots = !s->ui.editPivots;
  Refresh(s);
}
void LockChildren(QilI* s, int) {
  s->ui.lockChildren = !s->ui.lockChildren;
  Refresh(s);
}
void AdjustRig(QilI* s, int) {
  MenuEvent("AdjustRigs");
  s->ui.adjustRig = !s->ui.adjustRig;
  Refresh(s);
}
void SpinalAligning(QilI* s, int) {
  MenuEvent("SpinalMode");
  // The aligning and solving commands share this one field, with 0 for off, 1 for aligning and 2
  // for solving, so they exclude each other. Picking aligning while solving is on moves from 2 to
  // 1; picking it again gives 0.
  s->ui.spinalMode = s->ui.spinalMode == 1 ? 0 : 1;
  Refresh(s);
}
void SpinalSolving(QilI* s, int) {
  MenuEvent("Spinal");
  s->ui.spinalMode = s->ui.spinalMode == 2 ? 0 : 2;
  Refresh(s);
}

// A failed combine leaves no step and says why.
void Combine(QilI* s, int) {
  MenuEvent("CombineTrackers");
  if (CombineSelectedCommand(s) == 1) Refresh(s);
}

// Without a selected tracker: says `text` and answers true.
bool NothingSelected(QilI* s, const char* text) {
  if (s->SelectedCount() != 0) return false;
  MessageBox(s->mainWindow, text, "Quillmere", MB_OK);
  return true;
}

void CrossLink(QilI* s, int) {
  MenuEvent("CrossLinkTrackers");
  // Tested before Begin, so an empty selection gives a message and no step.
  if (NothingSelected(s, "Select the trackers to be cross-linked")) return;
  s->Begin(QM_BEGIN_TAG);
  const int unmatched = s->CrossLinkByName();
  s->Accept("Crosslink by name");
  Refresh(s);
  // Said after the step is closed and the views are redrawn. Links that were found remain, and the
  // result is already visible behind the message.
  if (unmatched)
    MessageBox(s->mainWindow, "Selected trackers had no match and were not cross-linked", "Quillmere", MB_ICONWARNING);
}

void DropOntoMesh(QilI* s, int) {
  MenuEvent("DropOntoMesh");
  if (NothingSelected(s, "Select the trackers to be dropped")) return;
  s->Begin(QM_BEGIN_TAG);
  // Works on the active object and at the frame now shown, so the same selection can land
  // differently at another frame.
  s->DropSelectedOntoMeshes(s->activeObject.row, s->currentFrame);
  s->Accept("Drop trackers onto mesh");
  Refresh(s);
}

// The Track menu's script tools: a missing tool says which one is missing.
void FindErratic(QilI* s, int) {
  MenuEvent("FindErratic");
  RequestToolByNameOrSay(s, "Find Erratic Trackers script");
}

void AprilTags(QilI* s, int) {
  MenuEvent("AprilTags");
  RequestToolByNameOrSay(s, "AprilTags Detector Script");
}

// Mask ML opens its tool, or closes the tool's floating view when it is open.
constexpr char kMaskMLTitle[] = "Mask ML";
HWND MaskMLView(QilI* s) {
  for (int i = 0; i < s->floatingViewList.Count(); ++i) {
    char title[64] = "";
    // The view is recognised by its exact window title, which must therefore match the text above.
    // Titles longer than 63 characters are cut by the buffer, which cannot make them equal to this
    // short one.
    GetWindowText(s->floatingViewList[i], title, sizeof title);
    if (std::strcmp(title, kMaskMLTitle) == 0) return s->floatingViewList[i];
  }
  return nullptr;
}

void MaskML(QilI* s, int) {
  // The open view decides the direction, so no separate flag can fall out of step with a window
  // the user closed by hand. The usage event is sent only when the tool was really requested, not
  // on closing.
  if (HWND view = MaskMLView(s)) {
    SendMessage(view, WM_CLOSE, 0, 0);
    return;
  }
  if (RequestToolByNameOrSay(s, "Mask ML Script")) MenuEvent("ObjectSegmentation");
}

// A setting that changes how trackers are searched re-tracks the selected
// ones at the current frame, inside the same step.
void Retrack(QilI* s) { TrackTrackers(s, s->ui.pbRate < 0 ? 1 : 0, s->currentFrame, nullptr); }

void SetShotField(QilI* s, int field, int value, const char* label) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(value, A_SHOT, s->activeShot, field);
  // The field has to be written before this call, because the re-tracking is meant to use the new
  // value.
  Retrack(s);
  s->Accept(label);
  Refresh(s);
}
// Gives 0 for a field that holds no integer, so negating it for a toggle yields 1 on the first
// use.
int ShotInt(QilI* s, int field) {
  return s->GetSafeType(A_SHOT, s->activeShot, field) == DT_INT ? s->GetInt(A_SHOT, s->activeShot, field) : 0;
}

void SelectedOnly(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(!s->GetInt(A_SCENE, ScnF::OnlySelected), A_SCENE, ScnF::OnlySelected);
  Retrack(s);
  s->Accept("Track Only Selected");
  Refresh(s);
}
void LightingInvariant(QilI* s, int) {
  SetShotField(s, ShotF::LiTracking, !ShotInt(s, ShotF::LiTracking), "Toggle Light-invariant Tracking");
}

// kMode is both the stored value and the index into the two name tables, so it must stay within 0
// to 3. Prediction<1>, for instance, stores 1, labels the step "hand-held" and reports "Lazy".
template <int kMode>
void Prediction(QilI* s, int) {
  static const char* const kLabels[] = {"Prediction mode: steady", "Prediction mode: hand-held",
                                        "Prediction mode: use others", "Prediction mode: re-track"};
  static const char* const kModes[] = {"Not", "Lazy", "Predict", "Same"};
  SetShotField(s, ShotF::HandHeld, kMode, kLabels[kMode]);
  UsageEvent("SetHandheld", "Mode", kModes[kMode]);
}

// The factor and the filter are written in one step, so undo never leaves a mixture of old and
// new; SetShotField handles a single field and would make two steps and re-track twice.
// Resample<4, 2>, for instance, stores factor 4 with filter 2.
template <int kFactor, int kFilter>
void Resample(QilI* s, int) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(kFactor, A_SHOT, s->activeShot, ShotF::HiRezFactor);
  s->SetInt(kFilter, A_SHOT, s->activeShot, ShotF::TrackerFilterType);
  Retrack(s);
  s->Accept("Set rez and filter type");
  Refresh(s);
}

// Makes one change in the preset store, separate from the scene's undo steps. Without the store or
// the preferences it does nothing, but the callers have by then already set the scene's own copy,
// so the choice still holds for that scene.
void SetPref(int id, int value, const char* label) {
  if (!TheWFPrefs || !TheWFPStore) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept(label);
}

template <int kMode>
void Autogen(QilI* s, int) {
  static const char* const kLabels[] = {"Auto-gen keys: none", "Auto-gen keys: zwts", "Auto-gen keys: all"};
  s->keyAutogen = kMode;
  SetPref(kPrefAutogen, kMode, kLabels[kMode]);
}
void AutoSmooth(QilI* s, int) {
  s->autoSmooth = !s->autoSmooth;
  SetPref(kPrefAutosmooth, s->autoSmooth, "Auto-smooth");
}
void SearchFromSolved(QilI* s, int) {
  s->searchFromSolved = !s->searchFromSolved;
  SetPref(kPrefSearchSolved, s->searchFromSolved, "Search from solved");
  Refresh(s);
}
void StopOnAutokey(QilI* s, int) { s->ui.stopOnAutokey = !s->ui.stopOnAutokey; }
void Preroll(QilI* s, int) { s->ui.preroll = !s->ui.preroll; }
void ZDropLock(QilI* s, int) { s->ui.zdropLock = !s->ui.zdropLock; }

template <int kMode>
void PanToFollow(QilI* s, int) {
  // Picking the active mode again turns following off; picking the other replaces it. From 1,
  // PanToFollow<2> gives 2, and a second pick gives 0.
  s->ui.panToFollow = s->ui.panToFollow == kMode ? 0 : kMode;
  // Views are centred only when a mode has just been turned on. The service is a hook that may be
  // absent, so it is tested first.
  if (s->ui.panToFollow == kMode && TheActionServices.centerAllCamViews) TheActionServices.centerAllCamViews(s);
  Refresh(s);
}

void ZwtCalculation(QilI* s, int) {
  s->ui.enableZwtCalc = !s->ui.enableZwtCalc;
  // Turning the calculation off ends here without a step, since no tracker changes. Turning it on
  // recalculates the zero-weighted trackers of the whole scene, not just the active object's.
  if (!s->ui.enableZwtCalc) return;
  s->Begin(QM_BEGIN_TAG);
  for (int t = 0; t < s->GetSafeCount(A_TRACKER); ++t)
    if (s->GetSafeType(A_TRACKER, t, TrkF::ZeroWeighted) == DT_INT && s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) s->UpdateZWT(t);
  s->Accept("Recalculate ZWTs");
  Refresh(s);
}

void FineTune(QilI* s, int) {
  if (!s->fineTunePanel) UsageEvent("LaunchFineTune");  // only an opening counts
  ToggleFineTunePanel(s);
}

}  // namespace

// The dispatcher copies these rows into a table indexed by id minus 40001, so Undo's 40008 lands
// in slot 7. It does not check the range while copying, so each id must lie within 40001 to 40808.
// The copying stops at the first id of 0, so new rows go above the last one. An id repeated
// further down, or in a list copied later, replaces the earlier handler.
const MenuHandlerRow kEditMenuHandlers[] = {
    {40239, SelectSameColor}, {40241, FlashSelected}, {40346, RedoTexturesAtSolve}, {40347, UpdateTexturesNow},
    {IDM_EDIT_PREFS, EditPreferences},       {IDM_RESET_PREFS, ResetPreferences},
    {kSceneSettingsCommand, EditSceneSettings},
    {40008, EditUndo},        {40009, EditRedo},       {40043, SelectAll},       {40044, InvertSelection},
    {40045, ClearSelection},  {40170, LockSelection},  {40035, EditDelete},      {40235, HideUnselected},
    {40237, HideSelected},    {40238, RevealSelected}, {40236, RevealAll},       {40349, Polygonal},
    {40350, Rectangular},     {40351, LassoTrackers},  {40352, LassoMeshes},     {40548, EditPivots},
    {40599, LockChildren},    {40601, AdjustRig},      {40246, SpinalAligning},  {40244, SpinalSolving},
    // Track
    {40165, Combine},         {40142, CrossLink},      {40036, SelectedOnly},    {40082, StopOnAutokey},
    {40083, Preroll},         {40418, Autogen<0>},     {40419, Autogen<1>},      {40420, Autogen<2>},
    {40421, AutoSmooth},      {40144, PanToFollow<1>}, {40344, PanToFollow<2>},  {40164, ZwtCalculation},
    {40361, ZDropLock},       {40676, LightingInvariant}, {40309, Prediction<0>}, {40037, Prediction<1>},
    {40148, Prediction<2>},   {40310, Prediction<3>},  {40450, SearchFromSolved},
    {40311, Resample<1, 0>},  {40312, Resample<4, 0>}, {40313, Resample<4, 1>},  {40315, Resample<4, 2>},
    {40391, Resample<4, 3>},  {40317, Resample<8, 0>}, {40314, Resample<8, 1>},  {40316, Resample<8, 2>},
    {40392, Resample<8, 3>},  {IDM_LAUNCH_FINETUNE, FineTune}, {40343, DropOntoMesh}, {40616, FindErratic},
    {40702, AprilTags},       {40791, MaskML},
    {0, nullptr},
};
