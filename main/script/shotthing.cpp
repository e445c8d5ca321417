// A shot's script object: the values computed from its image source, its
// aspects and frame numbering, the objects that hang off it, the four
// names written in code, and its table of stored settings. Also "new" on
// the camera list and on a shot's object list, and the bound every
// per-frame write checks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/reader.h"
#include "prep/config/configtab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/attrtable.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The shot settings scripts read and write by name, in search order.
const TmsAttr kShotAttrs[] = {
    {"nm", kAttrReadOnly, ShotF::Name, -1, 0},  // written in code
    {"stereoType", 0, ShotF::StereoType, -1, 0},
    {"uniqueID", kAttrReadOnly, ShotF::UniqueId, -1, 0},
    {"start", 0, ShotF::Start, -1, 0},
    {"stop", 0, ShotF::Stop, -1, 0},
    {"rate", 0, ShotF::Rate, -1, 0},
    {"handHeld", 0, ShotF::HandHeld, -1, 0},
    {"interlace", 0, ShotF::Interlace, -1, 0},
    {"frameCount", 0, ShotF::FrameCount, -1, 0},
    {"biastime", 0, ShotF::BiasTime, -1, 0},
    {"rawBackPlateWidth", 0, ShotF::RawBackPlateWidth, -1, 0},
    {"processFormat", 0, ShotF::ProcessFormat, -1, 0},
    {"storeFormat", 0, ShotF::StoreFormat, -1, 0},
    {"squeeze", 0, ShotF::Squeeze, -1, 0},
    {"queueLength", 0, ShotF::QueueLength, -1, 0},
    {"hiRezFactor", 0, ShotF::HiRezFactor, -1, 0},
    {"alphaLevels", 0, ShotF::AlphaLevels, -1, 0},
    {"rangeAdjust", 0, ShotF::RangeAdjust, -1, 0},
    {"syncCode", 0, ShotF::SyncCode, -1, 0},
    {"keepAlpha", 0, ShotF::KeepAlpha, -1, 0},
    {"trackerFilterType", 0, ShotF::TrackerFilterType, -1, 0},
    {"renderFile", 0, ShotF::RenderFile, -1, 0},
    {"renderSettings", 0, ShotF::RenderSettings, -1, 0},
    {"renderCompression", 0, ShotF::RenderCompression, -1, 0},
    {"renderReady", 0, ShotF::RenderReady, -1, 0},
    {"batchMode", 0, ShotF::RenderReady, -1, 0},
    {"previewFile", 0, ShotF::PreviewFile, -1, 0},
    {"previewSettings", 0, ShotF::PreviewSettings, -1, 0},
    {"previewCompression", 0, ShotF::PreviewCompression, -1, 0},
    {"doCorners", 0, ShotF::DoCorners, -1, 0},
    {"isSurvey", 0, ShotF::IsSurvey, -1, 0},
    {"enableRolling", 0, ShotF::EnableRolling, -1, 0},
    {"rollingShutter", 0, ShotF::RollingShutter, -1, 0},
    {"uvMapFileName", 0, ShotF::UvMapFileName, -1, 0},
    {"undistortSequence", 0, ShotF::UndistortSequence, -1, 0},
    {"redistortSequence", 0, ShotF::RedistortSequence, -1, 0},
    {"geoChannel", 0, ShotF::GeoChannel, -1, 0},
    {"geoAlphaPolarity", 0, ShotF::GeoAlphaPolarity, -1, 0},
    {"lensflowState", 0, ShotF::LensflowState, -1, 0},
    {"decimate", 0, ShotF::Decimate, -1, 0},
    {"bgEnable", 0, ShotF::BgEnable, -1, 0},
    {"bgLuma", 0, ShotF::BgLuma, -1, 0},
    {"bgChroma", 0, ShotF::BgChroma, -1, 0},
    {"bgHue", 0, ShotF::BgHue, -1, 0},
    {"bgHueTolerance", 0, ShotF::BgHueTolerance, -1, 0},
    {"bgRadius", 0, ShotF::BgRadius, -1, 0},
    {"bgCoverage", 0, ShotF::BgCoverage, -1, 0},
    {"bigBlipSize", 0, ShotF::Detector, DetF::BigBlipSize, 0},
    {"smallBlipSize", 0, ShotF::Detector, DetF::SmallBlipSize, 0},
    {"bigBlipDensity", 0, ShotF::Detector, DetF::BigBlipDensity, 0},
    {"smallBlipDensity", 0, ShotF::Detector, DetF::SmallBlipDensity, 0},
    {"edgeSize", 0, ShotF::Detector, DetF::EdgeSize, 0},
    {"edgeThreshold", 0, ShotF::Detector, DetF::EdgeThreshold, 0},
    {"edgeContrast", 0, ShotF::Detector, DetF::EdgeContrast, 0},
    {"edgeMinLength", 0, ShotF::Detector, DetF::EdgeMinLength, 0},
    {"edgeIntersect", 0, ShotF::Detector, DetF::EdgeIntersect, 0},
    {"edgeIntersectMargin", 0, ShotF::Detector, DetF::EdgeIntersectMargin, 0},
    {"edgeCutoff", 0, ShotF::Detector, DetF::EdgeCutoff, 0},
    {"edgeUsable", 0, ShotF::Detector, DetF::EdgeUsable, 0},
    {"edgeCurvature", 0, ShotF::Detector, DetF::EdgeCurvature, 0},
    {"edgeSharpness", 0, ShotF::Detector, DetF::EdgeSharpness, 0},
    {"edgeSaturated", 0, ShotF::Detector, DetF::EdgeSaturated, 0},
    {"nnModel", 0, ShotF::NnModel, -1, 0},
    {"nnTileWidth", 0, ShotF::NnTileWidth, -1, 0},
    {"nnTileHeight", 0, ShotF::NnTileHeight, -1, 0},
    {"nnTilesPerBatch", 0, ShotF::NnTilesPerBatch, -1, 0},
    {"nnMinAmplitude", 0, ShotF::NnMinAmplitude, -1, 0},
    {"nnMinContrast", 0, ShotF::NnMinContrast, -1, 0},
    {"nnBlipDensity", 0, ShotF::NnBlipDensity, -1, 0},
    {"liTracking", 0, ShotF::LiTracking, -1, 0},
    {"matchFrameNumbers", 0, ShotF::MatchFrameNumbers, -1, 0},
    {"shutterAngle", 0, ShotF::ShutterAngle, -1, 0},
    {"shutterPhase", 0, ShotF::ShutterPhase, -1, 0},
    {"savedWidth", 0, ShotF::SavedWidth, -1, 0},
    {"savedHeight", 0, ShotF::SavedHeight, -1, 0},
    {"originalPresetID", 0, ShotF::OriginalPresetId, -1, 0},
    {"priorSpline", 0, ShotF::PriorSpline, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

// What a shot without a reader answers for its source.
constexpr int kNoReaderWidth = 1920, kNoReaderHeight = 1080, kNoReaderLength = 10;

bool Is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

int IntOr(QilI* db, int def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_INT ? db->GetInt(a0, a1, a2) : def;
}

double DoubleOr(QilI* db, double def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_DBL ? db->GetDouble(a0, a1, a2) : def;
}

// The shot accessor and its readers expect a whole row; a damaged file's
// row without these answers only the common names.
bool IsWholeShot(QilI* db, int row) {
  return row >= 0 && row < db->GetSafeCount(A_SHOT) && db->GetSafeType(A_SHOT, row, ShotF::Interlace) == DT_INT &&
         db->GetSafeType(A_SHOT, row, ShotF::FrameCount) == DT_INT &&
         db->GetSafeType(A_SHOT, row, ShotF::ImageAspect) == DT_DBL;
}

// The shot's reader of a source; null without one, and for the stand-in
// reader of a shot with no file, whose made-up values answer as none.
Reader* ReaderOf(QilI* db, int row) {
  ShotImages* images = db->GetShotImages(row);
  Reader* reader = images ? images->reader : nullptr;
  return reader && reader->TypeCode() != kReaderNull ? reader : nullptr;
}

// A string the shot accessor allocated, or the empty string; freed here.
TmsRef* TakenText(Tamsel* interp, char* text, int at) {
  TmsRef* r = NewStringThing(interp, text ? text : "", at);
  std::free(text);
  return r;
}

// The reader's type code as characters, lowest byte first, zero bytes
// left out.
TmsRef* ReaderType(Tamsel* interp, QilI* db, int row, int at) {
  const unsigned code = static_cast<unsigned>(db->GetShotReaderType(row));
  char text[5] = {0};
  int n = 0;
  for (int shift = 0; shift < 32; shift += 8)
    if (const char c = static_cast<char>((code >> shift) & 0xFF)) text[n++] = c;
  return NewStringThing(interp, text, at);
}

// The byte of the frame in the per-frame byte list; a frame outside it
// reads the list's default element.
int SkipByte(QilI* db, int row, int frame) {
  if (db->GetSafeType(A_SHOT, row, ShotF::FrameBytes) != DT_LIS) return 0;
  unsigned char b = 0;
  if (frame >= 0) db->Get(DT_CHAR, &b, 1, A_SHOT, row, ShotF::FrameBytes, frame);
  else db->GetDefault(DT_CHAR, &b, 1, A_SHOT, row, ShotF::FrameBytes);
  return b;
}

// The stereo pair's names give nothing on a shot outside a pair, even where
// a user-defined attribute bears the name.
bool IsPairName(const char* name) {
  return Is(name, "stereo") || Is(name, "left") || Is(name, "right");
}

// The objects that hang off the shot; null for other names.
TmsRef* Related(Tamsel* interp, QilI* db, int row, const char* name, int at) {
  if (Is(name, "obj")) return new QilShotObjListThing(interp, at, row);
  if (Is(name, "spline")) return new QilShotSplineListThing(interp, at, row);
  if (Is(name, "blip")) return new QilBlipListThing(interp, at, row);
  if (Is(name, "preset")) return new QilShotPrepListThing(interp, at, row);
  if (Is(name, "live")) return new QilPrepSetThing(interp, at, A_SHOT, row);
  if (Is(name, "metastr")) return new QilShotMetaThing(interp, at, row, 0);
  if (Is(name, "metanum")) return new QilShotMetaThing(interp, at, row, 1);
  // The object is made even without a camera: its row -1 then reports
  // that it names no item rather than reading the scene settings as a row.
  if (Is(name, "cam")) return new QilObjThing(interp, at, db->GetShotCamera(row));
  const bool stereo = IsPairName(name) && db->IsShotStereo(row);
  if (Is(name, "stereo")) return stereo ? new QilStereoShotThing(interp, at, db->GetStereoLeft(row)) : nullptr;
  if (Is(name, "left")) return stereo ? new QilShotThing(interp, at, db->GetStereoLeft(row)) : nullptr;
  if (Is(name, "right")) return stereo ? new QilShotThing(interp, at, db->GetStereoRight(row)) : nullptr;
  return nullptr;
}

// Text values of the image source at the frame; null for other names.
TmsRef* SourceText(Tamsel* interp, QilI* db, int row, const char* name, int at) {
  if (Is(name, "nmUsed")) {
    Str path;
    db->GetShotReaderPath(row, &path);
    return NewStringThing(interp, path.Text(), at);
  }
  if (Is(name, "imageName")) return TakenText(interp, db->GetShotFrameFileName(row, interp->CurrentFrame()), at);
  if (Is(name, "alphaImageName"))
    return TakenText(interp, db->GetShotAlphaFrameFileName(row, interp->CurrentFrame()), at);
  if (Is(name, "readerType")) return ReaderType(interp, db, row, at);
  if (Is(name, "alphaName")) {
    Str text;
    if (db->GetSafeType(A_SHOT, row, ShotF::AlphaName) == DT_STR) db->GetString(&text, A_SHOT, row, ShotF::AlphaName);
    return NewStringThing(interp, text.Text(), at);
  }
  return nullptr;
}

// The numbers of the image source: its size, length and frame numbering.
// Sets *found.
double SourceNumber(Tamsel* interp, QilI* db, int row, const char* name, bool* found) {
  *found = true;
  ShotImages* images = db->GetShotImages(row);
  Reader* reader = ReaderOf(db, row);
  const int fields = db->GetShotFieldFactor(row);
  if (Is(name, "width")) return images ? images->GetWidth() : kNoReaderWidth;
  if (Is(name, "height")) return images ? images->GetHeight() : kNoReaderHeight;
  if (Is(name, "pixasp")) {
    const double w = images ? images->GetWidth() : kNoReaderWidth;
    const double h = images ? images->GetHeight() : kNoReaderHeight;
    return w > 0 ? db->GetShotAspect(row) * h / w : 0;
  }
  if (Is(name, "is16Bit")) return db->GetShotFrameDepth(row, interp->CurrentFrame());
  if (Is(name, "actualLength")) return reader ? reader->FrameCount() * fields : kNoReaderLength;
  if (Is(name, "frameFirstOffset")) return db->GetShotFirstFileFrame(row);
  if (Is(name, "frameMatchOffset"))
    return IntOr(db, 0, A_SHOT, row, ShotF::MatchFrameNumbers) != 0 ? db->GetShotFirstFileFrame(row) : 0;
  if (Is(name, "frameUIOffset")) return db->GetShotFrameUIOffset(row);
  if (Is(name, "rawWidth")) return !images ? 0 : reader ? reader->Width() : kNoReaderWidth;
  if (Is(name, "rawHeight")) return !images ? 0 : reader ? reader->Height() : kNoReaderHeight;
  if (Is(name, "rawLength")) return !images ? 0 : reader ? reader->FrameCount() : kNoReaderLength;
  *found = false;
  return 0;
}

// The numbers kept in the row: aspects, length, parity, back plate and
// the frame's skip byte. Sets *found.
double StoredNumber(Tamsel* interp, QilI* db, int row, const char* name, bool* found) {
  *found = true;
  if (Is(name, "aspect")) return db->GetShotAspect(row);
  if (Is(name, "aspectSrc")) return DoubleOr(db, 0, A_SHOT, row, ShotF::PaddedAspect);
  if (Is(name, "aspectRef")) return db->GetShotAspectRef(row);
  if (Is(name, "length")) return db->GetShotLength(row);
  if (Is(name, "parity")) return db->IsShotOddParity(row);
  if (Is(name, "backPlateWidth") || Is(name, "effBackPlateWidth")) return db->GetShotBackPlateWidth(row);
  if (Is(name, "skipFrame")) return SkipByte(db, row, interp->CurrentFrame());
  *found = false;
  return 0;
}

// The script value as text; a value without one reports it and gives the
// empty text.
void TextOf(Tamsel* interp, TmsRef* value, int at, Str& out) {
  out.Empty();
  if (value) value->ToStr(out);
  else Tamsel::ExecError(interp, "can not convert to string", at);
}

// The new image name: the row takes it, the image side reopens on it, and
// the row's length and last frame follow the new source; the paths and
// fields of view of the shot's objects are derived again for that length.
void WriteImageName(QilI* db, int row, const Str& name) {
  db->SetString(name.Text(), A_SHOT, row, ShotF::Name);
  db->ResyncShots();
  Reader* reader = ReaderOf(db, row);
  const int count = reader ? reader->FrameCount() : kNoReaderLength;
  db->SetInt(count, A_SHOT, row, ShotF::FrameCount);
  db->SetInt(reader ? count * db->GetShotFieldFactor(row) - 1 : kNoReaderLength - 1, A_SHOT, row, ShotF::Stop);
  for (int j = 0, n = db->GetSafeCount(A_OBJ); j < n; ++j) {
    if (IntOr(db, -1, A_OBJ, j, ObjF::Shot) != row) continue;
    db->InterpolateObjPath(ObjRef{j}, 1, 0);
    db->InterpolateObjFOV(ObjRef{j}, 1, 0);
    if (db->GetSafeCount(A_OBJ, j, ObjF::SolvedPath) > 0) {
      db->InterpolateObjPath(ObjRef{j}, 0, 0);
      db->InterpolateObjFOV(ObjRef{j}, 0, 0);
    }
  }
}

void WriteAlphaName(QilI* db, int row, const Str& name) {
  db->SetString(name.Text(), A_SHOT, row, ShotF::AlphaName);
  // Only a row that has its image side can reopen it.
  if (row < db->shotImages.Count()) db->ReopenShot(row);
}

// The script's aspect is the reference one; the image and source aspects
// follow from it and the padding, and the roto splines keep their place on
// the image.
void WriteAspect(QilI* db, int row, double aspect) {
  const double old = db->GetShotAspect(row);
  db->SetDouble(aspect, A_SHOT, row, ShotF::ReferenceAspect);
  db->SyncAspects(row, 0);
  db->RescaleShotSplines(row, old);
}

// One byte at the frame: only the low 8 bits of the rounded number.
int WriteSkipFrame(Tamsel* interp, QilI* db, int row, double value, int at) {
  if (db->GetSafeType(A_SHOT, row, ShotF::FrameBytes) != DT_LIS) return 0;
  const int frame = interp->CurrentFrame();
  if (!QilFrameWritable(interp, row, db->GetSafeCount(A_SHOT, row, ShotF::FrameBytes), frame, at)) return 1;
  const unsigned char b = static_cast<unsigned char>(TmsToInt(value) & 0xFF);
  db->Set(DT_CHAR, &b, 1, A_SHOT, row, ShotF::FrameBytes, frame);
  return 1;
}

}  // namespace

bool QilFrameWritable(Tamsel* interp, int shot, int listCount, int frame, int line) {
  QilI* db = interp ? interp->scene : nullptr;
  int length = 0;
  if (db && shot >= 0 && shot < db->GetSafeCount(A_SHOT) &&
      db->GetSafeType(A_SHOT, shot, ShotF::FrameCount) == DT_INT)
    length = db->GetShotLength(shot);
  const int bound = length > listCount ? length : listCount;
  if (frame >= 0 && frame < bound) return true;
  Tamsel::ExecError(interp, "frame outside the shot", line);
  return false;
}

const TmsAttr* QilShotThing::Attributes() const { return kShotAttrs; }

TmsRef* QilShotThing::CodeAttr(const char* name, int at) {
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || !IsWholeShot(db, row)) return QilItemThing::CodeAttr(name, at);
  if (TmsRef* r = Related(interp, db, row, name, at)) return r;
  if (IsPairName(name)) return nullptr;
  if (TmsRef* r = SourceText(interp, db, row, name, at)) return r;
  bool found = false;
  double v = SourceNumber(interp, db, row, name, &found);
  if (!found) v = StoredNumber(interp, db, row, name, &found);
  if (found) return NewDoubleThing(interp, at, v);
  return QilItemThing::CodeAttr(name, at);
}

