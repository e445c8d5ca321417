/*
 * Runs the panel that edits the active shot's screen key. OpenGreenScreenDialog creates the
 * window, GreenScreenDlgProc finds the scene in the window's user data and passes buttons to
 * Command and spinners to OnSpinner, and RefreshGreenScreenDialog copies the scene's values back
 * into the controls. Changes to the shot go between Begin and Accept so that they can be undone,
 * while the overlay alpha, mask and eyedropper are view settings outside undo. The state from
 * TheGreenScreenState links the dialog, a spinner drag in progress and PickKeyColor, and is reset
 * when the window is destroyed.
 */
#include "roto/dialogs/grnscrn.h"

#include <cmath>

#include "core/base/globals.h"
#include "image/imgbuffer.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prep/config/configtab.h"
#include "roto/greenkey.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/butt.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// The green-screen auto-tracking configuration: 'c', 'c', 'f', '2'.
constexpr int kGreenScreenConfig = 0x63636632;
constexpr int kWindowKind = 40741;

const ToolTipRow kKeyTips[] = {
    {IDC_GS_SWATCH,
     "An 'average' key color that will match the luma and chroma specifications. You can set it directly, but as "
     "minimum luma and chroma values are computed, the keyer won't look for this value exactly."},
    {IDC_GS_AUTO, "Re-compute the average key color automatically"},
    {IDC_GS_ENABLE, "Enable chroma key testing during auto-tracking"},
    {IDC_GS_RESET, "Reset the entire panel to default settings"},
    {IDC_GS_LUMA, "Minimum brightness (0-1) of key pixels"},
    {IDC_GS_CHROMA, "Minimum color saturation (0-1) of key pixels"},
    {IDC_GS_HUE, "Center hue angle (-180..+180) of key pixels"},
    {IDC_GS_TOLERANCE, "Tolerance +/- degrees from center of key pixels"},
    {IDC_GS_RADIUS, "Radius around potential trackers to test for key color, hpix"},
    {IDC_GS_COVERAGE,
     "Required percentage (0-100%) of pixels within the radius that must not be keyed for a tracker to be OK."},
    {IDC_GS_OVERLAY, "The alpha value for the checkerboard overlay in the camera view, as a percentage 0 to 100."},
    {IDC_GS_MASK, "Show *only* a binary mask for the keying in the camera view."},
    {IDC_GS_EYEDROPPER,
     "Eyedropper mode. When on, click in the camera view to set the key color settings. The nominal color "
     "displayed for those settings will not be the same as the average color in the image!"},
    {0, nullptr},
};
ToolTipTable gKeyTips("grnscrn", kKeyTips);

// The six key spinners: their shot field, range, step and undo name.
struct KeySpinner {
  int id, field;
  double minimum, maximum, step;
  // Name given to Accept when a drag of this spinner ends.
  const char* undo;
};
const KeySpinner kSpinners[] = {
    {IDC_GS_LUMA, ShotF::BgLuma, 0, 1, 0.002, "Greenscreen luma"},
    {IDC_GS_CHROMA, ShotF::BgChroma, 0, 1, 0.002, "Greenscreen chroma"},
    {IDC_GS_HUE, ShotF::BgHue, -180, 180, 0.5, "Greenscreen hue"},
    {IDC_GS_TOLERANCE, ShotF::BgHueTolerance, 0, 90, 0.05, "Greenscreen hue toleranc"},
    {IDC_GS_RADIUS, ShotF::BgRadius, 0, 200, 1, "Greenscreen radius"},
    {IDC_GS_COVERAGE, ShotF::BgCoverage, 0, 100, 0.2, "Greenscreen coverage"},
};

// Null for any other control, including the overlay spinner, whose value belongs to the scene and
// not to a shot field.
const KeySpinner* SpinnerRow(int id) {
  for (const KeySpinner& k : kSpinners)
    if (k.id == id) return &k;
  return nullptr;
}

// Null until InitDialog stores the scene and again after OnDestroy clears it, which is why the
// dialog procedure tests it before use.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// With no valid active shot, or a field that is not a double, the spinner shows 0.
double ShotValue(QilI* scene, int field) {
  const int shot = scene->activeShot;
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT) || scene->GetSafeType(A_SHOT, shot, field) != DT_DBL) return 0;
  return scene->GetDouble(A_SHOT, shot, field);
}

void SetPressed(HWND dialog, int id, bool down) {
  if (Butt* b = ButtOf(GetDlgItem(dialog, id))) {
    // Repaints only on a real change, as every panel refresh comes through here.
    if ((b->checked > 0) == down) return;
    b->checked = down ? 1 : 0;
    InvalidateRect(b->window, nullptr, FALSE);
  }
}

