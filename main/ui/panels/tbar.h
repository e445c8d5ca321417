// The time bar ("TimeBar"): the strip of the main window that shows the
// active shot's frames on a zoomable, scrollable scale with the current
// frame, the cache status or tracker coverage, keys, hold regions, the
// playback range with its two markers and the solve range. The mouse sets
// the current frame, drags the markers and (with Shift) the shot's start and
// end, pans, zooms and scrubs; a plain right-click opens its menu. Its state
// lives in the scene interface (tbar* fields) so that menu commands and
// other views can use it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

// Drag modes of the bar.
enum TimeBarDrag : int {
  kTbarIdle = 0,
  kTbarFrame = 1,
  kTbarPan = 2,
  kTbarZoom = 3,
  kTbarPlayStart = 10,
  kTbarPlayEnd = 11,
  kTbarShotStart = 20,
  kTbarShotEnd = 21,
  kTbarScrub = 55,
};

constexpr int kTimeBarMenuId = 40293;  // the view-state kind "Time Bar"

// The bar's window style: a tab stop of the main window. Focused by the
// keyboard (its focus mark showing), it works as a slider of the current
// frame: Left and Right step one frame, Page Up
// and Page Down kTimeBarPageFrames, Home and End go to the shot's first and
// last frame; those keys are all it claims (WM_GETDLGCODE), and the key map leaves
// them to it (ControlTakesKey). Readers find a
// slider named "Time Bar" whose value is the current frame as shown.
constexpr DWORD kTimeBarStyle = WS_CHILD | WS_TABSTOP;
constexpr int kTimeBarPageFrames = 10;

// Frame f begins at this pixel: nearest(f x pixels per frame) + offset.
int TimeBarX(const QilI* scene, int frame);
// The frame under pixel x: floor((x - offset) / pixels per frame).
int TimeBarFrameAt(const QilI* scene, int x);
// The first of 1, 2, 5, 10, 20, 50, ... (at most 10^9) wider than the label
// width + 4 pixels, and the step before it in that series (0 for 1).
int TimeBarMajorStep(double pixelsPerFrame, int labelWidth);
int TimeBarMinorStep(int major);
// Which playback marker a point of a bar `height` pixels high grabs: 10 the
// start, 11 the end, 0 none. Markers are grabbed only in the upper third.
int TimeBarMarkerAt(const QilI* scene, int x, int y, int height);

// Shows the whole active shot over the bar's width (the view area's when
// there is no bar). The scale divides by at least one frame.
void ComputeTimeBarScale(QilI* scene);
// Shows (creating the bar) or hides (destroying it) the time bar, then lays
// the main window out.
void ShowTimeBar(QilI* scene, int show);
// The shown time bar takes its state again for the scene now open: its
// saved scale and ranges, else the whole active shot.
void ReloadTimeBarState(QilI* scene);
// After a shot's length changed: re-derives the seed and solved paths (and a
// camera's fields of view) of every object on the shot.
void ReinterpolateShotObjects(QilI* scene, int shot);

void RegisterTimeBar();
LRESULT TimeBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A wheel turn of `delta` at client x (WMU_MOUSEWHEEL): with Shift each
// notch zooms by the square root of 2 about the frame under the mouse,
// between 40 / shot length and 40 pixels per frame; without, it steps the
// current frame, scrolling to keep it visible. Part notches carry over.
void TimeBarWheel(QilI* scene, int delta, int x, bool shift);
// The bar's right-click menu (the "Time Bar" popup of the scene's
// right-click menus) with the background choice checked; null without them.
HMENU TimeBarMenu(QilI* scene);
