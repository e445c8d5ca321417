// The perspective view's reach into the floors above it: the mesh edits of
// its menu, mesh rows for "Convert to Mesh", the GL cache flush, script
// tools and the texture panel; and the whole-path move of the scene's
// objects.
#include "app/perspwiring.h"

#include <cstring>

#include "persp/perspprvu.h"
#include "persp/panels/prvdlg.h"
#include "persp/prvrender.h"
#include "ui/help.h"
#include "geoh/geohrig.h"
#include "geoh/jeomodes.h"
#include "geoh/jeotrack.h"
#include "mesh/dialogs/alignlinksdlg.h"
#include "mesh/creation.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshalign.h"
#include "mesh/meshautolink.h"
#include "mesh/meshcameramap.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/meshnormals.h"
#include "mesh/meshpins.h"
#include "mesh/meshprim.h"
#include "mesh/meshray.h"
#include "mesh/meshrepair.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/meshsinglelink.h"
#include "mesh/meshstroke.h"
#include "mesh/meshsubdiv.h"
#include "mesh/meshvtxdel.h"
#include "mesh/texstore.h"
#include "mesh/triangulate.h"
#include "panels/flexmouse.h"
#include "panels/texpanel.h"
#include "persp/permodepaint.h"
#include "persp/permodeplace.h"
#include "tracker/tracktrackers.h"
#include "persp/perspmeshops.h"
#include "persp/perspuihooks.h"
#include "phase/interface/wholepath.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/wholepath.h"
#include "script/tmsdrive.h"
#include "ui/panels/redit.h"

namespace {

struct Edit {
  int id;
  PerspMeshEditFn fn;
};

const Edit kEdits[] = {
    {40115, [](QilI* s, int m, int f, int, const Transform& view) { TriangulateMesh(s, m, f, view); }},
    {40363,
     [](QilI* s, int m, int f, int, const Transform&) {
       for (int i = 0, n = s->SelectedCount(); i < n; ++i) PunchTrackerIntoMesh(s, m, s->GetSelected(i), f);
     }},
    {40108, [](QilI* s, int m, int f, int, const Transform& view) { RemoveAndRepairMesh(s, m, f, view); }},
    {40117, [](QilI* s, int m, int, int, const Transform&) { SubdivideMeshEdges(s, m); }},
    {40109, [](QilI* s, int m, int, int, const Transform&) { SubdivideMeshFacets(s, m); }},
    {40110, [](QilI* s, int m, int, int, const Transform&) { DeleteSelectedFaces(s, m); }},
    {40667,
     [](QilI* s, int m, int, int, const Transform&) {
       DeleteSelectedMeshVertices(s, m);
       UpdateMeshBoundingBox(s, m);
     }},
    {40116,
     [](QilI* s, int m, int, int, const Transform&) {
       DeleteUnusedMeshVertices(s, m);
       UpdateMeshBoundingBox(s, m);
     }},
    {40111, [](QilI* s, int m, int, int, const Transform&) { CreateSmoothNormals(s, m); }},
    {40112, [](QilI* s, int m, int, int, const Transform&) { ClearMeshNormals(s, m); }},
    {40113, [](QilI* s, int m, int, int, const Transform&) { ClearMeshTexCoords(s, m); }},
    {40395,
     [](QilI* s, int m, int f, int camera, const Transform&) {
       ObjRef c{camera};
       ApplyCameraMap(s, m, &c, f);
       CropMeshTexCoords(s, m);
     }},
    // Frozen front projection: the mesh keeps the camera and frame it was
    // projected from.
    {40133,
     [](QilI* s, int m, int f, int camera, const Transform&) {
       s->SetInt(camera, A_MESH, m, MeshF::TexObject);
       ObjRef c{camera};
       ApplyCameraMap(s, m, &c, f);
       s->SetInt(f, A_MESH, m, MeshF::TexFrame);
     }},
    {40355, [](QilI* s, int m, int, int, const Transform&) { CropMeshTexCoords(s, m); }},
    {40572, [](QilI* s, int m, int, int, const Transform&) { NullMeshPinErrors(s, m); }},
    {40746, [](QilI* s, int m, int, int, const Transform&) { DeleteMeshPins(s, m, -1); }},
};

}  // namespace

