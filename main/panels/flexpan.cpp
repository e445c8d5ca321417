/*
 * Runs the flex dialog: FlexPanelProc finds the scene in the window's user data and hands control
 * commands to Command, spinner messages to SpinnerEdit and refresh requests to RefreshFlexPanel.
 * No selection is cached; handlers ask GetSelectedFlexCurve afresh and work on the rows it
 * returns. Most scene edits run inside Change, which puts them in one hold, and Command then calls
 * UpdateAllViews. The pick mode and the rough-import flag live in TheFlexPanelState, shared with
 * the camera view overlay that Init installs and Destroy removes.
 */
#include "panels/flexpan.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "core/curvetune.h"
#include "curves/solve/flexsolver.h"
#include "curves/access/flexthing.h"
#include "panels/curvetrack.h"
#include "panels/flexmouse.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "roto/handedit.h"
#include "scene/shots/curveadapter.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

// Notification codes from the high word of WM_COMMAND, equal to CBN_SELCHANGE, CBN_EDITCHANGE and
// CBN_DROPDOWN.
constexpr int kCbnSelChange = 1, kCbnEditChange = 5, kCbnDropDown = 7;
constexpr int kFlexCreation = 10, kPerspFlexAction = 40217;

// Ties a spinner control to the flex field it edits. Init takes the limits and start value from
// it, ShowFlex copies the field to the control, SpinnerEdit copies it back, and label names the
// undo step. The integer flag picks GetInt and SetInt over the double calls, so it must match the
// field's type.
struct FlexSpinner {
  int id, field;
  bool integer;
  double maximum, step, initial;
  const char* label;
};
// The lower limit is 0 for each row and is set in Init. A new row also needs its id in ShowNoFlex,
// or the control stays enabled without a flex.
const FlexSpinner kFlexSpinners[] = {
    {kFxCount, FlexF::PointCount, true, 4096, 1, 16, "Flex point count"},
    {kFxStiffness, FlexF::Stiffness, false, 100, 0.05, 1, "Flex stiffness"},
    {kFxStretch, FlexF::Stretchiness, false, 100, 0.05, 1, "Flex stretchiness"},
    {kFxEndiness, FlexF::Endishness, false, 100, 0.05, 1, "Flex endishness"},
};

// LPSTR_TEXTCALLBACK makes the tooltip ask for its text when it is about to show, and EndButtonTip
// answers. The array is passed on without a length, so the zero row has to stay last.
const ToolTipRow kFlexTips[] = {
    {kFxNewFlex, "Create new flex object"},
    {kFxDeleteFlex, "Delete selected flex"},
    {kFxFlexList, "Flex object's name"},
    {kFxHost, "Moving object carrying flex, if any"},
    {kFxShowFlex, "Show this flex in 3-D views"},
    {kFxClear, "Clear the flex's solution, revealing seed curve"},
    {kFxSolve, "Solve this flex"},
    {kFxSolveAll, "Solve all flexes"},
    {kFxNewCurve, "Add new 2-D curve to flex"},
    {kFxDeleteCurve, "Delete curve"},
    {kFxCurveList, "Curve name"},
    {kFxParent, "Parent flex for this curve, changeable"},
    {kFxShowCurve, "Show this curve in 2-D windows"},
    {kFxEnable, "Enable the curve on this frame (animated)"},
    {kFxKeyAll, "Key all control points when keying any"},
    {kFxCount, "Number of points on the flex"},
    {kFxStiffness, "Stiffness control for the flex (higher=stiffer)"},
    {kFxStretch, "Stretchiness control for the flex (higher=less stretchy)"},
    {kFxEndiness, "Strength of end-point control (higher=more accurate)"},
    {kFxStartExact, "On: flex will match the start-point exactly; Off: the start of the flex will be even with the start point"},
    {kFxEndExact, "On: flex will match the end-point exactly; Off: the end of the flex will be even with the end point"},
    {kFxRough, "Use selected trackers to animate a clicked-upon curve"},
    {kFxStartPt, LPSTR_TEXTCALLBACK},
    {kFxEndPt, LPSTR_TEXTCALLBACK},
    {0, nullptr},
};
// The two named texts serve FlexEndButtonTip when no flex is selected.
const NamedToolTip gStartTip("flexbegbtnxl",
                             "Click to set flex start point. Button is blue in simple place-on-tracker mode for setup. "
                             "Right-click to remove the start point.");
