// SCROLLBAR and the built-in scroll bars, on GtkScrollbar. Each scroller
// keeps a SCROLLINFO and a value from 0 to 1; user actions become
// WM_HSCROLL / WM_VSCROLL.
#include "platform/controls.h"

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

struct Scroller {
  HWND hwnd;
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 10, 0, 0};
  UINT msg = WM_VSCROLL;
  bool builtin = false;
  double value = 0.0;
  bool enabled = true;
  int updating = 0;
};

const char* kScrollerKey = "qm-scroller";

Scroller* StateOf(GtkWidget* bar) {
  return bar ? static_cast<Scroller*>(g_object_get_data(G_OBJECT(bar), kScrollerKey)) : nullptr;
}

int Pos(const Scroller* s) { return ScrollPosFromValue(s->info, s->value); }

// The knob shows nPage / (nMax - nMin) of the track; the adjustment runs
// over 0..1 with that page, so the value maps onto 0..1 - page.
void Refresh(GtkWidget* bar, Scroller* s) {
  double range = static_cast<double>(s->info.nMax) - s->info.nMin;
  double proportion = range > 0 ? static_cast<double>(s->info.nPage) / range : 1.0;
  if (proportion > 1.0) proportion = 1.0;
  if (proportion < 0.0) proportion = 0.0;
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(bar));
  ++s->updating;
  gtk_adjustment_configure(adj, s->value * (1.0 - proportion), 0.0, 1.0, 0.01, proportion, proportion);
  --s->updating;
  gtk_widget_set_sensitive(bar, s->enabled);
}

void SetPos(Scroller* s, int pos) { s->value = ScrollValueFromPos(s->info, pos); }

void SetInfo(GtkWidget* bar, Scroller* s, const SCROLLINFO* in) {
  if (in->fMask & SIF_PAGE) s->info.nPage = in->nPage;
  if (in->fMask & SIF_RANGE) {
    s->info.nMin = in->nMin;
    s->info.nMax = in->nMax;
  }
  if (in->fMask & SIF_POS) SetPos(s, in->nPos);
  Refresh(bar, s);
}

void GetInfo(Scroller* s, SCROLLINFO* out) {
  if (out->fMask & SIF_PAGE) out->nPage = s->info.nPage;
  if (out->fMask & SIF_POS) out->nPos = Pos(s);
  if (out->fMask & SIF_RANGE) {
    out->nMin = s->info.nMin;
    out->nMax = s->info.nMax;
  }
  if (out->fMask & SIF_TRACKPOS) out->nTrackPos = Pos(s);
}

// Toward the top or left is "up", toward the bottom or right "down", for
// both orientations.
gboolean OnChangeValue(GtkRange* range, GtkScrollType type, gdouble value, gpointer) {
  GtkWidget* bar = GTK_WIDGET(range);
  Scroller* s = StateOf(bar);
  if (!s || s->updating || !IsWindow(s->hwnd)) return TRUE;
  int code;
  switch (type) {
    case GTK_SCROLL_STEP_BACKWARD: case GTK_SCROLL_STEP_UP: case GTK_SCROLL_STEP_LEFT: code = SB_LINEUP; break;
    case GTK_SCROLL_STEP_FORWARD: case GTK_SCROLL_STEP_DOWN: case GTK_SCROLL_STEP_RIGHT: code = SB_LINEDOWN; break;
    case GTK_SCROLL_PAGE_BACKWARD: case GTK_SCROLL_PAGE_UP: case GTK_SCROLL_PAGE_LEFT: code = SB_PAGEUP; break;
    case GTK_SCROLL_PAGE_FORWARD: case GTK_SCROLL_PAGE_DOWN: case GTK_SCROLL_PAGE_RIGHT: code = SB_PAGEDOWN; break;
    case GTK_SCROLL_JUMP: {
      code = SB_THUMBTRACK;
      GtkAdjustment* adj = gtk_range_get_adjustment(range);
      double room = 1.0 - gtk_adjustment_get_page_size(adj);
      double v = room > 0 ? value / room : 0.0;
      s->value = v < 0 ? 0 : v > 1 ? 1 : v;
      Refresh(bar, s);
      break;
    }
    default: return TRUE;
  }
  WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(Pos(s))) << 16) | static_cast<WPARAM>(code);
  if (s->builtin) {
    SendMessage(s->hwnd, s->msg, wParam, 0);
  } else {
    SendMessage(s->hwnd->parent, s->msg, wParam, reinterpret_cast<LPARAM>(s->hwnd));
  }
  return TRUE;  // the window decides the new position
}

