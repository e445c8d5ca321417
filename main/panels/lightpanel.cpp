/*
 * Runs the light dialog. LightPanelProc stores the scene in the window's user data at
 * WM_INITDIALOG and fetches it from there for later messages. Button and list commands go to
 * Command, which wraps most edits in Change and then refreshes the views; the distance spinner
 * keeps its own change open in SpinnerEdit. The selected light and ray belong to the scene, so
 * handlers ask SelectedLight afresh, and UpdateLightPanel reloads the controls from the scene.
 */
#include "panels/lightpanel.h"

#include <string>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/lights.h"
#include "scene/lightsolve.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kCbnSelChange = 1, kCbnEditChange = 5, kCbnDropDown = 7;
constexpr double kLargestFloat = 3.4028234663852886e38;

const ToolTipRow kLightPanelTips[] = {
    {kLightNew, "Add new light"},
    {kLightDelete, "Delete light"},
    {kLightChooser, "Select a light"},
    {kLightFarAway, "Light is far-away, a sun light"},
    {kLightSwatch,
     "Light's animated illuminating color, if present, or static color. Use the Hierarchy View to see/change "
     "static color regardless."},
    {kLightNewRay, "Add new ray to light"},
    {kLightDeleteRay, "Delete ray from light"},
    {kLightPrevRay, "Go to previous ray on light"},
    {kLightNextRay, "Go to next ray on light"},
    {kLightRayNumber, "Displayed ray on this light"},
    {kLightSource, "Source tracker for light"},
    {kLightTarget, "Destination tracker for light"},
    {kLightDistance, "Distance to light"},
    {kLightThisFrame, "Each frame is analyzed individually, the light will be animated"},
    {kLightAllFrames, "All frames are continuously combined to determine one location."},
    {kLightLock, "All frames are combined to one location, which is then saved."},
    {0, nullptr},
};
const ToolTipTable gLightPanelTipTable("litepan", kLightPanelTips);

// Null until Init has stored the scene and again after WM_DESTROY, so callers must test it.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// The whole text of a window, however long.
void WindowTextOf(HWND hwnd, Str* out) {
  const int n = hwnd ? static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
  // The reported length leaves out the terminator: a name of 5 characters needs a buffer of 6. A
  // null window or empty text gives an empty string.
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  if (n > 0) GetWindowText(hwnd, text.data(), n + 1);
  *out = text.c_str();
}

void EnableItem(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

// Writes only when the text differs, so frequent refreshes do not repaint unchanged labels.
void SetItemText(HWND hwnd, int id, const char* text) {
  Str now;
  WindowTextOf(GetDlgItem(hwnd, id), &now);
  if (now != text) SetDlgItemText(hwnd, id, text);
}

void SetDown(HWND hwnd, int id, bool down) {
  if (HWND c = GetDlgItem(hwnd, id); c && (SendMessage(c, BM_GETCHECK, 0, 0) != 0) != down)
    SendMessage(c, BM_SETCHECK, down ? 1 : 0, 0);
}

bool IsDown(HWND hwnd, int id) {
  HWND c = GetDlgItem(hwnd, id);
  return c && SendMessage(c, BM_GETCHECK, 0, 0) > 0;
}

// A negative tracker index means that the ray end has no tracker yet, and must not reach
// GetString.
void TrackerName(QilI* s, int t, Str* out) {
  if (t < 0) *out = "None";
  else s->GetString(out, A_TRACKER, t, TrkF::Name);
}

// Adds the lights in row order, so a list index is also a light's row; OnChosen depends on this. A
// light of -1 clears the selection. Setting the selection from code sends no CBN_SELCHANGE, so a
// refill does not come back as a user's choice.
void FillChooser(QilI* s, HWND combo, int light) {
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  Str name;
  for (int l = 0; l < s->GetSafeCount(A_LIGHT); ++l) {
    GetLightName(s, l, &name);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  }
  SendMessage(combo, CB_SETCURSEL, light, 0);
}

void ShowRay(QilI* s, HWND hwnd, int light, int ray) {
  Str text;
  // Rays count from 0 in the scene and from 1 on screen: ray 0 of 3 reads "1/3".
  text.Printf("%d/%d", ray + 1, LightRayCount(s, light));
  SetItemText(hwnd, kLightRayNumber, text.Text());
  const int source = LightRaySource(s, light, ray), target = LightRayTarget(s, light, ray);
  TrackerName(s, source, &text);
  SetItemText(hwnd, kLightSource, text.Text());
  // A ray whose two ends are the same tracker is shown as a highlight instead of repeating the
  // name. The test for target >= 0 keeps two unset ends reading "None".
  if (target >= 0 && target == source) text = "(highlight)";
  else TrackerName(s, target, &text);
  SetItemText(hwnd, kLightTarget, text.Text());
  if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, kLightDistance))) SpinnerSetValue(sp, LightRayDistance(s, light, ray));
  for (int id : {kLightDistance, kLightSource, kLightTarget}) EnableItem(hwnd, id, true);
  // Both buttons mirror the one placement mode, 1 for source and 2 for target, so at most one is
  // down.
  SetDown(hwnd, kLightSource, s->camDrag.lightRayMode == 1);
  SetDown(hwnd, kLightTarget, s->camDrag.lightRayMode == 2);
}

