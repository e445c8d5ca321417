// The coverage of a camera at a frame: see the header.
#include "geoh/jeocoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Renders the shown meshes from one camera into a buffer of owner and depth per pixel, then sets
// owners to -1 where garbage splines or the image's alpha exclude them. Build has to run before
// the queries, since it sets the camera terms, sizes and buffer that they read. Struck pixels keep
// their depth, so CollectSurfacePoints tests owners before it compares depths. The buffer comes
// from a spare slot of the thread and goes back there on Release, which Build calls first, so a
// coverage can be rebuilt frame after frame.
JeoCrossingsMaker TheCrossingsMaker = nullptr;

// There is no bounds check: column and row must lie inside the render.
JeoFragPixel& Pixel(const JeoCoverage* cov, int column, int row) {
  return cov->frags->pixels[(int64_t)row * cov->width + column];
}

double SceneDouble(QilI* s, int field) {
  return s->GetSafeType(A_SCENE, field) == DT_DBL ? s->GetDouble(A_SCENE, field) : 0;
}

// The owner at (column, row) and all eight neighbours (in the buffer).
bool OwnedWithNeighbours(const JeoCoverage* cov, int owner, int c, int r) {
  // The caller must stay at least one pixel off every edge. CollectSurfacePoints does so through
  // the border, which is never below 1, and IsInterior through its range test.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Pixel(cov, c + dx, r + dy).owner != owner) return false;
  return true;
}

