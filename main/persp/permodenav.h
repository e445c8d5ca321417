// The view-adjusting mouse modes: field of view, grid height, frame scrub
// and 2-D zoom. Each is a vertical or sideways drag that hides the cursor
// and puts it back at the press point; only the field of view of a render
// camera is an undo step.
#pragma once

#include "core/transform.h"
#include "persp/permode.h"

// The drag's speed from the message's key flags: Shift 5, Control 0.1,
// both 0.1 x 0.1, neither 1.
double PerspModeFactor(int keyFlags);

class FOVPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Field of view"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  // 2 when a render camera's seed field of view was keyed, else 1.
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  double startFov = 0;
  int holdOpen = 0;
};

class GridPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Move Grid"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override { return 1; }
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  double startOffset = 0;
  Transform startCustom{};
};

class ScrubPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Scrub Timebar"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  int startFrame = 0;
};

class ZoomPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Zoom 2D"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  // Zooms about the view's centre instead of the press point.
  static int aboutCentre;

 private:
  double startZoom = 1;
  double startPan[2] = {0, 0};
};
