// "Assemble mesh": each click on a solved tracker (or a vertex of the edit
// mesh) makes or reuses a vertex, and from the third on adds a triangle
// between it and two of the vertices selected before, wound to face the
// camera, so clicking along trackers builds a strip or fan. The first click
// without an edit mesh makes one, "TrkMesh01" or the next free number.
#pragma once

#include "persp/permode.h"

class AssemblePMode : public PerspectMode {
 public:
  const char* GetName() override { return "Assemble mesh"; }
  // The whole edit; 0, so no drag follows.
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int HidesCursor() override { return 1; }
};
