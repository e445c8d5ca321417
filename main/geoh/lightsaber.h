// "Lightsaber deletion": every face of the edit mesh (or of the one mesh
// selected) with a corner inside the lasso disappears at once, front and
// back alike; on release the vertices no face uses go too, all as one undo
// step. Shift-clicking selects the mesh to cut.
#pragma once

#include <memory>
#include <vector>

#include "geoh/jeolasso.h"
#include "persp/permode.h"
#include "scene/types/datatypes.h"

class LightsaberLassoPMode : public PerspectMode, public JeoLassoStroke {
 public:
  const char* GetName() override { return "Lightsaber deletion"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  int mesh = -1;

 private:
  std::vector<Face> pressFaces;  // the faces as they were at the press
};
