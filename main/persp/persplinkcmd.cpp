// The Linking items of the view menu that show, remove and follow the links
// between mesh vertices and trackers: which meshes, which shot, the holds,
// undo names and messages.
#include <algorithm>
#include <vector>

#include "core/base/str.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "platform/dialog.h"
#include "ui/viewrefresh.h"

namespace {

constexpr const char* kNeedSelection = "There must be vertices selected on the edit mesh, or one or more trackers selected";

void Usage(const char* operation) { Analytics::Event(&TheAnalytics, "PerspectMenu", "Operation", operation); }

// Gives -1 for an object without an integer shot, which FlashLinkedTrackers reads as any shot.
int ObjectShot(QilI* scene, int object) {
  return scene->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
}

// The range is checked first because the vertex number comes from a stored link and may lie beyond
// the flag list.
bool VertexSelected(QilI* scene, int mesh, int vertex) {
  return vertex >= 0 && vertex < scene->GetSafeCount(A_MESH, mesh, MeshF::VertexFlags) &&
         scene->GetInt(A_MESH, mesh, MeshF::VertexFlags, vertex) != 0;
}

// Returns a copy, so callers can change links while they walk it.
std::vector<int> SelectedVertices(QilI* scene, int mesh) {
  std::vector<int> out;
  for (int k = 0, n = scene->GetSafeCount(A_MESH, mesh, MeshF::SelVertices); k < n; ++k)
    out.push_back(scene->GetInt(A_MESH, mesh, MeshF::SelVertices, k));
  return out;
}

}  // namespace

// Handed to the dialog by address, so the options chosen last are still there the next time it
// opens.
int TheAlignViaLinksOptions = 0;

// Picks the meshes a command works on: the edit mesh alone if there is one, else the selected
// meshes, else every mesh. With nothing selected, removing all links therefore reaches the whole
// scene.
std::vector<int> Perspect::MeshSet() {
  std::vector<int> meshes;
  const int edit = EditMesh();
  if (edit >= 0) return {edit};
  const auto& sel = ThePerspMeshSelection;
  const int count = scene->GetSafeCount(A_MESH);
  for (int m = 0; m < count; ++m)
    if (sel.isSelected && sel.isSelected(scene, m)) meshes.push_back(m);
  if (meshes.empty())
    for (int m = 0; m < count; ++m) meshes.push_back(m);
  return meshes;
}

// Adds the trackers linked to one mesh to the list, which may already hold those of other meshes;
// a tracker goes in once, at its first place. A negative shot accepts links of any shot.
void Perspect::FlashLinkedTrackers(int mesh, int shot, std::vector<int>* list) {
  // The vertex filter applies to the edit mesh alone, and just when it has selected vertices;
  // otherwise all its links count.
  const bool onlySelected = mesh == EditMesh() && scene->GetSafeCount(A_MESH, mesh, MeshF::SelVertices) > 0;
  auto add = [&](int tracker) {
    if (std::find(list->begin(), list->end(), tracker) == list->end()) list->push_back(tracker);
  };
  for (int k = 0, n = scene->GetSafeCount(A_MESH, mesh, MeshF::TrackerLinks); k < n; ++k) {
    VertexTrackerLink link;
    scene->Get(DT_VTXTRKLINK, &link, sizeof link, A_MESH, mesh, MeshF::TrackerLinks, k);
    if (shot >= 0 && link.shot != shot) continue;
    if (onlySelected && !VertexSelected(scene, mesh, link.vertex)) continue;
    add(link.tracker);
  }
  for (int k = 0, n = scene->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks); k < n; ++k) {
    TripleLink link;
    scene->Get(DT_TRIPLELINK, &link, sizeof link, A_MESH, mesh, MeshF::TripleLinks, k);
    if (shot >= 0 && link.shot != shot) continue;
    // A triple link ties a tracker to three vertices and is kept if at least one of them is
    // selected.
    if (onlySelected && !VertexSelected(scene, mesh, link.v[0]) && !VertexSelected(scene, mesh, link.v[1]) &&
        !VertexSelected(scene, mesh, link.v[2]))
      continue;
    add(link.tracker);
  }
}

