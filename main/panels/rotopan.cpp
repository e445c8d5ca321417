/*
 * Runs the roto panel, the dialog that lists the active shot's layers and edits the selected one.
 * RotoPanelDlgProc finds the scene in the window's user data and hands button and list events to
 * Command, whose handlers read the controls, check the selection and write to the scene between
 * Begin and Accept. RefreshRotoPanel carries data the other way, rebuilding the list and the
 * controls from the scene. The list shows the shot's order reversed, so a row r of n stands for
 * position n - 1 - r throughout. Init must store the scene pointer before other messages can be
 * served.
 */
#include "panels/rotopan.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "roto/handedit.h"
#include "roto/rotomouse.h"
#include "roto/rotopanids.h"
#include "scene/shots/shotfilters.h"
#include "scene/types/fields.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/carrier.h"
#include "ui/filedlg.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

// Doubles as the mark for "no colour of its own": a layer that stores this value is drawn in the
// swatch with a preference colour, see ShowLayer.
constexpr COLORREF kDefaultSplineColour = 0x818283;
constexpr int kGarbageColour = 380, kCurrentObjectColour = 50;
constexpr unsigned kShowRotoSplines = 0x800000;
constexpr int kMaskMLCommand = 40791;  // IDM_TRACK_SAM
constexpr WORD kListDeleteKey = 30;    // the list's Delete or Backspace key
constexpr int kAlphaFileKind = 2;

const ToolTipRow kRotoTips[] = {
    {kRotoInfo,
     "Click for more information about the roto panel's mouse modes in the camera view. Control- or shift-click to "
     "switch from a translated version to the English original."},
    {kRotoCreate,
     "Create spline in front of others. Click the CENTER first, then each control point, then right-click to end. "
     "Hold shift when clicking to create multiple splines (or turn off the 'one spline at a time' preference)."},
    {kRotoCircle,
     "Create circular splines in front of others (by dragging). Hold shift when clicking to create multiple splines "
     "(or turn off the 'one spline at a time' preference)."},
    {kRotoBox,
     "Create spline box in front of others (by dragging). Hold shift when clicking to create multiple splines (or "
     "turn off the 'one spline at a time' preference)."},
    {kRotoDelete, "Delete layer"},
    {kRotoMoveUp, "Move layer up in list, in front of other layers."},
    {kRotoMoveDown, "Move layer down in list, in back of other layers."},
    {kRotoObject, "When a pixel or blip is inside this layer, which camera or object should the pixel or blip be "
                  "assigned to?"},
    {kRotoShow, "Show the selected spline in the camera view"},
    {kRotoLock, "Lock the selected spline in the camera view, so it cannot be changed. For alpha layers, this affects "
                "only their Enable track."},
    {kRotoInvert, "Invert this layer --- it matches OUTSIDE, rather than inside. Ignored by some algorithms, see "
                  "documentation."},
    {kRotoIgnore, "Ignore this layer when auto-, planar-, or GeoH-tracking, texture extraction, or view shifting."},
    {kRotoColor, "Sets the color of a spline to a specific, non-default, color. Right-click to set back to default "
                 "color."},
    {kRotoEnable, "Layer enable, animated.  Right-, shift-, or control-click to delete/truncate/remove all keys."},
    {kRotoKeyAll, "Add keys to all control points(CPs) when keying any CP"},
    {kRotoImport,
     "With any tracker selected, click a control point to apply the tracker's relative motion or absolute position "
     "to the control point.  Hold shift when clicking to import to multiple control points (or turn off the 'one "
     "spline at a time' preference)."},
    {kRotoAlpha, "Add a roto layer defined by an alpha channel rather than a spline shape. Right-click, ctrl, or shift "
                 "left click to select new alpha for the selected spline."},
    {kRotoMaskML, "Show the Mask ML dialog, or close it if it is already open."},
    {0, nullptr},
};
const ToolTipTable gRotoTipTable("rotopan", kRotoTips);
const NamedToolTip gRotoExplain(
    "roto_explain",
    "Roto Panel Mouse Operations:\r\n\r\nLeft-click: select a control point or the whole spline.\r\nLeft-drag: move a "
    "control point or the whole spline.\r\nShift-left-click: add control point to spline.\r\nControl-left-drag: rotate "
    "spline.\r\nALT-/command-left-drag: scale spline.\r\nControl-ALT-/command-left-drag: rotate and scale "
    "spline.\r\nRight-click control point: kill key.\r\nShift-right-click control point: Kill control point.\r\n");

