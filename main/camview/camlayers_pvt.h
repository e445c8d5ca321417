// What the camera view's layers, overlays and picks share: the current
// selection item read once, enable tracks, 2-D curve points and samples.
#pragma once

#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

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

// A field of a row (or an element of a list field, elem >= 0) that rows
// of older files or of subsystems still to come may lack: `otherwise`, or
// false, when it is not there with the type asked for.
int FieldInt(QilI* scene, int table, int row, int field, int otherwise = 0, int elem = -1);
bool FieldGet(QilI* scene, int type, void* dst, int len, int table, int row, int field, int elem = -1);

void FieldString(QilI* scene, Str* out, int table, int row, int field);
// The image aspect of a roto spline's shot (1 without one): the spline's
// horizontal coordinates are divided by it.
double SplineAspect(QilI* scene, int spline);

