/*
 * Fills and maintains a dialog whose controls mirror the coordinate settings of the selected
 * trackers in the scene. Messages enter through CoordPanelDlgProc, which fetches the scene pointer
 * kept in the window's user data and calls CoordPanelMessage; edits go on to the coordpan
 * handlers, while a refresh runs UpdateCoordPanel. That refresh passes the selection and axis mode
 * to the Show helpers, and a setting on which the trackers disagree appears blank or mixed.
 * WM_INITDIALOG has to come first, since it stores the pointer that later messages rely on.
 */
#include "panels/coordpanel.h"

#include <cmath>
#include <string>

#include "core/base/assert.h"
#include "panels/coordpanel_pvt.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/panels/trkpanel.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "panels/coordpick.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kLargestFloat = 3.4028234663852886e38;
constexpr int kOffsetActiveButton = 2057, kField73Button = 2192, kHandAnimatedButton = 2264;
constexpr int kComboSelect = 334;  // CB_SETCURSEL
constexpr UINT kSpinnerRightClick = 1909;

const ToolTipRow kCoordPanelTips[] = {
    {kCrdObject, "Owning camera or object."},
    {kCrdSeed, "Use as seed for point seeding mode."},
    {kCrdPeg, "Peg constrained coordinates exactly to values."},
    {kCrdFar, "Far point, on horizon."},
    {kCrdPolarityX, "Desired polarity for X during prealignment, if any"},
    {kCrdPolarityY, "Desired polarity for Y during prealignment, if any"},
    {kCrdPolarityZ, "Desired polarity for Z during prealignment, if any"},
    {kCrdSeedX, "X Position for seed or constraint."},
    {kCrdSeedY, "Y Position for seed or constraint."},
    {kCrdSeedZ, "Z Position for seed or constraint."},
    {kCrdLock, "Constraint applicable to this point."},
    {kCrdSetSeed, "Apply this point's solved position as a seed position."},
    {kCrdSetSeedAll, "Apply all points' solved positions as seed positions."},
    {kCrdTarget,
     "Distance/constraint pt. Set: CMD-click in camera view. CMD-shift-click to set distance also. Reset: "
     "right-click button"},
    {kCrdDistance, "Distance to specified other tracker."},
    {kCrdExportable, "Export this tracker during exports."},
    {kCrdPick, "Click origin, axis, plane points to define coordinates."},
    {kCrdNudge,
     "Nudge tool: shift selected tracker seed points towards or away from the camera. Right-click to make seed "
     "align in 2D ON THIS FRAME."},
    {0, nullptr},
};
const ToolTipTable gCoordPanelTipTable("coordpan", kCoordPanelTips);

const LockChoice kNoChoices[] = {{0, nullptr}};
// The low three bits of a code lock internal x (1), y (2) and z (4), and 8 makes the lock
// absolute, at zero. So 12 = 8 + 4 holds z at 0, the XY plane through the origin, while 4 alone
// holds z at the seed's own value.
const LockChoice kFreeZUp[] = {
    {0, "Unconstrained"}, {7, "Lock Point"},    {15, "Origin"},      {14, "On X Axis"},
    {13, "On Y Axis"},    {11, "On Z Axis"},    {12, "On XY Plane"}, {10, "On XZ Plane"},
    {9, "On YZ Plane"},   {6, "Any X Axis"},    {5, "Any Y Axis"},   {3, "Any Z Axis"},
    {4, "Any XY Plane (floor)"}, {2, "Any XZ Plane (back)"}, {1, "Any YZ Plane (side)"}, {0, nullptr},
};
// The codes keep their internal axes here; just the words for Y and Z trade places. Code 11 (8 + 2
// + 1) leaves internal z free, which reads as the Z axis in the list above and as the Y axis here.
const LockChoice kFreeYUp[] = {
    {0, "Unconstrained"}, {7, "Lock Point"},    {15, "Origin"},      {14, "On X Axis"},
    {11, "On Y Axis"},    {13, "On Z Axis"},    {10, "On XY Plane"}, {12, "On XZ Plane"},
    {9, "On YZ Plane"},   {6, "Any X Axis"},    {3, "Any Y Axis"},   {5, "Any Z Axis"},
    {4, "Any XZ Plane (floor)"}, {2, "Any XY Plane (back)"}, {1, "Any YZ Plane (side)"}, {0, nullptr},
};
// Locks relative to a target have no codes with the absolute bit 8. A tracker that still carries
// one is matched by its low three bits in ShowLockChoices.
const LockChoice kLinkedZUp[] = {
    {0, "Unconstrained"}, {7, "Identical Place"}, {6, "| | X Axis"}, {5, "| | Y Axis"}, {3, "| | Z Axis"},
    {4, "Same XY Plane (floor)"}, {2, "Same XZ Plane (back)"}, {1, "Same YZ Plane (side)"}, {0, nullptr},
};
const LockChoice kLinkedYUp[] = {
    {0, "Unconstrained"}, {7, "Identical Place"}, {6, "| | X Axis"}, {3, "| | Y Axis"}, {5, "| | Z Axis"},
    {4, "Same XZ Plane (floor)"}, {2, "Same XY Plane (back)"}, {1, "Same YZ Plane (side)"}, {0, nullptr},
};
const LockChoice kLinkedAway[] = {{7, "Identical Place"}, {0, nullptr}};

