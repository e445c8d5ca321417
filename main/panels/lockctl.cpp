/*
 * Runs the floating window for the hard and soft locks, their weights and the seed path of the
 * examined object. LockControlsProc hands a table of callbacks to FloatingWindowProc: SetUp
 * prepares the controls, LockCommand and LockSpinnerEdit take the user's edits, and
 * RefreshLockControls reloads the display from the scene at the current frame. Locks and weights
 * are driven by the kLockBits and kLockWeights tables, which tie control ids to bits and channels.
 * Field of view data is read from the object's camera, the rest mostly from the object itself.
 */
#include "panels/lockctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "panels/lockctl_pvt.h"
#include "ui/panels/itemswap.h"
#include "ui/prefcolors.h"
#include "panels/floatwin.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kLockControlsMenu = 40243;  // the view state's window kind
constexpr char kTitle[] = "Hard and Soft Lock Controls - ";
constexpr double kLargestFloat = 3.4028234663852886e38;
// Both the answer of GetObjSeedFOV and the state of a seed entry equal this when the frame itself
// holds a key.
constexpr int kSeedKey = 2;
// Six flag bits, 8 to 13, used in place of a key's own flags when the frame has no seed key.
constexpr int kNotKeyedAll = 0x3f00;

const ToolTipRow kLockTips[] = {
    {IDC_LOCK_SHOW, "Show the seed path in the viewports, instead of solved"},
    {IDC_LOCK_PATHGET, "Get the solved path and save it as the seed path"},
    {IDC_LOCK_PATHGETPB, "Get the 'playback' portion of the solved path and save it as the seed path"},
    {IDC_LOCK_PATHGET1, "Get the current frame of the solved path and save it as the seed path"},
    {IDC_LOCK_ALL, "Enable a hard/soft lock on all 6 axes. Ctl-rt-click clear, shift-rt-click truncate."},
    {IDC_LOCK_ALLWEIGHT,
     "Weight of a soft lock (60 nominal) or hard lock(0). Ctl-rt-click clear, shift-rt-click truncate."},
    {IDC_LOCK_PREVKEY,
     "Move back to the previous axis, distance, or FOV lock enable key, or axis, distance, or FOV weight key."},
    {IDC_LOCK_NEXTKEY,
     "Move forward to the next axis, distance, or FOV lock enable key, or axis, distance, or FOV weight key."},
    {IDC_LOCK_ZWF,
     "Animated. If on, all tracker positions will be unaffected by this (zero-weighted) frame, eg if the frame is "
     "low quality and needs camera/object locking to improve it. Use sparingly."},
    {IDC_LOCK_POS, "Enable a hard/soft lock on all 3 position axes"},
    {IDC_LOCK_POSWEIGHT, "Weight of a soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_LR, "Enable a hard/soft lock in the left/right direction"},
    {IDC_LOCK_FB, "Enable a hard/soft lock in the front/back direction"},
    {IDC_LOCK_UD, "Enable a hard/soft lock in the up/down direction"},
    {IDC_LOCK_LRWEIGHT, "Weight of L/R soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_FBWEIGHT, "Weight of F/B soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_UDWEIGHT, "Weight of U/D soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_SEEDX, "Left/right value of the seed path on the current frame"},
    {IDC_LOCK_SEEDY, "Front/back value of the seed path on the current frame"},
    {IDC_LOCK_SEEDZ, "Up/down value of the seed path on the current frame"},
    {IDC_LOCK_ROT, "Enable a hard/soft lock on all 3 rotation axes"},
    {IDC_LOCK_ROTWEIGHT, "Weight of a soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_PAN, "Enable a hard/soft lock on the pan rotation"},
    {IDC_LOCK_TILT, "Enable a hard/soft lock on the tilt rotation"},
    {IDC_LOCK_ROLL, "Enable a hard/soft lock on the roll rotation"},
    {IDC_LOCK_PANWEIGHT, "Weight of pan soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_TILTWEIGHT, "Weight of tilt soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_ROLLWEIGHT, "Weight of roll soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_SEEDPAN, "Pan value of the seed path on the current frame"},
    {IDC_LOCK_SEEDTILT, "Tilt value of the seed path on the current frame"},
    {IDC_LOCK_SEEDROLL, "Roll value of the seed path on the current frame"},
    {IDC_LOCK_FOV, "Enable a hard/soft lock on the field of view/focal length"},
    {IDC_LOCK_FOVWEIGHT, "Weight of FOV/FL soft lock (60 nominal) or hard lock if zero"},
    {IDC_LOCK_SEEDFOV, "Field of view value on the seed path on the current frame"},
    {IDC_LOCK_SEEDFL, "Seed Focal length value. Check that plate width is right!"},
    {IDC_LOCK_FOVGET, "Get the solved FOV/FL and save it as the seed FOV/FL"},
    {IDC_LOCK_FOVGETPB, "Get the 'playback' portion of the solved FOV/FL and save it as the seed FOV/FL"},
    {IDC_LOCK_FOVGET1, "Get the current frame of the solved FOV/FL and save it as the seed FOV/FL"},
    {IDC_LOCK_DIST, "Enable a soft lock on the camera distance or camera/object distance."},
    {IDC_LOCK_DISTWEIGHT, "Overall distance value on the current frame"},
    {IDC_LOCK_DISTVALUE, "Desired overall distance value"},
    {IDC_LOCK_DISTGET, "Get all overall distance values and save them as the desired values"},
    {IDC_LOCK_DISTGETPB,
     "Get the 'playback' portion of the overall distance values and save them as the desired values"},
    {IDC_LOCK_DISTGET1, "Get overall distance value on the current frame and save it as the desired value"},
    {0, nullptr},
};

Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }

struct SpinnerSetting {
  int kind;
  double lo, hi, step, reset;
};

// Soft and hard limits are given the same range. The reset value is shown last, once the kind and
// limits are in place.
void SetUpSpinner(HWND hwnd, int id, const SpinnerSetting& k) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  sp->kind = k.kind;
  sp->minimum = sp->softMinimum = k.lo;
  sp->maximum = sp->softMaximum = k.hi;
  sp->step = k.step;
  sp->defaultValue = k.reset;
  SpinnerSetValue(sp, k.reset);
}

// The value spinners step by a fraction of the world size the examined
// object has when the window opens.
void SetUpSpinners(QilI* s, HWND hwnd, ObjRef o) {
  // Without a valid object the world size counts as 100, which makes the path step 0.5.
  const double world = o.Ok() && o.row < s->GetCount(A_OBJ) ? s->GetDouble(A_OBJ, o.row, ObjF::WorldSize) : 100.0;
  const double pathStep = 0.005 * world;
  // A weight of 0 is a hard lock and about 60 a usual soft one, so weights start at 0. The
  // distance lock is offered as a soft lock, so its weight starts at 60 instead.
  for (int i = 0; i < kLockWeightCount; ++i)
    SetUpSpinner(hwnd, kLockWeights[i].id,
                 {kSpinnerDecimal, 0, 120, 0.5, kLockWeights[i].id == IDC_LOCK_DISTWEIGHT ? 60.0 : 0.0});
  for (int id : {IDC_LOCK_SEEDX, IDC_LOCK_SEEDY, IDC_LOCK_SEEDZ})
    SetUpSpinner(hwnd, id, {kSpinnerDecimal, -kLargestFloat, kLargestFloat, pathStep, 0});
  SetUpSpinner(hwnd, IDC_LOCK_DISTVALUE, {kSpinnerDecimal, -kLargestFloat, kLargestFloat, pathStep, 20});
  // Angles are in radians; this step is 0.05 degrees.
  for (int id : {IDC_LOCK_SEEDPAN, IDC_LOCK_SEEDTILT, IDC_LOCK_SEEDROLL})
    SetUpSpinner(hwnd, id, {kSpinnerAngle, -kLargestFloat, kLargestFloat, 0.0008726646259971648, 0});
  // In degrees: from 1 to 135 in steps of 0.01, starting at 45.
  SetUpSpinner(hwnd, IDC_LOCK_SEEDFOV,
               {kSpinnerAngle, 0.017453292519943295, 2.356194490192345, 0.00017453292519943296, 0.7853981633974483});
  SetUpSpinner(hwnd, IDC_LOCK_SEEDFL, {kSpinnerDecimal, 1, 1000, 0.02, 35});
}

void ShowValue(HWND hwnd, int id, double v, bool keyed) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  SpinnerSetValue(sp, v);
  // The key marker is a plain field of the spinner, so a change to it needs its own repaint; an
  // unchanged marker causes none.
  if (sp->keyIndicator != static_cast<int>(keyed)) {
    sp->keyIndicator = keyed;
    InvalidateRect(sp->window, nullptr, TRUE);
  }
}

// Writes the button's state directly instead of sending BM_SETCHECK, so it must ask for the
// repaint itself, and does so only on a change.
void SetLit(HWND hwnd, int id, bool lit) {
  Butt* b = ButtOf(GetDlgItem(hwnd, id));
  if (b && b->checked != static_cast<int>(lit)) {
    b->checked = lit;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

void RefreshTitle(QilI* s, HWND hwnd, ObjRef o) {
  Str name;
  // The name is read only if the field holds a string; otherwise the title ends after the fixed
  // prefix.
  if (s->GetSafeType(A_OBJ, o.row, ObjF::Name) == DT_STR) s->GetString(&name, A_OBJ, o.row, ObjF::Name);
  Str title;
  title.AppendMany(kTitle, name.Text());
  char now[512] = "";
  GetWindowText(hwnd, now, sizeof now);
  // Setting a window's title redraws its caption, so an equal title is left alone.
  if (std::strcmp(now, title.Text()) != 0) SetWindowText(hwnd, title.Text());
}

void RefreshLocks(QilI* s, HWND hwnd, ObjRef o, ObjRef r, int f) {
  // Two lock words are needed: the object's own and its camera's. A table row with onCamera set is
  // tested against the camera's word, any other row against the object's. When the examined object
  // is the camera itself, both words are the same.
  const int w = LockWord(s, o, f), rw = LockWord(s, r, f);
  for (int i = 0; i < kLockBitCount; ++i) {
    const LockBitRow& l = kLockBits[i];
    // A mask of several bits lights its button as soon as one of them is set: mask 0x7 with word
    // 0x2 is lit.
    const bool lit = ((l.onCamera ? rw : w) & l.mask) != 0;
    // This one is handled as a standard check box, while the others are custom buttons lit through
    // SetLit.
    if (l.id == IDC_LOCK_ZWF)
      CheckDlgButton(hwnd, l.id, lit ? BST_CHECKED : BST_UNCHECKED);
    else
      SetLit(hwnd, l.id, lit);
  }
  // The field of view lock can be changed only on a camera whose lens mode is 2. For a moving
  // object the button still shows the camera's lock, but is disabled.
  EnableWindow(GetDlgItem(hwnd, IDC_LOCK_FOV), s->IsCamera(o) && s->GetInt(A_OBJ, o.row, ObjF::LensMode) == 2);
  SetLit(hwnd, IDC_LOCK_SHOW, s->showSeedPath != 0);
}

// A group spinner shows the largest of its channels (and 0), keyed only
// when every channel is keyed at the frame.
void RefreshWeights(QilI* s, HWND hwnd, ObjRef o, ObjRef r, int f) {
  // For example, channels weighing 0, 60 and 30 show 60 in their group spinner, and a single
  // channel without a key at this frame clears the group's key marker.
  for (int i = 0; i < kLockWeightCount; ++i) {
    const LockWeightRow& row = kLockWeights[i];
    double shown = 0;
    bool keyed = true;
    for (int c = 0; c < 8; ++c) {
      // Channel c belongs to the row when bit c is set: 0x5 means channels 0 and 2.
      if (!(row.channels & (1 << c))) continue;
      // The field of view weight is kept on the camera; the other channels are read from the
      // examined object.
      const ObjRef t = c == kFovWeightChannel ? r : o;
      shown = std::max(shown, s->GetObjSoftWeight(c, t, f));
      keyed = keyed && s->ObjSoftWeightKeyedAt(c, t, f);
    }
    ShowValue(hwnd, row.id, shown, keyed);
  }
  ShowValue(hwnd, IDC_LOCK_DISTVALUE, s->GetObjDistanceConstraint(o, f), s->ObjDistanceConstraintKeyedAt(o, f));
}

void RefreshSeeds(QilI* s, HWND hwnd, ObjRef o, ObjRef r, int f) {
  double fov = 0;
  const bool fovKeyed = s->GetObjSeedFOV(r, f, &fov) == kSeedKey;
  ShowValue(hwnd, IDC_LOCK_SEEDFOV, fov, fovKeyed);
  // The focal length is worked out from the seed field of view and the camera's back plate width,
  // so it shares the key marker of the field of view.
  ShowValue(hwnd, IDC_LOCK_SEEDFL, FocalFromFov(LockBackPlateWidth(s, r), fov), fovKeyed);
  const HexKey k = SeedEntry(s, o, f);
  // The flags have inverse sense: a set bit means not keyed. A key's own flags count only when the
  // frame holds a key; otherwise the full set is used, so that a value carried over from elsewhere
  // does not look keyed here.
  const int flags = k.state == kSeedKey ? k.keyTypes : kNotKeyedAll;
  const int axes = LockAxisMode(s);
  double shown[3];
  // The position is converted to the order of the current axis mode. The key bits below must be
  // looked up with the same mode, or a marker could land beside the wrong axis.
  PositionToShown(axes, k, shown);
  const int ids[3] = {IDC_LOCK_SEEDX, IDC_LOCK_SEEDY, IDC_LOCK_SEEDZ};
  for (int i = 0; i < 3; ++i) ShowValue(hwnd, ids[i], shown[i], !(flags & SeedNotKeyedBit(ids[i], axes)));
  ShowValue(hwnd, IDC_LOCK_SEEDTILT, k.tilt, !(flags & SeedNotKeyedBit(IDC_LOCK_SEEDTILT, axes)));
  ShowValue(hwnd, IDC_LOCK_SEEDPAN, k.pan, !(flags & SeedNotKeyedBit(IDC_LOCK_SEEDPAN, axes)));
  ShowValue(hwnd, IDC_LOCK_SEEDROLL, k.roll, !(flags & SeedNotKeyedBit(IDC_LOCK_SEEDROLL, axes)));
}

void SetUp(QilI* s, HWND hwnd) {
  SetUpSpinners(s, hwnd, GetExaminedObject(s));
  // The lock buttons keep their state between clicks, so they are marked as toggles; the key step
  // buttons below are marked to repeat instead.
  for (int i = 0; i < kLockBitCount; ++i)
    if (Butt* b = ButtOf(GetDlgItem(hwnd, kLockBits[i].id))) b->toggles = 1;
  for (int id : {IDC_LOCK_PREVKEY, IDC_LOCK_NEXTKEY})
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->repeats = 1;
  // The key steps show the same pictures as the other windows' key steps.
  GivePanelIcon(hwnd, IDC_LOCK_PREVKEY, kIconBackwards);
  GivePanelIcon(hwnd, IDC_LOCK_NEXTKEY, kIconForwards);
  const int axes = LockAxisMode(s);
  // The front/back and up/down weights must move together with their lock buttons, or a weight
  // would sit beside the wrong lock. The seed spinners are not moved, since RefreshSeeds converts
  // their values by axis mode instead.
  SwapControlPositions(axes, hwnd, IDC_LOCK_FB, IDC_LOCK_UD);
  SwapControlPositions(axes, hwnd, IDC_LOCK_FBWEIGHT, IDC_LOCK_UDWEIGHT);
}

}  // namespace

const ToolTipRow* LockControlsTips() { return kLockTips; }

void RefreshLockControls(QilI* s, HWND hwnd) {
  const ObjRef o = GetExaminedObject(s);
  // Nothing is touched when the window is closed or no valid object is examined, so the helpers
  // below can use o.row without checking it again.
  if (!hwnd || !o.Ok() || o.row >= s->GetCount(A_OBJ)) return;
  // One camera and one frame are fetched here and passed on, so that locks, weights and seeds all
  // describe the same moment.
  const ObjRef r = s->GetObjCamera(o);
  const int f = s->currentFrame;
  RefreshTitle(s, hwnd, o);
  RefreshLocks(s, hwnd, o, r, f);
  RefreshWeights(s, hwnd, o, r, f);
  RefreshSeeds(s, hwnd, o, r, f);
}

// Mode 0 keeps the template's layout. The call exchanges the two places, so running it twice on
// the same pair would undo it; SetUp calls it once for each pair.
void SwapControlPositions(int axisMode, HWND hwnd, int idA, int idB) {
  if (axisMode != 0) SwapDlgItemPlaces(hwnd, idA, idB);
}

INT_PTR LockControlsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The table is static, so it is built on the first message and shared by later ones. It names
  // the scene member for this window's handle, the same one that ToggleLockControlsWindow passes
  // on.
  static const FloatingWindowKind kind{kLockControlsTemplate, kLockControlsMenu, &QilI::lockControlsWindow, kLockTips,
                                       SetUp, LockCommand, LockSpinnerEdit, RefreshLockControls};
  return FloatingWindowProc(kind, hwnd, msg, wParam, lParam);
}

void ToggleLockControlsWindow(QilI* s) {
  ToggleFloatingWindow(s, s->lockControlsWindow, kLockControlsTemplate, LockControlsProc);
}
