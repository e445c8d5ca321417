// The Shot menu's handlers.
#include "app/menushot.h"

#include <cstdio>
#include <cstring>

#include "app/appentry.h"
#include "core/analyticsfields.h"
#include "app/menu.h"
#include "app/menu_pvt.h"
#include "image/fetchspec.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "panels/ifledit.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "scene/dialogs/lensworkflowdlg.h"
#include "scene/dialogs/shotdlg.h"
#include "scene/shots/shotimages.h"
#include "scene/shots/shotopen.h"
#include "ui/panels/tbar.h"
#include "ui/viewrefresh.h"

namespace {

// The Shot menu's commands change the scene through named undo holds, then redraw the views and,
// where names may change, the title. When a dialog can still be refused, the holds sit inside a
// DlgStart that ends in DlgAccept or DlgCancel, so a refusal takes the earlier holds back as well.
// Work that belongs to other subsystems is reached through the optional hooks in gServices, which
// InstallShotMenuServices fills and the handlers test before calling. The table near the end binds
// the command ids to the handlers.
ShotMenuServices gServices;

constexpr char kLensGridCaption[] = "Quillmere Lens Grid Analysis";
// Three buttons, because No is an answer of its own in these questions while Cancel gives up the
// command.
constexpr UINT kQuestion = MB_YESNOCANCEL | MB_ICONQUESTION;

void Finish(QilI* s) {
  UpdateAllViews(s, 0);
  UpdateMainTitle(s);
}

int Ask(QilI* s, const char* text, const char* caption = "Quillmere") {
  return MessageBox(s->mainWindow, text, caption, kQuestion);
}

ObjRef Active(QilI* s) { return s->activeObject; }

// ---- shots ----

// A camera whose shot just got its images: its path and field of view
// from their keys, and active.
void TakeNewCamera(QilI* s, ObjRef cam) {
  // Path and field of view are derived before the camera becomes active, so what follows the
  // active object finds them ready. Call it only once the shot has its images.
  s->InterpolateObjPath(cam, 1, 0);
  s->InterpolateObjFOV(cam, 1, 0);
  SetActiveObject(s, &cam, 0);
}

bool FreshEmptyScene(QilI* s) {
  // Fresh means exactly one shot with no image name; a name that is not stored as a string counts
  // as none. Other edits are not looked at, so a scene with unsaved work can still pass.
  if (s->GetSafeCount(A_SHOT) != 1) return false;
  Str image;
  if (s->GetSafeType(A_SHOT, 0, ShotF::Name) == DT_STR) s->GetString(&image, A_SHOT, 0, ShotF::Name);
  return image.IsEmpty();
}

void AddShot(QilI* s, int) {
  StopPlayback(s);
  // The scene's single shot has no images yet, so adding a second would leave an empty one behind.
  // The File menu's New command is sent instead.
  if (FreshEmptyScene(s)) {
    if (TheMenuServices().sendToMain) TheMenuServices().sendToMain(s, WM_COMMAND, IDM_FILE_NEW);
    return;
  }
  MenuEvent("AddAdditionalShot");
  // Encloses both holds and the image dialog between them, so that they become one "Add Shot" step
  // or vanish together.
  s->DlgStart(QM_DLGSTART_TAG);
  s->Begin(QM_BEGIN_TAG);
  const ObjRef cam = s->NewCamera();
  s->SyncCache();
  s->Accept("New Camera");
  // NewCamera returns only the object; the shot that came with it is read back from the object's
  // Shot field.
  const int shot = s->GetInt(A_OBJ, cam.row, ObjF::Shot);
  Str path;
  if (!OpenShot(s, shot, s->mainWindow, &path, 0)) {
    s->DlgCancel(QM_DLGCANCEL_TAG);  // also takes "New Camera" back
    return Finish(s);
  }
  s->Begin(QM_BEGIN_TAG);
  TakeNewCamera(s, cam);
  int partner = -1;
  // Runs inside the fixup hold, so a stereo partner that is added belongs to the same undo step as
  // the first shot.
  AddStereoPartnerShot(s, s->mainWindow, shot, &partner, nullptr);
  s->Accept("post-shot fixup");
  ComputeTimeBarScale(s);
  s->DlgAccept("Add Shot", QM_DLGACCEPT_TAG);
  Finish(s);
}

// The paths and fields of view of the objects on a shot, from their keys.
void RederiveShotObjects(QilI* s, int shot) {
  // Objects that ride on the shot share its frames, so they are all refreshed, but only cameras
  // have a field of view to derive. Both callers have a hold open around this.
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    if (s->GetInt(A_OBJ, o, ObjF::Shot) != shot) continue;
    const ObjRef obj{o};
    s->InterpolateObjPath(obj, 1, 0);
    if (s->IsCamera(obj)) s->InterpolateObjFOV(obj, 1, 0);
  }
}