// Null until WM_INITDIALOG has stored the pointer and again after WM_DESTROY, so callers must test
// it.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

void Redraw(HWND c) { InvalidateRect(c, nullptr, TRUE); }

void EnableItem(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

// Compares with the text already in the control and writes on a difference alone, so repeated
// refreshes don't repaint unchanged fields. The buffer has one character more than the reported
// length, for the terminator.
void SetText(HWND hwnd, int id, const char* text) {
  HWND c = GetDlgItem(hwnd, id);
  if (!c) return;
  const int n = static_cast<int>(SendMessage(c, WM_GETTEXTLENGTH, 0, 0));
  std::string now(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  if (n > 0) GetWindowText(c, now.data(), n + 1);
  if (std::string(now.c_str()) != text) SetWindowText(c, text);
}

void SetChoice(HWND c, int choice) {
  if (Butt* b = ButtOf(c); b && b->choice != choice) {
    b->choice = choice;
    Redraw(c);
  }
}

int Field(QilI* s, int t, int field) { return s->GetInt(A_TRACKER, t, field); }

// Yields 0 or 1 for the plain flags, but field 73 comes back as its raw value, to serve as a
// choice index. The offset and hand-animated states depend on the scene's current frame, so their
// buttons can change when the frame does.
int FlagOf(QilI* s, int t, int id) {
  switch (id) {
    case kCrdSeed: return Field(s, t, TrkF::IsSeed) ? 1 : 0;
    case kCrdFar: return Field(s, t, TrkF::FarRequest) ? 1 : 0;
    case kCrdPeg: return (Field(s, t, TrkF::AxisLocks) & coordpan::kPeggedBit) ? 1 : 0;
    case kOffsetActiveButton: return s->IsOffsetActive(t, s->currentFrame) ? 1 : 0;
    case kField73Button: return Field(s, t, 73);
    case kHandAnimatedButton: return s->IsHandAnimated(t, s->currentFrame) ? 1 : 0;
    default: AssertFail("CoordPanelSetTracker: no such button");
  }
}

// --- refresh ---

void ShowLockChoices(QilI* s, HWND hwnd, const std::vector<int>& sel) {
  // Clearing the combo also drops its selection, so the early return for an empty selection leaves
  // it blank. Later the index into the list is used as the combo index, which holds only while the
  // combo keeps items in the order they were added.
  HWND combo = GetDlgItem(hwnd, kCrdLock);
  const LockChoice* list = CoordPanelLockChoices(s);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (const LockChoice* c = list; c->text; ++c) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->text));
  EnableItem(hwnd, kCrdLock, !sel.empty());
  if (sel.empty()) return;
  const int code = Field(s, sel[0], TrkF::AxisLocks) & coordpan::kLockCodeBits;
  for (int t : sel)
    if ((Field(s, t, TrkF::AxisLocks) & coordpan::kLockCodeBits) != code)
      return static_cast<void>(SendMessage(combo, kComboSelect, static_cast<WPARAM>(-1), 0));
  // An exact match must be tried first, because 7 and 15 share their low three bits and would
  // otherwise be confused in the free lists.
  int found = -1;
  for (int i = 0; list[i].text && found < 0; ++i)
    if (list[i].code == code) found = i;
  // The second pass ignores the absolute bit: code 15 on a linked tracker finds no exact entry,
  // but 15 & 7 = 7 selects "Identical Place". With no match in either pass the combo stays blank.
  for (int i = 0; list[i].text && found < 0; ++i)
    if ((list[i].code & 7) == (code & 7)) found = i;
  if (found >= 0) SendMessage(combo, kComboSelect, found, 0);
}

