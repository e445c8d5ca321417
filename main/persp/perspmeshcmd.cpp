// The mesh, texture and link items of the view menu: which mesh, camera and
// frame each uses, what it refuses and with which message, its hold, undo
// name and usage record. The geometry work is the mesh floor's, installed at
// start-up (perspmeshops.h).
#include <cstring>

#include "core/base/str.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/persplinks.h"
#include "platform/dialog.h"
#include "core/base/win32.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/analytics.h"
#include "ui/viewrefresh.h"

#include <memory>

namespace {

constexpr const char* kViewTitle = "Perspective window";
constexpr const char* kAlignTitle = "Align mesh by moving it, linking vertices to trackers";

// Target of an operation: the edit mesh only, or the edit mesh else the
// selected mesh.
enum Target { kEditMesh, kEditOrSelected };

// One row for each command that runs an installed edit; Perspect::MeshCommand finds the row by
// `id` and takes its target, usage text and undo name from it.
struct MeshCommand {
  int id;
  Target target;
  const char* usage;  // null: no usage record
  const char* undo;
  bool updatesBounds;  // the vertex deletions recompute the box and texture bounds
};

const MeshCommand kMeshCommands[] = {
    {40115, kEditMesh, "Triangulate Mesh", "Triangulate mesh", false},
    {40363, kEditMesh, "Punch trackers into mesh", "Punch trackers into mesh", false},
    {40108, kEditMesh, "Remove and repair", "Remove and Repair", false},
    {40117, kEditMesh, "Subdivide edges", "Subdivide edges", false},
    {40109, kEditMesh, "Subdivide facets", "Subdivide facets", false},
    {40110, kEditMesh, "Delete faces", "Delete faces", false},
    {40667, kEditMesh, "Delete vertices", "Delete vertices", true},
    {40116, kEditMesh, "Delete unused verts.", "Delete unused verts.", true},
    {40111, kEditOrSelected, "Create smooth normals", "Create smooth normals", false},
    {40112, kEditOrSelected, "Clear Vertex Normals", "Clear Vertex Normals", false},
    {40113, kEditOrSelected, "Clear Texture Coords", "Clear Texture Coords", false},
    {40395, kEditOrSelected, "Assign Texture Coords", "Assign Texture Coords", false},
    {40355, kEditOrSelected, "Crop Texture Coords", "Crop Texture Coords", false},
    {40572, kEditOrSelected, nullptr, "Null pinning errors", false},
    {40746, kEditOrSelected, nullptr, "Clear pins", false},
};

// The texturing modes: the value of the mesh's texture frame (the view's
// frame for the frozen projection), the usage and undo text.
struct TextureMode {
  int id;
  int texFrame;  // 1: the view's frame
  const char* text;
};

// The negative values are stored in the mesh as they stand. The 1 is a marker that is never
// stored: with the view at frame 37, command 40133 stores 37, while 40106 stores -1.
const TextureMode kTextureModes[] = {
    {40664, -2, "Texture Mesh from Shot"},
    {40666, -4, "Texture Mesh from Shot with Alpha"},
    {40665, -3, "Texture Mesh from Shot Greenscreened"},
    {40806, -5, "Texture Mesh from Shot RotoMask"},
    {40133, 1, "Frozen front project to mesh"},
    {40106, -1, "Rolling front project to mesh"},
};



void Usage(const char* operation) { Analytics::Event(&TheAnalytics, "PerspectMenu", "Operation", operation); }

}  // namespace

// A replaceable pointer through which the messages of this command code go; it starts out as the
// platform's MessageBox.
int (*ThePerspMessageBox)(HWND owner, const char* text, const char* title, UINT flags) = MessageBox;

int Perspect::EditMesh() {
  // The type is checked before the value is read, and a row beyond the mesh count gives -1, so
  // callers need only test for a negative result.
  const int m = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  return m >= 0 && m < scene->GetSafeCount(A_MESH) ? m : -1;
}

int Perspect::EditOrSelectedMesh() {
  const int edit = EditMesh();
  if (edit >= 0) return edit;
  // The Thing returned is owned here and freed on return. The selection counts only when there is
  // no valid edit mesh.
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  return item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
}

int Perspect::ViewCameraObject() {
  // An unlocked view, or a lock on a row that no longer exists, falls back to the scene's active
  // object.
  return lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ) ? lockObject : scene->activeObject.row;
}

void Perspect::DropMeshGLData(int mesh) {
  if (ThePerspMeshCacheDrop) ThePerspMeshCacheDrop(scene, mesh);
}

