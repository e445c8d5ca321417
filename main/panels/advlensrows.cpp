/*
 * Runs each lens panel that an AdvLensMember describes as rows of a label, a mode button and a
 * spinner. RowAt decides what a row number means on the current page, and layout, refresh, clicks
 * and spinner edits all ask it, so they agree. Layout sets names, ranges and choices; Refresh then
 * fills in the values of the camera that FindLensTarget picks, so Layout has to run first when a
 * page changes. Edit wraps a single change in one undo step, while a spinner drag keeps a
 * transaction open across messages.
 */
#include "panels/advlensrows.h"

#include <algorithm>
#include <cmath>

#include "camview/camgroup.h"
#include "camview/camview.h"
#include "core/base/assert.h"
#include "panels/advlenspanel.h"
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
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

using namespace lenskit;

// The rows of a page on the members with several pages; a one-page member has as many rows as it
// needs.
constexpr int kRowsPerPage = 9;
// The same bit of CalcBits that the Classic panel's rolling shutter box flips.
constexpr int kBitRolling = 128;
// The largest finite float, so the distance spinner has in effect no limits.
constexpr double kLargestFloat = 3.4028234663852886e38;
// The position in this list is the mode stored in the scene, so the order must stay. A fixed
// parameter is offered only the first two.
const char* const kModes[] = {"Manual", "Calculate", "Animate at keys", "Animate by frame"};

const ToolTipRow kPanelTips[] = {
    {IDC_ADVLENS_MODEL,
     "Select the lens model to be used. Changing to an incompatible model will clear and reset all the "
     "parameters, so exercise care and set this initially."},
    {IDC_ADVLENS_README, "With great power comes great responsibility... described here."},
    {IDC_ADVROW_ADDKEYS,
     "Add a key at the current value at the current frame for every parameter in 'Animate at keys' mode, to "
     "indicate that its value should be solved on this frame. If control key is down, add keys on any frame with "
     "an existing key."},
    {IDC_ADVROW_PREVKEY, "Go backwards to the next previous frame containing a key on any of the lens parameters."},
    {IDC_ADVROW_NEXTKEY, "Go forwards to the next following frame containing a key on any of the lens parameters."},
    {IDC_ADVLENS_RESET,
     "Reset all parameters to their default value, without removing any keys. If clicked while holding control, "
     "all keys are removed; while holding shift, all following keys are truncated. With control and shift, all "
     "keys are removed and the solving modes are reset also."},
    {0, nullptr},
};
// The five panels share one set of tips, listed under a name for each.
const ToolTipTable gTipTables[] = {
    {"advrad4lens", kPanelTips}, {"advana6lens", kPanelTips}, {"advana6Mlens", kPanelTips},
    {"advmodlens", kPanelTips},  {"advfishlens", kPanelTips},
};

// What a row shows.
enum RowKind { kParamRow, kDistanceRow, kRollingRow, kUnusedRow };
// param is an index only for a kParamRow; the other kinds leave it at -1.
struct Row {
  RowKind kind = kUnusedRow;
  int param = -1;
};

// Zeros in the list are empty slots and are skipped, so a model of 0 is served by no member.
bool Serves(const AdvLensMember& m, int model) {
  for (int t : m.types)
    if (t && t == model) return true;
  return false;
}

// The stored page is clamped before use. One-page members get 0 without a look at *m.page, which
// they share.
int PageOf(const AdvLensMember& m) { return m.pageCount > 1 ? std::clamp(*m.page, 0, m.pageCount - 1) : 0; }

// Rows of the page: the page's parameters, then on the last page the
// anamorphic distance (anamorphic members) and the rolling shutter.
Row RowAt(const AdvLensMember& m, int r) {
  // With 23 parameters on 3 pages, the last page has first = 18 and params = 5: rows 0 to 4 are
  // parameters 18 to 22, row 5 is the distance, row 6 the rolling shutter, and rows 7 and 8 are
  // unused.
  const int first = m.pageCount > 1 ? kRowsPerPage * PageOf(m) : 0;
  const int params = m.pageCount > 1 ? std::min(kRowsPerPage, m.paramCount - first) : m.paramCount;
  if (r < params) return {kParamRow, first + r};
  if (m.pageCount > 1 && PageOf(m) != m.pageCount - 1) return {};
  int extra = r - params;
  // The decrement happens only for an anamorphic member, where the distance takes the first extra
  // row and moves the rolling shutter to the second. For other members the rolling shutter is the
  // first extra row.
  if (m.anamorphic && extra-- == 0) return {kDistanceRow, -1};
  if (extra == 0) return {kRollingRow, -1};
  return {};
}

