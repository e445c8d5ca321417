// The object-creation geometry of a 3-D view: how the creation tool turns
// pixels of the view's client area into world positions on the view's
// creation plane. Each view that creates objects with the mouse implements
// it; the creation operations (mesh/creation.h) take it. Main thread only.
#pragma once

#include "core/transform.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class OCreator {
public:
  // A complete world transform for a new object under pixel (x, y): the
  // view's creation orientation, its origin where the pixel's ray meets the
  // creation plane.
  virtual void PlaceAt(int x, int y, Transform* out) = 0;
  // The world point under pixel (x, y) on the creation plane.
  virtual Vector PointAt(int x, int y) = 0;
  // Screen pixels per world unit at the point under pixel (x, y).
  virtual double PixelsPerUnit(int x, int y) = 0;
  virtual HWND GetWindow() = 0;

protected:
  ~OCreator() = default;
};

// Once a creation's first stage has ended the button is up and the view
// keeps the capture for the next stage's click: only a pointer over the
// view's client area (width x height pixels) sizes or finishes the object,
// so a click on the time bar or a panel is not taken as its height.
// finishedStages is the scene's creationClickCount.
inline bool CreationTakesPoint(int finishedStages, int x, int y, int width, int height) {
  return finishedStages == 0 || (x >= 0 && y >= 0 && x < width && y < height);
}
