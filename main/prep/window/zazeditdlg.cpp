// The colour-curve pane of the preprocessor window (template 250): the
// editor view, the enable and show buttons and the histogram buttons.
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/undo.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuitabkit.h"
#include "prep/window/zazedit.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/panels/butt.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN;
constexpr int kGap = 4;

const ToolTipRow kTips[] = {
    {2389, "Enable Y-channel luminance mapping."},
    {2390, "Enable R-channel red mapping."},
    {2391, "Enable G-channel green mapping."},
    {2392, "Enable B-channel blue mapping."},
    {2393, "Enable S-channel saturation mapping."},
    {2397, "Show the Y (luma) channel. Right-click to bring on top."},
    {2398, "Show the R (red) channel. Right-click to bring on top."},
    {2399, "Show the G (green) channel. Right-click to bring on top."},
    {2400, "Show the B (blue) channel. Right-click to bring on top."},
    {2401, "Show the S (saturation) channel. Right-click to bring on top."},
    {2405, "Show the histograms of the original raw image."},
    {2406, "Show the histograms of the final image-preprocessor output."},
    {0, nullptr},
};
ToolTipTable gZazideTips("kurveui_ttips", kTips);

struct AnchorSpec {
  int id, flags;
};
// The array is sized by kZazideAnchors, and InitPane walks that same count, so a control added
// here needs the constant raised with it.
constexpr AnchorSpec kAnchorSpecs[kZazideAnchors] = {
    {2388, 3},   {2389, 5},   {2390, 5},   {2391, 5},    {2392, 5},    {2393, 5},    {2408, 5},    {2405, 0xa5},
    {2406, 0xa5}, {2407, 0xf}, {2397, 0xf}, {2398, 0xf}, {2399, 0xf}, {2400, 0xf}, {2401, 0xf},
};

// Indexed by channel number, so the order has to stay Y, R, G, B, S like the button ids.
const char* const kToggleLabels[] = {"Toggle Y enable", "Toggle R enable", "Toggle G enable", "Toggle B enable",
                                     "Toggle S enable"};

// The histogram buttons and labels give way as the pane narrows.
void ApplyCrowding(HWND dialog) {
  // All rectangles are read before anything is hidden, and each test looks at positions alone, not
  // at whether the neighbour is visible. A control hidden in a narrow pane therefore comes back
  // once there is room. The gap must exceed kGap: with enableS.right at 100, the In button is
  // hidden at left 104 and shown at 105.
  const RECT enableS = DlgItemRect(dialog, kZazideEnableFirst + 4), showY = DlgItemRect(dialog, kZazideShowFirst);
  const RECT in = DlgItemRect(dialog, kZazideHistIn), out = DlgItemRect(dialog, kZazideHistOut);
  const RECT show = DlgItemRect(dialog, kZazideShowLabel), enables = DlgItemRect(dialog, kZazideEnablesLabel);
  ShowItemIf(dialog, kZazideHistIn, in.left > enableS.right + kGap);
  ShowItemIf(dialog, kZazideHistOut, out.right < showY.left - kGap);
  ShowItemIf(dialog, kZazideShowLabel, show.left > out.right + kGap);
  ShowItemIf(dialog, kZazideEnablesLabel, enables.right < in.left - kGap);
}

// The order matters. The pointer goes into the window first because ZazideDlgProc finds the object
// there for each later message, and z->dialog is set before RefreshDialog, which returns at once
// while it is null.
void InitPane(HWND dialog, Zazide* z) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(z));
  AdjustDialogOnOpen(dialog, kZazideDialog);
  z->dialog = dialog;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kZazideDialog, 0, 0, dialog);
  for (int i = 0; i < kZazideAnchors; ++i) {
    z->anchors[i] = DlgAnchor{kAnchorSpecs[i].id, kAnchorSpecs[i].flags, 0, 0, 0, 0, 0, 0, 0};
    CaptureAnchor(&z->anchors[i], dialog);
  }
  z->RefreshDialog();
  z->dialogTips = CreateDialogToolTips(z->scene, kTips, dialog, 0);
  state.End();
  UIEventNotes::Post(kZazideDialog, dialog, 4);
}

}  // namespace

// Gives null before WM_INITDIALOG has stored the pointer and again after WM_NCDESTROY has cleared
// it, so callers must be ready for null on a live window.
Zazide* ZazideOf(HWND dialog) {
  return dialog ? reinterpret_cast<Zazide*>(GetWindowLongPtr(dialog, GWLP_USERDATA)) : nullptr;
}

// Takes the lowest-numbered shown channel, or -1 when none is shown. With showBits 0b10100 the
// result is 2.
void Zazide::PickEditChannel() {
  editChannel = -1;
  for (int k = 0; k < kZazideChannels; ++k)
    if (showBits >> k & 1) {
      editChannel = k;
      return;
    }
}

// The enable buttons mirror the scene's shot, while the show and histogram buttons mirror fields
// of this object. Calling it again after an undo is therefore enough to bring the enables up to
// date.
void Zazide::RefreshDialog() {
  if (!dialog) return;
  const int bits = scene->GetInt(A_SHOT, shot, ShotF::KurveEnables);
  for (int k = 0; k < kZazideChannels; ++k) {
    SetHighlighted(dialog, kZazideEnableFirst + k, (bits >> k & 1) != 0);
    SetHighlighted(dialog, kZazideShowFirst + k, (showBits >> k & 1) != 0);
  }
  SetHighlighted(dialog, kZazideHistIn, histMode == 1);
  SetHighlighted(dialog, kZazideHistOut, histMode == 2);
  RedrawOwner();
}

