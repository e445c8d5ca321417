/*
 * Shows and edits the solver settings of the examined object, its shot and the scene. The panel
 * holds no copy of its own: a refresh reads the scene into the controls, and a command writes the
 * scene inside a Begin and Accept pair, which makes one undo step, and then updates the views.
 * Tables tie list positions, lock buttons and advanced settings to stored codes, bits and fields,
 * so several functions depend on their order or contents. Spinner drags keep a step open across
 * messages, redoing it from the starting state until the drag ends or is cancelled.
 */
#include "panels/solvepan.h"

#include <cmath>
#include <cstdio>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "mesh/data/gmcache.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/lockctl.h"
#include "panels/pathfilter.h"
#include "panels/prefsapply.h"
#include "panels/solveropts.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/viewstate.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/carrier.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kLargestFloat = 3.4028234663852886e38;
constexpr int kFrameKeyed = 4;  // tracker key flag: a position at the frame

// The position in the table is the list index and the code is what the object stores; the two
// differ. "Disabled" is index 0 but code 7, while "Automatic" is index 1 and code 0. ChangeMode
// goes from index to code, RefreshControls from code to index.
struct ModeRow {
  const char* text;
  int code;
  bool partner;  // a change is copied to the stereo partner
};
const ModeRow kModes[] = {
    {"Disabled", 7, true},    {"Automatic", 0, false},        {"Refine", 1, true},
    {"Tripod", 2, false},     {"Refine Tripod", 3, true},     {"Indirectly", 6, false},
    {"GeoHTrack", 10, false}, {"Individual mocap", 9, true},  {"Stereo", 8, true},
    {"From Seed Points", 4, false}, {"From Path", 5, false},
};
// The list index itself is stored in the object, "Left" as 1 for example, so reordering these
// would change the meaning of saved values. The shot's sync list below works the same way.
const char* const kDirections[] = {"Undirected", "Left", "Right", "Upwards", "Downwards", "Push In", "Pull Back"};
const char* const kSyncs[] = {"Sync Locked", "Crystal Sync", "Loosely Synced"};

struct LockRow {
  int id;
  int bit;
  bool onCamera;  // kept on the root camera
  const char* label;
};
// The bit is the position in the low half of a frame's soft-lock word; bit 7 has no button here.
// Rows marked for the camera are read from and written to the root camera even when a moving
// object is examined.
const LockRow kLocks[] = {
    {IDC_SOLVE_LOCKX, 0, false, "Solver X-Axis Lock"},    {IDC_SOLVE_LOCKY, 1, false, "Solver Y-Axis Lock"},
    {IDC_SOLVE_LOCKZ, 2, false, "Solver Z-Axis Lock"},    {IDC_SOLVE_LOCKTILT, 3, false, "Solver Tilt-Axis Lock"},
    {IDC_SOLVE_LOCKPAN, 4, false, "Solver Pan-Axis Lock"}, {IDC_SOLVE_LOCKROLL, 5, false, "Solver Roll-Axis Lock"},
    {IDC_SOLVE_LOCKFOV, 6, true, "Solver FOV-Axis Lock"}, {IDC_SOLVE_HOLD, 8, true, "Camera holding at position"},
};

// The advanced settings and the defaults they are compared with: a table
// (object, shot of the object, scene), its field, and a preference (or -1:
// the value 1).
struct AdvancedRow {
  int table, field, pref;
};
// A setting added here makes the Advanced button light up when it departs from its preference; the
// order does not matter.
const AdvancedRow kAdvanced[] = {
    {A_OBJ, ObjF::StartingNormalThres, 355}, {A_OBJ, ObjF::StartingTripodThres, 356},
    {A_OBJ, ObjF::Starting360VrThres, 357},  {A_OBJ, ObjF::MaxIFrm, 28},
    {A_OBJ, ObjF::MaxIPnt, 343},             {A_OBJ, ObjF::NoFarConvert, 378},
    {A_SHOT, ShotF::Decimate, -1},           {A_SCENE, ScnF::MaxIters, 374},
    {A_SCENE, ScnF::KeepWorldSize, 492},     {A_SCENE, ScnF::StopOnIters, 375},
    {A_SCENE, ScnF::StopOnHPix, 376},        {A_SCENE, ScnF::TroubleMode, 377},
    {A_OBJ, ObjF::GlitchMode, 371},          {A_OBJ, ObjF::PntJiggle, 366},
    {A_OBJ, ObjF::FpathJiggle, 367},         {A_OBJ, ObjF::TripodJiggle, 385},
    {A_OBJ, ObjF::RpathJiggle, 368},         {A_OBJ, ObjF::PntpathJiggle, 369},
    {A_OBJ, ObjF::RefineJiggle, 370},
};

