// The time bar's window: its scale, mouse drags, wheel, menu and view state.
#include "ui/panels/tbar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/mousefilter.h"
#include "ui/panels/redit.h"
#include "ui/panels/tbar_pvt.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/winlayout.h"
#include "ui/panels/winproc.h"
#include "ui/shortcut.h"
#include "ui/mouselog.h"

namespace {

constexpr int kSizingCursor = 32644, kFrameCursor = 32516;
constexpr int kHandleSlop = 4;             // pixels either side of a shot handle or the current frame
constexpr double kMaxPixelsPerFrame = 40;  // the wheel's zoom limit
constexpr UINT kRestoreViewState = WMU_LOADVIEWSTATE;
constexpr int kIdmTbCache = 40586, kIdmTbCount = 40587;

// What a drag remembers from its press.
struct Press {
  // CancelDrag puts this back when the drag is undone, so LeftDown must store it before it changes
  // the frame or marker.
  int value = 0;  // the current frame (mode 1) or the playback end dragged (10, 11)
  int playStart = 0, playEnd = 0;
  int onHandle = 0;  // the current frame stood on the dragged shot handle
  // Both values are taken at the press. CancelDrag restores the offset of a pan, and compares the
  // pair after a right-button press to tell a plain click from a zoom.
  int offset = 0;
  double pixelsPerFrame = 1;
};
// One record serves every drag mode. That works because a press is ignored unless tbarDragMode is
// idle, so two drags never overlap.
Press gPress;
// Wheel travel short of a full notch of 120, with its sign, kept for the next turn.
int gWheelRemainder = 0;
TimeBarTimeScrub TheTimeBarScrub;

// Null until WM_CREATE stores the scene and again after WM_DESTROY clears it. TimeBarProc then
// falls back to DefWindowProc.
QilI* SceneOf(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }
// The cast to short keeps the sign. While the mouse is captured, a point left of or above the bar
// is negative: 0xFFFB reads as -5, not 65531.
short LoX(LPARAM l) { return static_cast<short>(l & 0xFFFF); }
short HiY(LPARAM l) { return static_cast<short>((l >> 16) & 0xFFFF); }
int ShotStart(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Start); }
int ShotStop(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Stop); }
int ClientHeight(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r.bottom - r.top;
}
int ClientWidth(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r.right - r.left;
}

// At least one frame, so a shot whose start passes its stop has a scale.
int ShotLengthForScale(QilI* s) { return std::max(1, s->GetShotLength(s->activeShot)); }

// The cursor saved is the application's arrow, not the one now showing, so EndDrag goes back to
// the arrow.
void StartCapture(HWND hwnd, QilI* s, int mode, int cursor) {
  s->tbarDragMode = mode;
  s->tbarSavedCursor = AppArrowCursor();
  if (cursor) SetCursor(GetAppCursor(cursor, s->largeInterface));
  SetCapture(hwnd);
}

// Leaves the capture alone. The caller releases it afterwards, when the mode is already idle, so
// the WM_CAPTURECHANGED that follows does not run CancelDrag on a finished drag.
void EndDrag(QilI* s) {
  if (s->tbarSavedCursor) SetCursor(s->tbarSavedCursor);
  s->tbarDragMode = kTbarIdle;
}

