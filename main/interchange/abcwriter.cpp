/*
 * Runs one Alembic export, from the options string to the closed archive. The options are parsed
 * into a context, the active object's camera supplies the first timing, and then either one mesh
 * is written or the scene is walked camera by camera, followed by the meshes without a parent. The
 * context is the state shared with the writers: shot, frame range, rate and time sampling are
 * replaced for each selected camera, so they must be set before anything of that camera is
 * written. Errors thrown while writing end in the log and a result of 0.
 */
#include "interchange/abcwriter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/version.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {

time_t (*gClock)() = nullptr;

Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}

Transform Inverse(const Transform& t) {
  Transform out;
  XformInvert(&out, &t);
  return out;
}

Transform Pose(QilI* s, int row, int frame) {
  OldTransformKey key{};
  s->GetObjPose(ObjRef{row}, frame, &key, kPathSolvedElseSeed);
  return key.xform;
}

// Gives -1 when the field holds no id, when the id is 0, which stands for no parent, and when no
// object has that id.
int GeoHParentRow(QilI* s, int row) {
  if (s->GetSafeType(A_OBJ, row, ObjF::GeoHParent) != DT_LONG) return -1;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_OBJ, row, ObjF::GeoHParent);
  return id ? AbcRowOfId(s, A_OBJ, ObjF::UniqueId, id) : -1;
}

// The pose in the GeoH parent's frame, the plain pose without a parent.
Transform RelativePose(QilI* s, int row, int parent, int frame) {
  const Transform p = Pose(s, row, frame);
  // The object's pose comes first and the parent's inverse second, so that multiplying by the
  // parent's pose on the right gives the plain pose back.
  return parent < 0 ? p : Mul(p, Inverse(Pose(s, parent, frame)));
}

// Follows the host links up to the object that is its own host: if row 5 names 2 and row 2 names
// 2, the result is 2. A host out of range ends the walk at the current row, and a negative row
// comes back unchanged.
int CameraOf(QilI* scene, int row) {
  // The step limit ends the walk when hosts refer to each other in a circle.
  for (int steps = 0; row >= 0 && steps < 1000; ++steps) {
    const int host = FbxRowInt(scene, A_OBJ, row, ObjF::Host, row);
    if (host == row || host < 0 || host >= scene->GetCount(A_OBJ)) return row;
    row = host;
  }
  return row;
}

// An object without a host value counts as a camera too, since the fallback is its own row.
bool IsCamera(QilI* s, int row) { return FbxRowInt(s, A_OBJ, row, ObjF::Host, row) == row; }

void SetShotTiming(AbcExportContext* ctx, int camera) {
  QilI* s = ctx->scene;
  ctx->shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  ctx->start = FbxRowInt(s, A_SHOT, ctx->shot, ShotF::Start, 0);
  ctx->stop = FbxRowInt(s, A_SHOT, ctx->shot, ShotF::Stop, 0);
  // A reversed range shrinks to its first frame, so the sample loops run at least once.
  if (ctx->stop < ctx->start) ctx->stop = ctx->start;
  ctx->rate = FbxRowDouble(s, A_SHOT, ctx->shot, ShotF::Rate, 24.0);
}

// The shot's sampling: frame f at (f + offset) / rate.
void AddShotSampling(AbcExportContext* ctx) {
  const int offset = AbcFrameOffset(ctx, ctx->shot);
  // The sampling starts at the shot's first frame, so the writers must add their samples from
  // start upward, one a frame. With start 0, offset 1 and rate 24 the first sample lies at 1/24
  // second.
  ctx->timeSampling = ctx->archive.AddTimeSampling(1.0 / ctx->rate, (offset + ctx->start) / ctx->rate);
}

bool CameraSelected(AbcExportContext* ctx, int row) {
  QilI* s = ctx->scene;
  const int shot = FbxRowInt(s, A_OBJ, row, ObjF::Shot, 0);
  // The tolerance absorbs rounding in stored rates but still keeps 23.976 and 24 apart.
  const bool sameRate = std::fabs(FbxRowDouble(s, A_SHOT, shot, ShotF::Rate, 24.0) - ctx->rate) < 1e-4;
  switch (ctx->options.which) {
    case 0:
      return shot == s->activeShot;
    case 1:
      return sameRate;
    case 2:
      return sameRate && FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0) == ctx->start &&
             FbxRowInt(s, A_SHOT, shot, ShotF::Stop, 0) == ctx->stop;
    case 3:
      return true;
    default:
      // An unknown choice selects no camera, which leaves only the meshes without a parent to be
      // written.
      return false;
  }
}

