/*
 * Runs one FBX export from the script call to the written file, and holds the option, timing and
 * table-reading helpers it uses. ExportFbx builds a context on the stack, parses the options into
 * it and hands it to WriteFbxScene, which picks a format, fills an SDK scene and exports it as its
 * last step. The context carries the state between steps: document timing is set first, then
 * replaced by that of each selected camera, so TimeOf answers for whichever was set last. A
 * failure returns 0 early and the context's destructor releases what was made. The manager and the
 * IO settings outlive the context and serve later exports.
 */
#include "interchange/filmbox.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "core/base/version.h"
#include "image/reader.h"
#include "interchange/filmbox_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

FbxManager* manager = nullptr;
FbxIOSettings* exportSettings = nullptr;

}  // namespace

// Made on first use and kept in a plain static without a lock, so calls must stay on one thread. A
// failed Create leaves null, which WriteFbxScene checks for, and the next call tries again.
FbxManager* TheFbxManager() {
  if (!manager) manager = FbxManager::Create();
  return manager;
}

// ---------------------------------------------------------------- options

void ParseFbxOptions(const char* options, FbxExportOptions* o) {
  // The value comes before its letters and stays current until the next "$". "$1;Bb" sets both
  // frameMode and frameBase to 1, and "$0.5;s" sets scaling to 0.5.
  if (!options) return;
  std::string value;
  for (const char* p = options; *p; ++p) {
    if (*p == '$') {
      // A value runs to the next ";"; an unclosed one to the end.
      const char* end = std::strchr(p + 1, ';');
      value.assign(p + 1, end ? end : p + 1 + std::strlen(p + 1));
      // An unclosed value has used up the string, so no letter is left to apply it to.
      if (!end) break;
      p = end;
      continue;
    }
    // Both readings are taken for each letter, and text that is no number reads as 0. With no
    // value given yet, "v" therefore ends up at its lower limit of 1.
    const int i = std::atoi(value.c_str());
    const double d = CAtof(value.c_str());
    switch (*p) {
      case 'F':
        o->format = value;
        break;
      case 'V':
        o->fbxyear = value;
        break;
      case 'm':
        o->marker = value;
        break;
      case 'u':
        o->units = value;
        break;
      case 'P':
        o->password = value;
        break;
      case 's':
        o->scaling = d;
        break;
      case 'z':
        o->trksiz = d;
        break;
      case 'B':
        o->frameMode = i;
        break;
      case 'b':
        o->frameBase = i;
        break;
      case 'e':
        o->embed = 1;
        break;
      case 'f':
        // Counted letters ignore the current value and add one each time: "f" selects the vertical
        // field of view, "ff" the focal length.
        ++o->fov;
        break;
      case 'S':
        ++o->doScreen;
        break;
      case 'g':
        o->usePreprocessor = i;
        break;
      case 'G':
        o->uvScreenMode = i;
        break;
      // Rows of the projection screen: none would divide by zero, and more
      // than a thousand is no longer a screen but a memory bill.
      case 'v':
        o->vgrid = i < 1 ? 1 : (i > 1000 ? 1000 : i);
        break;
      case 't':
        o->flat = i;
        break;
      case 'c':
        o->relfar = d;
        break;
      case 'L':
        o->lmode = i;
        break;
      case 'R':
        o->fbxRotOrder = i;
        break;
      case 'C':
        o->setPlanes = 1;
        break;
      case 'w':
        o->which = i;
        break;
      case 'p':
        o->pcmode = i;
        break;
      case 'q':
        ++o->doQuad;
        break;
      case 'o':
        o->useOriginals = 1;
        break;
      case 'M':
        o->makeVertUniq = 1;
        break;
      case 'T':
        ++o->exportTrackers;
        break;
      case 'x':
        o->fixScreen = 1;
        break;
      case 'r':
        o->squareSize = i;
        break;
      case 'a':
        ++o->doAlphaTrans;
        break;
      case 'D':
        o->fixAD = i;
        break;
      case 'H':
        o->camhack = d;
        break;
      default:
        break;  // not a letter of the table: skipped
    }
  }
}

// ---------------------------------------------------------------- context

FbxExportContext::FbxExportContext(QilI* s) : scene(s) {}

// Both pointers are still null if the run failed before making them. The manager is shared with
// later runs and is not destroyed here.
FbxExportContext::~FbxExportContext() {
  if (exporter) exporter->Destroy();
  if (fbxScene) fbxScene->Destroy();
}

FbxManager* FbxExportContext::manager() const { return TheFbxManager(); }