// The one row added to a one-page member is the rolling shutter. No room is counted for a distance
// row, so an anamorphic member has to use several pages.
int RowCount(const AdvLensMember& m) { return m.pageCount > 1 ? kRowsPerPage : m.paramCount + 1; }

int RowOfControl(const AdvLensMember& m, int id, int first) {
  // Relies on the controls of one column having consecutive ids: first + 4 is row 4. Ids outside
  // the rows, including 0, give -1.
  const int r = id - first;
  return r >= 0 && r < RowCount(m) ? r : -1;
}

Butt* ButtAt(HWND hwnd, int id) { return ButtOf(GetDlgItem(hwnd, id)); }

void SetModes(Butt* b, int count) {
  if (!b) return;
  // Layout runs again on a page change, so the old choices must go before new ones are added.
  Butt::ClearChoices(b);
  for (int i = 0; i < count; ++i) Butt::AddTextChoice(b, kModes[i]);
}

void ShowChoice(Butt* b, int choice) {
  // Repainting only on a real change keeps the buttons from flickering, as a refresh comes often.
  if (b && b->choice != choice) {
    b->choice = choice;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

void Layout(const AdvLensMember& m, HWND hwnd, int model) {
  for (int r = 0; r < RowCount(m); ++r) {
    // The controls of a row are reused by every page, so name, range and choices are set anew each
    // time.
    const Row row = RowAt(m, r);
    HWND label = GetDlgItem(hwnd, IDC_ADVROW_LABEL + r), mode = GetDlgItem(hwnd, IDC_ADVROW_MODE + r);
    HWND spin = GetDlgItem(hwnd, IDC_ADVROW_SPINNER + r);
    const int show = row.kind == kUnusedRow ? SW_HIDE : SW_SHOW;
    for (HWND w : {label, mode, spin})
      if (w) ShowWindow(w, show);
    if (row.kind == kUnusedRow) continue;
    const int id = IDC_ADVROW_SPINNER + r;
    Spinner* sp = SpinnerOf(spin);
    // Read before SetUpSpinner and put back after it. Refresh brings the row's real value later.
    const double keep = sp ? sp->value : 0;
    if (row.kind == kParamRow) {
      // The member's spin function knows the parameter by its index over all pages, not by its row
      // on this one.
      const AdvLensRowSpin s = m.spin(row.param);
      SetUpSpinner(hwnd, id, s.kind, s.lo, s.hi, 0.001, s.reset, s.decimals);
      const char* name = AdvLensParamName(model, row.param);
      SetWindowText(label, name ? name : "");
      SetModes(ButtOf(mode), IsAdvLensParamFixed(model, row.param) ? 2 : 4);
    } else if (row.kind == kDistanceRow) {
      SetUpSpinner(hwnd, id, 3, -kLargestFloat, kLargestFloat, 0.001, 0, 3);
      SetWindowText(label, "Anam.Distance");
      SetModes(ButtOf(mode), 4);
    } else {
      SetUpSpinner(hwnd, id, 0, -1.25, 1.25, 0.001, 0, 4);
      SetWindowText(label, "Rolling shutter");
      SetModes(ButtOf(mode), 2);
    }
    if (sp) SpinnerSetValue(sp, keep);  // clamped into the new range
  }
}

char ModeOf(QilI* s, ObjRef t, int k) {
  char mode = 0;
  // The stored list can be shorter than the model's parameter list. A missing entry reads as 0,
  // which is Manual.
  if (k < s->GetCount(A_OBJ, t.row, ObjF::AdvLensModes)) s->Get(DT_CHAR, &mode, 1, A_OBJ, t.row, ObjF::AdvLensModes, k);
  return mode;
}

void SetModeOf(QilI* s, ObjRef t, int k, int mode) {
  const char m = static_cast<char>(mode);
  s->Set(DT_CHAR, &m, 1, A_OBJ, t.row, ObjF::AdvLensModes, k);
}

bool ShotRolls(QilI* s, ObjRef t) {
  const int shot = s->GetInt(A_OBJ, t.row, ObjF::Shot);
  return shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::EnableRolling) != 0;
}

bool DistanceKeyedAt(QilI* s, ObjRef t, int frame) {
  GenKeyChan chan;
  // The channel is attached for this one question; a negative result from FindKey means no key on
  // the frame.
  chan.Attach(s, 1, A_OBJ, t.row, ObjF::AnamorphicDistance);
  return chan.FindKey(frame) >= 0;
}

void Refresh(const AdvLensMember& m, QilI* s, HWND hwnd) {
  const LensTarget t = FindLensTarget(s);
  if (!t.camera.Ok()) return;
  HWND chooser = GetDlgItem(hwnd, IDC_ADVLENS_MODEL);
  // The chooser is brought up to date before the Serves test, so it shows the new model even when
  // the rows of this panel no longer fit it.
  const int index = ChooserIndexOfLensType(t.model);
  if (chooser && SendMessage(chooser, CB_GETCURSEL, 0, 0) != index) SendMessage(chooser, CB_SETCURSEL, index, 0);
  if (!Serves(m, t.model)) return;  // the panel of the new model is on its way
  // The set-most list works as a menu: after a choice it goes back to entry 0, its caption.
  if (HWND most = GetDlgItem(hwnd, IDC_ADVROW_SETMOST); most && SendMessage(most, CB_GETCURSEL, 0, 0) != 0)
    SendMessage(most, CB_SETCURSEL, 0, 0);
  // The page buttons act as a group in which the current page is the checked one. Only buttons
  // whose state changes are repainted.
  for (int p = 0; m.pageCount > 1 && p < m.pageCount; ++p)
    if (Butt* b = ButtAt(hwnd, IDC_ADVROW_PAGE + p); b && b->checked != (p == PageOf(m) ? 1 : 0)) {
      b->checked = p == PageOf(m) ? 1 : 0;
      InvalidateRect(b->window, nullptr, TRUE);
    }
  const int frame = s->currentFrame;
  for (int r = 0; r < RowCount(m); ++r) {
    const Row row = RowAt(m, r);
    const int id = IDC_ADVROW_SPINNER + r;
    Butt* mode = ButtAt(hwnd, IDC_ADVROW_MODE + r);
    switch (row.kind) {
      case kParamRow:
        // The spinner shows the value at the current frame and is marked as keyed when that very
        // frame has a key.
        ShowSpinner(hwnd, id, s->GetObjAdvLensParam(row.param, t.camera, frame),
                    s->FindObjAdvLensParamKey(row.param, t.camera, frame) >= 0);
        ShowChoice(mode, ModeOf(s, t.camera, row.param));
        break;
      case kDistanceRow: {
        ShowSpinner(hwnd, id, s->GetObjAnamorphicDistance(t.camera, frame), DistanceKeyedAt(s, t.camera, frame));
        ShowChoice(mode, s->GetInt(A_OBJ, t.camera.row, ObjF::AnamorphicDistanceMode));
        break;
      }
      case kRollingRow:
        ShowSpinner(hwnd, id, s->GetDouble(A_OBJ, t.camera.row, ObjF::SolvedRolling), 0);
        // A rolling shutter set on the shot itself takes the place of the solver's value, so the
        // spinner is disabled then.
        Enable(hwnd, id, !ShotRolls(s, t.camera));
        ShowChoice(mode, (s->GetInt(A_OBJ, t.camera.row, ObjF::CalcBits) & kBitRolling) ? 1 : 0);
        break;
      case kUnusedRow: break;
    }
  }
}

// --- commands ---

template <class F>
void Edit(QilI* s, const char* label, F apply) {
  // apply runs inside the transaction, so whatever it writes becomes one undo step under the
  // label.
  s->Begin(QM_BEGIN_TAG);
  apply();
  s->Accept(label);
  UpdateAllViews(s, 0);
}

// Going back adds count - 1 instead of subtracting 1, which keeps the remainder from turning
// negative: mode 0 of 4 gives 3 % 4 = 3.
int Cycle(int mode, int count, bool back) { return back ? (mode + count - 1) % count : (mode + 1) % count; }

void ModeClick(const AdvLensMember& m, QilI* s, HWND hwnd, const LensTarget& t, int r, bool back) {
  const Row row = RowAt(m, r);
  switch (row.kind) {
    case kParamRow: {
      if (row.param >= m.paramCount) return;
      const int count = IsAdvLensParamFixed(t.model, row.param) ? 2 : 4;
      // A stored mode can lie beyond the choices on offer. Mode 3 on a fixed parameter counts as
      // 1, so a click moves on to 0.
      const int now = std::clamp<int>(ModeOf(s, t.camera, row.param), 0, count - 1);
      Edit(s, "Set lens param solve mode", [&] { SetModeOf(s, t.camera, row.param, Cycle(now, count, back)); });
      return;
    }
    case kDistanceRow: {
      const int now = std::clamp(s->GetInt(A_OBJ, t.camera.row, ObjF::AnamorphicDistanceMode), 0, 3);
      Edit(s, "Set anamorph distance mode",
           [&] { s->SetInt(Cycle(now, 4, back), A_OBJ, t.camera.row, ObjF::AnamorphicDistanceMode); });
      return;
    }
    case kRollingRow:
      Edit(s, "Rolling shutter mode", [&] {
        // With two states both directions lead to the other one, so back is not needed here.
        s->SetInt(s->GetInt(A_OBJ, t.camera.row, ObjF::CalcBits) ^ kBitRolling, A_OBJ, t.camera.row, ObjF::CalcBits);
      });
      return;
    case kUnusedRow: return;
  }
}

void SetMost(const AdvLensMember& m, QilI* s, HWND hwnd, const LensTarget& t) {
  const int index = static_cast<int>(SendMessage(GetDlgItem(hwnd, IDC_ADVROW_SETMOST), CB_GETCURSEL, 0, 0));
  // Entry 0 is the caption, and a missing list or selection gives 0 or less; neither changes
  // anything.
  if (index < 1 || index > 4) return;
  const int mode = index - 1;
  Edit(s, "Set multiple solve modes", [&] {
    // Covers the parameters of every page, not just the visible one. A fixed parameter cannot be
    // animated, so for the two animated modes it gets 1, Calculate. The distance and rolling
    // shutter rows keep their modes.
    for (int k = 0; k < m.paramCount; ++k)
      SetModeOf(s, t.camera, k, mode >= 2 && IsAdvLensParamFixed(t.model, k) ? 1 : mode);
  });
}

bool ControlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

void Reset(const AdvLensMember& m, QilI* s, const LensTarget& t) {
  // Both keys are read once at the start, so the choice of branch and the delete code below rest
  // on the same state.
  const bool control = ControlHeld(), shift = ShiftHeld();
  if (control && shift) {
    Edit(s, "Reset lens distortion calculations", [&] {
      s->ClearObjLensTerms(t.camera, -1);
      s->InitObjAdvLensParams(t.camera, 1);
    });
  } else if (control || shift) {
    Edit(s, "Delete advanced lens keys", [&] {
      // Goes through the member's parameters on all pages. Control passes 8 and shift 4, the same
      // codes as DeleteMode; the distance row's keys are not part of this loop.
      for (int k = 0; k < m.paramCount; ++k)
        s->DeleteObjAdvLensParamKeys(k, t.camera, s->currentFrame, control ? 8 : 4);
    });
  } else {
    Edit(s, "Reset advanced lens key values", [&] { s->InitObjAdvLensParams(t.camera, 3); });
  }
}

bool HasLensKeyAt(QilI* s, ObjRef t, int frame) {
  // Asks the scene for the count, so no member is needed. Keys on the anamorphic distance do not
  // count as lens keys here.
  const int n = s->GetObjAdvLensParamCount(t);
  for (int k = 0; k < n; ++k)
    if (s->FindObjAdvLensParamKey(k, t, frame) >= 0) return true;
  return false;
}

void ShotRange(QilI* s, ObjRef t, int* first, int* last) {
  // A camera without a shot gets the range 0 to 0.
  const int shot = s->GetInt(A_OBJ, t.row, ObjF::Shot);
  *first = shot >= 0 ? s->GetInt(A_SHOT, shot, ShotF::Start) : 0;
  *last = shot >= 0 ? s->GetInt(A_SHOT, shot, ShotF::Stop) : 0;
}

// The nearest frame with a lens key in the direction, or the shot's end.
void StepToKey(QilI* s, const LensTarget& t, int step) {
  int first = 0, last = 0;
  ShotRange(s, t.camera, &first, &last);
  const int end = step < 0 ? first : last;
  int f = s->currentFrame;
  // Also covers a camera without a shot: both ends are 0, and a step never runs away from the
  // range.
  if (step < 0 ? f <= end : f >= end) return;  // at the end, or outside the shot
  // Starts one frame on, so a key on the current frame is passed over. In a shot from 0 to 100
  // with keys at 10 and 40, going forwards from 25 stops at 40 and then at 100, which needs no
  // key.
  for (f += step; f != end && !HasLensKeyAt(s, t.camera, f); f += step) {
  }
  SetCurrentFrame(s, f);
  Tab<CamViewRef> views;
  FindCamViews(s, &views);
  // The target may have moved out of sight with the new frame, so each camera view is centered
  // again before the redraw.
  for (int i = 0; i < views.Count(); ++i)
    if (CamView* v = GetCamViewOfWindow(views[i].window)) v->CenterOnSelection();
  UpdateAllViews(s, 0);
}

void Command(const AdvLensMember& m, QilI* s, HWND hwnd, int id, int code) {
  const LensTarget t = FindLensTarget(s);
  if (!t.camera.Ok()) return;
  // Mode buttons are told apart by their id range before the switch. A left click goes forwards
  // through the modes, a right click backwards, and other notices from the button end here.
  if (const int r = RowOfControl(m, id, IDC_ADVROW_MODE); r >= 0) {
    if (code == kButtClick || code == kButtRightClick) ModeClick(m, s, hwnd, t, r, code == kButtRightClick);
    return;
  }
  if (id >= IDC_ADVROW_PAGE && id < IDC_ADVROW_PAGE + m.pageCount && m.pageCount > 1) {
    *m.page = id - IDC_ADVROW_PAGE;
    // The page has to be stored first, as RowAt reads it. Layout then gives the rows their new
    // meaning, and the refresh fills in their values.
    Layout(m, hwnd, t.model);
    SendMessage(hwnd, WMU_PANELREFRESH, 0, 0);
    return;
  }
  switch (id) {
    case IDC_ADVLENS_MODEL:
      if (code == CBN_SELCHANGE)
        ChangeAdvLensType(s, LensTypeOfChooserIndex(static_cast<int>(SendMessage(GetDlgItem(hwnd, id), CB_GETCURSEL, 0, 0))));
      return;
    case IDC_ADVROW_SETMOST:
      if (code == CBN_SELCHANGE) SetMost(m, s, hwnd, t);
      return;
    case IDC_ADVROW_ADDKEYS: {
      // The control key is read when the button is clicked, before the edit begins.
      const bool all = ControlHeld();
      Edit(s, "Add keys on at-keys parameters", [&] { AddKeysOnAtKeysParams(s, t.camera, s->currentFrame, all); });
      return;
    }
    case IDC_ADVROW_PREVKEY: StepToKey(s, t, -1); return;
    case IDC_ADVROW_NEXTKEY: StepToKey(s, t, 1); return;
    case IDC_ADVLENS_RESET: Reset(m, s, t); return;
    case IDC_ADVLENS_README: ShowLensReadme(s); return;
    default: return;
  }
}

// --- spinner edits ---

int DeleteMode() { return ControlHeld() ? 8 : ShiftHeld() ? 4 : 0; }

void DeleteKeys(QilI* s, const LensTarget& t, const Row& row) {
  // Deletes at or around the current frame, depending on the keys held. The rolling shutter is one
  // value without keys, so its row does nothing.
  const int frame = s->currentFrame;
  if (row.kind == kParamRow)
    Edit(s, "Delete advanced lens keys", [&] { s->DeleteObjAdvLensParamKeys(row.param, t.camera, frame, DeleteMode()); });
  else if (row.kind == kDistanceRow)
    Edit(s, "Delete anamorphic distance keys", [&] { s->DeleteObjAnamorphicDistanceKeys(t.camera, frame, DeleteMode()); });
}

void Write(QilI* s, const LensTarget& t, const Row& row, double v) {
  // Parameters and distance are written as a key on the current frame, the rolling shutter as a
  // plain value. The caller must have a transaction open.
  const int frame = s->currentFrame;
  switch (row.kind) {
    case kParamRow: s->SetObjAdvLensParamKey(row.param, t.camera, frame, v); return;
    case kDistanceRow: s->SetObjAnamorphicDistanceKey(t.camera, frame, v); return;
    case kRollingRow: s->SetDouble(v, A_OBJ, t.camera.row, ObjF::SolvedRolling); return;
    case kUnusedRow: return;
  }
}

void EndLabel(const LensTarget& t, const Row& row, Str* out) {
  if (row.kind == kDistanceRow) out->Set("Set anamorphic distance");
  else if (row.kind == kRollingRow) out->Set("Set rolling shutter");
  else out->Printf("Set lens %s (solver)", AdvLensParamName(t.model, row.param));
}

void SpinnerEdit(const AdvLensMember& m, QilI* s, HWND hwnd, WPARAM wParam) {
  const int id = static_cast<int>(wParam & 0xffff);
  const WPARAM flags = wParam & ~static_cast<WPARAM>(0xffff);
  const int r = RowOfControl(m, id, IDC_ADVROW_SPINNER);
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  const LensTarget t = FindLensTarget(s);
  // The target can already have a model of another panel while this window is still open; its
  // parameter numbers would then mean something else.
  if (r < 0 || !sp || !t.camera.Ok() || !Serves(m, t.model)) return;
  const Row row = RowAt(m, r);
  if (row.kind == kUnusedRow) return;
  // Deleting keys is a complete undo step of its own through Edit, so it is kept apart from the
  // drag flags.
  if (flags & SPN_DELETEKEYS) {
    DeleteKeys(s, t, row);
  } else if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->lensDragSpinner = 0;
  } else {
    if (flags & SPN_DRAGBEGIN) {
      s->lensDragSpinner = id;
      s->Begin(QM_BEGIN_TAG);
      // Marks the state that each later change of the drag goes back to, while the transaction
      // itself stays open.
      s->SetSubStart();
    }
    if (flags & SPN_CHANGED) {
      // Only the last value of a drag is kept, as one step.
      if (!s->holding) s->Begin(QM_BEGIN_TAG), s->SetSubStart();
      // Takes back the previous value of the drag before writing the next. Without it, a key left
      // by an earlier write could remain in the result.
      s->RevertToSubStart();
      Write(s, t, row, sp->value);
    }
    if (flags & SPN_DRAGEND) {
      Str label;
      EndLabel(t, row, &label);
      // The name of the undo step is built only here, because a drag can still be cancelled until
      // its end.
      if (s->holding) s->Accept(label.Text());
      s->lensDragSpinner = 0;
    }
  }
  UpdateAllViews(s, 0);
}

