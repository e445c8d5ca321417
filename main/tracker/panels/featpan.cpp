/*
 * Runs a dialog panel whose buttons start scene edits: finding and linking blips, peeling,
 * skipping frames, marking trackers golden. The dialog procedure takes the scene from the window's
 * user data, stored there at WM_INITDIALOG, and passes commands by id range either to the embedded
 * parameter area or to a switch, where scene changes are wrapped in Begin and Accept or their
 * Mondo forms. File-wide variables hold the open windows, the dragged spinner and the Peel button,
 * so one panel is served at a time. A refresh message reloads the controls from the scene and the
 * preferences.
 */
#include "tracker/panels/featpan.h"

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "tracker/panels/advfeat.h"
#include "tracker/bliprun.h"
#include "tracker/featcmds.h"
#include "panels/prefsapply.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/panels/guiarea.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr const char* kUserInterface = "User Interface";
constexpr const char* kLinkQuestion = "Splines have changed, and a 'Link frames' is needed. Do it now?";

// The zero row marks the end of the table, so new tips belong above it.
const ToolTipRow kFeatureTips[] = {
    {IDC_FEAT_CONFIG, "Set object's motion configuration"},
    {IDC_FEAT_NEURALNET,
     "Change this to select a neural net to find blips for auto-tracking. Neural Nets are much slower than normal "
     "processing, so we can recommend this only if needed, for example when looking for specific feature types."},
    {IDC_FEAT_CLEARBLIPS, "Clear blips from all frames"},
    {IDC_FEAT_BLIPFRAME, "Compute blips for this frame"},
    {IDC_FEAT_BLIPRANGE, "Compute blips over playback range"},
    {IDC_FEAT_BLIPALL, "Compute blips for all frames"},
    {IDC_FEAT_CLEARSKIP, "Clear skip-frame track from here on (SHIFT-click for all)"},
    {IDC_FEAT_SKIPFRAME, "Skip this frame in automatic tracking and solving"},
    {IDC_FEAT_ADVANCED, "Open the advanced settings dialog"},
    {IDC_FEAT_LINK, "Relink blips in frame range"},
    {IDC_FEAT_PEEL, "Peel manually-selected trackers"},
    {IDC_FEAT_PEELALL, "Peel all objects on current shot"},
    {IDC_FEAT_GOLDEN, "Make selected trackers 'golden'"},
    {IDC_FEAT_LEADEN, "Remove non-golden automatic trackers"},
    {0, nullptr},
};
ToolTipTable gFeatureTips("featpan", kFeatureTips);

FeatureWindows gWindows;
// The Peel toggle's record, taken before the tooltips wrap its procedure.
Butt* gPeelButton = nullptr;

// Null until Open has stored the scene, so messages arriving before WM_INITDIALOG find none.
QilI* SceneOf(HWND panel) { return reinterpret_cast<QilI*>(GetWindowLongPtr(panel, GWLP_USERDATA)); }
GUIArea* AreaOf(HWND window) { return GUIAreaOf(GetDlgItem(window, IDC_FEAT_AREA)); }

// Clears the preference through the preference objects, outside the scene's own Begin and Accept.
// While it is on, blips in trails shorter than the minimum stay hidden, so the blip commands clear
// it once they have found new ones. Does nothing when either global is null.
void TurnOffTrailEnforcement(const char* label) {
  if (!TheWFPrefs || !TheWFPStore) return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, kPrefEnforceTrail);
  TheWFPStore->Accept(label);
}

// Callback for SplinesLinkAnswer, which turns the answer into a LinkAnswer; the context is the
// window that owns the message box.
int AskLinkQuestion(void* context) {
  return MessageBox(static_cast<HWND>(context), kLinkQuestion, "Quillmere", MB_YESNOCANCEL);
}

// Shows the wait cursor for the length of a scope and puts back whatever cursor SetCursor reported
// before. Create it after any question to the user, as PeelAll does, so the message box is not
// shown under it.
class WaitCursor {
public:
  WaitCursor() : old(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old); }

private:
  HCURSOR old;
};