void LeftDown(HWND hwnd, QilI* s, WPARAM keys, int x, int y) {
  if (s->tbarDragMode != kTbarIdle) return;
  if (!(keys & MK_SHIFT)) {
    const int marker = TimeBarMarkerAt(s, x, y, ClientHeight(hwnd));
    if (marker) {
      // TimeBarMarkerAt returns drag mode values, so its result is passed to StartCapture as the
      // mode unchanged.
      gPress.value = marker == kTbarPlayStart ? s->playStart : s->playStop;
      StartCapture(hwnd, s, marker, kSizingCursor);
      return;
    }
    gPress.value = s->currentFrame;
    s->FlushShotCache(s->activeShot);
    // The upper bound is at least the start because std::clamp is undefined when its low bound
    // exceeds its high one, which a shot whose start passes its stop would cause.
    SetCurrentFrame(s, std::clamp(TimeBarFrameAt(s, x), ShotStart(s), std::max(ShotStart(s), ShotStop(s))));
    // Held up for the length of the drag; LeftUp or CancelDrag takes it down again.
    if (s->prefetch_disable_count < 99) ++s->prefetch_disable_count;
    UpdateAllViews(s, 0);
    StartCapture(hwnd, s, kTbarFrame, kFrameCursor);
    return;
  }
  const int start = ShotStart(s), stop = ShotStop(s);
  int mode = kTbarIdle;
  // The start is tested first, so it wins where both handles lie within reach. The end handle
  // stands at the left edge of frame stop + 1, which is where the last frame finishes.
  if (std::abs(x - TimeBarX(s, start)) <= kHandleSlop) mode = kTbarShotStart;
  else if (std::abs(x - TimeBarX(s, stop + 1)) <= kHandleSlop) mode = kTbarShotEnd;
  if (mode == kTbarIdle) return;
  // Opens the change that the drag works in: LeftUp accepts it, CancelDrag cancels it, and
  // ReopenHold replaces it on each move.
  s->Begin(QM_BEGIN_TAG);
  gPress.playStart = s->playStart;
  gPress.playEnd = s->playStop;
  gPress.onHandle = s->currentFrame == (mode == kTbarShotStart ? start : stop);
  StartCapture(hwnd, s, mode, kSizingCursor);
}

// Every move of a shot handle starts again from the state at the press.
void ReopenHold(QilI* s) {
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
}

// A negative partner means the shot has none. Otherwise both shots of the pair get the same start.
void SetShotStartBoth(QilI* s, int shot, int v) {
  s->SetShotStart(shot, v);
  const int partner = s->GetStereoPartner(shot);
  if (partner >= 0) s->SetShotStart(partner, v);
}

void DragShotStart(QilI* s, int x) {
  ReopenHold(s);
  const int shot = s->activeShot;
  // Read after ReopenHold, so this is the start as it was at the press, not the one set by the
  // previous move.
  const int oldStart = ShotStart(s);
  const int v = std::max(0, std::min(TimeBarFrameAt(s, x), ShotStop(s)));
  // A playback start that stood on the shot start goes with it: with both at 0, a drag to frame 10
  // moves both to 10. One that stood elsewhere is only pushed along when the shot start passes it.
  if (gPress.playStart == oldStart) s->playStart = v;
  SetShotStartBoth(s, shot, v);
  s->playStart = std::max(s->playStart, v);
  s->playStop = std::max(s->playStop, v);
  if (s->currentFrame < v || gPress.onHandle) SetCurrentFrame(s, v);
  UpdateAllViews(s, 0);
}

void DragShotEnd(QilI* s, int x, bool lengthen) {
  ReopenHold(s);
  const int shot = s->activeShot;
  const int oldStop = ShotStop(s);
  // The handle marks the frame after the last one. At 8 pixels per frame with no offset, a stop of
  // 99 puts it at pixel 800, which is frame 100, and taking off 1 gives 99 again.
  int v = TimeBarFrameAt(s, x) - 1;
  if (!lengthen) v = std::min(v, s->GetShotLength(shot) - 1);
  v = std::max(v, ShotStart(s));
  if (gPress.playEnd == oldStop) s->playStop = v;
  const int partner = s->GetStereoPartner(shot);
  for (int sh : {shot, partner}) {
    if (sh < 0) continue;
    if (lengthen) {
      // The stop counts from 0, hence the + 1: a stop of 99 gives 100 with a factor of 1, and 99 /
      // 2 + 1 = 50 with a factor of 2. The objects' paths are then derived again for the new
      // length.
      s->SetInt(v / std::max(1, s->GetShotFieldFactor(sh)) + 1, A_SHOT, sh, ShotF::FrameCount);
      ReinterpolateShotObjects(s, sh);
    }
    s->SetShotStop(sh, v);
  }
  s->playStart = std::min(s->playStart, v);
  s->playStop = std::min(s->playStop, v);
  if (s->currentFrame > v || gPress.onHandle) SetCurrentFrame(s, v);
  UpdateAllViews(s, 0);
}