// The end of Edit Shot and Change Shot Images, confirmed or not: the frame
// set again and the active object's cached shot (its name, range) read
// again, so the title, once updated, names the images the shot now has.
void AfterShotEdit(QilI* s, bool accepted) {
  SetCurrentFrame(s, s->currentFrame);
  SyncActiveObject(s);
  if (accepted) UpdateMainTitle(s);
  UpdateAllViews(s, 0);
}

void EditShotCommand(QilI* s, int) {
  StopPlayback(s);
  s->DlgStart(QM_DLGSTART_TAG);
  // The dialog edits the scene directly inside the DlgStart, which is why a refusal needs
  // DlgCancel and not just a return.
  const bool accepted = EditShot(s, s->activeShot, s->mainWindow, 0, 0);
  if (accepted) {
    s->Begin(QM_BEGIN_TAG);
    // The images may now have another length or shape, so values derived from keys are computed
    // again before the step is closed.
    RederiveShotObjects(s, s->activeShot);
    s->Accept("wrapup");
    s->DlgAccept("Edit Shot", QM_DLGACCEPT_TAG);
    ComputeTimeBarScale(s);
  } else {
    s->DlgCancel(QM_DLGCANCEL_TAG);
  }
  AfterShotEdit(s, accepted);
}

// "Re-distort CGI": the output takes the size of the current images (1920 x
// 1080 without a reader, 0 x 0 without images) and the apply mode; the roto
// splines follow the image aspect that gives.
void ApplyModeForCgi(QilI* s, int shot) {
  // Must be read before the output size changes: RescaleShotSplines at the end needs the old
  // aspect to work out how far the splines move.
  const double aspectBefore = s->GetShotAspect(shot);
  int w = 0, h = 0;
  if (ShotImages* images = s->GetShotImages(shot)) {
    if (images->reader) images->GetSize(&w, &h);
    else w = 1920, h = 1080;
  }
  s->SetInt(w, A_SHOT, shot, ShotF::OutHRes);
  s->SetInt(h, A_SHOT, shot, ShotF::OutVRes);
  s->SetDouble(s->GetDouble(A_SHOT, shot, ShotF::PaddedAspect), A_SHOT, shot, ShotF::OutAspect);
  // The bit is added with OR so that the mode's other bits survive.
  s->SetInt(s->GetInt(A_SHOT, shot, ShotF::StabilizeMode) | 0x80, A_SHOT, shot, ShotF::StabilizeMode);
  // GetShotAspect is asked again here, after the new size and output aspect are in place, so the
  // reference is the new aspect and not aspectBefore.
  s->SetDouble(s->GetShotAspect(shot), A_SHOT, shot, ShotF::ReferenceAspect);
  // Only mode 2 is changed, to 3; every other VR mode is left as it is.
  if (s->GetInt(A_SHOT, shot, ShotF::VrMode) == 2) s->SetInt(3, A_SHOT, shot, ShotF::VrMode);
  s->SetInt(1, A_SHOT, shot, ShotF::Apply);
  s->SyncAspects(shot, 0);
  s->RescaleShotSplines(shot, aspectBefore);
}