// Each button's choice follows the order of its captions from Init: 0 none, 1 plus, 2 minus, 3
// mixed. An empty selection leaves common at -1, which shows as 0.
void ShowPolarity(QilI* s, HWND hwnd, int mode, const std::vector<int>& sel) {
  const int buttons[3] = {kCrdPolarityX, kCrdPolarityY, kCrdPolarityZ};
  for (int k = 0; k < 3; ++k) {
    int common = -1;
    for (int t : sel) {
      const int bits = coordpan::PolarityToShown(mode, Field(s, t, TrkF::Polarity));
      // Bits 0 to 2 ask for plus on X, Y, Z and bits 4 to 6 for minus. With bits 0x12, X gives 2
      // (bit 4) and Y gives 1 (bit 1). Plus wins if both are set.
      const int v = (bits >> k) & 1 ? 1 : (bits >> (4 + k)) & 1 ? 2 : 0;
      // A mixed result sticks: v is never 3, so once common is 3 no later tracker can equal it.
      common = common < 0 || common == v ? v : 3;
    }
    SetChoice(GetDlgItem(hwnd, buttons[k]), common < 1 ? 0 : common);
  }
}

// Interlace values 1 and 2 double the count, so 100 frames with interlace 1 have the same length
// as 200 frames without it.
int ShotLength(QilI* s, int shot) {
  const int n = s->GetInt(A_SHOT, shot, ShotF::FrameCount);
  const int interlace = s->GetInt(A_SHOT, shot, ShotF::Interlace);
  return interlace == 1 || interlace == 2 ? 2 * n : n;
}

// Every camera or object of the current shot, and those of other shots of
// the same length and aspect marked "*"; names whole, however long.
void ShowObjects(QilI* s, HWND hwnd, const std::vector<int>& sel) {
  HWND combo = GetDlgItem(hwnd, kCrdObject);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  const int current = s->activeObject.row;
  const int shot = s->GetInt(A_OBJ, current, ObjF::Shot);
  const double aspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  const int length = ShotLength(s, shot);
  const int owner = sel.empty() ? -1 : Field(s, sel[0], TrkF::Owner);
  int ownerItem = -1;
  bool mixed = false;
  // Selected trackers may belong to different objects; the first one's owner is the reference, and
  // one difference is enough to blank the combo.
  for (int t : sel) mixed |= Field(s, t, TrkF::Owner) != owner;
  Str name, item;
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    const int other = s->GetInt(A_OBJ, o, ObjF::Shot);
    s->GetString(&name, A_OBJ, o, ObjF::Name);
    if (other == shot) {
      item = name;
    } else if (ShotLength(s, other) == length &&
               std::fabs(s->GetDouble(A_SHOT, other, ShotF::ImageAspect) - aspect) < 0.01) {
      item = "*";
      item.AppendStr(name);
    } else {
      continue;
    }
    // The index that the combo returns is kept, not the object row, because skipped objects shift
    // the items: if row 1 doesn't qualify, row 2 may land at item 1. An owner that was skipped
    // leaves ownerItem at -1, which selects nothing.
    const int at = static_cast<int>(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.Text())));
    if (o == owner) ownerItem = at;
  }
  EnableItem(hwnd, kCrdObject, !sel.empty());
  SendMessage(combo, kComboSelect, sel.empty() || mixed ? static_cast<WPARAM>(-1) : ownerItem, 0);
}