void LinkFrames(QilI* scene) {
  WaitCursor wait;
  // Read once, so that the opening and closing calls are of the same kind even if the preference
  // changes while relinking.
  const bool mondo = PrefInt(kPrefMondoLink) != 0;
  if (mondo)
    scene->MondoBegin();
  else
    scene->Begin(QM_BEGIN_TAG);
  RelinkShot(scene, scene->activeShot);
  if (mondo)
    scene->MondoAccept("Relink frame");
  else
    scene->Accept("Relink frame");
  UpdateAllViews(scene, 0);
}

// Finds blips over the whole active shot or over the playback range, both ends included, within
// one Mondo step. A range whose last frame lies before its first, such as 10 to 9, starts no
// thread. For the whole shot, the run is bracketed by CompletionSoundTimer(0) and
// CompletionSoundTimer(1).
void BlipRange(QilI* scene, bool allFrames) {
  if (allFrames) CompletionSoundTimer(0);
  scene->MondoBegin();
  const int shot = scene->activeShot;
  const int first = allFrames ? ShotFirstFrame(scene, shot) : scene->playStart;
  const int last = allFrames ? ShotLastFrame(scene, shot) : scene->playStop;
  if (last >= first) {
    RunBlipThread(scene, first, last);
    // Resets the stop request after the run, so a stop made during this one does not linger in the
    // scene.
    scene->stopFlag = 0;
  }
  // With the mark cleared, turning on Peel does not go on to the link question.
  SetSplinesChanged(scene, 0);
  scene->MondoAccept("Find Blips");
  TurnOffTrailEnforcement("Don't use minimum trail setting");
  if (scene->mainWindow && IsIconic(scene->mainWindow)) ShowWindow(scene->mainWindow, SW_RESTORE);
  // The panel's check box must follow the preference that was just turned off.
  RefreshBlipDisplayRows();
  UpdateAllViews(scene, 0);
  if (allFrames) CompletionSoundTimer(1);
}

// Takes the new mode from the button's own check state, or flips the scene's flag when there is no
// button record. Turning the mode on with changed splines first settles whether to relink; turning
// it off never asks.
void TogglePeel(QilI* scene, HWND panel) {
  Butt* button = gPeelButton;
  const int on = button ? (button->checked > 0 ? 1 : 0) : !scene->ui.peelMode;
  scene->ui.peelMode = on;
  if (on && SplinesChanged(scene)) {
    switch (SplinesLinkAnswer(scene, AskLinkQuestion, panel)) {
      case LinkAnswer::kLink: LinkFrames(scene); break;
      // Peel mode stays on, working with the links as they are.
      case LinkAnswer::kNoLink: break;
      // Cancelling must undo both the scene flag and the button's pressed look; setting checked
      // alone repaints nothing, hence the InvalidateRect.
      case LinkAnswer::kCancel:
        scene->ui.peelMode = 0;
        if (button) {
          button->checked = 0;
          InvalidateRect(button->window, nullptr, FALSE);
        }
        break;
    }
  }
  UpdateAllViews(scene, 0);
}

// Asks before opening the step, so a cancel leaves no empty step behind. Any answer but cancel
// peels; the last argument says whether to relink too.
void PeelAll(QilI* scene, HWND panel) {
  const LinkAnswer answer = SplinesLinkAnswer(scene, AskLinkQuestion, panel);
  if (answer == LinkAnswer::kCancel) return;
  WaitCursor wait;
  scene->MondoBegin();
  PeelShot(scene, scene->activeShot, answer == LinkAnswer::kLink);
  scene->MondoAccept("Peel All");
  UpdateAllViews(scene, 0);
}

// Treats the list position as an index into MotionConfigs, which holds because
// FillMotionConfigList adds the names in that order without sorting them itself. The scene stores
// the configuration's id, not its position. The preset is applied inside the same Begin and
// Accept, so both changes form one step.
void SetConfiguration(QilI* scene, HWND panel) {
  const int at = static_cast<int>(SendDlgItemMessage(panel, IDC_FEAT_CONFIG, CB_GETCURSEL, 0, 0));
  const std::vector<MotionConfig> configs = MotionConfigs();
  // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected.
  if (at < 0 || at >= static_cast<int>(configs.size())) return;
  const int object = scene->activeObject.row;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(static_cast<int>(configs[at].id), A_OBJ, object, ObjF::AutoTrackConfig);
  ApplyAutoTrackPreset(scene, object);
  scene->Accept("Object Motion Configuration");
}

