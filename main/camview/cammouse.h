// The camera view's mouse drags: the mode numbers (other code tests them),
// the status-line read-out and the cursor ids of the view.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class CamView;
class ImgBuffer;
class QilI;

enum CamMouseMode : int {
  kCamZoomDrag = -1,      // right button
  kCamIdle = 0,
  kCamPan = 1,            // middle button
  kCamCreateTracker = 2,  // click in tracker-creation mode or with C held
  kCamMoveTracker = 3,    // click on a tracker, or a Z-drop
  kCamMoveCheckline = 4,
  kCamLasso = 8,
  kCamLassoCtrl = 88,
  kCamResizePattern = 10,
  kCamResizeSearch = 11,
  kCamDragOffset = 20,
  kCamDragNotOffset = 21,  // the tracker moves, its position with the offset stays
  kCamAddCheckline = 32,
  kCamMoveNote = 42,
  kCamTimeScrub = 55,
  kCamCrossHair = 70,      // 70, 71 cross-hair 0 positive / negative end; 72, 73 cross-hair 1
};

// Pixels the mouse must move before a tracker or checkline drag starts.
constexpr int kCamDeadZone = 5;

// The status text of a mouse at client (x, y): the pixel-edge and
// normalised position with the selection read-out.
void CamMouseStatusText(CamView* view, int x, int y, Str* out);
// Shows that text in the status line as the pointer read-out, which the
// views' refresh keeps up with the selection (camview/pointerstatus.h).
void ShowCamMouseStatus(CamView* view, int x, int y);
// The pixel read-out with Control held: false outside the image.
bool CamPixelStatusText(ImgBuffer* frame, double px, double py, Str* out);

// A client point packed the way mouse messages carry it.
LPARAM PackMousePoint(int x, int y);
