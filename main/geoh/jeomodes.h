// The GeoH mouse modes of the perspective view: what the vertex-editing
// members share (the current GeoH object chosen at the press, the click
// shortcuts, storing a vertex set, the owner's complement weights) and the
// start-up call that puts the family's instances into the view's mode
// registry. Main thread; every write runs in the mode's hold.
#pragma once

#include <cstdint>
#include <memory>

#include "persp/permode.h"

class QilI;
class Thing;

constexpr int kJeoShiftKey = 4, kJeoControlKey = 8;

// The GeoH object the scene's selection names: a moving object's row, else
// -1 (a camera or any other item).
int SelectedGeoHObject(QilI* scene);
// The object's GeoH parent row found by unique id, -1 for none; -2 when the
// chain above the object does not end within as many steps as there are
// objects (a broken file), so that callers change nothing.
int CheckedGeoHParent(QilI* scene, int object);
// A new GeoH object on the active shot (under current unless that is -1 or
// a camera) whose pivot sits at the centroid of the unparented mesh's drawn
// vertices with the mesh's rotation; the mesh becomes its child without
// moving. Its row.
int CreateGeoHFromMesh(QilI* scene, int mesh, int frame, int current);
// Gives the mesh-owning object what its single GeoH child does not take:
// the object itself (owning one mesh, no children) gets every vertex at 1;
// a first child's parent (owning one mesh, with this one child, not itself
// tracked as GeoH) gets 1 - w, leaving out vertices the child fully takes.
void ComplementParentWeights(QilI* scene, int object);
// Stores a vertex set on the object: rebinds it to the mesh (clearing its
// painting) when it no longer matches, writes the members of the mask with
// the weights (null: 1 each), rebalancing the rest of the rig when the
// object's deformation mode is additive (2), and re-tracks a new object at
// the frame.
void StoreGeoHVertexSet(QilI* scene, int object, int mesh, const uint8_t* mask, const float* weights,
                        int frame, int newObject);
// Puts a new list of `count` elements of `len` bytes (default `def`) in
// place of the field: one undo record however long.
void PutWholeList(QilI* scene, int type, const void* def, int len, const void* items, int count, int table, int row,
                  int field);
// Re-tracks the object at the frame in the scene's tracking direction.
void RetrackGeoH(QilI* scene, int object, int frame);

// The fields and the press prologue of the vertex-editing GeoH modes.
class JeoVertexMode : public PerspectMode {
 public:
  int HidesCursor() override { return 1; }

  int geoh = -1;       // the object the drag works on
  int geohMesh = -1;   // the mesh it deforms
  int newObject = 0;   // this drag created geoh (Shift at the press)
  int frame = 0;

 protected:
  // Steps up to the mode's own preparation: the frame, the current
  // object, the Shift-click on an unparented mesh ("Create new GeoH object
  // from mesh") and the click on an object ("Select different object").
  // False when the press ends there (it returns 0); *picked keeps the item
  // under the pointer for the mode.
  bool PressPrologue(Perspect* view, int x, int y, int keyFlags, std::unique_ptr<Thing>* picked);
  // The hold of the drag: dragMoved, the hold, Shift's new child object of
  // the current one, and the sub-start point.
  void OpenDragHold(Perspect* view, int keyFlags);
};

// Replaces the registry's shells of the modes built here by the real
// instances. Called once at start-up.
void InstallGeoHModes();
