/*
 * Edits the scene's axis, unit, colour and perspective view settings in a modal dialog, with the
 * changes showing in the views at once. Each control writes its own named change to the scene,
 * after which Changed updates the views and reloads the controls. SceneSettingsDialog brackets
 * them all, so OK keeps the whole set and any other ending takes it back. The stereo mode is the
 * exception among the lists: it is stored in the preferences, not in the scene. One table of
 * spinner rows drives set-up, display and storing alike.
 */
#include "panels/scenesettings.h"

#include <limits>

#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "panels/holdtoolui.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr UINT kMsgSaveAllWindowState = 3867;
// Stands for no upper limit, at the top of the float range.
constexpr double kLargest = std::numeric_limits<float>::max();
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteOpened = 4, kNoteClosed = 5 };

// The list position is the value stored in the scene, so reordering these texts would change what
// saved scenes mean. The same holds for kUnits.
const char* const kAxisModes[] = {"Z Up (MAX)", "Y Up (Maya)", "Y Up Left (LW)"};
// Item i is the mode i - 1.
const char* const kDeDupeModes[] = {"From preferences", "Never", "Imports", "Imports w/QBM",
                                    "Imports w/local QBM", "Scene, Single", "Scene, Versioned",
                                    "Mesh Area, Single", "Mesh Area, Versioned"};
const char* const kUnits[] = {"Inches", "Feet", "Yards", "Miles", "Millimeters", "Centimeters", "Meters",
                              "Kilometers"};

struct StereoMode {
  const char* text;
  int code;
};
// The code is what the preference stores; the position matters only inside the list. Rows may
// move, but a changed code would no longer match stored preferences.
const StereoMode kStereoModes[] = {
    {"Left over Right", 1024},          {"Interlaced - left first", 256},
    {"Interlaced - right first", 512},  {"LUMA L-Cyan, R-Red (slow)", 113},
    {"LUMA L-Red, R-Cyan (slow)", 78},  {"L-Blue, R-Red", 33},
    {"L-Green, R-Red", 17},             {"L-Cyan, R-Red", 49},
    {"L-Red, R-Blue", 12},              {"L-Red, R-Green", 10},
    {"L-Red, R-Cyan", 14},              {"L-Green, R-Magenta", 21},
    {"L-Magenta, R-Green", 42},         {"L-Yellow, R-Blue", 28},
    {"L-Blue, R-Yellow", 35},
};
constexpr int kStereoModeCount = static_cast<int>(std::size(kStereoModes));

// How a spinner shows its scene field.
enum class Shown { Relative, BigVertex, SmallVertex, Plain };

// One row ties a control to its scene field. SetUpSpinners, SceneSettingsRefresh and OnSpinner all
// work from it, so a new spinner needs a row here and no code of its own unless it is shown in a
// new way.
struct SizeSpinner {
  int id;
  int field;
  Shown shown;
  double step;  // times the world size for the relative ones
  // The spinner's default value. For the two vertex sizes it is also what a stored 0 is shown as.
  double reset;
  const char* undoName;
};
const SizeSpinner kSpinners[] = {
    {kSceneNearClip, ScnF::PerspNear, Shown::Relative, 0.005, 0, "Perspective Near Plane"},
    {kSceneFarClip, ScnF::PerspFar, Shown::Relative, 0.005, 0, "Perspective Far Plane"},
    {kSceneOrbit, ScnF::PerspOrbit, Shown::Relative, 0.005, 0, "Perspective Orbit distance"},
    {kSceneTrackerSize, ScnF::PerspTrackerSize, Shown::Relative, 0.0005, 0, "Perspective Tracker Size"},
    {kSceneCameraSize, ScnF::PerspCameraSize, Shown::Relative, 0.0005, 0, "Perspective Camera Size"},
    {kSceneObjectSize, ScnF::PerspObjectSize, Shown::Relative, 0.0005, 0, "Perspective Object Size"},
    {kSceneKeyMarkSize, ScnF::PerspKeyMarkSize, Shown::Relative, 0.0005, 0, "Perspective Key Mark Size"},
    {kSceneLightSize, ScnF::PerspLightSize, Shown::Relative, 0.0005, 0, "Perspective Light Size"},
    {kSceneBigVertexSize, ScnF::PerspMeshVertexSize, Shown::BigVertex, 0.1, 5, "Perspective Big Vertex Size"},
    {kSceneSmallVertexSize, ScnF::PerspSmallVertexSize, Shown::SmallVertex, 0.1, 1,
     "Perspective Small Vertex Size"},
    {kSceneInterOcular, ScnF::PerspInterOcular, Shown::Plain, 0.002, 0.2, "Perspective Interocular"},
    {kSceneVergence, ScnF::PerspVergeDistance, Shown::Plain, 0.1, 10, "Perspective Vergence Distance"},
};

