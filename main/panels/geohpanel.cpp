// The GeoHTrack panel (geohpanel.h).
#include "panels/geohpanel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "geoh/geohchannels.h"
#include "geoh/jeonode.h"
#include "geoh/geohweightmap.h"
#include "geoh/geohweights.h"
#include "geoh/jeotrack.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "mesh/data/gmcache.h"
#include "panels/planarpanel.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/menu.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/filedlg.h"
#include "ui/oglmovable.h"
#include "ui/carrier.h"
#include "ui/panels/playbar.h"
#include "ui/shortcut.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

// Runs the panel that edits geometric hierarchy tracking for the selected moving object, plus the
// modal dialog for its vertex weight map. Messages enter through the two dialog procedures, which
// fetch the scene from the window's user data and pass commands to PanelCommand, MapCommand or the
// spinner handlers. Those change the scene between Begin and Accept, mostly retracking before
// Accept, and the controls are redrawn from the scene by GeoHPanelRefresh. The channel mode below
// is shared state: refresh and the channel spinners both read it, and it selects which values are
// shown and edited. RegisterGeoHPanelTips connects the panel to the carrier.
int TheGeoHPanelMode = 0;

namespace {

// The lock buttons and the value spinners each take a run of kRows consecutive ids, 2207 to 2213
// and 2214 to 2220, because handlers turn an id into a row by subtraction. Id 2216 is spinner row
// 2, for example. The stepping and play ids go to DoAction unchanged, so they must also match the
// action ids.
enum : int {
  kFirst = 1055, kPlay = 1057, kBack = 1060, kLast = 1064, kFrameBox = 1067, kPrevKey = 1071, kNextKey = 1075,
  kForward = 1063, kDelete = 1062, kChannel = 2197, kDone = 2198, kSwatch = 2199, kBackwards = 2200,
  kAffectParent = 2202, kMode = 2203, kLockFirst = 2207, kSpinFirst = 2214, kVtxMaps = 2221, kPinning = 2223,
  kGeoHBar = 2226, kAlpha = 2232, kKey = 2233, kKeyEvery = 2241, kAdvanced = 2242, kSmudge = 2245,
};
// The weight map dialog's controls.
enum : int { kImport = 1, kCancel = 2, kWeightChannel = 2201, kFileName = 2227, kSet = 2228, kClear = 2229,
             kUnwrap = 2230 };
constexpr UINT kMsgEditChanged = 1471, kMsgSpinner = 1906;
constexpr int kColUIBackground = 88, kColUIText = 89, kDefaultObjectColour = 35, kNoObjectColour = 0x404040;
constexpr int kEditDelete = 40035, kSolverGeoH = 10, kShortcutContext = 14, kAlertSound = 4096;
constexpr double kLargest = 3.4028234663852886e38, kDeg = 3.14159265358979323846 / 180;
constexpr int kRows = 7;

// Indexed by panel row, not by channel. The same text names the accepted spinner edit and, after
// "Could NOT ", forms the status message when a value is refused.
const char* const kRowLabels[kRows] = {"Set key on geo X", "Set key on geo Y", "Set key on geo Z",
                                       "Set key on geo pan", "Set key on geo tilt", "Set key on geo roll",
                                       "Set key on geo distance"};
// The position here is the value of TheGeoHPanelMode, and the code tests those numbers directly: 0
// and 3 deal with lock keys, 1 and 2 are read-only, and 4 upwards have no distance value.
// Reordering the names would break these tests.
const char* const kModeNames[8] = {"Joints/Locks", "Joints", "World", "Locks",
                                   "Pivot:Parent", "Pivot:World", "Minimums", "Maximums"};

// Rows pair a control id with its English tip and end at the row with a null text. The ids repeat
// the control enum as plain numbers, so the two must be changed together.
const ToolTipRow kPanelTips[] = {
    {1062, "Delete selected items."},
    {2197, "Channel(s) used for all GeoH tracking on THIS SHOT."},
    {2232, "For all GeoH tracking on THIS SHOT, effect of an existing image alpha channel (don't forget \"Keep "
           "Alpha\"): not at all; positive: track in the keyed area; negative: do NOT track in the keyed area."},
    {2198, "GeoHTrack object is done and locked, or not. Changes affect all children."},
    {2199, "Object's (unselected) color. Right-click for default"},
    {2200, "All GeoHTrackers track forward or backward in THIS SCENE."},
    {2242, "Display the advanced-settings menu for this object. See the 'Using the Technical Controls' section of "
           "the Geometric Hierarchy Tracking PDF (on the Help menu)"},
    {2202, "This GeoH tracker object affects the solve of its parent; otherwise it is solved independently, "
           "possibly modified by its children."},
    {2221, "Open the vertex weight map dialog, allowing vertices to be painted onto this layer with gradual blends."},
    {2233, "Mark as reference image pattern key and create value keys on all 6 axes (parents & children); turning "
           "off removes those keys (children only). Control-click to affect only this one. Right-click to turn off "
           "key channel on only this object without removing axis keys; shift-right to truncate."},
    {2203, "Select what kind of values are shown and changable in the channel spinners."},
    {2207, "When checked (blue), X joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2208, "When checked (blue), Y joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2209, "When checked (blue), Z joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2210, "When checked (blue), PAN joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2211, "When checked (blue), TILT joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2212, "When checked (blue), ROLL joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2213, "When checked (blue), dist joint is LOCKED. When unchecked, joint is TRACKED. Animated."},
    {2214, "X Position value or lock value, see the selector. Animated."},
    {2215, "Y Position value or lock value, see the selector. Animated."},
    {2216, "Z Position value or lock value, see the selector. Animated."},
    {2217, "Pan Rotation value or lock value, see the selector. Animated."},
    {2218, "Tilt Rotation value or lock value, see the selector. Animated."},
    {2219, "Roll Rotation value or lock value, see the selector. Animated."},
    {2220, "Distance value or lock value, see the selector. Animated."},
    {2223, "Launch the Pinning toolbar in the perspective view(s)"},
    {2226, "Launch the GeoH toolbar in the perspective view(s)"},
    {2245, "Launch the smudge/relax toolbar in the perspective view(s)"},
    {2241, "Generate a key periodically, as set by this spinner (as long as it isn't zero)"},
    {0, nullptr},
};
const ToolTipRow kMapTips[] = {
    {1, "Read the file and set the weights accordingly"},
    {2, "Cancel and close without making any changes"},
    {2227, "The current vertex weight map filename"},
    {2228, "Set the vertex weight map filename---click Import for the actual read"},
    {2229, "Clear the vertex weight map AND filename"},
    {2230, "Write an unwrapped version of the mesh to guide painting"},
    {2201, "Which channel of the vertex weight image to use, lets you use the same map for up to 3 different "
           "GeoHTrack objects (via R,G,B)"},
    {0, nullptr},
};
// The direction and done buttons' tips by state, under keys the interface
// translation can replace.
const char* const kStateTipPairs[] = {
    "jeobwdisbwd", "GeoHTrack backwards for all GeoH tracking in THIS SCENE.",
    "jeobwdisfwd", "GeoHTrack forwards for all GeoH tracking in THIS SCENE.",
    "jeobwdindeterm", "All GeoHTrackers track forward or backward in THIS SCENE.",
    "jeodoneisdone", "GeoHTracked object is done and locked. Changes affect all children.",
    "jeodoneisnotdone", "GeoHTracked object is not done/locked. Changes affect all children.",
    "jeodoneindeterm", "GeoHTracked object is done and locked, or not. Changes affect all children.",
    nullptr, nullptr};
// Null until RegisterGeoHPanelTips runs. StateTip falls back to the built-in pairs whenever the
// lookup yields no English text.
const StringTable* gStateTips = nullptr;

// One handle for each kind of window, so this code provides for one open panel and one open weight
// map dialog at a time.
HWND gPanelTips = nullptr, gMapTips = nullptr;

// Gives null until WM_INITDIALOG has stored the scene, and for the panel again after WM_DESTROY.
// Both dialog procedures return FALSE in that case, which covers messages that Windows sends
// before initialisation.
QilI* SceneOf(HWND w) { return reinterpret_cast<QilI*>(GetWindowLongPtr(w, GWLP_USERDATA)); }
Butt* Button(HWND w, int id) { return ButtOf(GetDlgItem(w, id)); }
Spinner* Spin(HWND w, int id) { return SpinnerOf(GetDlgItem(w, id)); }
// The high bit of GetKeyState means the key is held; the low bit is the toggle state and is masked
// off. The answer belongs to the input message being processed, so a modifier released afterwards
// still counts.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// EnableWindow is called just when the state differs, so repeated refreshes don't make the control
// flicker. IsWindowEnabled may return any nonzero value for true, hence the comparison with 0
// before comparing with the bool.
void Enable(HWND w, int id, bool on) {
  if (HWND c = GetDlgItem(w, id); c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}
// Redraws a button only when its shown state changes.
void SetChecked(HWND w, int id, int checked) {
  if (Butt* b = Button(w, id); b && b->checked != checked) {
    b->checked = checked;
    InvalidateRect(b->window, nullptr, FALSE);
  }
}
void SetChoice(HWND w, int id, int choice) {
  if (Butt* b = Button(w, id); b && b->choice != choice) {
    b->choice = choice;
    InvalidateRect(b->window, nullptr, FALSE);
  }
}
// A button that was given icon choices reports its choice index, which can be -1 for undetermined;
// a plain button reports 0 or 1. A missing button counts as 0. The icon choices must therefore be
// added before the state is read.
int ButtonState(HWND w, int id) {
  Butt* b = Button(w, id);
  if (!b) return 0;
  return b->choiceCount > 0 ? b->choice : b->checked > 0;
}
void SetComboRow(HWND w, int id, int row) {
  if (SendDlgItemMessage(w, id, CB_GETCURSEL, 0, 0) != row) SendDlgItemMessage(w, id, CB_SETCURSEL, row, 0);
}

// The selected moving object's row, or -1 (cameras have no GeoH channels).
int TheObject(QilI* s) {
  // GetSelectionThing hands over an object that this function must delete. The row is copied out
  // first, and a null item gives -1.
  Thing* item = GetSelectionThing(s);
  const int row = item && item->GetKind() == 7 ? item->GetObject().row : -1;
  delete item;
  return row;
}

// Reruns tracking for one object at the current frame. Handlers call it between Begin and Accept,
// so the recomputed result is committed with the edit that caused it.
void Retrack(QilI* s, int object) { TrackGeoHFrame(s, object, s->currentFrame, -99, 1); }

bool IsKeyFrame(QilI* s, int object) { return s->IsGeoHKeyFrame(ObjRef{object}, s->currentFrame) != 0; }

// Brings a spinner to the given state and redraws it once if its mixed, key or enabled flag
// changed. A blank spinner is marked mixed and keeps its old value; otherwise the value is clamped
// to the spinner's range, so 1500 with a maximum of 1000 shows as 1000. The range must be set up
// beforehand, since std::clamp needs minimum not above maximum.
void ShowSpinner(Spinner* sp, bool blank, double value, bool enabled, bool keyed) {
  if (!sp) return;
  bool redraw = false;
  if (sp->mixed != (blank ? 1 : 0)) { sp->mixed = blank ? 1 : 0; redraw = true; }
  if (!blank) SpinnerSetValue(sp, std::clamp(value, sp->minimum, sp->maximum));
  if (sp->keyIndicator != (keyed ? 1 : 0)) { sp->keyIndicator = keyed ? 1 : 0; redraw = true; }
  if ((sp->enabled != 0) != enabled) {
    sp->enabled = enabled ? 1 : 0;
    EnableWindow(sp->window, enabled);
    redraw = true;
  }
  if (redraw) InvalidateRect(sp->window, nullptr, FALSE);
}

// Gives a button the tip for its present state. The translated text is preferred, then the table's
// English, then the built-in pair with the same key.
void StateTip(HWND w, int id, const char* key) {
  Butt* b = Button(w, id);
  if (!b) return;
  Str text, english;
  LookupTranslation(gStateTips, key, &text, &english);
  if (english.IsEmpty())
    for (int i = 0; kStateTipPairs[i]; i += 2)
      if (!std::strcmp(key, kStateTipPairs[i])) english = kStateTipPairs[i + 1];
  if (text.IsEmpty()) text = english;
  Str shortcut;
  // The shortcut is appended to both texts so that they still compare equal when there is no
  // translation. The English text is passed as the second tip just when it differs from the shown
  // one.
  if (GetShortcutText(id, kShortcutContext, &shortcut)) {
    const std::string extra = std::string("  [") + shortcut.Text() + "]";
    text.Append(extra.c_str());
    english.Append(extra.c_str());
  }
  SetWindowToolTip(b->window, text.Text(), std::strcmp(text.Text(), english.Text()) ? english.Text() : nullptr);
}

// Negative means undetermined, zero off and positive on, which matches what ButtonState returns
// for buttons with choices.
const char* TristateKey(int state, const char* on, const char* off, const char* unknown) {
  return state < 0 ? unknown : state > 0 ? on : off;
}

}  // namespace

// Maps a panel row to the channel number the scene uses. Rows run X, Y, Z, pan, tilt, roll,
// distance, while the channels hold pan at 5, tilt at 3 and roll at 4. Any axis mode other than 0
// also swaps rows 1 and 2, so the Y row edits channel 2 there. A row outside 0 to 6 gives -1.
int GeoHRowChannel(int axisMode, int row) {
  static const int kZUp[kRows] = {0, 1, 2, 5, 3, 4, 6}, kYUp[kRows] = {0, 2, 1, 5, 3, 4, 6};
  if (row < 0 || row >= kRows) return -1;
  return axisMode == 0 ? kZUp[row] : kYUp[row];
}

// Copies the scene's state into the controls and changes nothing in the scene, so it can be run at
// any time. Most setters compare first, which keeps frequent refreshes cheap and free of flicker.
// With no moving object selected the row is -1, and each object query is guarded by a test for
// that.
void GeoHPanelRefresh(QilI* s, HWND panel) {
  const int object = TheObject(s);
  const ObjRef o{object};
  const int f = s->currentFrame, mode = TheGeoHPanelMode;
  if (Butt* play = Button(panel, kPlay)) {
    // Negative play speed selects icon cell 1, so the button shows the playing direction even
    // while playback is stopped.
    const int icon = s->playSpeed.load() < 0 ? 1 : 0;
    if (play->defaultCell != icon) { play->defaultCell = icon; InvalidateRect(play->window, nullptr, FALSE); }
    SetChecked(panel, kPlay, s->playState.load() != 0 ? 1 : 0);
  }
  Str frame;
  // The box shows the frame with the shot's display offset added: frame 10 with an offset of 1
  // reads 11. The text is compared first so that an unchanged box is left alone.
  frame.Printf("%d", f + s->GetShotFrameUIOffset(s->activeShot));
  char now[64] = "";
  GetDlgItemText(panel, kFrameBox, now, sizeof now);
  if (std::strcmp(now, frame.Text())) SetDlgItemText(panel, kFrameBox, frame.Text());

  SetChoice(panel, kBackwards, s->GetGeoHDirection() ? 1 : 0);
  SetChoice(panel, kChannel, s->GetInt(A_SHOT, s->activeShot, ShotF::GeoChannel));
  Enable(panel, kMode, object >= 0);
  SetComboRow(panel, kMode, mode);
  SetComboRow(panel, kAlpha, s->GetInt(A_SHOT, s->activeShot, ShotF::GeoAlphaPolarity));

  const int axisMode = s->GetInt(A_SCENE, ScnF::AxisMode);
  for (int r = 0; r < kRows; ++r) {
    const int c = GeoHRowChannel(axisMode, r);
    Enable(panel, kLockFirst + r, object >= 0);
    // A lock counts as on only when the query returns exactly 1, and the object test comes first
    // so that row -1 isn't looked up.
    SetChecked(panel, kLockFirst + r, object >= 0 && s->GetGeoHLocked(o, c, f) == 1 ? 1 : 0);
  }
  const bool keyFrame = object >= 0 && IsKeyFrame(s, object);
  Enable(panel, kKey, object >= 0);
  SetChecked(panel, kKey, keyFrame ? 1 : 0);

  if (object < 0) {
    ShowSpinner(Spin(panel, kKeyEvery), true, 0, false, false);
    for (int r = 0; r < kRows; ++r) ShowSpinner(Spin(panel, kSpinFirst + r), true, 0, false, false);
  } else {
    // The stored interval is clamped to the same 0 to 1000 that SetUpPanel gives this spinner.
    ShowSpinner(Spin(panel, kKeyEvery), false, std::clamp(s->GetInt(A_OBJ, object, ObjF::GeoHKeyEvery), 0, 1000),
                true, false);
    double values[kRows] = {};
    // When the values can't be obtained, all rows show zero, which also discards anything written
    // before the failure.
    if (!GetGeoHChannels(s, mode, object, f, values)) std::fill(values, values + kRows, 0.0);
    const bool editable = mode != 1 && mode != 2;
    auto keyed = [&](int c) { return s->FindGeoHLockKey(o, c, f) >= 0; };
    for (int r = 0; r < kRows; ++r) {
      const int c = GeoHRowChannel(axisMode, r);
      Spinner* sp = Spin(panel, kSpinFirst + r);
      // Distance has its own rules. From mode 4 upwards it is blank and disabled. In mode 0 it can
      // be edited only while its joint is locked; unlike the other channels, being on a key frame
      // is not enough.
      if (c == 6) {
        if (mode >= 4) {
          ShowSpinner(sp, true, 0, false, false);
          continue;
        }
        const bool a = mode != 0 || s->GetGeoHLocked(o, 6, f) == 1;
        const bool on = editable && a;
        ShowSpinner(sp, false, values[6], on, on && (mode == 3 || (mode == 0 && a)) && keyed(6));
        continue;
      }
      // In mode 0 a channel can be edited when the frame is a key frame or the joint is locked. An
      // unlocked joint off a key frame therefore shows its value in a disabled spinner, without a
      // key mark. Modes 1 and 2 are disabled regardless, and the key mark appears only in modes 0
      // and 3, where the spinner edits lock values.
      const bool a = keyFrame || mode != 0 || s->GetGeoHLocked(o, c, f) == 1;
      ShowSpinner(sp, false, values[c], editable && (mode != 0 || a), (mode == 3 || (mode == 0 && a)) && keyed(c));
    }
  }
  if (HWND sw = GetDlgItem(panel, kSwatch)) {
    EnableWindow(sw, object >= 0);
    const COLORREF colour = object >= 0 ? static_cast<COLORREF>(s->GetInt(A_OBJ, object, ObjF::Color))
                                        : static_cast<COLORREF>(kNoObjectColour);
    if (GetSwatchColor(sw) != colour) SetSwatchColor(sw, colour);
  }
  // The done state applies only to objects solved by the GeoH solver. For others the button is
  // disabled, keeps its last icon and gets the undetermined tip further down.
  const bool geoh = object >= 0 && s->GetInt(A_OBJ, object, ObjF::SolverMode) == kSolverGeoH;
  Enable(panel, kDone, geoh);
  if (geoh) SetChoice(panel, kDone, s->GetInt(A_OBJ, object, ObjF::GeoHLock) ? 1 : 0);
  Enable(panel, kAffectParent, object >= 0);
  const int affect = object >= 0 && s->GetGeoHAffectParent(o, f) ? 1 : 0;
  if (IsDlgButtonChecked(panel, kAffectParent) != static_cast<UINT>(affect)) CheckDlgButton(panel, kAffectParent, affect);
  Enable(panel, kAdvanced, object >= 0);
  // The button lights up when at least one of these four settings is on, hinting at what the menu
  // holds. The menu's affect-parent item is left out because the panel has its own checkbox for
  // it.
  bool advanced = false;
  if (object >= 0)
    for (int field : {ObjF::GeoHCareful, ObjF::GeoHIsFine, ObjF::GeoHSpinny, ObjF::GeoHUnbound})
      advanced |= s->GetInt(A_OBJ, object, field) != 0;
  SetChecked(panel, kAdvanced, advanced ? 1 : 0);
  Enable(panel, kVtxMaps, object >= 0);

  StateTip(panel, kBackwards,
           TristateKey(ButtonState(panel, kBackwards), "jeobwdisbwd", "jeobwdisfwd", "jeobwdindeterm"));
  StateTip(panel, kDone, TristateKey(geoh ? ButtonState(panel, kDone) : -1, "jeodoneisdone", "jeodoneisnotdone",
                                     "jeodoneindeterm"));
}

// Flips the visibility of the bars with this name and lays each of them out again. Returns 1 when
// at least one was hidden by the call, and 0 when bars were shown, none matched or an argument was
// null.
int FlipGeoHToolbar(OGLMovableBars* bars, const char* name) {
  if (!bars || !name) return 0;
  int hidden = 0;
  for (int b = 0; b < bars->bars.Count(); ++b) {
    OGLMovableBar* bar = bars->bars[b];
    if (!bar || bar->name != name) continue;
    const bool wasShown = bar->visible != 0;
    bar->visible = wasShown ? 0 : 1;
    OGLMovableBar::Layout(bar);
    if (wasShown) hidden = 1;
  }
  return hidden;
}

// Flips the bar in each perspective view according to that view's own state.
void ToggleGeoHToolbar(QilI* s, const char* name) {
  for (int i = 0; i < s->viewWindows.Count(); ++i) {
    HWND w = s->viewWindows[i];
    char cls[32] = "";
    // The list also holds other kinds of views, so the window class is checked before PerspectOf
    // treats the window as a perspective view.
    if (!IsWindow(w) || !GetClassName(w, cls, sizeof cls) || std::strcmp(cls, "Perspect")) continue;
    Perspect* view = PerspectOf(w);
    // A view whose bar has just been hidden is sent the navigate command. It is posted rather than
    // sent, so it is handled after this loop has finished with the window list.
    if (view && FlipGeoHToolbar(view->toolbars, name)) PostMessage(w, WM_COMMAND, kPerspNavigateCommand, 0);
  }
  UpdateAllViews(s, 0);
}

namespace {

// The menu belongs to the scene's shared right-click menus, so its check marks are set from this
// object each time before it is shown. Nothing happens when those menus aren't loaded.
void AdvancedMenu(QilI* s, HWND panel, int object) {
  // "GeoHAdvanced", the right-click menus' submenu 18.
  HMENU menu = s->rightClickMenus ? GetSubMenu(s->rightClickMenus, 18) : nullptr;
  if (!menu) return;
  const ObjRef o{object};
  struct Item {
    int id, field;
  };
  static const Item kItems[] = {{40573, -1}, {40574, ObjF::GeoHCareful}, {40575, ObjF::GeoHIsFine},
                                {40576, ObjF::GeoHSpinny}, {40577, ObjF::GeoHUnbound}};
  for (const Item& i : kItems) {
    // A field of -1 marks the affect-parent item, whose state is read for the current frame rather
    // than from an integer field of the object.
    const bool on = i.field < 0 ? s->GetGeoHAffectParent(o, s->currentFrame) != 0
                                : s->GetInt(A_OBJ, object, i.field) != 0;
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = on ? MFS_CHECKED : MFS_UNCHECKED;
    SetMenuItemInfo(menu, static_cast<UINT>(i.id), FALSE, &info);
  }
  RECT r{};
  GetWindowRect(GetDlgItem(panel, kAdvanced), &r);
  // The menu opens at the button's lower left corner, in screen coordinates as TrackPopupMenu
  // requires. The main window is its owner, so the chosen command arrives there as WM_COMMAND and
  // not in PanelCommand.
  TrackPopupMenu(menu, TPM_LEFTALIGN, r.left, r.bottom, 0, s->mainWindow, nullptr);
}

// The GeoH ancestors of an object, nearest first.
template <typename F>
void ForEachAncestor(QilI* s, int object, F f) {
  // The guard limits the walk to the number of objects, so a parent chain that loops back on
  // itself still ends.
  int guard = s->GetSafeCount(A_OBJ);
  for (int p = s->GetGeoHParentRow(ObjRef{object}); p >= 0 && guard-- > 0; p = s->GetGeoHParentRow(ObjRef{p})) f(p);
}

// The last ancestor visited is the topmost one. An object without a parent is its own root.
int RootOf(QilI* s, int object) {
  int root = object;
  ForEachAncestor(s, object, [&](int p) { root = p; });
  return root;
}

// Wraps the dialog's separate edits in one outer DlgStart. Result 1, from Import or Clear, takes
// the accept path; anything else, including the failure values of DialogBoxParam, takes the cancel
// path.
void RunWeightMapDialog(QilI* s, int object) {
  if (object < 0) {
    MessageBeep(kAlertSound);
    return;
  }
  s->DlgStart(QM_BEGIN_TAG);
  const INT_PTR result = DialogBoxParam(nullptr, kVertexWeightMapTemplate, s->mainWindow, VertexWeightMapDlgProc,
                                        reinterpret_cast<LPARAM>(s));
  if (result == 1) s->DlgAccept("Vertex Weight Map dialog", QM_BEGIN_TAG);
  else s->DlgCancel(QM_BEGIN_TAG);
  UpdateAllViews(s, 0);
}

// Handles a control's notification, where code 0 is the ordinary press and a nonzero code selects
// the alternative action of buttons that have one. By the time it runs the button already shows
// its new state, so that state is read and written to the scene. GeoHPanelProc flushes the mesh
// caches and updates the views afterwards, so most cases don't do it themselves.
void PanelCommand(QilI* s, HWND panel, int id, int code) {
  const int object = TheObject(s);
  const ObjRef o{object};
  const int f = s->currentFrame;
  switch (id) {
    case kFirst: case kBack: case kForward: case kLast: case kPrevKey: case kNextKey: DoAction(s, id, 0); break;
    case kPlay:
      if (code == 2) {
        // This code acts just on a play state of 1, which it turns into 2. The button is told to
        // swallow its release so that the same press doesn't go on to act as an ordinary click.
        if (s->playState == 1) {
          if (Butt* b = Button(panel, kPlay)) b->swallowRelease = 1;
          s->playState = 2;
        }
      } else {
        // The play bar has a button with the same id, and it is brought into step before the
        // action runs. CheckDlgButton changes the mark without sending a click, so this doesn't
        // trigger a second command.
        if (s->playBar && GetDlgItem(s->playBar, kPlay)) {
          const UINT down = ButtonState(panel, kPlay) ? BST_CHECKED : BST_UNCHECKED;
          if (IsDlgButtonChecked(s->playBar, kPlay) != down) CheckDlgButton(s->playBar, kPlay, down);
        }
        DoAction(s, kPlay, 0);
      }
      break;
    case kDelete:
      if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kEditDelete, 0);
      break;
    case kChannel:
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(ButtonState(panel, id), A_SHOT, s->activeShot, ShotF::GeoChannel);
      TrackGeoH(s, f, 0);
      s->Accept("Set GeoHTrack Channel");
      break;
    case kDone: {
      if (object < 0 || s->GetInt(A_OBJ, object, ObjF::SolverMode) != kSolverGeoH) break;
      s->Begin(QM_BEGIN_TAG);
      // SetDone needs the object's tracking tree, so one is built for this edit and freed through
      // its root. The node is not deleted separately, and must not be used after the root is gone.
      JeoNode* root = nullptr;
      if (JeoNode* node = BuildGeoHTrack(s, object, &root)) node->SetDone(ButtonState(panel, id), 1);
      delete root;
      s->Accept("Set GeoHTrack done");
      break;
    }
    case kSwatch: {
      if (object < 0) break;
      HWND sw = GetDlgItem(panel, id);
      int colour = static_cast<int>(GetSwatchColor(sw));
      // A nonzero code restores the preference default. The swatch is updated at once, and the
      // same colour is then stored for the object.
      if (code != 0) {
        colour = PrefColor(kDefaultObjectColour);
        SetSwatchColor(sw, static_cast<COLORREF>(colour));
      }
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(colour, A_OBJ, object, ObjF::Color);
      s->Accept("Set Object Color");
      break;
    }
    case kBackwards: {
      const int backwards = ButtonState(panel, id);
      s->Begin(QM_BEGIN_TAG);
      s->SetGeoHDirection(backwards);
      TrackGeoH(s, f, 0);
      s->Accept("Set GeoHTrack Direction for scene");
      // The speed keeps its size and takes its sign from the direction, so 24 becomes -24 when
      // tracking backwards. Taking the absolute value first keeps a repeated command from flipping
      // it back.
      const double speed = std::abs(s->playSpeed.load());
      s->playSpeed = backwards ? -speed : speed;
      UpdatePlayButtons(s);
      break;
    }
    case kAffectParent:
      if (object < 0) break;
      s->Begin(QM_BEGIN_TAG);
      s->SetGeoHAffectParent(o, f, IsDlgButtonChecked(panel, id) ? 1 : 0);
      // Whether this object counts in its parent's solve can alter the whole chain above it, so
      // tracking restarts from the root rather than from the object as Retrack does.
      TrackGeoHFrame(s, RootOf(s, object), f, -99, 1);
      s->Accept("Set Affects Parent");
      break;
    case kMode: {
      const int row = static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL returns -1 when nothing is selected, and the old mode is kept then. The mode
      // is panel state and not scene data, hence no Begin and Accept; refreshing reloads the
      // spinners for the new mode.
      if (row >= 0 && row < 8) TheGeoHPanelMode = row;
      GeoHPanelRefresh(s, panel);
      break;
    }
    case kVtxMaps: RunWeightMapDialog(s, object); break;
    case kGeoHBar: ToggleGeoHToolbar(s, "GeoHTrack"); break;
    case kPinning: ToggleGeoHToolbar(s, "Pinning"); break;
    case kSmudge: ToggleGeoHToolbar(s, "Smudge-Relax"); break;
    case kAlpha:
      // Code 1 is CBN_SELCHANGE. The combo box's other notifications, such as opening and closing
      // its list, must not create an edit.
      if (code != 1) break;
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(static_cast<int>(SendDlgItemMessage(panel, id, CB_GETCURSEL, 0, 0)), A_SHOT, s->activeShot,
                ShotF::GeoAlphaPolarity);
      s->Accept("Set Alpha Polarity");
      break;
    case kKey:
      if (object < 0) break;
      s->Begin(QM_BEGIN_TAG);
      if (code == 0) {
        const int on = ButtonState(panel, id);
        const bool recurse = !KeyDown(VK_CONTROL);
        SetGeoHKeysAtFrame(s, object, f, on, recurse ? 1 : 0);
        // Switching on without Control keys the object and its children through the recursive
        // call, then each ancestor by itself. Recursing from the ancestors would also key their
        // other branches. Switching off leaves the ancestors' keys alone, and Control limits
        // either action to this object.
        if (recurse && on) ForEachAncestor(s, object, [&](int p) { SetGeoHKeysAtFrame(s, p, f, on, 0); });
        Retrack(s, object);
        s->Accept(on ? "Set GeoHTrack Keys" : "Remove GeoHTrack Keys");
      } else {
        // The alternative action deals with the key frame channel alone, not the axis keys. Shift
        // passes 4, which truncates instead of removing a single key.
        s->DeleteGeoHKeyFrames(o, f, KeyDown(VK_SHIFT) ? 4 : 0);
        Retrack(s, object);
        s->Accept("Clear GeoHTrack 'Key' frames");
      }
      break;
    case kAdvanced:
      if (object >= 0) AdvancedMenu(s, panel, object);
      break;
    default:
      if (id >= kLockFirst && id < kLockFirst + kRows && object >= 0) {
        // The row comes from the id and the channel from the row: id 2210 is row 3, pan, and so
        // channel 5.
        const int c = GeoHRowChannel(s->GetInt(A_SCENE, ScnF::AxisMode), id - kLockFirst);
        s->Begin(QM_BEGIN_TAG);
        if (code == 0) {
          s->SetGeoHLocked(o, c, f, ButtonState(panel, id));
          Retrack(s, object);
          s->Accept("Set GeoHTrack joint locked");
        } else {
          // Control takes precedence when both modifiers are held, so the two modes are not
          // combined here as they are in ChannelSpinner.
          const int mode = KeyDown(VK_CONTROL) ? 8 : KeyDown(VK_SHIFT) ? 4 : 0;
          s->DeleteGeoHLockedKeys(o, c, f, mode);
          Retrack(s, object);
          s->Accept(mode == 8   ? "Delete all locked keys on joint"
                    : mode == 4 ? "Truncate locked keys on joint"
                                : "Delete locked key on joint");
        }
      }
      break;
  }
}

// Handles one spinner message, whose flags can be combined: begin, change and end are tested in
// that order, so a single message can open, apply and commit an edit. Between begin and end the
// scene stays in one open edit, and each change is tracked immediately to give live feedback.
void ChannelSpinner(QilI* s, HWND panel, int row, WPARAM phase, Spinner* sp) {
  const int object = TheObject(s);
  if (object < 0) return;
  const ObjRef o{object};
  const int f = s->currentFrame;
  const int c = GeoHRowChannel(s->GetInt(A_SCENE, ScnF::AxisMode), row);
  // The mask drops the control id from the low 16 bits. Cancel is compared as a whole value,
  // unlike the other flags, and Cancel is called only if an edit is still open.
  if ((phase & 0xFFF0000) == SPN_DRAGCANCEL) {
    if (s->holding == 1) s->Cancel();
    UpdateAllViews(s, 0);
    return;
  }
  if (phase & SPN_DRAGBEGIN) s->Begin(QM_BEGIN_TAG);
  if ((phase & SPN_CHANGED) && sp) {
    // The mode decides what the value means, and the channel may refuse it. That is reported in
    // the status line and the drag continues, so later values can still succeed.
    if (!SetGeoHChannel(s, TheGeoHPanelMode, c, object, f, s->ui.lockChildren, sp->value)) {
      const std::string text = std::string("Could NOT ") + kRowLabels[row];
      ErrorLog::ShowStatus(TheErrorLog, text.c_str());
    }
    Retrack(s, object);
  }
  if ((phase & SPN_DRAGEND) && s->holding == 1) s->Accept(kRowLabels[row]);
  if (phase & SPN_DELETEKEYS) {
    // Only modes 0 and 3 show lock values, so deleting keys does nothing in the others. Control
    // adds 8 and Shift adds 4, so holding both passes 12.
    if (TheGeoHPanelMode != 0 && TheGeoHPanelMode != 3) return;
    const int mode = (KeyDown(VK_CONTROL) ? 8 : 0) + (KeyDown(VK_SHIFT) ? 4 : 0);
    s->Begin(QM_BEGIN_TAG);
    s->DeleteGeoHLockKeys(o, c, f, mode);
    Retrack(s, object);
    s->Accept("Delete lock key(s)");
  }
  FlushMeshGLCaches(s);
  UpdateAllViews(s, 0);
}

void KeyEverySpinner(QilI* s, WPARAM phase, Spinner* sp) {
  const int object = TheObject(s);
  if (object < 0) return;
  if ((phase & 0xFFF0000) == SPN_DRAGCANCEL) {
    if (s->holding == 1) s->Cancel();
  } else {
    if (phase & SPN_DRAGBEGIN) s->Begin(QM_BEGIN_TAG);
    if ((phase & SPN_CHANGED) && sp) {
      s->SetGeoHKeyEvery(ObjRef{object}, static_cast<int>(std::lround(sp->value)), 1);
      Retrack(s, object);
    }
    if ((phase & SPN_DRAGEND) && s->holding == 1) s->Accept("Set Geo Key Every");
  }
  UpdateAllViews(s, 0);
}

// Prepares the controls once, before the first refresh. The refresh depends on it: icon choices
// must exist before a choice is set, and spinner ranges before values are clamped to them.
void SetUpPanel(HWND panel, QilI* s) {
  AdjustDialogOnOpen(panel, kGeoHPanelTemplate);
  // Delete's icon, then the states of the stepping buttons (icon cells of
  // the panel strip).
  if (Butt* del = Button(panel, kDelete)) Butt::AddIconChoice(del, 3);
  if (Butt* b = Button(panel, kBackwards)) for (int cell : {0, 1}) Butt::AddIconChoice(b, cell);
  if (Butt* b = Button(panel, kDone)) for (int cell : {18, 19}) Butt::AddIconChoice(b, cell);
  if (Butt* b = Button(panel, kChannel)) for (int cell : {27, 28, 29, 30, 31, 41}) Butt::AddIconChoice(b, cell);
  for (int id = kLockFirst; id < kLockFirst + kRows; ++id)
    if (Butt* b = Button(panel, id)) b->toggles = 1;
  if (Butt* b = Button(panel, kKey)) b->toggles = 1;
  for (const char* name : kModeNames)
    SendDlgItemMessage(panel, kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (const char* name : {"Ignore", "Include", "Exclude"})
    SendDlgItemMessage(panel, kAlpha, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // Positions step by a fraction of the active object's camera's world size.
  int camera = s->activeObject.row;
  // Follows the host links upwards until an object has no host or is its own. The count limits the
  // walk in case the links form a loop.
  for (int guard = s->GetSafeCount(A_OBJ); camera >= 0 && guard-- > 0;) {
    const int host = s->GetInt(A_OBJ, camera, ObjF::Host);
    if (host < 0 || host == camera) break;
    camera = host;
  }
  const double world = camera >= 0 ? s->GetDouble(A_OBJ, camera, ObjF::WorldSize) : 0;
  // A world size of 200 gives steps of 1. Without an active object, or with a size of zero or
  // less, 1 is used and the step is 0.005. This is worked out when the panel opens, so a later
  // change of active object doesn't alter it.
  const double step = 0.005 * (world > 0 ? world : 1);
  struct Setup {
    int kind;
    double minimum, maximum, step;
  };
  // Listed in panel row order, so the narrower limit of 175 degrees belongs to tilt in row 4 and
  // the lower limit of 0 to distance. Angles are held in radians, and kDeg converts the degree
  // figures.
  const Setup rows[kRows] = {{kSpinnerDecimal, -kLargest, kLargest, step}, {kSpinnerDecimal, -kLargest, kLargest, step},
                             {kSpinnerDecimal, -kLargest, kLargest, step}, {kSpinnerAngle, -1000 * kDeg, 1000 * kDeg, 0.25 * kDeg},
                             {kSpinnerAngle, -175 * kDeg, 175 * kDeg, 0.25 * kDeg}, {kSpinnerAngle, -1000 * kDeg, 1000 * kDeg, 0.25 * kDeg},
                             {kSpinnerDecimal, 0, kLargest, step}};
  for (int r = 0; r < kRows; ++r) {
    Spinner* sp = Spin(panel, kSpinFirst + r);
    if (!sp) continue;
    sp->kind = rows[r].kind;
    sp->minimum = sp->softMinimum = rows[r].minimum;
    sp->maximum = sp->softMaximum = rows[r].maximum;
    sp->step = rows[r].step;
    sp->defaultValue = 0;
    SpinnerSetValue(sp, 0);
  }
  if (Spinner* sp = Spin(panel, kKeyEvery)) {
    sp->kind = kSpinnerInteger;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = 1000;
    sp->step = 1;
    sp->defaultValue = 0;
    sp->decimals = 0;
    SpinnerSetValue(sp, 0);
  }
  if (HWND sw = GetDlgItem(panel, kSwatch)) SetSwatchChooserOwner(sw, s->mainWindow ? s->mainWindow : panel);
  UpdatePlayBar(s, panel, 0);
}

// Shared by both dialog procedures to paint in the preference colours. The separate flag says
// whether the message was dealt with, because the result alone can't be told apart from an
// ordinary answer.
INT_PTR ColourMessage(UINT msg, WPARAM wParam, HWND hwnd, bool* handled) {
  *handled = true;
  if (msg == WM_ERASEBKGND) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    FillRect(reinterpret_cast<HDC>(wParam), &rc, GetPrefBrush(kColUIBackground));
    return TRUE;
  }
  // The range 307 to 312 is WM_CTLCOLOREDIT to WM_CTLCOLORSTATIC. For these a dialog procedure
  // returns the background brush itself instead of TRUE. Windows doesn't free that brush, so it
  // has to outlive the call.
  if (msg >= 307 && msg <= 312) {
    SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIText)));
    SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIBackground)));
    return static_cast<INT_PTR>(reinterpret_cast<intptr_t>(GetPrefBrush(kColUIBackground)));
  }
  *handled = false;
  return FALSE;
}

}  // namespace

