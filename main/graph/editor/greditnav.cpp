// A graph editor's view navigation: the current-frame line and its drag
// with auto-scroll, the time bar in both forms, right-drag zooming and
// middle-drag panning of the canvas, the Zoom tool's rectangle and value
// pan, the node list's scroll bar and pan, the two dividers, the time scrub
// and the trackers-at-frame status text.
//
// Every drag saves what cancelling needs when it starts; a right press or
// the loss of the capture cancels (the dispatcher has left the drag mode
// already), the release named for the drag ends it.
#include <algorithm>
#include <cmath>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "platform/cursor.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "ui/appcursor.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kThumbTimer = 2;
constexpr UINT kAutoScrollTimer = 25;
constexpr int kMoveSlop = 4;        // pixels a press may move and still be a click
constexpr int kAutoScrollStep = 20;  // pixels per tick, and the margin that stops it
constexpr int kSizeWE = 32644;

bool Moved(POINT from, int x, int y) { return std::abs(x - from.x) > kMoveSlop || std::abs(y - from.y) > kMoveSlop; }

}  // namespace

// ------------------------------------------------------------ the scrub's view

void Gredit::SetFrame(int frame) {
  SetCurrentFrame(db, frame);
  KeepOnScreen(frame);
}

// ------------------------------------------------------------ status text

bool FrameTrackerCountsText(QilI* db, Str* out) {
  // Emptied first, so each false return leaves an empty text. ShowFrameTrackerCounts ignores the
  // result and relies on this to blank the status line.
  out->Empty();
  const int object = db->activeObject.row;
  if (object < 0 || object >= db->GetSafeCount(A_OBJ)) return false;
  const int shot = db->GetInt(A_OBJ, object, ObjF::Shot);
  if (shot < 0 || shot >= db->GetSafeCount(A_SHOT)) return false;
  const int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  const int d = db->currentFrame;
  if (d < first || d > last) return false;
  int normal = 0, far = 0;
  const int n = db->GetSafeCount(A_OBJ, object, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = db->GetInt(A_OBJ, object, ObjF::Trackers, i);
    if (t < 0 || t >= db->GetSafeCount(A_TRACKER)) continue;
    auto tracked = [&](int f) { return (db->GetPos2D(t, f, nullptr, nullptr) & kTrkValid) != 0; };
    // A tracker is ongoing when it is valid on this frame and the next. On the shot's last frame
    // the next is not asked for: with a shot of 0 to 99, frame 99 counts whatever is valid there.
    if (!tracked(d) || (d < last && !tracked(d + 1))) continue;
    const bool solved = db->GetInt(A_TRACKER, t, TrkF::SolveState) != 0;
    if (db->GetInt(A_TRACKER, t, solved ? TrkF::IsFar : TrkF::FarRequest))
      ++far;
    else
      ++normal;
  }
  out->Printf("Frame %d:  %d normal, %d far, ongoing trackers", d + db->GetShotFrameUIOffset(shot), normal, far);
  return true;
}

void Gredit::ShowFrameTrackerCounts(int clearOnly) {
  Str text;
  if (!clearOnly) FrameTrackerCountsText(db, &text);
  ErrorLog::ShowStatus(TheErrorLog, text.Text());
}

// ------------------------------------------------------------ helpers

double Gredit::TimeOffsetInForce() const { return timeLock ? db->tbarOffset : timeOffset; }

void Gredit::SetTimeAxis(double scale, double offset) {
  if (timeLock) {
    db->tbarPixelsPerFrame = scale;
    db->tbarOffset = static_cast<int>(std::nearbyint(offset));
  } else {
    pixPerFrame = scale;
    timeOffset = offset;
  }
}

int Gredit::FrameUnder(double x) {
  int first, last;
  GetTimeRange(&first, &last, 0);
  if (last < first) last = first;
  const double f = std::nearbyint(XToFrame(x));
  // Far zoomed out a pixel spans more frames than an int holds.
  return static_cast<int>(std::clamp(f, static_cast<double>(first), static_cast<double>(last)));
}

void Gredit::SaveView() {
  navSaved = NavSaved{PixelsPerFrame(), TimeOffsetInForce(), db->currentFrame, gutterX, numZoneWid, xOffset, yOffset};
}