// Which of the hierarchy's rows is row's GeoH parent (rows ascend by unique
// id, so a bisection finds it).
int ParentRow(QilI* s, int count, int64_t id) {
  // No parent (id 0) and an id that no row holds both give -1, so the result does not tell them
  // apart.
  if (id == 0) return -1;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int64_t u = geoh::LongOr(s, 0, A_OBJ, mid, ObjF::UniqueId);
    if (u == id) return mid;
    if (u < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// The last buffer released on this thread. A track renders the coverage
// at least once a solve, at the same size and thread count frame after
// frame: its bins keep their span chunks (each large enough to come from
// the system, and fault in again, when allocated afresh).
struct SpareFrags {
  JeoFragBuffer* buffer = nullptr;
  ~SpareFrags() {
    if (buffer) buffer->Free();
    delete buffer;
  }
};
thread_local SpareFrags TheSpareFrags;

// Pixels of renders past this many are not kept with a spare buffer.
constexpr int64_t kSparePixels = int64_t(1) << 19;

// Renders below this many pixels are resolved on the caller: waking the
// pool and moving the pixels between caches costs more than the resolve.
constexpr int64_t kPoolResolvePixels = int64_t(1) << 16;

JeoFragBuffer* TakeFrags() {
  JeoFragBuffer* b = TheSpareFrags.buffer;
  // Emptying the slot makes the caller the sole owner: a second coverage built meanwhile on this
  // thread gets its own buffer instead of sharing this one.
  TheSpareFrags.buffer = nullptr;
  return b ? b : new JeoFragBuffer;
}

void KeepFrags(JeoFragBuffer* b) {
  // A 1024 x 512 render is exactly at the limit and keeps its pixels; a 1920 x 1080 one gives them
  // up but keeps its span bins. The size is zeroed with the pointer so that it never describes
  // freed memory.
  if ((int64_t)b->width * b->height > kSparePixels) {
    std::free(b->pixels);
    b->pixels = nullptr;
    b->width = b->height = 0;
  }
  // Two coverages released in turn both arrive here. The newer buffer takes the slot and the older
  // is freed, so a thread holds at most one spare.
  if (JeoFragBuffer* old = TheSpareFrags.buffer) {
    old->Free();
    delete old;
  }
  TheSpareFrags.buffer = b;
}

}  // namespace

void JeoSetCrossingsMaker(JeoCrossingsMaker maker) { TheCrossingsMaker = maker; }
JeoCrossingsMaker JeoGetCrossingsMaker() { return TheCrossingsMaker; }

void JeoPointList::Append(const double p[3]) {
  if (count == capacity) {
    // Growth is 128 points while the list is small, then about 9/8 of the count: capacity goes
    // 128, 256, 384, and then 384 + 1152 * 3 / 8 = 816.
    capacity += count * 3 > 1031 ? count * 3 / 8 : 128;
    xyz.resize((size_t)capacity * 3);
  }
  for (int i = 0; i < 3; ++i) xyz[(size_t)count * 3 + i] = p[i];
  ++count;
}

bool IsGeoHGarbageSpline(QilI* s, int spline, int shot, int frame) {
  if (geoh::IntOr(s, -1, A_SPLINE, spline, SplF::Shot) != shot) return false;
  // An object field that cannot be read falls back to 0, which counts as an object, so a spline
  // passes only with a negative value here.
  if (geoh::IntOr(s, 0, A_SPLINE, spline, SplF::Object) >= 0) return false;
  if (geoh::IntOr(s, 0, A_SPLINE, spline, SplF::Ignored) != 0) return false;
  const int layer = geoh::IntOr(s, 0, A_SPLINE, spline, SplF::LayerType);
  if (layer == 1 || layer == 2) return false;
  if (!geoh::IsList(s, A_SPLINE, spline, SplF::Enables)) return false;
  BinKeys keys;
  keys.Attach(s, A_SPLINE, spline, SplF::Enables);
  bool on = false, any = false;
  // Each word holds a frame in its low 31 bits and on/off in the top bit, and the early break
  // relies on ascending frames. The last key at or before the frame decides: with on at 10 and off
  // at 50, frame 9 is off, 49 on and 50 off.
  for (int i = 0; i < keys.WordCount(); ++i) {
    const uint32_t w = keys.Words()[i];
    if ((int)(w & 0x7FFFFFFF) > frame) break;
    on = (w & 0x80000000u) != 0;
    any = true;
  }
  return any && on;
}

void JeoCoverage::Release() {
  if (frags) {
    KeepFrags(frags);
    frags = nullptr;
  }
  geohParent.clear();
  work.clear();
  objectMesh.clear();
}

void JeoCoverage::Build(JeoCoverage* cov, QilI* s, int divisor, int cam, int atFrame) {
  cov->Release();
  cov->scene = s;
  cov->camera = cam;
  cov->frame = atFrame;
  cov->objectCount = s->GetSafeCount(A_OBJ);
  cov->meshCount = s->GetSafeCount(A_MESH);
  cov->shot = geoh::IntOr(s, -1, A_OBJ, cam, ObjF::Shot);
  ShotImages* images = cov->shot >= 0 ? s->GetShotImages(cov->shot) : nullptr;
  cov->imageWidth = images ? images->GetWidth() : 0;
  cov->imageHeight = images ? images->GetHeight() : 0;
  cov->aspect = cov->shot >= 0 ? geoh::DoubleOr(s, 1, A_SHOT, cov->shot, ShotF::ImageAspect) : 1;
  const double sceneNear = SceneDouble(s, ScnF::PerspNear);
  // A scene value of 0 counts as unset; the near limit is then the preference's fraction of the
  // camera's world size.
  cov->nearLimit = sceneNear != 0 ? sceneNear
                                  : PrefDouble(PrefId::RelNearClip) * geoh::DoubleOr(s, 0, A_OBJ, cam, ObjF::WorldSize);
  cov->fov = 0;
  s->GetObjFOV(ObjRef{cam}, atFrame, &cov->fov);
  // This is the horizontal focal length for a half-width of 1: a field of view of 90 degrees gives
  // 1, so at depth 2 the view reaches 2 units to each side.
  cov->focal = 1 / std::tan(cov->fov / 2);
  OldTransformKey key{};
  s->GetObjPose(ObjRef{cam}, atFrame, &key, kPathSolvedElseSeed);
  cov->cameraPose = key.xform;
  cov->anamorphicDistance = s->GetObjAnamorphicDistance(ObjRef{cam}, atFrame);
  cov->worldToCamera = geoh::Inverse(cov->cameraPose);
  cov->projection[0] = cov->focal;
  // The sign flips because rows count downwards while camera y points up; PixelToWorld undoes it
  // with -ny.
  cov->projection[1] = -cov->focal * cov->aspect;
  cov->projection[2] = -1;
  cov->slope = SceneDouble(s, ScnF::GeoSlope);

  // The effort divisor comes from the scene file: 0 or less renders at full
  // size rather than dividing by zero.
  if (divisor < 1) divisor = 1;
  // The division truncates, so 1920 / 7 gives 274 and the true ratio is not quite 7. Later
  // mappings between shot and render therefore use the two sizes, not the divisor.
  cov->width = std::min(cov->imageWidth / divisor, kJeoMaxRenderSize);
  cov->height = std::min(cov->imageHeight / divisor, kJeoMaxRenderSize);
  const int threads = ThePool && ThePool->threads > 1 ? ThePool->threads : 1;
  cov->frags = TakeFrags();
  cov->frags->Init(threads, cov->width, cov->height);
  // The margin is a fraction of the image height, halved for each side: 0.1 at 1080 rows and
  // divisor 2 gives 27 render pixels. The floor of 1 keeps neighbour reads inside the buffer.
  const long r = std::lrint(PrefDouble(PrefId::GeoMargin) * 0.5 * cov->imageHeight / divisor);
  cov->border = r >= 2 ? (int)r : 1;
  // Scale and offset from -1 .. 1 to pixel indices, with pixel centres on whole numbers: at width
  // 100, -0.99 maps to -49.5 + 49.5 = 0.
  cov->pixelScale[0] = cov->width / 2.0f;
  cov->pixelScale[1] = cov->height / 2.0f;
  cov->pixelScale[2] = cov->width / 2.0f - 0.5f;
  cov->pixelScale[3] = cov->height / 2.0f - 0.5f;

  cov->geohParent.assign(cov->objectCount, -1);
  for (int o = 0; o < cov->objectCount; ++o)
    if (geoh::IntOr(s, 0, A_OBJ, o, ObjF::SolverMode) == kGeoHSolverMode)
      cov->geohParent[o] = ParentRow(s, cov->objectCount, geoh::LongOr(s, 0, A_OBJ, o, ObjF::GeoHParent));
  cov->objectMesh.assign(cov->objectCount, -1);
  for (int m = 0; m < cov->meshCount; ++m) {
    const int host = geoh::IntOr(s, -1, A_MESH, m, MeshF::Parent);
    // When several meshes name the same host, the last row wins.
    if (host >= 0 && host < cov->objectCount) cov->objectMesh[host] = m;
  }
  if (cov->width <= 0 || cov->height <= 0) return;

  for (int m = 0; m < cov->meshCount; ++m)
    if (geoh::IntOr(s, 0, A_MESH, m, MeshF::Show)) cov->RasteriseMesh(m, atFrame);
  ParallelJeoFragRenderTask resolve(cov->frags);
  // Each row class is resolved alone, in the same order wherever it runs;
  // a small render's as one chunk, which stays on the caller.
  const int bins = cov->frags->binsPerThread;
  const bool small = (int64_t)cov->width * cov->height < kPoolResolvePixels;
  ParallelPool::Run(ThePool, &resolve, 0, bins, small ? bins : 1);
  // The spans are spent once owners and depths are in the pixels. The splines and the alpha must
  // come after the resolve, which would otherwise write owners over their -1.
  cov->frags->ResetSpans();

  if (JeoCrossingsMaker maker = TheCrossingsMaker)
    for (int sp = 0, n = s->GetSafeCount(A_SPLINE); sp < n; ++sp) {
      if (!IsGeoHGarbageSpline(s, sp, cov->shot, atFrame)) continue;
      const std::vector<std::vector<double>> crossings = maker(s, sp, atFrame, 0.001, cov->width, cov->height, cov->aspect);
      JeoGarbageTask task(&crossings, cov->frags, cov->width);
      // The smaller of the two counts keeps a crossings list with too many rows from writing past
      // the buffer; rows it lacks stay unchanged.
      ParallelPool::Run(ThePool, &task, 0, std::min((int)crossings.size(), cov->height), 4);
    }

  const int polarity = cov->shot >= 0 ? geoh::IntOr(s, 0, A_SHOT, cov->shot, ShotF::GeoAlphaPolarity) : 0;
  if (polarity != 0 && images) {
    if (ImgBuffer* image = images->GetFrame(atFrame, 0)) {
      if (image->GetAlphaFormat() == 1) {
        JeoAlphaTask task(cov, image, polarity, cov->frags, cov->width);
        ParallelPool::Run(ThePool, &task, 0, cov->height, 8);
      }
      image->Release();
    }
  }
}

void JeoGarbageTask::Run(int first, int count, int) {
  for (int r = first; r < first + count; ++r) {
    const std::vector<double>& c = (*crossings)[r];
    JeoFragPixel* row = frags->pixels + (int64_t)r * width;
    // Crossings are taken in pairs of entry and exit, and an unpaired last one is ignored. The
    // pair 2.3, 5.8 clears columns 3 to 5, and -4, 1.5 is cut to 0 to 1.
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
      const double from = std::fmax(0.0, std::ceil(c[k])), to = std::fmin(std::floor(c[k + 1]), width - 1.0);
      for (double x = from; x <= to; ++x) row[(int)x].owner = -1;
    }
  }
}

