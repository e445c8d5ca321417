// A graph editor's mouse: every mouse message, the cursor query and the
// tooltip request go to the drag in progress, or else to the handler of
// the area under the pointer and, in the node list, of the icon column.
// The node-list toggles and the zoom and pan handles are handled here;
// the canvas tools and the other drags are the mouse tools'.
#include <algorithm>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/greditpick.h"
#include "graph/editor/gredittools.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

// With this message wParam is a Str* that receives the tip, and an answer of 1 says that a text
// was supplied.
constexpr UINT kTipText = 3851;

// Expects y counted from the bottom, as the areas are laid out, so callers pass gy and not y. Left
// and bottom are inside, right and top are not, so areas that share an edge do not both match.
bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.bottom && y < r.top;
}

// A drag number is the tool number plus 100 on the canvas or plus 200 in the yard: tool 3 drags as
// 103, tool 12 as 212. A null name makes the dispatcher answer 0.
const char* DragHandlerName(int d) {
  static const char* const kCanvas[] = {"DragCanvasSel", "DragCanvasSet", "DragCanvasTime",
                                        "DragCanvasAdd", "DragCanvasDel", "DragCanvasIso"};
  static const char* const kYard[] = {"DragYardSel", "DragYardTime", "DragYardAdd", "DragYardDel",
                                      "DragYardNoKey"};
  if (d == 1) return "Drag1";
  if (d >= 100 && d <= 105) return kCanvas[d - 100];
  if (d >= 210 && d <= 214) return kYard[d - 210];
  return nullptr;
}

// Indexed by the tool number itself, 0 to 7 for the canvas and 10 to 14 for the yard. Tool 6 does
// not get this far, because MouseDispatch gives it to ZoomTool first.
const char* CanvasHandlerName(int tool) {
  static const char* const kCanvas[] = {"CanvasSel", "CanvasSet", "CanvasTime",    "CanvasAdd",
                                        "CanvasDel", "CanvasIso", "CanvasZoom", "CanvasDeglitch"};
  static const char* const kYard[] = {"YardSel", "YardTime", "YardAdd", "YardDel", "YardNoKey"};
  if (tool >= 0 && tool <= 7) return kCanvas[tool];
  if (tool >= 10 && tool <= 14) return kYard[tool - 10];
  return nullptr;
}

// The presses after which the list handlers refresh the views. Button releases and the middle
// button are not among them.
bool IsMouseButton(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN;
}

}  // namespace

void Gredit::GetCursorInfo(int* x, int* y, int* alt) {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  *x = p.x;
  *y = p.y;
  *alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
}

