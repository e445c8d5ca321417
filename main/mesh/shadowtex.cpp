/*
 * Draws what one light sees into a pixel buffer in memory and stores it on a mesh as a texture,
 * with coordinates that project it back onto that mesh. The receiver's world vertices fix a light
 * frame and two half-extents, which in turn set the map's shape and its projection. The receiver
 * is drawn first and the casters after it, into one renderer cleared once, so their depths
 * compete. The same frame and projection then give the texture coordinates, so drawing and
 * coordinates must be changed together. The scene is written only after the last point at which
 * the job can be refused.
 */
#include "mesh/shadowtex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "camview/fragrender.h"
#include "core/analyticsfields.h"
#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/transform.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lightsolve.h"
#include "scene/qili.h"
#include "ui/analytics.h"

namespace {

// A field that is unset or holds another type gives def, so callers need no check of their own.
int IntField(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is instead of being divided by zero.
void Normalise(double* v) {
  const double len = std::sqrt(Dot(v, v));
  if (len > 0)
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

// p·M plus M's translation: mesh space into world space.
void ApplyPoint(const Transform& m, const double* p, double* out) {
  // The result is built in r first, so out may be the same array as p.
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m.m[j] + p[1] * m.m[3 + j] + p[2] * m.m[6 + j] + m.m[9 + j];
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

// The light's frame: rows 0 and 1 the horizontal and vertical axes, row 2
// the viewing axis (the light looks along -z' for a point light, along +z'
// for a far one), translation the origin.
struct LightFrame {
  Transform frame{};
  // The inverse of frame, which Local depends on; whatever changes frame has to invert it again,
  // as Aim and MoveOrigin do.
  Transform toLight{};

  // The third row and the origin go in first, the other two axes are derived from that row, and
  // the inverse is taken last, from the finished frame.
  void Aim(const double* zAxis, const double* origin) {
    double* m = frame.m;
    m[0] = 1, m[1] = 0, m[2] = 0;  // kept where the axis is vertical
    for (int k = 0; k < 3; ++k) m[6 + k] = zAxis[k], m[9 + k] = origin[k];
    RotFromZAxis(&frame);
    XformInvert(&toLight, &frame);
  }
  // Slides the origin within the plane of rows 0 and 1; the axes, and so depths along row 2, keep
  // their values.
  void MoveOrigin(double dx, double dy) {
    for (int k = 0; k < 3; ++k) frame.m[9 + k] += dx * frame.m[k] + dy * frame.m[3 + k];
    XformInvert(&toLight, &frame);
  }
  void Local(const double* world, double* out) const { ApplyPoint(toLight, world, out); }
  const double* Axis(int row) const { return frame.m + 3 * row; }
};

// The mesh's vertices in world coordinates at the frame (scaled, then its
// world transform), from its drawing cache.
std::vector<double> WorldVertices(QilI* s, int mesh, int frame) {
  // An empty result means no drawing cache or no vertices; the caller refuses such a receiver, and
  // a caster of that kind draws nothing.
  std::vector<double> out;
  GMCache* cache = GetGMCache(s, mesh, frame);
  if (!cache) return out;
  cache->UpdateVertices(0);
  Transform world;
  GetMeshWorldTransform(s, mesh, frame, &world);
  out.resize(size_t(3) * cache->vertexCount);
  for (int i = 0; i < cache->vertexCount; ++i) {
    double p[3];
    cache->GetVertex(i, p);
    ApplyPoint(world, p, &out[size_t(3) * i]);
  }
  return out;
}

size_t Count(const std::vector<double>& v) { return v.size() / 3; }

// Far light: looks along -L; the origin is moved across the light until the
// receiver is centred. Half-extents th (horizontal) and tv (vertical).
void FitFarLight(LightFrame* f, const double* L, const std::vector<double>& pts, double* th, double* tv) {
  // A far light's position serves only as a direction, from that point towards the world origin.
  double d[3] = {-L[0], -L[1], -L[2]};
  if (Dot(d, d) == 0) d[2] = -1;  // no direction given: straight down
  Normalise(d);
  f->Aim(d, L);
  // The mean offset gives a first centre. Dividing by the count relies on the caller having turned
  // away an empty receiver.
  double mean[2] = {0, 0};
  for (size_t i = 0; i < Count(pts); ++i) {
    const double* p = &pts[3 * i];
    const double rel[3] = {p[0] - L[0], p[1] - L[1], p[2] - L[2]};
    mean[0] += Dot(rel, f->Axis(0)), mean[1] += Dot(rel, f->Axis(1));
  }
  f->MoveOrigin(mean[0] / Count(pts), mean[1] / Count(pts));
  for (int pass = 0; pass < 10; ++pass) {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < Count(pts); ++i) {
      double q[3];
      f->Local(&pts[3 * i], q);
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], q[k]), hi[k] = std::max(hi[k], q[k]);
    }
    *th = hi[0], *tv = hi[1];
    // Once the range is symmetric, its upper end is the half-extent. A range of -1 to 5 moves the
    // origin by 2 and becomes -3 to 3 on the next pass, giving 3.
    if (std::fabs(lo[0] + hi[0]) <= 1e-6 && std::fabs(lo[1] + hi[1]) <= 1e-6) break;
    f->MoveOrigin((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2);
  }
}

// Point light: at L, steered until the receiver's angular extent is centred
// on the view. Half-extents as tangents.
void FitPointLight(LightFrame* f, const double* L, const std::vector<double>& pts, double* th, double* tv) {
  // Summing unit directions lets each vertex count equally, however far it is from the light; one
  // lying exactly at the light adds nothing.
  double view[3] = {0, 0, 0};
  for (size_t i = 0; i < Count(pts); ++i) {
    double u[3] = {pts[3 * i] - L[0], pts[3 * i + 1] - L[1], pts[3 * i + 2] - L[2]};
    Normalise(u);
    for (int k = 0; k < 3; ++k) view[k] += u[k];
  }
  if (Dot(view, view) == 0) view[2] = -1;
  Normalise(view);
  // A point light looks along its negative z axis, so the frame's axis is the reverse of the view.
  const double z[3] = {-view[0], -view[1], -view[2]};
  f->Aim(z, L);
  for (int pass = 0; pass < 12; ++pass) {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    int behind = 0;
    for (size_t i = 0; i < Count(pts); ++i) {
      double q[3];
      f->Local(&pts[3 * i], q);
      // The depth in front of the light is -q[2], and atan2 stays defined for vertices beside or
      // behind it. The angles are positive towards the negative axes, which is why adding sh times
      // row 0 to the z axis turns the view, its reverse, towards the centre of the range.
      const double a[2] = {std::atan2(-q[0], -q[2]), std::atan2(-q[1], -q[2])};
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], a[k]), hi[k] = std::max(hi[k], a[k]);
      behind += q[2] > 0;
    }
    *th = std::tan(std::max(hi[0], -lo[0]));
    *tv = std::tan(std::max(hi[1], -lo[1]));
    if (std::fabs(lo[0] + hi[0]) <= 1e-6 && std::fabs(lo[1] + hi[1]) <= 1e-6) break;
    // Early passes turn three quarters of the way, the last four all of it. Angles from 0 to 0.4
    // have their centre at 0.2, so the first pass uses tan(0.2) * 0.75, about 0.152.
    const double damp = pass < 8 ? 0.75 : 1;
    const double sh = std::tan((lo[0] + hi[0]) / 2) * damp, sv = std::tan((lo[1] + hi[1]) / 2) * damp;
    double nz[3];
    for (int k = 0; k < 3; ++k) nz[k] = sh * f->Axis(0)[k] + sv * f->Axis(1)[k] + f->Axis(2)[k];
    Normalise(nz);
    // With more than three vertices behind the light, the next pass looks the opposite way.
    if (behind > 3)
      for (double& c : nz) c = -c;
    f->Aim(nz, L);
  }
}

