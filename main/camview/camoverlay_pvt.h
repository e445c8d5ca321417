// What the tracker overlay's two back ends share: the colour-list entries
// it draws in, the drawing operations each back end carries out, and the
// one walk over a tracker's items that drives them.
#pragma once

#include "core/base/win32.h"

class CamView;
class Map3DCamView;

// Colour-list entries.
enum : int {
  kSelected = 9,
  kTrackers = 10,
  kDead = 11,
  kSeed = 22,
  kSelectedSeed = 23,
  kOther = 24,
  kPos3D = 25,
  kPos3DSelected = 26,
  kPos3DOther = 27,
  kFuture = 48,
  kPrior = 49,
  kAxis = 76,
  kLinked = 77,
  kFlashOn = 78,
  kFlashOff = 79,
  kZwt = 114,
  kAuto = 115,
  kFlashOutline = 199,
  kRadar = 238,
  kCross = 288,
  kPos3DCross = 289,
};

// The drawing operations of one back end, in client pixels. Widths are the
// software pen widths (the line width preference, or 0 for one pixel); each
// back end turns them into its own.
class OverlayInk {
 public:
  virtual ~OverlayInk() = default;
  // Before a tracker's items: whether it belongs to the view's object, and
  // the line width preference.
  virtual void Tracker(bool ownObject, int lw) = 0;
  virtual void Pen(COLORREF colour, int width) = 0;
  virtual void Line(int x0, int y0, int x1, int y1) = 0;
  virtual void Polyline(const POINT* p, int n) = 0;
  // A dot at the point in the pen's colour.
  virtual void Dot(int x, int y) = 0;
  // A filled handle square of half-size h at the point.
  virtual void Handle(int x, int y, int h, COLORREF colour) = 0;
  // A point of the trail, future or prior, with the handle size.
  virtual void TrailPoint(int x, int y, bool future, int hs) = 0;
  // Around the trail, the link line, the radar and the flash ring:
  // anti-aliased drawing where the back end has it.
  virtual void Smooth(bool on) { (void)on; }
  // The radar's hollow circle of the radius (pixels, not rounded).
  virtual void Radar(POINT centre, double radius) = 0;
  virtual void FlashRing(POINT centre) = 0;
  // The name centred under the anchor, its top 2 pixels below it.
  virtual void Name(const char* text, POINT anchor, COLORREF colour) = 0;
  // A planar tracker's own overlay.
  virtual void Planar(CamView* view, int tracker, int frame) = 0;
};

// One tracker's overlay at the frame through a back end.
void PaintTrackerOverlay(CamView* view, OverlayInk* ink, int tracker, int frame, Map3DCamView* map);
