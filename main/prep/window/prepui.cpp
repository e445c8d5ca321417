// The preprocessor window's object, its opening and closing inside one undo
// dialog unit, the check lines it loads and writes back, and its undo
// records.
#include "prep/window/prepui.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "mesh/data/gmcache.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prep/window/checklines.h"
#include "prep/warpmap.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/analytics.h"
#include "ui/viewrefresh.h"

// Opens the preprocessor as a modal dialog and wraps its edits in one dialog unit, from DlgStart
// to DlgAccept or DlgCancel. OpenPreprocessor puts a validate record first, builds the PrepUI and
// its warp map, maps the camera's check lines to the source image and then runs the dialog. Result
// 1 goes through Accepted, which stores the changed lines, rescales splines if the aspect changed
// and closes with a second validate record. The warp must exist before lines are loaded or stored,
// because both directions map through it. CurrentPrepUI and TheCheckLines are shared state that
// the undo records and the overlay code also read.
PrepUI* CurrentPrepUI = nullptr;
HWND PrepControlsWindow = nullptr;

namespace {

constexpr double kCheckLineMoved = 5e-6;
// Every stage, output to source; and back.
constexpr int kCheckToSource = MAP_TO_SOURCE | MAP_PROJECTIVE | MAP_LENS | MAP_PADDING;
constexpr int kCheckToOutput = MAP_PROJECTIVE | MAP_LENS | MAP_PADDING;

// Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int RoundFrame(double v) { return static_cast<int>(std::nearbyint(v)); }

// Whether the frame of this interlace mode is the second field.
int FieldFlag(int interlace, int frame) {
  // Frame 7 gives 1 in mode 1 and 0 in mode 2; frame 8 gives the reverse. Mode 4 answers 1
  // whatever the frame, and other modes 0.
  switch (interlace) {
    case 1: return frame & 1;
    case 2: return (frame & 1) == 0;
    case 4: return 1;
    default: return 0;
  }
}

bool ValidShot(QilI* scene, int shot) { return shot >= 0 && shot < scene->GetCount(A_SHOT); }

// Null for a row outside the image table as well as for an empty entry, so callers test the
// result.
Fetcher* FetcherOfShot(QilI* scene, int shot) {
  ShotImages* images = shot >= 0 && shot < scene->shotImages.Count() ? scene->shotImages[shot] : nullptr;
  return images ? images->GetFetcher() : nullptr;
}

// The shot's source size: the reader's, 1920 x 1080 without one, 0 x 0 for
// a row that is not a shot.
void SourceSize(QilI* scene, int shot, int* width, int* height) {
  *width = *height = 0;
  if (ValidShot(scene, shot)) scene->GetShotReaderSize(shot, width, height);
}

}  // namespace

// The caller owns the map and deletes it. The result is not null even for a bad row: that map is
// merely constructed, without Setup.
WarpMap* NewPrepShotWarp(QilI* scene, int shot, int frame, int flags) {
  int width, height;
  SourceSize(scene, shot, &width, &height);
  WarpMap* map = new WarpMap;
  if (!ValidShot(scene, shot)) return map;
  FetchSpec spec;
  FetchSpec::Build(&spec, scene, shot, frame, FULL_STAGE);
  map->Setup(spec, FieldFlag(scene->GetInt(A_SHOT, shot, ShotF::Interlace), frame), width, height, flags);
  return map;
}

