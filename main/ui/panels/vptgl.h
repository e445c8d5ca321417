// The viewports' OpenGL picture: one whole frame in client pixel
// coordinates (every 3-D point projected by the view matrix, centre and
// zoom, drawn as 2-D lines, points and text), the pivot marker, the axis
// triad's arrows, the tracker markers and the tooltip holder of the OpenGL
// view. Main thread only, inside the viewport's paint message.
#pragma once

#include "core/base/win32.h"
#include "ui/panels/tooltip.h"

class Thing;
class Viewport;

// Paints one frame; `wnd` is the viewport's window. A viewport without an
// OpenGL view draws nothing.
void DrawViewportGL(Viewport* view, HWND wnd);
// The square pivot marker of a camera or mesh at world position `pos`,
// only for the current selection while it is locked in Rotate or Scale and
// no mesh creation is armed.
void DrawPivotMarkerGL(Viewport* view, Thing* item, const double pos[3]);
// One arrow of the axis triad from `origin` to `tip` (client pixels) in
// colour 0x00BBGGRR with its letter; an arrow seen end-on shows the letter
// followed by "t" (toward the viewer) or "a" (away).
void DrawAxisArrowGL(Viewport* view, POINT origin, POINT tip, bool toward, COLORREF colour, const char* letter);
// One tracker's marker, link line, seed cross and name at the frame.
void DrawTrackerInViewGL(Viewport* view, int tracker, int frame);

// Called with the context current after a frame is drawn and before it is
// presented: the tests read the picture back here.
extern void (*TheViewportGLFrameHook)(Viewport* view);

// The tooltip holder of a viewport's OpenGL view.
class VGLttipHolder : public OGLTip {
public:
  explicit VGLttipHolder(Viewport* owner) : owner(owner) {}
  // The owner's tip text as a malloc'd copy, or null.
  char* GetTipText(HWND wnd, POINT pt) override;
  // Repaints the owner's window at once.
  void RedrawOwner() override;

  Viewport* owner;
};