// Initialisation stores the scene first, since later messages are ignored without it, then sets up
// the controls, creates the tooltips and refreshes. The tooltips come before the refresh because
// the refresh assigns the state-dependent tips.
INT_PTR GeoHPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    QilI* s = reinterpret_cast<QilI*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    if (!s) return TRUE;
    s->panelWindows[kGeoHPanelIndex] = hwnd;
    // While the panel is open, a locked perspective view's wheel tracks the
    // GeoH objects frame by frame.
    s->geohScrollTracking = 1;
    SetUpPanel(hwnd, s);
    gPanelTips = CreateDialogToolTips(s, kPanelTips, hwnd, 1);
    GeoHPanelRefresh(s, hwnd);
    UIEventNotes::Post(kGeoHPanelTemplate, hwnd, 4);
    return TRUE;
  }
  QilI* s = SceneOf(hwnd);
  if (!s) return FALSE;
  bool handled = false;
  const INT_PTR coloured = ColourMessage(msg, wParam, hwnd, &handled);
  if (handled) return coloured;
  switch (msg) {
    case WM_DESTROY:
      UIEventNotes::Post(kGeoHPanelTemplate, hwnd, 5);
      s->geohScrollTracking = 0;
      CarrierPanelDestroyed(s, kGeoHPanelIndex, hwnd, &gPanelTips);
      // From here on the null test above ignores messages still reaching this window. The local
      // pointer remains valid for the view update that follows.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      UpdateAllViews(s, 0);
      return FALSE;
    case kMsgEditChanged:
      if (static_cast<int>(LOWORD(wParam)) == kFrameBox) GoToFrameBoxFrame(s, hwnd, kFrameBox);
      return TRUE;
    case WMU_PANELREFRESH:
      GeoHPanelRefresh(s, hwnd);
      return TRUE;
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      // The low word is the control and the high word its notification code. The two notes enclose
      // the whole effect of the command, including the cache flush and the view update.
      PanelCommand(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      FlushMeshGLCaches(s);
      UpdateAllViews(s, 0);
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return TRUE;
    case kMsgSpinner: {
      // The low word of wParam is the control id and the bits above it are the phase flags, so the
      // handlers receive wParam whole. lParam is the spinner itself.
      const int id = static_cast<int>(wParam & 0xFFFF);
      Spinner* sp = reinterpret_cast<Spinner*>(lParam);
      if (id >= kSpinFirst && id < kSpinFirst + kRows) ChannelSpinner(s, hwnd, id - kSpinFirst, wParam, sp);
      else if (id == kKeyEvery) KeyEverySpinner(s, wParam, sp);
      return TRUE;
    }
    default: return FALSE;
  }
}