// How the map projects light coordinates: far lights orthographically with
// scales sh, sv; point lights in perspective with q = 1 / tan(fov / 2).
struct Projection {
  bool far;
  double sh, sv, q;
  int width, height;
  double nearDistance;
  // Pixel x, pixel y and depth; false where the point cannot be drawn.
  bool Project(const double* l, float* out) const {
    // Depth grows away from the light in both branches: a far light looks along +z and a point
    // light along -z, hence the different signs here.
    if (far) {
      out[0] = float(width * (1 - sh * l[0]) / 2 - 0.5);
      out[1] = float(height * (1 + sv * l[1]) / 2 - 0.5);
      out[2] = float(l[2]);
      return true;
    }
    const double depth = -l[2];
    // The comparisons are negated so that a NaN is rejected too. Passing this test also makes the
    // divisions by depth valid, as nearDistance is never negative.
    if (!(depth > nearDistance)) return false;
    const double x = width / 2.0 * (1 + q * l[0] / depth);
    const double y = height / 2.0 * (1 - double(width) / height * q * l[1] / depth);
    if (!(std::fabs(x) <= 30000 && std::fabs(y) <= 30000)) return false;
    out[0] = float(x), out[1] = float(y), out[2] = float(depth);
    return true;
  }
  // Must mirror Project. Row 0 of the map matches y = 1 here: for a far light, l[1] = -1 / sv
  // lands at pixel -0.5, the edge of the first row, and at y = 1, give or take the rounding of the
  // map's sides.
  void TexCoord(const double* l, Point* out) const {
    const double aspect = double(width) / height;
    if (far) {
      out->x = 0.5 - 0.5 * sh * l[0];
      out->y = 0.5 - 0.5 * aspect * sh * l[1];
    } else {
      out->x = 0.5 + 0.5 * q * l[0] / -l[2];
      out->y = 0.5 + 0.5 * aspect * q * l[1] / -l[2];
    }
  }
};

