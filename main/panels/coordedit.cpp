// What the coordinate panel's controls do to the selected trackers, each
// edit one undo step, and the "Set Target" dialog.
#include <cmath>
#include <string>

#include "core/base/assert.h"
#include "core/dlganchor.h"
#include "core/base/globals.h"
#include "panels/coordpanel.h"
#include "panels/coordpanel_pvt.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "panels/coordpick.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace coordpan {

// Reads the scene's axis mode and checks its range. Callers pass the result straight to ToShown
// and ToInternal, which index the three rows of kAxes with it unchecked, so the bounds test
// belongs here.
int AxisMode(QilI* s) {
  const int mode = s->GetInt(A_SCENE, ScnF::AxisMode);
  if (mode < 0 || mode > 2) AssertFail("axis mode outside 0 to 2");
  return mode;
}

namespace {

struct Coefficients {
  double a, b, c;
};
// Rows are indexed by axis mode. Row 0 leaves a point as it is, row 1 shows internal Z as Y and
// negated internal Y as Z, and row 2 swaps Y and Z. A new row must keep the 2 by 2 matrix (a b; c
// a) orthogonal, because ToInternal inverts by transposing it.
constexpr Coefficients kAxes[3] = {{1, 0, 0}, {0, 1, -1}, {0, 1, 1}};

// Polarity pair k (bit k positive, bit 4 + k negative), optionally with its
// signs exchanged.
int Pair(int bits, int k, bool flip) {
  // The result is always placed at pair 0: positive in bit 0, negative in bit 4. Callers shift it
  // left by the number of the pair it should become.
  const int pos = (bits >> k) & 1, neg = (bits >> (4 + k)) & 1;
  return flip ? neg | pos << 4 : pos | neg << 4;
}

}  // namespace

// Turns an internal point into the axes the user sees; X is never touched. In mode 1, the internal
// point (1, 2, 3) gives y = 1*3 and z = -1*2, so (1, 3, -2) is shown.
Vector ToShown(int mode, const Vector& p) {
  const Coefficients& k = kAxes[mode];
  return Vector{p.x, k.a * p.y + k.b * p.z, k.c * p.y + k.a * p.z};
}

// Inverse of ToShown, made by exchanging b and c. In mode 1 the shown point (1, 3, -2) gives y =
// -1*-2 = 2 and z = 1*3 = 3, which is (1, 2, 3) again. Change the two functions together, or an
// edit to one coordinate will disturb the others.
Vector ToInternal(int mode, const Vector& p) {
  const Coefficients& k = kAxes[mode];
  return Vector{p.x, k.a * p.y + k.c * p.z, k.b * p.y + k.a * p.z};
}

// Mode 2 swaps the Y and Z pairs; mode 1 shows the internal Z pair as Y and
// the internal Y pair, signs exchanged, as Z.
int PolarityToShown(int mode, int bits) {
  if (mode == 0) return bits;
  // 0x66 covers bits 1, 2, 5 and 6, the Y and Z pairs; the X pair and bits 3 and 7 pass through.
  // In mode 1 an internal positive Y, 0x02, flips to 0x10 and shifts to 0x40, negative Z, in step
  // with ToShown.
  const int keep = bits & ~0x66;
  return keep | Pair(bits, 2, false) << 1 | Pair(bits, 1, mode == 1) << 2;
}

int PolarityToInternal(int mode, int bits) {
  if (mode == 0) return bits;
  const int keep = bits & ~0x66;
  // Here the exchanged signs apply to the shown Z pair, which goes back to Y. In mode 1, 0x40
  // reads as pair 2 negative, flips to 0x01 and shifts to 0x02, undoing PolarityToShown.
  return keep | Pair(bits, 1, false) << 2 | Pair(bits, 2, mode == 1) << 1;
}

// Returns a copy of the selected tracker indices after refreshing the selection, so callers can
// clone trackers or alter the selection while they loop over it.
std::vector<int> Selection(QilI* s) {
  s->RefreshSelection();
  std::vector<int> sel;
  for (int i = 0; i < s->SelectedCount(); ++i) sel.push_back(s->GetSelected(i));
  return sel;
}