// Opens no undo step itself: both callers call Begin before it and Accept after it.
void AutoKey(QilI* scene) {
  GreenScreenKey key;
  SetupGreenScreenKey(&key, scene, scene->activeShot, 256);
  AutoSetKeyColor(key, scene->currentFrame);
}

void Command(HWND dialog, QilI* scene, int id, int code) {
  GreenScreenRunState& st = TheGreenScreenState();
  const int shot = scene->activeShot;
  switch (id) {
    case IDC_GS_ENABLE:
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(DlgBoxChecked(dialog, id) ? 1 : 0, A_SHOT, shot, ShotF::BgEnable);
      scene->Accept("Green-screen enable");
      break;
    case IDC_GS_SWATCH:
      // Other notifications of the swatch leave the key alone.
      if (code != 0) return;
      scene->Begin(QM_BEGIN_TAG);
      SetKeyFromColor(scene, shot, GetSwatchColor(GetDlgItem(dialog, id)));
      scene->Accept("Set color from swatch");
      break;
    case IDC_GS_AUTO:
      scene->Begin(QM_BEGIN_TAG);
      AutoKey(scene);
      scene->Accept("Autoset hue");
      break;
    case IDC_GS_EYEDROPPER: st.eyedropper = !st.eyedropper; break;
    case IDC_GS_MASK: st.showMask = !st.showMask; break;
    case IDC_GS_RESET:
      scene->Begin(QM_BEGIN_TAG);
      scene->ResetShotGreenScreen(shot);
      scene->Accept("Set greenscreen to defaults");
      // Set after Accept because the overlay alpha is not part of the undoable shot settings.
      scene->greenScreenOverlayAlpha = PrefDouble(PrefId::GscreenOverlayAlpha);
      st.showMask = st.eyedropper = 0;
      break;
    // Unknown controls return here and so skip the view update that every handled command ends
    // with.
    default: return;
  }
  UpdateAllViews(scene, 0);
}

// Drag start opens a hold, each new value replaces the hold's change, the
// drag's end keeps it under the control's name; an abort undoes it.
void OnSpinner(HWND dialog, QilI* scene, WPARAM wParam) {
  const int id = LOWORD(wParam);
  Spinner* spinner = SpinnerOf(GetDlgItem(dialog, id));
  if (!spinner) return;
  GreenScreenRunState& st = TheGreenScreenState();
  if (id == IDC_GS_OVERLAY) {
    // The spinner shows a percentage and the scene keeps a fraction: 40 becomes 0.4.
    scene->greenScreenOverlayAlpha = spinner->value / 100;
    UpdateAllViews(scene, 0);
    return;
  }
  const KeySpinner* row = SpinnerRow(id);
  if (!row) return;
  // The flags are separate bits tested one by one, so a single message carrying several of them is
  // handled in the order begin, change, end, cancel.
  if (wParam & SPN_DRAGBEGIN) {
    // A hold left over from an earlier drag is undone first, so that two are never open at once.
    if (st.holdOpen) scene->Cancel();
    st.controlInDrag = id;
    scene->Begin(QM_BEGIN_TAG);
    st.holdOpen = true;
  }
  if (wParam & SPN_CHANGED) {
    // Going back to the value before the drag keeps the drag a single undo step: luma moved from
    // 0.2 through 0.3 to 0.4 is undone straight to 0.2.
    if (st.holdOpen) scene->Cancel();
    scene->Begin(QM_BEGIN_TAG);
    st.holdOpen = true;
    scene->SetDouble(spinner->value, A_SHOT, scene->activeShot, row->field);
  }
  if ((wParam & SPN_DRAGEND) && st.holdOpen) {
    scene->Accept(row->undo);
    st.holdOpen = false;
    st.controlInDrag = 0;
  }
  if ((wParam & SPN_DRAGCANCEL) && st.holdOpen) {
    scene->Cancel();
    st.holdOpen = false;
    st.controlInDrag = 0;
  }
  UpdateAllViews(scene, 0);
}

// The three names must match those InitDialog reads, or the settings are not restored.
void SaveState(HWND dialog, QilI* scene) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  const GreenScreenRunState& st = TheGreenScreenState();
  state.SetDouble("greenScreenAlpha", scene->greenScreenOverlayAlpha);
  state.SetDouble("showGreenScreenMatte", st.showMask);
  state.SetDouble("eyedropper", st.eyedropper);
  state.End();
}

