// The scene's 3-D curves ("flexes") and lights as the views draw them, and
// the hit tests that find a flex, light, 2-D curve, roto spline point or
// script-overlay segment under a client point. Drawing and the flex and
// light tests work through any Map3D mapping, so the 3-D viewports share
// them; the rest are the camera view's.
#pragma once

#include "core/base/win32.h"

class CamLayerSink;
class CamView;
class Map3D;
class QilI;

void DrawFlexesInView(QilI* scene, CamLayerSink* sink, int frame, Map3D* map);
void DrawLightInView(QilI* scene, int light, int frame, CamLayerSink* sink, Map3D* map);

// 1 when the point lies on the light's ring (ray = -1) or on one of its ray
// arrows (ray = its index), else 0.
int PickLightInView(QilI* scene, POINT pt, int light, int frame, Map3D* map, int* ray);

// A 2-D curve or flex under the point: its row and part (a control point,
// kCamCurveWhole the curve itself, -2 / -3 a flex's start / other end
// handle) and, for the curve itself, the parameter t where it was hit.
constexpr int kCamCurveWhole = 0xFFFF;
struct CamCurveHit {
  int row = -1, part = -1;
  double t = 0;
};
bool PickCurveInView(CamView* view, POINT pt, int shot, int frame, CamCurveHit* out);
bool PickFlexInView(QilI* scene, POINT pt, int frame, Map3D* map, CamCurveHit* out);

// The roto spline under the point, or -1; `which` gets 0 for the origin,
// i >= 2 for control point i, -1 for the outline; with `t` the outline is
// tested too and t gets the fractional control-point index there.
int PickRotoSplinePoint(CamView* view, POINT pt, int shot, int frame, int* which, double* t);