// Emits the faces whose three corners are drawable, on the pool.
class ParallelShadowFragl : public ParallelTask {
public:
  ParallelShadowFragl(FragRenderer* r, const std::vector<Face>& f, const std::vector<float>& p,
                      const std::vector<uint8_t>& vis, uint32_t c)
      : renderer(r), faces(f), projected(p), visible(vis), colour(c) {}
  void Run(int first, int count, int thread) override {
    const int n = int(visible.size());
    for (int i = first; i < first + count; ++i) {
      const Face& face = faces[i];
      FragVertex v[3];
      bool drawn = true;
      for (int k = 0; k < 3 && drawn; ++k) {
        const int j = face.v[k];
        // One undrawable corner or an index outside the vertex list drops the whole face; nothing
        // is clipped at the near plane.
        drawn = j >= 0 && j < n && visible[j];
        if (!drawn) break;
        v[k] = FragVertex{int32_t(std::lround(projected[3 * j])), int32_t(std::lround(projected[3 * j + 1])),
                          projected[3 * j + 2]};
      }
      if (drawn) renderer->EmitTriangle(v, colour, FRAG_NORMAL, thread);
    }
  }

  FragRenderer* renderer;
  // These are references, so the caller's arrays must outlive the task.
  const std::vector<Face>& faces;
  const std::vector<float>& projected;
  const std::vector<uint8_t>& visible;
  uint32_t colour;
};

