// The tile view's mouse: label clicks, key, offset and frame drags, panning,
// time scrubbing, the key toggle and the popup, and the scroll bar.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cursor.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/predict.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"
#include "tracker/vidudaedit.h"
#include "tracker/panels/vidudawnd.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kKnobTimer = 2;
constexpr UINT kRedrawNow = 385;

// The int16_t casts keep the sign: during capture the pointer can lie left of or above the window,
// and a low word of 65526 must read as -10.
POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }
LPARAM Pack(POINT p) { return MAKELPARAM(p.x, p.y); }
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }
bool AltDown() { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; }

void Measure(const OGLFont* font, const std::string& text, double* w, double* h) {
  double r[4] = {0, 0, 0, 0};
  if (font) OGLFont::MeasureText(font, text.c_str(), r);
  *w = r[2] - r[0];
  *h = r[3] - r[1];
}

// The cursor goes back where the drag began and shows again.
void PutCursorBack(VidudA* view) {
  // cursorBack is in client coordinates, while SetCursorPos takes screen ones. ShowCursor counts
  // its calls, so a hiding Capture needs one matching ShowCursor(TRUE), here or in the frame
  // drag's own endings.
  POINT p = view->cursorBack;
  ClientToScreen(view->hwnd, &p);
  SetCursorPos(p.x, p.y);
  ShowCursor(TRUE);
}

void Capture(VidudA* view, bool hide) {
  SetCapture(view->hwnd);
  if (hide) ShowCursor(FALSE);
}

}  // namespace

bool IsTileMouseMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_CAPTURECHANGED: return true;
    default: return false;
  }
}

// x and y are relative to the tile. The boxes repeat those DrawLabels paints, so a change to one
// belongs in both: with frameH 14, A 11 and B 14 the upper labels reach down to 14 - 3 + 4 = 15.
// Where boxes overlap in a narrow tile, the frame number wins over the S, and the S over the name.
int HitTestTileLabels(const TileLabelSizes& m, int tileW, int tileH, int x, int y) {
  if (x > tileW) return kTileExpandHandle;
  const int top = Round(m.frameH) - Round(m.B - m.A) + 4;
  if (x > 0 && x <= Round(m.frameW) + 5 && y >= 0 && y <= top) return kTileFrameLabel;
  if (x >= tileW - Round(m.strobeW) - 7 && x <= tileW - 3 && y >= 0 && y <= top) return kTileStrobeLabel;
  const int left = tileW / 2 - Round(m.nameW) / 2 - 3;
  if (x >= left && x <= left + Round(m.nameW) + 4 && y >= tileH - Round(m.nameH) - 5 && y <= tileH - 1)
    return kTileNameLabel;
  return kTileImage;
}

// Measures the same strings as DrawLabels, with uiOffset added to the frame number, so the hit
// boxes follow the painted text. Without a font the sizes stay 0 and just the fixed margins can be
// hit.
int VidudA::TileLabelAt(int t, int f, int px, int py) {
  TileLabelSizes m;
  double unused;
  Measure(font, std::to_string(f + show.uiOffset), &m.frameW, &m.frameH);
  Measure(font, "S", &m.strobeW, &unused);
  Measure(font, TileNameText(scene, t), &m.nameW, &m.nameH);
  if (font) {
    m.A = font->ascent;
    m.B = font->lineHeight;
  }
  return HitTestTileLabels(m, g.tileW, g.tileH, px, py);
}