namespace {

Point CheckPoint(QilI* scene, int camera, int i) {
  Point p{0, 0};
  scene->Get(DT_POINT, &p, sizeof p, A_OBJ, camera, ObjF::CheckPoints, i);
  return p;
}

// The camera's lines into the table, both ends taken to the source image. An
// end that cannot be mapped keeps its stored position, so that writing back
// leaves it where it was.
// The lines as the window opened, to tell the untouched ones on OK.
Tab<CheckLine> gOpenedLines;

// Exact equality is intended: an untouched end is still the very value copied into gOpenedLines,
// so no tolerance is needed.
bool SameEnd(const double a[2], const double b[2]) { return a[0] == b[0] && a[1] == b[1]; }

void LoadCheckLines(PrepUI* ui, int camera) {
  TheCheckLines.modified = 0;
  TheCheckLines.checkFrame = -1;
  TheCheckLines.lines.Clear();
  if (camera >= 0) {
    QilI* s = ui->scene;
    // Points are stored in pairs, line i using points 2i and 2i+1, so 6 points make 3 lines.
    const int n = s->GetCount(A_OBJ, camera, ObjF::CheckPoints) / 2;
    TheCheckLines.lines.SetCount(n);
    for (int i = 0; i < n; ++i) {
      CheckLine& line = TheCheckLines.lines[i];
      const Point a = CheckPoint(s, camera, 2 * i), b = CheckPoint(s, camera, 2 * i + 1);
      const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
      if (!ui->warp->MapPoint(kCheckToSource, pa, line.a)) line.a[0] = pa[0], line.a[1] = pa[1];
      if (!ui->warp->MapPoint(kCheckToSource, pb, line.b)) line.b[0] = pb[0], line.b[1] = pb[1];
      line.mark = s->GetInt(A_OBJ, camera, ObjF::CheckWords, i);
    }
  }
  TheCheckLines.DropStaleSelection();
  gOpenedLines = TheCheckLines.lines;
}

// An end goes back only when it moved; one whose map fails keeps the stored
// end.
void StoreCheckEnd(PrepUI* ui, int camera, int index, const double source[2]) {
  double out[2];
  if (!ui->warp->MapPoint(kCheckToOutput, source, out)) return;
  const Point stored = CheckPoint(ui->scene, camera, index);
  // The distance is measured in output coordinates. A shift of 3e-6 on both axes is about 4.2e-6
  // and is dropped; 4e-6 on both is about 5.7e-6 and is written.
  if (std::hypot(out[0] - stored.x, out[1] - stored.y) <= kCheckLineMoved) return;
  const Point p{out[0], out[1]};
  ui->scene->Set(DT_POINT, &p, sizeof p, A_OBJ, camera, ObjF::CheckPoints, index);
}

void StoreCheckLines(PrepUI* ui, int camera) {
  QilI* s = ui->scene;
  s->Begin(QM_BEGIN_TAG);
  if (TheCheckLines.checkFrame >= 0) s->SetInt(TheCheckLines.checkFrame, A_OBJ, camera, ObjF::CheckFrame);
  // The settings may have changed since the lines were loaded, so the map is rebuilt before any
  // end is taken back to the output.
  ui->RebuildWarpMap(nullptr, 0);
  const int n = TheCheckLines.lines.Count();
  // Only the counts are compared. With 3 stored and 3 in the table the rows are updated in place;
  // any other count replaces them all.
  const bool sameLines = s->GetCount(A_OBJ, camera, ObjF::CheckPoints) / 2 == n && gOpenedLines.Count() == n;
  if (!sameLines) {
    // Deleting from the highest row down keeps the lower indices valid as rows disappear.
    for (int i = s->GetCount(A_OBJ, camera, ObjF::CheckPoints) / 2 - 1; i >= 0; --i) s->DeleteCheckLine(ObjRef{camera}, i);
    for (int i = 0; i < n; ++i) s->AddCheckLine(ObjRef{camera});
  }
  // Ends as they were loaded are not written: the round trip through the
  // warp need not give back the stored point.
  for (int i = 0; i < n; ++i) {
    const CheckLine& line = TheCheckLines.lines[i];
    // The sameLines test must come first: gOpenedLines may be shorter than the table when the
    // counts differ, and the short circuit keeps it from being indexed then.
    if (!sameLines || !SameEnd(line.a, gOpenedLines[i].a)) StoreCheckEnd(ui, camera, 2 * i, line.a);
    if (!sameLines || !SameEnd(line.b, gOpenedLines[i].b)) StoreCheckEnd(ui, camera, 2 * i + 1, line.b);
    if (s->GetInt(A_OBJ, camera, ObjF::CheckWords, i) != line.mark)
      s->SetInt(line.mark, A_OBJ, camera, ObjF::CheckWords, i);
  }
  s->Accept("Update modified checklines");
}

void SetReadMemo(QilI* scene, int shot, bool on) {
  Fetcher* f = FetcherOfShot(scene, shot);
  if (!f) return;
  if (on)
    f->BeginReadMemo();
  else
    f->EndReadMemo();
}

// NaN counts as different from everything, itself included.
bool SameAspect(double a, double b) { return a == b && !std::isnan(a); }

void Accepted(PrepUI* ui, UndoValidateShot* opening, int fixAspect, double oldAspect) {
  QilI* s = ui->scene;
  const int shot = ui->shot;
  Analytics::Event(&TheAnalytics, "ImgPrep", "Operation", "Close");
  if (opening) opening->Arm();
  const int camera = ValidShot(s, shot) ? s->GetShotCamera(shot) : -1;
  // Untouched lines add no undo step of their own.
  if (TheCheckLines.modified && camera >= 0) StoreCheckLines(ui, camera);
  if (fixAspect && ValidShot(s, shot) && !SameAspect(s->GetDouble(A_SHOT, shot, ShotF::ImageAspect), oldAspect)) {
    s->Begin(QM_BEGIN_TAG);
    s->RescaleShotSplines(shot, oldAspect);
    s->Accept("Fixup aspect");
  }
  s->Begin(QM_BEGIN_TAG);
  PutPrepRecord(s, new UndoValidateShot(s, shot, 1, 1, 0));
  s->Accept("Validate shot");
  // Cleared before the dialog unit closes, so code run from DlgAccept finds no open preprocessor.
  CurrentPrepUI = nullptr;
  s->DlgAccept("Image Preprocessor", QM_DLGACCEPT_TAG);
  if (ValidShot(s, shot)) {
    s->InvalidateShotFrames(shot, 1);
    FlushMeshGLCaches(s);
  }
}

}  // namespace

