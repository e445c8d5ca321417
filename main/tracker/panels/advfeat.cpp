/*
 * Runs a modeless window whose controls write to three places: the current shot's settings, the
 * active object's auto-track limits and the scene's camera view type. The shot settings are table
 * rows bound to a GUIArea, which finds its shot through `extras[0]`; the limit spinners and lists
 * are handled here directly. A limit drag keeps one change open from its begin to its end, so it
 * leaves a single undo step. RefreshAdvancedFeature carries values the other way, from scene to
 * controls, and finds the window through TheFeatureWindows(), so Open registers the dialog there
 * before refreshing.
 */
#include "tracker/panels/advfeat.h"

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/featcmds.h"
#include "tracker/panels/featpan.h"
#include "ui/panels/guiarea.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

// The shot field behind the SHOT_VALUE rows; it is an array, and each of those rows names its own
// element.
constexpr int kBlipSettings = ShotF::Detector;
constexpr int kShotExtra = -2;  // the area's extras[0]: the current shot

// The order matters: a name's position in this list is the number stored in ScnF::CameraViewType,
// so "Alpha" is stored as 3. Inserting a name in the middle would change what saved scenes show.
const char* const kViewTypes[] = {"Normal", "Small", "Big", "Alpha", "B/G Screen", "Edges", "Corners"};

// Ties a spinner to one element of the object's AutoTrackLimits array, with its upper bound, its
// default and the name of its undo step. The lower bound is 0 for all of them and is set in Open.
struct LimitSpinner {
  int id, element, maximum, initial;
  const char* undoName;
};
const LimitSpinner kLimits[] = {
    {IDC_ADV_MINLENGTH, 0, 5000, 12, "Blip minimum track length"},
    {IDC_ADV_MAXCOUNT, 1, 50000, 120, "Blip maximum tracker count"},
    {IDC_ADV_PERFRAME, 2, 5000, 12, "Blip minimum trackers/frame"},
};

// Null for an id outside the table; LimitSpinnerNotify asserts on that for a change but falls back
// to a generic undo name at the end of a drag.
const LimitSpinner* LimitOf(int id) {
  for (const LimitSpinner& l : kLimits)
    if (l.id == id) return &l;
  return nullptr;
}

const ToolTipRow kAdvancedTips[] = {
    {IDC_ADV_VIEWTYPE,
     "Select one of the special 'internal' views of the image processing done by auto-tracking, to help set the "
     "parameters. Visible only in the camera view."},
    {IDC_ADV_REBLIP,
     "When turned on, changes in the Advanced Feature Control parameters cause immediate recalculation of the "
     "resulting blips (for this frame only) for assistance setting parameters. When off, blips are calculated only "
     "as part of the normal batch process."},
    {IDC_ADV_MINLENGTH,
     "An auto-tracker will be generated from a blip trail only if the trail is at least this many frames long."},
    {IDC_ADV_PERFRAME,
     "Ensure that there at least this many valid trackers coming in and out of each frame. This is a key parameter "
     "for minimizing drift in longer shots."},
    {IDC_ADV_MAXCOUNT,
     "The maximum total number of trackers generated. The Trackers/Frame value will OVERRIDE this value; it is more "
     "important than the maximum tracker count."},
    {IDC_FEAT_NEURALNET,
     "Change this to select a neural net to find blips for auto-tracking. Neural Nets are much slower than normal "
     "processing, so we can recommend this only if needed, for example when looking for specific feature types."},
    {0, nullptr},
};
ToolTipTable gAdvancedTips("advfeat", kAdvancedTips);

// Set by BindRows and put back by Close. SwitchAdvancedRows compares it with the shot's model to
// decide whether the rows must be rebuilt.
int gRowSet = -1;

// Null until Open has stored the scene, which is why the dialog procedure tests it before use: a
// dialog receives messages ahead of WM_INITDIALOG.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }
GUIArea* AreaOf(HWND dialog) { return GUIAreaOf(GetDlgItem(dialog, IDC_FEAT_AREA)); }

// The type is tested before the read, so a shot that stores no string here leaves `name` empty and
// counts as having no model.
bool ShotHasModel(QilI* scene) {
  Str name;
  if (scene->GetSafeType(A_SHOT, scene->activeShot, ShotF::NnModel) == DT_STR)
    scene->GetString(&name, A_SHOT, scene->activeShot, ShotF::NnModel);
  return !name.IsEmpty();
}