LRESULT VidudA::HandleMouse(UINT msg, WPARAM keys, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  const bool bar = p.x >= g.ScrollStart();
  // A running drag keeps its messages wherever the pointer goes: a knob drag stays with the scroll
  // bar and a tile drag with the tiles, even across ScrollStart.
  const bool idle = dragMode == kTileIdle, onKnob = dragMode == kTileKnob;
  switch (msg) {
    case WM_MOUSEMOVE:
      // The knobHover test also forwards idle moves outside the bar, so that ScrollBarMouse can
      // take the highlight off.
      if (onKnob || (idle && (bar || knobHover))) ScrollBarMouse(msg, p);
      else MouseMove(keys, p);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (bar && idle) ScrollBarMouse(msg, p);
      else LeftDown(keys, p);
      return 0;
    case WM_MBUTTONDOWN:
      if (bar && idle) ScrollBarMouse(msg, p);
      else MiddleDown(keys, p);
      return 0;
    case WM_LBUTTONUP:
      if (onKnob) ScrollBarMouse(msg, p);
      else LeftUp();
      return 0;
    case WM_MBUTTONUP:
      if (onKnob) ScrollBarMouse(msg, p);
      else MiddleUp();
      return 0;
    case WM_RBUTTONDOWN:
      if (onKnob || (bar && idle)) ScrollBarMouse(msg, p);
      else RightDown(keys, p);
      return 0;
    // For this message lParam is a window handle, so p holds no pointer position.
    case WM_CAPTURECHANGED:
      if (onKnob) ScrollBarMouse(msg, p);
      else CaptureLost(keys, p);
      return 0;
    default: return 0;
  }
}

void VidudA::LeftDown(WPARAM keys, POINT p) {
  if (dragMode != kTileIdle) return;
  // Tested before TileUnder, so a frame drag can start between tiles as well.
  if (AltDown()) {
    dragMode = kTileFrameDrag;
    dragDown = p;
    frameAtPress = scene->currentFrame;
    Capture(this, true);
    return;
  }
  BuildTrackerList();
  TileHit hit;
  const TileRef tile = TileUnder(p.x, p.y, &hit);
  const int t = tile.tracker, f = tile.frame;
  if (t < 0 || f < 0) return;
  switch (TileLabelAt(t, f, hit.px, hit.py)) {
    case kTileFrameLabel: SetCurrentFrame(scene, f); break;
    case kTileNameLabel:
      scene->Begin(QM_BEGIN_TAG);
      // Shift drops just this tracker; a plain click replaces the selection and scrolls back to
      // the top. Either way it is one undo step.
      if (keys & MK_SHIFT) {
        SelectShownTracker(scene, t, false);
        scene->Accept("Unselect tracker");
      } else {
        scene->DeselectAll();
        SelectShownTracker(scene, t);
        scene->Accept("Select tracker");
        yOffset = 0;
      }
      FlashTrackers(scene, &t, 1);
      break;
    case kTileStrobeLabel:
      // A nonzero phase goes to 0 and stops the strobe; 0 goes to 1, and StrobeFrame moves it on
      // from there at each paint.
      SetTileByte(scene, kTileStrobeId, t, f, GetTileByte(scene, kTileStrobeId, t, f) ? 0 : 1);
      break;
    case kTileExpandHandle: ToggleTileExpansion(this, t, f); break;
    default:
      // A done tracker is not dragged: this returns before an undo step opens or the capture is
      // taken.
      if (scene->IsDone(t)) return;
      StartTileDrag(keys, p, t, f, hit);
      return;
  }
  UpdateAllViews(scene, 0);
}

void VidudA::StartTileDrag(WPARAM keys, POINT p, int t, int f, const TileHit& hit) {
  // cursorBack keeps the press point for PutCursorBack, while dragDown is handed to the cursor
  // wrap and may shift during the drag.
  dragDown = cursorBack = p;
  dragTracker = t;
  dragFrame = f;
  int X, Y;
  // The offset mark is tried first, so a press near its arms moves the offset and not the key. A
  // mark outside the tile is not painted and can't be grabbed.
  if (scene->HasOffsetTrack(t) && TileOffsetMark(scene, t, f, g.tileW, g.tileH, &X, &Y) && X >= 0 && X < g.tileW &&
      Y >= 0 && Y < g.tileH && NearOffsetArm(X, Y, hit.px, hit.py)) {
    dragMode = kTileMoveOffset;
    scene->GetOffset(t, f, &offsetAtPress[0], &offsetAtPress[1]);
    scene->Begin(QM_BEGIN_TAG);
    Capture(this, true);
    return;
  }
  dragMode = (keys & MK_SHIFT) && scene->IsOffsetActive(t, f) ? kTileMoveKeepOffset : kTileMoveKey;
  scene->Begin(QM_BEGIN_TAG);
  // The enable comes before SetSubStart, so the RevertToSubStart on each move goes back to a state
  // that already has it.
  scene->SetEnable(t, f, true);
  scene->SetSubStart();
  double u = 0, v = 0, su, sv;
  // Without a valid position the drag starts from the predicted one, and from 0, 0 when the
  // prediction fails too.
  if (!(scene->GetPos2D(t, f, &u, &v) & kTrkValid) && !PredictPos2D(scene, t, f, &u, &v)) u = v = 0;
  scene->GetSizeWH(t, f, &su, &sv);
  drag = TileDrag{};
  drag.start[0] = u;
  drag.start[1] = v;
  // Half a tile spans the tracker's size, the same scale DrawMarks uses: a size of 0.1 on a tile
  // 100 wide gives 0.1 / 50 = 0.002 per pixel. The max guards the division on a tiny tile.
  drag.units[0] = su / std::max(1, g.tileW / 2);
  drag.units[1] = sv / std::max(1, g.tileH / 2);
  drag.downX = p.x;
  drag.downY = p.y;
  // The key is set on the press itself, so a click without movement already places one, which
  // LeftUp accepts.
  scene->SetKey(t, f, u, v, false);
  scene->TrackFrame(t, f);
  scene->UpdateMixing(t, f);
  UpdateAllViews(scene, 0);
  Capture(this, true);
}