void ToggleAdvanced(QilI* scene, HWND panel) {
  // The stored handle may outlive its window, so IsWindow is asked before using it as a sign that
  // the window is open.
  if (gWindows.advanced && IsWindow(gWindows.advanced))
    DestroyWindow(gWindows.advanced);
  else
    OpenAdvancedFeatureWindow(scene, panel);
}

bool IsListChange(WPARAM wParam) { return HIWORD(wParam) == CBN_SELCHANGE; }

void Command(QilI* scene, HWND panel, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Ids from kBaseId up belong to the parameter area's generated controls, so the panel's own ids
  // must stay below it.
  if (id >= GUIArea::kBaseId) {
    if (GUIArea* area = AreaOf(panel)) area->OnCommand(wParam, lParam);
    return;
  }
  // Drop-downs also send WM_COMMAND for focus changes, opening and closing; only a new selection
  // may edit the scene.
  if ((id == IDC_FEAT_CONFIG || id == IDC_FEAT_NEURALNET) && !IsListChange(wParam)) return;
  UIEventNotes::Post(id, panel, 1);
  NoteCommandContext(panel, WM_COMMAND, wParam, lParam);
  const int shot = scene->activeShot;
  switch (id) {
    case IDC_FEAT_CONFIG: SetConfiguration(scene, panel); break;
    case IDC_FEAT_NEURALNET: SetNeuralNetModel(scene, panel); break;
    case IDC_FEAT_CLEARBLIPS: {
      // The braces end the wait cursor's life before the views are updated below, and let the
      // other case labels follow its initialisation.
      WaitCursor wait;
      scene->Begin(QM_BEGIN_TAG);
      scene->ClearBlips(shot, -1);
      scene->Accept("Clear all blips");
      break;
    }
    case IDC_FEAT_BLIPFRAME: {
      WaitCursor wait;
      scene->Begin(QM_BEGIN_TAG);
      ReblipFrame(scene, shot, scene->currentFrame);
      scene->Accept("Blips this frame");
      TurnOffTrailEnforcement("Don't use minimum trail length");
      RefreshBlipDisplayRows();
      break;
    }
    case IDC_FEAT_BLIPRANGE: BlipRange(scene, false); break;
    case IDC_FEAT_BLIPALL: BlipRange(scene, true); break;
    case IDC_FEAT_CLEARSKIP: {
      // The high bit of GetKeyState means the key was down when this message was queued; it widens
      // the clearing to the whole track.
      const bool all = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      scene->Begin(QM_BEGIN_TAG);
      ClearSkipTrack(scene, shot, scene->currentFrame, all);
      scene->Accept("Kill skip-frame track");
      break;
    }
    case IDC_FEAT_SKIPFRAME:
      scene->Begin(QM_BEGIN_TAG);
      ToggleSkipFrame(scene, shot, scene->currentFrame);
      scene->Accept("Skip frame");
      break;
    case IDC_FEAT_ADVANCED: ToggleAdvanced(scene, panel); break;
    case IDC_FEAT_LINK: LinkFrames(scene); break;
    case IDC_FEAT_PEEL: TogglePeel(scene, panel); break;
    case IDC_FEAT_PEELALL: PeelAll(scene, panel); break;
    case IDC_FEAT_GOLDEN:
      scene->Begin(QM_BEGIN_TAG);
      // Works on the active object, while the leaden deletion below takes the active shot.
      MakeSelectedGolden(scene, scene->activeObject.row);
      scene->Accept("Changed to golden");
      break;
    case IDC_FEAT_LEADEN:
      scene->Begin(QM_BEGIN_TAG);
      DeleteAutoTrackers(scene, shot);
      scene->Accept("Delete Leaden Trackers");
      break;
    default: break;
  }
  UpdateAllViews(scene, 0);
  UIEventNotes::Post(id, panel, 2);
}