// Replaces all rows of the area. The old ones are cleared first, and the counts 5 and 16 must stay
// equal to the sizes of the two row tables. Tooltips are made again because they belong to the
// controls just replaced.
void BindRows(QilI* scene, HWND dialog, bool network) {
  GUIArea* area = AreaOf(dialog);
  if (!area) return;
  area->Clear();
  const int32_t extras[1] = {scene->activeShot};
  if (network)
    area->Bind(scene, kNeuralNetRows, 5, extras, 1);
  else
    area->Bind(scene, kAdvFeatureRows, 16, extras, 1);
  area->UpdateControls(-1);
  CreateAreaToolTips(area);
  gRowSet = network ? 1 : 0;
}

// Called after a limit changes and, through WMU_AREA_VALUE, after a row's value changes. It
// recomputes one frame only, and nothing at all while the box is off.
void AutoReblip(QilI* scene, HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_ADV_REBLIP) != BST_CHECKED) return;
  ReblipFrame(scene, scene->activeShot, scene->currentFrame);
}

// A limit that is not stored as an integer reads as 0.
int LimitValue(QilI* scene, int element) {
  const int o = scene->activeObject.row;
  return scene->GetSafeType(A_OBJ, o, ObjF::AutoTrackLimits, element) == DT_INT
             ? scene->GetInt(A_OBJ, o, ObjF::AutoTrackLimits, element)
             : 0;
}

// `wParam` carries the spinner's id in its low word and the SPN_ flags above it. The flags are
// tested in order, so one message takes one branch, and the views are updated after each of them.
void LimitSpinnerNotify(QilI* scene, HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  FeatureWindows& w = TheFeatureWindows();
  if (wParam & SPN_DRAGBEGIN) {
    // Records which spinner is being dragged; 0 means none, and both ways of ending a drag set it
    // back.
    w.spinner = id;
    scene->Begin(QM_BEGIN_TAG);
  } else if (wParam & SPN_CHANGED) {
    const LimitSpinner* limit = LimitOf(id);
    QM_ASSERT(limit != nullptr);
    // The open change holds only the latest value of the drag.
    scene->Cancel();
    // Cancelling and beginning again puts the old value back before the new one is written. A drag
    // from 12 through 13 to 20 is therefore accepted as one step from 12 to 20.
    scene->Begin(QM_BEGIN_TAG);
    Spinner* s = SpinnerOf(GetDlgItem(dialog, id));
    // Spinners hold doubles while the limits are integers, so 12.6 is stored as 13; a missing
    // spinner gives 0.
    const int value = static_cast<int>(std::nearbyint(s ? s->value : 0));
    scene->SetInt(value, A_OBJ, scene->activeObject.row, ObjF::AutoTrackLimits, limit->element);
    AutoReblip(scene, dialog);
  } else if (wParam & SPN_DRAGEND) {
    const LimitSpinner* limit = LimitOf(id);
    scene->Accept(limit ? limit->undoName : "Unknown Undo 332");
    w.spinner = 0;
  } else if (wParam & SPN_DRAGCANCEL) {
    // Drops the open change, which restores the limit held before the drag.
    scene->Cancel();
    w.spinner = 0;
  }
  UpdateAllViews(scene, 0);
}

// Acts only when the box has just been turned on while trails are shown, a minimum trail is set
// and its enforcement is on. It then turns the enforcement off in the preferences as an undoable
// step and refreshes the rows that display it. Turning the box off does not bring the enforcement
// back.
void ReblipClicked(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_ADV_REBLIP) != BST_CHECKED) return;
  if (!PrefInt(kPrefShowBlipTrails) || !PrefInt(kPrefMinTrail) || !PrefInt(kPrefEnforceTrail))
    return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, kPrefEnforceTrail);
  TheWFPStore->Accept("Don't use minimum trail setting");
  RefreshBlipDisplayRows();
}