const NamedToolTip gEndTip("flexendbtnxl",
                           "Click to set flex end point. Button is blue in simple place-on-tracker mode for setup.");
const ToolTipTable gFlexTipTable("flexpan", kFlexTips);

HWND gFlexTips = nullptr;

// Null before Init has stored the scene and again after WM_DESTROY.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// Acts only on a real change, so that frequent refreshes do not make the control repaint. An id
// without a control is ignored.
void EnableItem(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

void Highlight(HWND hwnd, int id, bool on) {
  if (HWND c = GetDlgItem(hwnd, id); c && (SendMessage(c, BM_GETCHECK, 0, 0) > 0) != on)
    SendMessage(c, BM_SETCHECK, on ? 1 : 0, 0);
}

// The indeterminate state, 2, counts as unchecked here, while Highlight takes it as on.
bool Checked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == 1; }

// Text beyond 1023 characters is cut off; a null window gives an empty string.
void WindowText(HWND hwnd, Str* out) {
  char buffer[1024] = {0};
  if (hwnd) GetWindowText(hwnd, buffer, sizeof buffer);
  *out = buffer;
}

// Both tests are needed: a creation mode that is on for another type does not count.
bool CreationArmed(QilI* s) { return s->ui.createType == kFlexCreation && s->ui.createMshMode != 0; }

// The moving objects (rows that are not their own host), as the host list
// offers them after "(world)".
void MovingObjects(QilI* s, Tab<int>* out) {
  // The result holds object rows, not list positions. If objects 0 to 3 have the hosts 0, 0, 2, 2,
  // it is {1, 3}, and entry 2 of the host list, after "(world)", means object 3.
  out->Clear();
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o)
    if (s->GetInt(A_OBJ, o, ObjF::Host) != o) out->Append(o);
}

// The curves the list shows: the flex's, or all without a flex.
void ListedCurves(QilI* s, int flex, Tab<int>* out) {
  // A position in the result is the entry's index in the curve list, so filling the list and
  // reading a choice from it must use the same flex. With curves 0 to 2 on the flexes 1, 0, 1,
  // flex 1 gives {0, 2}, and entry 1 is curve 2.
  out->Clear();
  for (int c = 0; c < s->GetSafeCount(A_CURVE); ++c)
    if (flex < 0 || s->GetInt(A_CURVE, c, CurveF::Flex) == flex) out->Append(c);
}

// Climbs from the active object through its hosts to the row that is its own host: from object 3
// on host 2, where 2 hosts itself, it returns 2. The limit of 64 steps ends the walk if hosts form
// a loop; that case and a row out of range give -1.
int ActiveCamera(QilI* s) {
  int o = s->activeObject.row;
  for (int i = 0; i < 64 && o >= 0 && o < s->GetSafeCount(A_OBJ); ++i) {
    const int host = s->GetInt(A_OBJ, o, ObjF::Host);
    if (host == o) return o;
    o = host;
  }
  return -1;
}

// A return inside the edit leaves just the lambda, so Accept still closes the hold when the edit
// gives up early.
template <typename Edit>
void Change(QilI* s, const char* label, Edit edit) {
  s->Begin(QM_BEGIN_TAG);
  edit();
  s->Accept(label);
}

void Select(QilI* s, Thing* item) { SelectThing(s, item); }

// Runs on each change of the combo box's edit text, so it fires while the user is still typing.
void OnNameEdit(QilI* s, HWND hwnd, int id) {
  int curve = -1;
  const int flex = GetSelectedFlexCurve(s, &curve);
  const bool isFlex = id == kFxFlexList;
  const int row = isFlex ? flex : curve;
  if (row < 0) return;
  Str text, name;
  WindowText(GetDlgItem(hwnd, id), &text);
  s->GetString(&name, isFlex ? A_FLEX : A_CURVE, row, isFlex ? static_cast<int>(FlexF::Name) : static_cast<int>(CurveF::Name));
  // Without this test, a notification that leaves the name as it was would still open a hold.
  if (text == name) return;
  s->Continue("Change Name");
  if (isFlex) s->SetFlexName(row, text.Text());
  else s->SetCurveName(row, text.Text());
  s->Accept("Change Name");
  UpdateAllViews(s, kRefreshKeepOpenPanel);
  // The stored name is read back because it may differ from the typed one. Only then is the panel
  // refilled; refilling resets the combo box, which would disturb the typing if done on each
  // keystroke.
  s->GetString(&name, isFlex ? A_FLEX : A_CURVE, row, isFlex ? static_cast<int>(FlexF::Name) : static_cast<int>(CurveF::Name));
  if (name != text) RefreshFlexPanel(s, hwnd);
}