namespace {

// Fills the dialog from the selected object. The object's name is added to the template's title,
// giving "Title (Name)". Without an object the channel button is set to -1, undetermined, and the
// file name stays empty.
void MapDialogInit(HWND dialog, QilI* s) {
  AdjustDialogOnOpen(dialog, kVertexWeightMapTemplate);
  const int object = TheObject(s);
  Butt* channel = Button(dialog, kWeightChannel);
  if (channel) for (int cell : {27, 28, 29, 41}) Butt::AddIconChoice(channel, cell);
  Str file;
  if (object >= 0) {
    char title[128] = "";
    GetWindowText(dialog, title, sizeof title);
    Str name;
    s->GetString(&name, A_OBJ, object, ObjF::Name);
    const std::string full = std::string(title) + " (" + name.Text() + ")";
    SetWindowText(dialog, full.c_str());
    if (channel) channel->choice = s->GetInt(A_OBJ, object, ObjF::GeoVertexWeightChannel);
    s->GetString(&file, A_OBJ, object, ObjF::GeoVertexWeightFile);
  } else if (channel) {
    channel->choice = -1;
  }
  SetDlgItemText(dialog, kFileName, file.Text());
  gMapTips = CreateDialogToolTips(s, kMapTips, dialog, 1);
  UIEventNotes::Post(kVertexWeightMapTemplate, dialog, 4);
}

// Needs a mesh with vertices already tied to the object, and tells the user when there is none.
// Cancelling the file dialog ends it quietly. It writes an image file and changes nothing in the
// scene.
void Unwrap(QilI* s, HWND dialog, int object) {
  (void)dialog;
  const ObjRef o{object};
  const int mesh = s->FindGeoHMesh(o, nullptr);
  if (mesh < 0 || !s->GeoHMeshMatches(o, mesh)) {
    MessageBox(s->mainWindow, "No mesh, or none of its vertices have been associated with this object as of yet, via "
               "lasso or paint.", "Mesh unwrap", 48);
    return;
  }
  Str path;
  // The filter is a list of strings ended by an empty one. The literal's own terminating zero,
  // after the written one, supplies that end.
  if (!RunFileDialogStr(1, &path, 260, "BMP File\0*.bmp\0", "Select a BMP file to unwrap to", s->mainWindow, 0)) return;
  // An image of 1024 by 1024 is the default. If the current weight map can be read, its size is
  // used instead, so the guide lines up with it pixel for pixel. The size is copied out before
  // Release, after which the image must not be touched.
  int width = 1024, height = 1024;
  Str map;
  s->GetString(&map, A_OBJ, object, ObjF::GeoVertexWeightFile);
  if (!map.IsEmpty())
    if (ImgBuffer* image = ReadImageFile(map.Text(), nullptr, nullptr)) {
      image->AddRef();
      width = image->Wid();
      height = image->Hei();
      image->Release();
    }
  if (!WriteWeightMap(s, mesh, path.Text(), width, height))
    MessageBox(s->mainWindow, "Couldn't write the image, or the mesh had no texture coordinates", "Mesh unwrap", 48);
}

// Apart from Cancel, the commands work on the selected object and commit their own edit inside the
// one RunWeightMapDialog holds open. Import and Clear close the dialog with 1, while choosing a
// channel or a file leaves it open.
void MapCommand(QilI* s, HWND dialog, int id) {
  const int object = TheObject(s);
  switch (id) {
    case kImport:
      if (object < 0) {
        MessageBeep(kAlertSound);
      } else {
        s->Begin(QM_BEGIN_TAG);
        const char* error = ReadGeoHVertexWeights(s, object);
        // The message is copied at once, before the calls below can disturb the text it points to.
        // After that the pointer is only tested for null.
        const std::string e = error ? error : "";
        s->Accept("Imported vertex weight map");
        FlushMeshGLCaches(s);
        UpdateAllViews(s, 0);
        if (error) {
          Str text;
          text.Printf("Import operation failed: %s", e.c_str());
          MessageBox(s->mainWindow, text.Text(), "Vertex Weight Map import", 48);
        }
      }
      // The dialog closes with 1 even after a failed import, so the outer edit is accepted and the
      // chosen file name and channel are kept.
      EndDialog(dialog, 1);
      break;
    case kCancel: EndDialog(dialog, 2); break;
    case kWeightChannel: {
      if (object < 0) {
        MessageBeep(kAlertSound);
        break;
      }
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(ButtonState(dialog, id), A_OBJ, object, ObjF::GeoVertexWeightChannel);
      Str file;
      s->GetString(&file, A_OBJ, object, ObjF::GeoVertexWeightFile);
      // The weights come from one channel of the image, so choosing another means reading the file
      // again. Without a file name just the choice is stored for a later import.
      if (!file.IsEmpty()) ReadGeoHVertexWeights(s, object);
      Retrack(s, object);
      s->Accept("Set GeoHTrack Channel");
      UpdateAllViews(s, 0);
      break;
    }
    case kSet: {
      if (object < 0) break;
      Str path;
      if (!RunFileDialogStr(0, &path, 260, "Image Files\0*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.exr\0",
                            "Open vertex weight map file name", s->mainWindow, 0))
        break;
      s->Begin(QM_BEGIN_TAG);
      // Records the name without reading the image; the weights change when Import is pressed or
      // another channel is chosen.
      SetGeoHWeightMapFile(s, ObjRef{object}, path.Text());
      s->Accept("Set vertex weight map filename");
      SetDlgItemText(dialog, kFileName, path.Text());
      UpdateAllViews(s, 0);
      break;
    }
    case kClear:
      if (object < 0) break;
      s->Begin(QM_BEGIN_TAG);
      s->ResetGeoHBinding(ObjRef{object});
      s->Accept("Clear vertex weight map");
      SetDlgItemText(dialog, kFileName, "");
      UpdateAllViews(s, 0);
      EndDialog(dialog, 1);
      break;
    case kUnwrap:
      if (object >= 0) Unwrap(s, dialog, object);
      break;
    default: break;
  }
}

}  // namespace