void Command(QilI* scene, HWND dialog, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Ids from kBaseId upwards belong to the controls the area creates for its rows, and the area
  // handles them itself. Fixed controls of this dialog must keep ids below that base.
  if (id >= GUIArea::kBaseId) {
    if (GUIArea* area = AreaOf(dialog)) area->OnCommand(wParam, lParam);
    return;
  }
  const bool list = id == IDC_FEAT_NEURALNET || id == IDC_ADV_VIEWTYPE;
  // Combo boxes also send WM_COMMAND when they open, close or gain focus. Only a changed selection
  // may go on, or each of those would store a value and add an undo step.
  if (list && HIWORD(wParam) != CBN_SELCHANGE) return;
  // Codes 1 and 2 bracket the handling of a command, so a new case should leave the switch with
  // `break` rather than return.
  UIEventNotes::Post(id, dialog, 1);
  NoteCommandContext(dialog, WM_COMMAND, wParam, lParam);
  switch (id) {
    case IDC_FEAT_NEURALNET:
      SetNeuralNetModel(scene, dialog);
      UpdateAllViews(scene, 0);
      break;
    case IDC_ADV_REBLIP: ReblipClicked(dialog); break;
    case IDC_ADV_VIEWTYPE: {
      const int at = static_cast<int>(SendDlgItemMessage(dialog, IDC_ADV_VIEWTYPE, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL answers -1 when nothing is selected, and that must not reach the scene.
      if (at < 0) break;
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(at, A_SCENE, ScnF::CameraViewType);
      scene->Accept("Camera View Type");
      UpdateAllViews(scene, 0);
      break;
    }
    default: break;
  }
  UIEventNotes::Post(id, dialog, 2);
}

// Order matters here. The scene pointer and the window's registration come first because later
// steps look them up, the rows and lists are filled next, and the refresh near the end needs all
// of them in place.
void Open(HWND dialog, QilI* scene) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  TheFeatureWindows().advanced = dialog;
  HWND types = GetDlgItem(dialog, IDC_ADV_VIEWTYPE);
  for (const char* t : kViewTypes) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  for (const LimitSpinner& l : kLimits) {
    // A spinner that cannot be found is skipped, so a dialog template without it still opens.
    if (Spinner* s = SpinnerOf(GetDlgItem(dialog, l.id))) {
      s->kind = 1;
      s->minimum = 0;
      s->maximum = l.maximum;
      s->step = 1;
      s->defaultValue = l.initial;
    }
  }
  // The row set follows the current shot at opening; later model choices go through
  // SwitchAdvancedRows.
  BindRows(scene, dialog, ShotHasModel(scene));
  FillNeuralNetList(GetDlgItem(dialog, IDC_FEAT_NEURALNET));
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kAdvancedFeatureKind, 0, 1, dialog);
  int recalc = 0;
  state.GetInt("recalc", &recalc, 0);
  CheckDlgButton(dialog, IDC_ADV_REBLIP, recalc ? BST_CHECKED : BST_UNCHECKED);
  // Starts as an impossible rectangle, with left 1 beyond right 0, so that a rectangle left
  // unfilled fails the test below and the window stays where the system put it.
  RECT place{1, 0, 0, 0};
  const bool placed = state.GetPlacement(&place) && place.left < place.right && place.top < place.bottom;
  state.End();
  // Only the position is restored; the saved width and height serve just to prove the rectangle
  // valid.
  if (placed) SetWindowPos(dialog, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  TheFeatureWindows().advancedTips = CreateDialogToolTips(scene, kAdvancedTips, dialog, 1);
  // Listed with the other tool windows, so scripts and the window-state
  // save reach it.
  AddViewWindow(scene, dialog);
  RefreshAdvancedFeature(scene);
  UIEventNotes::Post(kAdvancedFeatureDialog, dialog, 4);
}

// Runs in WM_DESTROY, when Windows has not yet destroyed the child controls, so the area can still
// be found and released. The tooltip window is destroyed explicitly and its handle cleared, which
// leaves the next opening a fresh start.
void Close(HWND dialog) {
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(kAdvancedFeatureDialog, dialog, 5);
  if (QilI* scene = SceneOf(dialog)) RemoveViewWindow(scene, dialog);
  FeatureWindows& w = TheFeatureWindows();
  // The registration is cleared only if it names this window, so another window's entry would
  // survive.
  if (w.advanced == dialog) w.advanced = nullptr;
  if (w.advancedTips) DestroyWindow(w.advancedTips);
  w.advancedTips = nullptr;
  if (GUIArea* area = AreaOf(dialog)) area->Release();
  gRowSet = -1;
}

// Stores the check box under the key that Open reads back; the two names must match.
void SaveState(HWND dialog) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  state.SetInt("recalc", IsDlgButtonChecked(dialog, IDC_ADV_REBLIP) == BST_CHECKED ? 1 : 0);
}

}  // namespace

