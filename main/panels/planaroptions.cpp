// The Planar Options panel (planaroptions.h).
#include "panels/planaroptions.h"

#include <vector>

#include "core/base/str.h"
#include "panels/planarpanel.h"
#include "panels/planaroverlay.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/panels/trkpanel.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/carrier.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"

// Runs the panel from its window procedure, which finds the scene in the window's user data. Init
// stores that pointer, dresses the controls and fills them through RefreshPlanarOptionsPanel,
// which later refresh messages call again; messages not handled here go on to
// PlanarPanelSharedMessage. The overlay and tracking mode are shared with the planar panel, so
// Destroyed drops them only when that panel is closed too. PlanarMoreButton opens, floats or
// closes the panel from outside.
bool PlanarOptionsReopen = false;
// Null until something installs it, so PlanarMoreButton tests it before the call.
int (*ThePlanarScriptBarOpener)(QilI* scene, const char* title) = nullptr;

namespace {

constexpr UINT kMsgPanelRefresh = 4013;
// Equal values for different flag sets: the first is tested in a tracker's key flags at a frame,
// the second in a mask vertex's flags, where it must match kMinus in planarmaskedit.cpp.
constexpr int kTrackedAtFrame = 4, kMinus = 4;

// Serves both the window's tooltips and the registered "planaropt" table. The ids repeat the
// control ids in planaroptions.h and must change with them; the zero row ends the list.
const ToolTipRow kTips[] = {
    {2151, "Move planar tracker up in stacking order, on top of other trackers"},
    {2152, "Move planar tracker down in stacking order, behind other trackers"},
    {2160, "Effect of an existing image alpha channel (don't forget \"Keep Alpha\") : not at all; positive: track in "
           "the keyed area; negative: do NOT track in the keyed area"},
    {1277, "Create in-plane mask in front of others"},
    {2149, "In-plane mask's polarity, plus(overlay) or minus(cut out)"},
    {1275, "Delete in-plane mask (or shift-right-click it)"},
    {1278, "Create a fixed pre-built circular in-plane mask for reference. Use with a Known Aspect of 1.0"},
    {1263, "Move in-plane mask up in list, on top of other in-plane masks"},
    {1265, "Move in-plane mask down in list, behind other in-plane masks"},
    {2164, "Difference threshold. 1.0 is black to white Large values permit bigger differences before a pixel is "
           "matted out. A small value requires each pixel to closely approximate the reference."},
    {2165, "Neighborhood coverage. A higher value forces more conformance between each pixel and its neighbors. A "
           "lower value permits singletons and isolated pairs."},
    {2166, "Spreading. Increasing values cause the matte to expand more, to accommodate more motion in the occluding "
           "object from frame to frame."},
    {0, nullptr},
};

struct SpinnerSetup {
  int id;
  double step, defaultValue;
};
const SpinnerSetup kSpinners[] = {
    {kPlanarAutoThresholdSpin, 0.002, 0.12},
    {kPlanarAutoCoverageSpin, 0.002, 0.5},
    {kPlanarAutoSpreadSpin, 0.001, 0.02},
};

// Made in Init and handed by address to CarrierPanelDestroyed; a single handle, so it serves one
// open panel at a time.
HWND gTips = nullptr;

// Null before Init and after Destroyed; the panel procedure ignores messages then.
QilI* SceneOf(HWND panel) { return reinterpret_cast<QilI*>(GetWindowLongPtr(panel, GWLP_USERDATA)); }
Butt* Button(HWND panel, int id) { return ButtOf(GetDlgItem(panel, id)); }

// Enables a control, redrawing it only when its state changes.
void Enable(HWND panel, int id, bool on) {
  HWND c = GetDlgItem(panel, id);
  if (!c || (IsWindowEnabled(c) != FALSE) == on) return;
  EnableWindow(c, on);
  InvalidateRect(c, nullptr, FALSE);
}

bool PlanarPanelOpen(QilI* s) { return s->panelWindows[kPlanarPanelIndex] != nullptr; }

void InstallOverlay(QilI* s) {
  if (PlanarPanelOpen(s)) InstallPlanarOverlay(s, s->panelWindows[kPlanarPanelIndex]);
}

// The icon buttons and the cells of the panels' icon sheet they show.
const struct {
  int id, cell;
} kIconButtons[] = {
    {kPlanarOptStackUp, kIconUp},      {kPlanarOptStackDown, kIconDown}, {kPlanarMaskCreate, kIconCreate},
    {kPlanarMaskCircle, kIconCircle},  {kPlanarMaskDelete, kIconDelete}, {kPlanarMaskUp, kIconUp},
    {kPlanarMaskDown, kIconDown},      {kPlanarMaskPolarity, kIconPlus},
};

void SetUp(HWND panel, QilI* s) {
  for (const auto& b : kIconButtons) GivePanelIcon(panel, b.id, b.cell);
  // Create works as a toggle, and mask editing reads its checked state at a press on nothing.
  if (Butt* create = Button(panel, kPlanarMaskCreate)) create->toggles = 1;
  if (Butt* polarity = Button(panel, kPlanarMaskPolarity)) {
    Butt::ClearChoices(polarity);
    Butt::AddIconChoice(polarity, kIconPlus);
    // The order matters: choice 0 is plus and choice 1 is minus, as MinusPressed and the refresh
    // both assume.
    Butt::AddIconChoice(polarity, kIconMinus);
    polarity->choice = 0;
  }
  for (const SpinnerSetup& k : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(panel, k.id));
    if (!sp) continue;
    sp->kind = kSpinnerDecimal;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = 1;
    sp->step = k.step;
    sp->defaultValue = k.defaultValue;
    sp->decimals = 3;
    SpinnerSetValue(sp, k.defaultValue);
  }
  // The order fixes the indices: Ignore 0, Include 1, Exclude 2.
  for (const char* text : {"Ignore", "Include", "Exclude"})
    SendDlgItemMessage(panel, kPlanarOptAlpha, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  (void)s;
}

void Init(HWND panel, QilI* s) {
  // Comes first, because the steps below may send the panel messages, and its procedure drops them
  // until the scene is stored.
  SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  s->panelWindows[kPlanarOptionsIndex] = panel;
  AdjustDialogOnOpen(panel, kPlanarOptionsTemplate);
  SetUp(panel, s);
  s->trackingMode = 1;
  InstallOverlay(s);
  gTips = CreateDialogToolTips(s, kTips, panel, 1);
  // Runs after SetUp, so the selection's values replace the defaults set there.
  RefreshPlanarOptionsPanel(s, panel);
  UIEventNotes::Post(kPlanarOptionsTemplate, panel, 4);
}

void Destroyed(HWND panel, QilI* s) {
  UIEventNotes::Post(kPlanarOptionsTemplate, panel, 5);
  if (!PlanarPanelOpen(s)) {
    s->ui.createTrkMode = 0;
    s->trackingMode = 0;
    DropPlanarOverlay(s);
  }
  CarrierPanelDestroyed(s, kPlanarOptionsIndex, panel, &gTips);
  if (s->currentPanel == kPlanarOptionsIndex) s->currentPanel = -1;
  // Cleared last, so messages that still reach the window after WM_DESTROY find no scene.
  SetWindowLongPtr(panel, GWLP_USERDATA, 0);
}

}  // namespace

