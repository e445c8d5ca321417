/*
 * Connects the summary panel's controls to the scene and runs the automatic tracking chain. The
 * panel procedure takes the scene from the window's user data and hands commands to Command;
 * handlers change the scene between Begin and Finish, which closes the undo step and updates the
 * views. SummaryPanelRefresh goes the other way and sets the controls from the scene. RunAutoTrack
 * asks its questions first, then does the tracking inside one Mondo step, and goes on to hold
 * regions and, for a full run, Solve. The rows used here are checked against the table sizes, with
 * -1 standing for no object, camera or shot.
 */
#include "panels/summpan.h"

#include <vector>

#include "core/base/globals.h"
#include "panels/coordpick.h"
#include "panels/crankui.h"
#include "panels/finetunepan.h"
#include "panels/preffont.h"
#include "panels/prefsapply.h"
#include "panels/saveseqdlg.h"
#include "panels/solvepan.h"
#include "panels/workerprogress.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "roto/dialogs/grnscrn.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/types/fields.h"
#include "script/listener.h"
#include "script/scripthooks.h"
#include "script/tmsdrive.h"
#include "tracker/bliprun.h"
#include "tracker/featcmds.h"
#include "tracker/holdtool.h"
#include "tracker/megapeel.h"
#include "tracker/panels/featpan.h"
#include "ui/actions.h"
#include "ui/carrier.h"
#include "ui/panels/butt.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/prefcolors.h"
#include "ui/shortcut.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kFileNewCommand = 40001;
constexpr int kHoldBit = 256;  // bit 8 of the soft-lock word: holding position
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteOpened = 4, kNoteClosed = 5,
             kNoteSolveForClient = 13 };
enum : int { kModeAutomatic = 0, kModeRefine = 1, kModeTripod = 2, kModeRefineTripod = 3,
             kModeIndirectly = 6, kModeStereo = 8 };

HWND gTips = nullptr;

const ToolTipRow kTips[] = {
    {kSumAuto, "Run the automatic tracker, then solve. Not sure what to push? This is it!"},
    {kSumMotionConfig, "Set object's motion configuration"},
    {kSumNeuralNet,
     "Change this to select a neural net to find blips for auto-tracking. Neural Nets are much slower than "
     "normal processing, so we can recommend this only if needed, for example when looking for specific "
     "feature types."},
    {kSumKeying, "Launch keying control panel: green, blue, whatever."},
    {kSumZoom, "Camera lens zoomed"},
    {kSumTripod, "Camera was mounted on a tripod"},
    {kSumCorners, "Locate corners in scene (slow). Use for man-made scenes with few spot features."},
    {kSumFineTune, "Automatically fine-tune trackers as part of auto-tracking"},
    {kSumHold, "Camera is temporarily holding position, as if on a tripod"},
    {kSumSettings, "Adjust settings for fine-tuning"},
    {kSumRunAutoTracker, "Run the automatic tracker"},
    {kSumClear, "Master solution reset: objects and trackers positions."},
    {kSumSolve, "Run the solver"},
    {kSumError, "Post-solving root-mean-square error, horizontal pixels"},
    {kSumAutoClean,
     "Run Track/Clean up trackers automatically during full AUTO track and solves. (Experts!) Set initially "
     "based on preference."},
    {kSumAutoPlace, "Run auto-place automatically during full AUTO track and solves. Set initially based on preference."},
    {kSumPlace,
     "Auto-place: automatically assign a coordinate system. With shift, only selected trackers can be on the "
     "ground plane."},
    {kSumCoords, "Click origin, axis, plane points to define coordinates."},
    {kSumLensWorkflow, "Run the post-lens-distortion workflow script"},
    {kSumSaveSequence, "Save the modified image sequence"},
    {0, nullptr},
};
const ToolTipTable gTipTable("summarypan", kTips);

// One answer of the stereo dialog: its button id, which is also the dialog's result, and the
// solver modes for the dominant and the other camera.
struct StereoChoice {
  int id;
  int dominantMode, otherMode;
};
const StereoChoice kStereoChoices[] = {{kStereoAutoIndirect, kModeAutomatic, kModeIndirectly},
                                       {kStereoStereo, kModeStereo, kModeStereo},
                                       {kStereoTripodIndirect, kModeTripod, kModeIndirectly}};