const int kToolButtons[] = {kRotoCreate, kRotoCircle, kRotoBox, kRotoImport};
const std::pair<int, int> kButtonIcons[] = {{kRotoCreate, kIconCreate}, {kRotoCircle, kIconCircle},
                                           {kRotoBox, kIconBox},       {kRotoDelete, kIconDelete},
                                           {kRotoMoveUp, kIconUp},     {kRotoMoveDown, kIconDown}};

// Created in Init; Destroy passes its address to CarrierPanelDestroyed along with the window.
HWND gRotoTips = nullptr;

// Null until Init has stored the pointer and again after WM_DESTROY has cleared it; the dialog
// procedure gives up on a message in both cases.
QilI* SceneOfPanel(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Touches the window only when its state really changes, and does nothing when the dialog has no
// such control.
void EnableItem(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

bool Checked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == 1; }

// A shot index out of range or a shot without a layer list counts as 0, so the row checks and
// loops of the callers need no separate test for a missing shot.
int ShotListCount(QilI* s, int shot) {
  return shot >= 0 && shot < s->GetSafeCount(A_SHOT) && s->GetSafeType(A_SHOT, shot, ShotF::Splines) == DT_LIS
             ? s->GetCount(A_SHOT, shot, ShotF::Splines)
             : 0;
}

bool ValidSpline(QilI* s, int sp) { return sp >= 0 && sp < s->GetSafeCount(A_SPLINE); }

// The objects of the active shot in table order, as the object list shows
// them after "Garbage".
void ShotObjects(QilI* s, Tab<int>* out) {
  out->Clear();
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o)
    if (s->GetInt(A_OBJ, o, ObjF::Shot) == s->activeShot) out->Append(o);
}

// The enable track's state: its last word at or before the frame; off
// before the first.
bool EnabledAt(QilI* s, int sp, int frame) {
  if (s->GetSafeType(A_SPLINE, sp, SplF::Enables) != DT_LIS) return false;
  bool on = false;
  for (int i = 0, n = s->GetCount(A_SPLINE, sp, SplF::Enables); i < n; ++i) {
    uint32_t w = 0;
    s->Get(DT_ENABLE, &w, 4, A_SPLINE, sp, SplF::Enables, i);
    // Stopping here relies on the track being sorted by frame. With on at frame 0 and off at frame
    // 10, frame 9 gives on and frame 10 gives off.
    if (EnableFrame(w) > frame) break;
    on = EnableState(w);
  }
  return on;
}

// A layer without an integer type counts as 0, an ordinary spline. Types 1 and 2 take their shape
// from an image, and ShowLayer disables the show, key-all and colour controls for them.
bool IsImageLayer(QilI* s, int sp) {
  const int type = s->GetSafeType(A_SPLINE, sp, SplF::LayerType) == DT_INT ? s->GetInt(A_SPLINE, sp, SplF::LayerType) : 0;
  return type == 1 || type == 2;
}

// The list row of the selected spline and its shot-list position, or -1.
int SelectedRow(HWND hwnd) {
  // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected. The row counts from the top
  // of the list; the callers turn it into a shot-list position themselves.
  return static_cast<int>(SendDlgItemMessage(hwnd, kRotoList, LB_GETCURSEL, 0, 0));
}

// Puts one edit between Begin and Accept so that its writes share a single label. There is no way
// to cancel from inside, so callers check the selection and finish their dialogs before they come
// here.
template <typename Edit>
void Change(QilI* s, const char* label, Edit edit) {
  s->Begin(QM_BEGIN_TAG);
  edit();
  s->Accept(label);
}