void RenderShadowCaster(QilI* s, int mesh, int frame, const LightFrame& light, const Projection& proj,
                        uint32_t colour, FragRenderer* renderer) {
  const std::vector<double> pts = WorldVertices(s, mesh, frame);
  const size_t n = Count(pts);
  std::vector<float> projected(3 * n);
  std::vector<uint8_t> visible(n);
  for (size_t i = 0; i < n; ++i) {
    double l[3];
    light.Local(&pts[3 * i], l);
    // Where this is false the projected entry stays zero and is never read, since Run checks
    // visible first.
    visible[i] = proj.Project(l, &projected[3 * i]);
  }
  const int nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  std::vector<Face> faces(std::max(nf, 0));
  for (int i = 0; i < nf; ++i) s->Get(DT_FACE, &faces[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, i);
  ParallelShadowFragl task(renderer, faces, projected, visible, colour);
  const int workers = std::max(1, renderer->ListSetCount());
  // The last argument is nf / (4 * workers) but at least 1024: with 8 list sets, 100,000 faces
  // give 3125 and 10,000 give 1024. The task and its arrays are locals, so the run has to be over
  // before this function returns.
  ParallelPool::Run(ThePool, &task, 0, nf, std::max(1024, nf / (4 * workers)));
  renderer->RenderAll();
}

// The longest map side made: a map holds 4 bytes a texel and the
// rasteriser as much again in depth, 2 GiB at this size.
constexpr int kMaxShadowSide = 16384;

int RoundUp4(double v) {
  // Rounds to the nearest whole number first, then up: 513.4 becomes 513 and then 516, while 512.4
  // becomes 512.
  const long n = std::lround(v);
  return int((n + 3) & ~3L);
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns 0 so that a caller can report and fail in one statement.
int Refuse(int width, int height) {
  char text[128];
  std::snprintf(text, sizeof text, "CreateShadowTexture: could not create %d x %d shadowmap.", width, height);
  AddBreadcrumb(text, 0);
  ErrorLog::ShowStatus(TheErrorLog, text);
  Analytics::Event(&TheAnalytics, "CreateShadowTexture", "Error", text);
  return 0;
}

}  // namespace

int CreateShadowTexture(QilI* s, int light, int mesh, int frame, int size, uint32_t colour) {
  const double start = Seconds();
  Vector position{0, 0, 0};
  // Mode 1 solves at frame -1, mode 2 skips the solver, and other values use the given frame. The
  // stored position is read in mode 2 or when solving fails; in mode 2 without one, the light
  // stays at the origin.
  const int timeMode = IntField(s, A_LIGHT, light, LightF::TimeMode, 0);
  if (timeMode == 2 || !SolveLightPosition(s, light, timeMode == 1 ? -1 : frame, &position))
    if (s->GetSafeType(A_LIGHT, light, LightF::FixedPos) == DT_VECTOR)
      s->Get(DT_VECTOR, &position, sizeof position, A_LIGHT, light, LightF::FixedPos);
  const double L[3] = {position.x, position.y, position.z};
  const bool far = IntField(s, A_LIGHT, light, LightF::Kind, 0) == 1;

  const std::vector<double> receiver = WorldVertices(s, mesh, frame);
  if (receiver.empty() || size < 1) return Refuse(size, size);
  LightFrame lf;
  double th = 0, tv = 0;
  if (far)
    FitFarLight(&lf, L, receiver, &th, &tv);
  else
    FitPointLight(&lf, L, receiver, &th, &tv);
  // Both half-extents grow by 5% of their mean, leaving a border round the receiver: th = 2 and tv
  // = 1 give e = 0.075, so ph = 2.075 and pv = 1.075.
  const double e = (tv + th) / 2 * 0.05, pv = tv + e, ph = th + e;
  // A receiver seen edge-on or wrapped round the light has no map.
  if (!(pv > 0 && ph > 0 && std::isfinite(pv) && std::isfinite(ph))) return Refuse(size, size);
  // The shorter side keeps size exactly. With those extents and size 512, the width is 2.075 /
  // 1.075 * 512, about 988.3, and becomes 988.
  int width = size, height = size;
  // The longer side, held below the rasteriser's limit before any rounding
  // so that a thin receiver cannot ask for an endless map.
  const double longer = std::min((pv > ph ? pv / ph : ph / pv) * size, 1e9);
  (pv > ph ? height : width) = longer > kMaxShadowSide ? int(longer) : RoundUp4(longer);
  if (width > kMaxShadowSide || height > kMaxShadowSide) return Refuse(width, height);

  // For a point light ph is already a tangent, so 1 / ph serves directly as q.
  Projection proj{far, 1 / ph, 1 / pv, 1 / ph, width, height, 0};
  if (!far) {
    // The near plane: a thousandth of the way to the receiver's box centre.
    Vector lo{0, 0, 0}, hi{0, 0, 0}, sc{1, 1, 1};
    if (s->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR) s->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
    if (s->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR) s->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
    if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &sc, sizeof sc, A_MESH, mesh, MeshF::Scale);
    Transform world;
    GetMeshWorldTransform(s, mesh, frame, &world);
    // The box is unscaled, so its centre is scaled before the world transform is applied. A centre
    // 50 units from the light puts the near plane at 0.05.
    const double c[3] = {(lo.x + hi.x) / 2 * sc.x, (lo.y + hi.y) / 2 * sc.y, (lo.z + hi.z) / 2 * sc.z};
    double w[3];
    ApplyPoint(world, c, w);
    const double d[3] = {w[0] - L[0], w[1] - L[1], w[2] - L[2]};
    proj.nearDistance = 0.001 * std::sqrt(Dot(d, d));
  }

  const size_t pixels = size_t(width) * height;
  // aligned_alloc wants a size that is a multiple of the alignment: 400 bytes of pixels are
  // rounded up to 448.
  uint32_t* map = static_cast<uint32_t*>(std::aligned_alloc(64, (pixels * 4 + 63) & ~size_t(63)));
  FragRenderer renderer;
  if (!map || !renderer.Init(map, width, height, width)) {
    std::free(map);
    return Refuse(width, height);
  }
  renderer.Clear();
  // Drawn with 0, the receiver leaves its pixels clear yet still fills in depth, so a caster
  // behind it casts no shadow on it.
  RenderShadowCaster(s, mesh, frame, lf, proj, 0, &renderer);
  // Any top byte in colour is replaced: 0x12345678 becomes 0xff345678.
  const uint32_t shade = (colour & 0xffffffu) | 0xff000000u;
  int casters = 0;
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    // An unset Show counts as shown, but an unset Shadow counts as casting nothing.
    if (IntField(s, A_MESH, m, MeshF::Show, 1) == 0 || !(IntField(s, A_MESH, m, MeshF::Shadow, 0) & 2)) continue;
    RenderShadowCaster(s, m, frame, lf, proj, shade, &renderer);
    ++casters;
  }

  const int nv = int(Count(receiver));
  for (int j = 0; j < nv; ++j) {
    double l[3];
    lf.Local(&receiver[3 * size_t(j)], l);
    Point uv;
    proj.TexCoord(l, &uv);
    s->Set(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::TexCoords, j);
  }
  // Coordinates left over from a longer list are removed so that one remains per vertex: 100 old
  // entries and 80 vertices delete 20, starting at index 80.
  if (const int extra = s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) - nv; extra > 0)
    s->Delete(extra, A_MESH, mesh, MeshF::TexCoords, nv);
  s->SetInt(width, A_MESH, mesh, MeshF::TexXRes);
  s->SetInt(height, A_MESH, mesh, MeshF::TexYRes);
  // The byte count fits an int because both sides are capped at 16384, which makes 2^30 at most.
  // The buffer is still this function's to free.
  s->Set(DT_TEXTURE, map, int(pixels * 4), A_MESH, mesh, MeshF::TexCompact);
  FlushMeshGLCaches(s);

  AnalyticsFields fields;
  fields.AddInt("TxWidth", width);
  fields.AddInt("TxHeight", height);
  fields.AddText("FarLight", far ? "yes" : "no");
  fields.AddInt("ShadowCasters", casters);
  fields.Add("RuntimeSec", "%.3f", Seconds() - start);
  Analytics::Write(&TheAnalytics, "ShadowMap", fields, nullptr);
  std::free(map);
  return 1;
}
