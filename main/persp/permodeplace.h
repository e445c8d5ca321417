// "Place on mesh": drags the selected tracker, seed, helper point, mesh or
// flex point over the scene, putting it where the cursor meets another item
// or a mesh surface; meshes turn so that their Z axis follows the surface
// normal, trackers become seeds locked at the hit. One undo step per drag;
// a Shift-click only selects.
#pragma once

#include "core/transform.h"
#include "persp/permode.h"
#include "scene/types/datatypes.h"

class QilI;

// The mesh floor's services the mode needs, installed at start-up; unset
// ones place nothing on faces and keep a mesh's orientation.
struct PerspPlaceMeshOps {
  // The pixel ray meets the face's plane (snap: its nearest vertex
  // instead); the face's unit world normal. False when it meets it nowhere.
  bool (*intersectFacetPlane)(Vector* out, QilI* scene, int mesh, int face, int frame, int camera,
                              const Vector& origin, const Vector& direction, Vector* normal, int snap) = nullptr;
  // The interpolated world normal at a hit on the face.
  void (*hitDetails)(Vector* out, QilI* scene, int mesh, int face, int frame, const Vector& hit,
                     double* weights) = nullptr;
  // The vertex's unit normal in mesh coordinates; 0 when it has none.
  int (*vertexNormal)(QilI* scene, int mesh, int vertex, Vector* out) = nullptr;
  void (*setWorldTransform)(QilI* scene, int mesh, int frame, const Transform& world) = nullptr;
};
extern PerspPlaceMeshOps ThePerspPlaceMeshOps;

// The rotation whose Z axis is the unit normal n (X level with the ground).
// A normal straight up gives the identity, straight down the half turn
// about X, so that Z still follows the normal.
void RotationAlongNormal(const Vector& n, Transform* out);

class PlacePMode : public PerspectMode {
 public:
  const char* GetName() override { return "Place on mesh"; }
  // Shift: selects the clicked item (one undo step) and starts no drag.
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }
};
