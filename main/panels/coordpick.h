// The three-point coordinate set-up: while the pick mode (camDrag.
// coordPickMode; 1 origin, 2 left-right axis, 3 front-back axis, 4 plane)
// is set, a tracker clicked in a view becomes the origin, axis or planar
// tracker of the current object; after the planar one the set-up offers to
// solve. Its button (1427) sits on the coordinate-system panel and on the
// summary panel; the views reach it through their hooks. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kCoordPickButton = 1427;
constexpr int kCoordPanelIndex = 2, kSummaryPanelIndex = 9;  // the carrier's panels
constexpr int kSolveCommand = 40214;

// A tracker row >= 0: the pick of the current mode. -1: the check of
// existing constraints before an origin pick. Nothing without a pick
// button on an open panel.
void CoordPanelPickTracker(QilI* scene, int tracker);
// The pick button's item and state follow the pick mode.
void ShowCoordPickMode(QilI* scene, HWND button);