void ChangeShotImages(QilI* s, int) {
  StopPlayback(s);
  const INT_PTR choice = DialogBoxParam(AppInstance, kLensWorkflowDialog, s->mainWindow, LensWorkflowDlgProc,
                                        reinterpret_cast<LPARAM>(s));
  // DialogBoxParam gives 0 or -1 when the dialog cannot run, so those end the command like a
  // cancel. Nothing has been opened yet and nothing needs taking back.
  if (choice <= 0 || choice == kWorkflowCancel) return;
  const int shot = s->activeShot;
  AnalyticsFields mode;
  s->DlgStart(QM_DLGSTART_TAG);
  // The adjustment is made before the image dialog, in a hold of its own, so the dialog already
  // works with the chosen setup.
  s->Begin(QM_BEGIN_TAG);
  if (choice == kWorkflowSaved) {
    s->ResetShotPreprocessor(shot);
    s->InitShotStabilizer(shot, false);
    mode.AddText("Mode", "Replace");
  } else if (choice == kWorkflowCgi) {
    ApplyModeForCgi(s, shot);
    mode.AddText("Mode", "Apply");
  } else {
    mode.AddText("Mode", "None");
  }
  s->Accept("Shot setup adjustment");
  const bool accepted = EditShot(s, shot, s->mainWindow, 1, 0);
  if (accepted) {
    // The record is sent only after the user has accepted, so a cancelled change leaves none.
    MenuRecord("ChangeImages", mode);
    s->Begin(QM_BEGIN_TAG);
    RederiveShotObjects(s, shot);
    s->Accept("post-edit wraps");
    ComputeTimeBarScale(s);
    s->DlgAccept("Change Shot Images", QM_DLGACCEPT_TAG);
  } else {
    s->DlgCancel(QM_DLGCANCEL_TAG);  // the adjustment goes with it
  }
  AfterShotEdit(s, accepted);
}

// ---- objects ----

void NewMovingObject(QilI* s, ObjRef camera, const char* name, ObjRef* out) {
  *out = s->NewObject(0);
  // The new object gets the camera as its host and the same shot as the camera, so both refer to
  // the same images. The caller must have a hold open. A null name keeps the one NewObject gave.
  s->SetInt(camera.row, A_OBJ, out->row, ObjF::Host);
  s->SetInt(s->GetInt(A_OBJ, camera.row, ObjF::Shot), A_OBJ, out->row, ObjF::Shot);
  ApplyAutoTrackPreset(s, out->row);
  if (name) s->SetObjName(*out, name);
}

void AddStereoObjects(QilI* s, ObjRef camera) {
  MenuEvent("AddStereoMovingObject");
  Str number;
  // The number is fetched before either object exists, and both names share it: if the highest in
  // use is 2, the pair becomes LObject03 and RObject03.
  NextStereoObjectNumber(s, &number);
  const ObjRef left = s->GetStereoLeftObj(camera), right = s->GetStereoRightObj(camera);
  Str leftName("LObject"), rightName("RObject");
  leftName.Append(number.Text());
  rightName.Append(number.Text());
  s->Begin(QM_BEGIN_TAG);
  ObjRef l, r;
  NewMovingObject(s, left, leftName.Text(), &l);
  NewMovingObject(s, right, rightName.Text(), &r);
  // The link is stored in both directions, so that either object can find its partner.
  s->SetInt(r.row, A_OBJ, l.row, ObjF::StereoPartner);
  s->SetInt(l.row, A_OBJ, r.row, ObjF::StereoPartner);
  s->SetInt(kStereoObjectKind, A_OBJ, l.row, ObjF::SolverMode);
  s->SetInt(kStereoObjectKind, A_OBJ, r.row, ObjF::SolverMode);
  // The object made active belongs to the eye the user was working in, so the view does not jump
  // to the other camera.
  const ObjRef made = camera.row == right.row ? r : l;
  SetActiveObject(s, &made, 0);
  s->Accept("Add Stereo Object");
}