void ShowLight(QilI* s, HWND hwnd, int light, int ray) {
  EnableItem(hwnd, kLightFarAway, true);
  CheckDlgButton(hwnd, kLightFarAway, s->GetInt(A_LIGHT, light, LightF::AtInfinity) ? 1 : 0);
  EnableItem(hwnd, kLightSwatch, true);
  // An animated light shows its colour at the current frame, a plain one its static colour.
  // OnColour makes the same choice when writing, so an edit lands where the swatch was read.
  const int colour = LightColorIsAnimated(s, light) ? GetLightColorRGB(s, light, s->currentFrame)
                                                    : s->GetInt(A_LIGHT, light, LightF::Color);
  SetSwatchColor(GetDlgItem(hwnd, kLightSwatch), static_cast<COLORREF>(colour));
  if (ray >= 0) ShowRay(s, hwnd, light, ray);
  const int mode = s->GetInt(A_LIGHT, light, LightF::TimeMode);
  // The order matters: a button's place here is the TimeMode value it stands for, 0, 1 or 2, as
  // SetTiming writes it.
  const int toggles[] = {kLightThisFrame, kLightAllFrames, kLightLock};
  for (int m = 0; m < 3; ++m) {
    SetDown(hwnd, toggles[m], mode == m);
    EnableItem(hwnd, toggles[m], true);
  }
  // With a ray selected ShowRay has already written the label. Otherwise it tells whether there
  // are rays to step to: "None(3)" for a light with three, plain "None" for a light with none.
  if (ray >= 0) return;
  Str text("None");
  if (const int n = LightRayCount(s, light); n > 0) text.Printf("None(%d)", n);
  SetItemText(hwnd, kLightRayNumber, text.Text());
}