void RefreshPlanarOptionsPanel(QilI* s, HWND panel) {
  s->RefreshSelection();
  const int n = s->SelectedCount();
  bool lockedAll = true;
  // One selected tracker that is not done is enough to unlock the shared controls: done and not
  // done together give false. With nothing selected the value stays true and they are locked.
  for (int i = 0; i < n; ++i) lockedAll &= s->IsDone(s->GetSelected(i)) != 0;
  UpdatePlanarDropdown(s, panel, kPlanarOptAlpha, lockedAll);
  for (int id : {kPlanarAutoThresholdSpin, kPlanarAutoCoverageSpin, kPlanarAutoSpreadSpin})
    UpdateTrackerSpinners(s, panel, id, lockedAll);

  const int one = n == 1 ? s->GetSelected(0) : -1;
  const int single = one >= 0 && s->GetInt(A_TRACKER, one, TrkF::Kind) == 4 ? one : -1;
  const bool blocked = single < 0 || s->IsDone(single);
  Enable(panel, kPlanarOptStackUp, single >= 0);  // a done tracker can still be restacked
  Enable(panel, kPlanarOptStackDown, single >= 0);
  Enable(panel, kPlanarMaskCreate, !blocked);
  Enable(panel, kPlanarMaskCircle, !blocked);

  int owner = -1;
  int mask = s->GetSelectedMask(&owner);
  // The mask buttons need a single planar tracker that is not done, and a selected mask whose
  // tracker has the tracked flag at the current frame. Otherwise -1 disables all four.
  if (blocked || owner < 0 || !(s->GetKeyFlags(owner, s->currentFrame) & kTrackedAtFrame)) mask = -1;
  for (int id : {kPlanarMaskDelete, kPlanarMaskUp, kPlanarMaskDown, kPlanarMaskPolarity})
    Enable(panel, id, mask != -1);
  if (mask != -1 && mask < s->GetCount(A_TRACKER, owner, TrkF::PlanarMaskFlags)) {
    char flags = 0;
    s->Get(DT_CHAR, &flags, 1, A_TRACKER, owner, TrkF::PlanarMaskFlags, mask);
    if (Butt* polarity = Button(panel, kPlanarMaskPolarity)) {
      const int state = (flags & kMinus) ? 1 : 0;
      // Redraws only on a change. Without a usable mask the button keeps its last state, which
      // then decides the polarity of the next mask drawn.
      if (polarity->choice != state) {
        polarity->choice = state;
        InvalidateRect(polarity->window, nullptr, FALSE);
      }
    }
  }

  HWND list = GetDlgItem(panel, kPlanarOptList);
  if (!list) return;
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  Tab<TrackerAccess::PlanarLayerEntry> layers;
  s->ListPlanarLayers(s->activeObject.row, &layers);
  int current = -1;
  for (int i = 0; i < layers.Count(); ++i) {
    const int t = layers[i].tracker;
    Str name;
    s->GetString(&name, A_TRACKER, t, TrkF::Name);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
    // A row is marked only for a single selection; otherwise current stays -1, which makes
    // LB_SETCURSEL clear the highlight.
    if (n == 1 && s->GetInt(A_TRACKER, t, TrkF::Selected)) current = i;
  }
  // This message sends no selection notification to the parent, so a refresh does not come back as
  // a user's choice.
  SendMessage(list, LB_SETCURSEL, current, 0);
}

