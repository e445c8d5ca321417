/*
 * Runs the tracker control panel: it sets up the controls, turns clicks and spinner drags into
 * edits of the selected trackers, and refreshes the panel and the views afterwards. Messages enter
 * through TrackerPanelEntry, which finds the scene in the window's user data, and TrackerPanelProc
 * hands button clicks to Command and spinner notices to SpinnerEdit. Changes to tracker data are
 * wrapped in the scene's Begin and then Accept or Cancel; for a spinner drag that bracket stays
 * open over several messages. Most tracking edits also track the current frame again, so that the
 * result follows the new setting.
 */
#include "tracker/panels/trkpanel.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/globals.h"
#include "panels/finalizedlg.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/handanim.h"
#include "tracker/panels/trackvu.h"
#include "tracker/panels/trkpanel_pvt.h"
#include "tracker/panels/trkpanelplay.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/carrier.h"
#include "ui/panels/redit.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/typedframe.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

// Set once the warning about large Key Smooth values has been posted; WarnOfKeySmooth then stays
// quiet.
int TrackerKeySmoothWarned = 0;

namespace {

constexpr int kActionRemoveKey = 30051, kActionTruncateKeys = 30052;
constexpr int kColourUIBackground = 88;
constexpr int kColourUIText = 89;
constexpr UINT kIdmEditDelete = 40035;

const ToolTipRow kTips[] = {
    {IDC_PB_FRAME, "Current frame. Type a frame to go to it."},
    {IDC_MAKEKEY, "Add position key; right-click to kill; shift-right to truncate."},
    {IDC_TRK_SPNAKEY, "Make a key automatically after this many frames."},
    {IDC_TRK_SPNMIX, "Frames of mixing before keys."},
    {IDC_TRK_SPNPX, "Horizontal position, -1 to +1. Right-click kills key, shift-right truncate."},
    {IDC_TRK_SPNPY, "Vertical position, -1 to +1. Right-click kills key, shift-right truncates."},
    {IDC_TRK_HANDANIM, "Tracker is hand-animated: spline interpolate keys over this range of frames (animated). Right-, shift-, or control-click to delete/truncate/remove all keys."},
    {IDC_TRK_SPNSZ, "Tracker's size."},
    {IDC_TRK_SPNASP, "Width/Height ratio of tracker."},
    {IDC_TRK_CLIFF, "Cliffhanger: no automatic shutoff near the image's edge, during supervised tracking"},
    {IDC_TRK_SPNSRX, "Horizontal search region."},
    {IDC_TRK_SPNSRY, "Vertical search region."},
    {IDC_TRK_SPNOFX, "Horizontal tracker offset."},
    {IDC_TRK_SPNOFY, "Vertical tracker offset."},
    {IDC_TRK_EDITOFF, "Edit Offset. When on, Nudge affects the offset, and offset keys are shown on the timebar. When off, Nudge affects the tracker, and tracker keys are shown."},
    {IDC_TRK_HASOFF, "Offset channel is active and used (animated). Right-, shift-, or control-click to delete/truncate/remove all keys."},
    {IDC_TRK_CLONEOFF, "Clone existing tracker(s) to create new offset trackers"},
    {IDC_TRK_SPNWEI, "Tracker's weight during solving. (Experts!)"},
    {IDC_TRK_EXACT, "Set 2-D key at its exact 3-D location"},
    {IDC_TRK_ZWT, "Toggle Zero-Weighted-Tracker(ZWT) status"},
    {IDC_TRK_SPNGAIN, "Gain control for monitor window."},
    {IDC_TRK_SPNBRITE, "Brightness control for monitor window."},
    {IDC_TRK_CREATE, "Create new trackers in camera view on left click."},
    {IDC_TRK_DELETE, "Delete selected trackers etc. If nothing selected, toggle delete-trackers mode."},
    {IDC_TRK_FINAL, "Finalize Tracker: filter, fill gaps."},
    {IDC_TRK_DONE, "Trackers are done and locked, don't track further."},
    {IDC_TRK_CHANNEL, "Channel(s) used for tracking this tracker."},
    {IDC_TRK_TYPE, "Type(match, dark, bright, symmetric, planar, neural). Right-click to swap match/symm or dark/bright, or set neural net type."},
    {IDC_TRK_BWD, "Tracker runs forwards or backwards in shot."},
    {IDC_TRK_ENA, "Tracker is enabled for this frame. Right-, shift-, or control-click to delete/truncate/remove all keys."},
    {IDC_TRK_COLOR, "Tracker (unselected) color. Right-click for default"},
    {0, nullptr},
};
const ToolTipTable kTipTable("trackpan", kTips);

// One spinner's settings, copied into the control by SetUpSpinners. The two frame counts are kind
// 1, with step 1 and no decimals; the others are kind 0.
struct SpinnerSetup {
  int id, kind;
  double minimum, maximum, step, defaultValue;
  int decimals;
};
// Gain is set in powers of two, not as the stored factor: its 0 means a factor of 1, as
// ApplySpinner works out.
const SpinnerSetup kSpinners[] = {
    {IDC_TRK_SPNPX, 0, -1.2, 1.2, 0.001, 0, 4},    {IDC_TRK_SPNPY, 0, -1.2, 1.2, 0.001, 0, 4},
    {IDC_TRK_SPNSZ, 0, 0, 1, 0.001, 0.02, 4},      {IDC_TRK_SPNASP, 0, 0.1, 10, 0.01, 1.0, 4},
    {IDC_TRK_SPNSRX, 0, 0, 1, 0.001, 0.015, 4},    {IDC_TRK_SPNSRY, 0, 0, 1, 0.001, 0.02, 4},
    {IDC_TRK_SPNOFX, 0, -2.5, 2.5, 0.001, 0, 4},   {IDC_TRK_SPNOFY, 0, -2.5, 2.5, 0.001, 0, 4},
    {IDC_TRK_SPNAKEY, 1, 0, 1000, 1, 0, 0},        {IDC_TRK_SPNMIX, 1, 0, 1000, 1, 0, 0},
    {IDC_TRK_SPNWEI, 0, -5, 10, 0.01, 1.0, 3},     {IDC_TRK_SPNGAIN, 0, 0, 16, 0.01, 0, 3},
    {IDC_TRK_SPNBRITE, 0, 0, 1, 0.01, 0, 3},
};

// Null until TrackerPanelEntry has stored the scene at WM_INITDIALOG.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// A copy of the selected rows, so a loop over it is not disturbed when the selection changes on
// the way, as it does in Clone.
std::vector<int> Selection(QilI* s) {
  std::vector<int> out;
  const int n = s->SelectedCount();
  for (int i = 0; i < n; ++i) out.push_back(s->GetSelected(i));
  return out;
}

Butt* ButtAt(HWND dialog, int id) { return PanelButt(GetDlgItem(dialog, id)); }

// How far a right-click deletes: 0 the key here, 4 (Shift) truncates, 8 (Control) removes all
// keys. Control wins when both are held.
int KeyMode() {
  if (GetKeyState(VK_CONTROL) & 0x8000) return 8;
  if (GetKeyState(VK_SHIFT) & 0x8000) return 4;
  return 0;
}

void RetrackAt(QilI* s, int t) { s->TrackFrame(t, s->currentFrame); }

// The buttons show their icons of the panels' sheet: Type and Channel one
// per state, Backwards, Done and Enable one for each of their two states.
void SetUpButtons(HWND dialog) {
  for (int id : {IDC_TRK_CREATE, IDC_TRK_DELETE, IDC_TRK_ZWT, IDC_TRK_CLIFF, IDC_MAKEKEY, IDC_TRK_HANDANIM,
                 IDC_TRK_BWD, IDC_TRK_DONE, IDC_TRK_ENA, IDC_TRK_EDITOFF, IDC_TRK_HASOFF})
    if (Butt* b = ButtAt(dialog, id)) b->toggles = 1;
  const struct {
    int id, cell;
  } kIcons[] = {
      {IDC_TRK_CREATE, kIconCreate},       {IDC_TRK_DELETE, kIconDelete},     {IDC_TRK_FINAL, kIconFinalize},
      {IDC_MAKEKEY, kIconKeyNow},          {IDC_TRK_HANDANIM, kIconByHand},   {IDC_TRK_CLIFF, kIconCliff},
      {IDC_TRK_EDITOFF, kIconEditOffset},  {IDC_TRK_HASOFF, kIconOffset},     {IDC_TRK_CLONEOFF, kIconNewOffset},
      {IDC_TRK_EXACT, kIconExact},         {IDC_TRK_ZWT, kIconZwt},
  };
  for (const auto& k : kIcons) GivePanelIcon(dialog, k.id, k.cell);
  // The two-state buttons are named for their on state, whose cell is
  // their icon; their off state comes first, as their state counts.
  const struct {
    int id;
    // The order gives the state numbers that Command reads back from `choice`: a Type of 4 is
    // planar and 5 neural, a Channel of 5 is alpha. Reordering the cells would change what a click
    // stores.
    std::vector<int> cells;
    int icon;
  } kStates[] = {
      {IDC_TRK_TYPE, {kIconMatch, kIconDarkSpot, kIconBrightSpot, kIconSymmetric, kIconPlanar, kIconNeural}, kIconMatch},
      {IDC_TRK_CHANNEL, {kIconRgb, kIconRed, kIconGreen, kIconBlue, kIconLuma, kIconAlpha}, kIconRgb},
      {IDC_TRK_BWD, {kIconForwards, kIconBackwards}, kIconBackwards},
      {IDC_TRK_DONE, {kIconUnlocked, kIconLocked}, kIconLocked},
      {IDC_TRK_ENA, {kIconOff, kIconOn}, kIconOn},
  };
  for (const auto& k : kStates) {
    GivePanelIcon(dialog, k.id, k.icon);
    if (Butt* b = ButtAt(dialog, k.id))
      for (int cell : k.cells) Butt::AddIconChoice(b, cell);
  }
}

void SetUpSpinners(HWND dialog) {
  for (const SpinnerSetup& c : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(dialog, c.id));
    if (!sp) continue;
    sp->kind = c.kind;
    sp->minimum = c.minimum;
    sp->maximum = c.maximum;
    sp->step = c.step;
    sp->defaultValue = c.defaultValue;
    sp->decimals = c.decimals;
    // The value goes in last, once the range and the decimals are in place.
    SpinnerSetValue(sp, c.defaultValue);
  }
}

