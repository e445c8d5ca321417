#include "ui/carrier.h"

#include <strings.h>

#include <cstring>
#include <iterator>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/master.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/panelnames.h"
#include "ui/uieventnotes.h"
#include "prefs/wfpstore.h"
#include "ui/vucache.h"

namespace {

// Each panel's dialog template, by panel number (0: no panel).
constexpr int kPanelTemplates[kPanelCount] = {105, 0, 106, 108, 109, 110, 132, 134,
                                              137, 141, 158, 210, 217, 218, 227, 229};
static_assert(std::size(kControlPanelNames) == kPanelCount);
constexpr int kWideTrackerTemplate = 184;
constexpr int kUIBackgroundColour = 88;
constexpr DWORD kFloatingStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr int kMinSecondaryHeight = 48;

DLGPROC gPanelProcs[kPanelCount] = {};
CarrierHooks gHooks;

void LayoutMain(QilI* qi) {
  if (gHooks.layoutMainWindow) gHooks.layoutMainWindow(qi, nullptr);
}

void RoomTabs(QilI* qi) {
  if (gHooks.updateRoomTabs) gHooks.updateRoomTabs(qi);
}

QilI* SceneOf(HWND carrier) { return reinterpret_cast<QilI*>(GetWindowLongPtr(carrier, GWLP_USERDATA)); }

bool IsDocked(HWND carrier) { return (GetWindowLongPtr(carrier, GWL_STYLE) & WS_CHILD) != 0; }

// The carrier holding an open panel, null for a closed one.
HWND CarrierOf(QilI* qi, int index) {
  HWND panel = qi->panelWindows[index];
  if (!panel || !IsWindow(panel)) return nullptr;
  return GetParent(panel);
}

HWND Primary(HWND carrier) { return GetWindow(carrier, GW_CHILD); }
HWND Secondary(HWND carrier) {
  HWND primary = Primary(carrier);
  return primary ? GetWindow(primary, GW_HWNDNEXT) : nullptr;
}

SIZE SizeOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// How far a docked carrier shows its panels scrolled up: a secondary panel
// below a tall primary can reach past the window's bottom, and a control
// the keyboard moves to there is scrolled into view (WM_SHOWFOCUSED).
const char kScrollProp[] = "qm-carrier-scroll";
constexpr int kRevealMargin = 4;

int ScrollOf(HWND carrier) {
  return static_cast<int>(reinterpret_cast<intptr_t>(GetProp(carrier, kScrollProp)));
}

void SetScroll(HWND carrier, int scroll) {
  SetProp(carrier, kScrollProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(scroll)));
}

// The bottom of a panel's lowest shown child, in its client coordinates.
int ContentBottom(HWND panel) {
  int bottom = 0;
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    if (r.bottom > bottom) bottom = r.bottom;
  }
  return bottom;
}