int FbxExportContext::RotOrder() const {
  return options.fbxRotOrder >= 0 && options.fbxRotOrder <= 3 ? options.fbxRotOrder : 1;
}

// Uses the context's current offset and time mode, so DocumentTime or SetFbxCameraTiming has to
// run first. The sum is formed in 64 bits so that a large offset cannot overflow an int.
FbxTime FbxExportContext::TimeOf(int frame) const {
  FbxTime t;
  t.SetFrame(static_cast<int64_t>(frame) + frameOffset, timeMode);
  return t;
}

namespace {

int CameraOf(QilI* scene, int row) {
  // Follow the host links until a row hosts itself (a bad link ends it).
  for (int steps = 0; row >= 0 && steps < 1000; ++steps) {
    // The row itself is the fallback, so a row without a readable host counts as its own host and
    // ends the walk. The step limit stops a ring of rows that host each other.
    const int host = FbxRowInt(scene, A_OBJ, row, ObjF::Host, row);
    if (host == row || host < 0 || host >= scene->GetCount(A_OBJ)) return row;
    row = host;
  }
  return row;
}

// True only if the reader can name a file for image n; a shot without images or reader, or an n
// out of range, gives false. The name is needed just for this test and is freed at once.
bool IsImageSequence(QilI* scene, int shot, int n) {
  ShotImages* images = scene->GetShotImages(shot);
  Reader* reader = images ? images->reader : nullptr;
  if (n < 0 || !reader || n >= reader->FrameCount()) return false;
  char* name = reader->GetFrameFileName(n);
  if (!name) return false;
  std::free(name);
  return true;
}

}  // namespace

int FbxFirstImageOfShot(QilI* scene, int shot, int* firstFile) {
  const int interlaced = scene->GetShotFieldFactor(shot) == 2;
  int n = FbxRowInt(scene, A_SHOT, shot, ShotF::Start, 0);
  // The shot counts fields while the reader counts images, two fields to one: a start at field 7
  // lies in image 3.
  if (interlaced) n /= 2;
  // On -1 the caller's firstFile is left as it was.
  if (!IsImageSequence(scene, shot, n)) return -1;
  *firstFile = scene->GetShotImages(shot)->reader->FirstFrameNumber();
  return n;
}

// The result is what TimeOf adds to a shot frame. With a start of 10 and base 1, mode 0 gives -9,
// so frame 10 is written as 1; mode 1 gives 1, so it is written as 11. Values other than 1 and 2
// act as mode 0.
int ExportFrameOffset(QilI* scene, int shot, int mode, int base) {
  if (mode == 1) return base;
  if (mode != 2) return base - FbxRowInt(scene, A_SHOT, shot, ShotF::Start, 0);
  int firstFile = 0;
  // Without numbered image files there is no file number to follow, so mode 2 falls back to a
  // plain shift by base.
  if (FbxFirstImageOfShot(scene, shot, &firstFile) < 0) return base;
  // File numbers count images and the shot may count fields, hence the factor: a first file 100
  // with factor 2 gives an offset of 200.
  return firstFile * scene->GetShotFieldFactor(shot);
}

int FbxFrameOffset(FbxExportContext* ctx, int shot) {
  return ExportFrameOffset(ctx->scene, shot, ctx->options.frameMode, ctx->options.frameBase);
}

void SetFbxFrameRate(FbxExportContext* ctx, double rate) {
  ctx->frameRate = rate;
  FbxTime::EMode mode = FbxTime::ConvertFrameRateToTimeMode(rate, 0.001);
  // The SDK answers eDefaultMode when no preset lies within 0.001 of the rate. A rate such as 17
  // then becomes a custom mode, which takes its actual rate from the second argument below.
  if (mode == FbxTime::eDefaultMode) mode = FbxTime::eCustom;
  ctx->timeMode = mode;
  FbxSetGlobalTimeMode(mode, rate);
}

// Overwrites the shared timing, so it must run before the writers of this camera. Rows without a
// readable shot value get the fallbacks given here, such as 24 frames per second.
void SetFbxCameraTiming(FbxExportContext* ctx, int camera) {
  QilI* s = ctx->scene;
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  ctx->imageAspect = FbxRowDouble(s, A_SHOT, shot, ShotF::ImageAspect, 1.0);
  ctx->firstFrame = FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0);
  ctx->lastFrame = FbxRowInt(s, A_SHOT, shot, ShotF::Stop, 0);
  SetFbxFrameRate(ctx, FbxRowDouble(s, A_SHOT, shot, ShotF::Rate, 24.0));
  // Columns round half away from zero only where the product is exact:
  // rint, as the screen itself counts them.
  const double cols = std::rint(ctx->options.vgrid * ctx->imageAspect);
  // A product halfway between two integers goes to the even one in the default rounding mode: 10
  // rows at aspect 1.25 make 12.5 and so 12 columns. At least one column is kept for very narrow
  // images.
  ctx->screenColumns = cols < 1 ? 1 : static_cast<int>(cols);
  ctx->frameOffset = FbxFrameOffset(ctx, shot);
}