// Gives the object that owns the tracker t is linked to, or -1 when the stored link is negative or
// beyond the tracker count.
int TargetObject(QilI* s, int t) {
  const int target = s->GetInt(A_TRACKER, t, TrkF::Opposite);
  return target >= 0 && target < s->TrackerCount() ? s->GetInt(A_TRACKER, target, TrkF::Owner) : -1;
}

namespace {

// The label the end of a spinner drag accepts its change under.
const char* gPendingLabel = nullptr;

int Field(QilI* s, int t, int field) { return s->GetInt(A_TRACKER, t, field); }

int ButtonState(HWND hwnd, int id) {
  Butt* b = ButtOf(GetDlgItem(hwnd, id));
  // A missing button and a zero or negative checked value both count as off, so the result can be
  // stored directly as a 0 or 1 field.
  return b ? (b->checked > 0 ? 1 : 0) : 0;
}

int ButtonChoice(HWND hwnd, int id) {
  Butt* b = ButtOf(GetDlgItem(hwnd, id));
  return b ? b->choice : 0;
}

// One change under `label` applying `edit` to every selected tracker.
template <typename Edit>
void EachSelected(QilI* s, const char* label, Edit edit) {
  // The selection is fixed before the change opens, and the edit runs between Begin and Accept, so
  // it should write fields without opening a change of its own. An empty selection still opens and
  // accepts a change.
  const std::vector<int> sel = Selection(s);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) edit(t);
  s->Accept(label);
}

void ZeroWeightedUpdate(QilI* s, int t) {
  if (Field(s, t, TrkF::ZeroWeighted)) s->UpdateZWT(t);
}

// Drops a tracker's solved position and marks it unsolved. The seed flag and seed position are
// separate fields and stay as they were.
void Unsolve(QilI* s, int t) {
  if (!Field(s, t, TrkF::SolveState)) return;
  const Vector zero{0, 0, 0};
  s->Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, t, TrkF::SolvedPos);
  s->SetInt(0, A_TRACKER, t, TrkF::SolveState);
}

// Applies the button's state to the selected trackers and to the partner GetOpposite reports for
// them, discarding the solved positions of both. The state is read once up front, so a pair with
// both ends selected is written twice with the same value.
void SetFar(QilI* s, HWND hwnd) {
  const int on = ButtonState(hwnd, kCrdFar);
  EachSelected(s, "Far Point Mode", [&](int t) {
    s->SetInt(on, A_TRACKER, t, TrkF::FarRequest);
    Unsolve(s, t);
    if (const int partner = s->GetOpposite(t); partner >= 0) {
      s->SetInt(on, A_TRACKER, partner, TrkF::FarRequest);
      Unsolve(s, partner);
    }
    ZeroWeightedUpdate(s, t);
  });
}

void SetLock(QilI* s, HWND hwnd) {
  const LockChoice* list = CoordPanelLockChoices(s);
  const int item = static_cast<int>(SendMessage(GetDlgItem(hwnd, kCrdLock), CB_GETCURSEL, 0, 0));
  // The list ends at an entry with null text. The combo's item number is used as an index into it,
  // so the combo must be filled in the same order; no selection (-1) is rejected below.
  int n = 0;
  while (list[n].text) ++n;
  if (item < 0 || item >= n) return;
  const int code = list[item].code;
  EachSelected(s, "Tracker Lock", [&](int t) {
    // The field also carries bits outside the lock code, so the code is merged in and the rest is
    // preserved.
    s->SetInt((Field(s, t, TrkF::AxisLocks) & ~kLockCodeBits) | code, A_TRACKER, t, TrkF::AxisLocks);
    ZeroWeightedUpdate(s, t);
  });
}

// The listed text names an object, "*" first for one of another shot.
int ObjectNamed(QilI* s, const Str& text) {
  const char* wanted = text.StartsWith("*") ? text.Text() + 1 : text.Text();
  Str name;
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    s->GetString(&name, A_OBJ, o, ObjF::Name);
    if (name == wanted) return o;
  }
  return -1;
}

