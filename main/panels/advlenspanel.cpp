/*
 * Shows and edits the distortion terms of the camera that FindLensTarget picks. AdvLensPanProc
 * receives the scene with WM_INITDIALOG, keeps it in the window's user data and passes later
 * messages to Command, SpinnerEdit or AdvLensPanRefresh. Edits are written to the scene between
 * Begin and Accept or Cancel, and the controls are reloaded from the scene. A spinner drag spans
 * several messages, with its state in the scene's lensDragSpinner and holding. The functions
 * behind the unnamed namespace, such as placement, closing and the warning text, also serve the
 * row-based lens panels.
 */
#include "panels/advlenspanel.h"

#include <cmath>

#include "core/base/assert.h"
#include "panels/lensfigures.h"
#include "panels/lenspanel.h"
#include "panels/lenspanelkit.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/qili.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

// Held as a tooltip so that GetToolTipText can deliver it both translated and in English;
// ShowLensReadme puts it in a message box.
NamedToolTip TheLensReadme(
    "lens_readme",
    "This panel allows camera matches with more complex lens parameters. DON'T JUST TURN THEM ALL ON!!! Enable "
    "low-order terms first, higher-order terms as part of a Refine, keeping them only if they substantially "
    "reduce the scene's hpix error and reduce the canary error for independent ZWT trackers. Otherwise, a "
    "deformed or failed solve will result: that's math, not a bug.\r \rPer-frame distortion will usually cause "
    "jitter and is intended to guide your manual key placement for interpolated per-key solving.\r \rA camera "
    "match in downstream applications requires an appropriate lens workflow: with plugins in that app, a "
    "projection screen, or a UVMap/STMap. A vertex cache or UVMap sequence may be required for animated "
    "distortion.\r \rWhen these features are active, display of meshes will be notably slower in the camera "
    "view.\r \rAnamorphic DISTANCE will cause many complex changes in workflow; do NOT turn it on unless you "
    "really understand them.");