// The order of the tests sets the priority: a running drag, the middle-button gestures, the hover
// timer, then the areas from the list to the strips. A message that fits none of them is answered
// with 0.
int Gredit::MouseDispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  int x, y, alt;
  // WM_SETCURSOR and WM_TIMER carry no pointer position in lParam, so it is asked from the system.
  if (msg == WM_SETCURSOR || msg == WM_TIMER || msg == WM_MOUSEMOVE) {
    GetCursorInfo(&x, &y, &alt);
  } else {
    // The cast to a signed 16-bit number matters while the mouse is captured, as positions left of
    // or above the window are negative: 0xFFFB is -5, not 65531.
    x = static_cast<int16_t>(LOWORD(lParam));
    y = static_cast<int16_t>(HIWORD(lParam));
    alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  }
  const LPARAM point = MAKELPARAM(x, y);
  if (dragMode) {
    const int d = dragMode;
    // Cleared before the handler runs, while d still tells it which drag is ending. A message sent
    // from inside the handler then no longer counts as part of the drag.
    if (msg == WM_CAPTURECHANGED || msg == WM_RBUTTONDOWN) dragMode = 0;
    if (d == 4 || d == 5) return HandleDrag(d, msg, y, alt);
    if (IsNavDrag(d)) return NavDrag(d, msg, wParam, x, y);
    const char* name = DragHandlerName(d);
    return name ? GreditToolHandler(this, name, msg, wParam, point, x, y, alt) : 0;
  }
  // Areas are compared with gy, upwards from the bottom, while the handlers and HitNodeInt receive
  // y downwards. With clientH 521, y 0 becomes 520.
  const int gy = clientH - 1 - y;
  // Comes before the other middle-button cases, so Ctrl with the middle button scrubs the time
  // over any area.
  if (msg == WM_MBUTTONDOWN && (wParam & MK_CONTROL)) {
    TimeScrub::Begin(this, db, window, db->activeObject, wParam, point, nullptr);
    dragMode = 55;
    return 0;
  }
  if (msg == WM_MBUTTONDOWN && (Inside(list, x, gy) || Inside(numberZone, x, gy))) {
    BeginListPan(window, x, y);
    return 0;
  }
  // The thumb's hover ends on a tick wherever the pointer went.
  if (msg == WM_TIMER && wParam == 2) return NodeScrollHandler(window, msg, wParam, x, y);
  if (msg != WM_MOUSEMOVE && Inside(list, x, gy)) return NodeListMouse(window, msg, wParam, point, x, y, alt);
  if (msg != WM_MOUSEMOVE && Inside(numberZone, x, gy)) {
    ChannelRoot* root = GetRoot();
    if (msg == WM_RBUTTONDOWN) {
      PopupMenu(window, 0, point);
    } else {
      // HitNodeInt starts from this position, which has to be the one the list was drawn from.
      cursorX = list.left + xOffset;
      cursorY = yOffset;
      int value = -1;
      ChannelNode* node = HitNodeInt(root, y, &value);
      if (msg == WM_LBUTTONDBLCLK && node && value >= 0) SetKeyValueAtFrame(this, node, value, db->currentFrame);
    }
    // The tree is built for this one message, and the node found came from it, so it is deleted
    // last.
    delete root;
    return 0;
  }
  if (Inside(canvas, x, gy)) {
    if (msg == kTipText) {
      Str* text = reinterpret_cast<Str*>(wParam);
      if (!text) return 0;
      return (graff ? CurveTipText(x, y, text) : TrackTipText(x, y, text)) ? 1 : 0;
    }
    // The current frame line goes before the active tool, but just for the cursor query and the
    // left press; other messages still reach the tool.
    if ((msg == WM_SETCURSOR || msg == WM_LBUTTONDOWN) && HitCurrentFrameLine(x, y)) {
      if (msg == WM_SETCURSOR) {
        SetCursor(GetAppCursor(32644));
        return 1;
      }
      StartCurrentFrameDrag(window, x, y);
      UpdateAllViews(db, 0);
      return 0;
    }
    // In the track view squish 2 overrides yardMode and selects tool 14, YardNoKey.
    const int tool = graff ? canvasMode : squish == 2 ? 14 : yardMode;
    // Tested before the right and middle buttons, so the zoom tool receives these itself instead
    // of starting a view drag.
    if (tool == 6) return ZoomTool(window, msg, x, y);
    if (msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) return StartViewDrag(window, msg, x, y);
    const char* name = CanvasHandlerName(tool);
    return name ? GreditToolHandler(this, name, msg, wParam, point, x, y, alt) : 0;
  }
  if (Inside(listScroll, x, gy)) return NodeScrollHandler(window, msg, wParam, x, y);
  // A narrow node list puts the time widget and its toggle over the toolbox
  // button, which comes first.
  if (Inside(toolboxButton, x, gy)) return GreditToolHandler(this, "Toolbox", msg, wParam, point, x, y, alt);
  if (Inside(timeWidget, x, gy))
    return showTimeSlider ? TimeBarSliderHandler(window, msg, x, y) : TimeBarScrollHandler(window, msg, x, y);
  if (Inside(timeToggle, x, gy)) return GreditToolHandler(this, "TimeWidget", msg, wParam, point, x, y, alt);
  if (Inside(gutter, x, gy)) return GutterHandler(window, msg, x, y);
  if (Inside(numberSplit, x, gy)) return ListDividerHandler(window, msg, x, y);
  for (int i : {0, 1, 2}) {
    if (!Inside(stripArea[i], x, gy)) continue;
    // In other messages wParam is not a pointer, so the strip gets null for the text.
    Str* text = msg == kTipText ? reinterpret_cast<Str*>(wParam) : nullptr;
    return OGLButtonGrid::HandleMessage(&strips[i], window, msg, text, MAKELPARAM(x, clientH - y));
  }
  return 0;
}