void ItemText(HWND combo, int item, Str* out) {
  // CB_GETLBTEXTLEN returns -1 for a bad item, which ends as empty text. The extra byte is for the
  // terminator that CB_GETLBTEXT writes beyond the reported length.
  const int n = static_cast<int>(SendMessage(combo, CB_GETLBTEXTLEN, item, 0));
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  if (n > 0) SendMessage(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  *out = text.c_str();
}

// Reassigns the selected trackers, or clones of them, to the object chosen in the combo. The
// question is asked before Begin, so cancelling it leaves no change open.
void SetOwner(QilI* s, HWND hwnd) {
  HWND combo = GetDlgItem(hwnd, kCrdObject);
  const int item = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  if (item < 0) return;
  Str text;
  ItemText(combo, item, &text);
  const int o = ObjectNamed(s, text);
  if (o < 0) return;  // the list is refilled at every refresh: not expected
  const int answer = MessageBox(s->mainWindow, "Would you like to clone the trackers to the object(yes), or move them(no)?",
                                "Quillmere", MB_YESNOCANCEL);
  if (answer != IDYES && answer != IDNO) return;
  const std::vector<int> sel = Selection(s);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    if (answer == IDYES) {
      const int copy = s->CloneTracker(t, "", false);
      // A failed clone is skipped and the remaining trackers are still processed within the same
      // change.
      if (copy < 0) continue;
      s->SetInt(o, A_TRACKER, copy, TrkF::Owner);
      s->SetSelected(copy, 0);
    } else {
      s->SetInt(o, A_TRACKER, t, TrkF::Owner);
    }
  }
  if (answer == IDNO) s->DeselectAll();
  // Owner was written tracker by tracker, whereas ObjectTrackers reads a list held on the object.
  // The lists are rebuilt before Accept so that they belong to the same change.
  s->RebuildObjectTrackerLists();
  s->SyncCache();
  s->Accept(answer == IDYES ? "Clone to object" : "Tracker's Object");
}

// Copies solved positions into the seed positions and turns seeding on; unsolved trackers are left
// alone. Both positions are in internal axes, so no axis conversion is needed.
void SolvedToSeed(QilI* s, const std::vector<int>& trackers) {
  s->Begin(QM_BEGIN_TAG);
  for (int t : trackers) {
    if (!Field(s, t, TrkF::SolveState)) continue;
    Vector p{0, 0, 0};
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    s->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
  }
  s->Accept("Set Seed");
}

// Copies the active object's tracker list, which lets "set all" share SolvedToSeed with the
// selection.
std::vector<int> ObjectTrackers(QilI* s) {
  const int o = s->activeObject.row;
  std::vector<int> all;
  for (int i = 0; i < s->GetSafeCount(A_OBJ, o, ObjF::Trackers); ++i) all.push_back(s->GetInt(A_OBJ, o, ObjF::Trackers, i));
  return all;
}

void SetPolarity(QilI* s, HWND hwnd, int id) {
  // The three polarity ids must stay consecutive in X, Y, Z order, since the difference is used as
  // the pair number.
  const int k = id - kCrdPolarityX;
  const int choice = ButtonChoice(hwnd, id);
  const int mode = AxisMode(s);
  EachSelected(s, "Set Axis Polarity", [&](int t) {
    // The stored bits are converted to shown axes before the pair for the clicked button is
    // cleared, because the button refers to a shown axis. In mode 1, choosing negative Z on a
    // tracker with no polarity sets 0x40, which is stored as 0x02, internal positive Y. A choice
    // other than 1 or 2 leaves the pair clear.
    int bits = PolarityToShown(mode, Field(s, t, TrkF::Polarity)) & ~(0x11 << k);
    if (choice == 1) bits |= 1 << k;
    if (choice == 2) bits |= 1 << (4 + k);
    s->SetInt(PolarityToInternal(mode, bits), A_TRACKER, t, TrkF::Polarity);
  });
}