PrepUI::PrepUI(QilI* s, int shotRow) : scene(s), shot(shotRow) {}

PrepUI::~PrepUI() {
  // The image is reference counted and only released here, while the warp map belongs to this
  // object outright.
  if (viewImage) viewImage->Release();
  delete warp;
}

double PrepUI::SpinnerValue(HWND dialog, int id) {
  // A missing dialog or spinner reads as 0, so GetFrame answers 0 before the controls exist.
  Spinner* s = dialog ? SpinnerOf(GetDlgItem(dialog, id)) : nullptr;
  return s ? s->value : 0;
}

void PrepUI::SetSpinner(HWND dialog, int id, double value) {
  if (Spinner* s = dialog ? SpinnerOf(GetDlgItem(dialog, id)) : nullptr) SpinnerSetValue(s, value);
}

int PrepUI::GetFrame() { return RoundFrame(SpinnerValue(controls, kPrepFrameSpinner)); }

void PrepUI::SetFrame(int frame) {
  SetSpinner(controls, kPrepFrameSpinner, frame);
  SetCurrentFrame(scene, frame);
}

void PrepUI::Refresh() {
  RefreshPrepSetList();
  RefreshViews(0);
}

void PrepUI::RedrawView() {
  if (view) RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void PrepUI::RefreshViews(int liveEditArg) {
  RedrawView();
  if (zazidePane) SendMessage(zazidePane, WMU_PANELREFRESH, 0, 0);
  // Mode 2 updates the scene's views every time. Otherwise both the argument and liveEdit must be
  // zero; either one being set limits the refresh to the preprocessor's own view and pane.
  if (updateMode == 2 || (!liveEditArg && !liveEdit)) UpdateAllViews(scene, 0);
}

void PrepUI::RebuildWarpMap(HWND viewWindow, int flags) {
  if (viewWindow) GetClientRect(viewWindow, &viewRect);
  applyDistortion = ValidShot(scene, shot) ? scene->GetInt(A_SHOT, shot, ShotF::Apply) : 0;
  // Without a view window the scene's frame is used, since on opening there is no frame spinner to
  // read yet.
  const int frame = viewWindow ? GetFrame() : scene->currentFrame;
  // The old map is destroyed here, so a pointer to ui->warp must not be held across a rebuild.
  delete warp;
  warp = NewPrepShotWarp(scene, shot, frame, flags);
  // Read from the new map, so it has to follow the rebuild. Applied distortion takes precedence
  // over the display type.
  displayAspect = applyDistortion ? warp->frameAspect : displayType == 1 ? warp->outAspect : warp->paddedAspect;
}

int PrepUI::KeyFrame(int halve) {
  if (!keyMode) return 0;
  int frame = GetFrame();
  if (halve && ValidShot(scene, shot)) {
    const int interlace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
    // In these two modes a pair of frames shares one key: frames 6 and 7 both give 3. Mode 4 is
    // not halved.
    if (interlace == 1 || interlace == 2) frame /= 2;
  }
  return frame;
}

// Takes ownership of the record. Inside a mondo or outside a hold it is deleted at once, so the
// caller may not touch the pointer afterwards unless it knows the record was kept.
void PutPrepRecord(QilI* scene, IUndo* record) {
  if (scene->mondoDepth > 0 || !scene->holding) {
    delete record;
    return;
  }
  scene->Put(record);
}

void RevalidatePrepShot(QilI* scene, int shot) {
  if (shot >= 0 && shot < scene->shotImages.Count()) scene->InvalidateShotFrames(shot, 1);
  FlushMeshGLCaches(scene);
}

void OpenPreprocessor(QilI* s, HWND parent, int shot, int fixAspect) {
  DebugLog("\nOpening PrepUI\n");
  if (s->playState.load() != 0) s->playState.store(2);
  if (Fetcher* f = FetcherOfShot(s, shot)) f->DropUnusedFrames();
  // Read before the dialog can change it; Accepted compares against this value and rescales the
  // splines from it.
  const double oldAspect = ValidShot(s, shot) ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 0;
  s->DlgStart(QM_DLGSTART_TAG);
  s->Begin(QM_BEGIN_TAG);
  UndoValidateShot* opening = new UndoValidateShot(s, shot, 0, 0, 0);
  // Decided before PutPrepRecord, which may delete the record. The depth alone is tested because
  // Begin has just opened the hold.
  const bool kept = s->mondoDepth == 0;
  PutPrepRecord(s, opening);
  if (!kept) opening = nullptr;
  s->Accept("Validate shot");

  PrepUI* ui = new PrepUI(s, shot);
  ui->openedSteps = s->undoable.Count();
  ui->RebuildWarpMap(nullptr, 0);
  LoadCheckLines(ui, ValidShot(s, shot) ? s->GetShotCamera(shot) : -1);
  CurrentPrepUI = ui;
  SetReadMemo(s, shot, true);
  Analytics::Event(&TheAnalytics, "ImgPrep", "Operation", "Open");
  // Blocks until the dialog ends. Any result but 1 is handled as a cancel, including the 0 or -1
  // Windows returns when the dialog cannot be created.
  const INT_PTR result =
      DialogBoxParam(AppInstance, kPrepHolderDialog, parent, PrepHolderProc, reinterpret_cast<LPARAM>(ui));
  SetReadMemo(s, shot, false);
  if (result == 1) {
    Accepted(ui, opening, fixAspect, oldAspect);
  } else {
    Analytics::Event(&TheAnalytics, "ImgPrep", "Operation", "Cancel");
    s->DlgCancel(QM_DLGCANCEL_TAG);
    CurrentPrepUI = nullptr;
    SyncActiveObject(s);
    UpdateAllViews(s, 0);
  }
  // Freed last, as Accepted still needs the object and its warp map to store the lines.
  delete ui;
}

void PSMValidateShot::Undo() {
  // Undo replays a unit backwards, so a record put ahead of the edits runs once they are all
  // reverted. Its partner with `after` set does the same work at the end of a redo.
  if (!after) RevalidatePrepShot(scene, shot);
}

void PSMValidateShot::Redo() {
  if (after) RevalidatePrepShot(scene, shot);
}

void PSMValidateShot::GetName(Str* out) { out->Set("PSMgr Validate Shot"); }

namespace {
void RebuildLensTab(QilI* scene) {
  PrepUI* ui = CurrentPrepUI;
  // The tab is rebuilt only if it is the one showing, in a preprocessor open on this same scene,
  // and that scene is the current interface.
  if (ui && ui->scene == scene && scene == TheSceneInterface && ui->tabIndex == kPrepLensTab)
    ui->ShowTab(kPrepLensTab);
}
}  // namespace

void ChangePUIAdvLensTypeUndo::Undo() {
  if (!after) RebuildLensTab(scene);
}

void ChangePUIAdvLensTypeUndo::Redo() {
  if (after) RebuildLensTab(scene);
}

void ChangePUIAdvLensTypeUndo::GetName(Str* out) { out->Set("Chg AdvLensType panel"); }

PrepOverlayMap::PrepOverlayMap(QilI* s, int cam) : scene(s), camera(cam) {
  PrepUI* ui = CurrentPrepUI;
  // Each early return leaves without building a map, which PrepCheckLinesInView takes as a sign
  // that the preprocessor does not concern this camera.
  if (!ui || camera < 0 || camera >= s->GetCount(A_OBJ)) return;
  if (s->GetInt(A_OBJ, camera, ObjF::Shot) != ui->shot) return;
  map = NewPrepShotWarp(s, ui->shot, s->currentFrame, 0);
}

PrepOverlayMap::~PrepOverlayMap() { delete map; }

bool PrepCheckLinesInView(QilI* scene, int camera, std::vector<CamCheckLine>* out, int* selection) {
  const PrepOverlayMap warp(scene, camera);
  // On false neither `out` nor `selection` has been touched.
  if (!warp.map) return false;
  out->clear();
  for (const CheckLine& line : TheCheckLines.lines) {
    // Starts from the source coordinates, so an end that cannot be mapped is still shown, at its
    // unmapped position. The lines come from the table rather than the scene, so edits not yet
    // stored appear too.
    CamCheckLine shown{{line.a[0], line.a[1]}, {line.b[0], line.b[1]}, line.mark};
    double mapped[2];
    if (warp.map->MapPoint(kCheckToOutput, line.a, mapped)) shown.a[0] = mapped[0], shown.a[1] = mapped[1];
    if (warp.map->MapPoint(kCheckToOutput, line.b, mapped)) shown.b[0] = mapped[0], shown.b[1] = mapped[1];
    out->push_back(shown);
  }
  *selection = TheCheckLines.selection;
  return true;
}