void SetFlag(QilI* s, HWND hwnd, int id, int field, const char* label) {
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp)) return;
  // The new value is what the button shows now, not the stored flag flipped, so button and scene
  // agree afterwards even if they differed before.
  Change(s, label, [&] { s->SetInt(Checked(hwnd, id) ? 1 : 0, A_SPLINE, sp, field); });
}

void OnListSelection(QilI* s, HWND hwnd) {
  const int r = SelectedRow(hwnd), n = ShotListCount(s, s->activeShot);
  // Row 0 of 5 is position 4, the front layer. With no row selected, or one past the count, the
  // scene's selection becomes -1.
  const int sp = r >= 0 && r < n ? s->GetShotSplineOrder(s->activeShot, n - 1 - r) : -1;
  s->Continue("Select a different spline");
  s->SetSelectedSpline(sp);
  s->Accept("Select a different spline");
}

void OnRename(QilI* s) {
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp)) return;
  Str name;
  s->GetString(&name, A_SPLINE, sp, SplF::Name);
  // The dialog starts from the current name. Giving up leaves before Change, so no edit is opened
  // for it.
  if (!RunNameDialog(s->mainWindow, "Set Name", &name)) return;
  Change(s, "Set spline name", [&] { s->SetSplineName(sp, name.Text()); });
}

// The row supplies the position and the scene supplies the spline, so the list has to be in step
// with the scene's selection when this runs; RefreshRotoPanel brings them together.
void OnDelete(QilI* s, HWND hwnd) {
  const int r = SelectedRow(hwnd), sp = s->GetSelectedSpline(), shot = s->activeShot;
  const int n = ShotListCount(s, shot);
  if (r < 0 || r >= n || !ValidSpline(s, sp)) return;
  const int e = n - 1 - r;
  Change(s, "Kill spline", [&] {
    s->DeleteSpline(sp);
    const int left = ShotListCount(s, shot);
    // The neighbour behind the deleted layer is selected next. Deleting row 1 of 4 is position 2;
    // position 1 of the remaining 3 is again row 1, so the highlight stays put. Deleting position
    // 0 selects the new position 0, and an empty shot selects -1.
    s->SetSelectedSpline(left > 0 ? s->GetShotSplineOrder(shot, std::max(e - 1, 0)) : -1);
  });
}

// Up: one row up the list, in front of the next layer (shot-list position
// e + 1); down: one row down (e - 1). The label names the way back.
void OnMove(QilI* s, HWND hwnd, bool up) {
  const int r = SelectedRow(hwnd), shot = s->activeShot, n = ShotListCount(s, shot);
  if (r < 0 || r >= n) return;
  const int e = n - 1 - r;
  if (up && e >= n - 1) return;
  Change(s, up ? "Move Down" : "Move Up", [&] {
    const int entry = s->TakeShotSplineOrder(shot, e);
    // The index is meant for the list after the entry was taken out. With 4 layers, moving
    // position 1 up leaves 3 and inserts at 2, behind none but the last one. Going up from the end
    // is refused above, so e + 1 is at most the append position; going down from 0 is held at 0.
    s->InsertShotSplineOrder(shot, up ? e + 1 : std::max(e - 1, 0), entry);
  });
}

void OnObject(QilI* s, HWND hwnd) {
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp)) return;
  const int item = static_cast<int>(SendDlgItemMessage(hwnd, kRotoObject, CB_GETCURSEL, 0, 0));
  Tab<int> objects;
  ShotObjects(s, &objects);
  // Item 0 is "Garbage", so item 2 means objects[1]. Item 0 and the -1 of an empty selection both
  // store object -1.
  const int object = item >= 1 && item <= objects.Count() ? objects[item - 1] : -1;
  Change(s, "Change spline's object", [&] { s->SetSplineObject(sp, ObjRef{object}); });
}