// Clears and disables the light's own controls. The ray's source, target and distance are left to
// UpdateLightPanel, which also handles a light with no ray selected.
void ShowNoLight(HWND hwnd) {
  SendMessage(GetDlgItem(hwnd, kLightChooser), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  CheckDlgButton(hwnd, kLightFarAway, 0);
  EnableItem(hwnd, kLightFarAway, false);
  SetSwatchColor(GetDlgItem(hwnd, kLightSwatch), kNoLightSwatch);
  EnableItem(hwnd, kLightSwatch, false);
  for (int id : {kLightThisFrame, kLightAllFrames, kLightLock}) {
    SetDown(hwnd, id, false);
    EnableItem(hwnd, id, false);
  }
  SetItemText(hwnd, kLightRayNumber, "None");
}

// --- commands ---

// One change under `label` around `edit` of the selected light (-1 none).
template <typename Edit>
void Change(QilI* s, const char* label, Edit edit) {
  // A return inside edit leaves only the edit, so Accept still closes the change. Each edit must
  // check light and ray for -1 itself.
  s->Begin(QM_BEGIN_TAG);
  int ray = -1;
  const int light = SelectedLight(s, &ray);
  edit(light, ray);
  s->Accept(label);
}

void StepRay(QilI* s, int step) {
  Change(s, step < 0 ? "Previous Ray" : "Next Ray", [&](int light, int ray) {
    if (light < 0) return;
    const int n = LightRayCount(s, light);
    // A light with no rays gets its ray selection cleared; the wrapping below needs at least one.
    if (n == 0) return SelectLight(s, light, -1);
    // Steps wrap around. With 3 rays, Previous from ray 0 or from none goes to 2, and Next from
    // ray 2 or from none goes to 0.
    if (step < 0) SelectLight(s, light, ray <= 0 ? n - 1 : ray - 1);
    else SelectLight(s, light, ray < 0 || ray + 1 >= n ? 0 : ray + 1);
  });
}

void SetTiming(QilI* s, int button) {
  Change(s, "Change light timing mode", [&](int light, int) {
    if (light < 0) return;
    // This Frame stores mode 0 and All Frames mode 1; only Lock needs a position as well.
    if (button != kLightLock) return s->SetInt(button == kLightThisFrame ? 0 : 1, A_LIGHT, light, LightF::TimeMode);
    // Lock: the position over all frames, or the stored one when the rays
    // do not give one, kept from now on.
    s->SetInt(1, A_LIGHT, light, LightF::TimeMode);
    Vector pos{0, 0, 0};
    // The mode is already 1 when the solve runs. If it fails, pos is loaded from FixedPos, so the
    // final Set writes back the stored position rather than the zero vector.
    if (!SolveLightPosition(s, light, -1, &pos))
      s->Get(DT_VECTOR, &pos, sizeof pos, A_LIGHT, light, LightF::FixedPos);
    s->SetInt(2, A_LIGHT, light, LightF::TimeMode);
    s->Set(DT_VECTOR, &pos, sizeof pos, A_LIGHT, light, LightF::FixedPos);
  });
}

// Typing merges into one step: each keystroke continues the change before.
void OnNameEdited(QilI* s, HWND hwnd) {
  int ray = -1;
  const int light = SelectedLight(s, &ray);
  if (light < 0) return;
  Str text, name;
  WindowTextOf(GetDlgItem(hwnd, kLightChooser), &text);
  GetLightName(s, light, &name);
  // Text equal to the stored name ends here, so it adds no change.
  if (text == name) return;
  s->Continue("Change light name");
  SetLightName(s, light, text.Text());
  s->Accept("Change light name");
  UpdateAllViews(s, kRefreshKeepOpenPanel);
}

void OnChosen(QilI* s, HWND hwnd) {
  // The item is read before the change starts. CB_GETCURSEL answers -1 when nothing is chosen, and
  // that, like an index past the last light, selects no light. Choosing a light also drops the ray
  // selection.
  const int item = static_cast<int>(SendMessage(GetDlgItem(hwnd, kLightChooser), CB_GETCURSEL, 0, 0));
  Change(s, "Select light", [&](int, int) {
    SelectLight(s, item >= 0 && item < s->GetSafeCount(A_LIGHT) ? item : -1, -1);
  });
}

void OnColour(QilI* s, HWND hwnd) {
  const int colour = static_cast<int>(GetSwatchColor(GetDlgItem(hwnd, kLightSwatch)));
  Change(s, "Change light color", [&](int light, int) {
    if (light < 0) return;
    if (LightColorIsAnimated(s, light)) SetLightColorRGB(s, light, s->currentFrame, colour);
    else s->SetInt(colour, A_LIGHT, light, LightF::Color);
  });
}

// Cases that break end in a refresh of all views; those that return skip it.
void Command(QilI* s, HWND hwnd, int id, int code) {
  switch (id) {
    case kLightNew:
      Change(s, "Add Light", [&](int, int) {
        const int light = CreateLight(s);
        Analytics::Event(&TheAnalytics, "CreateLight", "Light", nullptr);
        SelectLight(s, light, -1);
      });
      break;
    case kLightDelete:
      Change(s, "Kill Light", [&](int light, int) {
        if (light < 0) return;
        s->Delete(1, A_LIGHT, light);
        // Selects the light before the deleted one: deleting light 2 selects 1, and deleting light
        // 0 gives -1, which is no light.
        SelectLight(s, light - 1, -1);
      });
      break;
    case kLightSource:
    case kLightTarget:
      // Releasing the pressed button ends placement with mode 0. The mode is set outside Change,
      // so no Begin or Accept surrounds it.
      s->camDrag.lightRayMode = IsDown(hwnd, id) ? (id == kLightSource ? 1 : 2) : 0;
      break;
    case kLightPrevRay: StepRay(s, -1); break;
    case kLightNextRay: StepRay(s, 1); break;
    case kLightNewRay:
      Change(s, "New Ray", [&](int light, int) {
        if (light < 0) return;
        // The old count is the index of the appended ray: with 2 rays the new one is ray 2, shown
        // as "3/3".
        const int n = LightRayCount(s, light);
        InsertLightRay(s, light, n);
        SelectLight(s, light, n);
        s->camDrag.lightRayMode = 1;  // the next clicked tracker is its source
      });
      break;
    case kLightDeleteRay:
      Change(s, "Kill Ray", [&](int light, int ray) {
        if (light < 0 || ray < 0) return;
        DeleteLightRay(s, light, ray);
        SelectLight(s, light, -1);
      });
      break;
    case kLightChooser:
      // Opening the list only refills it with the current names; the scene does not change, so no
      // views are refreshed.
      if (code == kCbnDropDown) {
        int ray = -1;
        FillChooser(s, GetDlgItem(hwnd, kLightChooser), SelectedLight(s, &ray));
        return;
      }
      // OnNameEdited refreshes the views itself with its own flag, so the general refresh below
      // must not follow.
      if (code == kCbnEditChange) return OnNameEdited(s, hwnd);
      if (code != kCbnSelChange) return;
      OnChosen(s, hwnd);
      break;
    case kLightFarAway:
      Change(s, "Change light type", [&](int light, int) {
        if (light >= 0) s->SetInt(IsDlgButtonChecked(hwnd, kLightFarAway) == 1 ? 1 : 0, A_LIGHT, light,
                                  LightF::AtInfinity);
      });
      break;
    case kLightThisFrame:
    case kLightAllFrames:
    case kLightLock: SetTiming(s, id); break;
    case kLightSwatch: OnColour(s, hwnd); break;
    default: return;
  }
  UpdateAllViews(s, 0);
}

// The distance spinner: a drag is one change, each new value replacing the
// one before; a typed value brings begin, change and end together.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  // The low word holds the control's id and the high word the event flags. The flags are tested
  // one after another, in this order, because one message may carry several.
  const int id = LOWORD(wParam);
  const WPARAM flags = wParam & 0xFFFF0000u;
  int ray = -1;
  const int light = SelectedLight(s, &ray);
  if (id != kLightDistance || light < 0 || ray < 0) return;
  if (flags & SPN_DRAGBEGIN) {
    s->lightDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (flags & SPN_CHANGED) {
    // Drops the value still held from the last step before opening a new change, so a drag through
    // 1.0, 1.2 and 1.5 ends as one change holding 1.5.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    const Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
    const double d = sp ? sp->value : 0;
    s->Set(DT_DBL, &d, sizeof d, A_LIGHT, light, LightRowF::Distances, ray);
  }
  if (flags & SPN_DRAGEND) {
    // Accepts only when a change is open.
    if (s->holding) s->Accept("Distance to Light");
    s->lightDragSpinner = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->lightDragSpinner = 0;
    // Reloads the controls after the cancel, so the spinner shows the scene's distance again
    // instead of the dragged one.
    UpdateLightPanel(s, hwnd);
  }
  UpdateAllViews(s, 0);
}

void Init(QilI* s, HWND hwnd) {
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kLightPanelTemplate);
  s->panelWindows[kLightPanelIndex] = hwnd;
  if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, kLightDistance))) {
    const ObjRef o = s->activeObject;
    // The step follows the scene's scale: a world size of 100 gives steps of 0.5. Without a valid
    // active object the size counts as 1.
    const double world = o.Ok() && o.row < s->GetSafeCount(A_OBJ) ? s->GetDouble(A_OBJ, o.row, ObjF::WorldSize) : 1;
    sp->kind = 3;
    sp->minimum = sp->softMinimum = -kLargestFloat;
    sp->maximum = sp->softMaximum = kLargestFloat;
    sp->step = 0.005 * world;
    sp->defaultValue = 0;
    SpinnerSetValue(sp, 0);
  }
  // Command and SetDown treat these buttons as having a lasting down state, so they are marked as
  // toggles.
  for (int id : {kLightSource, kLightTarget, kLightThisFrame, kLightAllFrames, kLightLock})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  if (HWND swatch = GetDlgItem(hwnd, kLightSwatch)) SetSwatchChooserOwner(swatch, s->mainWindow);
  s->lightPanelTips = CreateDialogToolTips(s, kLightPanelTips, hwnd, 1);
  UpdateLightPanel(s, hwnd);
  UIEventNotes::Post(kLightPanelTemplate, hwnd, 4);
}