void InstallPerspectiveServices() {
  InstallGeoHModes();
  PerspMeshOps ops;
  ops.creationButtonDown = CreationButtonDown;
  ops.creationDrag = CreationDrag;
  ops.creationButtonUp = CreationButtonUp;
  ops.creationCancel = CreationCancel;
  ops.linkVertexToTracker = LinkVertexToTracker;
  ops.linkSelectedVertices = LinkSelectedVertices;
  ops.linkSelectedTrackers = LinkSelectedTrackers;
  ops.addLinkAndAlign = AlignMeshByLinking;
  ops.alignViaLinksDialog = RunAlignViaLinksDialog;
  ops.alignViaLinks = AlignMeshViaLinks;
  ops.unlinkVertex = UnlinkVertex;
  ops.unlinkVertexInShot = UnlinkVertexInShot;
  ops.unlinkShot = UnlinkShot;
  ops.unlinkTracker = UnlinkTracker;
  ops.deleteAllLinks = DeleteAllLinks;
  ops.updateVerticesFromLinks = [](QilI* s, int mesh, int frame, int shot) {
    UpdateMeshVerticesFromLinks(s, mesh, frame, shot);
  };
  ops.createMesh = CreateMesh;
  ops.generatePrimitive = GenerateMeshPrimitive;
  ops.setScale = SetMeshScale;
  ops.setLocalTransform = SetMeshLocalTransform;
  ops.linkTrackerToCard = LinkTrackerToCard;
  ops.runPins = RunMeshPins;
  TheMeshPinGeoHTrack = TrackGeoHFrame;
  // Track Trackers' last step and the wheel's GeoH scroll tracking.
  TheTrackGeoHObjects = TrackGeoH;
  ops.setParent = SetMeshParent;
  ops.setVertexWorldPos = SetMeshVertexWorldPos;
  ops.setVertexSelected = SetMeshVertexSelected;
  ops.clearVertexSelection = ClearMeshVertexSelection;
  ops.clearFaceSelection = ClearMeshFaceSelection;
  ops.setFaceSelected = SetMeshFaceSelected;
  ops.setPivotTransform = SetMeshPivotTransform;
  ops.setGeoHPivotWorld = SetGeoHPivotWorld;
  ops.trackGeoHFrame = TrackGeoHFrame;
  ops.flushGLCaches = [](QilI* scene) { FlushMeshGLCaches(scene); };
  // A missing tool says so in the status line rather than leaving the menu item silent.
  ops.runToolByName = [](QilI* scene, const char* name) { return RunNamedTool(scene, name) != 0; };
  ops.toggleTexturePanel = ToggleTexturePanel;
  InstallPerspMeshOps(ops);
  ThePerspPlaceMeshOps = {IntersectFacetPlane, GetHitDetails, GetMeshVertexNormal, SetMeshWorldTransform};
  // The texture's stored image takes the last stroke as a preview; the
  // alpha is rebuilt from the alpha settings and every stroke.
  ThePerspPaintOps = {IntersectRay, SolveBarycentric, AddStrokePoint, PartialMeshAlpha, UpdateMeshAlpha,
                      DeleteStroke, DeleteAllStrokes};
  for (const Edit& e : kEdits) InstallPerspMeshEdit(e.id, e.fn);
  ThePerspPanelHooks.grabFocus = GrabFocusOnMouse;
  // A click in the view sets a flex end while the flex panel waits for one.
  ThePerspPanelHooks.pickFlexEnd = [](QilI* scene, Thing* item) {
    if (TheFlexPanelState().pickMode == 0 || GetSelectedFlexCurve(scene, nullptr) < 0) return false;
    SetFlexEndFromPick(scene, item);
    return true;
  };
  TheWholePathTransform = ApplyWholePathTransform;
  ThePreviewDialog = RunPreviewMovieDialog;
  // A finished preview movie opens in the system's player.
  ThePreviewOpener = [](const char* target) {
    return std::strncmp(target, "file:", 5) == 0 ? OpenHelpLink(target + 5, 0) : 0;
  };
}