// The floating frame around a client area of that size.
SIZE FrameAround(int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, kFloatingStyle, FALSE);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The carrier's position in its parent's client coordinates (the screen
// for a floating one), so it can be resized where it stands.
POINT PositionOf(HWND carrier) {
  RECT r;
  GetWindowRect(carrier, &r);
  POINT pt{r.left, r.top};
  if (IsDocked(carrier)) MapWindowPoints(nullptr, GetParent(carrier), &pt, 1);
  return pt;
}

void RepaintContent(QilI* qi) {
  if (qi->contentWindow) RedrawWindow(qi->contentWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void MakeCurrent(QilI* qi, int index, HWND panel) {
  qi->currentPanel = index;
  qi->currentPanelWindow = panel;
  qi->DropCamMouseTool();
  SendMessage(panel, WMU_PANELACTIVATE, 0, 0);
}

bool SecondPanelsOn() { return PrefInt(PrefId::SecondPan) != 0; }

HWND CreatePanel(QilI* qi, int index, HWND carrier) {
  const int templateId = CarrierPanelTemplate(index);
  DLGPROC proc = CarrierPanelProc(index);
  if (!templateId || !proc) return nullptr;
  HWND panel = CreateDialogParam(AppInstance, templateId, carrier, proc, reinterpret_cast<LPARAM>(qi));
  // The slot is what the next room's opening closes: a panel that forgot to
  // fill it stayed behind the next one, its controls still Tab stops.
  if (panel && IsWindow(panel)) qi->panelWindows[index] = panel;
  return panel;
}

// Where a new floating carrier goes: the stored placement when it is a
// proper rectangle, else the panel's floating position.
POINT FloatingPosition(QilI* qi, const VuState& state, int index) {
  RECT placement{1, 0, 0, 0};
  if (state.GetPlacement(&placement) && placement.left < placement.right)
    return POINT{placement.left, placement.top};
  POINT pt = qi->floatPositions[index];
  if (pt.x == 0 && pt.y == 0) pt = POINT{100, 100};
  return pt;
}

// The owner of a floating carrier: the last camera view made with a view
// number of 4 or more, else the main window.
HWND FloatingOwner(QilI* qi) {
  HWND owner = qi->mainWindow;
  if (!gHooks.findCamViews) return owner;
  Tab<CamViewRef> views;
  gHooks.findCamViews(qi, &views);
  for (int k = 0; k < views.Count(); ++k)
    if (views[k].late) owner = views[k].window;
  return owner;
}

// The view-state instance of a new floating carrier: the first of -1, -2,
// ... that no open carrier holds, so that carriers of the many-floating
// mode each keep a placement of their own.
int FreeCarrierInstance() {
  WFPreset* holder = VuHolder(WFSRC_SCENE, 1);
  for (int instance = -1;; --instance) {
    const int at = VuCache::FindWindowKindState(holder, kCarrierWindowKind, instance, nullptr);
    if (at < 0) return instance;
    VuState held;
    held.Attach(holder->Child(at));
    HWND window = nullptr;
    held.GetHwnd(&window);
    if (!window || !IsWindow(window)) return instance;
  }
}

HWND CreateFloatingCarrier(QilI* qi, VuState* state, int index, int secondary) {
  const int instance = FreeCarrierInstance();
  VuCache::OpenWindowState(&TheVuCache, state, kCarrierWindowKind, instance, 1, nullptr);
  state->SetInt("PrimaryPanel", index);
  state->SetInt("SecondaryPanel", secondary);
  const POINT pos = FloatingPosition(qi, *state, index);
  HWND carrier = CreateWindowEx(0, "Carrier", "Carrier", kFloatingStyle, pos.x, pos.y, 200, 200,
                                FloatingOwner(qi), nullptr, AppInstance, qi);
  if (!carrier) return nullptr;
  VuCache::OpenWindowState(&TheVuCache, state, kCarrierWindowKind, instance, 1, carrier);
  SetWindowLevelFloating(carrier);
  return carrier;
}

// Step one: a panel reopened on its own leaves its carrier (the carrier goes
// with it when it was its primary panel); otherwise the floating carriers go.
void CloseForReopen(QilI* qi, int index, bool alone) {
  if (alone) {
    HWND carrier = CarrierOf(qi, index);
    if (!carrier) return;
    HWND panel = qi->panelWindows[index];
    if (Primary(carrier) == panel) {
      DestroyWindow(carrier);
    } else {
      DestroyWindow(panel);
      CarrierFit(carrier, 1);
    }
    return;
  }
  for (int k = 0; k < kPanelCount; ++k) {
    HWND carrier = CarrierOf(qi, k);
    if (carrier && !IsDocked(carrier)) DestroyWindow(carrier);
  }
}

// Step two: the panels of the docked carrier go; the carrier is kept in
// the docked mode (made when there is none) and destroyed in the others.
HWND DockedCarrier(QilI* qi, int mode) {
  HWND docked = nullptr;
  for (int k = 0; k < kPanelCount; ++k) {
    HWND carrier = CarrierOf(qi, k);
    if (carrier && IsDocked(carrier)) {
      docked = carrier;
      DestroyWindow(qi->panelWindows[k]);
    }
  }
  // Any other panel the docked carrier still holds is an earlier room's: it
  // goes too.
  for (HWND c = docked ? GetWindow(docked, GW_CHILD) : nullptr; c;) {
    HWND next = GetWindow(c, GW_HWNDNEXT);
    char name[16] = "";
    GetClassName(c, name, sizeof name);
    if (std::strcmp(name, "DIALOG") == 0) DestroyWindow(c);
    c = next;
  }
  if (docked && mode != 0) {
    DestroyWindow(docked);
    return nullptr;
  }
  if (!docked && mode == 0)
    docked = CreateWindowEx(0, "Carrier", "Carrier", WS_CHILD, 100, 100, 200, 200, qi->mainWindow, nullptr,
                            AppInstance, qi);
  return docked;
}

// Adds the secondary panel below the primary one.
void AddSecondary(QilI* qi, HWND carrier, HWND primary, int secondary) {
  HWND panel = CreatePanel(qi, secondary, carrier);
  if (!panel) return;
  SetScroll(carrier, 0);
  MoveWindow(primary, 0, 0, SizeOf(primary).cx, SizeOf(primary).cy, TRUE);
  const SIZE p = SizeOf(primary), s = SizeOf(panel);
  if (IsDocked(carrier)) {
    RECT client;
    GetClientRect(carrier, &client);
    const int height = client.bottom - p.cy;
    MoveWindow(panel, 0, p.cy, s.cx, height < kMinSecondaryHeight ? kMinSecondaryHeight : height, TRUE);
  } else {
    MoveWindow(panel, 0, p.cy, s.cx, s.cy, TRUE);
    const SIZE frame = FrameAround(p.cx > s.cx ? p.cx : s.cx, p.cy + s.cy);
    const POINT at = PositionOf(carrier);
    MoveWindow(carrier, at.x, at.y, frame.cx, frame.cy, TRUE);
  }
  ShowWindow(panel, SW_SHOW);
}

// WM_ACTIVATE of a floating carrier clicked in FLOAT_MANY: its panel, found
// by the carrier's title, becomes the current one.
void ActivateByClick(HWND carrier, QilI* qi) {
  char title[256] = {};
  GetWindowText(carrier, title, sizeof title);
  if (char* star = strchr(title, '*')) *star = 0;
  for (int k = 0; k < kPanelCount; ++k) {
    if (AsciiCaseCompare(title, kControlPanelNames[k]) != 0) continue;
    MakeCurrent(qi, k, Primary(carrier));
    RoomTabs(qi);
    break;
  }
  UpdateAllViews(qi, 0);
}

void CloseCarrier(HWND carrier, QilI* qi) {
  if (qi->playState == 1) {
    qi->playState = 2;
    return;
  }
  switch (qi->floatPanel) {
    case 0:
      SendMessage(Primary(carrier), WM_CLOSE, 0, 0);
      DestroyWindow(carrier);
      RoomTabs(qi);
      break;
    case 1:
      PostMessage(qi->mainWindow, WM_COMMAND, IDM_NO_FLOATING_PANELS, 0);
      break;
    default:
      DestroyWindow(carrier);
      CarrierPickCurrent(qi);
      RoomTabs(qi);
      break;
  }
}

void LayOutSecondary(HWND carrier, int width, int height) {
  HWND primary = Primary(carrier), secondary = Secondary(carrier);
  if (!secondary) return;
  const int scroll = ScrollOf(carrier);
  const SIZE p = SizeOf(primary);
  if (scroll > 0) MoveWindow(primary, 0, -scroll, p.cx, p.cy, TRUE);
  const int top = p.cy - scroll;
  int rest = height - top;
  if (rest < kMinSecondaryHeight) rest = kMinSecondaryHeight;
  // Scrolled, the panel shows all it holds.
  if (scroll > 0 && rest < ContentBottom(secondary)) rest = ContentBottom(secondary);
  MoveWindow(secondary, 0, top, width, rest, TRUE);
}

// WM_SHOWFOCUSED of a docked carrier: `r`, in the carrier's client
// coordinates, lies below or above what it shows.
LRESULT ScrollToShow(HWND carrier, const RECT* r) {
  if (!r || !IsDocked(carrier) || !Secondary(carrier)) return 0;
  RECT client;
  GetClientRect(carrier, &client);
  int scroll = ScrollOf(carrier);
  if (r->bottom > client.bottom) {
    scroll += r->bottom - client.bottom + kRevealMargin;
  } else if (r->top < client.top) {
    scroll -= client.top - r->top + kRevealMargin;
    if (scroll < 0) scroll = 0;
  } else {
    return 0;
  }
  HWND primary = Primary(carrier);
  if (scroll == 0) MoveWindow(primary, 0, 0, SizeOf(primary).cx, SizeOf(primary).cy, TRUE);
  SetScroll(carrier, scroll);
  LayOutSecondary(carrier, client.right, client.bottom);
  return 1;
}

void EraseCarrier(HWND carrier, HDC dc) {
  RECT client;
  GetClientRect(carrier, &client);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(kUIBackgroundColour)));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}

}  // namespace