void VidudA::DragKey(WPARAM keys, POINT p) {
  const int t = dragTracker, f = dragFrame;
  // Each move starts again from the state after the press, so moves replace each other and don't
  // add up.
  scene->RevertToSubStart();
  double P[2] = {0, 0};
  if (dragMode == kTileMoveKeepOffset) {
    scene->GetPos2DRaw(t, f, &P[0], &P[1], false);
    scene->CarryOffset(t, f);
  }
  double h[2];
  TileDragPosition(&drag, (keys & MK_CONTROL) != 0, p.x, p.y, h);
  // Runs after the position is worked out, since it gets the drag origin by address and may change
  // it for the next move.
  WrapCursorAtScreenEdge(hwnd, static_cast<int>(keys), Pack(p), &drag.downX, &drag.downY);
  const int kind = scene->GetInt(A_TRACKER, t, TrkF::Kind);
  // Holding Alt skips the snap to the refined position. Kinds 0 and 4 are not refined here or in
  // DrawMarks.
  if (!(GetKeyState(VK_MENU) & 0x8000) && kind != 0 && kind != 4) {
    const int shot = scene->GetInt(A_OBJ, scene->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
    int iw = 0, ih = 0;
    TileShotSize(scene, shot, &iw, &ih);
    double r[2] = {h[0], h[1]}, merit = 0;
    // A refined position is taken only close to the dragged one: at an image width of 1920 the
    // limit is 4 / 1920, about 0.0021. The size tests come first because the limits divide by iw
    // and ih.
    if (iw > 0 && ih > 0 && RefineFrame(scene, t, f, r, &merit, 3.0) != 0 && std::fabs(r[0] - h[0]) < 4.0 / iw &&
        std::fabs(r[1] - h[1]) < 4.0 / ih) {
      h[0] = r[0];
      h[1] = r[1];
    }
  }
  if (dragMode == kTileMoveKeepOffset) {
    double o[2];
    scene->GetOffset(t, f, &o[0], &o[1]);
    // The key goes back to P and the offset takes up the movement with the opposite sign. With P
    // 0.20, h 0.25 and an offset of 0.03, the new offset is 0.20 - 0.22 = -0.02, lower by the 0.05
    // dragged.
    scene->SetOffset(t, f, P[0] - (h[0] - o[0]), P[1] - (h[1] - o[1]));
    h[0] = P[0];
    h[1] = P[1];
  }
  scene->SetKey(t, f, h[0], h[1], false);
  scene->TrackFrame(t, f);
  scene->UpdateMixing(t, f);
  UpdateAllViews(scene, 0);
}

void VidudA::DragOffset(WPARAM keys, POINT p) {
  const int t = dragTracker, f = dragFrame;
  // Cancel and Begin restart the step on each move, so LeftUp accepts a single change measured
  // from offsetAtPress.
  scene->Cancel();
  scene->Begin(QM_BEGIN_TAG);
  double su, sv;
  scene->GetSizeWH(t, f, &su, &sv);
  const double dx = static_cast<double>(p.x - dragDown.x) / std::max(1, g.tileW / 2);
  const double dy = static_cast<double>(p.y - dragDown.y) / std::max(1, g.tileH / 2);
  // The offset moves at a third of the pointer's speed: 30 pixels on a tile 100 wide with a size
  // of 0.1 give 0.1 * 0.6 / 3 = 0.02.
  scene->SetOffset(t, f, offsetAtPress[0] + su * dx * 0.3333333333333333,
                   offsetAtPress[1] + sv * dy * 0.3333333333333333);
  WrapCursorAtScreenEdge(hwnd, static_cast<int>(keys), Pack(p), &dragDown.x, &dragDown.y);
  UpdateAllViews(scene, 0);
}

void VidudA::MouseMove(WPARAM keys, POINT p) {
  switch (dragMode) {
    case kTileMoveKey:
    case kTileMoveKeepOffset: DragKey(keys, p); return;
    case kTileMoveOffset: DragOffset(keys, p); return;
    case kTilePan:
      BuildTrackerList();
      if (show.mode == kTileRows)
        xOffset = std::clamp(panX + p.x - dragDown.x, 0, std::max(0, (g.columns - 1) * g.pitchX));
      else
        yOffset = ClampYOffset(panY - (p.y - dragDown.y), TileContentHeight(scene, show, g), g);
      RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow);
      return;
    case kTileFrameDrag: {
      BuildTrackerList();
      // Four pixels make one frame, so 40 pixels to the right advance 10 frames. The inner max
      // keeps the clamp's bounds in order when stop lies before start.
      const int frame = std::clamp(Round((p.x - dragDown.x) * 0.25) + frameAtPress, show.start,
                                   std::max(show.start, show.stop));
      SetCurrentFrame(scene, frame);
      UpdateAllViews(scene, 0);
      // This drag reads x alone, so a vertical shift from the wrap is dropped.
      int unusedY = dragDown.y;
      WrapCursorAtScreenEdge(hwnd, static_cast<int>(keys), Pack(p), &dragDown.x, &unusedY);
      return;
    }
    case kTileScrub: TimeScrub::Drag(this, keys, Pack(p)); return;
    default: return;
  }
}