// Finds the row, then the icon column, by repeating the widths DrawList used. The tree lives for
// this one message, so a handler that starts a drag must not keep a pointer to a node.
int Gredit::NodeListMouse(HWND window, UINT msg, WPARAM wParam, LPARAM point, int x, int y,
                          int alt) {
  ChannelRoot* root = GetRoot();
  cursorX = list.left + xOffset;
  cursorY = yOffset;
  int value = -1;
  ChannelNode* node = HitNodeInt(root, y, &value);
  const int s = 16 << displayShift;
  // HitNodeInt left cursorX at the indent of the row it found, which is where that row's first
  // column starts.
  const int x0 = cursorX;
  int answer = 0;
  bool handled = true;
  auto in = [&](int from, int width) { return x >= from && x < from + width; };
  auto other = [&](const char* name) {
    return GreditListHandler(this, name, msg, wParam, point, root, x, y, alt, node, value);
  };
  if (!node) {
    handled = false;
  } else if (value >= 0) {
    // With x0 32 and s 16 a zoomable channel has its drawn icon at 32 to 47, zoom at 48 to 63, pan
    // at 64 to 79 and swatch at 80 to 95. The zoom and pan handles respond only while the channel
    // is drawn.
    int column = x0 + s;
    if (in(x0, s)) {
      answer = graff ? IsDrawnHandler(window, msg, wParam, point, root, x, y, alt, node, value)
                     : IsIncludedHandler(window, msg, wParam, point, root, x, y, alt, node, value);
    } else if (graff && node->CanChannelZoom(value) && node->IsChannelDrawn(view, value) &&
               in(x0 + s, s)) {
      answer = ZoomHandler(window, msg, wParam, point, root, x, y, alt, node, value);
    } else if (graff && node->CanChannelZoom(value) && node->IsChannelDrawn(view, value) &&
               in(x0 + 2 * s, s)) {
      answer = PanHandler(window, msg, wParam, point, root, x, y, alt, node, value);
    } else {
      if (graff && node->CanChannelZoom(value)) column = x0 + 3 * s;
      if (graff && in(column, 16))
        answer = other("Color");
      else
        handled = false;
    }
  } else {
    int w = x0 + s;
    if (in(x0, s)) {
      answer = ExposedHandler(window, msg, wParam, point, root, x, y, alt, node, value);
    } else {
      struct Column {
        bool present;
        int width;
        const char* name;
      } const columns[] = {
          {node->TestF(kChanVisible), s, "Visible"},
          {node->TestF(kChanSwatch), 16, "Color"},
          {node->TestF(kChanLock), s, "Lock"},
          {node->TestF(kChanEnable), s, "Enable"},
          {graff ? node->TestF(kChanMasterDraw) : node->TestF(kChanMasterInclude), s,
           graff ? "MasterDraw" : "MasterInclude"},
      };
      const char* hit = nullptr;
      // Walks the columns that are present and adds up their widths. If none is hit, w ends where
      // the name begins, and a selectable node takes any x from there on as its name.
      for (const Column& c : columns) {
        if (!c.present) continue;
        if (!hit && in(w, c.width)) hit = c.name;
        w += c.width;
      }
      if (!hit && x >= w && node->TestF(kChanSelectable)) hit = "Name";
      if (hit)
        answer = other(hit);
      else
        handled = false;
    }
  }
  // A right click that met no column opens the menu. What counts is whether a column was hit, not
  // the answer of its handler.
  if (!handled && msg == WM_RBUTTONDOWN) PopupMenu(window, 0, point);
  delete root;
  return answer;
}

// The channel zoom (4) and pan (5) drags: moves apply the drag, the end
// of the drag releases the mouse and shows the cursor again.
int Gredit::HandleDrag(int d, UINT msg, int y, int allFrames) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      const int saved = dragMode;
      dragMode = d;
      PanZoom(y, allFrames);
      dragMode = saved;
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      // Must be 0 before ReleaseCapture, which sends WM_CAPTURECHANGED to this window at once;
      // otherwise that message would end the same drag a second time.
      dragMode = 0;
      // On WM_CAPTURECHANGED the mouse may already belong to another window, whose capture must
      // not be taken away.
      if (GetCapture() == hwnd) ReleaseCapture();
      // ShowCursor keeps a counter, so each hiding needs exactly one showing. The flag keeps the
      // two in balance.
      if (cursorHidden) {
        ShowCursor(TRUE);
        cursorHidden = false;
      }
      UpdateAllViews(db, 0);
      return 0;
    default:
      return 0;
  }
}

// ---- the node-list handlers ----

int Gredit::HandlerTip(WPARAM wParam, const char* key) {
  Str* text = reinterpret_cast<Str*>(wParam);
  if (!text) return 0;
  text->Adopt(GetHandlerTip(key));
  return 1;
}

int Gredit::IsDrawnHandler(HWND, UINT msg, WPARAM wParam, LPARAM, ChannelNode*, int, int, int,
                           ChannelNode* node, int value) {
  if (msg == kTipText) return HandlerTip(wParam, "IsDrawnHandler");
  if (msg == WM_LBUTTONDOWN) {
    node->SetChannelDrawn(view, value, !node->IsChannelDrawn(view, value));
  } else if (msg == WM_LBUTTONDBLCLK) {
    // The first press of a double click has already toggled this channel, so its new state is
    // copied to the node's other channels of the same range. If the press turned it on, the double
    // click turns the others on as well.
    const bool on = node->IsChannelDrawn(view, value);
    const int r = node->GetChannelRangeIndex(value);
    for (int i = 0; i < node->NChannel(); ++i)
      if (i != value && node->GetChannelRangeIndex(i) == r) node->SetChannelDrawn(view, i, on);
  }
  if (IsMouseButton(msg)) UpdateAllViews(db, 0);
  return 0;
}