void Gredit::BeginNavDrag(HWND window, int mode, int x, int y, bool hide) {
  SaveView();
  dragMode = mode;
  // dragStartPoint serves drags measured from the press, dragLast those that go step by step, and
  // dragPoint the moving corner of the zoom rectangle.
  dragStartPoint = dragLast = dragPoint = POINT{x, y};
  dragMoved = false;
  SetCapture(window);
  // ShowCursor keeps a count, not a state, so cursorHidden pairs each hide with exactly one show.
  if (hide && !cursorHidden) {
    ShowCursor(FALSE);
    cursorHidden = true;
  }
}

void Gredit::EndNavDrag(bool returnCursor) {
  // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED before it returns
  // and that message must not find a drag to cancel.
  dragMode = 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (returnCursor) {
    POINT p = dragStartPoint;
    ClientToScreen(hwnd, &p);
    SetCursorPos(p.x, p.y);
  }
  if (cursorHidden) {
    ShowCursor(TRUE);
    cursorHidden = false;
  }
}

void Gredit::WrapDrag(LPARAM point, bool wrapX, bool wrapY) {
  int ox = 0, oy = 0;
  WrapCursorAtScreenEdge(hwnd, (wrapX ? 1 : 0) | (wrapY ? 2 : 0), point, wrapX ? &ox : nullptr, wrapY ? &oy : nullptr);
  // The references move with the pointer, so the drag goes on where it was.
  dragStartPoint.x += ox;
  dragStartPoint.y += oy;
  dragLast.x += ox;
  dragLast.y += oy;
}

int Gredit::ListRows() {
  ChannelRoot* root = GetRoot();
  const int rows = root->endRow;
  delete root;
  return rows;
}

void Gredit::SetListOffset(int wanted, int barHeight) {
  // Counted before the offset changes: building the tree sends a list
  // scrolled past its end back to the top.
  const int rows = ListRows();
  // The offset is zero at the top and negative further down. With 30 rows and a bar that fits 10,
  // low is minus 20 line heights; when all rows fit it is 0 and the list cannot scroll.
  const int low = -kGreditLineHeight * std::max(0, rows - std::max(0, barHeight) / kGreditLineHeight);
  yOffset = std::clamp(wanted, std::min(0, low), 0);
}

void Gredit::RestoreView() {
  SetTimeAxis(navSaved.scale, navSaved.offset);
}

// ------------------------------------------------------------ canvas

bool Gredit::HitCurrentFrameLine(int x, int y) {
  if (std::fabs(x - FrameToX(db->currentFrame)) > 2) return false;
  if (!graff) return true;
  // A curve under the point wins over the line, so curves that cross the line can still be picked.
  return CurveHitsAt(x, y).hits.empty();
}

int Gredit::StartViewDrag(HWND window, UINT msg, int x, int y) {
  if (msg == WM_RBUTTONDOWN) {
    BeginNavDrag(window, 8, x, y, true);
    // The frame under the press is kept as the zoom's fixed point; ViewZoomMove holds it at its x
    // while the scale changes.
    dragAnchor = FrameUnder(x);
  } else if (msg == WM_MBUTTONDOWN) {
    // y is flipped to count from the bottom, as the layout rectangles do. Over the tool-box band,
    // or with graff set, the drag pans time alone; elsewhere it also scrolls the list.
    const bool band = clientH - 1 - y < toolboxHeight;
    BeginNavDrag(window, graff || band ? 10 : 11, x, y, false);
  }
  return 0;
}

int Gredit::ZoomTool(HWND window, UINT msg, int x, int y) {
  if (msg == WM_LBUTTONDOWN) {
    BeginNavDrag(window, 106, x, y, true);
  } else if (msg == WM_MBUTTONDOWN) {
    BeginNavDrag(window, 13, x, y, false);
    // valuePan sums this drag's vertical steps; cancelling pans back by that sum, as SaveView
    // holds no value offsets.
    valuePan = 0;
  } else if (msg == WM_RBUTTONDOWN) {
    StartViewDrag(window, msg, x, y);
  }
  return 0;
}

void Gredit::BeginListPan(HWND window, int x, int y) { BeginNavDrag(window, 2, x, y, false); }

void Gredit::StartCurrentFrameDrag(HWND window, int x, int y) {
  BeginNavDrag(window, 7, x, y, false);
  autoScroll = false;
}

// ------------------------------------------------------------ the node list's bar