// True means the id belongs to this menu, even when the command was refused or had no mesh to work
// on. An id found in neither table nor handled below goes on to LinkCommand, whose answer is
// returned.
bool Perspect::MeshCommand(int id) {
  // The leading :: is needed because, inside this member function, the plain name MeshCommand
  // means the function and not the row type.
  for (const ::MeshCommand& c : kMeshCommands) {
    if (c.id != id) continue;
    const int mesh = c.target == kEditMesh ? EditMesh() : EditOrSelectedMesh();
    if (mesh < 0) {
      // Just these two commands explain the missing mesh; the others do nothing and stay silent.
      if (id == 40115 || id == 40363) ThePerspMessageBox(scene->mainWindow, "Must be an edit mesh active", kViewTitle, 0);
      return true;
    }
    if (id == 40363 && scene->SelectedCount() == 0) {
      ThePerspMessageBox(scene->mainWindow, "Must be one or more trackers selected", kViewTitle, 0);
      return true;
    }
    if (c.usage) Usage(c.usage);
    const int frame = ViewFrame();
    Transform view;
    ViewCamera(frame, &view);
    scene->Begin(QM_BEGIN_TAG);
    // If no edit is installed for the id, the hold is still opened and accepted, with no geometry
    // work between.
    if (PerspMeshEditFn run = PerspMeshEditOf(id)) run(scene, mesh, frame, ViewCameraObject(), view);
    // The two pin commands keep the mesh's cached GL data; the other edits drop it so that it is
    // built again from the changed mesh.
    if (id != 40572 && id != 40746) DropMeshGLData(mesh);
    scene->Accept(c.undo);
    return true;
  }
  if (id == 40114) {  // "Remove Front Projection"
    const int mesh = EditOrSelectedMesh();
    if (mesh < 0) return true;
    Usage("Remove front projection");
    scene->Begin(QM_BEGIN_TAG);
    // Both fields are cleared. The rolling projection also stores a frame of -1, so the object of
    // -1 is what tells "no projection" from it.
    scene->SetInt(-1, A_MESH, mesh, MeshF::TexObject);
    scene->SetInt(-1, A_MESH, mesh, MeshF::TexFrame);
    DropMeshGLData(mesh);
    scene->Accept("Remove front projection");
    return true;
  }
  for (const TextureMode& t : kTextureModes) {
    if (t.id != id) continue;
    const int mesh = EditOrSelectedMesh();
    if (mesh < 0) return true;
    const int camera = ViewCameraObject();
    const int frame = ViewFrame();
    Usage(t.text);
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(camera, A_MESH, mesh, MeshF::TexObject);
    if (t.texFrame == 1) {
      Transform view;
      ViewCamera(frame, &view);
      // The edit gets the view's own pose, which can differ from the pose of the `camera` object
      // when the view is not locked. The frame field is written after it has run.
      if (PerspMeshEditFn project = PerspMeshEditOf(40133)) project(scene, mesh, frame, camera, view);
      scene->SetInt(frame, A_MESH, mesh, MeshF::TexFrame);
    } else {
      scene->SetInt(t.texFrame, A_MESH, mesh, MeshF::TexFrame);
    }
    scene->Accept(t.text);
    DropMeshGLData(mesh);
    return true;
  }
  switch (id) {
    case 40357:
      PerspectAddLinks(this);
      return true;
    case 40362:
      AddLinkAndAlign();
      return true;
    default:
      return LinkCommand(id);
  }
}

void Perspect::AddLinkAndAlign() {
  // Anything but exactly one selected tracker is passed as -1, and a missing edit mesh likewise;
  // the align operation is called even so and can give its reason in `message`.
  const int tracker = scene->SelectedCount() == 1 ? scene->GetSelected(0) : -1;
  Str message;
  scene->Begin(QM_BEGIN_TAG);
  const auto align = ThePerspMeshOps().addLinkAndAlign;
  const bool ok = align && align(scene, EditMesh(), tracker, ViewFrame(), &message);
  if (ok) {
    Usage("Align mesh by moving it");
    scene->Accept("Align mesh by linking");
  } else {
    // A failed alignment may already have changed the mesh, so the hold is cancelled. With no
    // operation installed this path is taken too, without a message.
    scene->Cancel();
  }
  // The views are updated before the message box, which blocks until it is closed, so that the
  // user sees the final state behind it. A success can carry a message as well, shown without the
  // warning icon.
  UpdateAllViews(scene, 0);
  if (message.Len() > 0) ThePerspMessageBox(scene->mainWindow, message.Text(), kAlignTitle, ok ? 0 : MB_ICONEXCLAMATION);
}