// Serves the modal dialog that RunWeightMapDialog opens, with the scene passed in as lParam.
INT_PTR VertexWeightMapDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    QilI* s = reinterpret_cast<QilI*>(lParam);
    SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    if (s) MapDialogInit(dialog, s);
    return TRUE;
  }
  QilI* s = SceneOf(dialog);
  if (!s) return FALSE;
  bool handled = false;
  const INT_PTR coloured = ColourMessage(msg, wParam, dialog, &handled);
  if (handled) return coloured;
  switch (msg) {
    case WM_DESTROY:
      UIEventNotes::Post(kVertexWeightMapTemplate, dialog, 5);
      if (gMapTips) DestroyWindow(gMapTips);
      gMapTips = nullptr;
      return FALSE;
    case WM_PAINT: {
      // BeginPaint and EndPaint mark the window as painted; without them Windows would keep
      // sending WM_PAINT. BeginPaint also triggers the background erase, which ColourMessage
      // fills.
      PAINTSTRUCT ps;
      BeginPaint(dialog, &ps);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dialog, 1);
      // EndDialog merely marks the dialog for closing, and the window exists until this procedure
      // returns. The closing note can therefore still use its handle.
      MapCommand(s, dialog, LOWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), dialog, 2);
      return TRUE;
    default: return FALSE;
  }
}

// Must run before the panel is opened, because it gives the carrier the panel's procedure. The
// tables are static, so they are built on the first call and outlive it, which gStateTips relies
// on.
void RegisterGeoHPanelTips() {
  static ToolTipTable panelTips("jeopanel", kPanelTips);
  static ToolTipTable mapTips("vtxweimap", kMapTips);
  static StringTable stateTips("jeostate", kStateTipPairs);
  gStateTips = &stateTips;
  SetCarrierPanelProc(kGeoHPanelIndex, GeoHPanelProc);
  // Lets the perspective code ask whether the panel is open without depending on this panel. A
  // null scene counts as not open.
  ThePerspMeshServices.geohPanelOpen = [](QilI* s) { return s && s->panelWindows[kGeoHPanelIndex] != nullptr; };
}