// Sideways movement pans and vertical movement zooms. Unlike kTbarPan, it works in steps, moving
// tbarDragStart up to the pointer as it goes. The y origin moves only when a zoom is applied, so
// slow movements of 1 or 2 pixels add up instead of being lost.
void ZoomDrag(HWND hwnd, QilI* s, int x, int y) {
  s->tbarOffset += x - s->tbarDragStart.x;
  s->tbarDragStart.x = x;
  if (std::abs(y - s->tbarDragStart.y) > 2) {
    const double old = s->tbarPixelsPerFrame;
    // The position under the pointer in frames, with its fraction. The offset is worked out from
    // it after the zoom so that the same spot stays under the pointer.
    const double under = (x - s->tbarOffset) / old;
    const double w = std::max(1, s->tbarWidth);
    // At the lower limit the whole shot takes a fortieth of the bar; at the upper one a single
    // frame fills it. A bar of 1000 pixels and a shot of 100 frames give 0.25 to 1000 pixels per
    // frame.
    const double lo = w / (ShotLengthForScale(s) * 40.0);
    // The scale doubles for each 200 pixels dragged down and halves for each 200 dragged up,
    // however many moves the distance is split into, until a limit is met.
    s->tbarPixelsPerFrame = std::clamp(old * std::exp((y - s->tbarDragStart.y) * std::log(2.0) / 200), lo, w);
    s->tbarDragStart.y = y;
    s->tbarOffset = static_cast<int>(std::lround(x - under * s->tbarPixelsPerFrame));
  }
  UpdateAllViews(s, 0);
  int rx = s->tbarDragStart.x, ry = s->tbarDragStart.y;
  // The wrap gets the drag origin by pointer and what it leaves there is stored back, so the next
  // move is measured from the right place.
  WrapCursorAtScreenEdge(hwnd, 0, MAKELPARAM(x, y), &rx, &ry);
  s->tbarDragStart.x = rx;
  s->tbarDragStart.y = ry;
}

void MouseMove(HWND hwnd, QilI* s, WPARAM keys, LPARAM point) {
  const int x = LoX(point), y = HiY(point);
  const int start = ShotStart(s), stop = std::max(ShotStart(s), ShotStop(s));
  switch (s->tbarDragMode) {
    case kTbarFrame: {
      const int f = std::clamp(TimeBarFrameAt(s, x), start, stop);
      if (f != s->currentFrame) {
        SetCurrentFrame(s, f);
        UpdateAllViews(s, 0);
      }
      return;
    }
    case kTbarPan: {
      // Worked out from the offset at the press, so rounding cannot build up: pressed at x 100
      // with offset -50, a pointer at 130 gives -20.
      s->tbarOffset = x + gPress.offset - s->tbarDragStart.x;
      UpdateAllViews(s, 0);
      int rx = s->tbarDragStart.x;
      WrapCursorAtScreenEdge(hwnd, 0, point, &rx, nullptr);
      s->tbarDragStart.x = rx;
      return;
    }
    case kTbarZoom: ZoomDrag(hwnd, s, x, y); return;
    case kTbarPlayStart:
      // The limit applied last wins, so the start marker never passes the end marker. With a shot
      // start of 10 and a playback stop of 50, frame 3 becomes 10 and frame 60 becomes 50. The
      // current frame follows the marker to show where it stands.
      s->playStart = std::min(std::max(TimeBarFrameAt(s, x), start), s->playStop);
      SetCurrentFrame(s, s->playStart);
      UpdateAllViews(s, 0);
      return;
    case kTbarPlayEnd:
      s->playStop = std::max(std::min(TimeBarFrameAt(s, x), ShotStop(s)), s->playStart);
      SetCurrentFrame(s, s->playStop);
      UpdateAllViews(s, 0);
      return;
    case kTbarShotStart: DragShotStart(s, x); return;
    case kTbarShotEnd: DragShotEnd(s, x, (keys & MK_CONTROL) != 0); return;
    case kTbarScrub: TimeScrub::Drag(&TheTimeBarScrub, keys, point); return;
    default: return;
  }
}

// Keeps what the drag did. The shot handles' changes are accepted here under the names given; the
// other modes have already written their values during the moves.
void LeftUp(QilI* s) {
  switch (s->tbarDragMode) {
    case kTbarFrame:
      if (s->prefetch_disable_count > 0) --s->prefetch_disable_count;
      break;
    case kTbarShotStart: s->Accept("Shot Start"); break;
    case kTbarShotEnd: s->Accept("Shot End"); break;
    case kTbarIdle: return;
    default: break;
  }
  EndDrag(s);
  ReleaseCapture();
}