QilI* SceneOf(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

bool ValidObject(QilI* s, int row) { return row >= 0 && row < s->GetSafeCount(A_OBJ); }
// The stored row can lie outside the object table, so callers go through this and test for -1
// before they read a field.
int ActiveObject(QilI* s) { return ValidObject(s, s->activeObject.row) ? s->activeObject.row : -1; }
int RootCamera(QilI* s) {
  const int o = ActiveObject(s);
  return o < 0 ? -1 : RootCameraRow(s, o);
}
bool ValidShot(QilI* s, int shot) { return shot >= 0 && shot < s->GetSafeCount(A_SHOT); }

// Ends what the caller opened with Begin. A handler that gives up after Begin has to call Cancel
// instead, as OnTripod does.
void Finish(QilI* s, const char* undoName) {
  s->Accept(undoName);
  UpdateAllViews(s, 0);
}

int Checked(HWND panel, int id) { return static_cast<int>(SendDlgItemMessage(panel, id, BM_GETCHECK, 0, 0)); }
void Check(HWND panel, int id, int state) { SendDlgItemMessage(panel, id, BM_SETCHECK, state, 0); }

void Press(HWND panel, int id, bool pressed) {
  Butt* b = ButtOf(GetDlgItem(panel, id));
  // A button already in the wanted state is left alone, so refreshing the panel on each frame
  // doesn't repaint it needlessly.
  if (!b || (b->checked != 0) == pressed) return;
  b->checked = pressed ? 1 : 0;
  InvalidateRect(b->window, nullptr, TRUE);
}

// The soft-lock word of a camera at the current frame. A camera of -1, or a frame beyond the
// stored words, reads as 0, which means not holding.
int HoldWord(QilI* s, int camera) {
  if (camera < 0 || camera >= s->GetSafeCount(A_OBJ)) return 0;
  const int n = s->GetCount(A_OBJ, camera, ObjF::SoftLocks);
  const int f = s->currentFrame;
  return f >= 0 && f < n ? s->GetInt(A_OBJ, camera, ObjF::SoftLocks, f) : 0;
}

// The ids in the order of MotionConfigs(). OnMotionConfig and the refresh use a list position as
// an index into this vector, so the combo box has to be filled in the same order.
std::vector<uint32_t> MotionConfigIds() {
  std::vector<uint32_t> ids;
  for (const MotionConfig& c : MotionConfigs()) ids.push_back(c.id);
  return ids;
}

// ---- AUTO ----

// The auto-place answer: -1 cancelled, else 0 or 1 (asked only once).
int AutoPlaceAnswer(HWND panel) {
  int answer = PrefInt(kPrefAutoplace);  // -1 not asked yet, 1 yes, 0 no
  if (answer != -1) return answer != 0;
  const int reply = MessageBox(panel,
                               "Create a coordinate system automatically after full-automatic track and solve? "
                               "You can change this later via the preferences.",
                               "Full-automatic track and solve", MB_YESNOCANCEL | MB_ICONQUESTION);
  // Cancel leaves the preference at -1, so the next full run asks again. Only a Yes or No is
  // stored.
  if (reply != IDYES && reply != IDNO) return -1;
  answer = reply == IDYES;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(answer, kPrefAutoplace);
  TheWFPStore->Accept("Autoplace setting");
  return answer;
}

// The stereo choice of a stereo shot: 0 not stereo, -1 end the run.
int StereoChoiceFor(QilI* s, HWND panel, int shot) {
  if (s->GetInt(A_SHOT, shot, ShotF::StereoType) == 0) return 0;
  if (s->GetStereoLeft(shot) < 0 || s->GetStereoRight(shot) < 0) {
    MessageBox(panel,
               "Incomplete stereo shot setup. Use 'Shot/Edit Shot' to adjust the stereo setting(s), using "
               "'Shot/Add Shot' to add another if needed, so that there are only either non-stereo shots, or "
               "Left then a Right stereo pairs. ",
               "AUTO track and solve", MB_OK);
    return -1;
  }
  const int choice = static_cast<int>(
      DialogBoxParam(AppInstance, kStereoSolveModesDialog, s->mainWindow, StereoSolveModesProc, 0));
  // Cancelling the dialog gives 2, and a dialog that could not be opened gives 0 or less; both
  // become -1. The button ids, 2011 to 2013, pass through unchanged.
  return choice == 2 || choice <= 0 ? -1 : choice;
}

bool ShotHasImages(QilI* s, int shot) {
  Str name;
  s->GetString(&name, A_SHOT, shot, ShotF::Name);
  return !name.IsEmpty();
}

// Fine-tunes every object's trackers of the shot; false when the user
// stopped it.
bool FineTuneShot(QilI* s, int shot) {
  // Runs one worker job for each object of the shot, in turn. A result of 0 from a job ends the
  // loop, so the objects after it are not started.
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    if (s->GetInt(A_OBJ, o, ObjF::Shot) != shot) continue;
    WorkerJob job;
    job.scene = s;
    job.parent = s->mainWindow;
    job.title.Set("Fine-Tuning in Progress");
    job.thread = FineTuneWorker;
    job.object = o;
    if (RunWorkerProgress(&job) == 0) return false;
  }
  return true;
}