// Spells the address of one element of the detector array in the area's shot: SHOT_VALUE(9)
// becomes {A_SHOT, -2, ShotF::Detector, 9}.
#define SHOT_VALUE(element) {A_SHOT, kShotExtra, kBlipSettings, element}
// Rows stand in display order, not in element order: the small blip size comes first but lives in
// element 1, and the big one in element 0. To move a row, move the whole line and keep its element
// number. "doCorners" is a field of its own, hence the element -1.
const GuiRow kAdvFeatureRows[16] = {
    {0, kGuiIntSpinner, SHOT_VALUE(1), "smallBlipSize", "Small Blip Size", "3 100 1", "7", "Small blip size in pixels", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(9), "smallBlipThreshold", "Small Blip Density", "0 1000 0.1 1000", "2",
     "Desired small blip density, blips per thousand pixels", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(0), "bigBlipSize", "Big Blip Size", "3 100 1", "15", "Big blip size in pixels", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(8), "bigBlipThreshold", "Big Blip Density", "0 1000 0.1 1000", "0",
     "Desired big blip density, blips per thousand pixels", ""},
    {0, kGuiCheck, {A_SHOT, kShotExtra, ShotF::DoCorners, -1}, "doCorners", "Corner trackers", "", "0",
     "Compute corner trackers when auto-tracking. Edge settings are used (only) for corner trackers. Takes a bit "
     "longer, most useful for man-made sets.",
     ""},
    {0, kGuiIntSpinner, SHOT_VALUE(10), "ejsize", "Edge Width", "3 100 1", "7", "Filter width for the edge, in pixels", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(11), "ejthres", "Edge Threshold", "0 1 0.002", "0.0244", "Edge threshold, 0..1", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(12), "ejcontr", "Edge Contrast", "0 1 0.002", "0.2",
     "Contrast from center to boundary of edge", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(13), "ejminchain", "Minimum Length", "5 100 1", "12", "Minimum edge length, pixels", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(14), "ejinter", "Intersect distance", "0 100 1", "18",
     "Maximum allowable edge/corner distance, pixels", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(15), "ejintermarg", "Intersect margin", "0 100 1", "4",
     "Safety distance on edge/corner distance, pixels", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(16), "ejcutoff", "Edge Cutoff", "0 100 1", "3",
     "Unusable end pixels of an edge, in pixels", ""},
    {0, kGuiIntSpinner, SHOT_VALUE(17), "ejbackup", "Useful Edge", "5 100 1", "10",
     "Number of pixels at end of an edge to use, in pixels", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(18), "ejcurve", "Curvature", "0 360 5", "33.75",
     "Allowable curvature on a single edge, degrees", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(19), "ejsharp", "Sharpness Width", "0 360 5", "45",
     "Minimum sharpness between intersecting edges, degrees", ""},
    {0, kGuiRealSpinner, SHOT_VALUE(20), "ejsatur", "Saturated At", "0 1 0.005", "0.244",
     "Edge Intensity at which Edge view display is saturated", ""},
};
#undef SHOT_VALUE

// Each row here has its own shot field instead of an element of the shared array. A stored 0 is a
// request for the default, as the tips say, so 0 has to remain inside each range.
const GuiRow kNeuralNetRows[5] = {
    {0, kGuiRealSpinner, {A_SHOT, kShotExtra, ShotF::NnBlipDensity, -1}, "nnBlipDensity", "Blip Density",
     "0 1000 0.1 1000", "0", "Desired number of blips per thousand pixels. Zero for default value.", ""},
    {0, kGuiRealSpinner, {A_SHOT, kShotExtra, ShotF::NnMinAmplitude, -1}, "nnMinAmplitude", "Minimum amplitude",
     "0 1 0.002", "0", "Minimum amplitude for a viable blip, 0..1. Zero for default value.", ""},
    {0, kGuiIntSpinner, {A_SHOT, kShotExtra, ShotF::NnTileWidth, -1}, "nnTileWidth", "Tile Width", "0 2048 1", "0",
     "Tile width during processing. Zero for default value.Smaller values require less memory, but take more time.",
     ""},
    {0, kGuiIntSpinner, {A_SHOT, kShotExtra, ShotF::NnTileHeight, -1}, "nnTileHeight", "Tile Height", "0 2048 1", "0",
     "Tile height during processing. Zero for default value.Smaller values require less memory, but take more time.",
     ""},
    {0, kGuiIntSpinner, {A_SHOT, kShotExtra, ShotF::NnTilesPerBatch, -1}, "nnTilesPerBatch", "Tiles per Batch",
     "0 2048 1", "0",
     "Number of tiles per batch during processing. Zero for default value.Smaller values require less memory, but "
     "take more time.",
     ""},
};

namespace {
// The same tables that BindRows shows are also given the names "advfeaspec" and "neurnet"; the
// counts here must follow the arrays as well.
GuiTable gAdvFeatureTable("advfeaspec", kAdvFeatureRows, 16);
GuiTable gNeuralNetTable("neurnet", kNeuralNetRows, 5);
}  // namespace

int AdvancedRowSet() { return gRowSet; }