// Its slider keys, while it shows that the keyboard has put the focus on it
// (the pointer passing over it gives it the focus too, and leaves the keys
// to the key map).
bool TakesKey(HWND hwnd, WPARAM key) { return ControlTakesKey("TimeBar", static_cast<int>(key)) && ShowsFocusMark(hwnd); }

// Scrolls the bar so that frame f shows whole.
void ScrollToFrame(QilI* s, int f) {
  if (!s->timeBar) return;
  const int w = ClientWidth(s->timeBar);
  if (TimeBarX(s, f) < 0) s->tbarOffset -= TimeBarX(s, f);
  else if (TimeBarX(s, f + 1) > w) s->tbarOffset -= TimeBarX(s, f + 1) - w;
}

// The slider's keys, within the shot; nothing during a mouse drag or while
// a modal dialog holds the main window.
void KeyDown(HWND hwnd, QilI* s, WPARAM key) {
  if (s->tbarDragMode != kTbarIdle || !TakesKey(hwnd, key)) return;
  if (s->mainWindow && !IsWindowEnabled(s->mainWindow)) return;
  const int start = ShotStart(s), stop = std::max(ShotStart(s), ShotStop(s));
  // Wider than int so that stepping from a frame near the int limits cannot overflow before the
  // clamp.
  long long f = s->currentFrame;
  switch (key) {
    case VK_LEFT: --f; break;
    case VK_RIGHT: ++f; break;
    case VK_PRIOR: f -= kTimeBarPageFrames; break;
    case VK_NEXT: f += kTimeBarPageFrames; break;
    case VK_HOME: f = start; break;
    default: f = stop; break;  // VK_END
  }
  const int frame = static_cast<int>(std::clamp<long long>(f, start, stop));
  ScrollToFrame(s, frame);
  SetCurrentFrame(s, frame);
  UpdateAllViews(s, 0);
}

void ShowMenu(HWND hwnd, QilI* s, int x, int y) {
  HMENU menu = TimeBarMenu(s);
  // Must be set before the menu opens, since the chosen command goes to the main window without
  // the click's position.
  s->tbarClickX = x;  // the menu's "at click" commands read it
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  if (menu) TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, s->mainWindow, nullptr);
}

// The keyboard's menu opens at the current frame, scrolled into view: the
// menu's commands that act on a frame act on that one.
LRESULT ContextPoint(HWND hwnd, QilI* s, LPARAM lParam) {
  // The message passes a POINT to fill in. Returning 1 says that it was filled; 0 leaves it
  // untouched.
  auto* at = reinterpret_cast<POINT*>(lParam);
  if (!at || s->tbarDragMode != kTbarIdle) return 0;
  ScrollToFrame(s, s->currentFrame);
  RECT r{};
  GetClientRect(hwnd, &r);
  // The middle of the frame can lie outside a very narrow bar: a frame 40 pixels wide starting at
  // 0 in a bar of 20 has its middle at 20, which the clamp brings to 19.
  const int left = TimeBarX(s, s->currentFrame), right = TimeBarX(s, s->currentFrame + 1);
  *at = POINT{std::clamp((left + right) / 2, r.left, std::max(r.left, r.right - 1)), (r.top + r.bottom) / 2};
  return 1;
}

// A right-button release or a loss of the capture: ends a right-button drag
// or undoes the drag in progress.
void CancelDrag(HWND hwnd, QilI* s, WPARAM keys, LPARAM point) {
  const int mode = s->tbarDragMode;
  // Goes idle before anything else because the steps below can change the capture. Opening the
  // menu, for one, takes it from the bar, and the WM_CAPTURECHANGED sent then must find no drag to
  // cancel.
  s->tbarDragMode = kTbarIdle;
  switch (mode) {
    case kTbarFrame:
      if (s->prefetch_disable_count > 0) --s->prefetch_disable_count;
      SetCurrentFrame(s, gPress.value);
      UpdateAllViews(s, 0);
      if (s->tbarSavedCursor) SetCursor(s->tbarSavedCursor);
      return;
    case kTbarPan:
      s->tbarOffset = gPress.offset;
      UpdateAllViews(s, 0);
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return;
    case kTbarZoom:
      // Scale and offset both unchanged since the press mean a plain click, which opens the menu.
      // A zoom that did change them is kept, not undone.
      if (s->tbarPixelsPerFrame == gPress.pixelsPerFrame && s->tbarOffset == gPress.offset)
        ShowMenu(hwnd, s, LoX(point), HiY(point));
      UpdateAllViews(s, 0);
      return;
    case kTbarPlayStart:
    case kTbarPlayEnd:
      (mode == kTbarPlayStart ? s->playStart : s->playStop) = gPress.value;
      UpdateAllViews(s, 0);
      if (s->tbarSavedCursor) SetCursor(s->tbarSavedCursor);
      return;
    case kTbarShotStart:
    case kTbarShotEnd: s->Cancel(); return;
    case kTbarScrub: TimeScrub::Cancel(&TheTimeBarScrub, keys, point); return;
    default: return;
  }
}