// A left click toggles: with mode -2 the pick mode goes from 0 or -3 to -2, and from -2 to 0. A
// right click clears the flex's shown flag and ends either pick mode. Arming works without a flex;
// just the flag and the selection need one.
void OnPick(QilI* s, int mode, int shownField, int part, bool right, const char* label) {
  FlexPanelState& panel = TheFlexPanelState();
  const int flex = GetSelectedFlexCurve(s, nullptr);
  if (right) {
    Change(s, label, [&] {
      if (flex >= 0) s->SetInt(0, A_FLEX, flex, shownField);
    });
    panel.pickMode = 0;
    return;
  }
  Change(s, label, [&] {
    panel.pickMode = panel.pickMode == mode ? 0 : mode;
    // Switching the mode on also shows the end point and selects it; switching it off leaves the
    // flag set.
    if (panel.pickMode == mode && flex >= 0) {
      s->SetInt(1, A_FLEX, flex, shownField);
      FlexThing end(s, FlexThingCode(flex, part));
      Select(s, &end);
    }
  });
  // Tested after the toggle, so arming a pick ends flex creation, while switching a pick off
  // leaves creation alone.
  if (panel.pickMode != 0 && CreationArmed(s)) s->ui.createMshMode = 0;
}

// Removes the entries from the current frame on. At frame 10 a list of 50 loses 40 entries from
// index 10, which leaves 0 to 9. The lower bound of 1 keeps entry 0 even at frame 0. A shorter
// list is not cut but is still recalculated.
void Truncate(QilI* s, int curve) {
  const int from = std::max(s->currentFrame, 1);
  for (int k = 0, n = s->CurvePointCount(curve); k < n; ++k) {
    // A point whose value is not a list has no per-frame entries to cut.
    if (s->GetSafeType(A_CURVEVTX, curve, k) != DT_LIS) continue;
    const int length = s->GetCount(A_CURVEVTX, curve, k);
    if (length > from) s->Delete(length - from, A_CURVEVTX, curve, k, from);
    s->RecalcCurvePoint(curve, k);
  }
}

void Tune(QilI* s, int curve) {
  // The adapter gives the curve code its access to the scene and lives just for this call.
  QilICurveScene curves(s);
  const int active = s->activeObject.row;
  CurveToon(&curves, curve, s->currentFrame, &active, 1, 1, 0, nullptr, nullptr);
}