std::string Metadata(QilI* s) {
  const time_t now = gClock ? gClock() : std::time(nullptr);
  char date[64] = "";  // ctime_r writes at most 26 bytes
  if (!ctime_r(&now, date)) date[0] = 0;
  // ctime_r ends its text with a newline, which must not get into the metadata.
  date[std::strcspn(date, "\n")] = 0;
  std::string meta = std::string("_ai_Application=Quillmere ") + kVersionFull + ";_ai_DateWritten=" + date;
  const std::string description = std::string("Exported from: ") + (s->fileName.Len() ? s->fileName.Text() : "(unnamed)");
  // "=" and ";" separate the entries: such a description is left out.
  if (description.find_first_of("=;") == std::string::npos) meta += ";_ai_Description=" + description;
  return meta;
}

void WholeScene(AbcExportContext* ctx) {
  QilI* s = ctx->scene;
  AbcOObject* top = ctx->archive.Top();
  const int rows = s->GetCount(A_OBJ);
  for (int cam = 0; cam < rows; ++cam) {
    if (!IsCamera(s, cam) || !CameraSelected(ctx, cam)) continue;
    // The order matters: the sampling and the screen columns are derived from the timing set here,
    // and the camera and its objects then use them.
    SetShotTiming(ctx, cam);
    ctx->aspect = FbxRowDouble(s, A_SHOT, ctx->shot, ShotF::ImageAspect, 1.0);
    ctx->screenColumns = AbcScreenColumns(ctx->aspect, ctx->options.vgrid);
    AddShotSampling(ctx);
    WriteAbcCamera(ctx, cam, top);
    for (int row = 0; row < rows; ++row) {
      // The fallback -1 matches no shot, so an object without one is passed over.
      if (IsCamera(s, row) || FbxRowInt(s, A_OBJ, row, ObjF::Shot, -1) != ctx->shot) continue;
      if (GeoHParentRow(s, row) >= 0) continue;  // its parent writes it
      WriteAbcMovingObject(ctx, row, top);
    }
  }
  // Meshes with a parent are left to the camera or moving object that lists them.
  for (int mesh = 0, n = s->GetCount(A_MESH); mesh < n; ++mesh)
    if (FbxRowInt(s, A_MESH, mesh, MeshF::Parent, -1) < 0) WriteAbcMesh(ctx, mesh, top, ctx->camera);
}

void Log(const std::string& text) {
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, text.c_str());
}

}  // namespace

// ---------------------------------------------------------------- options