namespace {

using namespace lenskit;

// Angles are kept in radians, so the table's 60 * kDegree is about 1.0472.
constexpr double kDegree = M_PI / 180.0;
// Unlike the other bits this one calculates nothing: it links the three distortion terms to the
// field of view. ZoomOf and RefreshPanel test it.
constexpr int kBitZooming = 256;

// Each check box and the calc bit it flips.
struct CalcBox {
  int id;
  int bit;
};
// The bits are stored in the scene's CalcBits field, so a changed value would give existing scenes
// another meaning. Refusal tests 16 and 64 by number, and the row-based panels use 128 for the
// rolling shutter.
constexpr CalcBox kCalcBoxes[] = {
    {IDC_ADVLENS_CALCQUAD, 1},       {IDC_ADVLENS_CALCCUBIC, 2},      {IDC_ADVLENS_CALCQUARTIC, 4},
    {IDC_ADVLENS_CALCCENTER, 8},     {IDC_ADVLENS_CALCECCENTRIC, 16}, {IDC_ADVLENS_CALCSLOPE, 32},
    {IDC_ADVLENS_CALCSQUASHFOV, 64}, {IDC_ADVLENS_CALCROLLING, 128},  {IDC_ADVLENS_ZOOMING, kBitZooming},
};

struct SpinnerRow {
  int id;
  int kind;
  // lo, hi, step and reset are in the stored unit, which is radians for a spinner of kind
  // kSpinnerAngle.
  double lo, hi, step, reset;
  int decimals;
  const char* label;  // the undo step of an edit
};
// Eccentricity and slope are ratios and reset to 1, their neutral value; the distortion terms, the
// center and the rolling shutter reset to 0. A new row also needs a case in ApplySpinner and a
// line in RefreshPanel.
constexpr SpinnerRow kSpinners[] = {
    {IDC_ADVLENS_QUAD, 0, -1, 1, 0.001, 0, 5, "Quadratic Distortion"},
    {IDC_ADVLENS_CUBIC, 0, -1, 1, 0.001, 0, 5, "Cubic Distortion"},
    {IDC_ADVLENS_QUARTIC, 0, -1, 1, 0.001, 0, 5, "Quartic Distortion"},
    {IDC_ADVLENS_CENTERU, 0, -2, 2, 0.001, 0, 4, "U Lens Center"},
    {IDC_ADVLENS_CENTERV, 0, -2, 2, 0.001, 0, 4, "V Lens Center"},
    {IDC_ADVLENS_ECCENTRIC, 0, -10, 10, 0.001, 1, 4, "Distortion Eccentricity"},
    {IDC_ADVLENS_SLOPE, 0, -10, 10, 0.001, 1, 4, "Anamorphic Squash Slope"},
    {IDC_ADVLENS_SQUASHFOV, kSpinnerAngle, 0, 160 * kDegree, 0.02 * kDegree, 60 * kDegree, 2,
     "Anamorphic Squash FOV"},
    {IDC_ADVLENS_ROLLING, 0, -1.25, 1.25, 0.001, 0, 4, "Solver Rolling Shutter"},
};

// Answers null for an id outside the table. That includes 0, the value of lensDragSpinner when no
// drag is on, and Destroy relies on it.
const SpinnerRow* RowOf(int id) {
  for (const SpinnerRow& r : kSpinners)
    if (r.id == id) return &r;
  return nullptr;
}

const ToolTipRow kAdvLensTips[] = {
    {IDC_ADVLENS_CALCQUAD, "Calculate a quadratic distortion value."},
    {IDC_ADVLENS_QUAD,
     "Quadratic distortion value. If Zooming Distortion is on, this value will change with the zooming lens FOV."},
    {IDC_ADVLENS_CALCCUBIC, "Calculate a cubic distortion value."},
    {IDC_ADVLENS_CUBIC,
     "Cubic distortion value. If Zooming Distortion is on, this value will change with the zooming lens FOV."},
    {IDC_ADVLENS_CALCQUARTIC, "Calculate a quartic distortion value."},
    {IDC_ADVLENS_QUARTIC,
     "Quartic distortion value. If Zooming Distortion is on, this value will change with the zooming lens FOV."},
    {IDC_ADVLENS_CALCCENTER, "Calculate the lens center. Requires a complex shot and many trackers!"},
    {IDC_ADVLENS_CENTERU, "Horizontal (U) position of lens center. "},
    {IDC_ADVLENS_CENTERV, "Vertical (V) position of lens center. "},
    {IDC_ADVLENS_CALCECCENTRIC,
     "Calculate the ratio of the vertical to horizontal distortion, for anamorphic lenses. A quadratic, cubic, or "
     "quartic distortion value must *already* be nonzero! Requires a complex shot and many trackers!"},
    {IDC_ADVLENS_ECCENTRIC,
     "The ratio of the vertical to horizontal distortion, for anamorphic lenses.  Default: 1.0. May be negative."},
    {IDC_ADVLENS_CALCSLOPE,
     "Calculate the ratio of height zoom to width zoom for anamorphic focus-breathing (zoom) shots. Requires a "
     "complex shot and many trackers!"},
    {IDC_ADVLENS_SLOPE,
     "The ratio of height zoom to width zoom (slope) for anamorphic focus-breathing (zoom) shots. "},
    {IDC_ADVLENS_CALCSQUASHFOV,
     "Calculate the field of view where the stated image aspect ratio is exactly right! The slope must already "
     "NOT be 1.0. Requires a very complex shot and many trackers!"},
    {IDC_ADVLENS_SQUASHFOV,
     "The field of view where the stated image aspect ratio is exactly right, ie no squash-slope correction must "
     "be applied."},
    {IDC_ADVLENS_ZOOMING,
     "When set (for zoom shots), the quadratic, cubic, and quartic distortion values will be linked to the "
     "zooming FOV, so that less distortion is applied on tighter shots."},
    {IDC_ADVLENS_CALCROLLING,
     "Calculate a rolling shutter value during the solve. When off, any rolling shutter from the shot setup panel "
     "is applied FIRST, before the solve, and the value at right is ignored."},
    {IDC_ADVLENS_ROLLING,
     "The rolling shutter value calculated by the solver, if this feature is enabled at left. This value is "
     "different from the value on the shot setup panel, and is unused if the solver calculation is not enabled. "
     "Either ways, when rolling shutter is specified or calculated, the 2D and 3D tracker positions will not "
     "match. "},
    {IDC_ADVLENS_RESET,
     "Disable distortion calculations and reset everything to their nominal values, which are NOT all zeros"},
    {0, nullptr},
};
const ToolTipTable gAdvLensTipTable("advlens", kAdvLensTips);

int CalcBits(QilI* s, ObjRef t) { return s->GetInt(A_OBJ, t.row, ObjF::CalcBits); }

// The factor that links the three distortion terms to the camera's field of
// view at the current frame: 1 unless "Zooming Distortion" is on.
double ZoomOf(QilI* s, ObjRef t) {
  if (!(CalcBits(s, t) & kBitZooming)) return 1;
  // If GetObjFOV writes nothing, the 0 left here makes AdvLensZoomFactor answer 1, which leaves
  // the terms unscaled.
  double fov = 0;
  s->GetObjFOV(t, s->currentFrame, &fov);
  return AdvLensZoomFactor(fov);
}

Point CenterOf(QilI* s, ObjRef t) {
  Point c{};
  s->Get(DT_POINT, &c, sizeof c, A_OBJ, t.row, ObjF::LensCenter);
  return c;
}

double Field(QilI* s, ObjRef t, int field) { return s->GetDouble(A_OBJ, t.row, field); }

void RefreshPanel(QilI* s, HWND hwnd, const LensTarget& t) {
  HWND chooser = GetDlgItem(hwnd, IDC_ADVLENS_MODEL);
  // The selection is set only when it differs. CB_SETCURSEL sends no CBN_SELCHANGE, so a refresh
  // does not come back to Command as a change of model.
  const int index = ChooserIndexOfLensType(t.model);
  if (chooser && SendMessage(chooser, CB_GETCURSEL, 0, 0) != index) SendMessage(chooser, CB_SETCURSEL, index, 0);
  const int bits = CalcBits(s, t.camera);
  for (const CalcBox& box : kCalcBoxes)
    SetChecked(hwnd, box.id, (bits & box.bit) ? BST_CHECKED : BST_UNCHECKED);
  const double z = ZoomOf(s, t.camera);
  // With the zoom link on, the three terms are shown as keyed, because what they display follows
  // the field of view from frame to frame.
  const int keyed = (bits & kBitZooming) ? 1 : 0;
  // Each term is scaled by the zoom factor to the power of its order. At a 60 degree field of view
  // z is about 0.577 and z * z is 1/3, so a stored quadratic term of 0.3 shows as 0.1.
  // ApplySpinner must divide by the same powers, or a value would jump after being typed.
  ShowSpinner(hwnd, IDC_ADVLENS_QUAD, z * z * Field(s, t.camera, ObjF::Distortion), keyed);
  ShowSpinner(hwnd, IDC_ADVLENS_CUBIC, z * z * z * Field(s, t.camera, ObjF::Cubic), keyed);
  ShowSpinner(hwnd, IDC_ADVLENS_QUARTIC, z * z * z * z * Field(s, t.camera, ObjF::Quartic), keyed);
  const Point c = CenterOf(s, t.camera);
  ShowSpinner(hwnd, IDC_ADVLENS_CENTERU, c.x, 0);
  ShowSpinner(hwnd, IDC_ADVLENS_CENTERV, c.y, 0);
  ShowSpinner(hwnd, IDC_ADVLENS_ECCENTRIC, Field(s, t.camera, ObjF::Eccentricity), 0);
  ShowSpinner(hwnd, IDC_ADVLENS_SLOPE, Field(s, t.camera, ObjF::ZoomSquashSlope), 0);
  ShowSpinner(hwnd, IDC_ADVLENS_SQUASHFOV, Field(s, t.camera, ObjF::ZoomSquashFov), 0);
  ShowSpinner(hwnd, IDC_ADVLENS_ROLLING, Field(s, t.camera, ObjF::SolvedRolling), 0);
  // A negative shot index means the camera has no shot, and A_SHOT must not be read with it. When
  // the shot applies its own rolling shutter, the solver's value cannot be edited here.
  const int shot = s->GetInt(A_OBJ, t.camera.row, ObjF::Shot);
  const bool shotRolls = shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::EnableRolling) != 0;
  Enable(hwnd, IDC_ADVLENS_ROLLING, !shotRolls);
}

