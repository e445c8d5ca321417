// "GeoH Lasso to Do Not Track": lassoes vertices of the selected GeoH
// object's mesh into (or with Control out of) the do-not-track list of the
// mesh's owner object, the vertices GeoH tracking leaves out, re-tracking
// the object on the view's frame as the lasso grows. Only vertices on the
// visible surface are lassoed (the mesh always hides what is behind it).
#pragma once

#include <memory>
#include <vector>

#include "geoh/jeolasso.h"
#include "persp/permode.h"

class JeoSurfDNTLassoPMode : public PerspectMode, public JeoLassoStroke {
 public:
  const char* GetName() override { return "GeoH Lasso to Do Not Track"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  int geoh = -1, geohMesh = -1, owner = -1, frame = 0;
  int writeValue = 1;

 private:
};
