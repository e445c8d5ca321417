// "GeoH Weight Blur": while the button is held, the painted GeoH weights of
// every object on the selected object's mesh are blurred under the brush,
// continuously in time; holding one spot for 10^(2 - flow) seconds applies
// 99 % of the blur. The stroke is one undoable change. Main thread; the
// blur runs on the pool.
#pragma once

#include "geoh/jeobrush.h"
#include "geoh/jeorings.h"

class JeoWeiBlurPMode : public BrushStrokePMode {
 public:
  const char* GetName() override { return "GeoH Weight Blur"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  int geoh = -1;
  NodeAdjacency adjacency;

 private:
  void Free(Perspect* view);
};