// ---------------------------------------------------------------- run

namespace {

struct UnitName {
  const char* name;
  const FbxSystemUnit* unit;
};
// Names are matched exactly, including case. The entries point at the SDK's own unit objects and
// own nothing.
const UnitName kUnits[] = {
    {"mm", &FbxSystemUnit::mm},   {"cm", &FbxSystemUnit::cm},   {"dm", &FbxSystemUnit::dm},
    {"m", &FbxSystemUnit::m},     {"km", &FbxSystemUnit::km},   {"in", &FbxSystemUnit::Inch},
    {"ft", &FbxSystemUnit::Foot}, {"yd", &FbxSystemUnit::Yard}, {"mi", &FbxSystemUnit::Mile}};

// -1 when the description names no format of the registry.
int ChooseWriterFormat(const std::string& description) {
  FbxIOPluginRegistry* registry = TheFbxManager()->GetIOPluginRegistry();
  int chosen = registry->GetNativeWriterFormat();
  if (description.empty()) return chosen;
  bool matched = false;
  for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
    if (description == registry->GetWriterFormatDescription(i)) {
      // The loop runs on after a match, so the last of several formats with the same description
      // wins.
      chosen = i;
      matched = true;
    }
  }
  return matched ? chosen : -1;
}

void DocumentInfo(FbxExportContext* ctx) {
  FbxDocumentInfo* info = FbxDocumentInfo::Create(ctx->manager(), "");
  info->Original_ApplicationVendor.Set("Kestrune, Inc.");
  info->Original_ApplicationName.Set("Quillmere");
  info->Original_ApplicationVersion.Set(kVersionFull);
  info->Original_FileName.Set(ctx->scene->fileName.Text());
  info->Original_DateTime_GMT.Set(FbxDateTime::currentDateTimeGMT().toString().c_str());
  ctx->fbxScene->SetDocumentInfo(info);
}

// Needs the take and the FBX scene to exist. The shot is that of the active object, whose rate
// becomes the document rate.
void DocumentTime(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  const int shot = FbxRowInt(s, A_OBJ, s->activeObject.row, ObjF::Shot, 0);
  SetFbxFrameRate(ctx, FbxRowDouble(s, A_SHOT, shot, ShotF::Rate, 24.0));
  // Kept apart from frameRate, which SetFbxCameraTiming replaces for each camera, because
  // CameraSelected compares against the document rate throughout the loop.
  ctx->customRate = ctx->frameRate;
  FbxGlobalSettings& g = ctx->fbxScene->GetGlobalSettings();
  g.SetCustomFrameRate(ctx->customRate);
  g.SetTimeMode(ctx->timeMode);
  const int first = FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0);
  const int last = FbxRowInt(s, A_SHOT, shot, ShotF::Stop, 0);
  // Must be set before the span below, since TimeOf adds it to both ends.
  ctx->frameOffset = FbxFrameOffset(ctx, shot);
  ctx->firstFrame = first;
  ctx->lastFrame = last + 1;
  // The take stops at its last frame's time, as readers take it.
  FbxTimeSpan span(ctx->TimeOf(first), ctx->TimeOf(last));
  g.SetTimelineDefaultTimeSpan(span);
  ctx->take->SetLocalTimeSpan(span);
  ctx->take->SetReferenceTimeSpan(span);
}

// An empty or unknown name matches nothing and leaves the scene's units as the SDK made them.
// Setting the units only labels the file; coordinates are scaled by the "s" option in
// FbxPointToFile.
void Units(FbxExportContext* ctx) {
  for (const UnitName& u : kUnits) {
    if (ctx->options.units == u.name) {
      ctx->fbxScene->GetGlobalSettings().SetOriginalSystemUnit(*u.unit);
      ctx->fbxScene->GetGlobalSettings().SetSystemUnit(*u.unit);
    }
  }
}

bool CameraSelected(FbxExportContext* ctx, int row) {
  const int which = ctx->options.which;
  if (which == 0) return row == ctx->camera;
  if (which != 1) return true;
  const int shot = FbxRowInt(ctx->scene, A_OBJ, row, ObjF::Shot, 0);
  // The tolerance absorbs rounding in stored rates but still separates close ones: 23.976 and 24
  // differ by 0.024, so such a camera is left out.
  return std::fabs(FbxRowDouble(ctx->scene, A_SHOT, shot, ShotF::Rate, 24.0) - ctx->customRate) <=
         0.0001;
}