// Cases that break reach the view update at the end; those that return skip it. The flex and curve
// rows are read once, before the edit, so an edit that deletes a row must not use that row
// afterwards.
void Command(QilI* s, HWND hwnd, int id, int code) {
  int curve = -1;
  const int flex = GetSelectedFlexCurve(s, &curve);
  FlexPanelState& panel = TheFlexPanelState();
  switch (id) {
    case kFxNewFlex:
      // A click while creation is armed switches it off instead of starting the action again.
      if (CreationArmed(s)) s->ui.createMshMode = 0;
      else DoAction(s, kPerspFlexAction, 0);
      break;
    case kFxDeleteFlex:
      if (flex < 0) return;
      Change(s, "Kill flex", [&] { s->DeleteFlex(flex); });
      break;
    case kFxFlexList:
      // Typing renames, opening the list first brings it up to date, and a choice selects; other
      // notifications are ignored.
      if (code == kCbnEditChange) return OnNameEdit(s, hwnd, id);
      if (code == kCbnDropDown) return RefreshFlexPanel(s, hwnd);
      if (code != kCbnSelChange) return;
      Change(s, "Select a flex", [&] {
        const int item = static_cast<int>(SendDlgItemMessage(hwnd, id, CB_GETCURSEL, 0, 0));
        // The list holds every flex in row order, so the entry index is the row. CB_GETCURSEL
        // answers -1 when nothing is chosen, which the range test rejects.
        if (item < 0 || item >= s->GetSafeCount(A_FLEX)) return;
        FlexThing whole(s, FlexThingCode(item, kFlexWhole));
        Select(s, &whole);
      });
      break;
    case kFxShowFlex:
      if (flex < 0) return;
      Change(s, "Change flex visibility",
             [&] { s->SetInt(s->GetInt(A_FLEX, flex, FlexF::Shown) ? 0 : 1, A_FLEX, flex, FlexF::Shown); });
      break;
    // Written straight to the scene outside Change, and with no view update.
    case kFxKeyAll: s->keyAllPoints[1] = Checked(hwnd, id) ? 1 : 0; return;
    case kFxNewCurve:
      Change(s, "Add curve", [&] {
        // The flex is -1 when none is selected. A negative result means that no curve was made,
        // and the selection then stays as it is.
        const int c = s->NewCurve(flex);
        if (c < 0) return;
        s->SetInt(ActiveCamera(s), A_CURVE, c, CurveF::Object);
        CurveThing whole(s, FlexThingCode(c, kFlexWhole));
        Select(s, &whole);
      });
      break;
    case kFxDeleteCurve:
      if (curve < 0) return;
      Change(s, "Kill curve", [&] {
        // Both tables are indexed by curve row, so both rows must go. Deleting only row 2 of
        // A_CURVE would turn curve 3 into row 2 and pair it with the deleted curve's points.
        s->Delete(1, A_CURVEVTX, curve);
        s->Delete(1, A_CURVE, curve);
      });
      break;
    case kFxCurveList:
      if (code == kCbnEditChange) return OnNameEdit(s, hwnd, id);
      if (code == kCbnDropDown) return RefreshFlexPanel(s, hwnd);
      if (code != kCbnSelChange) return;
      Change(s, "Select a flex", [&] {
        const int item = static_cast<int>(SendDlgItemMessage(hwnd, id, CB_GETCURSEL, 0, 0));
        Tab<int> listed;
        // Uses the flex the list was filled for. Without a flex all curves are listed; choosing
        // one with a parent makes that parent the flex, and the next refresh narrows the list to
        // its curves.
        ListedCurves(s, flex, &listed);
        if (item < 0 || item >= listed.Count()) return Select(s, nullptr);
        CurveThing whole(s, FlexThingCode(listed[item], kFlexWhole));
        Select(s, &whole);
      });
      break;
    case kFxEnable:
      if (curve < 0) return;
      // The state is read and flipped at the current frame, because enabling is animated.
      Change(s, "Animated curve enable",
             [&] { s->SetCurveEnabled(curve, s->currentFrame, !s->IsCurveEnabled(curve, s->currentFrame)); });
      break;
    case kFxShowCurve:
      if (curve < 0) return;
      Change(s, "Change curve visibility",
             [&] { s->SetInt(s->GetInt(A_CURVE, curve, CurveF::Visible) ? 0 : 1, A_CURVE, curve, CurveF::Visible); });
      break;
    case kFxSolve:
      if (flex < 0) return;
      Change(s, "Solve flex", [&] {
        SolveFlexes(s, flex);
        FlexThing whole(s, FlexThingCode(flex, kFlexWhole));
        Select(s, &whole);
      });
      break;
    case kFxSolveAll:
      Change(s, "Solve all flexes", [&] {
        // Here -1 takes the place of a flex row and stands for all flexes.
        SolveFlexes(s, -1);
        Select(s, nullptr);
      });
      break;
    case kFxClear:
      if (flex < 0) return;
      Change(s, "Clear flex solution", [&] {
        // A field that is not a list holds no solved points, so there is nothing to delete.
        if (s->GetSafeType(A_FLEX, flex, FlexF::SolvedPoints) != DT_LIS) return;
        const int n = s->GetCount(A_FLEX, flex, FlexF::SolvedPoints);
        if (n > 0) s->Delete(n, A_FLEX, flex, FlexF::SolvedPoints, 0);
      });
      break;
    case kFxStartPt:
    case kFxEndPt: {
      // Any code other than kButtRightClick counts as a left click.
      const bool start = id == kFxStartPt, right = code == kButtRightClick;
      const char* label = start ? (right ? "Reset flex start point" : "Select flex start point")
                                : (right ? "Reset flex end point" : "Select flex end point");
      OnPick(s, start ? -2 : -3, start ? FlexF::ShowStart : FlexF::ShowEnd, start ? kFlexStart : kFlexEnd, right,
             label);
      break;
    }
    case kFxStartExact:
    case kFxEndExact: {
      if (flex < 0) return;
      // Mode 0 is exact and 1 perpendicular, so the box is checked for 0. The click flips the
      // stored value and does not read the box.
      const int field = id == kFxStartExact ? FlexF::StartMode : FlexF::EndMode;
      Change(s, id == kFxStartExact ? "Change flex start mode" : "Change flex end mode",
             [&] { s->SetInt(s->GetInt(A_FLEX, flex, field) ? 0 : 1, A_FLEX, flex, field); });
      break;
    }
    case kFxHost:
      if (code != kCbnSelChange || flex < 0) return;
      Change(s, "Change flex's parent object", [&] {
        const int item = static_cast<int>(SendDlgItemMessage(hwnd, id, CB_GETCURSEL, 0, 0));
        Tab<int> moving;
        MovingObjects(s, &moving);
        // Entry 0, "(world)", and no choice both store -1. With the moving objects {1, 3}, entry 2
        // stores object 3.
        s->SetInt(item >= 1 && item <= moving.Count() ? moving[item - 1] : -1, A_FLEX, flex, FlexF::Object);
      });
      break;
    case kFxParent:
      if (code != kCbnSelChange || curve < 0) return;
      Change(s, "Change curve's parent flex", [&] {
        const int item = static_cast<int>(SendDlgItemMessage(hwnd, id, CB_GETCURSEL, 0, 0));
        // The parent list has every flex after "(none)", so entry 3 is flex 2 and entry 0 stores
        // -1.
        s->SetInt(item >= 1 && item <= s->GetSafeCount(A_FLEX) ? item - 1 : -1, A_CURVE, curve, CurveF::Flex);
      });
      break;
    case kFxRough: panel.roughArmed = panel.roughArmed ? 0 : 1; break;
    case kFxTruncate:
      if (curve < 0) return;
      Change(s, "Truncate curve keys", [&] { Truncate(s, curve); });
      break;
    case kFxTune:
      if (curve < 0) return;
      Change(s, "Tune curve on frame", [&] { Tune(s, curve); });
      break;
    case kFxTrackAll:
      Change(s, "Curve tracking control", [&] { OpenCurveTrackDialog(s, curve); });
      break;
    default: return;
  }
  UpdateAllViews(s, 0);
}