constexpr int kTrackerPanelIndex = 0;  // first panel of the carrier
// Handed by address to CarrierPanelDestroyed when the panel closes.
HWND gPanelTips = nullptr;

void InitDialog(QilI* s, HWND dialog) {
  AdjustDialogOnOpen(dialog, IDD_TRACKER_PANEL);
  if (HWND monitor = GetDlgItem(dialog, IDC_TRK_MONITOR)) {
    RECT r;
    GetWindowRect(monitor, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    // The monitor is made square on its shorter side, so a 120 x 100 control becomes 100 x 100.
    // Its corner is converted first because GetWindowRect gives screen coordinates while
    // MoveWindow wants the dialog's.
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    MoveWindow(monitor, p.x, p.y, side, side, TRUE);
    if (TrkrVuStuff* view = GetTrackerView(monitor)) view->scene = s;
    InvalidateRect(monitor, nullptr, FALSE);
  }
  SetUpButtons(dialog);
  SetUpSpinners(dialog);
  if (HWND swatch = GetDlgItem(dialog, IDC_TRK_COLOR)) {
    SetSwatchColor(swatch, kNoOwnColor);
    SetSwatchChooserOwner(swatch, dialog);
  }
  SetUpTrackerPlayBar(s, dialog);
  // Holds while the panel exists; Destroy sets it back to 0.
  s->trackingMode = 1;
  gPanelTips = CreateDialogToolTips(s, kTips, dialog, 1);
  TrackerPanelRefresh(s, dialog);
  UIEventNotes::Post(IDD_TRACKER_PANEL, dialog, 4);
}

// Create and delete modes are dropped here, so that a click in the camera view does not go on
// making or deleting trackers after the panel has gone.
void Destroy(QilI* s, HWND dialog) {
  UIEventNotes::Post(IDD_TRACKER_PANEL, dialog, 5);
  s->ui.createTrkMode = 0;
  s->ui.deleteTrkMode = 0;
  s->trackingMode = 0;
  // A floating panel reopens where it was; its tooltips go with it.
  CarrierPanelDestroyed(s, kTrackerPanelIndex, dialog, &gPanelTips);
}

// Deletes entries of a frame-list track (enable, offset-active,
// hand-animated) of every selected tracker by the key mode.
void DeleteFrameListKeys(QilI* s, int field, const char* label, bool reinterpolate) {
  s->Begin(QM_BEGIN_TAG);
  const int mode = KeyMode();
  for (int t : Selection(s)) {
    // Locked trackers are passed over one by one; the rest of the selection is still edited.
    if (s->RefuseLocked(t)) continue;
    BinKeys k;
    k.Attach(s, A_TRACKER, t, field);
    k.DeleteKeys(s->currentFrame, mode, s->IsBackward(t));
    // Asked for by the enable track's caller alone; the offset-active and hand-animated deletions
    // pass false.
    if (reinterpolate) InterpolateKeys(s, t, s->currentFrame, kInterpolateSpan);
  }
  s->Accept(label);
}

// The button's state as 0 or 1: a negative state, or no button at all, counts as off.
int ClampedState(Butt* b) { return b ? b->checked > 0 : 0; }

void Clone(QilI* s, HWND dialog) {
  const std::vector<int> sel = Selection(s);
  bool anyOffsets = false;
  for (int t : sel) anyOffsets |= s->HasOffsetTrack(t);
  // The numbers are Win32's: 3 is Yes/No/Cancel, 1 is OK/Cancel, and 32 adds the question icon.
  // Answer 2 is Cancel in both boxes. Yes is 6, which the second box cannot return, so offsets are
  // baked just when the first box was answered with Yes.
  const int answer =
      anyOffsets ? MessageBox(dialog, "About to clone the selected trackers,  clear the offset channels in the new trackers?", "Quillmere", 3 + 32)
                 : MessageBox(dialog, "About to clone selected trackers, proceed?", "Quillmere", 1 + 32);
  if (answer == 2) return;
  s->Begin(QM_BEGIN_TAG);
  // The clones are remembered by unique id, not by row, and looked up again once the tracker lists
  // have been rebuilt.
  std::vector<int64_t> clones;
  for (int t : sel) {
    const int c = s->CloneTracker(t, "cln1", true);
    if (c >= 0) {
      int64_t id = 0;
      s->Get(DT_LONG, &id, sizeof id, A_TRACKER, c, TrkF::UniqueId);
      clones.push_back(id);
    }
    // The originals are locked as done, while the clones are unlocked further down so that they
    // can be tracked.
    if (!s->IsDone(t)) s->SetInt(1, A_TRACKER, t, TrkF::IsDone);
  }
  s->RebuildObjectTrackerLists();
  s->SyncCache();
  std::vector<int> rows;
  for (int64_t id : clones) {
    const int c = s->FindByUniqueID(id);
    if (c < 0) continue;
    rows.push_back(c);
    if (s->GetInt(A_TRACKER, c, TrkF::IsDone)) s->SetInt(0, A_TRACKER, c, TrkF::IsDone);
    if (answer == 6) s->BakeOffsetIntoKeys(c);
    RetrackAt(s, c);
  }
  // The selection moves from the originals to the clones, so the next edits in the panel act on
  // the new trackers.
  s->DeselectAll();
  for (int c : rows) s->SetSelected(c, 1);
  s->Accept("Clone trackers");
  UpdateAllViews(s, 0);
}

// `code` is the notification half of WM_COMMAND: 0 is a plain click and anything else counts as a
// right-click, except that the play button uses 2 for being pressed. Cases that break reach the
// common refresh at the end; those that return skip it.
void Command(QilI* s, HWND dialog, int id, int code) {
  const bool right = code != 0;
  const std::vector<int> sel = Selection(s);
  Butt* b = ButtAt(dialog, id);
  switch (id) {
    case IDC_PB_REWIND: case IDC_PB_BACK1: case IDC_PB_FWD1: case IDC_PB_TOEND:
    case IDC_PB_BACKKEY: case IDC_PB_FWDKEY: case IDC_TRK_DONE: case IDC_TRK_BWD:
    case IDC_TRK_ZWT: case IDC_TRK_EXACT: case IDC_TRK_ENA: case IDC_TRK_HASOFF:
    case IDC_TRK_HANDANIM: case IDC_MAKEKEY:
      // Right-clicks on these four buttons delete keys; the other buttons of the group do their
      // action for either click. For the position key, Shift truncates and anything else, Control
      // included, removes the key.
      if (right && id == IDC_TRK_ENA) DeleteFrameListKeys(s, TrkF::Enable, "Delete tracker enable keys", true);
      else if (right && id == IDC_TRK_HASOFF) DeleteFrameListKeys(s, TrkF::OffsetActive, "Delete offset active keys", false);
      else if (right && id == IDC_TRK_HANDANIM) DeleteFrameListKeys(s, TrkF::HandAnimated, "Delete hand-animation keys", false);
      else if (right && id == IDC_MAKEKEY) DoAction(s, KeyMode() == 4 ? kActionTruncateKeys : kActionRemoveKey, 0);
      else DoAction(s, id, 0);
      break;
    case IDC_TRK_EDITOFF:
      s->ui.editOffsets = !s->ui.editOffsets;
      break;
    case IDC_TRK_CLIFF:
      s->Begin(QM_BEGIN_TAG);
      // Each tracker takes the button's state rather than flipping its own, so a mixed selection
      // ends up alike.
      for (int t : sel) s->SetCliffhanger(t, ClampedState(b));
      s->Accept("Cliffhanger");
      break;
    case IDC_TRK_TYPE: {
      int state = b ? b->choice : 0;
      // Swaps 0 with 3 (match and symmetric) and 1 with 2 (dark and bright). Planar and neural, 4
      // and 5, have no partner and stay.
      if (right && state >= 0 && state <= 3) state = 3 - state;
      if (state < 0) break;
      s->Begin(QM_BEGIN_TAG);
      // The model is chosen inside the open Begin, because the settings write to the trackers, and
      // before the loop, so that tracking the frame again finds the chosen model in place.
      if (state == 5) TrackerNeuralNetSettings(s);
      for (int t : sel) {
        s->SetType(t, state);
        RetrackAt(s, t);
      }
      s->Accept("Tracker Type");
      break;
    }
    case IDC_TRK_CHANNEL: {
      const int state = b ? b->choice : -1;
      if (state < 0) break;
      s->Begin(QM_BEGIN_TAG);
      for (int t : sel) {
        // Alpha (5) is given to planar trackers alone; in a mixed selection the others keep their
        // channel.
        const bool planar = s->GetInt(A_TRACKER, t, TrkF::Kind) == 4;
        if (state != 5 || planar) s->SetInt(state, A_TRACKER, t, TrkF::Channel);
      }
      for (int t : sel) RetrackAt(s, t);
      s->Accept("Tracker Channel");
      break;
    }
    case IDC_TRK_COLOR: {
      HWND swatch = GetDlgItem(dialog, IDC_TRK_COLOR);
      // The swatch is reset first because the loop below reads the colour back from it; a
      // right-click thus stores kNoOwnColor.
      if (right) SetSwatchColor(swatch, kNoOwnColor);
      // Bit 3 of the view flags decides which of a tracker's two colours is edited.
      const int field = (s->trackerViewFlags & 8u) ? TrkF::AltColor : TrkF::Color;
      s->Begin(QM_BEGIN_TAG);
      for (int t : sel) s->SetInt(static_cast<int>(GetSwatchColor(swatch)), A_TRACKER, t, field);
      s->Accept("Tracker Color");
      break;
    }
    case IDC_TRK_FINAL:
      RunFinalizeTrackers(s);
      break;
    case IDC_TRK_CREATE:
      // Create and delete modes exclude each other: turning to either one clears the other.
      s->ui.createTrkMode = ClampedState(b);
      s->ui.deleteTrkMode = 0;
      break;
    case IDC_TRK_DELETE:
      // Selected trackers come first, then any other selected thing; with nothing selected the
      // button toggles delete mode instead.
      if (!sel.empty()) {
        SendMessage(s->mainWindow, WM_COMMAND, kIdmEditDelete, 0);
      } else if (Thing* thing = GetSelectionThing(s)) {
        // The object is fetched just to learn that something is selected. It belongs to this code,
        // so it is freed before the main window is told to delete the selection.
        delete thing;
        SendMessage(s->mainWindow, WM_COMMAND, kIdmEditDelete, 0);
      } else {
        s->ui.createTrkMode = 0;
        s->ui.deleteTrkMode = !s->ui.deleteTrkMode;
      }
      break;
    case IDC_PB_PLAY:
      if (code == 2) {
        // Pressed while playing: stop at once; the release must not start
        // playback again.
        if (s->playState == 1) {
          if (b) b->swallowRelease = 1;
          s->playState = 2;
        }
        // A press does no more than stop running playback. Starting it is left to the click that
        // follows on release, with code 0.
        return;
      }
      // The play bar's button decides whether the action plays or stops.
      if (s->playBar && GetDlgItem(s->playBar, IDC_PB_PLAY))
        CheckDlgButton(s->playBar, IDC_PB_PLAY, IsDlgButtonChecked(dialog, IDC_PB_PLAY) ? BST_CHECKED : BST_UNCHECKED);
      DoAction(s, id, 0);
      break;
    case IDC_TRK_CLONEOFF:
      Clone(s, dialog);
      break;
    default:
      return;
  }
  TrackerPanelRefresh(s, dialog);
  // This comes after the refresh so that the two buttons keep the states set here.
  if (id == IDC_TRK_CREATE && s->ui.createTrkMode) {
    // New trackers start enabled, in the play direction.
    if (Butt* ena = ButtAt(dialog, IDC_TRK_ENA)) ena->checked = 1;
    if (Butt* bwd = ButtAt(dialog, IDC_TRK_BWD)) bwd->checked = s->ui.pbRate < 0 ? 1 : 0;
  }
  UpdateAllViews(s, 0);
  UIEventNotes::Post(id, dialog, 2);
}

// The label of the last value change of the spinner edit in progress.
const char* gEditLabel = nullptr;

void DeleteKeysOfSpinner(QilI* s, int id) {
  const int mode = KeyMode();
  const int f = s->currentFrame;
  const std::vector<int> sel = Selection(s);
  // Position keys go their own way: Shift hands over to the truncate action, which is run without
  // a Begin here. With or without Control, the rest removes the key at the current frame and skips
  // trackers that have none there.
  if (id == IDC_TRK_SPNPX || id == IDC_TRK_SPNPY) {
    if (mode == 4) {
      DoAction(s, kActionTruncateKeys, 0);
      return;
    }
    s->Begin(QM_BEGIN_TAG);
    for (int t : sel) {
      const int k = s->FindKey(t, f);
      if (k < 0) continue;
      s->DeleteKey(t, k);
      RetrackAt(s, t);
    }
    s->Accept("Remove position key(s)");
    return;
  }
  // Doubles as the sign that something was done. It stays null for an empty selection or a spinner
  // without keys, such as gain, and the Begin is then cancelled instead of accepted.
  const char* label = nullptr;
  s->Begin(QM_BEGIN_TAG);
  for (int t : sel) {
    switch (id) {
      case IDC_TRK_SPNWEI: s->DeleteWeightKeys(t, f, mode); label = "Delete weight key(s)"; break;
      case IDC_TRK_SPNSZ: case IDC_TRK_SPNASP: s->DeleteSizeKeys(t, f, mode); RetrackAt(s, t); label = "Delete size key(s)"; break;
      case IDC_TRK_SPNOFX: case IDC_TRK_SPNOFY: s->DeleteOffsetKeys(t, f, mode); RetrackAt(s, t); label = "Delete offset key(s)"; break;
      case IDC_TRK_SPNSRX: case IDC_TRK_SPNSRY: s->DeleteSearchKeys(t, f, mode); RetrackAt(s, t); label = "Delete search key(s)"; break;
      default: break;
    }
  }
  if (label) s->Accept(label);
  else s->Cancel();
}

// Sets one spinner's value on the selected trackers at the current frame and returns the label for
// the edit. The caller must have a Begin open. Null comes back for an empty selection or an
// unknown spinner.
const char* ApplySpinner(QilI* s, int id, double v) {
  const int f = s->currentFrame;
  const char* label = nullptr;
  for (int t : Selection(s)) {
    double a, b;
    switch (id) {
      // Rounded before the cast, which would otherwise cut 2.9999 down to 2.
      case IDC_TRK_SPNAKEY: s->SetInt(static_cast<int>(std::nearbyint(v)), A_TRACKER, t, TrkF::AutoKey); label = "Auto-key"; break;
      case IDC_TRK_SPNMIX: s->SetSmooth(t, static_cast<int>(std::nearbyint(v))); label = "Mix Zone"; break;
      case IDC_TRK_SPNPX: case IDC_TRK_SPNPY:
        // A key holds both coordinates, so the pair is read, the spinner's half replaced and both
        // written back. Search size and offset work the same way.
        s->GetPos2D(t, f, &a, &b);
        (id == IDC_TRK_SPNPX ? a : b) = v;
        s->SetKey(t, f, a, b, false);
        label = "Set Key";
        break;
      case IDC_TRK_SPNSZ: case IDC_TRK_SPNASP:
        // A size or aspect change first pins the tracker where it is: without a key on this frame,
        // its valid position is made one.
        if (s->FindKey(t, f) < 0 && (s->GetPos2D(t, f, &a, &b) & kTrkValid)) s->SetKey(t, f, a, b, false);
        if (id == IDC_TRK_SPNSZ) s->SetSize(t, f, v);
        else s->SetAspect(t, f, v);
        label = id == IDC_TRK_SPNSZ ? "Set Tracker Size" : "Set Tracker Aspect";
        break;
      case IDC_TRK_SPNSRX: case IDC_TRK_SPNSRY:
        s->GetSearchSize(t, f, &a, &b);
        (id == IDC_TRK_SPNSRX ? a : b) = v;
        s->SetSearchSize(t, f, a, b);
        label = "Set Search";
        break;
      case IDC_TRK_SPNOFX: case IDC_TRK_SPNOFY:
        s->GetOffset(t, f, &a, &b);
        (id == IDC_TRK_SPNOFX ? a : b) = v;
        s->SetOffset(t, f, a, b);
        label = "Set Offset";
        break;
      case IDC_TRK_SPNWEI: s->SetWeightKey(t, f, v); label = "Tracker Weight"; break;
      // Stores 2 to the power -v: 0 gives 1, 1 gives 0.5, 2 gives 0.25. The planar picture divides
      // by the gain, so each whole step up doubles its contrast.
      case IDC_TRK_SPNGAIN: s->SetDouble(std::exp(-v * std::log(2.0)), A_TRACKER, t, TrkF::Gain); label = "Gain"; break;
      case IDC_TRK_SPNBRITE: s->SetDouble(v, A_TRACKER, t, TrkF::Brightness); label = "Brightness"; break;
      default: return nullptr;
    }
    RetrackAt(s, t);
  }
  return label;
}

// The main window shows it once the edit has ended (its message box message).
constexpr UINT WMU_MESSAGEBOX = 3864;
// Static storage matters here: the text is posted by pointer and read after WarnOfKeySmooth has
// returned.
constexpr char kKeySmoothWarning[] =
    "Warning: large Key Smooth values may cause the interface to become laggy. If so, reduce the value or turn off Track/Smooth after keying.\r \rThis message is shown only once, controlled by a preference.";

void WarnOfKeySmooth(QilI* s, double v) {
  if (TrackerKeySmoothWarned) return;
  // A value equal to the preference already warns.
  if (v < PrefInt(kPrefSmoothWarning)) return;
  TrackerKeySmoothWarned = 1;
  if (s->mainWindow) PostMessage(s->mainWindow, WMU_MESSAGEBOX, 0, reinterpret_cast<LPARAM>(kKeySmoothWarning));
}

// The low 16 bits name the spinner and the rest are flags, several of which may arrive together.
// They are handled in the order of a drag: begin, change, end, and then key deletion, which opens
// a Begin of its own and so must follow the Accept.
void SpinnerEdit(QilI* s, HWND dialog, WPARAM wParam) {
  const int id = static_cast<int>(wParam & 0xffff);
  const WPARAM flags = wParam & ~static_cast<WPARAM>(0xffff);
  Spinner* sp = SpinnerOf(GetDlgItem(dialog, id));
  if (!sp) return;
  if (flags == SPN_DRAGCANCEL) {
    // Cancelling the open edit takes back the values that the drag had applied so far.
    if (s->holding) s->Cancel();
    gEditLabel = nullptr;
    UpdateAllViews(s, 0);
    return;
  }
  if (flags & SPN_DRAGBEGIN) {
    s->Begin(QM_BEGIN_TAG);
    gEditLabel = nullptr;
  }
  if (flags & SPN_CHANGED) {
    // A change that comes without a drag having begun opens the edit itself, which then stays open
    // until SPN_DRAGEND.
    if (!s->holding) s->Begin(QM_BEGIN_TAG);
    // A null label keeps the one from an earlier change, so the drag is still named for what it
    // did.
    if (const char* label = ApplySpinner(s, id, sp->value)) gEditLabel = label;
  }
  if ((flags & SPN_DRAGEND) && s->holding) {
    s->Accept(gEditLabel ? gEditLabel : "Tracker Setting");
    gEditLabel = nullptr;
    if (id == IDC_TRK_SPNMIX) WarnOfKeySmooth(s, sp->value);
  }
  if (flags & SPN_DELETEKEYS) DeleteKeysOfSpinner(s, id);
  TrackerPanelRefresh(s, dialog);
  UpdateAllViews(s, 0);
}

}  // namespace