BOOL InitDialog(HWND dialog, QilI* scene) {
  // Stored first, so that messages arriving while the controls are being set up already find the
  // scene.
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  AdjustDialogOnOpen(dialog, IDD_GRNSCRN);
  GreenScreenRunState& st = TheGreenScreenState();
  st.dialog = dialog;
  for (const KeySpinner& k : kSpinners)
    SetUpDlgSpinner(dialog, k.id, 0, k.minimum, k.maximum, k.step, ShotValue(scene, k.field));
  SetUpDlgSpinner(dialog, IDC_GS_OVERLAY, 0, 0, 100, 0.2, scene->greenScreenOverlayAlpha * 100);
  for (int id : {IDC_GS_EYEDROPPER, IDC_GS_MASK})
    if (Butt* b = ButtOf(GetDlgItem(dialog, id))) b->toggles = 1;
  SetSwatchChooserOwner(GetDlgItem(dialog, IDC_GS_SWATCH), dialog);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kWindowKind, 0, 1, dialog);
  double v = 0;
  // A saved value that is not finite is ignored and one out of range is clamped, so 1.7 becomes 1.
  if (state.GetDouble("greenScreenAlpha", &v, scene->greenScreenOverlayAlpha) && std::isfinite(v))
    scene->greenScreenOverlayAlpha = std::fmin(std::fmax(v, 0.0), 1.0);
  state.GetDouble("showGreenScreenMatte", &v, st.showMask);
  st.showMask = v != 0;
  state.GetDouble("eyedropper", &v, st.eyedropper);
  st.eyedropper = v != 0;
  PlaceDialog(dialog, scene->mainWindow, state);
  st.tooltips = CreateDialogToolTips(scene, kKeyTips, dialog, 1);
  // Comes after the saved state is read, so the buttons and the overlay spinner show the restored
  // values.
  RefreshGreenScreenDialog(scene, dialog);
  AddViewWindow(scene, dialog);
  ShowWindow(dialog, SW_SHOW);
  state.End();
  UpdateAllViews(scene, 0);
  UIEventNotes::Post(IDD_GRNSCRN, dialog, 4);
  // TRUE lets Windows give the focus to the dialog's first control.
  return TRUE;
}

// Closing in the middle of a drag cancels the hold, so the shot gets its earlier value back. The
// hold and the tooltip window must be dealt with before the state is reset, which forgets both.
// The reset also clears the dialog handle, so the next OpenGreenScreenDialog creates a window
// again.
void OnDestroy(HWND dialog, QilI* scene) {
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(IDD_GRNSCRN, dialog, 5);
  RemoveViewWindow(scene, dialog);
  GreenScreenRunState& st = TheGreenScreenState();
  if (st.holdOpen) scene->Cancel();
  if (st.tooltips) DestroyWindow(st.tooltips);
  st = GreenScreenRunState{};
  SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
}

}  // namespace

GreenScreenRunState& TheGreenScreenState() {
  static GreenScreenRunState state;
  return state;
}

// Only reads the scene, so it can run after any change or undo without adding an undo step.
void RefreshGreenScreenDialog(QilI* scene, HWND dialog) {
  for (const KeySpinner& k : kSpinners) SetDlgSpinner(dialog, k.id, ShotValue(scene, k.field));
  SetDlgSpinner(dialog, IDC_GS_OVERLAY, scene->greenScreenOverlayAlpha * 100);
  const int shot = scene->activeShot;
  const bool on = shot >= 0 && shot < scene->GetSafeCount(A_SHOT) &&
                  scene->GetSafeType(A_SHOT, shot, ShotF::BgEnable) == DT_INT && scene->GetInt(A_SHOT, shot, ShotF::BgEnable);
  CheckDlgBox(dialog, IDC_GS_ENABLE, on);
  const GreenScreenRunState& st = TheGreenScreenState();
  SetPressed(dialog, IDC_GS_EYEDROPPER, st.eyedropper != 0);
  SetPressed(dialog, IDC_GS_MASK, st.showMask != 0);
  // The swatch colour is worked out from the shot's key settings each time and is not stored as a
  // colour.
  GreenScreenKey key;
  SetupGreenScreenKey(&key, scene, shot, 256);
  SetSwatchColor(GetDlgItem(dialog, IDC_GS_SWATCH), key.SwatchColor());
}