const ToolTipRow kTips[] = {
    {kSceneAxisList, "Scene's current axis-mode setting"},
    {kSceneUnitsList,
     "Default units setting for exporters---subject to the exporter implementation. Compositing apps will "
     "almost always use PIXELS, for example. The starred unit shows your default for new scenes."},
    {kSceneDeDupeList,
     "This scene's mesh de-duplication mode setting. The preferences mode is marked with an asterisk. See "
     "'Mesh De-Duplication' in the manual."},
    {kSceneAmbientSwatch, "Ambient illumination in scene's perspective views"},
    {kSceneShadowSwatch, "Shadow color in scene's perspective views"},
    {kSceneNearClip, "Perspective view Near-plane clipping distance"},
    {kSceneFarClip, "Perspective view Far-plane clipping distance"},
    {kSceneOrbit, "Perspective view orbit distance"},
    {kSceneTrackerSize, "Perspective view Tracker size"},
    {kSceneCameraSize, "Perspective view Camera size"},
    {kSceneObjectSize, "Perspective view Object size"},
    {kSceneKeyMarkSize, "Perspective view path key-mark size(pre-solve)"},
    {kSceneLightSize, "Perspective view Light size"},
    {kSceneBigVertexSize,
     "Perspective view mesh big vertex point size (pixels). Used for selected and edit mesh vertices."},
    {kSceneSmallVertexSize,
     "Perspective view mesh small vertex point size (pixels). Used for normal always-drawn vertices."},
    {kSceneLoadFromPrefs, "Load these settings from preferences"},
    {kSceneSaveToPrefs, "Save these settings as the permanent preferences"},
    {kSceneResetDefaults, "Reset to factory defaults"},
    {kSceneStereoList, "Glasses type for stereo mode"},
    {kSceneInterOcular, "Stereo-mode inter-ocular distance"},
    {kSceneVergence, "Stereo-mode vergence distance"},
    {0, nullptr},
};
const ToolTipTable gTipTable("scenesettings", kTips);

// Null before WM_INITDIALOG and again after WM_DESTROY.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

const SizeSpinner* SpinnerRow(int id) {
  for (const SizeSpinner& s : kSpinners)
    if (s.id == id) return &s;
  return nullptr;
}

// Without a usable active object the size is 1, which leaves relative steps and values unscaled.
// The row test covers a reference that points past the end of the object table.
double WorldSize(QilI* s) {
  const ObjRef o = s->activeObject;
  if (!o.Ok() || o.row >= s->GetSafeCount(A_OBJ)) return 1;
  return s->GetDouble(A_OBJ, o.row, ObjF::WorldSize);
}

// An automatic clip, orbit or size value is the relative preference times
// the world size; the relative preferences run in the scene's field order.
double RelativeValue(int field, double world) { return PrefDouble(kPrefRelNearClip + field - ScnF::PerspNear) * world; }

// Puts "*" before the item at starred: 2 in the units list gives "*Yards". An index outside the
// list, such as -1, stars nothing.
void FillList(HWND dialog, int id, const char* const* texts, int count, int starred) {
  HWND list = GetDlgItem(dialog, id);
  for (int i = 0; i < count; ++i) {
    Str text(i == starred ? "*" : "");
    text.Append(texts[i]);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Text()));
  }
}

void Select(HWND dialog, int id, int item) { SendDlgItemMessage(dialog, id, CB_SETCURSEL, item, 0); }
// Gives -1 when nothing is selected.
int Selected(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

// Runs once, when the dialog opens, so the steps follow the world size of that moment. For a size
// of 100 the near plane moves in steps of 0.005 * 100 = 0.5, while the vertex sizes keep 0.1 and
// stop at 30.
void SetUpSpinners(QilI* s, HWND dialog) {
  const double world = WorldSize(s);
  for (const SizeSpinner& row : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(dialog, row.id));
    if (!sp) continue;
    const bool vertex = row.shown == Shown::BigVertex || row.shown == Shown::SmallVertex;
    sp->kind = 0;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = vertex ? 30 : kLargest;
    sp->step = row.shown == Shown::Relative ? row.step * world : row.step;
    sp->defaultValue = row.reset;
  }
}