int Gredit::IsIncludedHandler(HWND, UINT msg, WPARAM wParam, LPARAM, ChannelNode*, int, int, int,
                              ChannelNode* node, int value) {
  if (msg == kTipText) return HandlerTip(wParam, "IsIncludedHandler");
  // The second press of a double click arrives as WM_LBUTTONDBLCLK and does not toggle again, so a
  // double click changes the track once.
  if (msg == WM_LBUTTONDOWN) node->SetTrackIncluded(view, value, !node->IsTrackIncluded(view, value));
  if (IsMouseButton(msg)) UpdateAllViews(db, 0);
  return 0;
}

int Gredit::ExposedHandler(HWND, UINT msg, WPARAM wParam, LPARAM, ChannelNode*, int, int, int,
                           ChannelNode* node, int) {
  if (msg == kTipText) return HandlerTip(wParam, "ExposedHandler");
  // Exposure is kept per view, so opening a node here leaves its state in other views alone.
  if (msg == WM_LBUTTONDOWN) node->SetExposed(view, !node->IsExposed(view));
  if (IsMouseButton(msg)) UpdateAllViews(db, 0);
  return 0;
}

void Gredit::StartHandleDrag(HWND window, int mode, ChannelNode* node, int value, int index,
                             double start, int x, int y) {
  dragMode = mode;
  // The number is kept rather than the pointer, as NodeListMouse deletes the tree before the next
  // message of the drag arrives.
  dragNode = node->number;
  dragValue = value;
  dragIndex = index;
  dragStartValue = start;
  dragStartY = y;
  dragStartPoint = POINT{x, y};
  ShowRange(node, value);
  // With the capture, moves and the button release arrive even when the pointer leaves the window.
  SetCapture(window);
  // Hides the cursor once; HandleDrag shows it again when the drag ends.
  if (!cursorHidden) {
    ShowCursor(FALSE);
    cursorHidden = true;
  }
}

int Gredit::ZoomHandler(HWND window, UINT msg, WPARAM wParam, LPARAM, ChannelNode* tree, int x,
                        int y, int allFrames, ChannelNode* node, int value) {
  if (msg == kTipText) return HandlerTip(wParam, "ZoomHandler");
  const int r = node->GetChannelRangeIndex(value);
  // chanScale has kGreditRangeIndexes entries, so a channel without a range in the table can
  // neither start a zoom drag nor be reset.
  const bool valid = r >= 0 && r < kGreditRangeIndexes;
  if (msg == WM_LBUTTONDOWN && valid) {
    StartHandleDrag(window, 4, node, value, r, chanScale[r], x, y);
  } else if (msg == WM_LBUTTONDBLCLK) {
    AutoZoom(tree, 0, node, value, static_cast<int>(wParam), allFrames);
  } else if (msg == WM_RBUTTONDOWN && valid) {
    // The drag fields are set as in a real zoom drag while ShowRange and the first refresh run.
    // dragMode must return to 0 afterwards, or the next message would be handled as a drag.
    dragMode = 4;
    dragNode = node->number;
    dragValue = value;
    dragIndex = r;
    chanScale[r] = 1;
    // The scale applies to the whole range, but offsets go back to 0 just for this node's drawn
    // channels in that range.
    for (int i = 0; i < node->NChannel(); ++i)
      if (node->IsChannelDrawn(view, i) && node->GetChannelRangeIndex(i) == r)
        SetOffset(node->GetChannelOffsetIndex(i), 0);
    ShowRange(node, value);
    UpdateAllViews(db, 0);
    dragMode = 0;
  }
  if (IsMouseButton(msg)) UpdateAllViews(db, 0);
  return 0;
}

int Gredit::PanHandler(HWND window, UINT msg, WPARAM wParam, LPARAM, ChannelNode* tree, int x,
                       int y, int allFrames, ChannelNode* node, int value) {
  if (msg == kTipText) return HandlerTip(wParam, "PanHandler");
  // Needs no range check: PanOffset answers 0 for an unknown index and SetOffset ignores a
  // negative one.
  const int k = node->GetChannelOffsetIndex(value);
  if (msg == WM_LBUTTONDOWN) {
    StartHandleDrag(window, 5, node, value, k, PanOffset(k), x, y);
  } else if (msg == WM_LBUTTONDBLCLK) {
    AutoZoom(tree, 1, node, value, static_cast<int>(wParam), allFrames);
  } else if (msg == WM_RBUTTONDOWN) {
    dragMode = 5;
    dragNode = node->number;
    dragValue = value;
    dragIndex = k;
    // Resets this offset alone and leaves the zoom as it is, unlike the right click on the zoom
    // handle, which resets both.
    SetOffset(k, 0);
    ShowRange(node, value);
    UpdateAllViews(db, 0);
    dragMode = 0;
  }
  if (IsMouseButton(msg)) UpdateAllViews(db, 0);
  return 0;
}