// Prepares the panel in a fixed order: the scene pointer first, since SceneOf reads it for later
// messages; the lists before RefreshFeaturePanel, which selects entries in them; and the Peel
// record before the tooltips.
void Open(HWND panel, QilI* scene) {
  SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  scene->panelWindows[kFeaturePanelIndex] = panel;
  gWindows.panel = panel;
  UIEventNotes::Post(kFeaturePanelDialog, panel, 4);
  gPeelButton = ButtOf(GetDlgItem(panel, IDC_FEAT_PEEL));
  if (gPeelButton) gPeelButton->toggles = 1;
  FillMotionConfigList(GetDlgItem(panel, IDC_FEAT_CONFIG));
  FillNeuralNetList(GetDlgItem(panel, IDC_FEAT_NEURALNET));
  if (GUIArea* area = AreaOf(panel)) {
    area->BindPresets(TheWFPrefs, kBlipRefRows, 5, nullptr, 0);
    area->UpdateControls(-1);
  }
  gWindows.panelTips = CreateDialogToolTips(scene, kFeatureTips, panel, 1);
  RefreshFeaturePanel(scene, panel);
}

// Runs on WM_DESTROY, when the child controls still exist, so the parameter area can be reached
// and released. The Advanced window goes first, while the panel's state is still in place.
// Clearing gWindows.panel then turns later RefreshBlipDisplayRows calls into no-ops.
void Close(HWND panel) {
  QilI* scene = SceneOf(panel);
  if (gWindows.advanced && IsWindow(gWindows.advanced)) DestroyWindow(gWindows.advanced);
  UIEventNotes::Post(kFeaturePanelDialog, panel, 5);
  if (scene) {
    scene->ui.peelMode = 0;
    // Clears the slot only if it still names this window, so that another panel's entry is not
    // lost.
    if (scene->panelWindows[kFeaturePanelIndex] == panel) scene->panelWindows[kFeaturePanelIndex] = nullptr;
  }
  if (gWindows.panelTips) DestroyWindow(gWindows.panelTips);
  if (GUIArea* area = AreaOf(panel)) area->Release();
  gWindows.panelTips = nullptr;
  gWindows.panel = nullptr;
  gPeelButton = nullptr;
}

}  // namespace

// The length 5 is repeated in the header, in BindPresets and in the GuiTable below; all must
// change together when a row is added.
const GuiRow kBlipRefRows[5] = {
    {0, kGuiCheck, {kPrefShowBlipTrails, -1, -1, -1}, "showbliptrails", "Show Trails", "", "0",
     "Show blip trails when Feature panel displayed", kUserInterface},
    {0, kGuiCheck, {kPrefOnlyUnassigned, -1, -1, -1}, "onlyunass", "Only Unassigned", "", "1",
     "Show only trails not already assigned to a tracker", kUserInterface},
    {0, kGuiList, {kPrefShowBlipType, -1, -1, -1}, "showbltype", "Show type", "All|Spot|Corner", "0",
     "Which types of blips and trails to show using the Feature panel", kUserInterface},
    {0, kGuiIntSpinner, {kPrefMinTrail, -1, -1, -1}, "minbliptrail", "Min. Trail", "0 300", "0",
     "Blips must form a trail at least this long to be shown, if the following checkbox is on.", kUserInterface},
    {0, kGuiCheck, {kPrefEnforceTrail, -1, -1, -1}, "usemintrail", "Min.Trail Enforced", "", "0",
     "When checked, the Minimum trail length value is enforced, when off, it is ignored and all blips are shown.",
     kUserInterface},
};

namespace {
GuiTable gBlipRefTable("blipref", kBlipRefRows, 5);
}

FeatureWindows& TheFeatureWindows() { return gWindows; }
Butt* FeaturePeelButton() { return gPeelButton; }

// Positions in this list must match MotionConfigs, because SetConfiguration and
// RefreshFeaturePanel convert between the two by index.
void FillMotionConfigList(HWND list) {
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (const MotionConfig& c : MotionConfigs())
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name.Text()));
}

void FillNeuralNetList(HWND list) {
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  // Takes position 0, so the model at index k stands at position k + 1 in the list.
  SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(no neural net)"));
  for (const BlipModel& m : BlipFindingModels())
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.displayName.Text()));
}

void RefreshBlipDisplayRows() {
  if (!gWindows.panel || !IsWindow(gWindows.panel)) return;
  if (GUIArea* area = AreaOf(gWindows.panel)) area->UpdateControls(-1);
}

