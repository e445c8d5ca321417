// "Relax Mesh": while the left button is held the vertices under the brush
// move toward the ring-weighted average of their neighbours, continuously
// in time (also with the mouse still); the boundary can be locked, normals
// follow, and the stroke is one undoable change. Main thread; the steps run
// on the pool.
#pragma once

#include "geoh/jeobrush.h"
#include "geoh/jeorelax.h"
#include "geoh/jeorings.h"

class RelaxPMode : public BrushStrokePMode {
 public:
  const char* GetName() override { return "Relax Mesh"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  NodeAdjacency adjacency;
  RelaxStep step;
  int hasNormals = 0;

 private:
  void Free(Perspect* view);
};