void PrepareHoldRegions(QilI* s, int shot) {
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    // Only an object that is its own host is prepared; objects that refer to another host are
    // passed over.
    if (s->GetInt(A_OBJ, o, ObjF::Shot) != shot || s->GetInt(A_OBJ, o, ObjF::Host) != o) continue;
    if (!(s->GetObjSoftAnyLock(ObjRef{o}) & kHoldBit)) continue;
    // Each prepared object gets an undo step of its own. RunAutoTrack therefore calls this after
    // its Mondo step has been accepted.
    s->Begin(QM_BEGIN_TAG);
    HoldTool tool;
    tool.Init(s);
    tool.Prepare(s->mainWindow, o, s->currentFrame);
    Finish(s, "Hold Prep Tool");
  }
}

// The solve of AUTO and Solve: a connected listener client runs it itself.
void Solve(QilI* s, HWND panel, int autoRun, int noteValue) {
  // Set before the client test, so the scene holds the same scope and target phase whether a
  // client or the dialog does the solving.
  s->solveRunScope = 2;
  s->solveTargetPhase = -1;
  // With a client connected, the note is all that happens here. Its value tells the two callers
  // apart in part: AUTO passes the scene's auto-place flag, the Solve button passes 0.
  if (CountActiveListenerClients() > 0) {
    UIEventNotes::Post(noteValue, panel, kNoteSolveForClient);
    return;
  }
  RunSolveDialog(s, autoRun, 0);
}

// ---- the other commands ----

void OnTripod(QilI* s, HWND panel) {
  const int o = ActiveObject(s);
  if (o < 0) return;
  const int mode = s->GetInt(A_OBJ, o, ObjF::SolverMode);
  s->Begin(QM_BEGIN_TAG);
  int next;
  if (Checked(panel, kSumTripod) == BST_CHECKED) {
    // Turning tripod on keeps refinement: mode 1 becomes 3, and any other mode becomes 2.
    next = mode == kModeRefine ? kModeRefineTripod : kModeTripod;
  } else {
    // If the user declines, the open step is cancelled and the refresh sets the check box again
    // from the unchanged solver mode.
    if (!ConfirmLeaveTripodMode(s)) {
      s->Cancel();
      SummaryPanelRefresh(s, panel, 0);
      return;
    }
    // The reverse mapping: 3 goes back to 1, while 2 and the modes above 3 go to automatic, 0.
    next = mode == kModeRefineTripod ? kModeRefine : kModeAutomatic;
  }
  s->SetInt(next, A_OBJ, o, ObjF::SolverMode);
  Finish(s, "Set solving mode");
}

void OnHold(QilI* s, int code) {
  const int camera = RootCamera(s);
  if (camera < 0) return;
  s->Begin(QM_BEGIN_TAG);
  // The exclusive or flips the hold bit and leaves the other bits of the word as they are: a word
  // of 3 becomes 259, and 259 becomes 3 again. Any other notification code removes the hold keys
  // at this frame instead.
  if (code == 0) s->SetObjSoftLockBits(ObjRef{camera}, s->currentFrame, HoldWord(s, camera) ^ kHoldBit, kHoldBit);
  else s->ClearObjSoftLockKeys(ObjRef{camera}, s->currentFrame, kHoldBit);
  Finish(s, "Camera holding at position");
}