bool ParseAbcOptions(const char* options, AbcExportOptions* o, std::string* error) {
  // Null counts as success and leaves the defaults as they are.
  if (!options) return true;
  std::string value;
  // The value outlives the letter that uses it: "$2;sz" sets both scaling and trksiz to 2, and
  // "$0.5;s$3;wq" gives scaling 0.5, which 3 and doQuad 1.
  for (const char* p = options; *p; ++p) {
    if (*p == '$') {
      const char* end = std::strchr(p + 1, ';');
      if (!end) {
        *error = std::string("unclosed value \"") + (p + 1) + "\"";
        return false;
      }
      value.assign(p + 1, end);
      // The loop's own step then passes the ";". One that closes no value is therefore read as a
      // letter and refused.
      p = end;
      continue;
    }
    // With no value given yet this is 0, so a lone "w" selects the active shot instead of keeping
    // the default 1.
    const int i = std::atoi(value.c_str());
    const double d = CAtof(value.c_str());
    switch (*p) {
      case 'm': o->markers = 1; break;
      case 's': o->scaling = d; break;
      case 'z': o->trksiz = d; break;
      case 'q': ++o->doQuad; break;
      case 'S': ++o->doScreen; break;
      case 'g': o->usePreprocessor = i; break;
      case 'G': o->uvScreenMode = i; break;
      // Rows of the projection screen: none would divide by zero, and more
      // than a thousand is no longer a screen but a memory bill.
      case 'v': o->vgrid = i < 1 ? 1 : (i > 1000 ? 1000 : i); break;
      case 'c': o->scnovr = d; break;
      case 'L': o->lmode = i; break;
      case 'C': o->setPlanes = 1; break;
      case 'w': o->which = i; break;
      case 'W': o->workArea = i; break;
      case 'o': o->userStart = i; break;
      case 'D': o->fixAD = i; break;
      case 'n': o->normals = i; break;
      case 'Z': o->wantZup = true; break;
      case 'M': {
        // Digits past 64 bits would wrap onto some other mesh's id.
        const char* q = value.c_str();
        const bool negative = *q == '-';
        if (negative) ++q;
        uint64_t id = 0;
        bool fits = true;
        // Reading stops at the first character that is no digit, so "12x" means 12 and an empty
        // value means 0.
        for (; *q >= '0' && *q <= '9'; ++q) {
          const uint64_t digit = static_cast<uint64_t>(*q - '0');
          // Tests whether id * 10 + digit would pass INT64_MAX before computing it:
          // 9223372036854775807 still fits, while a last digit of 8 does not. Once false, fits
          // stays false; the sum may then wrap, which is defined for unsigned numbers, and is
          // discarded.
          if (id > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) fits = false;
          id = id * 10 + digit;
        }
        o->singleMeshGiven = true;
        o->singleMeshValid = fits;
        o->singleMeshId = fits ? (negative ? -static_cast<int64_t>(id) : static_cast<int64_t>(id)) : 0;
        break;
      }
      default:
        *error = std::string("unknown option letter '") + *p + "'";
        return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- context

AbcExportContext::AbcExportContext(QilI* s) : scene(s) {}

void SetAbcExportClock(time_t (*clock)()) { gClock = clock; }

int AbcScreenColumns(double aspect, int rows) {
  const double cols = std::rint(aspect * rows);
  // An aspect of 1.78 with 10 rows gives 18 columns. Infinity and NaN give 1, and the cap comes
  // before the cast because a double beyond the range of int has no defined conversion.
  return cols < 2 || !std::isfinite(cols) ? 1 : static_cast<int>(std::min(cols, 1e6));
}

int AbcFrameOffset(AbcExportContext* ctx, int shot) {
  return ExportFrameOffset(ctx->scene, shot, ctx->options.workArea, ctx->options.userStart);
}

int AbcRowOfId(QilI* s, int table, int field, int64_t id) {
  if (s->GetCount(table) <= 0) return -1;
  const int row = FindRowByRuid(s, id, table, field);
  return row >= 0 && row < s->GetCount(table) ? row : -1;
}

// ---------------------------------------------------------------- names, motion, samples

void MakeUniqueAbcName(AbcExportContext* ctx, std::string* name) {
  std::vector<std::string>& used = ctx->usedNames;
  while (true) {
    // The list must stay sorted: the same search finds a duplicate and the place to insert.
    auto at = std::lower_bound(used.begin(), used.end(), *name);
    if (at == used.end() || *at != *name) {
      used.insert(at, *name);
      return;
    }
    char suffix[16];
    // The suffix is added to the name as it stands, so repeated clashes pile up: "Cam" becomes
    // "Cam_0001" and, if that is taken too, "Cam_0001_0002". The counter is shared by all names of
    // the export.
    std::snprintf(suffix, sizeof suffix, "_%04d", ++ctx->nameCounter);
    *name += suffix;
  }
}

int GetAbcObjectMotion(AbcExportContext* ctx, int row) {
  QilI* s = ctx->scene;
  const int parent = GeoHParentRow(s, row);
  if (parent < 0) return GetObjMotionFlags(s, row);
  const int shot = FbxRowInt(s, A_OBJ, row, ObjF::Shot, 0);
  const int first = FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0);
  const int last = std::max(first, FbxRowInt(s, A_SHOT, shot, ShotF::Stop, 0));
  const Transform r0 = RelativePose(s, row, parent, first);
  int flags = 0;
  // Each frame is compared with the first, not with the one before, so a slow drift is noticed as
  // well.
  for (int f = first + 1; f <= last && flags != 3; ++f) {
    const Transform r = RelativePose(s, row, parent, f);
    double all = 0, move = 0;
    // The last three of the twelve numbers are the translation and count in both sums. A shift of
    // 0.001 thus sets both bits, a pure rotation only bit 1.
    for (int k = 0; k < 12; ++k) {
      const double d = r.m[k] - r0.m[k];
      all += d * d;
      if (k >= 9) move += d * d;
    }
    if (std::sqrt(move) >= 1e-5) flags |= 1;
    if (std::sqrt(all) >= 1e-5) flags |= 2;
  }
  return flags;
}

void AbcMatrixOf(const AbcExportContext* ctx, const Transform& m, double out[16]) {
  // Only the translation is scaled: (1, 2, 3) at scaling 10 fills out[12] to out[14] with 10, 20,
  // 30, while the rotation rows are copied as they are.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[4 * r + c] = m.m[3 * r + c];
    out[4 * r + 3] = 0;
    out[12 + r] = m.m[9 + r] * ctx->options.scaling;
  }
  out[15] = 1;
}

void WriteAbcXformSamples(AbcExportContext* ctx, int row, int animated, AbcOXform* xform) {
  QilI* s = ctx->scene;
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  // A camera keeps its own local axes, so only the world side is converted; other objects have
  // their local side converted too.
  const Transform& left = IsCamera(s, row) ? identity : ctx->axisConvInv;
  const int parent = GeoHParentRow(s, row);
  // The caller must have put the transform on the shot's sampling exactly when animated is set, or
  // the number of samples and their times disagree.
  const int last = animated ? ctx->stop : ctx->start;
  for (int f = ctx->start; f <= last; ++f) {
    const Transform m = Mul(Mul(left, RelativePose(s, row, parent, f)), ctx->axisConv);
    double matrix[16];
    AbcMatrixOf(ctx, m, matrix);
    xform->Set(matrix);
  }
}

// ---------------------------------------------------------------- run

int ExportAlembic(QilI* scene, const char* fileName, const char* options) {
  AbcExportContext ctx(scene);
  ctx.fileName = fileName ? fileName : "";
  std::string error;
  // Refused options end the run before the archive is opened.
  if (!ParseAbcOptions(options, &ctx.options, &error)) {
    Log("Alembic export of " + ctx.fileName + ": " + error);
    return 0;
  }
  // Both are replaced together because they must stay each other's inverse.
  if (ctx.options.wantZup) ctx.axisConv = ctx.axisConvInv = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ctx.camera = CameraOf(scene, scene->activeObject.row);
  // Needed even before the cameras are walked: CameraSelected compares against this rate and
  // range, and a single mesh is sampled over it.
  SetShotTiming(&ctx, ctx.camera);
  if (ctx.options.singleMeshGiven && ctx.options.singleMeshValid)
    ctx.singleMesh = AbcRowOfId(scene, A_MESH, MeshF::UniqueId, ctx.options.singleMeshId);
  // The archive is written beside the target and takes its place once
  // complete (the Ogawa writer's), so that a failed export keeps the last
  // good file.
  try {
    if (ctx.fileName.empty()) throw AbcError("no file name");
    ctx.archive.Open(ctx.fileName.c_str(), Metadata(scene));
    ctx.archiveBounds = ctx.archive.Top()->Properties()->AddScalar(".childBnds", kAbcFloat64, 6, 0,
                                                                 "interpretation=box");
    // Still -1 without option M, with an id too long for 64 bits and with an id no mesh has; the
    // whole scene is written in each case.
    if (ctx.singleMesh < 0) {
      WholeScene(&ctx);
    } else {
      // WholeScene does this for each camera; on this path nothing else would create the shot's
      // sampling.
      AddShotSampling(&ctx);
      WriteAbcMesh(&ctx, ctx.singleMesh, ctx.archive.Top(), ctx.camera);
    }
    // Inside the try block, so that a failure while finishing the archive is logged and returned
    // as 0 too.
    ctx.archive.Close();
  } catch (const std::exception& e) {
    Log("Alembic export of " + ctx.fileName + " failed: " + e.what());
    return 0;
  }
  return 1;
}

double ExportAlembicMethod(QilI* scene, const char* fileName, const char* options) {
  // A null name returns without a log entry, while an empty one goes on and is logged as "no file
  // name".
  if (!fileName) return 0;
  return ExportAlembic(scene, fileName, options ? options : "");
}