// Returns true when the id is one of these commands, even if it ends in a message or changes
// nothing, and false to let the caller try elsewhere. A view locked to an object limits the work
// to that object's shot.
bool Perspect::LinkCommand(int id) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  const bool locked = lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ);
  const int lockedShot = locked ? ObjectShot(scene, lockObject) : -1;
  switch (id) {
    case 40358: {  // "Show trackers with links"
      std::vector<int> list;
      for (int m : MeshSet()) FlashLinkedTrackers(m, locked ? lockedShot : -1, &list);
      FlashTrackers(scene, list.data(), int(list.size()));
      return true;
    }
    case 40359: {  // "Remove links from selected"
      Usage("Delete links");
      scene->Begin(QM_BEGIN_TAG);
      const int edit = EditMesh();
      // Without an edit mesh the command works on the selected trackers instead of on vertices.
      if (edit < 0) {
        if (scene->SelectedCount() > 0) {
          for (int i = 0, n = scene->SelectedCount(); i < n; ++i)
            if (ops.unlinkTracker) ops.unlinkTracker(scene, scene->GetSelected(i));
        } else {
          ThePerspMessageBox(scene->mainWindow, kNeedSelection, "Remove links from selected vertices/trackers", 0);
        }
      } else {
        // An unlocked view drops the vertex's links in all shots, a locked one just those of its
        // own shot.
        for (int v : SelectedVertices(scene, edit)) {
          if (!locked && ops.unlinkVertex) ops.unlinkVertex(scene, edit, v);
          if (locked && ops.unlinkVertexInShot) ops.unlinkVertexInShot(scene, edit, v, lockedShot);
        }
      }
      scene->Accept("Delete links");
      return true;
    }
    case 40360: {  // "Remove all links from mesh"
      Usage("Delete all links on mesh");
      scene->Begin(QM_BEGIN_TAG);
      for (int m : MeshSet()) {
        if (!locked && ops.deleteAllLinks) ops.deleteAllLinks(scene, m);
        if (locked && ops.unlinkShot) ops.unlinkShot(scene, lockedShot, m);
      }
      scene->Accept("Delete all links on mesh");
      return true;
    }
    case 40356: {  // "Update mesh using links"
      // Checked before Begin, so a refusal leaves no hold open. The update needs the camera's shot
      // and the current frame to place vertices.
      if (!locked) {
        ThePerspMessageBox(scene->mainWindow, "Perspective window must be locked to camera", "Link update", 0);
        return true;
      }
      Usage("Update vertices from Links");
      scene->Begin(QM_BEGIN_TAG);
      for (int m : MeshSet()) {
        if (ops.updateVerticesFromLinks) ops.updateVerticesFromLinks(scene, m, ViewFrame(), lockedShot);
        // Follows the update, so that the mesh is not drawn from data made for the old vertices.
        DropMeshGLData(m);
      }
      scene->Accept("Update vertices");
      return true;
    }
    case 40364:
      AlignViaLinks();
      return true;
    default:
      return false;
  }
}

// Asks for options, then aligns the edit mesh or each selected mesh within one hold. Leaving the
// dialog or lacking a needed camera returns before the hold is opened; from Begin on, each path
// ends in Accept or Cancel.
void Perspect::AlignViaLinks() {
  constexpr const char* kTitle = "Align Via Links dialog";
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!ops.alignViaLinksDialog || !ops.alignViaLinksDialog(scene, scene->mainWindow, &TheAlignViaLinksOptions)) return;
  const int options = TheAlignViaLinksOptions;
  // Bit 8 is the option that needs a camera, passed on as the locked object; without it the camera
  // is -1.
  const bool toWorld = options & 8;
  const bool locked = lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ);
  if (toWorld && !locked) {
    ThePerspMessageBox(scene->mainWindow, "Perspective window must be locked to a camera for this option", kTitle, 0);
    return;
  }
  const int camera = toWorld ? lockObject : -1;
  Str message;
  bool ok = false;
  scene->Begin(QM_BEGIN_TAG);
  const int edit = EditMesh();
  if (edit >= 0) {
    ok = ops.alignViaLinks && ops.alignViaLinks(scene, edit, ViewFrame(), &message, options, camera);
  } else {
    std::vector<int> selected;
    const auto& sel = ThePerspMeshSelection;
    // Unlike MeshSet there is no fallback to all meshes; an empty selection ends in a message.
    for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m)
      if (sel.isSelected && sel.isSelected(scene, m)) selected.push_back(m);
    if (selected.empty()) {
      message.Set("No edit mesh and no meshes selected?");
    } else if (camera >= 0 && selected.size() > 1) {
      // With a camera given, more than one mesh is refused before any of them is touched.
      message.Set("There must be only one mesh selected");
    } else {
      // Each selected mesh on its own; the whole counts as done.
      for (int m : selected)
        if (ops.alignViaLinks) ops.alignViaLinks(scene, m, ViewFrame(), &message, options, camera);
      ok = true;
    }
  }
  // For the edit mesh this is the operation's own result. For selected meshes it is true once the
  // loop has run, whatever the single calls returned.
  if (ok) {
    Usage("Align Via Links dialog");
    scene->Accept(kTitle);
  } else {
    scene->Cancel();
  }
  UpdateAllViews(scene, 0);
  // Shown after the hold is closed and the views are refreshed. A message can come with success
  // too, and then appears without the warning icon.
  if (message.Len() > 0) ThePerspMessageBox(scene->mainWindow, message.Text(), kTitle, ok ? 0 : MB_ICONEXCLAMATION);
}