void OnMotionConfig(QilI* s, HWND panel) {
  const int o = ActiveObject(s);
  const std::vector<uint32_t> ids = MotionConfigIds();
  const int sel = static_cast<int>(SendDlgItemMessage(panel, kSumMotionConfig, CB_GETCURSEL, 0, 0));
  // The list answers -1 when no row is selected. The upper check keeps the row inside the vector.
  if (o < 0 || sel < 0 || sel >= static_cast<int>(ids.size())) return;
  s->Begin(QM_BEGIN_TAG);
  // The id is written before the preset is applied, and both share one undo step, so a single undo
  // takes back the choice and its effects.
  s->SetInt(static_cast<int>(ids[sel]), A_OBJ, o, ObjF::AutoTrackConfig);
  ApplyAutoTrackPreset(s, o);
  Finish(s, "Object Motion Configuration");
}

void OnCoords(QilI* s, HWND panel) {
  // A reference, so advancing the step changes the scene's own pick mode, which the refresh shows
  // as well.
  int& step = s->camDrag.coordPickMode;
  // Steps run 0, 1, 2, 3, 4 and back to 0, matching the five captions that Init gives the button.
  // A different number of captions needs a different divisor.
  step = (step + 1) % 5;
  ShowCoordPickMode(s, GetDlgItem(panel, kSumCoords));
  if (step == 1) CoordPanelPickTracker(s, -1);
}

void OnLensWorkflow(QilI* s) {
  const int camera = RootCamera(s);
  // Without a camera the type counts as 0, which asks for the advanced workflow.
  const int type = camera >= 0 ? s->GetInt(A_OBJ, camera, ObjF::AdvLensType) : 0;
  RequestToolByNameOrSay(s, type == 1 ? "Lens Workflow" : "Advanced Lens Workflow");
}


// Writes one scene-wide setting as an undo step of its own, so it must not be called while another
// step is open.
void SetFlag(QilI* s, int field, int value, const char* undoName) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(value, A_SCENE, field);
  Finish(s, undoName);
}

void OnCorners(QilI* s) {
  const int shot = s->activeShot;
  if (!ValidShot(s, shot)) return;
  s->Begin(QM_BEGIN_TAG);
  // Flips the stored value instead of reading the control, so the scene decides the result and the
  // refresh after Finish shows it.
  s->SetInt(!s->GetInt(A_SHOT, shot, ShotF::DoCorners), A_SHOT, shot, ShotF::DoCorners);
  Finish(s, "Set do-corners mode");
  // The new value is read back from the shot and also kept as a preference. The preference store
  // has its own Begin and Accept, separate from the scene's undo step.
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(s->GetInt(A_SHOT, shot, ShotF::DoCorners), kPrefCorners);
  TheWFPStore->Accept("Corners when auto-tracking");
}

void Command(QilI* s, HWND panel, int id, int code) {
  switch (id) {
    case kSumAuto: RunAutoTrack(s, panel, true); break;
    case kSumRunAutoTracker: RunAutoTrack(s, panel, false); break;
    case kSumSolve:
      CompletionSoundTimer(0);
      Solve(s, panel, 0, 0);
      break;
    case kSumClear:
      s->Begin(QM_BEGIN_TAG);
      ResetSolution(s, 0);
      Finish(s, "Master solution reset");
      break;
    case kSumZoom: {
      const int camera = RootCamera(s);
      if (camera < 0) break;
      s->Begin(QM_BEGIN_TAG);
      // Checked stores 2 and unchecked stores 1, the same two values the refresh turns back into a
      // check mark. Other lens modes show there as undetermined.
      s->SetInt(Checked(panel, id) == BST_CHECKED ? 2 : 1, A_OBJ, camera, ObjF::LensMode);
      Finish(s, "Set lens mode");
      break;
    }
    case kSumTripod: OnTripod(s, panel); break;
    case kSumMotionConfig:
      // A combo box also reports events such as opening its list; only a changed selection may
      // start an undo step.
      if (code == CBN_SELCHANGE) OnMotionConfig(s, panel);
      break;
    case kSumNeuralNet:
      if (code != CBN_SELCHANGE) break;
      SetNeuralNetModel(s, panel);
      UpdateAllViews(s, 0);
      break;
    case kSumHold: OnHold(s, code); break;
    case kSumFineTune:
      SetFlag(s, ScnF::FtuneAutomatic, !s->GetInt(A_SCENE, ScnF::FtuneAutomatic), "Set fine-tune automode");
      break;
    case kSumSettings: ToggleFineTunePanel(s); break;
    case kSumCorners: OnCorners(s); break;
    case kSumAutoClean:
      // The auto-clean and auto-place boxes are read from the control, unlike fine-tune above,
      // which inverts the value in the scene.
      SetFlag(s, ScnF::AutoClean, Checked(panel, id) == BST_CHECKED, "Set auto-clean enable");
      break;
    case kSumAutoPlace:
      SetFlag(s, ScnF::AutoPlace, Checked(panel, id) == BST_CHECKED, "Set auto-autoplace enable");
      break;
    case kSumPlace: DoAction(s, kSumPlace, 0); break;
    case kSumCoords: OnCoords(s, panel); break;
    case kSumKeying: OpenGreenScreenDialog(s); break;
    case kSumLensWorkflow: OnLensWorkflow(s); break;
    case kSumSaveSequence: RunSaveSequence(s, s->activeShot, s->mainWindow, 0, 1); break;
    default: break;
  }
}