int Gredit::NodeScrollHandler(HWND window, UINT msg, WPARAM wParam, int x, int y) {
  const int gy = clientH - 1 - y;
  // The thumb keeps its lower edge in top and its upper edge in bottom.
  const int lower = thumb.top, upper = thumb.bottom;
  const bool onThumb = thumb.right >= thumb.left && x >= thumb.left && x <= thumb.right && gy >= lower && gy <= upper;
  const int barHeight = listScroll.top - listScroll.bottom;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (onThumb && !overThumb) {
        overThumb = true;
        // A pointer that leaves the window sends no more moves, so a tick each 100 ms checks for
        // it and ends the highlight.
        SetTimer(window, kThumbTimer, 100, nullptr);
        UpdateAllViews(db, 0);
      } else if (!onThumb && overThumb) {
        // The timer runs on; its next tick stops it, unless the pointer has come back to the thumb
        // by then.
        overThumb = false;
        UpdateAllViews(db, 0);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kThumbTimer && !onThumb && dragMode != 3) {
        KillTimer(window, kThumbTimer);
        if (overThumb) {
          overThumb = false;
          UpdateAllViews(db, 0);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const int page = kGreditLineHeight * std::max(1, barHeight / kGreditLineHeight);
      if (onThumb) {
        BeginNavDrag(window, 3, x, y, false);
        return 0;
      }
      SetListOffset(yOffset + (gy > upper ? page : -page), barHeight);
      break;
    }
    case WM_LBUTTONDBLCLK: {
      const int rows = ListRows();
      const double q = barHeight > 0 ? static_cast<double>(listScroll.top - gy) / barHeight : 0;
      const int listHeight = list.top - list.bottom;
      // The clicked fraction of all rows goes to the middle of the list. Halfway down with 100
      // rows and a list 20 rows high gives 50 - 10, so 40 rows are scrolled off the top.
      SetListOffset(-static_cast<int>(std::nearbyint(q * rows * kGreditLineHeight - listHeight / 2.0)), barHeight);
      break;
    }
    case WM_RBUTTONDOWN:
      SetListOffset(0, barHeight);
      break;
    default:
      return 0;
  }
  UpdateAllViews(db, 0);
  return 0;
}

// ------------------------------------------------------------ the time bar

int Gredit::TimeBarScrollHandler(HWND window, UINT msg, int x, int y) {
  int first, last, vFirst, vLast;
  TimeSpan(&first, &last, &vFirst, &vLast);
  const double current = ScrollBarX(db->currentFrame, first, last);
  const bool onFrame = std::fabs(x - current) <= 3;
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(onFrame ? GetAppCursor(kSizeWE) : AppArrowCursor());
      return 1;
    case WM_LBUTTONDOWN:
      if (onFrame) {
        BeginNavDrag(window, 9, x, y, false);
      } else if (x < ScrollBarX(vFirst, first, last)) {
        SetTimeAxis(PixelsPerFrame(), TimeOffsetInForce() + (timeLock ? CanvasWidth() : -CanvasWidth()));
        ClampHor(first, last);
      } else if (x > ScrollBarX(vLast + 1, first, last)) {
        SetTimeAxis(PixelsPerFrame(), TimeOffsetInForce() + (timeLock ? -CanvasWidth() : CanvasWidth()));
        ClampHor(first, last);
      } else {
        BeginNavDrag(window, 6, x, y, false);
      }
      break;
    case WM_LBUTTONDBLCLK:
      TCenterOn(x);
      break;
    case WM_RBUTTONDOWN:
      ResetHor(0);
      break;
    case WM_MBUTTONDOWN:
      BeginNavDrag(window, 10, x, y, false);
      return 0;
    default:
      return 0;
  }
  UpdateAllViews(db, 0);
  return 0;
}

int Gredit::TimeBarSliderHandler(HWND window, UINT msg, int x, int y) {
  if (msg == WM_LBUTTONDOWN) {
    // The drag starts before the frame changes, so that cancelling goes back to the frame shown
    // before the press.
    StartCurrentFrameDrag(window, x, y);
    SetCurrentFrame(db, FrameUnder(x));
    ShowFrameTrackerCounts(0);
    UpdateAllViews(db, 0);
  } else if (msg == WM_RBUTTONDOWN) {
    StartViewDrag(window, msg, x, y);
  } else if (msg == WM_MBUTTONDOWN) {
    BeginNavDrag(window, 10, x, y, false);
  }
  return 0;
}

// ------------------------------------------------------------ dividers

int Gredit::DividerHandler(HWND window, UINT msg, int mode, int x, int y) {
  if (msg == WM_SETCURSOR) {
    SetCursor(GetAppCursor(kSizeWE));
    return 1;
  }
  if (msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN) BeginNavDrag(window, mode, x, y, false);
  return 0;
}

int Gredit::GutterHandler(HWND window, UINT msg, int x, int y) { return DividerHandler(window, msg, 12, x, y); }