const ToolTipRow kSolverTips[] = {
    {IDC_SOLVE_GO, "Start solving!"},
    {IDC_SOLVE_MODE, "Solution technique"},
    {IDC_SOLVE_DIRECTION, "Rough camera motion or camera sync"},
    {IDC_SOLVE_SLOWSURE, "Work harder to find the best initial estimate."},
    {IDC_SOLVE_BEGINMANUAL, "Select auto seeder's initial frame manually."},
    {IDC_SOLVE_ENDMANUAL, "Select auto seeder's final frame manually."},
    {IDC_SOLVE_FILTER,
     "Launch the path filtering control panel. Lights up if any filtering is being called for."},
    {IDC_SOLVE_ALLWORLD,
     "The spinner changes *all* world sizes when checked (usual), or only the current object's world size when "
     "not checked. 'Keyed' (underlined in red) if different than other objects."},
    {IDC_SOLVE_WORLDSIZE,
     "Rough diameter of the 'world' containing camera and objects. Right-click to reset to 100."},
    {IDC_SOLVE_BEGIN, "Auto seeder's manual override initial frame."},
    {IDC_SOLVE_END, "Auto seeder's manual override final frame."},
    {IDC_SOLVE_CLEAR,
     "Master solution reset: objects and trackers positions. Shift-click: also resets world sizes. Ctl-click: "
     "Instead, clears current cam/obj's seed path/fov."},
    {IDC_SOLVE_ADVANCED, "Advanced technical solver settings"},
    {IDC_SOLVE_CONSTRAIN,
     "Apply coordinate system as constraints, otherwise as alignments. Applies to entire scene."},
    {IDC_SOLVE_INDEPENDENT,
     "Solve this camera or object independently of the rest of the scene. For cameras, this affects both the "
     "camera and any attached objects; the objects may be made independent of this."},
    {IDC_SOLVE_LOCKX,
     "Lock the camera/object to each key of the seed path left/right. Animated. (Experts!) Right-, shift-, or "
     "control-click to delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKY,
     "Lock the camera/object to each key of the seed path front/back. Animated. (Experts!) Right-, shift-, or "
     "control-click to delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKZ,
     "Lock the camera/object to each key of the seed path up/down. Animated. (Experts!) Right-, shift-, or "
     "control-click to delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKPAN,
     "Lock the camera/object so it is at a specified pan angle. Animated. (Experts only!) Right-, shift-, or "
     "control-click to delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKTILT,
     "Lock the camera/object so it is at a specified tilt angle. Animated. (Experts only!) Right-, shift-, or "
     "control-click to delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKROLL, "Lock the camera/object so it is at a specified roll angle. Animated. (Experts only!)"},
    {IDC_SOLVE_LOCKFOV,
     "Lock the field of view. Animated. Zoom lenses only. (Experts only!) Right-, shift-, or control-click to "
     "delete/truncate/remove all keys."},
    {IDC_SOLVE_LOCKMORE,
     "Bring up the soft-lock control panel. Lights up if path, distance, or field of view constraints are "
     "present on any frame. (Experts only!)"},
    {IDC_SOLVE_HOLD,
     "Camera is temporarily holding position, as if on a tripod. Animated. Right-, shift-, or control-click to "
     "delete/truncate/remove all keys."},
    {0, nullptr},
};

// The high bit of GetKeyState is the key being down; the low bit is only the toggle state.
bool ControlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Null before Init has stored the scene and again after WM_DESTROY.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }
Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }

int Int(QilI* s, ObjRef o, int field) { return s->GetInt(A_OBJ, o.row, field); }
int ShotOf(QilI* s, ObjRef o) { return Int(s, o, ObjF::Shot); }
bool IsCamera(QilI* s, ObjRef o) { return Int(s, o, ObjF::Host) == o.row; }

// Follows the host links until an object that hosts itself.
ObjRef RootCamera(QilI* s, ObjRef o) {
  ObjRef c = o;
  // The limit of 64 hops ends the walk if the host links form a ring. A host out of range also
  // stops it, and the last valid object is answered.
  for (int hops = 0; c.Ok() && hops < 64; ++hops) {
    const int host = Int(s, c, ObjF::Host);
    if (host == c.row || host < 0 || host >= s->GetCount(A_OBJ)) break;
    c = ObjRef{host};
  }
  return c;
}