void Init(QilI* s, HWND panel) {
  // Stored first, because the panel procedure answers 0 to messages for as long as the window has
  // no scene. The lists are filled before the refresh below, which selects rows in them.
  SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(panel, kSummaryPanelTemplate);
  s->panelWindows[kSummaryPanelIndex] = panel;
  if (Butt* b = ButtOf(GetDlgItem(panel, kSumAuto))) b->big = 1;
  FillMotionConfigList(GetDlgItem(panel, kSumMotionConfig));
  if (Butt* b = ButtOf(GetDlgItem(panel, kSumCoords))) {
    b->toggles = 1;
    // The captions are in step order: caption 0 is shown when no picking is under way, and 1 to 4
    // belong to the steps OnCoords goes through.
    for (const char* caption : {"Coords", "Or", "LR", "FB", "Pl"}) Butt::AddTextChoice(b, caption);
    b->choice = 0;
  }
  if (Butt* b = ButtOf(GetDlgItem(panel, kSumHold))) b->toggles = 1;
  FillNeuralNetList(GetDlgItem(panel, kSumNeuralNet));
  gTips = CreateDialogToolTips(s, kTips, panel, 1);
  SummaryPanelRefresh(s, panel, 0);
  UIEventNotes::Post(kSummaryPanelTemplate, panel, kNoteOpened);
}

}  // namespace

void SetStereoSolvingModes(QilI* s, int shot, int choice) {
  const StereoChoice* c = nullptr;
  // An id that isn't in the table leaves the pointer null, and the function returns without
  // changing either camera.
  for (const StereoChoice& k : kStereoChoices)
    if (k.id == choice) c = &k;
  const int left = s->GetStereoLeft(shot), right = s->GetStereoRight(shot);
  if (!c || left < 0 || right < 0) return;
  const int leftCam = s->GetShotCamera(left), rightCam = s->GetShotCamera(right);
  if (leftCam < 0 || rightCam < 0) return;
  const int dominance = s->GetInt(A_SHOT, left, ShotF::Dominance);
  // For choice 2011 with a dominance of 1, the right camera gets mode 0 and the left one mode 6.
  // With a dominance of 0 they swap.
  const bool rightDominant = dominance == 1 || dominance == 3;
  // These writes open no undo step of their own, so the caller has to hold one open, as
  // RunAutoTrack does with its Mondo step.
  s->SetInt(c->dominantMode, A_OBJ, rightDominant ? rightCam : leftCam, ObjF::SolverMode);
  s->SetInt(c->otherMode, A_OBJ, rightDominant ? leftCam : rightCam, ObjF::SolverMode);
  for (int cam : {leftCam, rightCam}) s->SetInt(1, A_OBJ, cam, ObjF::NoFarConvert);
}