HWND OpenAdvancedFeatureWindow(QilI* scene, HWND owner) {
  HWND open = TheFeatureWindows().advanced;
  // IsWindow guards against a handle whose window has gone. An open window is returned as it is,
  // neither raised nor moved to the new owner.
  if (open && IsWindow(open)) return open;
  HWND dialog = CreateDialogParam(AppInstance, kAdvancedFeatureDialog, owner ? owner : scene->mainWindow,
                                  AdvancedFeatureProc, reinterpret_cast<LPARAM>(scene));
  if (dialog) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

void OpenAdvancedFeaturesFromViewState(QilI* scene) { OpenAdvancedFeatureWindow(scene, scene->mainWindow); }

// Copies the scene's values into the controls and writes nothing to the scene. It does nothing
// while the window is closed, so callers need not check first.
void RefreshAdvancedFeature(QilI* scene) {
  HWND dialog = TheFeatureWindows().advanced;
  if (!dialog || !IsWindow(dialog)) return;
  if (GUIArea* area = AreaOf(dialog)) {
    // The shot index has to be replaced before UpdateControls, or the rows would go on showing the
    // shot that was current earlier.
    if (area->extras && area->extraCount > 0) area->extras[0] = scene->activeShot;
    area->UpdateControls(-1);
  }
  // A scene with no stored type shows entry 0, "Normal".
  const int type = scene->GetSafeType(A_SCENE, ScnF::CameraViewType) == DT_INT
                       ? scene->GetInt(A_SCENE, ScnF::CameraViewType)
                       : 0;
  SendDlgItemMessage(dialog, IDC_ADV_VIEWTYPE, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
  for (const LimitSpinner& l : kLimits) {
    Spinner* s = SpinnerOf(GetDlgItem(dialog, l.id));
    // A stored minimum length of 6000, for example, shows as 5000 while the scene keeps 6000 until
    // the spinner is moved.
    if (!s) continue;
    // Values stored out of range (scripts may) show clamped, unchanged.
    const double shown = std::clamp(LimitValue(scene, l.element), 0, l.maximum);
    if (s->value != shown) SpinnerSetValue(s, shown);
  }
  const int model = NeuralNetPosition(scene, scene->activeShot);
  // The list is touched only when its selection differs.
  if (SendDlgItemMessage(dialog, IDC_FEAT_NEURALNET, CB_GETCURSEL, 0, 0) != model)
    SendDlgItemMessage(dialog, IDC_FEAT_NEURALNET, CB_SETCURSEL, static_cast<WPARAM>(model), 0);
}

void SwitchAdvancedRows(QilI* scene, bool modelStored) {
  HWND dialog = TheFeatureWindows().advanced;
  if (!dialog || !IsWindow(dialog)) return;
  const bool network = ShotHasModel(scene);
  // Rebuilds only when the kind of rows has to change. Going from one network to another keeps the
  // rows and, if `modelStored`, just reads their values again.
  if (network != (gRowSet == 1)) {
    BindRows(scene, dialog, network);
  } else if (network && modelStored) {
    if (GUIArea* area = AreaOf(dialog)) area->UpdateControls(-1);
  }
}

INT_PTR AdvancedFeatureProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  // Preference colours get the first look at each message, and a message they handle goes no
  // further.
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  QilI* scene = SceneOf(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      // The user data is not set yet at this point, so the scene comes from the creation
      // parameter.
      Open(dialog, reinterpret_cast<QilI*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (scene) Command(scene, dialog, wParam, lParam);
      return TRUE;
    case WMU_SPINNERNOTIFY:
      if (!scene) return TRUE;
      // The split by id is the same as in Command: the area's row spinners go to the area, and the
      // three limit spinners are handled here.
      if (LOWORD(wParam) >= GUIArea::kBaseId) {
        if (GUIArea* area = AreaOf(dialog)) area->OnSpinner(wParam, lParam);
      } else {
        LimitSpinnerNotify(scene, dialog, wParam);
      }
      return TRUE;
    case WMU_AREA_VALUE:
      if (scene) AutoReblip(scene, dialog);
      return TRUE;
    case WMU_AREA_ROW:
      if (scene) UpdateAllViews(scene, 0);
      return TRUE;
    case WMU_PANELREFRESH:
      if (scene) RefreshAdvancedFeature(scene);
      return TRUE;
    case WMU_SAVEVIEWSTATE:
      SaveState(dialog);
      return TRUE;
    case WM_CLOSE:
      // The window is modeless, so it is closed with DestroyWindow; EndDialog is for modal
      // dialogs. The clean-up follows in WM_DESTROY.
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      Close(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}