void MiddleDown(HWND hwnd, QilI* s, WPARAM keys, LPARAM point) {
  if (s->tbarDragMode != kTbarIdle) return;
  if (keys & MK_CONTROL) {
    // The scrub is handed to TimeScrub whole. This file only keeps the mode, so that moves,
    // release and cancel are passed on to it.
    s->tbarDragMode = kTbarScrub;
    TimeScrub::Begin(&TheTimeBarScrub, s, hwnd, s->activeObject, keys, point, nullptr);
    return;
  }
  gPress.offset = s->tbarOffset;
  s->tbarDragStart = POINT{LoX(point), HiY(point)};
  s->tbarDragMode = kTbarPan;
  SetCapture(hwnd);
}

void MiddleUp(QilI* s) {
  if (s->tbarDragMode == kTbarPan) {
    // Idle first, so that the loss of capture caused by the next line is not taken for a cancelled
    // pan, which would restore the old offset.
    s->tbarDragMode = kTbarIdle;
    ReleaseCapture();
  } else if (s->tbarDragMode == kTbarScrub) {
    s->tbarDragMode = kTbarIdle;
    TimeScrub::End(&TheTimeBarScrub);
  }
}

// WM_SETCURSOR carries no position, so the pointer is asked for. The tests for the shot handles
// and markers match those in LeftDown and must change with them, or the cursor would promise a
// grab that a press does not make.
void OnSetCursor(HWND hwnd, QilI* s) {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  bool sizing;
  if (GetKeyState(VK_SHIFT) < 0) {
    sizing = std::abs(p.x - TimeBarX(s, ShotStart(s))) <= kHandleSlop ||
             std::abs(p.x - TimeBarX(s, ShotStop(s) + 1)) <= kHandleSlop;
  } else {
    sizing = std::abs(p.x - TimeBarX(s, s->currentFrame)) <= kHandleSlop ||
             TimeBarMarkerAt(s, p.x, p.y, ClientHeight(hwnd)) != 0;
  }
  SetCursor(sizing ? GetAppCursor(kSizingCursor, s->largeInterface) : AppArrowCursor());
}

// Keeps the same frames in view at the new width. Going from 800 to 1200 pixels, a scale of 8
// becomes 12 and an offset of -80, which is -10 frames, becomes -120.
void OnSize(HWND hwnd, QilI* s) {
  MakeTimeBarBackBuffer(hwnd, s);
  const int w = ClientWidth(hwnd);
  // A width of 0 would make the scale 0, which later divisions cannot use. The last good scale and
  // width stay until the bar has a size again.
  if (s->tbarWidth <= 0 || w <= 0) return;
  const double frames = s->tbarOffset / s->tbarPixelsPerFrame;
  s->tbarPixelsPerFrame = s->tbarPixelsPerFrame / s->tbarWidth * w;
  s->tbarWidth = w;
  s->tbarOffset = static_cast<int>(std::lround(s->tbarPixelsPerFrame * frames));
}

// Row 0 holds the names for the range starts and row 1 those for the ends; the column is the index
// into tbarSavedStart and tbarSavedEnd. States already saved are found by these names.
const char* const kRangeKeys[2][5] = {{"animRngS1", "animRngS2", "animRngS3", "animRngS4", "animRngSP"},
                                      {"animRngE1", "animRngE2", "animRngE3", "animRngE4", "animRngEP"}};