// --- life ---

void Init(const AdvLensMember& m, QilI* s, HWND hwnd) {
  // Stored before anything else, since AdvLensRowsProc drops messages for a window without a
  // scene.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, m.templateId);
  const LensTarget t = FindLensTarget(s);
  // A member without a title shares its template between models, so the title comes from the model
  // that is active when the panel opens.
  if (m.title) SetWindowText(hwnd, m.title);
  else if (m.templateId == 262) SetWindowText(hwnd, FisheyePanelTitle(t.model));
  FillAdvLensTypeChooser(hwnd, IDC_ADVLENS_MODEL);
  if (HWND most = GetDlgItem(hwnd, IDC_ADVROW_SETMOST)) {
    SendMessage(most, CB_RESETCONTENT, 0, 0);
    SendMessage(most, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(Set most to...)"));
    // The modes follow the caption, so a mode's place in the list is its number plus 1; SetMost
    // subtracts it again.
    for (const char* mode : kModes) SendMessage(most, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
  }
  // When the target's model is not one of this member's, the rows are laid out for its first
  // model, so the labels still have names to show.
  Layout(m, hwnd, Serves(m, t.model) ? t.model : m.types[0]);
  for (int id : {IDC_ADVROW_PREVKEY, IDC_ADVROW_NEXTKEY})
    if (Butt* b = ButtAt(hwnd, id)) b->repeats = 1;
  VuState state;
  // The state opened here stays open over the first refresh and is closed by End below.
  OpenAdvLensPlacement(hwnd, &state);
  ShowWindow(hwnd, SW_SHOW);
  CreateDialogToolTips(s, kPanelTips, hwnd, 1);  // the tips live on the controls
  AddViewWindow(s, hwnd);
  Refresh(m, s, hwnd);
  state.End();
  UIEventNotes::Post(m.templateId, hwnd, 4);
}

void Destroy(const AdvLensMember& m, QilI* s, HWND hwnd) {
  ForgetAdvLensPanel(s, hwnd, m.templateId);
  // lensDragSpinner is shared through the scene, so only an id among this panel's spinners is
  // cancelled. With no drag it is 0, which RowOfControl turns into -1.
  if (RowOfControl(m, s->lensDragSpinner, IDC_ADVROW_SPINNER) >= 0) {
    if (s->holding) s->Cancel();  // a drag cut short writes nothing
    s->lensDragSpinner = 0;
  }
}

}  // namespace

const char* FisheyePanelTitle(int model) {
  switch (model) {
    case 9: return "Stereographic Fisheye Solver Controls";
    case 10: return "Equidistant Fisheye Solver Controls";
    case 11: return "Equisolid Fisheye Solver Controls";
    case 12: return "Orthographic Fisheye Solver Controls";
    // Used when the panel opens while the target has a model outside 9 to 12.
    default: return "Unknown Fisheye Solver Controls?";
  }
}

void AddKeysOnAtKeysParams(QilI* s, ObjRef t, int frame, bool all) {
  const int n = s->GetObjAdvLensParamCount(t);
  // Writes the value a parameter already has on the frame as its key, for parameters in mode 2,
  // Animate at keys; the others are left alone.
  auto keyAt = [&](int f) {
    for (int k = 0; k < n; ++k)
      if (ModeOf(s, t, k) == 2) s->SetObjAdvLensParamKey(k, t, f, s->GetObjAdvLensParam(k, t, f));
  };
  if (!all) {
    keyAt(frame);
    return;
  }
  // With a shot ending at 100, the current frame at 20 and keys at 10, 30 and 60, the loop below
  // adds keys at 30 and 60 and leaves 10 as it is.
  int first = 0, last = 0;
  ShotRange(s, t, &first, &last);
  // Forwards: the scene keeps no playback direction of its own.
  for (int f = frame; f <= last; ++f)
    if (HasLensKeyAt(s, t, f)) keyAt(f);
}

INT_PTR AdvLensRowsProc(const AdvLensMember& m, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(m, reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Covers messages that come before WM_INITDIALOG or after WM_DESTROY.
  if (!s) return 0;
  INT_PTR answer = 0;
  // Painting, saving the view state and closing are the same for all lens panels and are answered
  // before the switch.
  if (HandleAdvLensWindowMessage(hwnd, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(m, s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 0;
    case WMU_SPINNERNOTIFY: SpinnerEdit(m, s, hwnd, wParam); return 1;
    case WMU_PANELREFRESH: Refresh(m, s, hwnd); return 1;
    case WM_DESTROY:
      Destroy(m, s, hwnd);
      // Comes after Destroy, which still needs the scene to end a drag and to drop the window from
      // its lists.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}
