// What the camera view's layers, overlays and picks share: the current
// selection item read once, enable tracks, 2-D curve points and samples.
#pragma once

#include <vector>

#include "platform/win32.h"
#include "scene/datatypes.h"

class CamView;
class QilI;

// The current selection item's kind (0 without one) and its numbers.
struct CamSelected {
  int kind = 0, index = -1, part = -1, flex = -1, curve = -1, owner = -1, code = 0;
};
CamSelected CamCurrentSelection(QilI* scene);

// The last enable word at or before the frame is on; a track without such a
// word is off.
bool EnabledAt(QilI* scene, int table, int row, int field, int frame);

// A normalised image point as a client point of the view, rounded.
POINT CamClient(CamView* view, double u, double v);

// The 2-D curve's control points at the frame; whether point k is keyed
// there; the cubic spline through points sampled 24 times per point.
int CurvePoints(QilI* scene, int curve, int frame, std::vector<Point>* out);
bool CurveKeyed(QilI* scene, int curve, int point, int frame);
void SampleCurve(const std::vector<Point>& pts, std::vector<Point>* out);

// Within `tol` pixels of the segment a-b.
bool NearSegmentPx(POINT a, POINT b, POINT p, double tol);

// The shot row of a note, or -1 when no shot has its id.
int NoteShotRow(QilI* scene, int note);