int QilShotThing::SetCodeAttr(const char* name, TmsRef* value) {
  QilI* db = interp ? interp->scene : nullptr;
  const bool text = Is(name, "nm") || Is(name, "alphaName");
  if (!text && !Is(name, "aspect") && !Is(name, "skipFrame")) return QilItemThing::SetCodeAttr(name, value);
  if (!db || !interp->CheckRow(A_SHOT, row, line) || !IsWholeShot(db, row)) return 0;
  if (text) {
    Str s;
    TextOf(interp, value, line, s);
    if (Is(name, "nm")) WriteImageName(db, row, s);
    else WriteAlphaName(db, row, s);
    return 1;
  }
  if (!value || (value->Kind() != kTmsNumber && value->Kind() != kTmsString)) return 0;
  const double x = value->ToDouble();
  if (Is(name, "skipFrame")) return WriteSkipFrame(interp, db, row, x, line);
  // The other aspects are derived by dividing by this one: a zero, negative
  // or non-number aspect would spoil them all, so it is refused.
  if (!(x > 0) || !std::isfinite(x)) return 0;
  WriteAspect(db, row, x);
  return 1;
}

// A moving object on the shot, hosted by the shot's camera (-1 when the
// shot has none), with the automatic-tracking preset of a new object.
TmsRef* QilShotObjListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || owner < 0 || owner >= db->GetSafeCount(A_SHOT)) return TmsRef::OperatorNew();
  const int row = db->NewObject(1).row;
  db->SetInt(owner, A_OBJ, row, ObjF::Shot);
  db->SetInt(db->GetShotCamera(owner), A_OBJ, row, ObjF::Host);
  ApplyAutoTrackPreset(db, row);
  return new QilObjThing(interp, line, row);
}

// A camera on a shot of its own, named after the first free "CameraNN",
// keyed at frame 0.
TmsRef* QilCamListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db) return TmsRef::OperatorNew();
  const int row = db->NewCamera().row;
  ApplyAutoTrackPreset(db, row);
  return new QilObjThing(interp, line, row);
}