void RegisterPlanarOptionsTips() {
  // Static, so the table is built on the first call and outlives it.
  static ToolTipTable table("planaropt", kTips);
  SetCarrierPanelProc(kPlanarOptionsIndex, PlanarOptionsPanelProc);
}

INT_PTR PlanarOptionsPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(hwnd, reinterpret_cast<QilI*>(lParam));
    return TRUE;
  }
  QilI* s = SceneOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_DESTROY:
      Destroyed(hwnd, s);
      return FALSE;
    case WM_CLOSE:
      // Closing the panel this way cancels its return with the planar panel. A plain
      // DestroyWindow, as in PlanarMoreButton, leaves the flag alone.
      PlanarOptionsReopen = false;
      DestroyWindow(hwnd);
      return FALSE;
    case WMU_PANELACTIVATE:
      InstallOverlay(s);
      return TRUE;
    case kMsgPanelRefresh:
      RefreshPlanarOptionsPanel(s, hwnd);
      return FALSE;
    default: {
      INT_PTR result = FALSE;
      // Stays FALSE, the dialog's answer for an unhandled message, unless the shared handler sets
      // it.
      PlanarPanelSharedMessage(s, hwnd, msg, wParam, lParam, &result);
      return result;
    }
  }
}

namespace {

// The carrier holding the panel when it floats there as the primary.
HWND OwnFloatingHost(HWND panel) {
  HWND host = GetParent(panel);
  if (!host || (GetWindowLong(host, GWL_STYLE) & WS_CHILD)) return nullptr;
  return GetWindow(host, GW_CHILD) == panel ? host : nullptr;
}

}  // namespace

void PlanarMoreButton(QilI* s, HWND, bool control) {
  if (control) {
    if (ThePlanarScriptBarOpener) ThePlanarScriptBarOpener(s, "Planar Tracking");
    return;
  }
  HWND options = s->panelWindows[kPlanarOptionsIndex];
  // In this mode the button just opens the panel or closes its own carrier; a panel held in
  // another carrier is left as it is, and the reopen flag is not touched.
  if (s->floatPanel == FLOAT_MANY) {
    if (!options) CarrierOpenPanel(s, kPlanarOptionsIndex, -1);
    else if (HWND host = OwnFloatingHost(options)) SendMessage(host, WM_CLOSE, 0, 0);
    return;
  }
  // A panel floating on its own is closed; one sitting in another carrier is taken out, that
  // carrier is refitted, and the panel opens again floating.
  if (options) {
    if (HWND host = OwnFloatingHost(options)) {
      SendMessage(host, WM_CLOSE, 0, 0);
      return;
    }
    // Fetched before DestroyWindow, since a destroyed window has no parent to ask for.
    HWND host = GetParent(options);
    DestroyWindow(options);
    if (host) CarrierFit(host, 1);
  }
  CarrierOpenPanel(s, kPlanarOptionsIndex, kCarrierToggleFloat);
  PlanarOptionsReopen = true;
}