void VidudA::LeftUp() {
  const int mode = dragMode;
  if (mode == kTileMoveKey) scene->Accept("Move Tracker");
  else if (mode == kTileMoveKeepOffset) scene->Accept("Drag tracker, not offset");
  else if (mode == kTileMoveOffset) scene->Accept("Change Offset");
  else if (mode != kTileFrameDrag) return;
  // The mode must be idle before ReleaseCapture, which sends WM_CAPTURECHANGED at once;
  // CaptureLost would otherwise cancel the drag just accepted.
  dragMode = kTileIdle;
  ReleaseCapture();
  if (mode == kTileFrameDrag) ShowCursor(TRUE);
  else PutCursorBack(this);
}

// Leaves the capture to the caller: RightDown still has to release it, while CaptureLost runs when
// it is already gone. Panning never hid the cursor, so its case doesn't show it.
void VidudA::CancelDrag(WPARAM keys, POINT p) {
  const int mode = dragMode;
  dragMode = kTileIdle;
  switch (mode) {
    case kTileMoveKey:
    case kTileMoveKeepOffset:
    case kTileMoveOffset:
      scene->Cancel();
      UpdateAllViews(scene, 0);
      PutCursorBack(this);
      break;
    case kTilePan:
      xOffset = panX;
      yOffset = panY;
      RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow);
      break;
    case kTileFrameDrag:
      SetCurrentFrame(scene, frameAtPress);
      UpdateAllViews(scene, 0);
      ShowCursor(TRUE);
      break;
    case kTileScrub: TimeScrub::Cancel(this, keys, Pack(p)); break;
    default: break;
  }
}