// Takes a click with x and y in -1..1 across the frame and returns true only if it set the key.
// False means that the eyedropper was off, the frame could not be read or the point lay outside
// it; the eyedropper then keeps its state.
bool PickKeyColor(QilI* scene, int shot, double x, double y) {
  GreenScreenRunState& st = TheGreenScreenState();
  if (!st.eyedropper || shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return false;
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* frame = images ? images->GetFrame(scene->currentFrame, 0) : nullptr;
  if (!frame) return false;
  // Maps -1..1 to pixels: x = 0 in a frame 1920 wide gives 960.
  const double px = (x + 1) / 2 * frame->Wid(), py = (y + 1) / 2 * frame->Hei();
  uint8_t bgr[3] = {0, 0, 0};
  const bool inside = px >= 0 && px < frame->Wid() && py >= 0 && py < frame->Hei();
  if (inside) frame->GetRow8(static_cast<int>(px), static_cast<int>(py), 1, bgr);
  // Released before the test below, so that both ways out give the frame back.
  frame->Release();
  if (!inside) return false;
  scene->Begin(QM_BEGIN_TAG);
  // Reorders the bytes to a Windows colour with red lowest: blue 0x0A, green 0xC8, red 0x1E become
  // 0x0AC81E.
  SetKeyFromColor(scene, shot, static_cast<uint32_t>(bgr[2]) | bgr[1] << 8 | bgr[0] << 16);
  scene->Accept("Set screen matte color");
  // One pick per press: the eyedropper switches itself off after a successful click.
  st.eyedropper = 0;
  if (st.dialog) RefreshGreenScreenDialog(scene, st.dialog);
  UpdateAllViews(scene, 0);
  return true;
}

// Works as a toggle: a second call closes the open dialog and leaves the shot's key enabled.
void OpenGreenScreenDialog(QilI* scene) {
  GreenScreenRunState& st = TheGreenScreenState();
  if (st.dialog) {
    SendMessage(st.dialog, WM_CLOSE, 0, 0);
    return;
  }
  const int shot = scene->activeShot;
  // Only a shot whose key is off gets the setup, so reopening the panel does not overwrite a key
  // the user has adjusted. Enabling, preset and automatic colour share one undo step.
  if (shot >= 0 && shot < scene->GetSafeCount(A_SHOT) &&
      !(scene->GetSafeType(A_SHOT, shot, ShotF::BgEnable) == DT_INT && scene->GetInt(A_SHOT, shot, ShotF::BgEnable))) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(1, A_SHOT, shot, ShotF::BgEnable);
    const int object = scene->activeObject.row;
    // The preset is applied only when the object does not have this configuration yet, which
    // leaves later changes to its tracking settings alone.
    if (object >= 0 && object < scene->GetSafeCount(A_OBJ) &&
        !(scene->GetSafeType(A_OBJ, object, ObjF::AutoTrackConfig) == DT_INT &&
          scene->GetInt(A_OBJ, object, ObjF::AutoTrackConfig) == kGreenScreenConfig)) {
      scene->SetInt(kGreenScreenConfig, A_OBJ, object, ObjF::AutoTrackConfig);
      ApplyAutoTrackPreset(scene, object);
    }
    AutoKey(scene);
    scene->Accept("Setup for green-screen");
    UpdateAllViews(scene, 0);
  }
  CreateDialogParam(AppInstance, IDD_GRNSCRN, scene->mainWindow, GreenScreenDlgProc, reinterpret_cast<LPARAM>(scene));
  UpdateAllViews(scene, 0);
}

INT_PTR GreenScreenDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  QilI* scene = SceneOf(dialog);
  switch (msg) {
    // The user data is still empty here, so the scene comes from the value given to
    // CreateDialogParam.
    case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<QilI*>(lParam));
    case WM_COMMAND:
      if (!scene) return 0;
      UIEventNotes::Post(LOWORD(wParam), dialog, 1);
      Command(dialog, scene, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), dialog, 2);
      return 0;
    case WMU_SPINNERNOTIFY:
      if (scene) OnSpinner(dialog, scene, wParam);
      return 1;
    case WMU_PANELREFRESH:
      if (scene) RefreshGreenScreenDialog(scene, dialog);
      return 0;
    case WMU_SAVEVIEWSTATE:
      if (scene) SaveState(dialog, scene);
      return 0;
    case WM_CLOSE:
      // Sends WM_DESTROY before it returns, and OnDestroy clears the user data; the update below
      // therefore uses the scene pointer read earlier.
      DestroyWindow(dialog);
      if (scene) UpdateAllViews(scene, 0);
      return 0;
    case WM_DESTROY:
      if (scene) OnDestroy(dialog, scene);
      return 0;
    default: return 0;
  }
}