// Null for an id that is not in the table; SpinnerEdit then writes nothing.
const FlexSpinner* SpinnerRow(int id) {
  for (const FlexSpinner& f : kFlexSpinners)
    if (f.id == id) return &f;
  return nullptr;
}

// A drag keeps one hold: each new value undoes the one before.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  // The flags are tested one by one, so a message may carry several. Dragging stiffness from 1
  // over 1.05 to 1.10: the begin opens a hold, the first change replaces it and writes 1.05, the
  // second cancels that back to 1 and writes 1.10, and the end accepts one step named "Flex
  // stiffness".
  const int id = LOWORD(wParam);
  const FlexSpinner* row = SpinnerRow(id);
  HandEdit& e = TheHandEdit();
  if (wParam & SPN_DRAGBEGIN) {
    // Holds the control's id from the start of the drag until its end or cancel resets it to idle.
    e.operation = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (wParam & SPN_CHANGED) {
    // Restores the value from before the drag, so that just the newest value is in the hold when
    // it is accepted.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    const int flex = GetSelectedFlexCurve(s, nullptr);
    const Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
    if (flex >= 0 && row && sp) {
      // Rounds to the nearest: 15.999 becomes 16, where a plain cast would give 15.
      if (row->integer) s->SetInt(static_cast<int>(std::lround(sp->value)), A_FLEX, flex, row->field);
      else s->SetDouble(sp->value, A_FLEX, flex, row->field);
    }
  }
  if (wParam & SPN_DRAGEND) {
    if (s->holding) s->Accept(row ? row->label : "");
    e.operation = kEditIdle;
  }
  if (wParam & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    e.operation = kEditIdle;
    // Cancel restores the scene, but the control still shows the dragged value until the panel is
    // refilled.
    RefreshFlexPanel(s, hwnd);
  }
  UpdateAllViews(s, 0);
}