int Gredit::ListDividerHandler(HWND window, UINT msg, int x, int y) { return DividerHandler(window, msg, 14, x, y); }

// ------------------------------------------------------------ the drags

void Gredit::PanTimeWith(int x) {
  const double dx = x - dragStartPoint.x;
  // Measured from the saved offset and not the last one, so rounding does not build up over many
  // moves. With 300 saved and 50 pixels to the right, the timeLock form gets 350 and the other
  // 250.
  SetTimeAxis(navSaved.scale, std::nearbyint(timeLock ? navSaved.offset + dx : navSaved.offset - dx));
}

void Gredit::CurrentFrameMove(int x) {
  // The pointer may overshoot by 20 pixels before the timer takes over: with canvas.left at 200, x
  // = 180 still sets the frame and 179 starts scrolling.
  if (x >= canvas.left - kAutoScrollStep && x <= canvas.right + kAutoScrollStep) {
    if (autoScroll) {
      KillTimer(hwnd, kAutoScrollTimer);
      autoScroll = false;
    }
    SetCurrentFrame(db, FrameUnder(x));
    ShowFrameTrackerCounts(0);
    UpdateAllViews(db, 0);
  } else if (!autoScroll) {
    SetTimer(hwnd, kAutoScrollTimer, 100, nullptr);
    autoScroll = true;
  }
}

// A pointer held still sends no moves, so each tick reads its position and drags the view on from
// there.
void Gredit::AutoScrollTick() {
  int x, y, alt;
  GetCursorInfo(&x, &y, &alt);
  int first, last;
  GetTimeRange(&first, &last, 0);
  if (x < canvas.left) {
    SetOffsetFP(XToFrame(x), x + kAutoScrollStep);
    SetCurrentFrame(db, FrameUnder(canvas.left));
  } else if (x > canvas.right) {
    SetOffsetFP(XToFrame(x), x - kAutoScrollStep);
    SetCurrentFrame(db, FrameUnder(canvas.right));
  } else {
    return;
  }
  ShowFrameTrackerCounts(0);
  UpdateAllViews(db, 0);
}

void Gredit::StopAutoScroll() {
  if (autoScroll) KillTimer(hwnd, kAutoScrollTimer);
  autoScroll = false;
}

void Gredit::ViewZoomMove(int x, int y) {
  if (!dragMoved) {
    if (!Moved(dragStartPoint, x, y)) return;
    dragMoved = true;
  }
  const double dx = x - dragLast.x;
  // Stepwise, since the scale changes during the drag and an offset saved at the press would no
  // longer fit it.
  SetTimeAxis(PixelsPerFrame(), TimeOffsetInForce() + (timeLock ? dx : -dx));
  dragLast.x = x;
  const int dy = y - dragLast.y;
  // Steps of up to 2 pixels wait: dragLast.y stays put, so slow movement adds up and is not lost.
  if (std::abs(dy) > 2) {
    int first, last;
    GetTimeRange(&first, &last, 0);
    const double frames = std::max(1.0, last - first + 1.0);
    // A real floor: an integer quotient is usually 0, and a scale of 0
    // makes every frame under the pointer infinite.
    const double floor = std::max(1e-6, CanvasWidth() / (40 * frames));
    // Taken after the pan and before the new scale, so the anchor frame follows the pointer
    // sideways but zooming alone does not shift it.
    const double anchorX = FrameToX(dragAnchor);
    // Dragging down zooms in: 100 pixels multiply the scale by exp(0.3466), about 1.41, and 200
    // double it. At the upper limit one frame fills the canvas; at the lower the whole range takes
    // a fortieth of it.
    const double scale = std::clamp(PixelsPerFrame() * std::exp(dy * 0.3465735902799727 / 100), floor, CanvasWidth());
    // Solves the form's position formula for the offset. Frame 50 at x = 400 with scale 10 and
    // canvas.left 200 gives 400 - 500 = -100 with timeLock, or 500 - 400 + 200 = 300 without.
    SetTimeAxis(scale, timeLock ? anchorX - dragAnchor * scale : dragAnchor * scale - anchorX + canvas.left);
    dragLast.y = y;
  }
  // Last, because it shifts dragLast along with the pointer; storing x or y afterwards would turn
  // the wrap into a jump.
  WrapDrag(MAKELPARAM(x, y), true, true);
  UpdateAllViews(db, 0);
}