void JeoAlphaTask::Run(int first, int count, int) {
  const int iw = image->Wid(), ih = image->Hei();
  for (int r = first; r < first + count; ++r) {
    // Maps the centre of the render row to the nearest image row: with 1080 rows rendered as 360,
    // row 0 reads image row 1, the middle of 0 to 2. The check is against the image's own height,
    // which may differ from the shot's.
    const long y = std::lrint((r + 0.5) * cov->imageHeight / cov->height - 0.5);
    if (y < 0 || y >= ih) continue;
    JeoFragPixel* row = frags->pixels + (int64_t)r * width;
    for (int c = 0; c < width; ++c) {
      const long x = std::lrint((c + 0.5) * cov->imageWidth / width - 0.5);
      if (x < 0 || x >= iw) continue;
      uint8_t a = 0;
      image->GetAlphaRow((int)x, (int)y, 1, &a);
      // Polarity 1 removes alpha below 128 and 2 removes 128 and above; other values remove
      // nothing.
      if (polarity == 1 ? a < 128 : polarity == 2 && a >= 128) row[c].owner = -1;
    }
  }
}

void JeoCoverage::PixelToWorld(const JeoCoverage* cov, int column, int row, double out[3]) {
  const double z = Pixel(cov, column, row).depth;
  const double nx = (column + 0.5) * 2 / cov->width - 1, ny = (row + 0.5) * 2 / cov->height - 1;
  // Depth is positive in front of the camera, which looks along -z. At width 101, column 50 has nx
  // = 0 and so lies on the vertical centre plane.
  const double c[3] = {nx / cov->focal * z, -ny / (cov->focal * cov->aspect) * z, -z};
  const double* m = cov->cameraPose.m;
  for (int i = 0; i < 3; ++i) out[i] = c[0] * m[i] + c[1] * m[3 + i] + c[2] * m[6 + i] + m[9 + i];
}