// Callers take an entry's index as its place in items, so the combo box must not sort. A chosen
// value of -1 leaves nothing selected. CB_SETCURSEL sends no CBN_SELCHANGE, so refilling does not
// run the selection commands.
void FillCombo(HWND combo, const std::vector<Str>& items, int chosen) {
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < items.size(); ++i) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].Text()));
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

void ShowFlex(QilI* s, HWND hwnd, int flex) {
  Tab<int> moving;
  MovingObjects(s, &moving);
  std::vector<Str> names;
  names.push_back(Str("(world)"));
  const int host = s->GetInt(A_FLEX, flex, FlexF::Object);
  // Stays at "(world)" when the flex has no host or its host is not among the moving objects.
  int chosen = 0;
  for (int i = 0; i < moving.Count(); ++i) {
    Str name;
    s->GetString(&name, A_OBJ, moving[i], ObjF::Name);
    names.push_back(name);
    if (moving[i] == host) chosen = i + 1;
  }
  EnableItem(hwnd, kFxHost, true);
  FillCombo(GetDlgItem(hwnd, kFxHost), names, chosen);
  const double error = s->GetDouble(A_FLEX, flex, FlexF::Error);
  // An error of exactly 0 is shown as not solved.
  Str text("(not solved)");
  if (error != 0) text.Printf("%.2lf hpix", error);
  SetDlgItemText(hwnd, kFxError, text.Text());
  for (const FlexSpinner& f : kFlexSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, f.id));
    if (!sp) continue;
    double v = f.integer ? s->GetInt(A_FLEX, flex, f.field) : s->GetDouble(A_FLEX, flex, f.field);
    if (f.integer) v = std::round(v);
    // NaN has to be replaced first, since std::clamp would pass it through. A stored stiffness of
    // 150 shows as 100; the scene field is not written here.
    SpinnerSetValue(sp, std::clamp(std::isfinite(v) ? v : 0, 0.0, f.maximum));
    EnableItem(hwnd, f.id, true);
  }
  EnableItem(hwnd, kFxShowFlex, true);
  CheckDlgButton(hwnd, kFxShowFlex, s->GetInt(A_FLEX, flex, FlexF::Shown) ? 1 : 0);
  // The exact box has a meaning only while the end point is shown, so it follows that flag.
  EnableItem(hwnd, kFxStartExact, s->GetInt(A_FLEX, flex, FlexF::ShowStart) != 0);
  CheckDlgButton(hwnd, kFxStartExact, s->GetInt(A_FLEX, flex, FlexF::StartMode) == 0 ? 1 : 0);
  EnableItem(hwnd, kFxEndExact, s->GetInt(A_FLEX, flex, FlexF::ShowEnd) != 0);
  CheckDlgButton(hwnd, kFxEndExact, s->GetInt(A_FLEX, flex, FlexF::EndMode) == 0 ? 1 : 0);
  EnableItem(hwnd, kFxStartPt, true);
  EnableItem(hwnd, kFxEndPt, true);
  Highlight(hwnd, kFxStartPt, TheFlexPanelState().pickMode == -2);
  Highlight(hwnd, kFxEndPt, TheFlexPanelState().pickMode == -3);
}

// Counterpart of ShowFlex: each control enabled there must be disabled here, or it would stay
// usable after the flex is deselected.
void ShowNoFlex(HWND hwnd) {
  for (int id : {kFxHost, kFxCount, kFxStiffness, kFxStretch, kFxEndiness, kFxShowFlex, kFxStartExact, kFxEndExact})
    EnableItem(hwnd, id, false);
  SetDlgItemText(hwnd, kFxError, "");
  for (int id : {kFxStartPt, kFxEndPt}) {
    Highlight(hwnd, id, false);
    EnableItem(hwnd, id, false);
  }
}