GtkWidget* NewScroller(HWND hwnd, bool horizontal, bool builtin) {
  GtkWidget* bar = gtk_scrollbar_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, nullptr);
  Scroller* s = new Scroller;
  s->hwnd = hwnd;
  s->msg = horizontal ? WM_HSCROLL : WM_VSCROLL;
  s->builtin = builtin;
  g_object_set_data_full(G_OBJECT(bar), kScrollerKey, s, [](gpointer p) { delete static_cast<Scroller*>(p); });
  g_signal_connect(bar, "change-value", G_CALLBACK(OnChangeValue), nullptr);
  Refresh(bar, s);
  return bar;
}

GtkWidget* ControlBar(HWND hwnd) { return hwnd ? static_cast<GtkWidget*>(hwnd->userData2) : nullptr; }

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  GtkWidget* bar = ControlBar(hwnd);
  Scroller* s = StateOf(bar);
  switch (msg) {
    case WM_CREATE: {
      if (!hwnd->nsView) return 0;
      RECT c = ClientFrame(hwnd);
      bool horizontal = c.right - c.left > c.bottom - c.top;
      bar = NewScroller(hwnd, horizontal, false);
      hwnd->userData2 = bar;
      hwnd->hScroll = bar;
      AttachNative(hwnd, bar);
      return 0;
    }
    case WM_DESTROY:
      hwnd->hScroll = nullptr;
      return 0;
    case WM_PAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      if (bar) SetViewFrame(bar, ClientFrame(hwnd));
      return 0;
  }
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case SBM_SETPOS: {
      int previous = Pos(s);
      SetPos(s, static_cast<int>(wParam));
      Refresh(bar, s);
      return previous == static_cast<int>(wParam) ? 0 : previous;
    }
    case SBM_GETPOS:
      return Pos(s);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int previous = Pos(s);
      s->info.nMin = static_cast<int>(wParam);
      s->info.nMax = static_cast<int>(lParam);
      LRESULT answer = 0;
      if (previous < s->info.nMin || previous > s->info.nMax) {
        SetPos(s, s->info.nMin);
        answer = previous;
      } else {
        SetPos(s, previous);
      }
      Refresh(bar, s);
      return answer;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->info.nMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->info.nMax;
      return 0;
    case SBM_ENABLE_ARROWS:
      s->enabled = wParam == ESB_ENABLE_BOTH;
      Refresh(bar, s);
      return 1;
    case SBM_SETSCROLLINFO:
      if (lParam) SetInfo(bar, s, reinterpret_cast<const SCROLLINFO*>(lParam));
      return Pos(s);
    case SBM_GETSCROLLINFO:
      if (lParam) GetInfo(s, reinterpret_cast<SCROLLINFO*>(lParam));
      return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The frames of the built-in bars: below and right of the client area, in
// the parent's view.
void FrameBars(HWND hwnd) {
  RECT c = hwnd->clientRect;
  if (!(hwnd->style & WS_CHILD)) {
    // A top-level window's bars live in its own view, along its client edges.
    RECT own;
    GetClientRect(hwnd, &own);
    c = own;
  }
  if (hwnd->hScroll) SetViewFrame(hwnd->hScroll, RECT{c.left, c.bottom, c.right, c.bottom + 15});
  if (hwnd->vScroll) SetViewFrame(hwnd->vScroll, RECT{c.right, c.top, c.right + 15, c.bottom});
}