void SaveState(HWND hwnd, QilI* s) {
  VuState state;
  if (s->tbarWidth <= 0 || !VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  // Saved without pixels, so the view fits a bar of any width: the scale as a part of the width
  // and the offset in frames. A scale of 8 in 800 pixels is stored as 0.01 and comes back as 12 in
  // a bar of 1200.
  state.SetDouble("nrm_z", s->tbarPixelsPerFrame / s->tbarWidth);
  state.SetDouble("nrm_o", s->tbarOffset / s->tbarPixelsPerFrame);
  for (int i = 0; i < 5; ++i) {
    state.SetInt(kRangeKeys[0][i], s->tbarSavedStart[i]);
    state.SetInt(kRangeKeys[1][i], s->tbarSavedEnd[i]);
  }
}

void RestoreState(HWND hwnd, QilI* s) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kTimeBarMenuId, 0, 0, hwnd);
  s->tbarWidth = ClientWidth(hwnd);
  double z = 0, o = 0;
  // A missing or non-positive scale counts as no saved view. The whole shot is shown then, and the
  // five saved ranges keep the values they have.
  if (state.GetDouble("nrm_z", &z, 0) && z > 0) {
    state.GetDouble("nrm_o", &o, 0);
    s->tbarPixelsPerFrame = s->tbarWidth * z;
    s->tbarOffset = static_cast<int>(std::lround(s->tbarPixelsPerFrame * o));
    for (int i = 0; i < 5; ++i) {
      state.GetInt(kRangeKeys[0][i], &s->tbarSavedStart[i], 0);
      state.GetInt(kRangeKeys[1][i], &s->tbarSavedEnd[i], 10000000);
    }
    return;
  }
  ComputeTimeBarScale(s);
}

LRESULT OnMessage(HWND hwnd, QilI* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, hwnd);
      FreeTimeBarBackBuffer(s);
      if (s->timeBar == hwnd) s->timeBar = nullptr;
      // With the scene pointer gone, messages that still arrive during destruction go to
      // DefWindowProc.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_SIZE: OnSize(hwnd, s); return 0;
    case WM_PAINT: PaintTimeBar(hwnd, s); return 0;
    // Returning 1 stops further processing, which would put the class cursor back.
    case WM_SETCURSOR: OnSetCursor(hwnd, s); return 1;
    case WM_LBUTTONDOWN: LeftDown(hwnd, s, wParam, LoX(lParam), HiY(lParam)); return 0;
    case WM_MOUSEMOVE: MouseMove(hwnd, s, wParam, lParam); return 0;
    case WM_LBUTTONUP: LeftUp(s); return 0;
    case WM_RBUTTONDOWN:
      if (s->tbarDragMode != kTbarIdle) return 0;
      gPress.offset = s->tbarOffset;
      gPress.pixelsPerFrame = s->tbarPixelsPerFrame;
      s->tbarDragStart = POINT{LoX(lParam), HiY(lParam)};
      s->tbarDragMode = kTbarZoom;
      SetCapture(hwnd);
      return 0;
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED:
      if (s->tbarDragMode == kTbarIdle) return 0;
      CancelDrag(hwnd, s, wParam, lParam);
      // Only the button release still holds the capture; after WM_CAPTURECHANGED it has already
      // gone.
      if (msg == WM_RBUTTONUP) ReleaseCapture();
      return 0;
    case WM_MBUTTONDOWN: MiddleDown(hwnd, s, wParam, lParam); return 0;
    case WM_MBUTTONUP: MiddleUp(s); return 0;
    case WMU_MOUSEWHEEL:
      TimeBarWheel(s, static_cast<short>(HIWORD(wParam)), LoX(lParam), (LOWORD(wParam) & MK_SHIFT) != 0);
      return 0;
    case WM_GETDLGCODE:
      // The layer asks with the key in wParam: Tab, Escape, Return and the
      // other arrows stay the window's.
      return TakesKey(hwnd, wParam) ? DLGC_WANTARROWS | DLGC_WANTALLKEYS : 0;
    case WM_KEYDOWN: KeyDown(hwnd, s, wParam); return 0;
    case WM_CONTEXTPOINT: return ContextPoint(hwnd, s, lParam);
    // The position and both ends of the range carry the same display offset, so a reader gets
    // frame numbers as the user sees them.
    case TBM_GETPOS: return s->currentFrame + s->GetShotFrameUIOffset(s->activeShot);
    case TBM_GETRANGEMIN: return ShotStart(s) + s->GetShotFrameUIOffset(s->activeShot);
    case TBM_GETRANGEMAX: return std::max(ShotStart(s), ShotStop(s)) + s->GetShotFrameUIOffset(s->activeShot);
    case WMU_SAVEVIEWSTATE: SaveState(hwnd, s); return 0;
    case kRestoreViewState: RestoreState(hwnd, s); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int TimeBarX(const QilI* s, int frame) {
  // The product is rounded before the offset is added, so panning shifts all frames by the same
  // whole pixels and their spacing does not flicker.
  return static_cast<int>(std::lround(frame * s->tbarPixelsPerFrame)) + s->tbarOffset;
}