// Writes an int field of the object and, when asked, of its stereo partner.
void SetWithPartner(QilI* s, ObjRef o, int field, int value, bool partner) {
  s->SetInt(value, A_OBJ, o.row, field);
  if (!partner) return;
  // Without a partner, only the object itself is written.
  const ObjRef p = s->GetStereoPartnerObj(o);
  if (p.Ok()) s->SetInt(value, A_OBJ, p.row, field);
}

void SetWorldSizes(QilI* s, ObjRef o, double size, bool all) {
  if (all) {
    // Covers the stereo partner too, which is why only the single-object path looks it up.
    for (int r = 0; r < s->GetCount(A_OBJ); ++r) s->SetDouble(size, A_OBJ, r, ObjF::WorldSize);
    return;
  }
  s->SetDouble(size, A_OBJ, o.row, ObjF::WorldSize);
  const ObjRef p = s->GetStereoPartnerObj(o);
  if (p.Ok()) s->SetDouble(size, A_OBJ, p.row, ObjF::WorldSize);
}

// Soft and hard limits are set alike, and the spinner starts at its reset value until the first
// refresh shows the real one. A control that is missing is passed over.
void SetUpSpinner(HWND hwnd, int id, int kind, double lo, double hi, double step, double reset, int decimals) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = sp->softMinimum = lo;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->defaultValue = reset;
  sp->decimals = decimals;
  SpinnerSetValue(sp, reset);
}

void ShowValue(HWND hwnd, int id, double v, int keyed, bool enabled) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  SpinnerSetValue(sp, v);
  // Repaints for the key mark only when it changed, so frequent refreshes do not redraw the
  // control for nothing.
  if (sp->keyIndicator != keyed) {
    sp->keyIndicator = keyed;
    InvalidateRect(sp->window, nullptr, TRUE);
  }
  EnableWindow(sp->window, enabled);
}

void SetLit(HWND hwnd, int id, int lit) {
  Butt* b = ButtOf(GetDlgItem(hwnd, id));
  // The same test keeps lock buttons that did not change from being repainted on a refresh.
  if (b && b->checked != lit) {
    b->checked = lit;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

void Check(HWND hwnd, int id, bool on) { CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }

void FillList(HWND list, const char* const* texts, int count) {
  // The count alone tells which texts are loaded: three for the sync list, seven for the
  // directions. Two lists of equal length could not be told apart. A refill loses the selection,
  // so callers select afterwards.
  if (static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0)) == count) return;
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
}

double FieldValue(QilI* s, int table, int row, int field) {
  // The scene is a single record without rows, so its field takes the place of the row index and
  // the second index is -1.
  const int a1 = table == A_SCENE ? field : row, a2 = table == A_SCENE ? -1 : field;
  return s->GetSafeType(table, a1, a2) == DT_INT ? s->GetInt(table, a1, a2) : s->GetDouble(table, a1, a2);
}

// Compares exactly, without a tolerance, and stops at the first setting that differs. Integer
// fields are compared as doubles.
bool AdvancedDiffers(QilI* s, ObjRef o) {
  for (const AdvancedRow& r : kAdvanced) {
    // Shot settings are those of the shot the object belongs to; scene settings ignore the row.
    const int row = r.table == A_OBJ ? o.row : r.table == A_SHOT ? ShotOf(s, o) : -1;
    const double def = r.pref < 0 ? 1.0 : PrefDouble(r.pref);
    if (FieldValue(s, r.table, row, r.field) != def) return true;
  }
  return false;
}

bool WorldSizesDiffer(QilI* s, ObjRef o) {
  const double own = s->GetDouble(A_OBJ, o.row, ObjF::WorldSize);
  for (int r = 0; r < s->GetCount(A_OBJ); ++r)
    if (s->GetDouble(A_OBJ, r, ObjF::WorldSize) != own) return true;
  return false;
}

int SoftWord(QilI* s, ObjRef o, int frame) {
  // Frames outside the stored list read as 0, meaning no locks and no keys, so a short or empty
  // list needs no special care.
  const int n = s->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  return frame >= 0 && frame < n ? s->GetInt(A_OBJ, o.row, ObjF::SoftLocks, frame) : 0;
}

// In the other modes the begin and end frames are still shown, but they and their manual boxes are
// disabled.
bool SeederFramesEditable(int mode) {
  return mode == kSolveAutomatic || mode == kSolveTripod || mode == kSolveStereo;
}

