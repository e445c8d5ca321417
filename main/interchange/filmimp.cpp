// The FBX import's driver: the options, the run record and its log, the
// file's timing and axes, the walk, and the links made after it.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "interchange/filmimp.h"
#include "interchange/filmimp_pvt.h"
#include "mesh/data/meshrow.h"
#include "mesh/meshimportrow.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

double gFbxLastReportedScale[4] = {1, 1, 1, 1};

namespace {

// Takes longer than this many frames are cut: a corrupt span would
// otherwise walk for hours.
constexpr int64_t kMaxTakeFrames = 1000000;
// Frame samples one import may take over all its cameras and objects (each
// a pose evaluated and a path key per frame, some 240 bytes): twice the
// longest take, so a small file whose take runs for ever cannot multiply
// it by its cameras.
constexpr int64_t kMaxImportSamples = 2 * kMaxTakeFrames;

const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
// FBX is Y up, the scene Z up: (x, y, z) becomes (x, -z, y).
const Transform kFromFbx{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
const Transform kToFbx{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};

// The main window's private message that opens a file with its default
// application (the main window sits above this floor).
constexpr UINT kOpenDocumentMessage = 3878;

FbxManager* gManager = nullptr;
FbxIOSettings* gSettings = nullptr;

// Decimal with an optional sign after leading blanks; 0 without digits,
// the int's end when it does not fit.
int ParseInt(const std::string& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

bool IsDxf(const char* path) {
  Str ext;
  PathExtension(path, &ext);
  return AsciiCaseCompare(ext.Text(), ".dxf") == 0;
}

void SetShotTiming(FbxImportContext* ctx, int shot) {
  QilI* s = ctx->scene;
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return;
  s->SetInt(ctx->first, A_SHOT, shot, ShotF::Start);
  s->SetInt(ctx->last, A_SHOT, shot, ShotF::Stop);
  s->SetInt(ctx->last + 1, A_SHOT, shot, ShotF::FrameCount);
  if (ctx->rate > 0) s->SetDouble(ctx->rate, A_SHOT, shot, ShotF::Rate);
}

int FindObjectOfNode(const FbxImportContext* ctx, const FbxNode* node) {
  if (!node) return -1;
  for (size_t k = 0; k < ctx->objectNodes.size(); ++k)
    if (ctx->objectNodes[k] == node) return static_cast<int>(k);
  return -1;
}

// The frame at or before time t; a time a hair short of a frame (a writer
// that rounded a rate's frame times) is that frame.
int64_t FrameAt(FbxTime t, FbxTime::EMode mode) {
  FbxTime one;
  one.SetFrame(1, mode);
  const int64_t d = one.Get();
  if (d <= 0) return 0;
  int64_t q = t.Get() / d, r = t.Get() % d;
  if (r < 0) {
    --q;
    r += d;
  }
  if (r > 0 && d - r <= d / 1000) ++q;
  return q;
}

// Reads the timing of the current take; false, with the scene untouched
// and the reason in ctx->failure, when posing every camera and object at
// each of its frames would cost more than one import may.
bool ReadTiming(FbxImportContext* ctx) {
  FbxGlobalSettings& g = ctx->fbxScene->GetGlobalSettings();
  const FbxTime::EMode mode = g.GetTimeMode();
  double rate = mode == FbxTime::eCustom ? g.GetCustomFrameRate() : FbxTime::GetFrameRate(mode);
  if (!(rate > 0) || !std::isfinite(rate)) rate = FbxTime::GetFrameRate(mode);
  ctx->timeMode = mode;
  ctx->rate = rate;
  FbxSetGlobalTimeMode(mode, rate);
  ctx->Log("Frame rate %g\n", rate);

  FbxTimeSpan span;
  g.GetTimelineDefaultTimeSpan(span);
  // The take the file marks current, else its first: a file of every
  // action holds many, and only the current one moves the whole hierarchy.
  std::vector<std::string> names;
  ctx->fbxScene->FillAnimStackNameArray(names);
  std::string name = ctx->fbxScene->ActiveAnimStackName.GetString();
  FbxAnimStack* stack = name.empty() ? nullptr : ctx->fbxScene->FindAnimStack(name.c_str());
  if (!stack && !names.empty()) {
    name = names[0];
    stack = ctx->fbxScene->FindAnimStack(name.c_str());
  }
  if (stack) {
    ctx->fbxScene->SetCurrentAnimationStack(stack);
    if (const FbxTakeInfo* take = ctx->fbxScene->GetTakeInfo(name.c_str())) span = take->mLocalTimeSpan;
  } else {
    ctx->Log("Error: no animation stack found, will use global\n");
  }
  // A take's stop is the time of its last frame: a stop between frames
  // ends on the frame before it.
  int64_t first = FrameAt(span.GetStart(), mode);
  int64_t last = FrameAt(span.GetStop(), mode);
  first = std::max<int64_t>(std::min<int64_t>(first, INT_MAX / 2), INT_MIN / 2);
  last = std::max<int64_t>(std::min<int64_t>(last, INT_MAX / 2), INT_MIN / 2);
  // A take that stops at or before its start still holds the frame it
  // starts on; a shot never gets a backwards or empty range.
  if (last < first) {
    ctx->Log("*** Take ends before it starts; read as one frame\n");
    ++ctx->errorCount;
    last = first;
  }
  if (last - first >= kMaxTakeFrames) {
    ctx->Log("*** Take of %lld frames cut to %lld\n", static_cast<long long>(last - first + 1),
             static_cast<long long>(kMaxTakeFrames));
    ++ctx->errorCount;
    last = first + kMaxTakeFrames - 1;
  }
  ctx->first = static_cast<int>(first);
  ctx->last = static_cast<int>(last);
  ctx->Log("Frames [%d,%d]\n", ctx->first, ctx->last);
  FbxNode* root = ctx->fbxScene->GetRootNode();
  int64_t samples = 0;
  for (int k = 0; k < root->GetChildCount(); ++k)
    samples += CountFbxImportSamples(ctx, root->GetChild(k));
  if (samples > kMaxImportSamples) {
    ctx->failure.Printf(
        "take '%s' of %lld frames would need %lld samples of its cameras and objects, "
        "more than the %lld an import may take",
        stack ? name.c_str() : "(timeline)", static_cast<long long>(last - first + 1),
        static_cast<long long>(samples), static_cast<long long>(kMaxImportSamples));
    ctx->Log("*** %s\n", ctx->failure.Text());
    ++ctx->errorCount;
    return false;
  }
  if (ctx->options.zeroBase) {
    ctx->frameOffset = ctx->first;
    ctx->last -= ctx->first;
    ctx->first = 0;
  }
  if (!(ctx->options.what & 1)) GiveShotFbxTiming(ctx, FbxImportActiveShot(ctx->scene));
  const FbxColor a = g.GetAmbientColor();
  // A colour that is not a number reads as 0.
  auto Byte = [](double c) {
    const double v = std::rint(c * 255);
    return !(v > 0) ? 0 : v > 255 ? 255 : static_cast<int>(v);
  };
  ctx->scene->SetInt(Byte(a.mRed) | Byte(a.mGreen) << 8 | Byte(a.mBlue) << 16, A_SCENE,
                     ScnF::AmbientColor);
  if (g.GetOriginalUpAxis() == 2) ctx->toFbx = ctx->fromFbx = kIdentity;
  return true;
}

// Objects under objects become GeoH children; meshes under objects are
// attached to them, placed relative to the object's first pose.
void LinkHierarchies(FbxImportContext* ctx) {
  QilI* s = ctx->scene;
  for (size_t j = 0; j < ctx->objectNodes.size(); ++j) {
    if (!ctx->objectNodes[j]) continue;
    const int k = FindObjectOfNode(ctx, ctx->objectNodes[j]->GetParent());
    if (k < 0) continue;
    s->SetInt(10, A_OBJ, static_cast<int>(j), ObjF::SolverMode);
    s->SetGeoHParent(ObjRef{static_cast<int>(j)}, ObjRef{k});
  }
  for (size_t j = 0; j < ctx->meshNodes.size(); ++j) {
    if (!ctx->meshNodes[j]) continue;
    const int k = FindObjectOfNode(ctx, ctx->meshNodes[j]->GetParent());
    if (k < 0) continue;
    const int mesh = static_cast<int>(j);
    Transform local, pose, inv, out;
    s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
    OldTransformKey key{};
    s->GetObjPose(ObjRef{k}, ctx->first, &key, kPathSolvedElseSeed);
    pose = key.xform;
    XformInvert(&inv, &pose);
    XformMul(&out, &local, &inv);
    SetMeshLocalTransform(s, mesh, out);
    SetMeshParent(s, mesh, k);
  }
}

// The log's last lines; the run's answer.
int Finish(FbxImportContext* ctx) {
  if (ctx->Detail()) {
    Str drive, folder, name, ext;
    ctx->path.SplitPath(&drive, &folder, &name, &ext);
    ctx->Log("Finished reading %s\n", name.Text());
  }
  if (ctx->errorCount)
    ctx->Log("Errors: %d encountered!\n", ctx->errorCount);
  else
    ctx->Log("Success!\n");
  return 1;
}

}  // namespace

void ParseFbxImportOptions(const char* text, FbxImportOptions* o) {
  if (!text) return;
  std::string param;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '$') {
      param.clear();
      for (++p; *p && *p != ';'; ++p) param.push_back(*p);
      if (!*p) break;
      continue;
    }
    switch (c) {
      case 'w': o->what = ParseInt(param); break;
      case 'k': o->rigKeys = ParseInt(param); break;
      case 'c': o->rigKeyFrame = ParseInt(param); break;
      case 's': {
        // A scale that is not a finite number would poison every point.
        const double v = CStrtod(param.c_str(), nullptr);
        o->scale = std::isfinite(v) ? v : 1.0;
        break;
      }
      case 'B': ++o->bakeScale; break;
      case 'K': ++o->keepFaceNormals; break;
      case 'S': ++o->shadows; break;
      case 'b': ++o->backFace; break;
      case 'r': ++o->report; break;
      case 'x': ++o->intoActiveCamera; break;
      case 'z': ++o->zeroBase; break;
      default: break;
    }
  }
}