// Gives the selected trackers the same value on one shown axis and keeps their other two
// coordinates. In mode 1, setting shown Z to 5 stores internal Y as -5. It neither begins nor
// accepts a change; SpinnerEdit does that around the drag.
void SetSeedCoordinate(QilI* s, int axis, double v) {
  const int mode = AxisMode(s);
  for (int t : Selection(s)) {
    Vector p{0, 0, 0};
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    Vector shown = ToShown(mode, p);
    (axis == 0 ? shown.x : axis == 1 ? shown.y : shown.z) = v;
    const Vector back = ToInternal(mode, shown);
    s->Set(DT_VECTOR, &back, sizeof back, A_TRACKER, t, TrkF::LockPos);
    ZeroWeightedUpdate(s, t);
  }
  gPendingLabel = "Set Seed Pos";
}

}  // namespace

// Dispatches a control's command to its edit. Cases that break share the view refresh at the end,
// while those that return skip it because nothing was edited or because the refresh is done
// elsewhere.
void Command(QilI* s, HWND hwnd, int id, int code) {
  switch (id) {
    case kCrdSeed: {
      const int on = ButtonState(hwnd, id);
      EachSelected(s, "Seed Mode", [&](int t) { s->SetInt(on, A_TRACKER, t, TrkF::IsSeed); });
      break;
    }
    case kCrdFar: SetFar(s, hwnd); break;
    case kCrdPeg: {
      const int on = ButtonState(hwnd, id);
      EachSelected(s, "Tracker is pegged", [&](int t) {
        const int bits = Field(s, t, TrkF::AxisLocks);
        s->SetInt(on ? bits | kPeggedBit : bits & ~kPeggedBit, A_TRACKER, t, TrkF::AxisLocks);
      });
      break;
    }
    case kCrdExportable: {
      // IsDlgButtonChecked can also return 2 for an indeterminate box, which is treated here as
      // unchecked.
      const int on = IsDlgButtonChecked(hwnd, id) == 1 ? 1 : 0;
      EachSelected(s, "Exportable", [&](int t) { s->SetInt(on, A_TRACKER, t, TrkF::IsExported); });
      break;
    }
    case kCrdLock:
      // Notification code 1 is CBN_SELCHANGE; the combo's other notifications, such as focus or
      // drop-down, must not trigger an edit.
      if (code != 1) return;
      SetLock(s, hwnd);
      break;
    case kCrdObject:
      if (code != 1) return;
      SetOwner(s, hwnd);
      break;
    case kCrdSetSeed: SolvedToSeed(s, Selection(s)); break;
    case kCrdSetSeedAll: SolvedToSeed(s, ObjectTrackers(s)); break;
    case kCrdTarget:
      // Code 0 opens the modal dialog, whose ApplyTarget makes its own change and refresh. Other
      // codes clear the link on the selected trackers.
      if (code == 0) {
        DialogBoxParam(AppInstance, kSetTargetTemplate, s->mainWindow, SetTargetDlgProc, reinterpret_cast<LPARAM>(s));
        return;
      }
      EachSelected(s, "Clear link", [&](int t) { s->SetInt(-1, A_TRACKER, t, TrkF::Opposite); });
      break;
    case kCrdPolarityX:
    case kCrdPolarityY:
    case kCrdPolarityZ: SetPolarity(s, hwnd, id); break;
    case kCrdPick: {
      s->camDrag.coordPickMode = ButtonChoice(hwnd, id);
      ShowCoordPickMode(s, GetDlgItem(hwnd, id));
      if (s->camDrag.coordPickMode == 1) CoordPanelPickTracker(s, -1);
      return;
    }
    default: return;
  }
  UpdateAllViews(s, 0);
}

