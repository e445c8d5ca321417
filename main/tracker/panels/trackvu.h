// The tracker view ("TrackerView"): the small monitor at the top of the
// tracker panel showing the selected tracker's pattern area enlarged to
// fill the window. The mouse moves the tracker (setting a key), changes
// its offset, moves it while keeping the offset point (Shift), sets or
// removes a key (right click), steps frames with the wheel, tracking while
// tracking is under way, and scrubs time (Control with the middle button).
// Every drag runs in one undo hold. Main thread only.
#pragma once

#include "core/base/win32.h"
#include "scene/offscreen.h"
#include "tracker/dragstep.h"
#include "tracker/trackertone.h"
#include "ui/timescrub.h"

class QilI;
struct TrackImages;

// Drag states.
enum : int {
  kTrkVuIdle = 0,
  kTrkVuMove = 1,
  kTrkVuOffset = 2,
  kTrkVuMoveKeepOffset = 11,
  kTrkVuScrub = 55,
  // A planar tracker's drags (every mode above 99 is the planar code's).
  kTrkVuPlanarMove = 601,
  kTrkVuPlanarCentre = 610,
  kTrkVuPlanarCorner = 620,
};

class TrkrVuStuff final : public TimeScrub {
 public:
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;
  ~TrkrVuStuff();

  // The start position of a drag from the packed mouse point, kept in
  // `start` with the scale and a fresh speed; (0, 0) and a cleared start
  // without exactly one tracker selected.
  static void BeginDrag(TrkrVuStuff* view, LPARAM point, double out[2]);
  // The position for the current mouse point: the start minus the scaled
  // movement (the image moves with the mouse under the fixed cross-hair).
  // Control (in keyFlags) slows the drag twentyfold from the moment it is
  // pressed, without a jump.
  static void DragPosition(TrkrVuStuff* view, WPARAM keyFlags, LPARAM point, double out[2]);
  static bool HitOffsetMarker(TrkrVuStuff* view, int tracker, int x, int y);
  // Draws the view into dc as WM_PAINT does (client cw x ch).
  void PaintInto(HDC dc, int cw, int ch);

  // A planar tracker (trackvuplanar.cpp): its plane at the frame rectified
  // over the whole client area, masked parts as a checkerboard, the nominal
  // centre as a cross; white when no pattern can be built.
  static void DrawPlanar(TrkrVuStuff* view, int tracker, int frame, HDC dc, const RECT& client);
  // Whether the client point lies on the nominal-centre cross.
  static int HitPlanarCenter(TrkrVuStuff* view, int tracker, int x, int y);
  // The planar tracker's mouse: moving it (601), its centre (610), one
  // corner (620), and a right click that keys or unkeys the frame. Always 0.
  static int PlanarMouse(TrkrVuStuff* view, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  QilI* scene = nullptr;  // null until the panel sets it
  OffscreenDC offscreenRecord;
  HWND window = nullptr;
  SlowDrag slow;  // the Control speed and its correction
  double start[2] = {0, 0};
  double scale[2] = {0, 0};  // image units per client pixel
  int state = kTrkVuIdle;
  POINT down{0, 0};
  int displayGainFactor = 16384, displayGain = 65535, displayBrightness = 0;
  // Where the pixels come from; null: the tracker's shot (tests give their own).
  const TrackImages* images = nullptr;
  int clientW = 0, clientH = 0;
  int corner = 0;  // the planar corner dragged (0 TL, 1 TR, 2 BL, 3 BR)
};

void RegisterTrackerView();
LRESULT TrackerViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The view object of a "TrackerView" window, or null.
TrkrVuStuff* GetTrackerView(HWND hwnd);


// The wheel remainder shared by every tracker view, in 1/120 notches.
extern int TrackerViewWheelRemainder;