void ShowCurve(QilI* s, HWND hwnd, int curve) {
  std::vector<Str> names;
  names.push_back(Str("(none)"));
  for (int f = 0; f < s->GetSafeCount(A_FLEX); ++f) {
    Str name, entry;
    s->GetString(&name, A_FLEX, f, FlexF::Name);
    const int host = s->GetInt(A_FLEX, f, FlexF::Object);
    Str hostName;
    // A flex in the world has host -1, so the row is checked and the name stays empty.
    if (host >= 0 && host < s->GetSafeCount(A_OBJ)) s->GetString(&hostName, A_OBJ, host, ObjF::Name);
    // Gives, for example, "Flex1 + Car" for a shown flex on the object Car and "Flex1 - Car" for a
    // hidden one.
    entry.Printf("%s%s%s", name.Text(), s->GetInt(A_FLEX, f, FlexF::Shown) ? " + " : " - ", hostName.Text());
    names.push_back(entry);
  }
  const int parent = s->GetInt(A_CURVE, curve, CurveF::Flex);
  EnableItem(hwnd, kFxParent, true);
  // Flex 2 is entry 3 because "(none)" is entry 0. A curve without a parent leaves no entry
  // chosen.
  FillCombo(GetDlgItem(hwnd, kFxParent), names, parent >= 0 ? parent + 1 : -1);
  EnableItem(hwnd, kFxShowCurve, true);
  CheckDlgButton(hwnd, kFxShowCurve, s->GetInt(A_CURVE, curve, CurveF::Visible) ? 1 : 0);
  EnableItem(hwnd, kFxEnable, true);
  CheckDlgButton(hwnd, kFxEnable, s->IsCurveEnabled(curve, s->currentFrame) ? 1 : 0);
}

void Init(QilI* s, HWND hwnd) {
  // Stored first, because the steps below can send messages to this window, and FlexPanelProc
  // ignores them while it has no scene.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kFlexPanelTemplate);
  s->panelWindows[kFlexPanelIndex] = hwnd;
  for (const FlexSpinner& f : kFlexSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, f.id));
    if (!sp) continue;
    sp->kind = f.integer ? kSpinnerInteger : 0;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = f.maximum;
    sp->step = f.step;
    sp->defaultValue = f.initial;
    SpinnerSetValue(sp, f.initial);
  }
  // These buttons stand for modes, and RefreshFlexPanel keeps them highlighted while the mode is
  // on.
  for (int id : {kFxNewFlex, kFxStartPt, kFxEndPt, kFxRough})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  InstallFlexOverlay(s, hwnd);
  gFlexTips = CreateDialogToolTips(s, kFlexTips, hwnd, 1);
  RefreshFlexPanel(s, hwnd);
  UIEventNotes::Post(kFlexPanelTemplate, hwnd, 4);
}

void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kFlexPanelTemplate, hwnd, 5);
  // An armed pick or rough import must not outlive the panel.
  TheFlexPanelState() = FlexPanelState();
  // The scene has one overlay slot, which another tool may have taken by now, so the name is
  // checked before deleting. The string_view compares the characters; comparing the bare pointers
  // would compare addresses.
  if (s->toolOverlay && std::string_view(s->toolOverlay->Name()) == "FlexOverlay") {
    delete s->toolOverlay;
    s->toolOverlay = nullptr;
  }
  CarrierPanelDestroyed(s, kFlexPanelIndex, hwnd, &gFlexTips);
}

// The tooltip frees the copy it is handed.
INT_PTR EndButtonTip(QilI* s, WPARAM control, LPARAM lParam) {
  auto* di = reinterpret_cast<NMTTDISPINFO*>(lParam);
  if (!di || di->hdr.code != kTipGetDispInfo) return 0;
  Str text;
  FlexEndButtonTip(s, static_cast<int>(control), &text);
  // The local string is gone after the return while the tooltip still needs the text, hence a heap
  // copy.
  di->lpszText = strdup(text.Text());
  return 0;
}

}  // namespace