FbxImportContext::FbxImportContext(QilI* s) : scene(s), toFbx(kToFbx), fromFbx(kFromFbx) {
  for (int k = 0; k < 3; ++k) gFbxLastReportedScale[k] = 1;
  // Without a logs folder (a program not set up) the run goes on unlogged.
  if (LogsFolder && *LogsFolder) {
    logPath.MakePath(nullptr, LogsFolder, "fbximplog.txt", nullptr);
    log = CreateRegularFile(logPath.Text(), "w");
  }
  if (log) std::setvbuf(log, nullptr, _IONBF, 0);
}

FbxImportContext::~FbxImportContext() {
  if (log) std::fclose(log);
  if (options.report >= 1 && logPath.Len() > 0) {
    // The main window opens the log with the default application and frees the copy.
    char* copy = strdup(logPath.Text());
    if (!copy || !scene || !scene->mainWindow ||
        !PostMessage(scene->mainWindow, kOpenDocumentMessage, 0, reinterpret_cast<LPARAM>(copy)))
      std::free(copy);
  }
  if (importer) importer->Destroy();
  if (fbxScene) fbxScene->Destroy();
}

void FbxImportContext::Log(const char* format, ...) {
  if (!log) return;
  va_list args;
  va_start(args, format);
  CVPrint(log, format, args);
  va_end(args);
}