void RefreshControls(QilI* s, HWND hwnd, ObjRef o) {
  const int mode = Int(s, o, ObjF::SolverMode);
  const bool seeder = SeederFramesEditable(mode);
  // The frame can be edited only when the mode uses it and its automatic flag is off; the same
  // holds for the end frame.
  ShowValue(hwnd, IDC_SOLVE_BEGIN, Int(s, o, ObjF::SolveBegin), 0, seeder && Int(s, o, ObjF::SolveBeginAuto) == 0);
  ShowValue(hwnd, IDC_SOLVE_END, Int(s, o, ObjF::SolveEnd), 0, seeder && Int(s, o, ObjF::SolveEndAuto) == 0);
  const int objects = s->GetCount(A_OBJ);
  // With a single object there is nothing to differ from, so the key mark stays off whatever the
  // flag says.
  const bool compare = TheToolSettings.affectAllWsz || objects >= 2;
  ShowValue(hwnd, IDC_SOLVE_WORLDSIZE, s->GetDouble(A_OBJ, o.row, ObjF::WorldSize),
            compare && WorldSizesDiffer(s, o) ? 1 : 0, true);
  HWND modes = GetDlgItem(hwnd, IDC_SOLVE_MODE);
  for (int i = 0; i < static_cast<int>(sizeof kModes / sizeof kModes[0]); ++i)
    if (kModes[i].code == mode) SendMessage(modes, CB_SETCURSEL, i, 0);
  HWND direction = GetDlgItem(hwnd, IDC_SOLVE_DIRECTION);
  // The same combo box serves two purposes: in mocap mode it shows the shot's sync code, otherwise
  // the object's direction. ChangeDirection has to make the same distinction when it stores the
  // index.
  if (mode == kSolveMocap) {
    FillList(direction, kSyncs, 3);
    SendMessage(direction, CB_SETCURSEL, s->GetInt(A_SHOT, ShotOf(s, o), ShotF::SyncCode), 0);
    EnableWindow(direction, TRUE);
  } else {
    FillList(direction, kDirections, 7);
    SendMessage(direction, CB_SETCURSEL, Int(s, o, ObjF::SolveDirection), 0);
    EnableWindow(direction, mode == kSolveAutomatic || mode == kSolveStereo);
  }
  Check(hwnd, IDC_SOLVE_SLOWSURE, Int(s, o, ObjF::SlowSure) != 0);
  Check(hwnd, IDC_SOLVE_CONSTRAIN, s->GetInt(A_SCENE, ScnF::Constrain) != 0);
  Check(hwnd, IDC_SOLVE_INDEPENDENT, Int(s, o, ObjF::IsIndependent) != 0);
  // The box says manual while the field says automatic, so the value is turned round here and
  // again in SetBeginAuto.
  Check(hwnd, IDC_SOLVE_BEGINMANUAL, Int(s, o, ObjF::SolveBeginAuto) == 0);
  Check(hwnd, IDC_SOLVE_ENDMANUAL, Int(s, o, ObjF::SolveEndAuto) == 0);
  EnableWindow(GetDlgItem(hwnd, IDC_SOLVE_BEGINMANUAL), seeder);
  EnableWindow(GetDlgItem(hwnd, IDC_SOLVE_ENDMANUAL), seeder);
  // The flag keeps its value while a single object cannot use it.
  Check(hwnd, IDC_SOLVE_ALLWORLD, objects >= 2 && TheToolSettings.affectAllWsz);
  EnableWindow(GetDlgItem(hwnd, IDC_SOLVE_ALLWORLD), objects >= 2);
  SetLit(hwnd, IDC_SOLVE_FILTER, Int(s, o, ObjF::FilterMode) != 0);
  SetLit(hwnd, IDC_SOLVE_LOCKMORE, s->GetObjSoftAnyLock(o) != 0);
  SetLit(hwnd, IDC_SOLVE_ADVANCED, AdvancedDiffers(s, o));
}

// Reads the lock bits at the current frame, so it has to run whenever the frame changes. A word
// whose low bits are 0x005 lights the X and Z buttons, bits 0 and 2.
void RefreshLocks(QilI* s, HWND hwnd, ObjRef o) {
  const ObjRef camera = RootCamera(s, o);
  const int frame = s->currentFrame;
  for (const LockRow& l : kLocks)
    SetLit(hwnd, l.id, (SoftWord(s, l.onCamera ? camera : o, frame) >> l.bit) & 1);
  EnableWindow(GetDlgItem(hwnd, IDC_SOLVE_LOCKFOV), Int(s, camera, ObjF::LensMode) == 2);
  // Holding applies to a camera itself, so the button is disabled for an object that has another
  // host, though it still shows the camera's state.
  EnableWindow(GetDlgItem(hwnd, IDC_SOLVE_HOLD), IsCamera(s, o));
  char text[64];
  CFormat(text, sizeof text, "%.4lf hpix", s->GetDouble(A_OBJ, o.row, ObjF::RmsErr));
  SetDlgItemText(hwnd, IDC_SOLVE_ERROR, text);
}