// The state number of a Type or Channel style button, or -1 without a panel or such a button.
int TrackerPanelChoice(HWND panel, int id) {
  Butt* b = panel ? ButtAt(panel, id) : nullptr;
  return b ? b->choice : -1;
}

INT_PTR TrackerPanelProc(QilI* s, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(s, dialog);
      return 1;
    case WM_DESTROY:
      Destroy(s, dialog);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(dialog, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(kColourUIBackground));
      return 1;
    }
    case WM_COMMAND:
      Command(s, dialog, static_cast<int>(wParam & 0xffff), static_cast<int>((wParam >> 16) & 0xffff));
      NoteCommandContext(dialog, msg, wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY:
      SpinnerEdit(s, dialog, wParam);
      return 1;
    case kREditChanged:
      // Other edit fields send this message too, but a typed frame number is taken from the frame
      // field alone.
      if ((wParam & 0xffff) == IDC_PB_FRAME) GoToTypedFrame(s, dialog, IDC_PB_FRAME);
      return 1;
    case WMU_PANELREFRESH_MSG:
      TrackerPanelRefresh(s, dialog);
      return 1;
    default:
      // The range runs from WM_CTLCOLOREDIT (307) to WM_CTLCOLORSTATIC (312), so edits, lists,
      // buttons, scroll bars, static text and the dialog share the preference colours. Windows
      // paints with the returned brush but does not free it.
      if (msg >= 307 && msg <= 312) {
        SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColourUIText)));
        SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColourUIBackground)));
        return reinterpret_cast<INT_PTR>(GetPrefBrush(kColourUIBackground));
      }
      return 0;
  }
}

// The scene arrives as the creation parameter and is stored before the message is passed on,
// because later messages carry no scene of their own.
INT_PTR TrackerPanelEntry(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    QilI* s = reinterpret_cast<QilI*>(lParam);
    SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    s->panelWindows[0] = dialog;
  }
  QilI* s = SceneOf(dialog);
  // Windows sends some messages, WM_SETFONT for one, before WM_INITDIALOG; with no scene yet they
  // get the default handling.
  if (!s) return 0;
  return TrackerPanelProc(s, dialog, msg, wParam, lParam);
}

void InstallTrackerPanel() {
  RegisterTrackerView();
  // Slot 0 matches kTrackerPanelIndex and the entry of panelWindows that TrackerPanelEntry fills;
  // the three must change together.
  SetCarrierPanelProc(0, TrackerPanelEntry);
}