int TimeBarFrameAt(const QilI* s, int x) {
  // The floor keeps frames before 0 apart, where a plain cast would fold them into 0. With 8
  // pixels per frame and offset -80, x = -5 gives 75 / 8 = 9.375, so frame 9. Because TimeBarX
  // rounds, the two are not exact inverses: at 2.4, frame 1 begins at pixel 2, which maps to frame
  // 0.
  return static_cast<int>(std::floor((x - s->tbarOffset) / s->tbarPixelsPerFrame));
}

// With 8 pixels per frame and labels 40 wide, a step must exceed 44 pixels: 5 gives 40 and fails,
// 10 gives 80 and is returned. The steps are long long because the last decade would take 5 x 10^9
// past int.
int TimeBarMajorStep(double pixelsPerFrame, int labelWidth) {
  static const int kSeries[] = {1, 2, 5};
  for (long long decade = 1; decade <= 1000000000LL; decade *= 10)
    for (int m : kSeries) {
      const long long step = decade * m;
      if (step > 1000000000LL) return 1000000000;
      if (step * pixelsPerFrame > labelWidth + 4) return static_cast<int>(step);
    }
  return 1000000000;
}

int TimeBarMinorStep(int major) {
  if (major <= 1) return 0;
  if (major == 2 || major == 5) return 1;
  int decade = 1;
  while (decade <= major / 10) decade *= 10;  // never past int: major may be 10^9
  const int lead = major / decade;  // 1, 2 or 5
  return lead == 1 ? decade / 2 : decade;
}

int TimeBarMarkerAt(const QilI* s, int x, int y, int height) {
  if (y > height / 3) return 0;
  // The grab zones lean 2 pixels into the playback range. A start at pixel 100 is grabbed from 98
  // to 106, and an end whose right edge is 200 from 194 to 202. The start wins where they overlap.
  if (std::abs(x - TimeBarX(s, s->playStart) - 2) <= kHandleSlop) return kTbarPlayStart;
  if (std::abs(x + 2 - TimeBarX(s, s->playStop + 1)) <= kHandleSlop) return kTbarPlayEnd;
  return 0;
}

void TimeBarWheel(QilI* s, int delta, int x, bool shift) {
  const int e = gWheelRemainder + delta;
  // The remainder keeps the sign of the turn. A turn of 60 after a leftover 90 makes 150: one
  // notch now and 30 kept. A total of -150 leaves -30.
  gWheelRemainder = e % 120;
  if (shift) {
    const int notches = std::abs(e) / 120;
    const double old = s->tbarPixelsPerFrame;
    const int h = TimeBarFrameAt(s, x);
    double ppf = old;
    const double lo = kMaxPixelsPerFrame / ShotLengthForScale(s);
    for (int i = 0; i < notches; ++i)
      ppf = std::clamp(e > -120 ? ppf * std::sqrt(2.0) : ppf / std::sqrt(2.0), lo, kMaxPixelsPerFrame);
    s->tbarPixelsPerFrame = ppf;
    const int x0 = TimeBarX(s, h), x1 = TimeBarX(s, h + 1);
    // Puts the middle of the frame that was under the mouse at x, whichever part of it the mouse
    // was over.
    s->tbarOffset += x - (x0 + x1) / 2;
  } else {
    const int start = ShotStart(s), stop = std::max(ShotStart(s), ShotStop(s));
    const int f = std::clamp(s->currentFrame + e / 120, start, stop);
    ScrollToFrame(s, f);
    SetCurrentFrame(s, f);
  }
  UpdateAllViews(s, 0);
}

HMENU TimeBarMenu(QilI* s) {
  HMENU menu = s && s->rightClickMenus ? GetSubMenu(s->rightClickMenus, kPopupTimeBar) : nullptr;
  if (!menu) return nullptr;
  for (int id : {kIdmTbCache, kIdmTbCount}) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    // Exactly one of the two items is checked: the cache item when timeBarBackground is 0, the
    // count item for any other value. The menu belongs to rightClickMenus, so callers must not
    // destroy it.
    info.fState = (id == kIdmTbCache) == (s->timeBarBackground == 0) ? MFS_CHECKED : MFS_UNCHECKED;
    SetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
  }
  return menu;
}

