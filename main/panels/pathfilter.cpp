/*
 * Supplies the callbacks with which a shared floating-window procedure runs the path filter's
 * controls. User input goes to Command or SpinnerEdit, which change the examined object's filter
 * fields in the scene inside a hold and then update the views. The axis boxes and spinners mirror
 * the scene, and RefreshPathFilter reloads them for the current frame. The target and range
 * choices live in the window alone, and Apply reads them when the filter is run.
 */
#include "panels/pathfilter.h"

#include "core/base/globals.h"
#include "interchange/objfilter.h"
#include "panels/floatwin.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

// RefreshPathFilter walks this list, so an axis box left out of it would not follow the scene. An
// entry also needs a non-zero bit in PathFilterBit, or its box would show as unchecked whatever
// the mode.
constexpr int kAxisControls[] = {IDC_FILTER_X,   IDC_FILTER_Y,    IDC_FILTER_Z,   IDC_FILTER_PAN,
                                 IDC_FILTER_TILT, IDC_FILTER_ROLL, IDC_FILTER_DISTANCE, IDC_FILTER_FOV};
constexpr int kFovBit = 0x40;
constexpr int kPathFilterMenu = 40431;  // the view state's window kind

const ToolTipRow kFilterTips[] = {
    {IDC_FILTER_FREQUENCY, "Cut-off frequency for filtering, in Hertz (cycles per second). Animated."},
    {IDC_FILTER_STRENGTH, "How strongly the filtering is applied to the path/FOV. Animated."},
    {IDC_FILTER_X, "Filter the camera/object's X translation"},
    {IDC_FILTER_Y, "Filter the camera/object's Y translation"},
    {IDC_FILTER_Z, "Filter the camera/object's Z translation"},
    {IDC_FILTER_PAN, "Filter the camera/object's pan rotation axis"},
    {IDC_FILTER_TILT, "Filter the camera/object's tilt rotation axis"},
    {IDC_FILTER_ROLL, "Filter the camera/object's roll rotation axis"},
    {IDC_FILTER_DISTANCE, "Filter the camera/origin or object/camera distance"},
    {IDC_FILTER_FOV, "Filter the camera field of view (zoom)"},
    {IDC_FILTER_TOSOLVE, "Store the filtered path back as the solved path"},
    {IDC_FILTER_TOSEED, "Store the filtered path into the seed path"},
    {IDC_FILTER_WHOLE, "Filter the entire shot"},
    {IDC_FILTER_PLAYBACK, "Filter only the portion of the shot within the current playback range"},
    {IDC_FILTER_RESET, "Reset the filtering system back to its initial, disabled, state"},
    {IDC_FILTER_APPLY, "Apply the filter parameters to the already-solved path"},
    {0, nullptr},
};

Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }
bool Checked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }
int AxisMode(QilI* s) { return s->GetInt(A_SCENE, ScnF::AxisMode); }
int Mode(QilI* s, ObjRef o) { return s->GetInt(A_OBJ, o.row, ObjF::FilterMode); }

void SetUpSpinner(HWND hwnd, int id, double hi, double step) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  sp->kind = kSpinnerDecimal;
  sp->minimum = sp->softMinimum = 0;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->defaultValue = 0;
  SpinnerSetValue(sp, 0);
}

void ShowChannel(HWND hwnd, int id, double v, bool keyed) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  SpinnerSetValue(sp, v);
  if (sp->keyIndicator != static_cast<int>(keyed)) {
    sp->keyIndicator = keyed;
    InvalidateRect(sp->window, nullptr, TRUE);
  }
}

void Finish(QilI* s, const char* label) {
  s->Accept(label);
  UpdateAllViews(s, 0);
}

// Filters the path whatever the axis bits are, but the field of view only when its bit is set. The
// frame pair -1, -1 stands for the whole shot. Both filters share one hold, so they are accepted
// as one step.
void Apply(QilI* s, HWND hwnd, ObjRef o) {
  const int mode = Mode(s, o);
  const int which = Checked(hwnd, IDC_FILTER_TOSEED) ? 1 : 0;
  const bool playback = Checked(hwnd, IDC_FILTER_PLAYBACK);
  const int first = playback ? s->playStart : -1, last = playback ? s->playStop : -1;
  s->Begin(QM_BEGIN_TAG);
  FilterObjPath(s, o.row, which, first, last);
  if (mode & kFovBit) FilterObjectFOV(s, o.row, which, first, last);
  Finish(s, "Run filter");
}

void Command(QilI* s, HWND hwnd, int id, int) {
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok()) return;
  if (id == IDC_FILTER_APPLY) return Apply(s, hwnd, o);
  if (id == IDC_FILTER_RESET) {
    s->Begin(QM_BEGIN_TAG);
    s->ResetObjFilter(o);
    return Finish(s, "Reset filtering");
  }
  const int bit = PathFilterBit(id, AxisMode(s));
  if (!bit) return;  // the radio choices belong to the window
  s->Begin(QM_BEGIN_TAG);
  // The new mode comes from the scene's value and not from the box: with mode 5 and Y up, the Y
  // box gives bit 4 and the mode becomes 1.
  s->SetInt(Mode(s, o) ^ bit, A_OBJ, o.row, ObjF::FilterMode);
  Finish(s, "Change filter enable");
}

