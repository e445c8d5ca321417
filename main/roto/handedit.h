// What a hand edit in the camera views is doing: the roto splines' and the
// 2-D curves' mouse tools share one operation at a time with the panels'
// spinner drags, so the state is process-wide (one scene interface per
// process). Main thread only.
#pragma once

#include "core/base/win32.h"

// Operations; any other non-zero value is a panel's spinner drag (its
// control id), during which the camera views' tools leave the mouse alone.
enum : int {
  kEditIdle = 0,
  kEditDragPoints = 5,       // roto: selected control points; curves: one point
  kEditDragInserted = 6,     // curves: a point just inserted
  kEditDragCurve = 7,        // curves: the whole curve
  kEditRotate = 56,
  kEditScale = 57,
  kEditScaleRotate = 58,
  kEditMove = 59,
  kEditPlace = 101,          // placing the points of a new spline or curve
  kEditBox = 102,
  kEditCircle = 103,
};

struct HandEdit {
  int operation = kEditIdle;
  int row = -1;    // the edited spline or curve
  int point = -1;  // its edited control point
  POINT press{0, 0};       // window pixels of the press
  int pastThreshold = 0;   // the pointer went beyond the press threshold once
  double pressUV[2] = {0, 0};    // image position where a box or circle began
  double lastPlace[2] = {0, 0};  // image position last used while placing
  int keepTool = 0;   // Shift was held when a roto tool button went down
  int newCorner = 0;  // corner flag of points placed while drawing a spline
  int cursorHidden = 0;
};

HandEdit& TheHandEdit();
