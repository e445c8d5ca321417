// "GeoH Create": a Shift-drag creates a GeoH object under the current one
// and places its pivot on the mesh surface under the pointer (Y into the
// surface; Control snaps to the facet's nearest corner) or, with Shift
// still held or over empty space, on a plane of the parent. An unparented
// mesh aimed at becomes the new object's child without moving. Plain
// clicks only change the selection.
#pragma once

#include "geoh/jeomodes.h"

class JeoCreatePMode : public JeoVertexMode {
 public:
  const char* GetName() override { return "GeoH Create"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
};