// Seed coordinates and the distance: a drag is one change; every value
// adds to it. The nudge undoes what its drag applied so far and applies the
// whole drag's value to the positions the drag started from.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The low word of wParam is the control id and the high word holds the spinner flags. Apart from
  // a cancel, which returns early, the flags are tested in turn, so one message may carry several
  // of them.
  const int id = LOWORD(wParam);
  const WPARAM flags = wParam & 0xFFFF0000u;
  Spinner* sp = SpinnerOf(reinterpret_cast<HWND>(lParam));
  if (!sp) sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    if (id == kCrdNudge && sp) SpinnerSetValue(sp, 0);
    UpdateAllViews(s, 0);
    return;
  }
  if (flags & SPN_DRAGBEGIN) {
    gPendingLabel = nullptr;
    s->Begin(QM_BEGIN_TAG);
  }
  if ((flags & SPN_CHANGED) && sp && id == kCrdNudge) {
    // The value is the total for the drag, so the previous step is cancelled before the new one is
    // applied. With a sensitivity of 1, values of 100 and then 200 end at exp(0.2), about 1.22;
    // without the cancel the factors would multiply to exp(0.3), about 1.35. The exponential keeps
    // the factor positive, and a value of 0 gives 1.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    NudgeSeeds(s, s->currentFrame, std::exp(sp->value * PrefDouble(kPrefNudgeSensitivity) * 0.001));
    gPendingLabel = "Nudge tracker seeds";
  } else if ((flags & SPN_CHANGED) && sp) {
    // Called for its range check alone; the result is not used, and the check covers distance
    // edits too.
    AxisMode(s);
    const double v = sp->value;
    if (id >= kCrdSeedX && id <= kCrdSeedZ) {
      SetSeedCoordinate(s, id - kCrdSeedX, v);
    } else if (id == kCrdDistance) {
      for (int t : Selection(s)) s->SetDouble(v, A_TRACKER, t, TrkF::Dist);
      gPendingLabel = "Set pt/pt distance";
    }
  }
  if (flags & SPN_DRAGEND) {
    // The fallback label serves a drag that ended without any edit setting one.
    if (s->holding) s->Accept(gPendingLabel ? gPendingLabel : "Set Seed Pos");
    // The nudge is relative, so it returns to 0 and the next drag starts from a factor of 1.
    if (id == kCrdNudge && sp) SpinnerSetValue(sp, 0);
  }
  UpdateAllViews(s, 0);
}

// Other spinners reset themselves to 0 and say so as one edit; the nudge
// aligns the seeds to the 2-D positions on this frame instead.
LRESULT SpinnerRightClick(QilI* s, HWND hwnd, int id) {
  if (id != kCrdNudge) return 0;
  if (s->holding) s->Cancel();  // a drag the click broke off
  s->Begin(QM_BEGIN_TAG);
  AlignSeedsFromCamera(s, s->currentFrame);
  s->Accept("Align 3D seeds from 2D");
  if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id))) SpinnerSetValue(sp, 0);
  UpdateAllViews(s, 0);
  return kSpinnerHandled;
}

}  // namespace coordpan

// --- the "Set Target" dialog ---

namespace {

DlgAnchor gTargetAnchors[3] = {};  // not in use until the dialog first opens
RECT gTargetRect = {0, 0, 0, 0};   // left, top, width, height

QilI* SceneOfDialog(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

void FillTargets(QilI* s, HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kSetTargetList);
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  Str name;
  for (int t = 0; t < s->TrackerCount(); ++t) {
    TrackerDisplayName(s, t, &name);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  }
  // "None" goes in as ordinary text, and ApplyTarget turns it into -1 by finding no tracker with
  // that name.
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None"));
  const std::vector<int> sel = coordpan::Selection(s);
  // With no tracker or several selected there is no single current target to show, so the combo is
  // left without a choice.
  if (sel.size() != 1) return;
  const int target = s->GetInt(A_TRACKER, sel[0], TrkF::Opposite);
  if (target >= 0 && target < s->TrackerCount()) TrackerDisplayName(s, target, &name);
  else name = "None";
  // The item is found by its text, not by tracker index, so this does not depend on the order the
  // combo keeps. A start of -1 searches the whole list.
  const LRESULT at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.Text()));
  SendMessage(list, CB_SETCURSEL, at, 0);
}

void InitTarget(QilI* s, HWND hwnd) {
  // Stored first because MoveWindow below can send WM_SIZE at once, and SetTargetDlgProc ignores
  // messages until it can find the scene here.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kSetTargetTemplate);
  const int ids[3] = {IDOK, IDCANCEL, kSetTargetList};
  const int flags[3] = {kAnchorRight | kAnchorLeft, kAnchorRight | kAnchorLeft, kAnchorRight};
  for (int i = 0; i < 3; ++i) {
    gTargetAnchors[i] = DlgAnchor{};
    gTargetAnchors[i].id = ids[i];
    gTargetAnchors[i].flags = flags[i];
    // Anchors are captured before the remembered size is restored, so they record the opening
    // layout and the resize that follows can move the controls from it.
    CaptureAnchor(&gTargetAnchors[i], hwnd);
  }
  if (gTargetRect.right > 0 && gTargetRect.bottom > 0)
    MoveWindow(hwnd, gTargetRect.left, gTargetRect.top, gTargetRect.right, gTargetRect.bottom, TRUE);
  FillTargets(s, hwnd);
  UIEventNotes::Post(kSetTargetTemplate, hwnd, 4);
}