FbxTime FbxImportTime(const FbxImportContext* ctx, int frame) {
  FbxTime t;
  t.SetFrame(static_cast<int64_t>(frame) + ctx->frameOffset, ctx->timeMode);
  return t;
}

int FbxImportActiveShot(QilI* scene) {
  const int o = scene->activeObject.row;
  if (o < 0 || o >= scene->GetSafeCount(A_OBJ)) return scene->GetSafeCount(A_SHOT) > 0 ? 0 : -1;
  return scene->GetInt(A_OBJ, o, ObjF::Shot);
}

void GiveShotFbxTiming(FbxImportContext* ctx, int shot) {
  SetShotTiming(ctx, shot);
  // The paths and fields of view of the shot's objects follow its new length.
  QilI* s = ctx->scene;
  for (int i = 0; i < s->GetSafeCount(A_OBJ); ++i) {
    if (s->GetInt(A_OBJ, i, ObjF::Shot) != shot) continue;
    s->InterpolateObjPath(ObjRef{i}, 1, 0);
    if (s->GetInt(A_OBJ, i, ObjF::Host) == i) s->InterpolateObjFOV(ObjRef{i}, 1, 0);
  }
}

int ReadFbxScene(FbxImportContext* ctx, const char* path) {
  ctx->path = path ? path : "";
  ctx->Log("Reading '%s'\n", ctx->path.Text());
  if (IsDxf(ctx->path.Text())) ctx->toFbx = ctx->fromFbx = kIdentity;
  if (IsFbxImportDxf(ctx->path.Text())) {
    if (!ReadFbxDxf(ctx)) return 0;
    return Finish(ctx);
  }
  if (!gManager) gManager = FbxManager::Create();
  if (!gSettings && gManager) {
    gSettings = FbxIOSettings::Create(gManager, "IOSRoot");
    gManager->SetIOSettings(gSettings);
    gSettings->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Link", true);
  }
  if (!gManager || !gSettings) return 0;
  ctx->importer = FbxImporter::Create(gManager, "");
  if (!ctx->importer->Initialize(ctx->path.Text(), -1, gSettings)) {
    ctx->failure = ctx->importer->GetStatus().GetErrorString();
    ctx->Log("*** '%s' cannot be read: %s\n", ctx->path.Text(), ctx->failure.Text());
    return 0;
  }
  ctx->fbxScene = FbxScene::Create(gManager, "Quillmere Scene");
  ctx->importer->Import(ctx->fbxScene);
  ctx->importer->Destroy();
  ctx->importer = nullptr;
  if ((ctx->options.what & 32) && !ReadTiming(ctx)) return 0;
  ctx->rootNode = ctx->fbxScene->GetRootNode();
  for (int k = 0; k < ctx->rootNode->GetChildCount(); ++k) ReadFbxNode(ctx, ctx->rootNode->GetChild(k));
  if ((ctx->options.what & 1) && ctx->camerasRead == 0)
    GiveShotFbxTiming(ctx, FbxImportActiveShot(ctx->scene));
  // Objects read with a camera are shot by it, not by the shot that was
  // active before: they share its timing, wherever the walk met them.
  if (ctx->cameraShot >= 0)
    for (size_t j = 0; j < ctx->objectNodes.size(); ++j)
      if (ctx->objectNodes[j] && !ctx->scene->IsCamera(ObjRef{static_cast<int>(j)}))
        ctx->scene->SetObjShot(ObjRef{static_cast<int>(j)}, ctx->cameraShot);
  LinkHierarchies(ctx);
  if (ctx->meshesRead > 0)
    for (FbxNode* node : ctx->meshNodes)
      if (node) ReadFbxDeformers(ctx, node);
  // Objects that became GeoH members are done: their motion comes from the file.
  for (size_t j = 0; j < ctx->objectNodes.size(); ++j)
    if (ctx->objectNodes[j] && ctx->scene->GetInt(A_OBJ, static_cast<int>(j), ObjF::SolverMode) == 10)
      ctx->scene->SetInt(1, A_OBJ, static_cast<int>(j), ObjF::GeoHLock);
  return Finish(ctx);
}