// Control is tested first and so wins when both keys are down. The 0x8000 bit of GetKeyState says
// that the key is down; the low bit is its toggle state.
int DeleteMode() {
  if (GetKeyState(VK_CONTROL) & 0x8000) return 8;
  if (GetKeyState(VK_SHIFT) & 0x8000) return 4;
  return 0;
}

// The low word of wParam is the control and the bits above it are flags, tested in the order
// begin, changed, end, cancel so that several can arrive together. Dragging the frequency from 5
// through 6 to 7 leaves one key of 7 at the current frame.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok() || (id != IDC_FILTER_FREQUENCY && id != IDC_FILTER_STRENGTH)) return;
  const bool frequency = id == IDC_FILTER_FREQUENCY;
  const int f = s->currentFrame;
  if (flags & SPN_DRAGBEGIN) s->Begin(QM_BEGIN_TAG);
  if (flags & SPN_CHANGED) {
    // Each change applies to the scene as it was before the drag.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    const double v = SpinnerAt(hwnd, id)->value;
    if (frequency)
      s->SetObjFilterFrequencyKey(o, f, v);
    else
      s->SetObjFilterStrengthKey(o, f, v);
  }
  if ((flags & SPN_DRAGEND) && s->holding) s->Accept(frequency ? "Filter Frequency" : "Filter Strength");
  if ((flags & SPN_DRAGCANCEL) && s->holding) s->Cancel();
  if (flags & SPN_KEYCLICK) {
    s->Begin(QM_BEGIN_TAG);
    if (frequency)
      s->DeleteObjFilterFrequencyKeys(o, f, DeleteMode());
    else
      s->DeleteObjFilterStrengthKeys(o, f, DeleteMode());
    s->Accept(frequency ? "Deleted Filter Frequency Key" : "Deleted Filter Strength Key");
  }
  UpdateAllViews(s, 0);
}

void SetUp(QilI*, HWND hwnd) {
  SetUpSpinner(hwnd, IDC_FILTER_FREQUENCY, 50, 0.1);
  SetUpSpinner(hwnd, IDC_FILTER_STRENGTH, 1, 0.01);
  // Apply looks at the seed and playback boxes alone, so these two defaults amount to the solved
  // path and the whole shot.
  CheckDlgButton(hwnd, IDC_FILTER_TOSOLVE, BST_CHECKED);
  CheckDlgButton(hwnd, IDC_FILTER_WHOLE, BST_CHECKED);
}

}  // namespace

const ToolTipRow* PathFilterTips() { return kFilterTips; }

// With axis mode 0, Y is 2 and Z is 4; any other mode gives Y 4 and Z 2. The bits are what the
// object's filter mode stores, so renumbering them would change the meaning of modes already set.
int PathFilterBit(int control, int axisMode) {
  const bool yUp = axisMode != 0;
  switch (control) {
    case IDC_FILTER_X: return 1;
    case IDC_FILTER_Y: return yUp ? 4 : 2;
    case IDC_FILTER_Z: return yUp ? 2 : 4;
    case IDC_FILTER_TILT: return 8;
    case IDC_FILTER_PAN: return 16;
    case IDC_FILTER_ROLL: return 32;
    case IDC_FILTER_FOV: return kFovBit;
    case IDC_FILTER_DISTANCE: return 128;
    default: return 0;
  }
}

void RefreshPathFilter(QilI* s, HWND hwnd) {
  const ObjRef o = GetExaminedObject(s);
  // A row at or past the object count is refused before its fields are read.
  if (!hwnd || !o.Ok() || o.row >= s->GetCount(A_OBJ)) return;
  const int mode = Mode(s, o), axes = AxisMode(s), f = s->currentFrame;
  // CheckDlgButton sends no click notification, so setting the boxes here does not run Command and
  // toggle the bits.
  for (int id : kAxisControls)
    CheckDlgButton(hwnd, id, (mode & PathFilterBit(id, axes)) ? BST_CHECKED : BST_UNCHECKED);
  ShowChannel(hwnd, IDC_FILTER_FREQUENCY, s->GetObjFilterFrequency(o, f),
              s->ObjFilterKeyedAt(o, ObjF::FilterFrequency, f));
  ShowChannel(hwnd, IDC_FILTER_STRENGTH, s->GetObjFilterStrength(o, f),
              s->ObjFilterKeyedAt(o, ObjF::FilterStrength, f));
}

INT_PTR PathFilterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The member pointer names the same scene slot that TogglePathFilterWindow passes; the two must
  // agree for the toggle to find the open window.
  static const FloatingWindowKind kind{kPathFilterTemplate, kPathFilterMenu, &QilI::pathFilterWindow, kFilterTips,
                                       SetUp, Command, SpinnerEdit, RefreshPathFilter};
  return FloatingWindowProc(kind, hwnd, msg, wParam, lParam);
}

void TogglePathFilterWindow(QilI* s) {
  ToggleFloatingWindow(s, s->pathFilterWindow, kPathFilterTemplate, PathFilterProc);
}