const char* CarrierPanelName(int index) {
  return index >= 0 && index < kPanelCount ? kControlPanelNames[index] : nullptr;
}

int CarrierPanelTemplate(int index) {
  if (index < 0 || index >= kPanelCount) return 0;
  if (index == 0 && PrefInt(PrefId::WideTrkVu)) return kWideTrackerTemplate;
  return kPanelTemplates[index];
}

void SetCarrierPanelProc(int index, DLGPROC proc) {
  if (index >= 0 && index < kPanelCount) gPanelProcs[index] = proc;
}

DLGPROC CarrierPanelProc(int index) { return index >= 0 && index < kPanelCount ? gPanelProcs[index] : nullptr; }

void InstallCarrierHooks(const CarrierHooks& hooks) { gHooks = hooks; }

void RegisterCarrier() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CarrierWndProc;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = "Carrier";
  RegisterClass(&wc);
}

LRESULT CarrierWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
    return 0;
  }
  QilI* qi = SceneOf(hwnd);
  if (!qi) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, hwnd);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_SIZE:
      LayOutSecondary(hwnd, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_SHOWFOCUSED:
      return ScrollToShow(hwnd, reinterpret_cast<const RECT*>(lParam));
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE && (GetCurrentButtonState() & 1) && qi->floatPanel == FLOAT_MANY)
        ActivateByClick(hwnd, qi);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 1;
    }
    case WM_ERASEBKGND:
      EraseCarrier(hwnd, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CLOSE:
      CloseCarrier(hwnd, qi);
      return 0;
    case WM_SIZING: {
      // The carrier always fits its panels: the user cannot resize it.
      GetWindowRect(hwnd, reinterpret_cast<RECT*>(lParam));
      return 1;
    }
    case WM_INITMENU:
      return SendMessage(qi->mainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(qi->mainWindow)), lParam);
    case WM_MOUSEWHEEL:
      return SendMessage(qi->mainWindow, msg, wParam, lParam);
    case kMsgSaveWindowState: {
      VuState state;
      VuCache::SaveWindowState(&TheVuCache, &state, hwnd);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void CarrierFit(HWND carrier, int resize) {
  HWND primary = Primary(carrier);
  if (!primary) return;
  const SIZE p = SizeOf(primary);
  SetScroll(carrier, 0);
  MoveWindow(primary, 0, 0, p.cx, p.cy, TRUE);
  if (!resize) return;
  const SIZE frame = FrameAround(p.cx, p.cy);
  const POINT at = PositionOf(carrier);
  MoveWindow(carrier, at.x, at.y, frame.cx, frame.cy, TRUE);
}

void CarrierOpenPanel(QilI* qi, int index, int secondary) {
  if (index < 0) {
    CarrierClosePanel(qi);
    return;
  }
  if (index >= kPanelCount) return;
  const bool toggle = secondary == kCarrierToggleFloat;
  const int mode = qi->floatPanel;
  CloseForReopen(qi, index, mode == FLOAT_MANY || toggle);

  VuState state;  // its change is accepted as one when it goes
  HWND carrier = nullptr;
  if (!toggle || mode == FLOAT_MANY) carrier = DockedCarrier(qi, mode);
  if (!carrier) carrier = CreateFloatingCarrier(qi, &state, index, secondary);
  if (!carrier) return;

  if (!toggle) {
    qi->DropCamMouseTool();
    VuState again;
    if (VuCache::UpdateWindowState(nullptr, &again, carrier)) {
      again.SetInt("PrimaryPanel", index);
      again.SetInt("SecondaryPanel", secondary);
    }
    qi->currentPanel = index;
  }
  HWND panel = CreatePanel(qi, index, carrier);
  if (!toggle) qi->currentPanelWindow = panel;

  if (panel) {
    SetWindowText(carrier, kControlPanelNames[index]);
    CarrierFit(carrier, mode != 0 || toggle);
    if (secondary >= 0 && secondary < kPanelCount && secondary != index && mode != FLOAT_MANY && SecondPanelsOn())
      AddSecondary(qi, carrier, panel, secondary);
    ShowWindow(carrier, SW_SHOW);
    ShowWindow(panel, SW_SHOW);
  } else {
    DestroyWindow(carrier);
  }

  SetCurrentFrame(qi, qi->currentFrame);
  LayoutMain(qi);
  RepaintContent(qi);
  RoomTabs(qi);
}

void CarrierClosePanel(QilI* qi) {
  qi->currentPanel = -1;
  qi->currentPanelWindow = nullptr;
  for (int k = 0; k < kPanelCount; ++k)
    if (HWND carrier = CarrierOf(qi, k)) DestroyWindow(carrier);
  LayoutMain(qi);
  RoomTabs(qi);
  RepaintContent(qi);
}

void CarrierSetFloatMode(QilI* qi, int mode) {
  if (mode != FLOAT_MANY)
    for (int k = 0; k < kPanelCount; ++k)
      if (HWND carrier = CarrierOf(qi, k)) DestroyWindow(carrier);
  qi->floatPanel = mode;
  CarrierOpenPanel(qi, qi->currentPanel, -1);
  LayoutMain(qi);
  RepaintContent(qi);
}

void CarrierShowPanel(QilI* qi, int index) {
  if (qi->floatPanel == FLOAT_MANY) {
    HWND carrier = index >= 0 && index < kPanelCount ? CarrierOf(qi, index) : nullptr;
    if (carrier) {
      DestroyWindow(carrier);
      CarrierPickCurrent(qi);
    } else {
      CarrierOpenPanel(qi, index, -1);
    }
  } else if (gHooks.changeRoomForPanel) {
    gHooks.changeRoomForPanel(qi, index);
  }
  RoomTabs(qi);
}

void CarrierPickCurrent(QilI* qi) {
  QM_ASSERT(qi->floatPanel == FLOAT_MANY);
  const int current = qi->currentPanel;
  if (current >= 0 && current < kPanelCount && qi->panelWindows[current]) return;
  for (int k = 0; k < kPanelCount; ++k) {
    if (qi->panelWindows[k]) {
      MakeCurrent(qi, k, qi->panelWindows[k]);
      return;
    }
  }
}

void CarrierPanelDestroyed(QilI* qi, int index, HWND panel, HWND* tips) {
  if (HWND top = GetParent(panel); top && !(GetWindowLong(top, GWL_STYLE) & WS_CHILD)) {
    RECT rc{};
    GetWindowRect(top, &rc);
    qi->floatPositions[index] = POINT{rc.left, rc.top};
  }
  if (tips && *tips) DestroyWindow(*tips);
  if (tips) *tips = nullptr;
  if (qi->panelWindows[index] == panel) qi->panelWindows[index] = nullptr;
  if (qi->currentPanelWindow == panel) qi->currentPanelWindow = nullptr;
}