void CamerasAndObjects(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  const int rows = s->GetCount(A_OBJ);
  for (int row = 0; row < rows; ++row) {
    // Only rows that host themselves are cameras here. Rows with another host are passed over by
    // this loop.
    if (FbxRowInt(s, A_OBJ, row, ObjF::Host, row) != row || !CameraSelected(ctx, row)) continue;
    SetFbxCameraTiming(ctx, row);
    if (FbxRowInt(s, A_OBJ, row, ObjF::IsExported, 1)) {
      ctx->worldSize = FbxRowDouble(s, A_OBJ, row, ObjF::WorldSize, 100.0);
      ExportFbxCamera(ctx, row);
    } else {
      // A camera that is not exported has no node to hold its trackers, so they go directly under
      // the root.
      ExportFbxTrackers(ctx, row, ctx->root, row);
    }
    ExportFbxMovingObjects(ctx, row);
  }
}

}  // namespace

// The order matters: format and exporter settings come before the scene, the take before the
// document timing, and the node tables before the writers. The exporter writes the scene only at
// the end.
int WriteFbxScene(FbxExportContext* ctx, const char* fileName) {
  ctx->fileName = fileName ? fileName : "";
  FbxManager* m = TheFbxManager();
  if (!m) return 0;
  // Made once and shared by later exports through the manager, so the properties set below must be
  // set on each run to replace those of the one before.
  if (!exportSettings) {
    exportSettings = FbxIOSettings::Create(m, "IOSRoot");
    if (!exportSettings) return 0;
    m->SetIOSettings(exportSettings);
  }
  ctx->exporter = FbxExporter::Create(m, "");
  const FbxExportOptions& o = ctx->options;
  // A format we do not write gets nothing rather than an FBX under its name.
  const int format = ChooseWriterFormat(o.format);
  if (format < 0) return 0;
  // DXF output keeps the scene's own axes: both transforms become the identity instead of the Y-up
  // turn.
  if (o.format.find("*.dxf") != std::string::npos) {
    ctx->toFile = ctx->fromFile = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  }
  exportSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", o.embed != 0);
  // Protected files are a format of their own that we cannot write.
  if (!o.password.empty()) return 0;
  exportSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", false);
  if (!ctx->exporter->Initialize(ctx->fileName.c_str(), format, exportSettings)) return 0;
  if (!o.fbxyear.empty()) {
    ctx->exporter->SetFileExportVersion(o.fbxyear.c_str(), 0);
    // Takes the four digits after "FBX": "FBX202000" gives 2020 and "FBX201900" gives 2019, which
    // skips the call. An identifier of three characters or fewer reads as 0.
    const std::string year = o.fbxyear.size() > 3 ? o.fbxyear.substr(3, 4) : "";
    if (std::atoi(year.c_str()) >= 2020) FbxTCSetDefinition(0);
  } else {
    FbxTCSetDefinition(0);
  }
  ctx->fbxScene = FbxScene::Create(m, "Quillmere Scene");
  ctx->root = ctx->fbxScene->GetRootNode();
  ctx->take = FbxAnimStack::Create(ctx->fbxScene, "Take 001");
  ctx->layer = FbxAnimLayer::Create(ctx->fbxScene, "Base Layer");
  ctx->take->AddMember(ctx->layer);
  // Must match the name the take was created with, since the link is by name.
  ctx->fbxScene->ActiveAnimStackName.Set("Take 001");
  DocumentInfo(ctx);
  DocumentTime(ctx);
  FbxGlobalSettings& g = ctx->fbxScene->GetGlobalSettings();
  g.SetAmbientColor(FbxColor(0.2, 0.2, 0.2, 1));
  Str cameraName;
  // Without a camera the name stays empty.
  if (ctx->camera >= 0) ctx->scene->GetString(&cameraName, A_OBJ, ctx->camera, ObjF::Name);
  g.SetDefaultCamera(cameraName.Text());
  Units(ctx);
  // Sized to the tables and filled with null, so that a row can index its entry directly and an
  // unwritten one can be told apart.
  ctx->objectNodes.assign(ctx->scene->GetCount(A_OBJ), nullptr);
  ctx->meshNodes.assign(ctx->scene->GetCount(A_MESH), nullptr);
  CamerasAndObjects(ctx);
  NestFbxGeoHNodes(ctx);
  ExportFbxLights(ctx);
  for (int mesh = 0, n = ctx->scene->GetCount(A_MESH); mesh < n; ++mesh) {
    // Only meshes without a parent are started here, under the root; a missing parent field counts
    // as none.
    if (FbxRowInt(ctx->scene, A_MESH, mesh, MeshF::Parent, -1) < 0)
      ExportFbxMesh(ctx, mesh, ctx->root, ctx->camera);
  }
  if (o.pcmode == 3) ExportFbxSkinsAndPivots(ctx);
  for (int flex = 0, n = ctx->scene->GetCount(A_FLEX); flex < n; ++flex) {
    // As with the meshes, a flex that belongs to an object is not started from this loop.
    if (FbxRowInt(ctx->scene, A_FLEX, flex, FlexF::Object, -1) < 0)
      ExportFbxFlex(ctx, flex, ctx->root);
  }
  ExportFbxHelpers(ctx);
  // The false asks for a blocking export: the call returns when the writing is over, as it must,
  // because the caller's context then destroys the exporter and the scene.
  return ctx->exporter->Export(ctx->fbxScene, false) ? 1 : 0;
}

