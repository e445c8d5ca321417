// The mesh operations the perspective view's modes and menu commands reach:
// they live on a floor above the view, so start-up installs them here. An
// operation not installed does nothing (and a link count of 0).
#pragma once

#include "core/base/str.h"
#include "core/transform.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class OCreator;
class QilI;

struct PerspMeshOps {
  // The creation tool's gesture (mesh/creation.h).
  void (*creationButtonDown)(QilI* scene, OCreator* creator, int x, int y) = nullptr;
  void (*creationDrag)(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y) = nullptr;
  int (*creationButtonUp)(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y) = nullptr;
  void (*creationCancel)(QilI* scene) = nullptr;
  // Tracker links (mesh/meshlinks.h, mesh/meshautolink.h).
  void (*linkVertexToTracker)(QilI* scene, int mesh, int vertex, int tracker) = nullptr;
  int (*linkSelectedVertices)(QilI* scene, int mesh, ObjRef object, int frame) = nullptr;
  int (*linkSelectedTrackers)(QilI* scene, int mesh, ObjRef object, int frame) = nullptr;
  // Removing links (mesh/meshlinks.h): a vertex's in every shot or in one;
  // a shot's in one mesh; a tracker's in every mesh; all of a mesh's.
  void (*unlinkVertex)(QilI* scene, int mesh, int vertex) = nullptr;
  void (*unlinkVertexInShot)(QilI* scene, int mesh, int vertex, int shot) = nullptr;
  void (*unlinkShot)(QilI* scene, int shot, int mesh) = nullptr;
  void (*unlinkTracker)(QilI* scene, int tracker) = nullptr;
  void (*deleteAllLinks)(QilI* scene, int mesh) = nullptr;
  // Moves the mesh's linked vertices onto their trackers' positions seen
  // from the shot at the frame.
  void (*updateVerticesFromLinks)(QilI* scene, int mesh, int frame, int shot) = nullptr;
  // Links the edit mesh's one selected vertex to the tracker and moves the
  // mesh so that its links meet their trackers; false with the reason in
  // *message (mesh/meshalign.h).
  bool (*addLinkAndAlign)(QilI* scene, int mesh, int tracker, int frame, Str* message) = nullptr;
  // Mesh rows (mesh/data/meshrow.h, meshgeom.h, meshsel.h): a new mesh with
  // every field at its default; its parent object; a vertex placed at a
  // world point at the frame (the one past the end appends); selection.
  int (*createMesh)(QilI* scene) = nullptr;
  void (*setParent)(QilI* scene, int mesh, int object) = nullptr;
  bool (*setVertexWorldPos)(QilI* scene, int mesh, int vertex, const Vector& p, int frame) = nullptr;
  bool (*setVertexSelected)(QilI* scene, int mesh, int vertex, bool on) = nullptr;
  void (*clearVertexSelection)(QilI* scene, int mesh) = nullptr;
  void (*clearFaceSelection)(QilI* scene, int mesh) = nullptr;
  bool (*setFaceSelected)(QilI* scene, int mesh, int face, bool on) = nullptr;
  // Cards (mesh/meshprim.h, meshrow.h, meshsinglelink.h): the primitive's
  // geometry made for the mesh's kind; its scale and local transform; a
  // solved tracker linked to its corners.
  int (*generatePrimitive)(QilI* scene, int mesh, int kind, int useDefaults) = nullptr;
  void (*setScale)(QilI* scene, int mesh, const double scale[3]) = nullptr;
  void (*setLocalTransform)(QilI* scene, int mesh, const Transform& local) = nullptr;
  bool (*linkTrackerToCard)(QilI* scene, int mesh, int tracker, int frame) = nullptr;
  // Re-pinning the mesh (mesh/meshpins.h): 1 when the pins were solved.
  int (*runPins)(QilI* scene, int mesh) = nullptr;
  // "Align Mesh and Trackers Using Links" (dialog 207): 0 when cancelled;
  // it edits the options word (bit 3 align the world to the mesh, else the
  // mesh to the trackers; bit 0 uniform scaling, 1 non-uniform, 2 store the
  // locations as tracker constraints). The alignment of one mesh through
  // its links, seen from `camera` (-1 none); false with the reason.
  int (*alignViaLinksDialog)(QilI* scene, HWND parent, int* options) = nullptr;
  bool (*alignViaLinks)(QilI* scene, int mesh, int frame, Str* message, int options, int camera) = nullptr;
  // A mesh's frame moved to a world placement at the frame while its
  // vertices keep their world positions (mesh/data/meshgeom.h; "Edit Pivots").
  void (*setPivotTransform)(QilI* scene, int mesh, int frame, const Transform& pivot) = nullptr;
  // GeoH objects (geoh/geohrig.h, geoh/jeotrack.h): the pivot moved to a
  // world placement (children compensated with `children`); one frame
  // tracked again (direction -99: the scene's).
  void (*setGeoHPivotWorld)(QilI* scene, ObjRef o, int frame, const Transform& pivotWorld, int children) = nullptr;
  int (*trackGeoHFrame)(QilI* scene, int objRow, int frame, int direction, int reinterpolate) = nullptr;
  // Drops every view's GL mesh data and the scene's GL mesh cache entries.
  void (*flushGLCaches)(QilI* scene) = nullptr;
  // Runs the script tool of that menu name; false when there is none.
  bool (*runToolByName)(QilI* scene, const char* name) = nullptr;
  // Opens or closes the texture panel.
  void (*toggleTexturePanel)(QilI* scene) = nullptr;
};

// A mesh edit of the view menu on one mesh at the view's frame, seen from
// the view's camera object `camera` (`view`: the view's own pose, camera to
// world).
using PerspMeshEditFn = void (*)(QilI* scene, int mesh, int frame, int camera, const Transform& view);
// The edit for a command id (the Mesh Operations, Texturing and pin items);
// null when none is installed.
PerspMeshEditFn PerspMeshEditOf(int id);
void InstallPerspMeshEdit(int id, PerspMeshEditFn fn);

const PerspMeshOps& ThePerspMeshOps();
void InstallPerspMeshOps(const PerspMeshOps& ops);
