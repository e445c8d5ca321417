// The preprocessor's outer window (the holder): its window classes, the
// stacking of the controls pane, the gutter and the curve pane, its minimum
// size, and the gutter that splits the height between the panes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "image/fetchspec.h"
#include "prep/window/prepui.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kUIBackground = 88, kUIText = 89, kGutterColour = 391;
// The gutter's handlers take a drag as running while gutterDrag equals this value; ending a drag
// stores 0.
constexpr int kGutterDragging = 111;
constexpr int kGutterSlack = 3;  // pixels the pointer may move before a drag starts
// The horizontal centres of these two controls give the ends of the line painted in the gutter.
constexpr int kFirstButton = 1055, kLastButton = 1064;

// The PrepUI stored in the window's user data. It is null until that pointer is set, so messages
// that arrive early must be handled without it.
PrepUI* UIOf(HWND window) { return window ? reinterpret_cast<PrepUI*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr; }

// A null window gives 0 by 0, because the rectangle starts zeroed. PaneMinimum relies on that when
// a pane lacks its inner control.
SIZE ClientSize(HWND window) {
  RECT r{0, 0, 0, 0};
  if (window) GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// What a pane needs around its inner control beside that control's least size.
SIZE PaneMinimum(HWND pane, HWND inner) {
  // The difference between pane and inner control is the space the pane's other controls take. A
  // pane 400 high around a control 300 high needs 100 + kPrepMinPane.
  const SIZE p = ClientSize(pane), c = ClientSize(inner);
  return SIZE{p.cx - c.cx + kPrepMinPane, p.cy - c.cy + kPrepMinPane};
}

// RDW_UPDATENOW paints before the call returns, so the panes keep up with a gutter drag. The null
// test matters because RedrawWindow takes a null handle to mean the desktop.
void Redraw(HWND window) {
  if (window) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A stored placement when it has width; else the template's size (half
// again as tall with the curve pane) centred on the main window and kept
// inside it.
void Place(PrepUI* ui, HWND dlg, const RECT* stored) {
  RECT r;
  // Only the width decides whether the stored placement is used; when it is, the sizing and
  // centring below are skipped.
  if (stored && stored->right > stored->left) {
    r = *stored;
  } else {
    GetWindowRect(dlg, &r);
    // This needs the curve pane to exist already: a template 600 high becomes 900.
    if (ui->zazidePane) r.bottom += (r.bottom - r.top) / 2;
    RECT main;
    HWND mainWindow = ui->scene && ui->scene->mainWindow ? ui->scene->mainWindow : MainWindow;
    if (mainWindow && GetWindowRect(mainWindow, &main)) {
      const int w = r.right - r.left, h = r.bottom - r.top;
      const int cx = (main.left + main.right) / 2, cy = (main.top + main.bottom) / 2;
      // With the main window from 100 to 1100 and w = 400, the centre is 600 and the dialog spans
      // 400 to 800. With w = 1400 the left edge stops at 100 and the right at 1100, so a dialog
      // that is too wide is narrowed, not pushed outside.
      r.left = std::max<int>(main.left, cx - w / 2);
      r.right = std::min<int>(main.right, r.left + w);
      r.top = std::max<int>(main.top, cy - h / 2);
      r.bottom = std::min<int>(main.bottom, r.top + h);
    }
  }
  // A change of size sends WM_SIZE during this call and so runs LayoutPanes, which is why the user
  // data and the panes are set up before Place.
  MoveWindow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

BOOL InitHolder(HWND dlg, PrepUI* ui) {
  // This comes first because the later steps send messages to this dialog, and PrepHolderProc
  // drops them while the pointer is missing.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(ui));
  AdjustDialogOnOpen(dlg, kPrepHolderDialog);
  ui->holder = dlg;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, 40147, 0, 1, dlg);
  // Without preferences the curve pane defaults to shown. The value serves twice: as the starting
  // value and as the fallback for the stored state.
  const int byDefault = TheWFPrefs ? TheWFPrefs->GetInt(kPrefZazideByDefault) : 1;
  int hasZazide = byDefault;
  state.GetInt("hasZazide", &hasZazide, byDefault);
  // The fraction is the controls pane's share of the height left after the gutter, 0.7 if nothing
  // is stored.
  state.GetDouble("gutfrac", &ui->gutterFraction, 0.7);
  RECT place{0, 0, 0, 0};
  const bool placed = state.GetPlacement(&place);
  ui->controls = CreateDialogParam(AppInstance, kPrepControlsDialog, dlg, PrepControlsProc, reinterpret_cast<LPARAM>(ui));
  if (ui->controls) SetWindowText(ui->controls, "prep controls");
  // This must precede Place, which tests zazidePane to choose the default height.
  if (hasZazide) ShowZazide(ui, 2);
  const SIZE client = ClientSize(dlg);
  DebugLog("Actual prep client %dx%d dpi %d\n", static_cast<int>(client.cx), static_cast<int>(client.cy), 0);
  Place(ui, dlg, placed ? &place : nullptr);
  if (ui->controls) ShowWindow(ui->controls, SW_SHOW);
  if (ui->gutter) ShowWindow(ui->gutter, SW_SHOW);
  if (ui->zazidePane) ShowWindow(ui->zazidePane, SW_SHOW);
  // Place brings a layout only if it changes the dialog's size, so the panes are laid out here in
  // any case.
  ui->LayoutPanes();
  ui->UpdateMinimumSize();
  state.End();
  PrepWindowOpen.store(1);
  // Code 4 is posted at the end of opening; WM_DESTROY posts 5 for the same dialog.
  UIEventNotes::Post(kPrepHolderDialog, dlg, 4);
  // TRUE lets the dialog manager set the initial keyboard focus.
  return TRUE;
}

// Writes the values InitHolder reads back, so the two key names must match there. If
// SaveWindowState returns false, nothing is written.
void SaveHolderState(PrepUI* ui, HWND dlg) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dlg)) return;
  state.SetDouble("hasZazide", ui->zazidePane ? 1.0 : 0.0);
  state.SetDouble("gutfrac", ui->gutterFraction);
}