void JeoCoverage::CollectSurfacePoints(JeoCoverage* cov, int owner, JeoPointList* points) {
  points->Clear();
  if (points->capacity < 128) {
    points->capacity = 128;
    points->xyz.resize(128 * 3);
  }
  if (!cov->frags || cov->width <= 0 || cov->height <= 0) return;
  // The allowed depth step per unit of depth is the slope times a pixel's width at depth 1. With
  // slope 5, focal 1 and width 1000 it is 0.01, so at depth 200 side neighbours may differ by 2.
  // Rows get their own limit, and diagonals the root of the summed squares.
  const double m = cov->slope * std::fabs(2.0 / cov->width / cov->focal);
  const double c = cov->slope * std::fabs(2.0 / cov->height / (cov->focal * cov->aspect));
  const double d = std::sqrt(m * m + c * c);
  const int b = cov->border;
  if (b >= cov->height - b || b >= cov->width - b) return;
  for (int r = b; r < cov->height - b; ++r)
    for (int x = b; x < cov->width - b; ++x) {
      if (!OwnedWithNeighbours(cov, owner, x, r)) continue;
      const double z = Pixel(cov, x, r).depth;
      auto near = [&](int dx, int dy, double limit) {
        return std::fabs(Pixel(cov, x + dx, r + dy).depth - z) <= limit * z;
      };
      if (!near(-1, 0, m) || !near(1, 0, m) || !near(0, -1, c) || !near(0, 1, c)) continue;
      if (!near(-1, -1, d) || !near(1, -1, d) || !near(-1, 1, d) || !near(1, 1, d)) continue;
      double p[3];
      PixelToWorld(cov, x, r, p);
      points->Append(p);
    }
}

bool JeoCoverage::IsInterior(const JeoCoverage* cov, int owner, double x, double y) {
  if (!cov->frags || cov->imageWidth <= 0 || cov->imageHeight <= 0) return false;
  const double fx = std::rint((x + 0.5) * cov->width / cov->imageWidth - 0.5);
  const double fy = std::rint((y + 0.5) * cov->height / cov->imageHeight - 0.5);
  // Written as a negated range so that NaN fails too, and tested on doubles because converting an
  // out-of-range value to int is undefined.
  if (!(fx >= 1 && fx <= cov->width - 2 && fy >= 1 && fy <= cov->height - 2)) return false;
  return OwnedWithNeighbours(cov, owner, (int)fx, (int)fy);
}
