/*
 * Moves the current selection between its stored form and newly made item objects. SelectThing
 * first clears the selected trackers and meshes, then puts the new item in one of three places:
 * the tracker flags, a mesh's selected state, or a kind and row pair. The two getters read those
 * places back. The pair passes through MakeCheckedThing on the way, so a code that has outlived
 * its row gives null instead of an item for a missing row.
 */
#include "scene/selection.h"

#include "curves/access/flexthing.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/things.h"
#include "tracker/access/trackerrows.h"

namespace {

int MeshSelectionCount(QilI* scene) { return scene->GetSafeCount(A_SCENE, ScnF::MultiSelection); }

bool Below(int code, int count) { return code >= 0 && code < count; }

}  // namespace

Thing* MakeCheckedThing(QilI* scene, int kind, int code) {
  switch (kind) {
    case KIND_TRACKER:
      return Below(code, scene->GetSafeCount(A_TRACKER)) ? new TrackerThing(scene, code) : nullptr;
    case KIND_LOCK:
      return Below(code, scene->GetSafeCount(A_TRACKER)) ? new SeedThing(scene, code) : nullptr;
    case KIND_EXTRA:
      return Below(code, scene->GetSafeCount(A_HELPER)) ? new ExtraThing(scene, code) : nullptr;
    case KIND_MESH:
      return Below(code, scene->GetSafeCount(A_MESH)) ? new MeshThing(scene, code) : nullptr;
    case KIND_CAMERA:
    case KIND_OBJECT:
      // The row decides camera or moving object, not the stored kind.
      return Below(code, scene->GetSafeCount(A_OBJ)) ? new ObjThing(scene, code) : nullptr;
    case KIND_LIGHT:
      return code >= 0 && CodeRow(code) < scene->GetSafeCount(A_LIGHT) ? new LightThing(scene, code)
                                                                       : nullptr;
    case KIND_CHECKLINE: {
      // Shifts, so that a negative code names no object.
      unsigned object = static_cast<unsigned>(code >> 18);
      if (object >= static_cast<unsigned>(scene->GetSafeCount(A_OBJ))) return nullptr;
      // Two check points make one line, so an odd point left over adds none: 5 points give 2
      // lines.
      int lines = scene->GetSafeCount(A_OBJ, static_cast<int>(object), ObjF::CheckPoints) / 2;
      return ((code >> 2) & 0xFFFF) < lines ? new ChecklineThing(scene, code) : nullptr;
    }
    case KIND_SPLINE:
      return Below(code, scene->GetSafeCount(A_SPLINE)) ? new SplineThing(scene, code) : nullptr;
    case KIND_FLEX:
    case KIND_CURVE:
      return MakeCurveThing(scene, kind, code);
    default:
      // Kind 5 never names an item, and any other value is no selection.
      return nullptr;
  }
}

void SelectThing(QilI* scene, const Thing* constItem) {
  Thing* item = const_cast<Thing*>(constItem);  // the queries are not const
  RefreshTrackerSelection(scene);
  if (scene->selected.Count() > 0) DeselectAllTrackers(scene);
  int meshes = MeshSelectionCount(scene);
  if (meshes > 0) {
    ++SelectionSerial;
    scene->Delete(meshes, A_SCENE, ScnF::MultiSelection, 0);
  }
  if (!item) {
    // A pair that is already clear is left alone, so clearing twice neither writes these fields
    // nor raises the serial for them.
    if (scene->GetInt(A_SCENE, ScnF::SelectionKind) < 0) return;
    scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
    scene->SetInt(-1, A_SCENE, ScnF::SelectionRow);
    ++SelectionSerial;
    return;
  }
  int spline = scene->GetInt(A_SCENE, ScnF::SelectedSpline);
  if (Below(spline, scene->GetSafeCount(A_SPLINE)))
    scene->SetInt(-1, A_SCENE, ScnF::SelectedSpline);
  ++SelectionSerial;

  int tracker = item->GetTracker();
  // Only a tracker owned by the active object is held in the flags; one of another object falls
  // through to the stored kind and row below.
  if (tracker >= 0 && item->GetKind() == KIND_TRACKER &&
      scene->GetInt(A_TRACKER, tracker, TrkF::Owner) == scene->activeObject.row) {
    for (int i = 0; i < scene->GetSafeCount(A_TRACKER); i++) {
      bool want = i == item->GetCode();
      if ((scene->GetInt(A_TRACKER, i, TrkF::Selected) != 0) != want)
        SetTrackerSelected(scene, i, want);
    }
    return;
  }
  if (item->GetMesh() >= 0 && item->GetKind() == KIND_MESH) {
    SetMeshSelectedState(scene, item->GetMesh(), true);
    return;
  }
  scene->SetInt(item->GetKind(), A_SCENE, ScnF::SelectionKind);
  scene->SetInt(item->GetCode(), A_SCENE, ScnF::SelectionRow);
}

namespace {

Thing* StoredThing(QilI* scene) {
  return MakeCheckedThing(scene, scene->GetInt(A_SCENE, ScnF::SelectionKind),
                          scene->GetInt(A_SCENE, ScnF::SelectionRow));
}

}  // namespace

// Trackers are asked first, then meshes, then the stored pair. The order matters because
// SelectThing leaves the old pair in place when it selects through the flags or a mesh's state, so
// the pair counts only after the other two.
Thing* GetSelectionThing(QilI* scene) {
  RefreshTrackerSelection(scene);
  if (scene->selected.Count() == 1) return new TrackerThing(scene, scene->selected[0]);
  if (MeshSelectionCount(scene) == 1)
    return new MeshThing(scene, scene->GetInt(A_SCENE, ScnF::MultiSelection, 0));
  return StoredThing(scene);
}

int GetSelectionThings(QilI* scene, Tab<Thing*>* out, bool withTrackers) {
  // The old items are deleted here, so on entry out must hold pointers that it owns, or nulls.
  for (int i = 0; i < out->Count(); i++) delete (*out)[i];
  out->Clear();
  int meshes = MeshSelectionCount(scene);
  for (int i = 0; i < meshes; i++)
    out->Add(new MeshThing(scene, scene->GetInt(A_SCENE, ScnF::MultiSelection, i)));
  // With meshes selected and trackers not wanted, the stored single item is not added either.
  if (meshes > 0 && !withTrackers) return out->Count();
  RefreshTrackerSelection(scene);
  if (scene->selected.Count() == 0) {
    if (Thing* single = StoredThing(scene)) out->Add(single);
  } else {
    for (int i = 0; i < scene->selected.Count(); i++)
      out->Add(new TrackerThing(scene, scene->selected[i]));
  }
  return out->Count();
}
