// The flex panel (dialog template 158, carrier panel 10): creates, selects,
// names, solves and deletes flexes and their 2-D curves, sets a flex's
// solver settings and end points, and starts curve tracking and rough
// import. While it is the active panel the camera views' mouse goes to its
// FlexOverlay (panels/flexmouse.h). Every scene change is one undo step; a
// spinner drag leaves one. Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

constexpr int kFlexPanelTemplate = 158;
constexpr int kFlexPanelIndex = 10;
enum : int {
  kFxNewFlex = 1440,
  kFxDeleteFlex = 1441,
  kFxFlexList = 1442,
  kFxShowFlex = 1443,
  kFxKeyAll = 1444,
  kFxNewCurve = 1445,
  kFxDeleteCurve = 1446,
  kFxCurveList = 1447,
  kFxEnable = 1448,
  kFxShowCurve = 1449,
  kFxSolve = 1450,
  kFxSolveAll = 1451,
  kFxClear = 1452,
  kFxStiffness = 1454,
  kFxStretch = 1456,
  kFxEndiness = 1458,
  kFxStartPt = 1459,
  kFxStartExact = 1460,
  kFxEndPt = 1461,
  kFxEndExact = 1462,
  kFxCount = 1464,
  kFxHost = 1465,
  kFxParent = 1466,
  kFxError = 1467,
  kFxRough = 1473,
  kFxTruncate = 1474,
  kFxTune = 1475,
  kFxTrackAll = 1476,
};

INT_PTR FlexPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshFlexPanel(QilI* scene, HWND panel);
// The tooltip of Start Pt or End Pt: the named texts without a flex, else
// where the point is or will be.
void FlexEndButtonTip(QilI* scene, int id, Str* out);