void VidudA::RightDown(WPARAM keys, POINT p) {
  if (dragMode != kTileIdle) {
    CancelDrag(keys, p);
    ReleaseCapture();
    return;
  }
  if (!(keys & MK_SHIFT)) {
    ShowPopupMenu(p);
    return;
  }
  BuildTrackerList();
  TileHit hit;
  const TileRef tile = TileUnder(p.x, p.y, &hit);
  // The expansion handle and the gaps lie at or beyond the tile's width or height, so a Shift
  // click there toggles nothing.
  if (tile.tracker < 0 || tile.frame < 0 || hit.px >= g.tileW || hit.py >= g.tileH) return;
  if (ToggleTileKey(scene, tile.tracker, tile.frame)) UpdateAllViews(scene, 0);
}

void VidudA::CaptureLost(WPARAM keys, POINT p) {
  if (dragMode != kTileIdle) CancelDrag(keys, p);
}

void VidudA::MiddleDown(WPARAM keys, POINT p) {
  if (dragMode != kTileIdle) return;
  // With Ctrl the middle button scrubs time, starting from the cursor's present position and not
  // from the message's point.
  if (GetKeyState(VK_CONTROL) & 0x8000) {
    dragMode = kTileScrub;
    POINT c;
    GetCursorPos(&c);
    ScreenToClient(hwnd, &c);
    TimeScrub::Begin(this, scene, hwnd, scene->activeObject, keys, Pack(c), nullptr);
    return;
  }
  dragMode = kTilePan;
  dragDown = p;
  panX = xOffset;
  panY = yOffset;
  Capture(this, false);
}

void VidudA::MiddleUp() {
  if (dragMode == kTileScrub) {
    dragMode = kTileIdle;
    TimeScrub::End(this);
  } else if (dragMode == kTilePan) {
    dragMode = kTileIdle;
    // A pan has changed only the view's offsets, so there is no undo step to accept.
    ReleaseCapture();
  }
}

void VidudA::ScrollBarMouse(UINT msg, POINT p) {
  BuildTrackerList();
  const int C = TileContentHeight(scene, show, g), H = std::max(1, g.H);
  const bool inKnob = p.x >= knob.left && p.x <= knob.right && p.y >= knob.top && p.y <= knob.bottom;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (dragMode == kTileKnob) {
        // The knob's travel is scaled up to the content: with C 3000 and H 600, dragging 20 pixels
        // scrolls 100.
        yOffset = std::max(0, Round(static_cast<double>(C) / H * (p.y - knobStartY)) + knobStartOffset);
        break;
      }
      if (inKnob != knobHover) {
        knobHover = inKnob;
        // The timer lets the highlight go out even when the pointer leaves the window and no more
        // moves arrive.
        if (inKnob) SetTimer(hwnd, kKnobTimer, 100, nullptr);
        RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow);
      }
      return;
    case WM_TIMER:
      if (dragMode == kTileKnob || inKnob) return;
      knobHover = false;
      KillTimer(hwnd, kKnobTimer);
      RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow);
      return;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (C <= 0) return;
      // The knob covers the visible share of the bar: C 3000, H 600 and yOffset 300 put it from 60
      // to 180. A press above or below pages by one view less a row, so that a row stays in sight.
      if (p.y < static_cast<double>(H) * yOffset / C) yOffset -= H - g.pitchY;
      else if (p.y > static_cast<double>(H) * (H + yOffset) / C + 1) yOffset += H - g.pitchY;
      else {
        dragMode = kTileKnob;
        knobStartY = p.y;
        knobStartOffset = yOffset;
        SetCapture(hwnd);
        return;
      }
      break;
    // Centres the view on the clicked spot: with C 3000 and H 600, y 300 gives 1500 - 300 = 1200.
    case WM_LBUTTONDBLCLK: yOffset = Round(static_cast<double>(C) / H * p.y - H / 2.0); break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
      if (dragMode != kTileKnob) return;
      dragMode = kTileIdle;
      ReleaseCapture();
      return;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      // During a knob drag the right button or a lost capture restores the old offset; otherwise a
      // right click on the bar scrolls to the top.
      if (dragMode == kTileKnob) {
        yOffset = knobStartOffset;
        dragMode = kTileIdle;
        if (msg == WM_RBUTTONDOWN) ReleaseCapture();
      } else {
        yOffset = 0;
      }
      break;
    default: return;
  }
  yOffset = ClampYOffset(yOffset, C, g);
  UpdateAllViews(scene, 0);
}
