// A shot's member functions: reopening and revalidating its images, its
// preprocessor and stabiliser resets, roto tests and mattes, UV maps, cube
// tables, grid rectification, the frame's metadata and image, time shifts
// and prep-set files. A call whose arguments fit no form goes on to the
// base's "Call, but not a function, or no member functions".
#include <cstring>
#include <memory>

#include "camview/map3d.h"
#include "duzeruzur/uvmapwrite.h"
#include "geoh/geohrig.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/saveseqjob.h"
#include "lens/rectifygrid.h"
#include "mesh/data/gmcache.h"
#include "prep/prepcube.h"
#include "prep/prepshot.h"
#include "roto/rotomatte.h"
#include "roto/spline.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/shots/shotopen.h"
#include "scene/shift.h"
#include "script/geomthings.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/rectifycancel.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/tmscancel.h"
#include "script/values.h"
#include "ui/dlgowner.h"

namespace {

constexpr double kOutlineTolerance = 0.001;
// Cube tables of more than 256 steps a side would be gigabytes of text.
constexpr int kMinCubeSize = 2, kMaxCubeSize = 256;

bool Text(const CallArgs& c, int i) { return c.At(i) && c.At(i)->Kind() == kTmsString; }
bool Typed(TmsRef* v, const char* type) { return v && std::strcmp(v->TypeName(), type) == 0; }

Str TextOf(const CallArgs& c, int i) {
  Str s;
  if (c.At(i)) c.At(i)->ToStr(s);
  return s;
}

struct ShotCall {
  Tamsel* interp;
  QilI* db;
  int shot, frame, at;
  const CallArgs& c;