void OnEnable(QilI* s, HWND hwnd, int code) {
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp)) return;
  const bool control = Held(VK_CONTROL), shift = Held(VK_SHIFT);
  if (code == kButtClick && !control && !shift) {
    // A plain click has already changed the button, so its check state is the wanted one and is
    // keyed at the current frame.
    const bool on = SendDlgItemMessage(hwnd, kRotoEnable, BM_GETCHECK, 0, 0) > 0;
    Change(s, "Animated spline enable", [&] { s->SetSplineEnabled(sp, s->currentFrame, on); });
    return;
  }
  // Control is tested first, so it gives 8 even with shift held; shift alone gives 4, and another
  // kind of click without either key gives 0.
  const int mode = control ? 8 : shift ? 4 : 0;
  Change(s, "Delete spline enable keys", [&] { s->DeleteSplineEnableKeys(sp, s->currentFrame, mode); });
}

void OnColour(QilI* s, HWND hwnd, int code) {
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp)) return;
  HWND swatch = GetDlgItem(hwnd, kRotoColor);
  // The swatch has to be reset before it is read below, since the stored colour comes from the
  // swatch. A code of 0 means it already holds the user's choice.
  if (code != 0) SetSwatchColor(swatch, kDefaultSplineColour);
  const int colour = static_cast<int>(GetSwatchColor(swatch));
  Change(s, "Spline Color", [&] { s->SetInt(colour, A_SPLINE, sp, SplF::Color); });
}

// A plain click makes a new layer from a chosen file; a modifier key or another kind of click
// changes the file of the selected layer, which must be an image layer. An empty path ends either
// course before the scene is touched.
void OnAlpha(QilI* s, int code) {
  Str path;
  if (code == kButtClick && !Held(VK_CONTROL) && !Held(VK_SHIFT)) {
    ChooseSplineAlphaFile(&path, s, -1);
    if (path.IsEmpty()) return;
    Change(s, "Create alpha layer", [&] { s->CreateSpline(s->activeShot, SplineShape::AlphaFile(path.Text())); });
    return;
  }
  const int sp = s->GetSelectedSpline();
  if (!ValidSpline(s, sp) || !IsImageLayer(s, sp)) return;
  ChooseSplineAlphaFile(&path, s, sp);
  if (path.IsEmpty()) return;
  Change(s, "Edit spline alpha file", [&] { s->SetString(path.Text(), A_SPLINE, sp, SplF::AlphaFile); });
}

void OnInfo(QilI* s) {
  Str text, english;
  GetToolTipText(&gRotoExplain, &text, &english);
  // Both texts are fetched at once, and holding control or shift picks the English one for the
  // message box.
  const bool original = Held(VK_CONTROL) || Held(VK_SHIFT);
  MessageBox(s->mainWindow, (original ? english : text).Text(), "Quillmere Roto Panel", MB_OK);
}

// The four tool buttons are one group: pressing one releases the others.
void OnToolButton(HWND hwnd, int id) {
  // The shift key counts only at the moment a tool goes down; releasing a tool leaves keepTool as
  // it was.
  if (SendDlgItemMessage(hwnd, id, BM_GETCHECK, 0, 0) > 0) TheHandEdit().keepTool = Held(VK_SHIFT) ? 1 : 0;
  for (int other : kToolButtons)
    if (other != id) SendDlgItemMessage(hwnd, other, BM_SETCHECK, 0, 0);
}