// The last tracker whose list name is the chosen text; "None" is no tracker
// unless one is called so.
void ApplyTarget(QilI* s, HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kSetTargetList);
  const int item = static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0));
  // Stays -1 when nothing is chosen or no name matches, in which case OK clears the link of the
  // selected trackers.
  int target = -1;
  if (item >= 0) {
    const int n = static_cast<int>(SendMessage(list, CB_GETLBTEXTLEN, item, 0));
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) SendMessage(list, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
    Str name;
    for (int t = 0; t < s->TrackerCount(); ++t) {
      TrackerDisplayName(s, t, &name);
      if (name == text.c_str()) target = t;
    }
  }
  const std::vector<int> sel = coordpan::Selection(s);
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    s->SetInt(target, A_TRACKER, t, TrkF::Opposite);
    // A link to a tracker on another object also resets the distance to 0 and sets the lock code
    // to 7, keeping the other AxisLocks bits. A link within one object leaves both fields alone.
    if (target >= 0 && s->GetInt(A_TRACKER, target, TrkF::Owner) != s->GetInt(A_TRACKER, t, TrkF::Owner)) {
      s->SetDouble(0.0, A_TRACKER, t, TrkF::Dist);
      const int bits = s->GetInt(A_TRACKER, t, TrkF::AxisLocks);
      s->SetInt((bits & ~coordpan::kLockCodeBits) | 7, A_TRACKER, t, TrkF::AxisLocks);
    }
  }
  s->Accept("Set Target Tracker");
  UpdateAllViews(s, 0);
}

}  // namespace

// Builds the name shown in the target list: the plain tracker name in a scene with fewer than two
// objects, otherwise the owner's name, a slash and the tracker's, as in "Camera01/Tracker5".
// FillTargets and ApplyTarget compare these texts, so both must get them from here.
void TrackerDisplayName(QilI* s, int t, Str* out) {
  Str name;
  s->GetString(&name, A_TRACKER, t, TrkF::Name);
  if (s->GetSafeCount(A_OBJ) < 2) {
    *out = name;
    return;
  }
  s->GetString(out, A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Name);
  out->Append("/");
  out->AppendStr(name);
}

// Runs the modal dialog, with the scene arriving as the WM_INITDIALOG parameter and fetched from
// the window afterwards. The trackers are changed on OK alone; Cancel just closes.
INT_PTR SetTargetDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitTarget(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfDialog(hwnd);
  // Messages such as WM_SETFONT can arrive before WM_INITDIALOG, when no scene has been stored
  // yet.
  if (!s) return 0;
  switch (msg) {
    case WM_SIZE:
      for (DlgAnchor& a : gTargetAnchors) ApplyAnchor(&a, hwnd, a.flags);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
      } else if (LOWORD(wParam) == IDOK) {
        ApplyTarget(s, hwnd);
        EndDialog(hwnd, IDOK);
      }
      // EndDialog does not destroy the window until this procedure has returned, so hwnd is still
      // valid for the closing note.
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 0;
    case WM_DESTROY: {
      UIEventNotes::Post(kSetTargetTemplate, hwnd, 5);
      RECT rc{};
      GetWindowRect(hwnd, &rc);
      // Stored as position plus width and height, the form MoveWindow takes. This runs after OK
      // and Cancel alike, so the next opening returns to the same place.
      gTargetRect = RECT{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
      return 0;
    }
    default: {
      INT_PTR answer = 0;
      // The helper's answer is returned directly instead of through DWLP_MSGRESULT, as Windows
      // expects from a dialog procedure for the WM_CTLCOLOR messages.
      return HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