void AddObject(QilI* s, int) {
  StopPlayback(s);
  // The active object may itself be a moving object; its camera decides the host and whether the
  // shot is stereo.
  const ObjRef camera = s->GetObjCamera(Active(s));
  if (s->GetStereoPartnerObj(camera).Ok()) {
    const int answer = Ask(s, "Create a Stereo Moving Object?");
    if (answer == IDCANCEL) return;
    // No goes on to the plain object below. Cancel has already left, before any hold was opened.
    if (answer == IDYES) {
      AddStereoObjects(s, camera);
      return Finish(s);
    }
  }
  MenuEvent("AddMovingObject");
  s->Begin(QM_BEGIN_TAG);
  ObjRef o;
  NewMovingObject(s, camera, nullptr, &o);
  SetActiveObject(s, &o, 0);
  s->Accept("Add Object");
  Finish(s);
}

void RemoveObject(QilI* s, int) {
  MenuEvent("RemoveMovingObject");
  ObjRef previous = Active(s);
  s->Begin(QM_BEGIN_TAG);
  const ObjRef first{0};
  // Row 0 is made active before the delete, so the active object does not refer to a row that is
  // going away. The object to delete was copied into `previous` beforehand.
  SetActiveObject(s, &first, 0);
  // The last camera is refused (with its own message) and nothing goes.
  const int before = s->GetSafeCount(A_OBJ);
  DeleteSceneObject(s, &previous);
  // The object count shows whether the delete was refused. If it did not fall, Cancel also takes
  // back the change of active object made above.
  if (s->GetSafeCount(A_OBJ) < before) s->Accept("Delete Object");
  else s->Cancel();
  Finish(s);
}

// ---- stereo ----

void OtherEye(QilI* s, int) {
  const ObjRef active = Active(s);
  if (s->GetStereoPartnerObj(active).Ok()) {
    // Changing the active object can move the playback start, so it is kept here and put back
    // after the switch, letting the user compare both eyes over the same range.
    const int playStart = s->playStart;
    const ObjRef left = s->GetStereoLeftObj(active);
    // If the left eye is active the target is the right one, and otherwise the left.
    const ObjRef target = left.row == active.row ? s->GetStereoRightObj(active) : left;
    s->Continue("Change active object");
    Tab<int> selected;
    // The selection is copied before the switch and applied again afterwards, so the same trackers
    // stay selected when the eyes change.
    s->GetSelectedList(&selected, 0);
    SetActiveObject(s, &target, 0);
    for (int i = 0; i < selected.Count(); ++i) s->SetSelected(selected[i], 1);
    s->Accept("Change active object");
    s->playStart = playStart;
    UpdateMainTitle(s);
  }
  UpdateAllViews(s, 0);
}

void StereoGeometry(QilI* s, int) {
  UsageEvent("LaunchStereoLock");
  if (gServices.toggleStereoGeometry) gServices.toggleStereoGeometry(s);
}

// ---- image sources ----

void SetPref(int id, int value, const char* label) {
  // Without a preference store the choice lasts only for this run, since the callers set the live
  // flag themselves.
  if (!TheWFPrefs) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept(label);
}

void Read1f(QilI*, int) {
  // The stored preference is flipped when there is one, and the live flag otherwise. Both then
  // receive the same value, so they agree even if they differed before.
  const int on = TheWFPrefs ? !PrefInt(kPrefRead1f) : !TheFramePrefs.read1f.load();
  TheFramePrefs.read1f = on;
  SetPref(kPrefRead1f, on, "Read 1f at a time");
}

void RawCaching(QilI* s, int) {
  const int on = !TheFramePrefs.rawcache.load();
  TheFramePrefs.rawcache = on;
  // Cached frames were read under the old setting, so they are dropped, and only after the flag
  // has changed, so that new reads use the new one.
  s->InvalidateShotFrames(s->activeShot, 1);
  SetPref(kPrefRawCache, on, "Raw caching");
  UpdateAllViews(s, 0);
}

void Prefetch(QilI* s, int) {
  const bool wasOn = (s->viewFlags & kViewPrefetch) != 0;
  s->viewFlags ^= kViewPrefetch;
  // wasOn is read before the flip. Only switching prefetch off empties the shot's cache; switching
  // it on leaves the cached frames in place.
  if (wasOn) s->FlushShotCache(s->activeShot);
  UpdateAllViews(s, 0);
}