// A case that breaks refreshes the views, even when its handler found nothing to change. A case
// that returns skips this: key-all, the help text, the Mask ML command, the tool buttons, and list
// or object notifications that are not handled.
void Command(QilI* s, HWND hwnd, int id, int code) {
  switch (id) {
    case kRotoList:
      if (code == LBN_SELCHANGE) OnListSelection(s, hwnd);
      else if (code == LBN_DBLCLK) OnRename(s);
      else if (code == kListDeleteKey) OnDelete(s, hwnd);
      else return;
      break;
    case kRotoDelete: OnDelete(s, hwnd); break;
    case kRotoMoveUp: OnMove(s, hwnd, true); break;
    case kRotoMoveDown: OnMove(s, hwnd, false); break;
    case kRotoObject:
      if (code != CBN_SELCHANGE) return;
      OnObject(s, hwnd);
      break;
    case kRotoShow: SetFlag(s, hwnd, id, SplF::Show, "Change spline visibility"); break;
    case kRotoInvert: SetFlag(s, hwnd, id, SplF::Inverted, "Change spline inverted"); break;
    case kRotoIgnore: SetFlag(s, hwnd, id, SplF::Ignored, "Change spline ignored"); break;
    case kRotoLock: SetFlag(s, hwnd, id, SplF::Lock, "Change spline locked"); break;
    case kRotoKeyAll: s->keyAllPoints[0] = Checked(hwnd, id) ? 1 : 0; return;
    case kRotoEnable: OnEnable(s, hwnd, code); break;
    case kRotoColor: OnColour(s, hwnd, code); break;
    case kRotoAlpha: OnAlpha(s, code); break;
    case kRotoInfo: OnInfo(s); return;
    case kRotoMaskML:
      // Posted rather than sent, so the main window handles the command after this handler has
      // returned.
      if (s->mainWindow) PostMessage(s->mainWindow, WM_COMMAND, kMaskMLCommand, 0);
      return;
    case kRotoCreate:
    case kRotoCircle:
    case kRotoBox:
    case kRotoImport: OnToolButton(hwnd, id); return;
    default: return;
  }
  UpdateAllViews(s, 0);
}

void ShowNoLayer(HWND hwnd) {
  for (int id : {kRotoInvert, kRotoIgnore, kRotoShow}) EnableItem(hwnd, id, false);
  HWND swatch = GetDlgItem(hwnd, kRotoColor);
  // Resetting the colour keeps the previous layer's colour from lingering in the disabled swatch.
  SetSwatchColor(swatch, kDefaultSplineColour);
  EnableItem(hwnd, kRotoColor, false);
  if (Butt* b = ButtOf(GetDlgItem(hwnd, kRotoEnable))) {
    b->choice = -1;  // undetermined
    // The choice is written straight into the button without a message, so the repaint has to be
    // asked for here.
    InvalidateRect(b->window, nullptr, FALSE);
  }
}

// Expects a valid spline row, which RefreshRotoPanel has checked. Controls that ShowNoLayer
// disabled are enabled again here, some of them depending on the kind of layer.
void ShowLayer(QilI* s, HWND hwnd, int sp) {
  for (int id : {kRotoInvert, kRotoIgnore}) EnableItem(hwnd, id, true);
  CheckDlgButton(hwnd, kRotoInvert, s->GetInt(A_SPLINE, sp, SplF::Inverted) ? 1 : 0);
  CheckDlgButton(hwnd, kRotoIgnore, s->GetInt(A_SPLINE, sp, SplF::Ignored) ? 1 : 0);
  CheckDlgButton(hwnd, kRotoLock, s->GetInt(A_SPLINE, sp, SplF::Lock) ? 1 : 0);
  const bool image = IsImageLayer(s, sp);
  EnableItem(hwnd, kRotoShow, !image);
  // An image layer shows an empty, disabled box even if its Show flag is set; the flag itself is
  // not changed.
  CheckDlgButton(hwnd, kRotoShow, !image && s->GetInt(A_SPLINE, sp, SplF::Show) ? 1 : 0);
  EnableItem(hwnd, kRotoKeyAll, !image);
  HWND swatch = GetDlgItem(hwnd, kRotoColor);
  EnableItem(hwnd, kRotoColor, !image);
  if (!image) {
    COLORREF colour = static_cast<COLORREF>(s->GetInt(A_SPLINE, sp, SplF::Color));
    // The preference colour is for display and is not written back. A layer with a negative object
    // gets the garbage colour, one with an object the other, so the swatch follows a change of
    // object while the default is stored.
    if (colour == kDefaultSplineColour)
      colour = static_cast<COLORREF>(
          PrefColor(s->GetInt(A_SPLINE, sp, SplF::Object) < 0 ? kGarbageColour : kCurrentObjectColour));
    SetSwatchColor(swatch, colour);
  }
  SendDlgItemMessage(hwnd, kRotoEnable, BM_SETCHECK, EnabledAt(s, sp, s->currentFrame) ? 1 : 0, 0);
  HWND list = GetDlgItem(hwnd, kRotoObject);
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Garbage"));
  Tab<int> objects;
  ShotObjects(s, &objects);
  const int object = s->GetInt(A_SPLINE, sp, SplF::Object);
  // Stays on "Garbage" when the layer's object is negative or not among the active shot's objects.
  // Otherwise the item is one more than the index, as "Garbage" takes item 0: objects[1] is item
  // 2.
  int chosen = 0;
  Str name;
  for (int i = 0; i < objects.Count(); ++i) {
    s->GetString(&name, A_OBJ, objects[i], ObjF::Name);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
    if (objects[i] == object) chosen = i + 1;
  }
  SendMessage(list, CB_SETCURSEL, chosen, 0);
}