void Gredit::ZoomRectEnd() {
  const double x0 = std::min(dragStartPoint.x, dragPoint.x), x1 = std::max(dragStartPoint.x, dragPoint.x);
  // Widened to whole frames under the old scale, before SetTimeAxis replaces it. From 10.4 to 19.2
  // gives 10 to 20, which is 11 frames, or 80 pixels each on an 880 pixel canvas.
  const double f0 = std::floor(XToFrame(x0)), f1 = std::ceil(XToFrame(x1));
  int first, last;
  GetTimeRange(&first, &last, 0);
  const double frames = std::max(1.0, last - first + 1.0);
  const double scale = std::clamp(CanvasWidth() / (f1 - f0 + 1), std::max(1e-6, CanvasWidth() / (40 * frames)), CanvasWidth());
  SetTimeAxis(scale, TimeOffsetInForce());
  SetOffsetFP(f0, canvas.left);
  const double h = std::max(1, static_cast<int>(canvas.top - canvas.bottom));
  // Maps height in the canvas to a share of the value range, with 0.02 beyond each end: the bottom
  // gives -0.02, the middle 0.5 and the top 1.02.
  auto band = [&](int wy) { return (clientH - 1 - wy - canvas.bottom) * 1.04 / h - 0.02; };
  const double low = std::min(band(dragStartPoint.y), band(dragPoint.y));
  const double high = std::max(band(dragStartPoint.y), band(dragPoint.y));
  StoreBand(low, high);
}

void Gredit::StoreBand(double low, double high) {
  ChannelRoot* root = GetRoot();
  std::vector<DeferredZoom> zooms;
  ZoomIn(root, low, high, &zooms);
  for (const DeferredZoom& z : zooms) {
    if (z.rangeIndex >= 0 && z.rangeIndex < kGreditRangeIndexes) chanScale[z.rangeIndex] = z.zoom;
    SetOffset(z.offsetIndex, z.offset);
  }
  delete root;
}

void Gredit::PanValuesBy(double dy) {
  const double h = std::max(1, static_cast<int>(canvas.top - canvas.bottom));
  const double p = dy * 1.04 / h;
  // The band keeps its height of 1, so values shift without changing scale. With h = 520, 10
  // pixels down give p = 0.02 and the curves move down with the pointer.
  StoreBand(p, p + 1);
}

namespace {

// The release that ends each drag.
bool Ends(int mode, UINT msg) {
  // Modes 3, 12 and 14 start with the left or the middle button, so the default takes either
  // release; mode 8 starts with the right one but also ends on a left release.
  switch (mode) {
    case 2: case 10: case 11: case 13: case 55:
      return msg == WM_MBUTTONUP;
    case 8:
      return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP;
    case 9: case 106:
      return msg == WM_LBUTTONUP;
    default:
      return msg == WM_LBUTTONUP || msg == WM_MBUTTONUP;
  }
}

}  // namespace

void Gredit::NavCancel(int d, UINT msg, WPARAM wParam, LPARAM point) {
  switch (d) {
    case 2: case 3: case 11:
      xOffset = navSaved.xOffset;
      yOffset = navSaved.yOffset;
      if (d == 11) RestoreView();
      break;
    case 6: case 8: case 10:
      RestoreView();
      break;
    case 7: case 9:
      StopAutoScroll();
      SetCurrentFrame(db, navSaved.frame);
      ShowFrameTrackerCounts(1);
      break;
    case 12: case 14:
      gutterX = navSaved.gutterX;
      numZoneWid = navSaved.numZoneWid;
      Layout(nullptr);
      break;
    case 13:
      RestoreView();
      PanValuesBy(-valuePan);
      valuePan = 0;
      break;
    case 55:
      TimeScrub::Cancel(this, wParam, point);
      break;
    case 106:
      boxActive = false;
      break;
    default:
      break;
  }
  EndNavDrag(d == 8);
  UpdateAllViews(db, 0);
}