int ExportFbx(QilI* scene, const char* fileName, const char* options) {
  FbxExportContext ctx(scene);
  ctx.camera = CameraOf(scene, scene->activeObject.row);
  ParseFbxOptions(options, &ctx.options);
  // Degrees to radians. An angle of 0 gives the identity; 90 gives, up to rounding, the rows (0,
  // 0, -1), (0, 1, 0), (1, 0, 0), which leave the middle axis in place.
  const double a = ctx.options.camhack * 0.017453292519943295;
  ctx.cameraAdjust =
      Transform{{std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a), 0, 0, 0}};
  return WriteFbxScene(&ctx, fileName);
}

double ExportFbxMethod(QilI* scene, const char* fileName, const char* options) {
  if (!fileName) return 0;
  return ExportFbx(scene, fileName, options ? options : "");
}

// ---------------------------------------------------------------- shared

int FbxRowInt(QilI* s, int table, int row, int field, int fallback) {
  // The type must match exactly, so a field holding a double gives the fallback too rather than a
  // converted number. A negative row stands for "no row".
  if (row < 0 || s->GetSafeType(table, row, field) != DT_INT) return fallback;
  return s->GetInt(table, row, field);
}

double FbxRowDouble(QilI* s, int table, int row, int field, double fallback) {
  if (row < 0 || s->GetSafeType(table, row, field) != DT_DBL) return fallback;
  return s->GetDouble(table, row, field);
}

bool FbxRowVector(QilI* s, int table, int row, int field, Vector* out) {
  // On false the caller's vector is left untouched, so it must hold a default or the result must
  // be checked.
  if (row < 0 || s->GetSafeType(table, row, field) != DT_VECTOR) return false;
  s->Get(DT_VECTOR, out, sizeof *out, table, row, field);
  return true;
}

// Rotates, adds the translation in m[9] to m[11], then scales, so the translation is scaled too.
// With the default axes and a scaling of 2, (1, 2, 3) turns to (1, 3, -2) and is written as (2, 6,
// -4). The temporary q lets out be the same array as p.
void FbxPointToFile(const FbxExportContext* ctx, const double* p, double* out) {
  double q[3];
  XformApplyRot(q, p, &ctx->toFile);
  for (int k = 0; k < 3; ++k) out[k] = (q[k] + ctx->toFile.m[9 + k]) * ctx->options.scaling;
}

FbxDouble3 FbxColorOf(uint32_t c) {
  // This is 1/255. For 0x00FF8000 the red is 0, the green 128/255 or about 0.502, and the blue 1;
  // the top byte is ignored.
  const double f = 0.00392156862745098;
  return FbxDouble3((c & 0xff) * f, ((c >> 8) & 0xff) * f, ((c >> 16) & 0xff) * f);
}

void AddFbxKey(FbxAnimCurve* curve, FbxTime time, double value) {
  // KeyAdd returns the index of a key already at that time, so a repeated time replaces the value
  // instead of adding a second key.
  const int k = curve->KeyAdd(time);
  curve->KeySet(k, time, static_cast<float>(value), FbxAnimCurveDef::eInterpolationLinear,
                FbxAnimCurveDef::eTangentAuto, 0, 0, FbxAnimCurveDef::eWeightedNone,
                FbxAnimCurveDef::sDEFAULT_WEIGHT, FbxAnimCurveDef::sDEFAULT_WEIGHT,
                FbxAnimCurveDef::sDEFAULT_VELOCITY, FbxAnimCurveDef::sDEFAULT_VELOCITY);
}