void RunAutoTrack(QilI* s, HWND panel, bool full) {
  int shot = s->activeShot;
  // Asked before anything is touched, so a cancelled question leaves the earlier blips and
  // trackers in place.
  if (full) {
    const int answer = AutoPlaceAnswer(panel);
    if (answer < 0) return;
    // Written only when the answer differs, which avoids an undo step that changes nothing.
    if (s->GetInt(A_SCENE, ScnF::AutoPlace) != answer) SetFlag(s, ScnF::AutoPlace, answer, "Update autoplace setting");
  }
  if (!ValidShot(s, shot)) return;
  const int stereo = StereoChoiceFor(s, panel, shot);
  if (stereo < 0) return;
  if (!ShotHasImages(s, shot)) {
    // A shot with an empty image name sends the user through the File New command. SendMessage
    // returns once that is handled, and the active shot is then read again because it may be a
    // different one. If it still has no images, the run ends.
    SendMessage(s->mainWindow, WM_COMMAND, MAKEWPARAM(kFileNewCommand, 1), 0);
    shot = s->activeShot;
    if (!ValidShot(s, shot) || !ShotHasImages(s, shot)) return;
  }
  CompletionSoundTimer(0);
  const HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Opens the step around all the tracking work. Each way out below has to reach a MondoAccept
  // first; the returns above happen before it opens.
  s->MondoBegin();
  // The earlier blips and automatic trackers go before the search starts, so the new results don't
  // mix with those of a previous run.
  s->NewNodeTab(A_BLIP, shot);
  DeleteAutoTrackers(s, shot);
  UpdateAllViews(s, 0);
  if (stereo > 0) SetStereoSolvingModes(s, shot, stereo);
  const int found = RunBlipThread(s, s->GetInt(A_SHOT, shot, ShotF::Start), s->GetInt(A_SHOT, shot, ShotF::Stop));
  if (s->GetInt(A_SCENE, ScnF::RotoChanges)) s->SetInt(0, A_SCENE, ScnF::RotoChanges);
  UpdateAllViews(s, 0);
  // Finding nothing still accepts the step, since the old results were already removed and one
  // undo must bring them back.
  if (!found) {
    s->MondoAccept("Find blips");
    SetCursor(before);
    CompletionSoundTimer(1);
    return;
  }
  // Peeling needs the finished blips, so it follows the search and runs for each object that
  // belongs to this shot.
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o)
    if (s->GetInt(A_OBJ, o, ObjF::Shot) == shot) RunPeel(s, o);
  // With automatic fine-tuning off, this is true without starting a job. It is false only when the
  // user stopped the tuning.
  const bool tuned = !s->GetInt(A_SCENE, ScnF::FtuneAutomatic) || FineTuneShot(s, shot);
  // Accepted even after a stopped fine-tune, so the peeled trackers stay. Only the hold regions
  // and the solve are then skipped.
  s->MondoAccept("Auto-Track");
  UpdateAllViews(s, 0);
  if (!tuned) {
    SetCursor(before);
    UpdateAllViews(s, 0);
    return;
  }
  PrepareHoldRegions(s, shot);
  // The earlier cursor returns before the solve, which may open a dialog of its own.
  SetCursor(before);
  if (full) {
    Solve(s, panel, 1, s->GetInt(A_SCENE, ScnF::AutoPlace));
    return;
  }
  // Reached only when the run ends without a solve, as a full run has returned above. A minimized
  // main window is brought back to show the result.
  if (IsIconic(s->mainWindow)) ShowWindow(s->mainWindow, SW_RESTORE);
  CompletionSoundTimer(1);
}