// --- commands ---

void Warn(HWND hwnd, const char* text) { MessageBox(hwnd, text, "Quillmere", MB_OK | MB_ICONEXCLAMATION); }

// Why turning a term's calculation on is refused, or null.
const char* Refusal(QilI* s, ObjRef t, int id, int bits) {
  // bits is the state after the flip, so this refuses only turning the calculation on; turning it
  // off passes. One nonzero term of the three is enough.
  if (id == IDC_ADVLENS_CALCECCENTRIC && (bits & 16) && Field(s, t, ObjF::Distortion) == 0 &&
      Field(s, t, ObjF::Cubic) == 0 && Field(s, t, ObjF::Quartic) == 0)
    return "The quadratic, cubic, and/or quartic distortion values must be nonzero before initiating a solve with "
           "Calculate Eccentricity turned on. Otherwise, the solve will be slow and/or fail. Compute initial "
           "distortion estimates before enabling this.";
  // The comparison is exact on purpose: 1.0 is the slope's reset value, and an estimate as near as
  // 1.001 is accepted.
  if (id == IDC_ADVLENS_CALCSQUASHFOV && (bits & 64) && Field(s, t, ObjF::ZoomSquashSlope) == 1.0)
    return "The squash slope must not be exactly 1.0 when initiating a solve with Calculate Squash Reference FOV "
           "turned on. Otherwise, the solve will be slow and/or fail. Compute or enter an initial slope estimate "
           "before enabling this.";
  return nullptr;
}

