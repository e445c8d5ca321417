// The "Hierarchy" control panel (template 229, panel 15 of the carrier):
// the Hierarchy View in its compact form, sized to the panel.
#include <algorithm>

#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "tracker/hierview.h"
#include "ui/carrier.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

// Answers the panel's window messages. Set-up keeps the scene pointer in the dialog's user data
// and enters the window in the scene's panel table; destruction reads both back to tell the
// carrier. In between, a resize stretches the view over the client area, and the background and
// control colours follow the preferences. The scene pointer may be null and is tested before it is
// used.
const HierViewHooks& TheHierViewHooks();

namespace {

constexpr int kHierPanel = 15;
constexpr int kUiBackground = 88, kUiText = 89;

QilI* PanelScene(HWND dlg) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

void FitView(HWND dlg) {
  HWND view = GetDlgItem(dlg, IDC_HIER_HIERVIEW);
  if (!view) return;
  RECT panel, rc;
  GetClientRect(dlg, &panel);
  GetWindowRect(view, &rc);
  POINT topLeft{rc.left, rc.top};
  // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
  // client coordinates.
  ScreenToClient(dlg, &topLeft);
  // The view keeps a height of at least 48: with its top at 30, a panel 200 high gives a bottom of
  // 196, but one 50 high gives 78, past the panel's edge.
  int bottom = std::max(panel.bottom - 4, static_cast<int>(topLeft.y) + 48);
  MoveWindow(view, topLeft.x, topLeft.y, panel.right - topLeft.x, bottom - topLeft.y, TRUE);
}

}  // namespace

INT_PTR HierPanelDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* scene = reinterpret_cast<QilI*>(lParam);
      SetWindowLongPtr(dlg, GWLP_USERDATA, static_cast<intptr_t>(lParam));
      if (scene) scene->panelWindows[kHierPanel] = dlg;
      if (HierView* view = HierViewOf(GetDlgItem(dlg, IDC_HIER_HIERVIEW))) view->compact = 1;
      if (TheHierViewHooks().adjustDialog) TheHierViewHooks().adjustDialog(dlg, IDD_HIERVIEW_PANEL);
      UIEventNotes::Post(IDD_HIERVIEW_PANEL, dlg, 4);
      return 1;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) FitView(dlg);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetPrefBrush(kUiBackground));
      // A non-zero answer tells Windows that the background is done, so it does not erase it
      // again.
      return 1;
    }
    case WMU_PANELREFRESH:
      RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 1;
    case WM_DESTROY: {
      UIEventNotes::Post(IDD_HIERVIEW_PANEL, dlg, 5);
      QilI* scene = PanelScene(dlg);
      // The carrier hears of it only while the table still names this window, so the end of a
      // window that has lost the slot does not disturb the one now in it.
      if (scene && scene->panelWindows[kHierPanel] == dlg) CarrierPanelDestroyed(scene, kHierPanel, dlg, nullptr);
      return 0;
    }
    default:
      if (msg >= 307 && msg <= 312) {  // the control-colour messages
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The fixed colours serve while no preferences object exists.
        COLORREF text = TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, kUiText) : 0xe8e8e8;
        COLORREF back = TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, kUiBackground) : 0x303030;
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        // For these messages the dialog procedure's own return value is the brush that Windows
        // paints the control's background with.
        return reinterpret_cast<INT_PTR>(GetPrefBrush(kUiBackground));
      }
      return 0;
  }
}