// Below the owner's middle, or where the hold-region tool window was last
// left: the two share one stored placement.
void Place(HWND dialog, HWND owner) {
  RECT own{}, box{}, place{};
  GetWindowRect(dialog, &box);
  VuState state;
  // A stored placement counts only if it has a positive width; otherwise the owner's position is
  // used.
  const bool stored = VuCache::ExamineWindowState(&TheVuCache, &state, kHoldToolMenuId, 0, nullptr) &&
                      state.GetPlacement(&place) && place.right > place.left;
  // Ends the state on both paths, before the early return.
  state.End();
  if (stored) {
    SetWindowPos(dialog, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return;
  }
  if (!owner || !GetWindowRect(owner, &own)) return;
  // The sum of the owner's edges less the box's size, halved, puts the box in its centre: an owner
  // from 0 to 1000 and a box 400 wide give x = 300.
  const int x = (own.left + own.right - (box.right - box.left)) / 2;
  const int y = (own.top + own.bottom - (box.bottom - box.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The order matters: the lists need their items and the spinners their limits before
// SceneSettingsRefresh can select and show the scene's values.
void Open(HWND dialog, QilI* s) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(dialog, kSceneSettingsDialog);
  FillList(dialog, kSceneAxisList, kAxisModes, 3, -1);
  const int prefDeDupe = PrefInt(kPrefMeshDeDupeMode);
  // Item i is mode i - 1, so a preference of 2 stars item 3, "Imports w/QBM". A negative
  // preference stars item 0.
  FillList(dialog, kSceneDeDupeList, kDeDupeModes, 9, prefDeDupe < 0 ? 0 : prefDeDupe + 1);
  FillList(dialog, kSceneUnitsList, kUnits, 8, PrefInt(PrefId::Units));
  for (const StereoMode& m : kStereoModes)
    SendDlgItemMessage(dialog, kSceneStereoList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.text));
  SetUpSpinners(s, dialog);
  for (int id : {kSceneAmbientSwatch, kSceneShadowSwatch})
    if (HWND swatch = GetDlgItem(dialog, id)) SetSwatchChooserOwner(swatch, s->mainWindow);
  SceneSettingsRefresh(s, dialog);
  Place(dialog, GetParent(dialog));
  CreateDialogToolTips(s, kTips, dialog, 1);
  UIEventNotes::Post(kSceneSettingsDialog, dialog, kNoteOpened);
}

// Ends every change the dialog makes itself.
void Changed(QilI* s, HWND dialog) {
  UpdateAllViews(s, 0);
  SceneSettingsRefresh(s, dialog);
}

// Makes one complete change, opened and accepted here, so the caller must not hold one of its own.
void SetSceneInt(QilI* s, int field, int value, const char* undoName) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(value, A_SCENE, field);
  s->Accept(undoName);
}

void OnStereoMode(HWND dialog) {
  if (!TheWFPrefs || !TheWFPStore) return;
  const int code = StereoModeCode(Selected(dialog, kSceneStereoList));
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  // With no item selected the code is -1, which must not reach the preference.
  if (code >= 0) TheWFPrefs->SetInt(code, kPrefStereoMode);
  TheWFPStore->Accept("Stereo mode setting");
}

void OnSaveToPrefs(QilI* s, HWND dialog) {
  if (MessageBox(dialog, "Save scene settings as permanent preferences?", "Quillmere",
                 MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  // Needs a name: an unnamed temporary would be destroyed at the end of this line, before the
  // settings are saved.
  WFPStoreUnit unit("Save scene settings to preferences");
  s->SavePerspSettings();
}

// Cases that changed something shown in the dialog or the views break and pass through Changed at
// the end; the others return at once.
void OnCommand(QilI* s, HWND dialog, int id, int code) {
  // Lists also report focus and drop-down events, which must not store anything. Selecting an item
  // by message, as the refresh does, sends no CBN_SELCHANGE, so a refresh cannot set off another
  // change.
  const bool picked = code == CBN_SELCHANGE;
  switch (id) {
    case IDOK: EndDialog(dialog, 1); return;
    case IDCANCEL: EndDialog(dialog, 2); return;
    case kSceneAxisList:
      if (!picked) return;
      SetSceneInt(s, ScnF::AxisMode, Selected(dialog, id), "Change scene Axis setting");
      break;
    case kSceneDeDupeList:
      if (!picked) return;
      // Turns the item back into a mode: item 0, "From preferences", is stored as -1. The refresh
      // adds the 1 again.
      SetSceneInt(s, ScnF::MeshDeDupeMode, Selected(dialog, id) - 1, "Change scene mesh de-duplication setting");
      break;
    case kSceneUnitsList:
      if (!picked) return;
      SetSceneInt(s, ScnF::ExportUnits, Selected(dialog, id), "Change scene export units");
      break;
    case kSceneAmbientSwatch:
    case kSceneShadowSwatch:
      if (code != 0) return;
      SetSceneInt(s, id == kSceneAmbientSwatch ? ScnF::AmbientColor : ScnF::ShadowColor,
                  static_cast<int>(GetSwatchColor(GetDlgItem(dialog, id))),
                  id == kSceneAmbientSwatch ? "Set scene ambient color" : "Set scene shadow color");
      break;
    case kSceneStereoList:
      if (!picked) return;
      OnStereoMode(dialog);
      break;
    case kSceneLoadFromPrefs:
      s->Begin(QM_BEGIN_TAG);
      s->LoadPerspSettings(255);
      s->Accept("Set scene back to preferences");
      break;
    case kSceneSaveToPrefs:
      OnSaveToPrefs(s, dialog);
      // Returns without a refresh, since the scene itself is unchanged.
      return;
    case kSceneResetDefaults:
      s->Begin(QM_BEGIN_TAG);
      s->ResetPerspSettings();
      s->Accept("Set scene back to defaults");
      break;
    default:
      return;
  }
  Changed(s, dialog);
}

// A drag keeps exactly one change open, each new value replacing the one
// before; a right click on an explicit value sets it back to automatic (0).
void OnSpinner(QilI* s, HWND dialog, WPARAM wParam) {
  const SizeSpinner* row = SpinnerRow(LOWORD(wParam));
  Spinner* sp = row ? SpinnerOf(GetDlgItem(dialog, row->id)) : nullptr;
  if (!sp) return;
  // The low word is the control's id and the high word the event flags; one message can carry
  // several flags.
  WPARAM flags = wParam & 0xFFFF0000u;
  double value = sp->value;
  // Replaces the flags as well as the value, so nothing of the spinner's own number is stored.
  // SceneSettingsRefresh shows a 0 in the relative and vertex fields as their automatic value.
  if (flags & SPN_DELETEKEYS) {
    flags = SPN_ONESHOT;
    value = 0;
  }
  if (flags & SPN_DRAGBEGIN) s->Begin(QM_BEGIN_TAG);
  if (flags & SPN_CHANGED) {
    // Undoes the previous value of the drag before the new one is set: dragging from 5 over 6 to 7
    // leaves a single change, from 5 to 7. Without it the open change would meet a second Begin.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    s->SetDouble(value, A_SCENE, row->field);
  }
  // Tested after SPN_CHANGED, so a message carrying both stores its value first and accepts it
  // then. The holding test covers an end that finds no change open.
  if ((flags & SPN_DRAGEND) && s->holding) s->Accept(row->undoName);
  if ((flags & SPN_DRAGCANCEL) && s->holding) s->Cancel();
  // Comes before Changed, so the view update starts with the mesh caches already dropped.
  FlushMeshGLCaches(s);
  Changed(s, dialog);
}

void OnDestroy(HWND dialog) {
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(kSceneSettingsDialog, dialog, kNoteClosed);
  // Messages that still arrive find no scene, and SceneSettingsProc answers them with 0.
  SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
}

}  // namespace

// Takes the raw list selection, so -1 for no selection is a normal input and gives -1. Index 2
// gives 512.
int StereoModeCode(int index) { return index >= 0 && index < kStereoModeCount ? kStereoModes[index].code : -1; }

// The reverse of StereoModeCode: 14 gives 10. An unknown code gives -1, which the refresh must not
// pass on to the list, because selecting -1 would clear it.
int StereoModeIndex(int code) {
  for (int i = 0; i < kStereoModeCount; ++i)
    if (kStereoModes[i].code == code) return i;
  return -1;
}

// Reads everything afresh from the scene and the preferences, so it can follow any change,
// including one that touches several fields. The lists must have been filled first.
void SceneSettingsRefresh(QilI* s, HWND dialog) {
  Select(dialog, kSceneAxisList, s->GetInt(A_SCENE, ScnF::AxisMode));
  Select(dialog, kSceneDeDupeList, s->GetInt(A_SCENE, ScnF::MeshDeDupeMode) + 1);
  Select(dialog, kSceneUnitsList, s->GetInt(A_SCENE, ScnF::ExportUnits));
  SetSwatchColor(GetDlgItem(dialog, kSceneAmbientSwatch), static_cast<COLORREF>(s->GetInt(A_SCENE, ScnF::AmbientColor)));
  SetSwatchColor(GetDlgItem(dialog, kSceneShadowSwatch), static_cast<COLORREF>(s->GetInt(A_SCENE, ScnF::ShadowColor)));
  const int stereo = StereoModeIndex(PrefInt(kPrefStereoMode));
  if (stereo >= 0) Select(dialog, kSceneStereoList, stereo);
  const double world = WorldSize(s);
  for (const SizeSpinner& row : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(dialog, row.id));
    if (!sp) continue;
    // A stored 0 means automatic for relative and vertex fields. With a near plane of 0, a
    // preference of 0.01 and a world size of 100, the spinner shows 1 and has no key mark; a
    // stored 3 shows 3 with the mark.
    const double v = s->GetDouble(A_SCENE, row.field);
    double shown = v;
    int explicitValue = 1;
    switch (row.shown) {
      case Shown::Relative:
        if (v == 0) shown = RelativeValue(row.field, world);
        explicitValue = v != 0;
        break;
      case Shown::BigVertex:
      case Shown::SmallVertex:
        if (v == 0) shown = row.reset;
        // A value equal to the default counts as automatic too: a big vertex size of 0 or 5 shows
        // 5 unmarked, and 7 shows 7 marked.
        explicitValue = v != 0 && v != row.reset;
        break;
      case Shown::Plain:
        // These have no automatic value, so the stored number is shown as it is and never marked.
        explicitValue = 0;
        break;
    }
    sp->keyIndicator = explicitValue;
    SpinnerSetValue(sp, shown);
    // Requests a repaint after both the mark and the value have been set.
    InvalidateRect(sp->window, nullptr, FALSE);
  }
}

INT_PTR SceneSettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled before the scene test, since this message is what brings the scene.
  if (msg == WM_INITDIALOG) {
    Open(dialog, reinterpret_cast<QilI*>(lParam));
    return TRUE;
  }
  QilI* s = SceneOf(dialog);
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dialog, kNoteCommandStart);
      OnCommand(s, dialog, LOWORD(wParam), HIWORD(wParam));
      // The window still exists here even after OK or Cancel, because EndDialog only marks the
      // dialog to end once the message has been handled.
      UIEventNotes::Post(LOWORD(wParam), dialog, kNoteCommandDone);
      return TRUE;
    case WMU_SPINNERNOTIFY:
      OnSpinner(s, dialog, wParam);
      return TRUE;
    case kMsgSaveAllWindowState: {
      VuState state;
      // The state is ended only when the save has filled it.
      if (VuCache::SaveWindowState(&TheVuCache, &state, dialog)) state.End();
      return TRUE;
    }
    case WM_CLOSE:
      // The same result as Cancel, so closing the window takes the changes back.
      EndDialog(dialog, 2);
      return TRUE;
    case WM_DESTROY:
      OnDestroy(dialog);
      return 0;
    default: {
      INT_PTR answer = 0;
      return HandlePrefColourMessage(dialog, msg, wParam, &answer) ? answer : 0;
    }
  }
}

int SceneSettingsDialog(QilI* s, HWND owner) {
  if (!s) return 0;
  // Opens the bracket around every scene change made while the dialog is up; one of the two calls
  // below must close it.
  s->DlgStart(QM_DLGSTART_TAG);
  const int result = static_cast<int>(
      DialogBoxParam(AppInstance, kSceneSettingsDialog, owner, SceneSettingsProc, reinterpret_cast<LPARAM>(s)));
  // Only OK answers 1. Cancel, closing and a dialog that could not be made (-1) all go to
  // DlgCancel.
  if (result == 1) s->DlgAccept("Scene settings dialog", QM_DLGACCEPT_TAG);
  else s->DlgCancel(QM_DLGCANCEL_TAG);
  // Needed after a cancel as well, because the views were already showing the values just taken
  // back.
  UpdateAllViews(s, 0);
  return result;
}