void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kLightPanelTemplate, hwnd, 5);
  // Closing the panel ends ray placement, whose buttons go away with it.
  s->camDrag.lightRayMode = 0;
  CarrierPanelDestroyed(s, kLightPanelIndex, hwnd, &s->lightPanelTips);
}

}  // namespace

HWND OpenLightPanel(QilI* scene, HWND parent) {
  return CreateDialogParam(AppInstance, kLightPanelTemplate, parent, LightPanelProc, reinterpret_cast<LPARAM>(scene));
}

void UpdateLightPanel(QilI* s, HWND hwnd) {
  int ray = -1;
  const int light = SelectedLight(s, &ray);
  FillChooser(s, GetDlgItem(hwnd, kLightChooser), light);
  if (light >= 0) ShowLight(s, hwnd, light, ray);
  else ShowNoLight(hwnd);
  // ShowRay has already filled and enabled the ray fields when there is a ray; the rest is for no
  // light or no ray.
  if (light >= 0 && ray >= 0) return;
  SetItemText(hwnd, kLightSource, "None");
  SetItemText(hwnd, kLightTarget, "None");
  for (int id : {kLightDistance, kLightSource, kLightTarget}) EnableItem(hwnd, id, false);
}

INT_PTR LightPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  // Dialogs receive some messages, such as WM_SETFONT, before WM_INITDIALOG, when no scene is
  // stored yet.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY: SpinnerEdit(s, hwnd, wParam); return 1;
    case WMU_PANELREFRESH:
      // With bit 0 set the controls are left as they are. A reload empties and refills the
      // chooser, including the text being typed in it.
      if (!(wParam & 1)) UpdateLightPanel(s, hwnd);
      return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      // Messages that arrive after WM_DESTROY, such as WM_NCDESTROY, then find no scene and stop
      // at the check above.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