GtkWidget* BarsHost(HWND hwnd) {
  if ((hwnd->style & WS_CHILD) && hwnd->parent) return hwnd->parent->nsView;
  return hwnd->nsView;
}

}  // namespace

int ScrollPosFromValue(const SCROLLINFO& info, double value) {
  double span = static_cast<double>(info.nMax) - info.nMin - static_cast<double>(info.nPage);
  if (span <= 0) return info.nMin;
  return info.nMin + static_cast<int>(span * value);
}

double ScrollValueFromPos(const SCROLLINFO& info, int pos) {
  double span = static_cast<double>(info.nMax) - info.nMin - static_cast<double>(info.nPage);
  if (span <= 0) return 0.0;
  double v = (pos - info.nMin) / span;
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

void RegisterScrollBarClass() { RegisterControlClass("SCROLLBAR", CS_DBLCLKS, ScrollBarProc, nullptr); }

void CreateBuiltinScrollBars(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return;
  GtkWidget* host = BarsHost(hwnd);
  bool horz = bar == SB_HORZ || bar == SB_BOTH, vert = bar == SB_VERT || bar == SB_BOTH;
  for (int k = 0; k < 2; ++k) {
    bool wanted = k == 0 ? horz : vert;
    GtkWidget*& slot = k == 0 ? hwnd->hScroll : hwnd->vScroll;
    if (!wanted) continue;
    if (show && !slot && host) {
      slot = NewScroller(hwnd, k == 0, true);
      g_object_ref_sink(slot);
      AddSubview(host, slot, RECT{0, 0, 0, 0});
      gtk_widget_show(slot);
    } else if (!show && slot && StateOf(slot) && StateOf(slot)->builtin) {
      RemoveFromSuperview(slot);
      g_object_unref(slot);
      slot = nullptr;
    }
  }
  FrameBars(hwnd);
}

void ReframeBuiltinScrollBars(HWND hwnd) {
  if (IsWindow(hwnd)) FrameBars(hwnd);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return TRUE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
  if (!bits) return TRUE;
  DWORD style = show ? (hwnd->style | bits) : (hwnd->style & ~bits);
  if (style != hwnd->style) {
    hwnd->style = style;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x37);
    CreateBuiltinScrollBars(hwnd, bar, show);
  }
  return TRUE;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!IsWindow(hwnd) || !info) return FALSE;
  if (bar == SB_CTL) return static_cast<BYTE>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (bar == SB_HORZ || bar == SB_VERT) {
    if (Scroller* s = StateOf(bar == SB_HORZ ? hwnd->hScroll : hwnd->vScroll)) GetInfo(s, info);
  }
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!IsWindow(hwnd) || !info) return 0;
  if (bar == SB_CTL) {
    return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
  }
  int range = info->nMax - info->nMin;
  bool scrollable = static_cast<int>(info->nPage) < range;
  if (!(info->fMask & SIF_DISABLENOSCROLL)) {
    ShowScrollBar(hwnd, bar, scrollable);
  } else {
    for (GtkWidget* b : {hwnd->hScroll, hwnd->vScroll}) {
      bool mine = (b == hwnd->hScroll && (bar == SB_HORZ || bar == SB_BOTH)) ||
                  (b == hwnd->vScroll && (bar == SB_VERT || bar == SB_BOTH));
      if (Scroller* s = mine ? StateOf(b) : nullptr) {
        s->enabled = scrollable;
        Refresh(b, s);
      }
    }
  }
  if (bar == SB_HORZ || bar == SB_VERT) {
    GtkWidget* b = bar == SB_HORZ ? hwnd->hScroll : hwnd->vScroll;
    if (Scroller* s = StateOf(b)) SetInfo(b, s, info);
  }
  return 0;
}
