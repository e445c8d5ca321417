// "Smudge Mesh": the vertices under a round brush are grabbed at the press
// and dragged with the pointer, sideways or (with Control) along the press
// ray toward or away from the camera, with a smooth falloff from the brush
// centre; a vertex at the centre stays under the cursor. Every step starts
// again from the positions at the press, and the stroke is one undoable
// change. Main thread.
#pragma once

#include <vector>

#include "geoh/jeobrush.h"

class SmudgePMode : public BrushStrokePMode {
 public:
  const char* GetName() override { return "Smudge Mesh"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  // Clamped here: the radius (or with softly the range) within its limits.
  int Wheel(Perspect* view, int notches, int x, int y) override;
  std::vector<float> weights;     // per vertex: falloff times camera depth
  std::vector<double> pressed;    // positions at the press, 3 per vertex

 private:
  void Weigh(Perspect* view);
};