void FlushShot(QilI* s, int) {
  FlushShotImages(s, s->activeShot);
  UpdateAllViews(s, 0);
}

void AddSeparateAlpha(QilI* s, int) {
  MenuEvent("AddSeparateAlpha");
  if (gServices.addAlphaSequence) gServices.addAlphaSequence(s, s->activeShot);
}
// The flag chooses between the two kinds of event, and the event is sent even if no tool runner is
// installed. The tool is found by its name, so the strings passed below must match the tools'
// names.
void RunTool(QilI* s, const char* event, bool menuEvent, const char* tool) {
  if (menuEvent) MenuEvent(event);
  else UsageEvent(event);
  if (gServices.runTool) gServices.runTool(s, tool);
}
void AddRenderCamera(QilI* s, int) { RunTool(s, "AddRenderCam", true, "Add Render Camera script"); }
void LensMaster(QilI* s, int) { RunTool(s, "LensMasterCalibration", false, "Lens Master Calibration"); }
void RectifyGrid(QilI* s, int) { RunTool(s, "RectifyGrid", false, "Rectify Lens Grid script"); }
void SaveSequence(QilI* s, int) {
  MenuEvent("SaveSequence");
  if (gServices.saveSequence) gServices.saveSequence(s, s->activeShot);
}
void DuzeRuzur(QilI* s, int) {
  UsageEvent("OpenDuzeruzur");
  if (gServices.openDuzeRuzur) gServices.openDuzeRuzur(s);
}
void EditSurvey(QilI* s, int) {
  EditShotImageList(s, s->activeShot);
  UpdateAllViews(s, 0);
}

bool SaveListDialog(QilI* s, Str* out) {
  // An installed chooser replaces the file dialog completely, including its result for a cancel.
  if (gServices.chooseSurveyList) return gServices.chooseSurveyList(s, out);
  char file[4096] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = s->mainWindow;
  // Name and pattern are separated by a null, and the list must end in two: one is written here
  // and the other is the literal's own terminator.
  ofn.lpstrFilter = "IFL Files\0*.ifl\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "IFL File name for survey shot";
  if (!GetSaveFileName(&ofn)) return false;
  out->Set(file);
  return true;
}

void MakeSurveyCamera(QilI* s, ObjRef cam) {
  // The shot is reached through the camera's Shot field, so the camera must already have one. Both
  // callers do this before OpenShot, so the images open on a shot already marked as a survey.
  s->SetInt(1, A_SHOT, s->GetInt(A_OBJ, cam.row, ObjF::Shot), ShotF::IsSurvey);
  s->SetInt(2, A_OBJ, cam.row, ObjF::LensMode);
}