// Asks for the pointer's present position instead of decoding lParam, so the same helper serves
// the gutter's coordinates and the holder's.
POINT PointerIn(HWND window) {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return p;
}

// Clears the drag mark before anything else, so a second call finds no drag and changes nothing.
// With restore set, the fraction saved at the press comes back and the panes return to their old
// places.
void EndGutterDrag(PrepUI* ui, bool restore) {
  const bool dragging = ui->gutterDrag == kGutterDragging;
  ui->gutterDrag = 0;
  if (dragging && restore) {
    ui->gutterFraction = ui->gutterFractionAtDrag;
    ui->LayoutPanes();
  }
}

}  // namespace

void RegisterPrepWindowClasses() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // With CS_DBLCLKS the second press of a double click arrives as WM_LBUTTONDBLCLK. PrepGutterProc
  // has no case for it, so it starts no drag.
  wc.style = CS_DBLCLKS;
  wc.hInstance = AppInstance;
  wc.lpfnWndProc = PrepViewProc;
  HCURSOR sizeAll = FindAppCursor(32646);
  wc.hCursor = sizeAll ? sizeAll : LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "PrepView";
  RegisterClass(&wc);
  // The second class reuses the structure, so the style and instance set above carry over.
  wc.lpfnWndProc = PrepGutterProc;
  // With no class cursor the system puts none in its place; the gutter sets its own in
  // WM_SETCURSOR.
  wc.hCursor = nullptr;
  wc.lpszClassName = "PrepGutter";
  RegisterClass(&wc);
}

LRESULT PrepViewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that come before the window's user data is set get the default handling.
  if (PrepUI* ui = UIOf(window)) return HandlePrepViewMessage(ui, msg, window, wParam, lParam);
  return DefWindowProc(window, msg, wParam, lParam);
}