// Solved values are shown for exactly one solved tracker; otherwise all four fields carry the same
// explanatory text.
void ShowSolved(QilI* s, HWND hwnd, int mode, const std::vector<int>& sel) {
  const int ids[4] = {kCrdSolvedX, kCrdSolvedY, kCrdSolvedZ, kCrdSolvedError};
  const char* all = sel.empty() ? "(none selected)" : sel.size() > 1 ? "(multiple)" : nullptr;
  const int t = sel.size() == 1 ? sel[0] : -1;
  const int state = t >= 0 ? Field(s, t, TrkF::SolveState) : 0;
  if (!all && state == 0) all = "(not solved yet)";
  if (all) {
    for (int id : ids) SetText(hwnd, id, all);
    return;
  }
  Vector p{0, 0, 0};
  // State 2 takes the position stored for the current frame instead of the single solved position.
  // A frame outside the stored range, or a key without flags, leaves p at zero.
  if (state == 2) {
    IndividKey k{0, 0, 0, 0};
    const int f = s->currentFrame;
    if (f >= 0 && f < s->GetSafeCount(A_TRACKER, t, TrkF::PerFramePos))
      s->Get(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t, TrkF::PerFramePos, f);
    if (k.flags) p = Vector{k.x, k.y, k.z};
  } else {
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  }
  const Vector shown = coordpan::ToShown(mode, p);
  Str text;
  const double xyz[3] = {shown.x, shown.y, shown.z};
  for (int i = 0; i < 3; ++i) {
    text.Printf("%.3lf", xyz[i]);
    SetText(hwnd, ids[i], text.Text());
  }
  const int shot = s->GetInt(A_OBJ, Field(s, t, TrkF::Owner), ObjF::Shot);
  // The stored error is a fraction of half the image width: 0.001 in a shot 1920 wide gives 0.001
  // * 0.5 * 1920 = 0.96 pix.
  text.Printf("%.2lf pix", s->GetDouble(A_TRACKER, t, TrkF::Error) * 0.5 * s->GetShotWidth(shot));
  // IsFar is a different field from FarRequest, which the far button shows, so the two can
  // disagree.
  if (Field(s, t, TrkF::IsFar)) text.Append("  FAR");
  SetText(hwnd, kCrdSolvedError, text.Text());
}

// The target: 0 none, 2 in the tracker's own object, 1 another object.
int LinkState(QilI* s, const std::vector<int>& sel) {
  // Several selected trackers count as having no target, even if each has one, so their seed
  // fields stay in use.
  if (sel.size() != 1) return 0;
  const int to = coordpan::TargetObject(s, sel[0]);
  return to < 0 ? 0 : to == Field(s, sel[0], TrkF::Owner) ? 2 : 1;
}

void ShowLink(QilI* s, HWND hwnd, const std::vector<int>& sel, int link) {
  HWND spin = GetDlgItem(hwnd, kCrdDistance);
  if (Spinner* sp = SpinnerOf(spin)) {
    if (sel.size() == 1) SpinnerSetValue(sp, s->GetDouble(A_TRACKER, sel[0], TrkF::Dist));
    const int blank = sel.size() != 1 ? 1 : 0;
    if (sp->mixed != blank) {
      sp->mixed = blank;
      Redraw(spin);
    }
  }
  // A distance can be edited only towards a target in the tracker's own object.
  EnableItem(hwnd, kCrdDistance, link == 2);
  Str caption("Target Point");
  // TargetObject is checked before Opposite is used as a tracker row, so a tracker without a
  // target keeps the default caption.
  if (sel.size() == 1 && coordpan::TargetObject(s, sel[0]) >= 0)
    s->GetString(&caption, A_TRACKER, Field(s, sel[0], TrkF::Opposite), TrkF::Name);
  if (Butt* b = ButtOf(GetDlgItem(hwnd, kCrdTarget))) Butt::SetText(b, caption.Text());
  EnableItem(hwnd, kCrdTarget, !sel.empty());
}