  TmsRef* Num(double v) const { return NewDoubleThing(interp, at, v); }
  TmsRef* Image(ImgBuffer* b, int readOnly) const {
    if (!b) return nullptr;
    TmsRef* r = new QilImageThing(interp, at, b, readOnly);
    b->Release();  // the object holds the one reference now
    return r;
  }
  bool Resets();
  bool Meta(TmsRef** out);
  bool Images(TmsRef** out);
  bool Maps(TmsRef** out);
  bool Files(TmsRef** out);
  bool Scene(TmsRef** out);
  TmsRef* InsideSpline();
  TmsRef* Render();
  TmsRef* ImagePosition();
  TmsRef* Rectify();
  void TimeShift(int n);
};

bool ShotCall::Resets() {
  if (c.Is("Flush", 0)) {
    if (shot < db->shotImages.Count()) FlushShotImages(db, shot);
  } else if (c.Is("FlushDiskCache", 0)) {
    db->ClearShotDiskCacheFlags(shot);
  } else if (c.Is("ResetPreset", 0)) {
    db->ResetShotPreprocessor(shot);
  } else if (c.Is("ResetStabilizer", 0)) {
    db->InitShotStabilizer(shot, false);
  } else if (c.Is("RegenAspect", 0)) {
    db->SyncAspects(shot, 0);
  } else if (c.Is("Validate", 0)) {
    if (shot < db->shotImages.Count()) db->InvalidateShotFrames(shot, 1);
    FlushMeshGLCaches(db);
  } else if (c.Is("AdjustTrackers", 1) && c.Number(0)) {
    ApplyPrepToTrackers(db, shot, c.Int(0));
  } else {
    return false;
  }
  return true;
}

bool ShotCall::Meta(TmsRef** out) {
  Str s;
  if (c.Is("MetaValue", 1) && Text(c, 0)) {
    db->GetShotFrameMetaByKey(shot, frame, TextOf(c, 0).Text(), &s);
    *out = NewStringThing(interp, s.Text(), at);
  } else if (c.Is("MetaPresent", 1) && Text(c, 0)) {
    *out = Num(db->HasShotFrameMeta(shot, frame, TextOf(c, 0).Text()) ? 1 : 0);
  } else if (c.Is("MetaCount", 0)) {
    *out = Num(db->GetShotFrameMetaCount(shot, frame));
  } else if ((c.Is("MetaNameByIndex", 1) || c.Is("MetaValueByIndex", 1)) && c.Number(0)) {
    // NaN and numbers past int arrive as INT_MIN: one less would overflow.
    const int n = c.Int(0), i = n > 0 ? n - 1 : -1;
    if (c.Is("MetaNameByIndex", 1)) db->GetShotFrameMetaKey(shot, frame, i, &s);
    else db->GetShotFrameMetaValue(shot, frame, i, &s);
    *out = NewStringThing(interp, s.Text(), at);
  } else {
    return false;
  }
  return true;
}

bool ShotCall::Images(TmsRef** out) {
  if (std::strcmp(c.name, "Image") == 0) {
    *out = Image(db->GetShotFrame(shot, frame, 0), 1);
  } else if (c.Is("RotoMatteForObject", 1)) {
    TmsRef* v = c.At(0);
    const ObjRef obj{Typed(v, "QilObj") ? static_cast<QilObjThing*>(v)->row : -1};
    int w = 0, h = 0;
    if (shot < db->shotImages.Count()) db->GetShotImageSize(shot, &w, &h);
    if (w <= 0 || h <= 0) return true;
    ImgBuffer* matte = NewMono24(w, h, nullptr, 1);
    if (!matte) return true;
    matte->AddRef();
    ComputeRotoAlpha(db, shot, &obj, frame, matte, 1);
    *out = Image(matte, 0);
  } else {
    return false;
  }
  return true;
}

bool ShotCall::Maps(TmsRef** out) {
  const bool undistort = std::strcmp(c.name, "WriteUndistortImage") == 0;
  if (undistort || std::strcmp(c.name, "WriteRedistortImage") == 0) {
    if (c.n < 1 || !Text(c, 0)) return false;
    if (c.n > 2 || (c.n == 2 && !c.At(1))) {
      interp->ExecError(undistort ? "bad undistortion args" : "bad redistortion args", at);
      return true;
    }
    const bool clip = c.n == 2 ? c.Int(1) != 0 : true;
    *out = Num(WriteUVMapFile(db, shot, frame, TextOf(c, 0).Text(), !undistort, clip) ? 1 : 0);
    return true;
  }
  const bool sequence = c.Is("WriteUndistortSequence", 5) || c.Is("WriteRedistortSequence", 5);
  if (sequence && Text(c, 0) && c.At(1) && c.Number(2) && c.Number(3) && c.Number(4)) {
    const bool ok = WriteUVMapSequence(db, GetDialogOwner(), shot, TextOf(c, 0).Text(), TextOf(c, 1).Text(),
                                       c.Is("WriteRedistortSequence", 5), c.Int(2) != 0, c.Int(3), c.Int(4) != 0);
    *out = Num(ok ? 1 : 0);
    return true;
  }
  if ((c.Is("UndistortImageMap", 2) || c.Is("RedistortImageMap", 2)) && c.Number(0) && c.Number(1)) {
    double pixelAspect = 1;
    ImgBuffer* map = MakeUVMapFloat(db, shot, frame, c.Is("RedistortImageMap", 2), c.Int(1), c.Int(0) != 0,
                                    &pixelAspect);
    if (map) map->AddRef();
    *out = Image(map, 0);
    return true;
  }
  return false;
}

bool ShotCall::Files(TmsRef** out) {
  if (c.Is("WriteCubeMap", 2) && Text(c, 0) && c.Number(1)) {
    const int n = c.Int(1);
    if (n < kMinCubeSize || n > kMaxCubeSize) {
      interp->ExecError("cube sizes must be 2 to 256", at);
      return true;
    }
    *out = Num(WritePrepCube(db, shot, frame, n, TextOf(c, 0).Text()) ? 1 : 0);
  } else if (c.Is("LoadPrepSetsFromFile", 2) && c.Number(0) && Text(c, 1)) {
    *out = Num(db->ImportPrepSets(shot, c.Int(0), TextOf(c, 1).Text()));
  } else if (c.Is("SavePrepSetsToFile", 2) && c.Number(0) && Text(c, 1)) {
    *out = Num(db->ExportPrepSets(shot, c.Int(0), TextOf(c, 1).Text()));
  } else {
    return false;
  }
  return true;
}

TmsRef* ShotCall::InsideSpline() {
  const Str wanted = TextOf(c, 0);
  Str name;
  int spline = -1;
  for (int r = 0, n = db->GetSafeCount(A_SPLINE); r < n && spline < 0; ++r) {
    if (db->GetSafeType(A_SPLINE, r, SplF::Name) != DT_STR) continue;
    db->GetString(&name, A_SPLINE, r, SplF::Name);
    if (std::strcmp(name.Text(), wanted.Text()) == 0) spline = r;
  }
  if (spline < 0) {
    interp->ExecError("spline name not found", at);
    return nullptr;
  }
  double p[2] = {0, 0};
  c.At(1)->GetComponents(p);
  const scene::Spline outline(db, spline, frame, kOutlineTolerance);
  return Num(outline.Contains(p[0] * db->GetShotAspect(shot), p[1]) ? 1 : 0);
}

// The shot's image sequence saved with its render settings: through the
// Save Sequence dialog, started at once, or in a batch run (no dialogs) by
// the writer directly.
TmsRef* ShotCall::Render() {
  if (db->batchJob.load() != 0) {
    SaveSeqJob job;
    SaveSeqJob::InitForShot(db, shot, &job);
    job.autoStart = 1;
    return Num(SaveSeqJob::Write(db, &job) ? 1 : 0);
  }
  const auto run = TheSceneScriptServices().runSaveSequence;
  const int openWhenDone = c.n == 1 ? c.Int(0) : 1;
  return Num(run ? run(db, shot, GetDialogOwner(), 1, openWhenDone) : 0);
}

// Where the world point lies in the shot's image at the frame, seen by the
// shot's camera; nothing without a camera or when the point does not
// project (behind the camera, outside the lens).
TmsRef* ShotCall::ImagePosition() {
  const int cam = db->GetShotCamera(shot);
  if (cam < 0 || frame < 0) return nullptr;
  double p[3] = {0, 0, 0}, n[2] = {0, 0};
  c.At(0)->GetComponents(p);
  interp->VectorFromScript(p, 2);
  auto map = std::make_unique<Map3DUV>(db);
  ObjRef camera{cam};
  map->Setup(nullptr, frame, &camera);
  if (!map->WorldToNormalized(p, n)) return nullptr;
  return NewPointThing(interp, n, at);
}

TmsRef* ShotCall::Rectify() {
  // The script's cancellable object shows the map writes and can stop them.
  CancellableRectifyProgress progress(c.At(3) ? static_cast<QilCancellableThing*>(c.At(3)) : nullptr);
  RectifyGrid grid(db, shot, &progress);
  int size[2] = {0, 0};
  double plateWidth = 0;
  Str message;
  const int ok = grid.Run(frame, TextOf(c, 0).Text(), TextOf(c, 1).Text(), TextOf(c, 2).Text(), size, &plateWidth,
                          &message);
  ListThing* list = NewListThing(interp, at);
  if (ok) {
    // The centre the calibration's fit found.
    const double centre[2] = {grid.fitCx, grid.fitCy};
    list->AddKeyed("point", NewPointThing(interp, centre, at));
    list->AddKeyed("plateWidth", Num(plateWidth));
  }
  list->AddKeyed("message", NewStringThing(interp, message.Text(), at));
  return list;
}

// The shot's content moves n frames later (n < 0: the first -n frames go);
// the seed paths and fields of view of its objects are derived again.
void ShotCall::TimeShift(int n) {
  ShiftShotFrames(db, shot, n);
  for (int j = 0, rows = db->GetSafeCount(A_OBJ); j < rows; ++j) {
    if (db->GetSafeType(A_OBJ, j, ObjF::Shot) != DT_INT || db->GetInt(A_OBJ, j, ObjF::Shot) != shot) continue;
    db->InterpolateObjPath(ObjRef{j}, 1, 0);
    if (db->GetSafeType(A_OBJ, j, ObjF::Host) == DT_INT && db->GetInt(A_OBJ, j, ObjF::Host) == j)
      db->InterpolateObjFOV(ObjRef{j}, 1, 0);
  }
}

bool ShotCall::Scene(TmsRef** out) {
  if (c.Is("insideSpline", 2) && Text(c, 0) && c.At(1) && c.At(1)->Kind() == kTmsPoint) {
    *out = InsideSpline();
  } else if (c.Is("Rectify", 4) && Text(c, 0) && Text(c, 1) && Text(c, 2) &&
             (!c.At(3) || Typed(c.At(3), "QilCancellable"))) {
    *out = Rectify();
  } else if (c.Is("TimeShift", 1) && c.Number(0)) {
    // A shift past the shot's length would insert or remove more frames
    // than the shot has, and a script's number would decide the memory.
    const double n = c.At(0)->ToDouble();
    const int length = db->GetShotLength(shot);
    if (!(n >= -length && n <= length)) {
      interp->ExecError("TimeShift must stay within the shot's length", at);
      return true;
    }
    TimeShift(c.Int(0));
  } else if (c.Is("Render", 0) || (c.Is("Render", 1) && c.Number(0))) {
    *out = Render();
  } else if (c.Is("ImagePosition", 1) && c.At(0) && c.At(0)->Kind() == kTmsVector) {
    *out = ImagePosition();
  } else if (c.Is("NewGeoH", 0)) {
    const ObjRef o = CreateGeoHObject(db, shot, frame, ObjRef{-1}, -1, 0);
    *out = o.Ok() ? new QilObjThing(interp, at, o.row) : nullptr;
  } else {
    return false;
  }
  return true;
}

}  // namespace

TmsRef* QilShotThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || row < 0 || row >= db->GetSafeCount(A_SHOT) || db->GetSafeType(A_SHOT, row, ShotF::FrameCount) != DT_INT)
    return TmsRef::Call(name, args, at);
  const CallArgs c{args, args.Count(), name};
  ShotCall call{interp, db, row, interp->CurrentFrame(), at, c};
  TmsRef* out = nullptr;
  if (call.Resets() || call.Meta(&out) || call.Images(&out) || call.Maps(&out) || call.Files(&out) ||
      call.Scene(&out))
    return out;
  return TmsRef::Call(name, args, at);
}