// --- commands ---

void Edit(QilI* s, const char* label, void (*apply)(QilI*, ObjRef, int), ObjRef o, int arg) {
  // Wraps one change as one undo step; the views are updated after Accept, once the step is
  // closed.
  s->Begin(QM_BEGIN_TAG);
  apply(s, o, arg);
  s->Accept(label);
  UpdateAllViews(s, 0);
}

void ChangeMode(QilI* s, HWND hwnd, ObjRef o) {
  const int index = static_cast<int>(SendDlgItemMessage(hwnd, IDC_SOLVE_MODE, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when nothing is selected, and that must not index the table.
  if (index < 0 || index >= static_cast<int>(sizeof kModes / sizeof kModes[0])) return;
  const ModeRow& m = kModes[index];
  const int old = Int(s, o, ObjF::SolverMode);
  // Opened before the question below, because the answer may clear the far flag of trackers; undo
  // then takes back both that and the mode change.
  s->Begin(QM_BEGIN_TAG);
  // Going between "Tripod" and "Refine Tripod" does not count as leaving, so it asks nothing.
  const bool leavesTripod = (old == kSolveTripod || old == kSolveRefineTripod) &&
                            m.code != kSolveTripod && m.code != kSolveRefineTripod;
  if (leavesTripod && !ConfirmLeaveTripodMode(s)) {
    // Cancel closes the step that was opened above, so the old mode stays and no undo entry is
    // left.
    s->Cancel();
    UpdateAllViews(s, 0);
    return;
  }
  SetWithPartner(s, o, ObjF::SolverMode, m.code, m.partner);
  s->Accept("Solver Mode");
  UpdateAllViews(s, 0);
}

void ChangeDirection(QilI* s, HWND hwnd, ObjRef o) {
  const int index = static_cast<int>(SendDlgItemMessage(hwnd, IDC_SOLVE_DIRECTION, CB_GETCURSEL, 0, 0));
  if (index < 0) return;
  s->Begin(QM_BEGIN_TAG);
  // Decides what the index means by the object's mode, as RefreshControls did when it filled the
  // list.
  if (Int(s, o, ObjF::SolverMode) != kSolveMocap) {
    SetWithPartner(s, o, ObjF::SolveDirection, index, true);
    s->Accept("Direction Estimate");
  } else {
    // The sync code belongs to the shot, so there is no write to a stereo partner here.
    s->SetInt(index, A_SHOT, ShotOf(s, o), ShotF::SyncCode);
    s->Accept("Shot Sync Mode");
  }
  UpdateAllViews(s, 0);
}

void Clear(QilI* s, ObjRef o) {
  if (ControlHeld()) {
    const bool camera = IsCamera(s, o);
    // A camera gets three answers: Yes clears path and field of view, No the path alone. For an
    // object the box returns OK or Cancel, so the test for IDYES below leaves its field of view
    // alone.
    const int answer = camera ? MessageBox(s->mainWindow, "Clear seed fov as well as seed path?", "Quillmere",
                                           MB_YESNOCANCEL | MB_ICONQUESTION)
                              : MessageBox(s->mainWindow, "Clear seed path", "Quillmere", MB_OKCANCEL);
    if (answer == IDCANCEL) return;
    const int last = s->GetObjFrameCount(o) - 1;
    s->Begin(QM_BEGIN_TAG);
    s->UnkeyObjSeedPath(o, 0, last);
    if (answer == IDYES) s->UnkeyObjSeedFOV(o, 0, last);
    s->Accept("Clear seed path");
    UpdateAllViews(s, 0);
    return;
  }
  const bool sizes = ShiftHeld();
  s->Begin(QM_BEGIN_TAG);
  ResetSolution(s, 0);
  // Sets all objects whatever the panel's checkbox says, and to the preference rather than the 100
  // that the spinner's reset uses.
  if (sizes) SetWorldSizes(s, o, PrefDouble(kPrefWorldSize), true);
  s->Accept("Master solution reset");
  UpdateAllViews(s, 0);
}

// Splits the frame's word into 12 lock bits and, above them, 12 bits marking which locks have a
// key. A plain click on Z, mask 4, turns a word of 0 into locks 4 and keys 4; from 0x4004 it gives
// locks 0 and keys 4, a key that says unlocked. A nonzero notification code drops the key bit and
// passes the lock bits unchanged.
void ToggleLock(QilI* s, ObjRef o, const LockRow& l, int code) {
  const ObjRef target = l.onCamera ? RootCamera(s, o) : o;
  const int frame = s->currentFrame, bit = 1 << l.bit;
  s->Begin(QM_BEGIN_TAG);
  const int w = SoftWord(s, target, frame);
  // Control is tested before Shift and both before the notification code, so Control wins when
  // both are held. Control clears from frame 0, Shift from the current frame.
  if (ControlHeld())
    s->ClearObjSoftLockKeys(target, 0, bit);
  else if (ShiftHeld())
    s->ClearObjSoftLockKeys(target, frame, bit);
  else if (code != 0)
    s->SetObjSoftLockBits(target, frame, w & 0xFFF, ((w >> 12) & 0xFFF) & ~bit);
  else
    s->SetObjSoftLockBits(target, frame, (w & 0xFFF) ^ bit, ((w >> 12) & 0xFFF) | bit);
  s->Accept(l.label);
  UpdateAllViews(s, 0);
}

// These small setters share one signature so that Edit can take any of them. Those that pass true
// also write the stereo partner; the begin and end flags do not.
void SetSlowSure(QilI* s, ObjRef o, int on) { SetWithPartner(s, o, ObjF::SlowSure, on, true); }
void SetIndependent(QilI* s, ObjRef o, int on) { SetWithPartner(s, o, ObjF::IsIndependent, on, true); }
void SetConstrain(QilI* s, ObjRef, int on) { s->SetInt(on, A_SCENE, ScnF::Constrain); }
void SetBeginAuto(QilI* s, ObjRef o, int manual) { s->SetInt(manual ? 0 : 1, A_OBJ, o.row, ObjF::SolveBeginAuto); }
void SetEndAuto(QilI* s, ObjRef o, int manual) { s->SetInt(manual ? 0 : 1, A_OBJ, o.row, ObjF::SolveEndAuto); }

void Command(QilI* s, HWND hwnd, int id, int code) {
  const ObjRef o = GetExaminedObject(s);
  // Handled before the object check, so a start is passed on even when no object is examined.
  if (id == IDC_SOLVE_GO) {
    CompletionSoundTimer(0);  // a start while running does nothing
    DoAction(s, IDC_SOLVE_GO, 0);
    return;
  }
  if (!o.Ok()) return;
  // Lock buttons go first because they need the notification code, which the checkbox cases below
  // ignore.
  for (const LockRow& l : kLocks)
    if (l.id == id) return ToggleLock(s, o, l, code);
  // Read for any control, but it means something only for the checkboxes. It is the state after
  // the click.
  const int on = Checked(hwnd, id) ? 1 : 0;
  switch (id) {
    case IDC_SOLVE_SLOWSURE: return Edit(s, "Slow but sure", SetSlowSure, o, on);
    case IDC_SOLVE_INDEPENDENT: return Edit(s, "Set solve-independently", SetIndependent, o, on);
    case IDC_SOLVE_CONSTRAIN: return Edit(s, "Set Constrains/Alignments", SetConstrain, o, on);
    case IDC_SOLVE_BEGINMANUAL: return Edit(s, "Begin-frame auto", SetBeginAuto, o, on);
    case IDC_SOLVE_ENDMANUAL: return Edit(s, "End-frame auto", SetEndAuto, o, on);
    // A setting of the tools rather than the scene, so it makes no undo step.
    case IDC_SOLVE_ALLWORLD: TheToolSettings.affectAllWsz = on; return;
    case IDC_SOLVE_MODE:
      if (code == CBN_SELCHANGE) ChangeMode(s, hwnd, o);
      return;
    case IDC_SOLVE_DIRECTION:
      if (code == CBN_SELCHANGE) ChangeDirection(s, hwnd, o);
      return;
    case IDC_SOLVE_CLEAR: return Clear(s, o);
    case IDC_SOLVE_ADVANCED: return ToggleAdvancedSolverSettings(s);
    case IDC_SOLVE_FILTER: return TogglePathFilterWindow(s);
    case IDC_SOLVE_LOCKMORE: return ToggleLockControlsWindow(s);
    default: return;
  }
}

// --- the spinner edit protocol ---

// A seeder frame kept inside the shot; the spinner shows the clamped frame.
int ApplySeederFrame(QilI* s, HWND hwnd, ObjRef o, int id) {
  // Needs an existing spinner; SpinnerEdit lets only the begin and end ids come here.
  Spinner* sp = SpinnerAt(hwnd, id);
  const int shot = ShotOf(s, o);
  const int f = static_cast<int>(std::nearbyint(sp->value));
  const int first = s->GetInt(A_SHOT, shot, ShotF::Start), last = s->GetInt(A_SHOT, shot, ShotF::Stop);
  // In a shot of frames 0 to 99 a spinner value of 120 becomes 99. The clamped frame is stored,
  // and it is also returned so that the view can go there.
  const int e = f < first ? first : f > last ? last : f;
  if (e != f) SpinnerSetValue(sp, e);
  s->SetInt(e, A_OBJ, o.row, id == IDC_SOLVE_BEGIN ? ObjF::SolveBegin : ObjF::SolveEnd);
  // Runs after the field is written, since it reads both frames back from the scene.
  ShowCommonTrackerCount(s);
  return e;
}

const char* EndLabel(int id) {
  if (id == IDC_SOLVE_BEGIN) return "Begin Frame";
  if (id == IDC_SOLVE_END) return "End Frame";
  return TheToolSettings.affectAllWsz ? "All world sizes" : "World Size";
}

// The low word is the control and the high bits are flags, which may come together. They are
// handled in the order begin, change, end, so a message carrying both a change and an end accepts
// the new value.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok() || (id != IDC_SOLVE_BEGIN && id != IDC_SOLVE_END && id != IDC_SOLVE_WORLDSIZE)) return;
  int frame = -1;
  if (flags & SPN_DRAGBEGIN) {
    s->solverDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (flags & SPN_CHANGED) {
    // Each change applies to the scene as it was before the drag.
    if (s->holding) s->Cancel();
    // Opens the step again after the cancel, so a drag from 100 through 110 to 120 becomes a
    // single step from 100 to 120.
    s->Begin(QM_BEGIN_TAG);
    if (id == IDC_SOLVE_WORLDSIZE) {
      SetWorldSizes(s, o, SpinnerAt(hwnd, id)->value, TheToolSettings.affectAllWsz != 0);
      // The caches are flushed after the sizes are set, so what is rebuilt later uses the new
      // ones.
      FlushMeshGLCaches(s);
    } else {
      frame = ApplySeederFrame(s, hwnd, o, id);
    }
  }
  if (flags & SPN_DRAGEND) {
    // The step is accepted only if one is still open; the drag mark is cleared either way.
    if (s->holding) s->Accept(EndLabel(id));
    s->solverDragSpinner = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->solverDragSpinner = 0;
    // The cancel put the scene back but not the spinner, which still shows the dragged value until
    // this refresh.
    RefreshSolverPanel(s, hwnd, 0);
  }
  if ((flags & SPN_KEYCLICK) && id == IDC_SOLVE_WORLDSIZE) {
    s->Begin(QM_BEGIN_TAG);
    SetWorldSizes(s, o, 100, TheToolSettings.affectAllWsz != 0);
    FlushMeshGLCaches(s);
    s->Accept(TheToolSettings.affectAllWsz ? "Reset world sizes" : "Reset world size");
  }
  // Frame 0 is valid, so -1 stands for no frame change. World size edits leave the current frame
  // alone.
  if (frame >= 0) SetCurrentFrame(s, frame);
  UpdateAllViews(s, 0);
}

// --- life ---

void Init(QilI* s, HWND hwnd) {
  // Stored first, because the set-up below can already send messages back to the panel's
  // procedure.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kSolverPanelTemplate);
  s->panelWindows[kSolverPanelIndex] = hwnd;
  SetUpSpinner(hwnd, IDC_SOLVE_WORLDSIZE, kSpinnerDecimal, 0.001, kLargestFloat, 1, 100, 3);
  SetUpSpinner(hwnd, IDC_SOLVE_BEGIN, kSpinnerFrame, 0, 100000000, 1, 0, 0);
  SetUpSpinner(hwnd, IDC_SOLVE_END, kSpinnerFrame, 0, 100000000, 1, 0, 0);
  // "Go!" wears the emphasised look; "Clear" shows the delete picture.
  if (Butt* go = ButtOf(GetDlgItem(hwnd, IDC_SOLVE_GO))) go->big = 1;
  GivePanelIcon(hwnd, IDC_SOLVE_CLEAR, kIconDelete);
  HWND modes = GetDlgItem(hwnd, IDC_SOLVE_MODE);
  // Added in table order, and the combo must keep that order, since its index is used directly in
  // kModes.
  for (const ModeRow& m : kModes) SendMessage(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.text));
  for (const LockRow& l : kLocks)
    if (Butt* b = ButtOf(GetDlgItem(hwnd, l.id))) b->toggles = 1;
  s->solverPanelTips = CreateDialogToolTips(s, kSolverTips, hwnd, 1);
  // Comes last: it needs the spinners and the mode list to be ready, and it replaces their
  // starting values.
  RefreshSolverPanel(s, hwnd, 0);
  UIEventNotes::Post(kSolverPanelTemplate, hwnd, 4);
}

void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kSolverPanelTemplate, hwnd, 5);
  CarrierPanelDestroyed(s, kSolverPanelIndex, hwnd, &s->solverPanelTips);
}

}  // namespace