void FlipCalcBit(QilI* s, HWND hwnd, ObjRef t, int id, int bit) {
  s->Begin(QM_BEGIN_TAG);
  // The exclusive or changes one bit and keeps the rest: with quadratic and quartic on, bits are
  // 5, and a click on quartic gives 5 ^ 4 = 1.
  const int bits = CalcBits(s, t) ^ bit;
  s->SetInt(bits, A_OBJ, t.row, ObjF::CalcBits);
  // The new bits are already written at this point, but inside the open transaction, so Cancel is
  // enough to take them back.
  if (const char* why = Refusal(s, t, id, bits)) {
    Warn(hwnd, why);
    s->Cancel();  // the box goes back with the refresh
  } else {
    s->Accept("Change distortion settings");
  }
  // Needed after a refusal too, since the clicked box has to be drawn again from the unchanged
  // bits.
  UpdateAllViews(s, 0);
}

void Reset(QilI* s, ObjRef t) {
  s->Begin(QM_BEGIN_TAG);
  // Both calls share one transaction, so a single undo brings back the terms and the parameters
  // together.
  s->ClearObjLensTerms(t, -1);
  s->InitObjAdvLensParams(t, 1);
  s->Accept("Reset lens distortion calculations");
  UpdateAllViews(s, 0);
}

void Command(QilI* s, HWND hwnd, int id, int code) {
  // The target is looked up for each command instead of being remembered, because the active
  // camera can change while this modeless panel stays open. Without a camera the command is
  // dropped.
  const LensTarget t = FindLensTarget(s);
  if (!t.camera.Ok()) return;
  for (const CalcBox& box : kCalcBoxes)
    if (box.id == id) return FlipCalcBit(s, hwnd, t.camera, id, box.bit);
  switch (id) {
    case IDC_ADVLENS_RESET: Reset(s, t.camera); return;
    case IDC_ADVLENS_README: ShowLensReadme(s); return;
    case IDC_ADVLENS_MODEL:
      // A combo box also reports focus changes, opening and closing; only a new selection may
      // change the model.
      if (code == CBN_SELCHANGE) {
        HWND chooser = GetDlgItem(hwnd, id);
        ChangeAdvLensType(s, LensTypeOfChooserIndex(static_cast<int>(SendMessage(chooser, CB_GETCURSEL, 0, 0))));
      }
      return;
    default: return;
  }
}

// --- spinner edits ---