INT_PTR PrepHolderProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return InitHolder(dlg, reinterpret_cast<PrepUI*>(lParam));
  PrepUI* ui = UIOf(dlg);
  if (!ui) return 0;
  INT_PTR answer = 0;
  // Colour messages are answered before the switch. WM_PAINT is kept out so that it reaches its
  // own case.
  if (msg != WM_PAINT && HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_SIZE:
      DebugLog("\nPrepUI WM_SIZE %dx%d\n", LOWORD(lParam), HIWORD(lParam));
      ui->LayoutPanes();
      return 0;
    case WM_PAINT: {
      // Nothing is drawn here; the pair marks the update region as painted, and the child panes
      // draw themselves.
      PAINTSTRUCT ps;
      BeginPaint(dlg, &ps);
      EndPaint(dlg, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing is passed to the controls pane as its OK command. It is posted, not sent, so this
      // handler returns before the pane acts; returning 1 keeps the default close from running
      // too.
      if (ui->controls) PostMessage(ui->controls, WM_COMMAND, IDOK, 0);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveHolderState(ui, dlg);
      return 0;
    case WMU_PANELREFRESH:
      ui->RefreshPrepSetList();
      ui->RedrawView();
      return 0;
    case WM_DESTROY:
      DebugLog("Closing UIHolder\n");
      VuCache::CloseWindowState(&TheVuCache, dlg);
      UIEventNotes::Post(kPrepHolderDialog, dlg, 5);
      return 0;
  }
  return 0;
}

void PrepUI::LayoutPanes() {
  // WM_SIZE can arrive while InitHolder is still at work and the controls pane does not exist yet.
  if (!holder || !controls) return;
  const SIZE hold = ClientSize(holder);
  const int W = hold.cx, H = hold.cy;
  const bool pane = zazidePane != nullptr;
  DebugLog("HandleWMsize dlg?:%s myHiDPI %d holddpi %d holderW %d holderH %d\n", pane ? "yes" : "no", 0, 0, W, H);
  const SIZE prep = ClientSize(controls);
  DebugLog("    hPrep client rect %dx%d @%d,%d\n", static_cast<int>(prep.cx), static_cast<int>(prep.cy), 0, 0);
  if (pane) {
    // This rectangle serves the log line alone; the two mapped points are its corners, turned from
    // screen to holder coordinates.
    RECT r;
    GetWindowRect(zazidePane, &r);
    MapWindowPoints(nullptr, holder, reinterpret_cast<POINT*>(&r), 2);
    DebugLog("    zazide dialog %dx%d @%d,%d\n", static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
             static_cast<int>(r.left), static_cast<int>(r.top));
  }
  // Without a curve pane the controls pane takes the full height.
  int top = H, bottom = 0;
  if (pane) {
    const int available = H - kPrepGutterHeight;
    // Taking the bottom as the remainder keeps the sum exact after rounding: 601 available at 0.7
    // is 420.7, so the top gets 421 and the bottom 180.
    top = static_cast<int>(std::nearbyint(available * gutterFraction));
    bottom = available - top;
    DebugLog("Initial desPrepHei %d desKurveHei %d total %d\n", top, bottom, top + bottom + kPrepGutterHeight);
    const int topMin = PaneMinimum(controls, view).cy;
    const int bottomMin = PaneMinimum(zazidePane, GetDlgItem(zazidePane, kZazideCurveControl)).cy;
    DebugLog("ViewH %d des %d new %d KurveH %d des %d new %d\n", static_cast<int>(ClientSize(view).cy), top, topMin,
             static_cast<int>(ClientSize(GetDlgItem(zazidePane, kZazideCurveControl)).cy), bottom, bottomMin);
    // The curve pane's limit is applied last and wins if both cannot be met. With 300 available
    // and minimums of 200 and 150, a fraction of 0.7 gives 210 and 90, then 150 and 150. The
    // stored fraction is left alone, so the chosen split returns when the window grows.
    if (top < topMin) top = topMin, bottom = available - topMin;
    if (bottom < bottomMin) bottom = bottomMin, top = available - bottomMin;
    DebugLog("Final desPrepHei %d desKurveHei %d total %d\n", top, bottom, top + bottom + kPrepGutterHeight);
  }
  DebugLog("Moving hPrep to %dx%d   @%d,%d\n", W, top, 0, 0);
  SetWindowPos(controls, nullptr, 0, 0, W, top, SWP_NOZORDER);
  if (pane) {
    if (gutter) SetWindowPos(gutter, nullptr, 0, top, W, kPrepGutterHeight, SWP_NOZORDER);
    DebugLog("Moving hKurveDlg to %dx%d   @%d,%d\n", W, bottom, 0, top + kPrepGutterHeight);
    SetWindowPos(zazidePane, nullptr, 0, top + kPrepGutterHeight, W, bottom, SWP_NOZORDER);
  }
  // The minimum is measured from the panes' present sizes, so it is taken again after they have
  // moved.
  UpdateMinimumSize();
  Redraw(controls);
  Redraw(gutter);
  Redraw(zazidePane);
}

void PrepUI::UpdateMinimumSize() {
  if (!holder || !controls) return;
  SIZE least = PaneMinimum(controls, view);
  if (zazidePane) {
    const SIZE curves = PaneMinimum(zazidePane, GetDlgItem(zazidePane, kZazideCurveControl));
    // The panes are stacked, so the wider one sets the width while the heights add up with the
    // gutter: 400x300 over 500x200 needs 500 by 500 plus the gutter.
    least.cx = std::max(least.cx, curves.cx);
    least.cy += curves.cy + kPrepGutterHeight;
  }
  RECT frame;
  GetWindowRect(holder, &frame);
  const SIZE client = ClientSize(holder);
  // The limit applies to the outer window, so the frame is added to the client size: a window 816
  // wide with a client area of 800 adds 16.
  minWidth = least.cx + (frame.right - frame.left) - client.cx;
  minHeight = least.cy + (frame.bottom - frame.top) - client.cy;
  SetWindowMinSize(holder, minWidth, minHeight);
  DebugLog("Minimum holder size %dx%d\n", minWidth, minHeight);
}

LRESULT PrepGutterProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    // The creator must pass the PrepUI as the creation parameter; this is how the gutter gets its
    // pointer and how the PrepUI learns of its gutter.
    const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    PrepUI* ui = cs ? reinterpret_cast<PrepUI*>(cs->lpCreateParams) : nullptr;
    SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(ui));
    if (ui) ui->gutter = w;
    return 0;
  }
  PrepUI* ui = UIOf(w);
  if (!ui) return DefWindowProc(w, msg, wParam, lParam);
  const bool mouse = msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN;
  // The filter gets the addresses of the message and its parameters, so it may change them, and
  // the switch below uses the changed values. A result of 0 swallows the message.
  if (mouse && TheMouseFilterHook && !TheMouseFilterHook(w, &msg, &wParam, &lParam)) return 0;
  switch (msg) {
    case WM_DESTROY:
      // Clearing the pointer sends any later message to the default handling. The gutter field is
      // cleared only if it still names this window, so a newer gutter is kept.
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      if (ui->gutter == w) ui->gutter = nullptr;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      FillRect(dc, &r, GetPrefBrush(kUIBackground));
      HWND first = ui->controls ? GetDlgItem(ui->controls, kFirstButton) : nullptr;
      HWND last = ui->controls ? GetDlgItem(ui->controls, kLastButton) : nullptr;
      if (first && last && ui->holder) {
        RECT a, b;
        GetWindowRect(first, &a);
        GetWindowRect(last, &b);
        // Only x matters here. It is mapped to the holder, yet fits the gutter's own drawing,
        // because LayoutPanes puts the gutter at the holder's left edge.
        POINT ends[2] = {{(a.left + a.right) / 2, 0}, {(b.left + b.right) / 2, 0}};
        MapWindowPoints(nullptr, ui->holder, ends, 2);
        HGDIOBJ old = SelectObject(dc, GetPrefPen(kGutterColour, 1));
        MoveToEx(dc, ends[0].x, r.bottom / 2, nullptr);
        LineTo(dc, ends[1].x, r.bottom / 2);
        // The earlier pen must be selected again before EndPaint gives the device context back.
        SelectObject(dc, old);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SETCURSOR: {
      HCURSOR c = FindAppCursor(32645);
      SetCursor(c ? c : LoadCursor(nullptr, IDC_ARROW));
      return 1;
    }
    case WM_LBUTTONDOWN:
      if (ui->gutterDrag == kGutterDragging) return 0;
      // The gutter is thin, so without capture the moves would stop as soon as the pointer left
      // it.
      SetCapture(w);
      ui->gutterDrag = kGutterDragging;
      ui->gutterMoved = 0;
      ui->gutterFractionAtDrag = ui->gutterFraction;
      // The press is kept relative to the gutter, so the grabbed point stays under the pointer as
      // the gutter moves.
      ui->gutterPress = PointerIn(w);
      return 0;
    case WM_MOUSEMOVE: {
      if (ui->gutterDrag != kGutterDragging) return 0;
      const POINT p = PointerIn(w);
      // The slack holds until the first real move; after that small steps count, and the gutter
      // can be brought back to where it started.
      if (!ui->gutterMoved && std::abs(p.x - ui->gutterPress.x) <= kGutterSlack &&
          std::abs(p.y - ui->gutterPress.y) <= kGutterSlack)
        return 0;
      ui->gutterMoved = 1;
      const POINT inHolder = PointerIn(ui->holder);
      const int span = ClientSize(ui->holder).cy - kPrepGutterHeight;
      // The pointer's height less the press offset is the gutter's new top: 305 in the holder with
      // a press at 5 gives 300, and over a span of 600 that is 0.5. A span of 0 or less gives 0
      // and avoids the division.
      double f = span > 0 ? static_cast<double>(inHolder.y - ui->gutterPress.y) / span : 0;
      // Capture lets the pointer go above or below the holder, which would put the fraction
      // outside 0 to 1.
      ui->gutterFraction = std::clamp(f, 0.0, 1.0);
      ui->LayoutPanes();
      return 0;
    }
    case WM_LBUTTONUP:
      if (ui->gutterDrag != kGutterDragging) return 0;
      // The mark must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that
      // handler would otherwise take the drag as cancelled and restore the old split.
      ui->gutterDrag = 0;
      ReleaseCapture();
      ui->RefreshViews(0);
      return 0;
    case WM_RBUTTONDOWN:
      // A right click cancels the drag. The capture change that follows finds the drag already
      // ended.
      EndGutterDrag(ui, true);
      ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // Capture lost during a drag, for example to another window, also puts the old split back.
      EndGutterDrag(ui, true);
      return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}