// With a target, the seed fields are disabled and blanked; without one, UpdateTrackerSpinners
// takes charge of them.
void ShowSeeds(QilI* s, HWND hwnd, int link) {
  for (int id : {kCrdSeedX, kCrdSeedY, kCrdSeedZ}) {
    if (link == 0) {
      UpdateTrackerSpinners(s, hwnd, id, 0);
      continue;
    }
    HWND c = GetDlgItem(hwnd, id);
    EnableItem(hwnd, id, false);
    if (Spinner* sp = SpinnerOf(c); sp && !sp->mixed) {
      sp->mixed = 1;
      Redraw(c);
    }
  }
}

// --- life ---

void SetUpSpinner(HWND hwnd, int id, int kind, double range, double step, int decimals) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = sp->softMinimum = -range;
  sp->maximum = sp->softMaximum = range;
  sp->step = step;
  sp->defaultValue = 0;
  sp->decimals = decimals;
  SpinnerSetValue(sp, 0);
}

void Init(QilI* s, HWND hwnd) {
  AdjustDialogOnOpen(hwnd, kCoordPanelTemplate);
  const int o = s->activeObject.row;
  // Without a valid active object the world size counts as 1, so the spinners still get a non-zero
  // step.
  const double world = o >= 0 && o < s->GetSafeCount(A_OBJ) ? s->GetDouble(A_OBJ, o, ObjF::WorldSize) : 1;
  // The step follows the scene's scale: a world size of 100 gives 0.5 per step.
  for (int id : {kCrdSeedX, kCrdSeedY, kCrdSeedZ, kCrdDistance}) SetUpSpinner(hwnd, id, 3, kLargestFloat, world * 0.005, 3);
  SetUpSpinner(hwnd, kCrdNudge, 0, 1000, 0.2, 6);
  for (int id : {kCrdSeed, kCrdFar, kCrdPeg, kCrdPick})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  const struct {
    int id;
    // The position of a caption is the value of choice, so the order must agree with ShowPolarity
    // and with coordPickMode (0 idle, 1 origin, 2 and 3 axis, 4 plane). Shorter rows are padded
    // with null, which the loop below skips.
    const char* items[5];
  } choices[] = {
      {kCrdPick, {"*3", "Or", "LR", "FB", "Pl"}},
      {kCrdPolarityX, {"X", "X+", "X-", "X?", nullptr}},
      {kCrdPolarityY, {"Y", "Y+", "Y-", "Y?", nullptr}},
      {kCrdPolarityZ, {"Z", "Z+", "Z-", "Z?", nullptr}},
  };
  for (const auto& c : choices)
    if (Butt* b = ButtOf(GetDlgItem(hwnd, c.id))) {
      for (const char* item : c.items)
        if (item) Butt::AddTextChoice(b, item);
      b->choice = 0;
    }
  s->coordPanelTips = CreateDialogToolTips(s, kCoordPanelTips, hwnd, 1);
  // The first refresh needs the captions in place, since it sets the choice of these buttons.
  UpdateCoordPanel(s, hwnd);
  UIEventNotes::Post(kCoordPanelTemplate, hwnd, 4);
}

// Closing the panel also ends a three-point set-up in progress, whichever panel's button it was
// started from.
void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kCoordPanelTemplate, hwnd, 5);
  s->ui.createTrkMode = 0;
  s->camDrag.coordPickMode = 0;
  CarrierPanelDestroyed(s, kCoordPanelIndex, hwnd, &s->coordPanelTips);
}

}  // namespace

void UpdateCoordPanel(QilI* s, HWND hwnd) {
  const int mode = coordpan::AxisMode(s);
  const std::vector<int> sel = coordpan::Selection(s);
  for (int id : {kCrdSeed, kCrdFar, kCrdPeg}) CoordPanelSetTracker(s, hwnd, id, 0);
  RefreshTrackerCheckBox(s, hwnd, kCrdExportable, 0);
  ShowLockChoices(s, hwnd, sel);
  ShowPolarity(s, hwnd, mode, sel);
  ShowObjects(s, hwnd, sel);
  ShowSolved(s, hwnd, mode, sel);
  // One link state drives both the distance and the seed fields, so a target enables or disables
  // them consistently.
  const int link = LinkState(s, sel);
  ShowLink(s, hwnd, sel, link);
  ShowSeeds(s, hwnd, link);
  ShowCoordPickMode(s, GetDlgItem(hwnd, kCrdPick));
}