void ApplySpinner(QilI* s, ObjRef t, int id, double v) {
  // The caller must have a transaction open, as every case writes to the scene.
  const double z = ZoomOf(s, t);
  // The division is sound because AdvLensZoomFactor gives a positive number or 1. With z * z =
  // 1/3, a typed quadratic value of 0.1 is stored as 0.3.
  const double n = 1 / z;  // the stored term, scaled back by z, shows v
  // The center is stored as one point, so it is read whole and written back whole; an edit of U
  // then keeps V.
  Point c = CenterOf(s, t);
  switch (id) {
    case IDC_ADVLENS_QUAD: s->SetDouble(v * n * n, A_OBJ, t.row, ObjF::Distortion); return;
    case IDC_ADVLENS_CUBIC: s->SetDouble(v * n * n * n, A_OBJ, t.row, ObjF::Cubic); return;
    case IDC_ADVLENS_QUARTIC: s->SetDouble(v * n * n * n * n, A_OBJ, t.row, ObjF::Quartic); return;
    case IDC_ADVLENS_CENTERU:
    case IDC_ADVLENS_CENTERV:
      (id == IDC_ADVLENS_CENTERU ? c.x : c.y) = v;
      s->Set(DT_POINT, &c, sizeof c, A_OBJ, t.row, ObjF::LensCenter);
      return;
    case IDC_ADVLENS_ECCENTRIC: s->SetDouble(v, A_OBJ, t.row, ObjF::Eccentricity); return;
    case IDC_ADVLENS_SLOPE: s->SetDouble(v, A_OBJ, t.row, ObjF::ZoomSquashSlope); return;
    case IDC_ADVLENS_SQUASHFOV: s->SetDouble(v, A_OBJ, t.row, ObjF::ZoomSquashFov); return;
    case IDC_ADVLENS_ROLLING: s->SetDouble(v, A_OBJ, t.row, ObjF::SolvedRolling); return;
    // Reached when a row was added to kSpinners without a case here.
    default: AssertFail("AdvLensPanProc: unknown spinner"); return;
  }
}

void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  // The low 16 bits of wParam hold the control id, the bits above them the SPN_ flags.
  const int id = static_cast<int>(wParam & 0xffff);
  const WPARAM flags = wParam & ~static_cast<WPARAM>(0xffff);
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  const SpinnerRow* row = RowOf(id);
  if (!sp || !row) return;  // not one of this panel's spinners
  const LensTarget t = FindLensTarget(s);
  if (!t.camera.Ok()) return;
  // The flags are tested one after another and not as alternatives, so a message that carries
  // several is handled in the order begin, change, end.
  if (flags & SPN_DRAGBEGIN) {
    s->lensDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (flags & SPN_CHANGED) {
    // Only the last value of a drag is kept, as one step.
    if (s->holding) s->Cancel();
    // After the Cancel the scene is as it was before the drag. Dragging through 0.1 to 0.2
    // therefore writes 0.1, takes it back and writes 0.2. A change that arrives with no
    // transaction open gets its own here.
    s->Begin(QM_BEGIN_TAG);
    ApplySpinner(s, t.camera, id, sp->value);
  }
  if (flags & SPN_DRAGEND) {
    // A drag that ends with nothing open has nothing to accept. The row's label becomes the name
    // of the undo step.
    if (s->holding) s->Accept(row->label);
    // Zero tells Destroy that no drag is left to cancel.
    s->lensDragSpinner = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->lensDragSpinner = 0;
  }
  // Runs during a drag as well, so the views follow the value that is still uncommitted.
  UpdateAllViews(s, 0);
}

// --- life ---

void Init(QilI* s, HWND hwnd) {
  // Comes first, because AdvLensPanProc ignores messages for a window that has no scene in its
  // user data, and the calls below may send some.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kAdvLensPanelTemplate);
  FillAdvLensTypeChooser(hwnd, IDC_ADVLENS_MODEL);
  // Kind and range are in place before AdvLensPanRefresh puts the first values into the spinners.
  for (const SpinnerRow& r : kSpinners) SetUpSpinner(hwnd, r.id, r.kind, r.lo, r.hi, r.step, r.reset, r.decimals);
  VuState state;
  // Opens the view state that state.End() closes below; the window is placed before it is shown,
  // so it does not jump on screen.
  OpenAdvLensPlacement(hwnd, &state);
  ShowWindow(hwnd, SW_SHOW);
  CreateDialogToolTips(s, kAdvLensTips, hwnd, 1);  // the tips live on the controls
  AddViewWindow(s, hwnd);
  AdvLensPanRefresh(s, hwnd);
  state.End();
  UIEventNotes::Post(kAdvLensPanelTemplate, hwnd, 4);
}