// Reads the scene on each call, so the tip follows the latest edit. A shown start point at (1,
// 2.5, 0) with mode 0 gives "Start point: 1, 2.5, 0 (exact)." followed by the button hint.
void FlexEndButtonTip(QilI* s, int id, Str* out) {
  const int flex = GetSelectedFlexCurve(s, nullptr);
  if (id != kFxStartPt && id != kFxEndPt) {
    out->Set("tooltip???");
    return;
  }
  const bool start = id == kFxStartPt;
  if (flex < 0) {
    Str english;
    GetToolTipText(start ? &gStartTip : &gEndTip, out, &english);
    return;
  }
  const int shown = s->GetInt(A_FLEX, flex, start ? FlexF::ShowStart : FlexF::ShowEnd);
  const int mode = s->GetInt(A_FLEX, flex, start ? FlexF::StartMode : FlexF::EndMode);
  if (shown) {
    Vector p{0, 0, 0};
    s->Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, start ? FlexF::StartHandle : FlexF::EndHandle);
    out->Printf(start ? "Start point: %lg, %lg, %lg (%s). " : "End point: %lg, %lg, %lg (%s). ", p.x, p.y, p.z,
                mode ? "perpendicular" : "exact");
  } else {
    out->Printf(start ? "Start will be %s the first control point. " : "End will be %s the last control point. ",
                mode ? "perpendicular to" : "same as");
  }
  out->AppendPrintf("%s", start ? "Button is blue in simple place-on-tracker mode for setup. Right-click to remove "
                                  "the start point."
                                : "Button is blue in simple place-on-tracker mode for setup.");
}

// Rebuilds the controls from the scene and selection. The order of names and of listed curves must
// match what Command expects when it turns an entry back into a row.
void RefreshFlexPanel(QilI* s, HWND hwnd) {
  int curve = -1;
  const int flex = GetSelectedFlexCurve(s, &curve);
  Highlight(hwnd, kFxNewFlex, CreationArmed(s));
  std::vector<Str> names;
  for (int f = 0; f < s->GetSafeCount(A_FLEX); ++f) {
    Str name;
    s->GetString(&name, A_FLEX, f, FlexF::Name);
    names.push_back(name);
  }
  FillCombo(GetDlgItem(hwnd, kFxFlexList), names, flex);
  if (flex >= 0) ShowFlex(s, hwnd, flex);
  else ShowNoFlex(hwnd);
  for (int id : {kFxClear, kFxSolve, kFxDeleteFlex}) EnableItem(hwnd, id, flex >= 0);
  Tab<int> listed;
  ListedCurves(s, flex, &listed);
  names.clear();
  // A position in the listed curves, not a curve row; -1 when the selected curve is not listed.
  int chosen = -1;
  for (int i = 0; i < listed.Count(); ++i) {
    Str name;
    s->GetString(&name, A_CURVE, listed[i], CurveF::Name);
    names.push_back(name);
    if (listed[i] == curve) chosen = i;
  }
  // Enabled even without a flex, so that curves without a parent can still be chosen.
  EnableItem(hwnd, kFxCurveList, true);
  FillCombo(GetDlgItem(hwnd, kFxCurveList), names, chosen);
  if (curve >= 0) {
    ShowCurve(s, hwnd, curve);
  } else {
    for (int id : {kFxParent, kFxShowCurve, kFxEnable}) EnableItem(hwnd, id, false);
  }
  for (int id : {kFxDeleteCurve, kFxTruncate}) EnableItem(hwnd, id, curve >= 0);
  // Must come before SelectedCount, so that the button follows the current selection.
  s->RefreshSelection();
  EnableItem(hwnd, kFxRough, s->SelectedCount() > 0);
  Highlight(hwnd, kFxRough, TheFlexPanelState().roughArmed != 0);
  CheckDlgButton(hwnd, kFxKeyAll, s->keyAllPoints[1] ? 1 : 0);
}

INT_PTR FlexPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  // Windows sends some messages before WM_INITDIALOG, when no scene is stored yet.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY: SpinnerEdit(s, hwnd, wParam); return 1;
    case WM_NOTIFY: return EndButtonTip(s, wParam, lParam);
    case WMU_PANELACTIVATE: InstallFlexOverlay(s, hwnd); return 1;
    case WMU_PANELREFRESH:
      // A request with bit 0 of wParam set leaves the controls as they are.
      if (!(wParam & 1)) RefreshFlexPanel(s, hwnd);
      return 1;
    case WM_DESTROY:
      // Needs the scene, so the user data is cleared afterwards; messages that still follow then
      // find null and are ignored.
      Destroy(s, hwnd);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      // WM_PAINT is kept from the colour handler, so the dialog's default painting runs.
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