void SummaryPanelRefresh(QilI* s, HWND panel, int flags) {
  const int o = ActiveObject(s);
  const int camera = RootCamera(s);
  const int shot = ValidShot(s, s->activeShot) ? s->activeShot : -1;
  // Bit 0 skips all of this, leaving just the hold button for the cheap refresh on a frame change.
  if (!(flags & 1)) {
    Check(panel, kSumAutoClean, s->GetInt(A_SCENE, ScnF::AutoClean) != 0);
    Check(panel, kSumAutoPlace, s->GetInt(A_SCENE, ScnF::AutoPlace) != 0);
    const int mode = o >= 0 ? s->GetInt(A_OBJ, o, ObjF::SolverMode) : 0;
    // Modes 0 and 1 show unchecked, 2 and 3 checked. Higher ones, such as 6 and 8, show the third
    // state because they are neither.
    Check(panel, kSumTripod, mode <= kModeRefine ? BST_UNCHECKED : mode <= kModeRefineTripod ? BST_CHECKED : BST_INDETERMINATE);
    const int lens = camera >= 0 ? s->GetInt(A_OBJ, camera, ObjF::LensMode) : 1;
    Check(panel, kSumZoom, lens == 1 ? BST_UNCHECKED : lens == 2 ? BST_CHECKED : BST_INDETERMINATE);
    // An error of exactly 0 is taken to mean that the object has no solution, so the text then
    // says so instead of showing a number.
    const double error = o >= 0 ? s->GetDouble(A_OBJ, o, ObjF::RmsErr) : 0;
    Str text;
    if (error != 0) text.Printf("Error: %lg hpix", error);
    else text.Set("Not solved");
    SetDlgItemText(panel, kSumError, text.Text());
    // Stays -1 when there is no object or its id isn't among the configurations; selecting -1
    // clears the combo box.
    int config = -1;
    if (o >= 0) {
      const std::vector<uint32_t> ids = MotionConfigIds();
      const uint32_t id = static_cast<uint32_t>(s->GetInt(A_OBJ, o, ObjF::AutoTrackConfig));
      for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) config = static_cast<int>(i);
    }
    SendDlgItemMessage(panel, kSumMotionConfig, CB_SETCURSEL, config, 0);
    const int net = shot >= 0 ? NeuralNetPosition(s, shot) : 0;
    // The selection is set only when it differs, so the list isn't disturbed on each refresh.
    if (SendDlgItemMessage(panel, kSumNeuralNet, CB_GETCURSEL, 0, 0) != net)
      SendDlgItemMessage(panel, kSumNeuralNet, CB_SETCURSEL, net, 0);
    ShowCoordPickMode(s, GetDlgItem(panel, kSumCoords));
    Check(panel, kSumFineTune, s->GetInt(A_SCENE, ScnF::FtuneAutomatic) != 0);
    Check(panel, kSumCorners, shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::DoCorners) != 0);
    Press(panel, kSumKeying, shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::BgEnable) != 0);
  }
  Press(panel, kSumHold, (HoldWord(s, camera) & kHoldBit) != 0);
  // Holding can be changed only while the active object is its own host; otherwise the button is
  // disabled but still shows the root camera's state.
  EnableWindow(GetDlgItem(panel, kSumHold), o >= 0 && s->GetInt(A_OBJ, o, ObjF::Host) == o);
}

INT_PTR SummaryPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return TRUE;
  }
  QilI* s = SceneOf(hwnd);
  // Windows sends some messages before WM_INITDIALOG, when no scene is stored yet.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), hwnd, kNoteCommandStart);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), hwnd, kNoteCommandDone);
      NoteCommandContext(hwnd, msg, wParam, lParam);
      return TRUE;
    case WMU_PANELREFRESH:
      SummaryPanelRefresh(s, hwnd, static_cast<int>(wParam));
      return TRUE;
    case WM_DESTROY:
      UIEventNotes::Post(kSummaryPanelTemplate, hwnd, kNoteClosed);
      CarrierPanelDestroyed(s, kSummaryPanelIndex, hwnd, &gTips);
      // After this the test at the top answers any later message without using the scene.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      // Painting is kept away from the colour handler and left to the dialog's default handling.
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}

INT_PTR StereoSolveModesProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      AdjustDialogOnOpen(dialog, kStereoSolveModesDialog);
      UIEventNotes::Post(kStereoSolveModesDialog, dialog, kNoteOpened);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dialog, kNoteCommandStart);
      // A high word of 0 is a button click. The id itself becomes the dialog's result, which
      // StereoChoiceFor returns and SetStereoSolvingModes looks up in its table.
      if (HIWORD(wParam) == 0 && (id == kStereoAutoIndirect || id == kStereoStereo || id == kStereoTripodIndirect))
        EndDialog(dialog, id);
      else if (id == IDCANCEL)
        EndDialog(dialog, 2);
      UIEventNotes::Post(id, dialog, kNoteCommandDone);
      return TRUE;
    }
    case WM_CLOSE:
      // Closing the window gives the same 2 as Cancel, so StereoChoiceFor ends the run in both
      // cases.
      EndDialog(dialog, 2);
      return TRUE;
    case WM_DESTROY:
      UIEventNotes::Post(kStereoSolveModesDialog, dialog, kNoteClosed);
      return 0;
    default: {
      INT_PTR answer = 0;
      return HandlePrefColourMessage(dialog, msg, wParam, &answer) ? answer : 0;
    }
  }
}