int ImportFbx(QilI* scene, const char* path, const char* options) {
  FbxImportContext ctx(scene);
  ParseFbxImportOptions(options, &ctx.options);
  return ReadFbxScene(&ctx, path);
}

double ImportFbxMethod(QilI* scene, const char* path, const char* options) {
  return ImportFbx(scene, path, options);
}

int ImportFbxMesh(QilI* scene, const char* path, int* mesh) {
  FbxImportContext ctx(scene);
  ctx.options.what = 4;
  ctx.options.shadows = 1;
  ctx.options.singleMesh = true;
  if (mesh && *mesh >= 0) ctx.options.targetMesh = *mesh;
  const int ok = ReadFbxScene(&ctx, path);
  if (!ok && ctx.failure.Len() > 0) {
    // The reason goes to the user as well as to the log.
    Str text, drive, folder, name, ext;
    ctx.path.SplitPath(&drive, &folder, &name, &ext);
    text.Printf("%s%s cannot be read: %s", name.Text(), ext.Text(), ctx.failure.Text());
    ImportMessage(scene, text.Text(), MB_OK | MB_ICONWARNING);
  }
  if (!ok || ctx.options.targetMesh < 0) return 0;
  const MeshThing item(scene, ctx.options.targetMesh);
  SelectThing(scene, &item);
  if (mesh) *mesh = ctx.options.targetMesh;
  return 1;
}