// The walk over the selection: 1 no target seen, 3 same-object targets,
// 2 one other-object target last, anything else fits no list.
const LockChoice* CoordPanelLockChoices(QilI* s) {
  const std::vector<int> sel = coordpan::Selection(s);
  if (sel.empty()) return kNoChoices;
  enum { kStart, kFree, kAway, kSame, kNone };
  int state = kStart;
  // The states mix in few ways: a free tracker with a linked one gives kNone, and so do two
  // trackers linked to other objects, as a tracker after kAway finds no branch but the last. kNone
  // itself is never left.
  for (int t : sel) {
    const int to = coordpan::TargetObject(s, t);
    if (to < 0) state = state == kStart || state == kFree ? kFree : kNone;
    else if (state == kStart || state == kSame) state = to == Field(s, t, TrkF::Owner) ? kSame : kAway;
    else state = kNone;
  }
  // Axis modes 1 and 2 share the Y-up wording. The returned tables are static, so the caller
  // neither copies nor frees them.
  const bool zUp = coordpan::AxisMode(s) == 0;
  switch (state) {
    case kFree: return zUp ? kFreeZUp : kFreeYUp;
    case kSame: return zUp ? kLinkedZUp : kLinkedYUp;
    case kAway: return kLinkedAway;
    default: return kNoChoices;
  }
}

void CoordPanelSetTracker(QilI* s, HWND window, int id, int disable) {
  HWND c = id == -1 ? window : GetDlgItem(window, id);
  Butt* b = ButtOf(c);
  if (!b) return;
  // FlagOf chooses the flag by control id, so a button passed by its own handle has to give its id
  // first.
  if (id == -1) id = GetDlgCtrlID(c);
  const std::vector<int> sel = coordpan::Selection(s);
  int value = -1;
  for (size_t i = 0; i < sel.size(); ++i) {
    const int v = FlagOf(s, sel[i], id);
    if (i == 0) value = v;
    else if (v != value) value = -1;
  }
  // Buttons with captions to cycle through show their state in choice, plain toggles in checked;
  // the reference lets the same comparison serve both.
  int& slot = b->choiceCount > 0 ? b->choice : b->checked;
  if (slot != value) {
    slot = value;
    Redraw(c);
  }
  const bool enable = !sel.empty() && !disable;
  if ((IsWindowEnabled(c) != 0) != enable) EnableWindow(c, enable);
}

LRESULT CoordPanelMessage(QilI* s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: Init(s, hwnd); return 1;
    case WM_DESTROY: Destroy(s, hwnd); return 0;
    case WM_COMMAND:
      // A note goes out both before and after the command, so the edit runs between the two.
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      coordpan::Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 0;
    case WMU_SPINNERNOTIFY: coordpan::SpinnerEdit(s, hwnd, wParam, lParam); return 0;
    case kSpinnerRightClick: return coordpan::SpinnerRightClick(s, hwnd, static_cast<int>(wParam));
    case WMU_PANELREFRESH: UpdateCoordPanel(s, hwnd); return 0;
    default: {
      INT_PTR answer = 0;
      // Only the preference colours are handled beyond the cases above, and their answer must be
      // returned to reach the system; WM_PAINT is kept away from them.
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}

INT_PTR CoordPanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    QilI* s = reinterpret_cast<QilI*>(lParam);
    s->panelWindows[kCoordPanelIndex] = hwnd;
    // Stored before the message is handled; messages that reach the dialog earlier find null and
    // return 0.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    return CoordPanelMessage(s, hwnd, msg, wParam, lParam);
  }
  QilI* s = SceneOfPanel(hwnd);
  if (!s) return 0;
  const LRESULT r = CoordPanelMessage(s, hwnd, msg, wParam, lParam);
  // Cleared only after Destroy has used the scene, so messages that follow WM_DESTROY do nothing.
  if (msg == WM_DESTROY) SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  return r;
}