// Loads the drop-downs and the skip button from the active object, shot and frame. Selecting by
// CB_SETCURSEL sends no CBN_SELCHANGE, so a refresh does not come back as an edit.
void RefreshFeaturePanel(QilI* scene, HWND panel) {
  const std::vector<MotionConfig> configs = MotionConfigs();
  const int object = scene->activeObject.row;
  // An object whose field does not hold an integer counts as configuration 0.
  const int current = scene->GetSafeType(A_OBJ, object, ObjF::AutoTrackConfig) == DT_INT
                          ? scene->GetInt(A_OBJ, object, ObjF::AutoTrackConfig)
                          : 0;
  // Stays -1 when no configuration has the stored id, and CB_SETCURSEL with -1 leaves the list
  // without a selection.
  int at = -1;
  for (size_t k = 0; k < configs.size() && at < 0; ++k)
    if (static_cast<int>(configs[k].id) == current) at = static_cast<int>(k);
  SendDlgItemMessage(panel, IDC_FEAT_CONFIG, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  const int model = NeuralNetPosition(scene, scene->activeShot);
  if (SendDlgItemMessage(panel, IDC_FEAT_NEURALNET, CB_GETCURSEL, 0, 0) != model)
    SendDlgItemMessage(panel, IDC_FEAT_NEURALNET, CB_SETCURSEL, static_cast<WPARAM>(model), 0);
  CheckDlgButton(panel, IDC_FEAT_SKIPFRAME,
                 scene->IsShotFrameSkipped(scene->activeShot, scene->currentFrame) ? BST_CHECKED : BST_UNCHECKED);
}

// Reads the choice from whichever window is passed, as both feature windows share the control id.
// The stored result, not the raw selection, decides which rows an open Advanced window shows.
void SetNeuralNetModel(QilI* scene, HWND window) {
  scene->Begin(QM_BEGIN_TAG);
  const int selection = static_cast<int>(SendDlgItemMessage(window, IDC_FEAT_NEURALNET, CB_GETCURSEL, 0, 0));
  const int stored = StoreNeuralNetChoice(scene, scene->activeShot, selection);
  scene->Accept("Set Neural Net Model");
  if (gWindows.advanced && IsWindow(gWindows.advanced)) SwitchAdvancedRows(scene, stored != 0);
}

// Makes a whole drag one scene step: opened at the start, accepted at the end or cancelled.
// Between those, gWindows.spinner holds the control's id, and 0 means no drag.
void FeatureSpinnerNotify(QilI* scene, HWND window, WPARAM notification) {
  const int id = LOWORD(notification);
  if (notification & SPN_DRAGBEGIN) {
    gWindows.spinner = id;
    scene->Begin(QM_BEGIN_TAG);
  } else if (notification & SPN_CHANGED) {
    // Value changes are expected to be handled before this fallback; one arriving here trips the
    // assertion.
    QM_ASSERT(!"a spinner value change reached the feature windows' fallback");
  } else if (notification & SPN_DRAGEND) {
    scene->Accept("");
    gWindows.spinner = 0;
  } else if (notification & SPN_DRAGCANCEL) {
    scene->Cancel();
    gWindows.spinner = 0;
    // Reloads the controls from the scene after the cancel.
    RefreshFeaturePanel(scene, window);
  }
  UpdateAllViews(scene, 0);
}

INT_PTR FeaturePanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  QilI* scene = SceneOf(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      Open(dialog, reinterpret_cast<QilI*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (scene) Command(scene, dialog, wParam, lParam);
      return TRUE;
    case WMU_SPINNERNOTIFY:
      // The area takes only ids in its own range; other spinners fall through to the panel's drag
      // handling.
      if (GUIArea* area = AreaOf(dialog); area && LOWORD(wParam) >= GUIArea::kBaseId)
        area->OnSpinner(wParam, lParam);
      else if (scene)
        FeatureSpinnerNotify(scene, dialog, wParam);
      return TRUE;
    case WMU_PANELREFRESH:
      if (!scene) return TRUE;
      RefreshFeaturePanel(scene, dialog);
      RefreshBlipDisplayRows();
      // Bit 0 of wParam holds the refresh to this panel; otherwise it is passed on to an open
      // Advanced window.
      if (!(wParam & 1) && gWindows.advanced && IsWindow(gWindows.advanced))
        SendMessage(gWindows.advanced, WMU_PANELREFRESH, wParam, lParam);
      return TRUE;
    case WM_DESTROY:
      Close(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

// The same index picks the scene's panelWindows slot in Open and Close.
void InstallFeaturePanel() { SetCarrierPanelProc(kFeaturePanelIndex, FeaturePanelProc); }