void Init(QilI* s, HWND hwnd) {
  // Comes first because messages sent to the dialog during the rest of the setup look up the scene
  // through this value.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kRotoPanelTemplate);
  s->panelWindows[kRotoPanelIndex] = hwnd;
  // The tools must stay down after a click, as OnToolButton reads the check state to tell a press
  // from a release.
  for (int id : kToolButtons)
    if (Butt* b = ButtOf(GetDlgItem(hwnd, id))) b->toggles = 1;
  for (auto [id, cell] : kButtonIcons) GivePanelIcon(hwnd, id, cell);
  // Enable is down in its second choice, the layer on.
  GivePanelIcon(hwnd, kRotoEnable, kIconOn);
  if (Butt* b = ButtOf(GetDlgItem(hwnd, kRotoEnable))) {
    // The order matters: off is added before on to match the 0 and 1 that ShowLayer sends as the
    // check state.
    Butt::AddIconChoice(b, kIconOff);
    Butt::AddIconChoice(b, kIconOn);
  }
  if (HWND swatch = GetDlgItem(hwnd, kRotoColor)) {
    SetSwatchChooserOwner(swatch, s->mainWindow);
    SetSwatchColor(swatch, kDefaultSplineColour);
  }
  InstallRotoOverlay(s, hwnd);
  s->viewFlags |= kShowRotoSplines;
  gRotoTips = CreateDialogToolTips(s, kRotoTips, hwnd, 1);
  // Filling the panel comes after the icons, choices and swatch are set up, since it sets their
  // state from the current layer.
  RefreshRotoPanel(s, hwnd);
  UIEventNotes::Post(kRotoPanelTemplate, hwnd, 4);
}

// The notice goes out first, while the overlay and the tooltips still exist.
void Destroy(QilI* s, HWND hwnd) {
  UIEventNotes::Post(kRotoPanelTemplate, hwnd, 5);
  // Only this panel's tools go: another panel may have put its own there.
  if (s->toolOverlay && std::string_view(s->toolOverlay->Name()) == "RotoOverlay") {
    delete s->toolOverlay;
    // Cleared at once so that the scene does not keep a pointer to the deleted overlay, which the
    // name test above would read.
    s->toolOverlay = nullptr;
  }
  CarrierPanelDestroyed(s, kRotoPanelIndex, hwnd, &gRotoTips);
}

}  // namespace