void SurveyIntoScene(QilI* s, Str* list) {
  s->DlgStart(QM_DLGSTART_TAG);
  s->Begin(QM_BEGIN_TAG);
  const ObjRef cam = s->NewCamera();
  MakeSurveyCamera(s, cam);
  s->SyncCache();
  s->Accept("New Camera");
  // The list is already chosen, so its path goes in filled, whereas AddShot passes an empty one.
  if (!OpenShot(s, s->GetInt(A_OBJ, cam.row, ObjF::Shot), s->mainWindow, list, 0)) {
    s->DlgCancel(QM_DLGCANCEL_TAG);
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  TakeNewCamera(s, cam);
  s->Accept("post-shot fixup");
  ComputeTimeBarScale(s);
  s->DlgAccept("Add Shot", QM_DLGACCEPT_TAG);
}

// A new scene whose one shot is the survey list; unlike New, floating
// windows stay open and no preference script runs.
void SurveyAsNewScene(QilI* s, Str* list) {
  s->fileName.Empty();
  s->ResetCache();
  ObjRef cam;
  NewScene(&cam, s);
  // The depth is raised for the whole setup and lowered once below, where the success and failure
  // branches meet. An early return added in between would leave it raised.
  s->mondoDepth++;
  MakeSurveyCamera(s, cam);
  s->SetInt(0, A_SHOT, 0, ShotF::EnableRolling);
  s->DlgStart(QM_DLGSTART_TAG);
  if (OpenShot(s, 0, s->mainWindow, list, 0)) {
    s->DlgAccept("open shot", QM_DLGACCEPT_TAG);
    TakeNewCamera(s, cam);
  } else {
    s->DlgCancel(QM_DLGCANCEL_TAG);
    // A refused open would leave a survey camera without images, so the scene is started over and
    // its ordinary camera made active.
    NewScene(&cam, s);
    SetActiveObject(s, &cam, 0);
  }
  s->mondoDepth--;
  s->fileName.Empty();
  RestoreSceneViewState(s, 0);
  // Comes last, once the new scene is complete, so the save clocks start from its finished state.
  SetSaveClocks(s, true);
}

void AddSurveyShot(QilI* s, int) {
  StopPlayback(s);
  const bool fresh = FreshEmptyScene(s);
  // Only a fresh scene is replaced by the survey, so only then is the user asked to save.
  // Otherwise the shot is added to the open scene and nothing is lost.
  if (fresh && !AskSaveScene(s)) return;
  Str list;
  if (!SaveListDialog(s, &list)) return;
  MenuEvent("AddSurveyShot");
  // The list starts empty; a list chosen to be replaced stays until the
  // empty one is whole.
  if (!SaveFileReplacing(list.Text(), "", 0, nullptr)) {
    MessageBox(s->mainWindow, "Could not create the image list file.", "Quillmere", MB_OK | MB_ICONWARNING);
    return;
  }
  // Giving up in the list editor ends the command before the scene has been touched.
  if (!EditIFL(s, -1, list.Text())) return;
  if (fresh) SurveyAsNewScene(s, &list);
  else SurveyIntoScene(s, &list);
  Finish(s);
}
void ImagePreprocessor(QilI* s, int) {
  StopPlayback(s);
  MenuEvent("ImagePreprocessor");
  // The views are redrawn afterwards whether or not a hook is installed, as the preprocessor may
  // change how the images look.
  if (gServices.openImagePreprocessor) gServices.openImagePreprocessor(s, s->activeShot);
  UpdateAllViews(s, 0);
}
void PrepSetManager(QilI* s, int) {
  StopPlayback(s);
  MenuEvent("ImagePresetManager");
  if (gServices.openPrepSetManager) gServices.openPrepSetManager(s);
}

// ---- lens grid ----

void GridTrackers(QilI* s, int) {
  // Cancel leaves before the record and the hold, so it has no effect at all.
  const int answer = MessageBox(s->mainWindow, "Is this a checkerboard(YES) or a grid of dots(NO)?",
                                kLensGridCaption, kQuestion);
  if (answer == IDCANCEL) return;
  AnalyticsFields pattern;
  pattern.AddText("Pattern", answer == IDYES ? "checker" : "dots");
  MenuRecord("GridTrack", pattern);
  s->Begin(QM_BEGIN_TAG);
  if (gServices.createLensGridTrackers)
    gServices.createLensGridTrackers(s, s->activeObject.row, s->currentFrame, answer == IDYES);
  s->Accept("Create lens grid trackers");
  if (gServices.showPanelRoom) gServices.showPanelRoom(s, 0);
  // Switches the trackers on in the views, so that the new ones are seen even if they were hidden.
  s->viewFlags |= kViewTrackers;
  UpdateAllViews(s, 0);
}

// The base name (no folder, no extension) of the scene file, or of the
// active shot's images for an untitled scene.
void LensPresetName(QilI* s, Str* out) {
  Str path(s->fileName);
  if (path.IsEmpty() && s->GetSafeType(A_SHOT, s->activeShot, ShotF::Name) == DT_STR)
    s->GetString(&path, A_SHOT, s->activeShot, ShotF::Name);
  const char* text = path.Text();
  // The slash is looked for first, so a dot in a folder name is not taken for the extension.
  // "/jobs/a.b/grid.v2.ifl" gives "grid.v2", and a name without a dot is kept whole.
  const char* slash = std::strrchr(text, '/');
  const char* base = slash ? slash + 1 : text;
  const char* dot = std::strrchr(base, '.');
  std::string name(base, dot ? static_cast<size_t>(dot - base) : std::strlen(base));
  out->Set(name.c_str());
}

void ProcessLensGrid(QilI* s, int) {
  const ObjRef camera = s->GetObjCamera(Active(s));
  const int frame = s->currentFrame;
  // All the questions come before the hold is opened, so Cancel at any of them simply returns.
  int answer = Ask(s,
                   "Do you want to use the two-pass workflow to deliver distorted full-resolution plates as a final "
                   "product? If not, the simpler one-pass workflow will deliver watchable, but somewhat zoomed, "
                   "plates now.",
                   kLensGridCaption);
  if (answer == IDCANCEL) return;
  const int workflow = answer == IDYES ? 2 : 1;
  answer = Ask(s,
               "Do you want to use higher-order fitting, which provides more accuracy for wider-angle lenses, even "
               "though  it will require a lens preset to store it?",
               kLensGridCaption);
  if (answer == IDCANCEL) return;
  const int higher = answer == IDYES;
  answer = Ask(s,
               "Calculate center of the lens? Usually Yes. Answer No ONLY if there is very little distortion, or if "
               "it is primarily pincushion distortion.",
               kLensGridCaption);
  if (answer == IDCANCEL) return;
  // The question asks whether to calculate the center, but the value says whether it is fixed, so
  // No gives 1.
  const int fixedCenter = answer == IDNO;
  Str preset;
  if (higher) {
    Str name;
    LensPresetName(s, &name);
    // Higher-order results need a preset to hold them, so no chooser or no choice ends the
    // command. For the lower order `preset` stays empty.
    if (!gServices.chooseLensPreset || !gServices.chooseLensPreset(s, name.Text(), &preset)) return;
  }
  AnalyticsFields fields;
  fields.AddText("Workflow", workflow == 2 ? "2" : "1");
  // Reported as 4 for higher-order fitting and 3 for the simpler one.
  fields.AddText("Order", higher ? "4" : "3");
  fields.AddText("CalcCenter", fixedCenter ? "no" : "yes");
  if (higher) {
    const char* dot = std::strrchr(preset.Text(), '.');
    fields.AddText("PresetType", dot ? dot + 1 : "");
  }
  MenuRecord("LensGrid", fields);
  s->Begin(QM_BEGIN_TAG);
  // The shot's frames are checked again on undo and redo; armed only once
  // the analysis succeeded, so a cancelled hold does not revalidate.
  UndoValidateShot* first = nullptr;
  // Inside a larger operation, where the depth is above 0, no validation records are made. `first`
  // then stays null and is tested again below.
  if (s->mondoDepth == 0) {
    first = new UndoValidateShot(s, s->activeShot, 0, 0, 0);
    s->Put(first);
  }
  const LensGridResult r = gServices.analyzeLensGrid
                               ? gServices.analyzeLensGrid(s, camera.row, workflow, higher, fixedCenter, preset.Text())
                               : LensGridResult{};
  // A failed analysis takes back everything in the hold, including the record put above, so
  // `first` is not used after this.
  if (!r.ok) {
    s->Cancel();
    return;
  }
  if (first) {
    first->Arm();
    // The second record follows the analysis changes as the first comes before them, so the pair
    // encloses them for both undo and redo.
    s->Put(new UndoValidateShot(s, s->activeShot, 1, 1, 0));
  }
  // Frames cached before the analysis no longer fit the new lens data and have to be made again.
  s->InvalidateShotFrames(s->activeShot, 1);
  s->Accept("Process Lens Grid");
  // Returns to the frame the user was on, which was noted before the analysis could move it.
  SetCurrentFrame(s, frame);
  if (gServices.showPanelRoom) gServices.showPanelRoom(s, 3);
  UpdateAllViews(s, 0);
  Str report;
  report.Printf("Remaining prediction error %.3lf hpix, lens center in source at U: %.3lg, V: %.3lg, image %dx%d",
                r.error, r.u, r.v, r.width, r.height);
  // The grid's results stand without their preset: said beside them.
  if (!r.presetError.empty())
    report.AppendPrintf("\n\nThe lens preset was not written: %s", r.presetError.c_str());
  MessageBox(s->mainWindow, report.Text(), kLensGridCaption,
             MB_OK | (r.presetError.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void DistortionMaps(QilI* s, int) {
  UsageEvent("WriteDistortionMaps");
  if (gServices.writeDistortionMaps) gServices.writeDistortionMaps(s);
}
void UndistortionSequence(QilI* s, int) {
  UsageEvent("WriteUndistortionSeq");
  // The last argument gives the direction: 0 removes the distortion, and 1 in the next handler
  // puts it back.
  if (gServices.writeDistortionSequence) gServices.writeDistortionSequence(s, 0);
}
void RedistortionSequence(QilI* s, int) {
  UsageEvent("WriteRedistortionSeq");
  if (gServices.writeDistortionSequence) gServices.writeDistortionSequence(s, 1);
}

}  // namespace

// The zero row ends the table and must stay last.
const MenuHandlerRow kShotMenuHandlers[] = {
    {IDM_SHOT_ADDSHOT, AddShot},
    {IDM_SHOT_EDIT, EditShotCommand},
    {IDM_SHOT_CHGIMG, ChangeShotImages},
    {IDM_SHOT_ADDOBJ, AddObject},
    {IDM_SHOT_REMOBJ, RemoveObject},
    {IDM_STEREO_OTHEREYE, OtherEye},
    {IDM_STEREO_SETTINGS, StereoGeometry},
    {IDM_SHOT_READ1F, Read1f},
    {IDM_SHOT_RAWCACHE, RawCaching},
    {IDM_SHOT_ENAPREFETCH, Prefetch},
    {IDM_SHOT_FLUSH, FlushShot},
    {IDM_SHOT_ADDSEPALPHA, AddSeparateAlpha},
    {IDM_SHOT_ADDRENDER, AddRenderCamera},
    {IDM_SHOT_SAVESEQ, SaveSequence},
    {IDM_SHOT_DUZERUZUR, DuzeRuzur},
    {IDM_SHOT_EDITSURVEY, EditSurvey},
    {IDM_FILE_ADDSURVEY, AddSurveyShot},
    {IDM_SHOT_IMGPREP, ImagePreprocessor},
    {IDM_SHOT_PREPSETMGR, PrepSetManager},
    {IDM_SHOT_GRIDTRACK, GridTrackers},
    {IDM_SHOT_LENSMASTER, LensMaster},
    {IDM_SHOT_RECTIFYGRID, RectifyGrid},
    {IDM_SHOT_LENSGRID, ProcessLensGrid},
    {IDM_SHOT_WRDISUVMAP, DistortionMaps},
    {IDM_SHOT_WRUNDISEQ, UndistortionSequence},
    {IDM_SHOT_WRREDISEQ, RedistortionSequence},
    {0, nullptr},
};

// One above the highest number on either side, so gaps are not filled: LObject02 and RObject07
// give "08", and no such names give "01". Two digits are the minimum, so 99 is followed by "100".
void NextStereoObjectNumber(QilI* s, Str* out) {
  int highest = 0;
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    if (s->GetSafeType(A_OBJ, o, ObjF::Name) != DT_STR) continue;
    Str name;
    s->GetString(&name, A_OBJ, o, ObjF::Name);
    int n = 0;
    // Only the start of the name has to match, so "LObject5b" counts as 5, while "LObject" without
    // digits is passed over.
    if (std::sscanf(name.Text(), "LObject%d", &n) == 1 || std::sscanf(name.Text(), "RObject%d", &n) == 1)
      if (n > highest) highest = n;
  }
  out->Printf("%02d", highest + 1);
}

// The whole set is copied and replaces the earlier one, so a hook left empty in the new set is
// switched off, not kept.
void InstallShotMenuServices(const ShotMenuServices& services) { gServices = services; }
const ShotMenuServices& TheShotMenuServices() { return gServices; }