const ToolTipRow* SolverPanelTips() { return kSolverTips; }

void RefreshSolverPanel(QilI* s, HWND hwnd, int flags) {
  const ObjRef o = GetExaminedObject(s);
  // The row is checked against the current count as well, so an object that no longer exists is
  // not read.
  if (!o.Ok() || o.row >= s->GetCount(A_OBJ)) return;
  // Bit 0 asks for the parts that change with the frame, skipping the settings.
  if (!(flags & 1)) RefreshControls(s, hwnd, o);
  RefreshLocks(s, hwnd, o);
}

// Reports how many trackers have a position at both the begin and the end frame of the examined
// object. The frames shown include the shot's display offset: stored frames 0 and 50 with an
// offset of 1 read as 1 and 51.
void ShowCommonTrackerCount(QilI* s) {
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok()) return;
  const int begin = Int(s, o, ObjF::SolveBegin), end = Int(s, o, ObjF::SolveEnd);
  const int mode = Int(s, o, ObjF::SolverMode);
  const bool tripod = mode == kSolveTripod || mode == kSolveRefineTripod;
  int common = 0, far = 0, zwt = 0;
  for (int i = 0, n = s->GetCount(A_OBJ, o.row, ObjF::Trackers); i < n; ++i) {
    const int t = s->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    if (!(s->GetKeyFlags(t, begin) & kFrameKeyed) || !(s->GetKeyFlags(t, end) & kFrameKeyed)) continue;
    // Zero weight is tested first, so a tracker that is both zero-weighted and far counts once, as
    // ZWT. In the tripod modes far trackers count as common instead of being ignored.
    if (s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted))
      ++zwt;
    else if (s->GetInt(A_TRACKER, t, TrkF::FarRequest) && !tripod)
      ++far;
    else
      ++common;
  }
  const int offset = s->GetShotFrameUIOffset(ShotOf(s, o));
  Str text;
  text.Printf("%d Trackers in common between frames %d and %d", common, begin + offset, end + offset);
  if (far || zwt) {
    Str more;
    more.Printf(", ignoring %d far and %d ZWT", far, zwt);
    text.AppendStr(more);
  }
  ErrorLog::ShowStatus(TheErrorLog, text.Text());
}