// Enabling a channel changes the scene and is an undo step. Showing a channel or choosing a
// histogram changes this object alone and leaves no undo step.
void Zazide::DialogCommand(int id, int code) {
  if (id >= kZazideEnableFirst && id < kZazideEnableFirst + kZazideChannels) {
    const int k = id - kZazideEnableFirst;
    const int bits = scene->GetInt(A_SHOT, shot, ShotF::KurveEnables);
    scene->Begin(QM_BEGIN_TAG);
    // The shift binds before the xor: bits 5 with channel 1 gives 5 ^ 2 = 7.
    scene->SetInt(bits ^ 1 << k, A_SHOT, shot, ShotF::KurveEnables);
    scene->Accept(kToggleLabels[k]);
    // bits still holds the value from before the toggle, so this is the case of switching on. The
    // channel is then also shown and made the edit channel; switching off leaves both settings
    // alone.
    if (!(bits >> k & 1)) {
      editChannel = k;
      showBits |= 1 << k;
    }
    if (owner) {
      owner->RefreshPrepSetList();
      owner->RefreshViews(0);
    } else {
      RefreshDialog();
    }
    return;
  }
  if (id >= kZazideShowFirst && id < kZazideShowFirst + kZazideChannels) {
    const int k = id - kZazideShowFirst;
    // A right-click does not hide: it shows the channel and puts it on top even if it was shown
    // already. A plain click toggles.
    if (code == kButtRightClick) {
      showBits |= 1 << k;
      editChannel = k;
    } else if (code == kButtClick) {
      showBits ^= 1 << k;
      if (!(showBits >> k & 1)) {
        // Hiding a channel that isn't being edited keeps the edit channel. Hiding the edited one
        // hands over to the lowest channel still shown, or to -1.
        if (k == editChannel) PickEditChannel();
      } else {
        editChannel = k;
      }
    }
    RefreshDialog();
    return;
  }
  if (id == kZazideHistIn || id == kZazideHistOut) {
    const int m = id == kZazideHistIn ? 1 : 2;
    // The two buttons exclude each other, and pressing the lit one turns histograms off. From mode
    // 1, Out gives 2 and a second Out gives 0.
    histMode = histMode == m ? 0 : m;
    RefreshDialog();
  }
}

INT_PTR ZazideDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled ahead of the lookup below, because the object arrives in lParam here and is not yet
  // stored in the window.
  if (msg == WM_INITDIALOG) {
    InitPane(dialog, reinterpret_cast<Zazide*>(lParam));
    return TRUE;
  }
  Zazide* z = ZazideOf(dialog);
  if (!z) return 0;
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_SIZE:
      // The anchors must move the controls first, since ApplyCrowding decides from their new
      // rectangles.
      ApplyAnchors(z->anchors, kZazideAnchors, dialog);
      ApplyCrowding(dialog);
      RedrawWindow(dialog, nullptr, nullptr, kRedrawNow);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dialog, 1);
      z->DialogCommand(id, HIWORD(wParam));
      UIEventNotes::Post(id, dialog, 2);
      return 0;
    }
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, dialog)) state.End();
      return 0;
    }
    case WMU_PANELREFRESH:
      z->RefreshDialog();
      return 1;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(kZazideDialog, dialog, 5);
      // The object outlives this message: child windows are destroyed after their parent's
      // WM_DESTROY and before its WM_NCDESTROY, and the view inside still uses the object until
      // then.
      if (z->dialogTips) DestroyWindow(z->dialogTips);
      z->dialogTips = nullptr;
      return 0;
    case WM_NCDESTROY:
      // The view inside went first; the object goes with the pane.
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      delete z;
      return 0;
    default: return 0;
  }
}

// Modes 1 and 2 create the pane if there is none, and mode 0 destroys it if there is one; other
// combinations are logged and change nothing. Mode 1 also lays out and shows the pane and its
// gutter here, which mode 2 does not.
void ShowZazide(PrepUI* ui, int mode) {
  static const char* const kModes[] = {"no", "yes, add", "yes, in-place"};
  Analytics::Event(&TheAnalytics, "ShowZazide", "Mode", mode >= 0 && mode <= 2 ? kModes[mode] : "???");
  DebugLog("ShowZazide %d\n", mode);
  if ((mode == 1 || mode == 2) && !ui->zazidePane) {
    auto* z = new Zazide(ui, ui->scene, ui->shot);
    // The view is a control of the template, so its WM_CREATE runs inside CreateDialogParam and
    // has no parameter of ours. It picks up this object instead, and the reset afterwards keeps a
    // later view from taking it too.
    SetCreatingZazide(z);
    HWND pane = CreateDialogParam(AppInstance, kZazideDialog, ui->holder, ZazideDlgProc, reinterpret_cast<LPARAM>(z));
    SetCreatingZazide(nullptr);
    if (!pane) {
      delete z;
      return;
    }
    SetWindowText(pane, "Zazide");
    ui->zazidePane = pane;
    ui->gutter = CreateWindowEx(0, "PrepGutter", "", WS_CHILD, 0, 0, 200, 20, ui->holder, nullptr, AppInstance, ui);
    if (mode == 1) {
      ui->LayoutPanes();
      ShowWindow(pane, SW_SHOW);
      if (ui->gutter) ShowWindow(ui->gutter, SW_SHOW);
    }
    return;
  }
  if (mode == 0 && ui->zazidePane) {
    // The fields are cleared before the windows go, so code reached during destruction finds no
    // pane in ui. The pane's WM_NCDESTROY deletes the Zazide, so it must not be deleted here.
    HWND pane = ui->zazidePane, gutter = ui->gutter;
    ui->zazidePane = nullptr;
    ui->gutter = nullptr;
    DestroyWindow(pane);
    if (gutter) DestroyWindow(gutter);
    ui->LayoutPanes();
  }
}