int Gredit::NavDrag(int d, UINT msg, WPARAM wParam, int x, int y) {
  const LPARAM point = MAKELPARAM(x, y);
  if (msg == WM_RBUTTONDOWN || msg == WM_CAPTURECHANGED) {
    NavCancel(d, msg, wParam, point);
    return 0;
  }
  if (msg == WM_TIMER) {
    if (d == 7 && wParam == kAutoScrollTimer) AutoScrollTick();
    return 0;
  }
  if (Ends(d, msg)) {
    switch (d) {
      case 7: case 9:
        StopAutoScroll();
        ShowFrameTrackerCounts(1);
        break;
      case 8:
        if (!dragMoved) {
          // Ended before the menu opens, so the menu's own loop runs without the capture and with
          // the cursor visible.
          EndNavDrag(false);
          PopupMenu(hwnd, 1, point);
          return 0;
        }
        break;
      case 55:
        dragMode = 0;
        TimeScrub::End(this);
        return 0;
      case 106:
        if (dragMoved) ZoomRectEnd();
        boxActive = false;
        break;
      default:
        break;
    }
    EndNavDrag(d == 8);
    UpdateAllViews(db, 0);
    return 0;
  }
  if (msg != WM_MOUSEMOVE) return 0;
  const int dx = x - dragStartPoint.x, dy = y - dragStartPoint.y;
  switch (d) {
    case 2: {
      xOffset = std::min(0, navSaved.xOffset + dx);
      SetListOffset(navSaved.yOffset + dy, list.top - list.bottom);
      WrapDrag(point, false, true);
      break;
    }
    case 3: {
      const int rows = ListRows();
      const int barHeight = std::max(1, static_cast<int>(listScroll.top - listScroll.bottom));
      // The bar stands for all rows, so a tenth of its height scrolls a tenth of them. With 100
      // rows and a bar of 400 pixels, 40 pixels down scroll 10 rows.
      SetListOffset(navSaved.yOffset - static_cast<int>(std::nearbyint(static_cast<double>(dy) * kGreditLineHeight * rows / barHeight)),
                    barHeight);
      break;
    }
    case 6:
      TCenterOn(x);
      break;
    case 7:
      CurrentFrameMove(x);
      return 0;
    case 8:
      ViewZoomMove(x, y);
      return 0;
    case 9: {
      int first, last, vFirst, vLast;
      TimeSpan(&first, &last, &vFirst, &vLast);
      const double span = std::max(1.0, (timeWidget.right - 1.0) - (timeWidget.left + 1.0));
      // The bar maps the full range between pixels one in from each end. With the widget from 100
      // to 502 and frames 0 to 99, span is 400 and x = 301 gives frame 50.
      const double f = std::nearbyint(first + (x - (timeWidget.left + 1.0)) * (last - first + 1.0) / span);
      const int frame = static_cast<int>(std::clamp(f, static_cast<double>(first), static_cast<double>(std::max(first, last))));
      if (frame < vFirst) SetOffsetFP(frame, canvas.left);
      if (frame > vLast) SetOffsetFP(frame, canvas.right);
      SetCurrentFrame(db, frame);
      ShowFrameTrackerCounts(0);
      break;
    }
    case 10:
    case 11:
      PanTimeWith(x);
      if (d == 11) {
        SetListOffset(navSaved.yOffset + dy, list.top - list.bottom);
      }
      WrapDrag(point, true, d == 11);
      break;
    case 12: {
      // 58 pixels stay free on each side; the inner max keeps the bounds in order when the window
      // is narrower than 116.
      const int g = std::clamp(navSaved.gutterX + dx, 58, std::max(58, clientW - 58));
      if (graff && showNumberZone) {
        const int n = std::clamp(navSaved.numZoneWid + (g - navSaved.gutterX), 60, 260);
        numZoneWid = n;
        // The gutter moves only as far as the number zone could change, so the width beside the
        // zone stays. From gutter 300 and zone 100, 200 pixels right ask for a zone of 300; it
        // stops at 260 and the gutter at 460.
        gutterX = navSaved.gutterX + (n - navSaved.numZoneWid);
      } else {
        gutterX = g;
      }
      Layout(nullptr);
      break;
    }
    case 13: {
      PanTimeWith(x);
      const int step = y - dragLast.y;
      dragLast.y = y;
      if (step) {
        valuePan += step;
        PanValuesBy(step);
      }
      WrapDrag(point, true, true);
      break;
    }
    case 14:
      // Here the number zone keeps its width and the rest of the gutter takes the change, never
      // less than 58 pixels.
      gutterX = std::min(std::max(navSaved.gutterX + dx, numZoneWid + 58), std::max(numZoneWid + 58, clientW - 58));
      Layout(nullptr);
      break;
    case 55:
      TimeScrub::Drag(this, wParam, point);
      return 0;
    case 106:
      if (!Moved(dragStartPoint, x, y)) return 0;
      dragPoint = POINT{x, y};
      boxActive = true;
      boxFrom = dragStartPoint;
      boxTo = dragPoint;
      dragMoved = true;
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      return 0;
    default:
      return 0;
  }
  UpdateAllViews(db, 0);
  return 0;
}
