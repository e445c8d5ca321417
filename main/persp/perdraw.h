// Meshes of the scene in a perspective view: which are shown, their order
// and passes, and the four styles (solid, outlined solid, cartoon wire,
// wire) and the mesh under edit. All run during a paint with the view's
// context current and leave the GL state as they found it (line width
// `pixelScale`). Never while picking: meshes are picked by HitTestMesh.
#pragma once

#include <cstdint>
#include <vector>

class Perspect;
class PerspMeshEntry;
class QilI;

struct MeshDrawEntry {
  double distance;  // eye to the centre of the mesh's scaled box, in world units
  int mesh;
  int flags;        // bit 0: the translucent pass
};

// Show 0 hides; show 2 shows only in a free view or one locked to the
// mesh's parent object.
bool PerspMeshShown(Perspect* view, int mesh);
// The shown meshes with their pass flags, far first.
std::vector<MeshDrawEntry> SceneMeshDrawList(Perspect* view, int frame);

void DrawSceneMeshes(Perspect* view, int frame);
// depthOnly: depth without colour, outline or vertices.
void DrawMeshSolid(Perspect* view, int frame, int mesh, int depthOnly);
void DrawMeshWire(Perspect* view, int frame, int mesh);
void DrawMeshToon(Perspect* view, int frame, int mesh);
// The entry's visible edges as GL_LINES (vertices bound by the caller);
// culled: only front faces' edges, for `eye` in the mesh's local
// coordinates, in batches through the view's 4096-index buffer.
void DrawMeshEdges(Perspect* view, PerspMeshEntry* entry, int cullBack, const double eye[3]);
// The mesh under edit (peredit.cpp).
void DrawEditMesh(Perspect* view, int frame, int mesh);

// Which vertices of the mesh under edit are drawn: a face is visible when
// two-sided, selected or front-facing (front marks made for the eye); a
// vertex is drawn when it is selected, lies on a visible face or on no face
// (every vertex with showVertices). Flags past the end of a flag list count
// as unselected.
void EditMeshVisibility(PerspMeshEntry* entry, const double eye[3], const std::vector<int>& vertexFlags,
                        const std::vector<int>& faceFlags, int showVertices, std::vector<uint8_t>* faceVisible,
                        std::vector<uint8_t>* vertexDrawn);

// The mesh's world transform at the view's frame as a column-major GL
// matrix, and the view's eye in the mesh's local coordinates.
void MeshGLMatrix(Perspect* view, int mesh, int frame, float out[16], double localEye[3]);

// Flat faces go out as one expanded array (face normal on every corner),
// and so do the lit wire edges of faces without vertex normals, in
// batches; tests set this to draw one call per face instead, which must
// give the same pixels.
extern bool ThePerspFlatFacePerCall;
// A settled mesh's culled outline, its lit wire edges and culled flat faces
// where it has no vertex normals, are kept in buffer objects for the eye
// they were made for, and its cartoon lines for the view's placement;
// tests turn this off to make them every paint, which must give the same
// pixels.
extern bool ThePerspKeepViewLines;

// Services of higher floors, installed at start-up; unset: the GeoH panel
// is closed and GeoH meshes and bones are not drawn.
struct PerspMeshServices {
  bool (*geohPanelOpen)(QilI* scene) = nullptr;
  void (*drawGeoHMesh)(Perspect* view, int frame, int mesh, int object) = nullptr;
  // The bones and handle of one object (nothing for one outside a rig),
  // drawn or, while the view picks, hit-tested.
  void (*drawGeoHBones)(Perspect* view, int frame, int object) = nullptr;
};
// drawGeoHBones for every object of the scene.
void DrawSceneGeoHBones(Perspect* view, int frame);
extern PerspMeshServices ThePerspMeshServices;
