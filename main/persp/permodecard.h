// "Add Card": a flat rectangular mesh laid on the plane of solved trackers.
// Lasso the trackers (the card is fitted to them and sized to the lasso) or,
// with trackers already selected, drag the card's rectangle on their plane.
// Trackers off the plane are dropped and those on it linked to the card.
// With Control the lasso only selects (Control and Shift: adds).
#pragma once

#include "persp/permode.h"

class AddPlanePMode : public PerspectMode {
 public:
  const char* GetName() override { return "Add Card"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  int select = 0;       // 0 make a card; 1 lasso replacing the selection; 2 adding to it
  int preselected = 0;  // trackers were selected at the press: the drag is the card's extent
  int cardColor = 0;
  int moved = 0;        // the mouse went more than 3 pixels from the press
  int card = -1;        // the card the last move made, -1 none
};