// Answers 1 to go on and 0 to stop, and only Cancel gives 0. It may change trackers, so the caller
// must have an undo step open.
int ConfirmLeaveTripodMode(QilI* s) {
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok()) return 1;
  const int n = s->GetCount(A_OBJ, o.row, ObjF::Trackers);
  // One tracker that is not far is enough to skip the question.
  for (int i = 0; i < n; ++i)
    if (!s->GetInt(A_TRACKER, s->GetInt(A_OBJ, o.row, ObjF::Trackers, i), TrkF::FarRequest)) return 1;
  // An object without trackers would otherwise pass the loop above and be asked about trackers it
  // does not have.
  if (n == 0) return 1;
  const char* caption = "Leaving Tripod Solving Mode";
  const int answer = MessageBox(s->mainWindow,
                                "Make this object's trackers normal? They are \rall currently 'far' trackers, as "
                                "required for \rtripod-mode solves, which you are exiting.",
                                caption, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return 0;
  // The mode change goes ahead while the trackers stay far.
  if (answer == IDNO) return 1;
  for (int i = 0; i < n; ++i) s->SetInt(0, A_TRACKER, s->GetInt(A_OBJ, o.row, ObjF::Trackers, i), TrkF::FarRequest);
  MessageBox(s->mainWindow,
             "They are no longer far. You should still look to see\rif any should manually be made far, "
             "however---\rif they are far away on the horizon.",
             caption, MB_OK);
  return 1;
}

INT_PTR SolverPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  if (!s) return 0;
  INT_PTR painted = 0;
  // Colour messages are answered before the panel's own, and their result is returned to the
  // system as it is.
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY:
      SpinnerEdit(s, hwnd, wParam);
      return 1;
    case WMU_PANELREFRESH:
      // Only bit 0 of the request is passed on; other bits are dropped.
      RefreshSolverPanel(s, hwnd, static_cast<int>(wParam) & 1);
      return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      // Cleared after Destroy, which still needs the scene. The scene is not freed here, as the
      // panel only borrows it.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      return 0;
  }
}