// A visible layer "A" on object "B" reads "A  + B", and a hidden one "(A  + B)". The ignored
// marker "o" wins over the inverted marker "-", and an object index outside the table leaves the
// name "Garbage".
void RotoLayerRowText(QilI* s, int sp, Str* out) {
  Str name, object("Garbage");
  s->GetString(&name, A_SPLINE, sp, SplF::Name);
  const int o = s->GetInt(A_SPLINE, sp, SplF::Object);
  if (o >= 0 && o < s->GetSafeCount(A_OBJ)) s->GetString(&object, A_OBJ, o, ObjF::Name);
  const char* marker = s->GetInt(A_SPLINE, sp, SplF::Ignored)    ? "o "
                       : s->GetInt(A_SPLINE, sp, SplF::Inverted) ? "- "
                                                                 : "+ ";
  if (s->GetInt(A_SPLINE, sp, SplF::Show)) out->Printf("%s  %s%s", name.Text(), marker, object.Text());
  else out->Printf("(%s  %s%s)", name.Text(), marker, object.Text());
}

// Rebuilds the list from the last shot position to the first, then shows either the selected layer
// or the empty state. It changes controls only, not the scene, so it can be repeated at will.
void RefreshRotoPanel(QilI* s, HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kRotoList);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  const int S = s->GetSelectedSpline(), shot = s->activeShot, n = ShotListCount(s, shot);
  int row = -1;
  Str text;
  for (int e = n - 1; e >= 0; --e) {
    const int sp = s->GetShotSplineOrder(shot, e);
    if (!ValidSpline(s, sp)) {
      // The placeholder keeps one row per position. Without it the rows below would shift, and n -
      // 1 - r would pick the wrong layer.
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("?"));
      continue;
    }
    RotoLayerRowText(s, sp, &text);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Text()));
    if (sp == S) row = n - 1 - e;
  }
  // Also the case when the scene's selected spline is not in the active shot's list; the panel
  // then shows no layer although the scene still has a selection.
  if (row < 0) {
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendDlgItemMessage(hwnd, kRotoObject, CB_RESETCONTENT, 0, 0);
    ShowNoLayer(hwnd);
  } else {
    SendMessage(list, LB_SETCURSEL, row, 0);
    ShowLayer(s, hwnd, S);
  }
  // This setting belongs to the scene rather than to a layer, so it is shown with or without a
  // selection.
  CheckDlgButton(hwnd, kRotoKeyAll, s->keyAllPoints[0] ? 1 : 0);
}

// The result stays empty when the dialog is given up or the same file is chosen again, and callers
// take empty as nothing to do. With a valid spline its current file is the starting path; -1
// starts without one and with the general title.
void ChooseSplineAlphaFile(Str* out, QilI* s, int sp) {
  out->Empty();
  Str title("Select alpha clip"), initial;
  if (ValidSpline(s, sp)) {
    Str name;
    s->GetString(&name, A_SPLINE, sp, SplF::Name);
    title.Printf("Change alpha file for spline '%s'", name.Text());
    if (s->GetSafeType(A_SPLINE, sp, SplF::AlphaFile) == DT_STR) s->GetString(&initial, A_SPLINE, sp, SplF::AlphaFile);
  }
  Str path(initial);
  if (!RunFileDialogStr(0, &path, 260, ShotFilterList("Shot Files"), title.Text(), s->mainWindow, kAlphaFileKind)) return;
  if (path != initial) *out = path;
}

void RegisterRotopanTexts() {
  // The table and the help text register themselves when constructed; this
  // keeps them in the program.
  (void)gRotoTipTable;
  (void)gRotoExplain;
}

INT_PTR RotoPanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The creator of the dialog has to pass the scene as the creation parameter.
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOfPanel(hwnd);
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      // The full wParam goes into the notices before and after, while the command itself is split
      // into control id in the low word and notification code in the high word.
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return 1;
    case WMU_PANELACTIVATE: InstallRotoOverlay(s, hwnd); return 1;
    case WMU_PANELREFRESH:
      // A set low bit in wParam skips the rebuild, yet the message still counts as handled.
      if (!(wParam & 1)) RefreshRotoPanel(s, hwnd);
      return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      // Must follow Destroy; later messages to the dying window then find no scene and stop at the
      // null test above.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      // WM_PAINT is tested first and so does not reach the colour handler. The answer is passed on
      // only when that handler reports the message as its own; otherwise 0 leaves it to the
      // dialog's default handling.
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