void Destroy(QilI* s, HWND hwnd) {
  ForgetAdvLensPanel(s, hwnd, kAdvLensPanelTemplate);
  // lensDragSpinner belongs to the scene and the row-based panels use it too, so a drag is
  // cancelled only when its id is in this panel's table.
  if (RowOf(s->lensDragSpinner)) {
    if (s->holding) s->Cancel();  // a drag cut short writes nothing
    s->lensDragSpinner = 0;
  }
}

// Null until WM_INITDIALOG has stored the scene, and again after WM_DESTROY.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

}  // namespace

// The test is written as a negated range so that a NaN field of view also gives 1.
double AdvLensZoomFactor(double fov) {
  // tan(fov / 2) is 0 at 0 (the terms would store inf) and no factor at
  // all from pi on.
  if (!(fov > 0 && fov < M_PI)) return 1;
  // Grows with the angle: about 0.577 at 60 degrees and 1 at 90, so a tighter shot gets less
  // distortion.
  return std::tan(fov / 2);
}

void OpenAdvLensPlacement(HWND hwnd, VuState* state) {
  // The caller has to call End on the state; it stays open even when the function returns early
  // below.
  VuCache::OpenWindowState(&TheVuCache, state, kIdmAdvancedLens, 0, 1, hwnd);
  RECT place{};
  // With no saved place, or an empty rectangle, the dialog stays where it was created.
  if (!state->GetPlacement(&place) || place.left >= place.right) return;
  RECT now{};
  GetWindowRect(hwnd, &now);
  // Only the left and top of the saved place are used. The size is the window's present one, so a
  // place saved at another size cannot clip the controls.
  MoveWindow(hwnd, place.left, place.top, now.right - now.left, now.bottom - now.top, TRUE);
}

bool HandleAdvLensWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, INT_PTR* answer) {
  // The colour handler fills in the answer itself, so it gets first chance at the message.
  if (HandlePrefColourMessage(hwnd, msg, wParam, answer)) return true;
  if (msg == WMU_SAVEVIEWSTATE) {
    VuState state;
    // The state needs its End only when SaveWindowState reports success.
    if (VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) state.End();
    *answer = 0;
    return true;
  }
  if (msg == WM_CLOSE) {
    // The dialog is modeless, so it is closed with DestroyWindow and not EndDialog. WM_DESTROY is
    // delivered within this call, so the panel's own clean-up has run by the time it returns.
    DestroyWindow(hwnd);
    *answer = 1;
    return true;
  }
  return false;
}

void ForgetAdvLensPanel(QilI* s, HWND hwnd, int templateId) {
  VuCache::CloseWindowState(&TheVuCache, hwnd);
  UIEventNotes::Post(templateId, hwnd, 5);
  RemoveViewWindow(s, hwnd);
  // The scene may already point to another panel that took this one's place; that pointer must
  // stay.
  if (s->advLensPanel == hwnd) s->advLensPanel = nullptr;
}

void ShowLensReadme(QilI* s) {
  Str text, english;
  GetToolTipText(&TheLensReadme, &text, &english);
  // The high bit of GetKeyState means the key is down. Holding control while clicking the button
  // shows the English text.
  const bool untranslated = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  MessageBox(s->mainWindow, untranslated ? english.Text() : text.Text(), "ADVANCED LENS WORKFLOW WARNING!", MB_OK);
}

void AdvLensPanRefresh(QilI* s, HWND hwnd) {
  const LensTarget t = FindLensTarget(s);
  // Without a camera the controls keep what they last showed.
  if (t.camera.Ok()) RefreshPanel(s, hwnd, t);
}

INT_PTR AdvLensPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no scene is known yet; 0 leaves
  // them to the default handling.
  if (!s) return 0;
  INT_PTR answer = 0;
  if (HandleAdvLensWindowMessage(hwnd, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_COMMAND:
      // The notes with 1 and 2 enclose the command, so whatever it posts itself falls between
      // them.
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 0;
    case WMU_SPINNERNOTIFY: SpinnerEdit(s, hwnd, wParam); return 1;
    case WMU_PANELREFRESH: AdvLensPanRefresh(s, hwnd); return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      // Messages that still arrive after this find no scene and are ignored.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}