void ComputeTimeBarScale(QilI* s) {
  if (!s) return;
  HWND w = s->timeBar ? s->timeBar : s->contentWindow;
  const int width = w ? ClientWidth(w) : s->tbarWidth;
  const int start = ShotStart(s), stop = ShotStop(s);
  s->tbarPixelsPerFrame = static_cast<double>(std::max(1, width)) / std::max(1, stop - start + 1);
  // Puts the shot's first frame at the left edge. Frames 10 to 109 in 800 pixels give a scale of 8
  // and an offset of -80, so frame 10 begins at 0.
  s->tbarOffset = static_cast<int>(std::lround(s->tbarPixelsPerFrame * -start));
  // A width measured on the content window is not stored, because OnSize and SaveState take
  // tbarWidth as the bar's own.
  if (s->timeBar) s->tbarWidth = width;
}

void ShowTimeBar(QilI* s, int show) {
  if (!s) return;
  if (!show) {
    if (s->timeBar) DestroyWindow(s->timeBar);
    s->timeBar = nullptr;
  } else if (!s->timeBar && s->mainWindow) {
    RECT r{};
    GetClientRect(s->mainWindow, &r);
    // The scene travels as the creation parameter. TimeBarProc stores it in the window and sets
    // timeBar during WM_CREATE, so nothing is assigned here.
    HWND bar = CreateWindowEx(0, "TimeBar", "", kTimeBarStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              s->mainWindow, nullptr, AppInstance, s);
    // Back in the place the main window made it in, after the room bar, so
    // that Tab reaches it there again (a room that hides it made it anew).
    if (bar && s->roomTabBar && IsWindow(s->roomTabBar) && GetParent(s->roomTabBar) == s->mainWindow) {
      SetWindowPos(bar, s->roomTabBar, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (bar) ShowWindow(bar, SW_SHOW);
  }
  LayoutMainWindow(s, nullptr);
}

void ReloadTimeBarState(QilI* s) {
  if (s && s->timeBar) SendMessage(s->timeBar, kRestoreViewState, 0, 0);
}

void ReinterpolateShotObjects(QilI* s, int shot) {
  for (int i = 0; i < s->GetSafeCount(A_OBJ); ++i) {
    if (s->GetInt(A_OBJ, i, ObjF::Shot) != shot) continue;
    s->InterpolateObjPath(ObjRef{i}, 1, 0);
    // Only an object that is its own host gets its field of view derived, so objects hosted by
    // another do not repeat the work.
    if (s->GetInt(A_OBJ, i, ObjF::Host) == i) s->InterpolateObjFOV(ObjRef{i}, 1, 0);
  }
}

void RegisterTimeBar() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TimeBarProc;
  wc.hInstance = AppInstance;
  // Must match the class name that ShowTimeBar creates the window with, and be registered before
  // that call.
  wc.lpszClassName = "TimeBar";
  RegisterClass(&wc);
}

LRESULT TimeBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook gets the message by pointer and can change it before the bar sees it; a false return
  // swallows it.
  if (TheMouseFilterHook && !TheMouseFilterHook(hwnd, &msg, &wParam, &lParam)) return 0;
  GrabFocusOnMouse(hwnd, msg);
  if (IsTrailMessage(msg)) {
    const QilI* bar = reinterpret_cast<const QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    LogMouseMessage(hwnd, msg, bar ? bar->tbarDragMode : 0);
  }
  if (msg == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    QilI* s = static_cast<QilI*>(cs ? cs->lpCreateParams : nullptr);
    if (!s) return 0;
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    // The scene pointer and timeBar must both be set before the restore message is sent: that
    // message finds its scene through the window, and ComputeTimeBarScale measures timeBar when no
    // view was saved.
    s->timeBar = hwnd;
    SetAccessibleControl(hwnd, kAccessSlider, "Time Bar");
    MakeTimeBarBackBuffer(hwnd, s);
    SendMessage(hwnd, kRestoreViewState, 0, 0);
    return 0;
  }
  QilI* s = SceneOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  return OnMessage(hwnd, s, msg, wParam, lParam);
}
