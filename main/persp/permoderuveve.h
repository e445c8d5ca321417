// "Create/edit pins": with the view locked to a camera or object, a press
// on a mesh face makes a pin there and the drag carries its image mark;
// a press on a pin moves its mark (Shift: slides its point over the
// surface while the mark stays; Control: deletes it). The pins are solved
// after each change, so the mesh follows live; each gesture is one undo step.
#pragma once

#include "persp/permode.h"

class RuvevePMode : public PerspectMode {
 public:
  const char* GetName() override { return "Create/edit pins"; }
  // 0 (nothing, or a deletion done), else 2: even a click without motion
  // ends in ButtonUp, so clicking a face makes a pin.
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }
  // While a pin slides, the pick looks through the pins to the surface.
  bool Sliding() const { return slide; }

 private:
  int mesh = -1, frame = -1, pin = -1;
  double aspect = 1;
  double point[3] = {0, 0, 0};       // the pinned point, mesh coordinates
  double pressImage[2] = {0, 0};     // the slid pin's mark at the press
  double offset[2] = {0, 0};         // mark minus pointer, once taken
  bool offsetTaken = false, slide = false;
};

// The pointer's normalised image position (u across -1..1, v down) in a
// view locked to a shot of the aspect.
void PinImagePosition(Perspect* view, int x, int y, double aspect, double out[2]);
