// The pin buttons of the perspective view's toolbar ("Pin Parameters"): on
// the selected mesh, toggle what re-pinning may change (field of view,
// width, depth, height), step the pin mode (mesh, camera or object, whole
// scene), jump to the pin frame and re-pin, or draw pins as lines.
#pragma once

#include "persp/permode.h"

class QilI;

class PinParamPMode : public PerspectMode {
 public:
  explicit PinParamPMode(int command = 0) : command(command) {}
  const char* GetName() override { return "Pin Parameters"; }
  int GetWhich() override { return command; }
  // The button's whole effect; 0, so no drag follows.
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override { return 1; }
  int Drag(Perspect* view, int x, int y, int keyFlags) override { return 2; }
  void Cancel(Perspect* view) override {}

 private:
  int command;
};

// The pin buttons' texts on every toolbar of the view, from the selected
// mesh's pin flags, pin frame and parent (neutral texts without one); only
// while a shown toolbar holds the field-of-view button.
void UpdatePinToolbarTexts(Perspect* view);
// The shot row the mesh's pins belong to (by its unique id), -1 none.
int MeshPinShotRow(QilI* scene, int mesh);
