/*
 * Chooses, for a view frame, a source frame whose own splines and removal meshes stay clear of the
 * regions wanted in the view. Setup tabulates the camera poses and sorts the meshes. SourceFrame
 * finds the nearest source pose, pins the view's outlines to the background meshes as points in
 * mesh coordinates, then walks outwards until AcceptSource takes a frame. AcceptSource projects
 * the pinned points into the candidate camera and compares them with the outlines found there,
 * both as (x / z, y / z). The pinned outlines and the nearest index are members, so AcceptSource
 * relies on the SourceFrame call for the same view frame.
 */
#include "duzeruzur/vsdisjoint.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "duzeruzur/vscache.h"
#include "duzeruzur/vscontour.h"
#include "duzeruzur/vsegcache.h"
#include "duzeruzur/vsrender.h"
#include "mesh/data/meshrow.h"
#include "roto/spline.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"

namespace {

constexpr int kWindow = 30;
constexpr double kNear = 0.1;
constexpr int kProbes = 8;

// Row-vector convention: p times the 3x3 rows, then the translation in m[9..11]. A product
// XformMul(&out, &a, &b) therefore applies a first and b second.
Vector Apply(const Transform& t, const double p[3]) {
  return Vector{p[0] * t.m[0] + p[1] * t.m[3] + p[2] * t.m[6] + t.m[9],
                p[0] * t.m[1] + p[1] * t.m[4] + p[2] * t.m[7] + t.m[10],
                p[0] * t.m[2] + p[1] * t.m[5] + p[2] * t.m[8] + t.m[11]};
}

// Measures from the first pose, not from frame to frame, so a slow drift still counts: 20 poses in
// a straight line, 1e-8 apart, end 1.9e-7 away and pass. Fewer than two poses never count as
// movement.
bool SpreadFromFirst(const Tab<Transform>& poses) {
  if (poses.Count() < 2) return false;
  const Transform& a = poses[0];
  double most = 0;
  for (int i = 1; i < poses.Count(); ++i) {
    const double dx = poses[i].m[9] - a.m[9], dy = poses[i].m[10] - a.m[10], dz = poses[i].m[11] - a.m[11];
    most = std::max(most, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return most >= 1e-7;
}

bool IsTripod(QilI* s, int cam) {
  const int mode = s->GetInt(A_OBJ, cam, ObjF::SolverMode);
  return mode == 2 || mode == 3;
}

// The splines listed for the shot, last entry first, that are shown, not
// ignored, not image layers and enabled at the frame, and that `keep` takes.
template <class Keep>
void ForEachSpline(QilI* s, int shot, int frame, Keep keep, auto body) {
  for (int i = s->GetSafeCount(A_SHOT, shot, ShotF::Splines) - 1; i >= 0; --i) {
    const int r = s->GetInt(A_SHOT, shot, ShotF::Splines, i);
    if (r < 0 || r >= s->GetSafeCount(A_SPLINE)) continue;
    if (!s->GetInt(A_SPLINE, r, SplF::Show) || s->GetInt(A_SPLINE, r, SplF::Ignored)) continue;
    const int layer = s->GetInt(A_SPLINE, r, SplF::LayerType);
    if (layer == 1 || layer == 2) continue;
    const int keys = s->GetSafeCount(A_SPLINE, r, SplF::Enables);
    Tab<int32_t> track;
    for (int k = 0; k < keys; ++k) {
      int32_t w = 0;
      s->Get(DT_ENABLE, &w, sizeof w, A_SPLINE, r, SplF::Enables, k);
      track.Add(w);
    }
    if (!EnabledAt(track.Items(), keys, frame)) continue;
    // The owner test comes before the spline is constructed, so a rejected row costs no
    // evaluation. The spline lives only for the call to body, which must copy what it wants to
    // keep.
    if (!keep(s->GetInt(A_SPLINE, r, SplF::Object))) continue;
    const scene::Spline spline(s, r, frame, 0.001);
    body(r, spline);
  }
}

// Boxes that merely touch count as overlapping, so the exact tests still get to decide those
// cases.
bool BoxesOverlap(const double a[4], const double b[4]) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Boxes start inverted (1e30 to -1e30) and stay so until a point is added. A single point gives
// min == max, which is not empty.
bool Empty(const double b[4]) { return b[0] > b[2] || b[1] > b[3]; }

void Grow(double b[4], const Point& p) {
  b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
  b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
}

// Whether any segment between consecutive outline points crosses one held
// by the cache.
bool OutlineCrosses(const SegmentCache& cache, const Outline& o) {
  // Only listed neighbours form segments: the step from the last point back to the first is not
  // added here, and an outline of one point tests nothing.
  for (int i = 0; i + 1 < o.points.Count(); ++i) {
    const Point &a = o.points[i], &b = o.points[i + 1];
    if (cache.FindCrossing(cache.root, nullptr, 0, a.x, a.y, b.x, b.y) >= 0) return true;
  }
  return false;
}

void FreeSurfaceOutlines(Tab<SurfaceOutline*>* list) {
  for (int i = 0; i < list->Count(); ++i) delete (*list)[i];
  list->Clear();
}

// The traced outlines of a removal mesh in a camera (world-to-camera
// transform `inverse`) at the frame.
void TraceMesh(QilI* s, const Transform& inverse, int mesh, int frame, Tab<Outline*>* out) {
  Tab<FVector> vertices;
  Tab<int32_t> edges;
  MeshContourEdges(s, inverse, mesh, frame, &vertices, &edges);
  OutlineTracer tracer;
  TraceOutlines(&tracer, vertices, edges, out, kNear);
}

}  // namespace

// Stores a camera-space hit in the coordinates of the mesh it lies on (camera to world to mesh),
// so Project can later place it where that mesh stands at another frame. The matrix is kept while
// consecutive hits share a mesh. cachedRow must start at -1, and the pair holds for one frame and
// one view pose only.
void AppendSurfacePoint(QilI* s, SurfaceOutline* outline, const double hit[3], int meshRow, int frame,
                        const Transform& viewPose, int* cachedRow, Transform* cached) {
  if (meshRow != *cachedRow) {
    Transform world, inverse;
    GetMeshWorldTransform(s, meshRow, frame, &world);
    XformInvert(&inverse, &world);
    XformMul(cached, &viewPose, &inverse);
    *cachedRow = meshRow;
  }
  outline->points.Add(Apply(*cached, hit));
  outline->meshes.Add(meshRow);
}

VSTWDisjoint::~VSTWDisjoint() {
  FreeSurfaceOutlines(&splineOutlines);
  FreeSurfaceOutlines(&removalOutlines);
}

bool VSTWDisjoint::Setup(QilI* s, DuzeRuzurSettings* st) {
  if (!VSTimeWarp::Setup(s, st)) return false;
  // Index k in the source tables stands for frame sourceFirst + k, and index j in the view tables
  // for destFirst + j; the later methods all convert this way.
  for (int k = 0; k <= sourceLast - sourceFirst; ++k) {
    sourcePoses.Add(CameraPoseAt(s, sourceCamRow, sourceFirst + k));
    sourceFOVs.Add(CameraFovAt(s, sourceCamRow, sourceFirst + k));
  }
  for (int j = 0; j <= destLast - destFirst; ++j) {
    viewPoses.Add(CameraPoseAt(s, viewCamRow, destFirst + j));
    viewFOVs.Add(CameraFovAt(s, viewCamRow, destFirst + j));
  }
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
    Str name;
    s->GetString(&name, A_MESH, m, MeshF::Name);
    const char* text = name.Text() ? name.Text() : "";
    // The ignore list is tested first, so a mesh named in both lists is neither background nor
    // removal mesh.
    if (MeshNameInList(text, st->ignoreMeshes.Text())) continue;
    (MeshNameInList(text, st->removalMeshes.Text()) ? removalRows : backgroundRows).Add(m);
  }
  // If either camera stands still, frames are ranked by DirectionScore instead of position: a
  // fixed source camera would be equally far from the view at every frame, and distance could not
  // choose between them.
  rotationOnly = IsTripod(s, sourceCamRow) || IsTripod(s, viewCamRow) || !SpreadFromFirst(sourcePoses) ||
                 !SpreadFromFirst(viewPoses);
  // No previous match yet, so the first search in SourceFrame covers the whole source range.
  nearest = -1;
  return true;
}

int VSTWDisjoint::SourceFrame(int d) {
  const int n = sourcePoses.Count();
  const int j = std::clamp(d - destFirst, 0, viewPoses.Count() - 1);
  if (sourceShotRow == viewShotRow) {
    nearest = std::clamp(d - sourceFirst, 0, n - 1);
  } else {
    // Later searches stay within kWindow frames of the previous match, so the result depends on
    // the frames asked for before. With nearest = 50 and n = 60 the range is 20 to 59. Both ends
    // are fixed before the loop changes nearest.
    const int lo = nearest < 0 ? 0 : std::max(0, nearest - kWindow);
    const int hi = nearest < 0 ? n - 1 : std::min(n - 1, nearest + kWindow);
    double best = 1e10;
    for (int k = lo; k <= hi; ++k) {
      double q;
      if (rotationOnly) {
        q = DirectionScore(sourcePoses[k], sourceFOVs[k], sourceAspect, viewPoses[j], viewFOVs[j], viewAspect);
      } else {
        const double dx = sourcePoses[k].m[9] - viewPoses[j].m[9], dy = sourcePoses[k].m[10] - viewPoses[j].m[10],
                     dz = sourcePoses[k].m[11] - viewPoses[j].m[11];
        q = dx * dx + dy * dy + dz * dz;
      }
      // Strictly less, so the lowest index wins a tie. If no score is below 1e10, nearest keeps
      // its earlier value.
      if (q < best) best = q, nearest = k;
    }
    if (nearest < 0) nearest = 0;  // nothing scored: start from the first source frame
  }

  // Only background meshes go in, so rays pass through removal meshes and hit the surface behind
  // them.
  LinearDuzeRuzurCache cache(scene, d, viewPoses[j], viewFOVs[j], viewAspect);
  cache.Build(backgroundRows);
  FreeSurfaceOutlines(&splineOutlines);
  if (settings->useViewSplines) {
    std::unique_ptr<SolverLensEng> lens(new SolverLensEng);
    LensParams params;
    scene->GetObjLens(ObjRef{viewCamRow}, d, &params);
    SolverLensEng::InitPrezeroed(lens.get(), params, viewAspect);
    const double fv = 1 / std::tan(viewFOVs[j] / 2);
    ForEachSpline(scene, viewShotRow, d, [&](int owner) { return owner == viewObjRow; },
                  [&](int row, const scene::Spline& spline) {
                    auto* so = new SurfaceOutline;
                    so->owner = row;
                    int cachedRow = -1;
                    Transform cached{};
                    for (const scene::UV& p : spline.Samples()) {
                      double u[2] = {p.u / viewAspect, p.v};
                      if (!lens->identity) lens->Undistort(nullptr, u[0], u[1], fv, u);
                      // Inverts the projection; image v runs down while camera y runs up, hence
                      // the minus. With a 90-degree field of view (fv = 1), aspect 2 and an
                      // identity lens, sample (1, 0.5) becomes u = (0.5, 0.5) and the ray (0.5,
                      // -0.25, -1) before normalising.
                      double ray[3] = {u[0] / fv, -u[1] / (fv * viewAspect), -1};
                      const double len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + 1);
                      for (double& c : ray) c /= len;
                      double hit[3];
                      int32_t mesh = -1;
                      // Samples that miss the background are left out, so the points on either
                      // side of a gap become neighbours in the stored outline.
                      if (cache.Lookup(ray, hit, &mesh))
                        AppendSurfacePoint(scene, so, hit, mesh, d, viewPoses[j], &cachedRow, &cached);
                    }
                    if (so->points.Count() > 0)
                      splineOutlines.Add(so);
                    else
                      delete so;
                  });
  }

  FreeSurfaceOutlines(&removalOutlines);
  Transform viewInverse;
  XformInvert(&viewInverse, &viewPoses[j]);
  for (int r = 0; r < removalRows.Count(); ++r) {
    Tab<Outline*> traced;
    TraceMesh(scene, viewInverse, removalRows[r], d, &traced);
    for (int o = 0; o < traced.Count(); ++o) {
      auto* so = new SurfaceOutline;
      so->owner = removalRows[r];
      int cachedRow = -1;
      Transform cached{};
      auto lookup = [&](const Point& p, double hit[3], int32_t* mesh) {
        // Outline points are (x / z, y / z); at z = -1 this gives x = -p.x and y = -p.y.
        double ray[3] = {-p.x, -p.y, -1};
        const double len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + 1);
        for (double& c : ray) c /= len;
        return cache.Lookup(ray, hit, mesh) != 0;
      };
      // The last hit of 8 bisection probes between a hit and a miss: the
      // outline's boundary on the background.
      auto boundary = [&](Point hitEnd, Point missEnd) {
        double found[3];
        int32_t foundMesh = -1;
        bool any = false;
        // Each probe halves the gap, so 8 of them narrow it to 1/256 of its length. If every probe
        // misses, no point is added, since the known hit is stored by the loop below.
        for (int probe = 0; probe < kProbes; ++probe) {
          const Point mid{(hitEnd.x + missEnd.x) / 2, (hitEnd.y + missEnd.y) / 2};
          double h[3];
          int32_t m = -1;
          if (lookup(mid, h, &m)) {
            hitEnd = mid, any = true, foundMesh = m;
            std::copy(h, h + 3, found);
          } else {
            missEnd = mid;
          }
        }
        if (any) AppendSurfacePoint(scene, so, found, foundMesh, d, viewPoses[j], &cachedRow, &cached);
      };
      int previous = -1;  // -1 first point, 0 missed, 1 hit
      Point last{0, 0};
      const Outline& outline = *traced[o];
      for (int i = 0; i < outline.points.Count(); ++i) {
        const Point& p = outline.points[i];
        double hit[3];
        int32_t mesh = -1;
        const bool hits = lookup(p, hit, &mesh);
        // The order keeps the points in outline order: on entering the background the boundary
        // point goes in before the current hit, and on leaving it follows the last hit, which is
        // already stored.
        if (hits && previous == 0) boundary(p, last);
        if (!hits && previous == 1) boundary(last, p);
        if (hits) AppendSurfacePoint(scene, so, hit, mesh, d, viewPoses[j], &cachedRow, &cached);
        previous = hits ? 1 : 0;
        last = p;
      }
      if (so->points.Count() > 0)
        removalOutlines.Add(so);
      else
        delete so;
    }
    FreeOutlines(&traced);
  }

  const int c = nearest;
  auto walk = [&](int from, int step) {
    for (int k = from; k >= 0 && k < n; k += step)
      if (AcceptSource(d, k)) return k;
    return -1;
  };
  const int first = settings->timeMode == 7 ? -1 : 1;
  // Both walks begin at the nearest frame itself and run to the end of the range. Time mode 7
  // tries earlier frames first, the others later ones. If neither walk finds a frame, the nearest
  // one is returned although it was not accepted.
  int k = walk(c, first);
  if (k < 0) k = walk(c, -first);
  return sourceFirst + (k < 0 ? c : k);
}

bool VSTWDisjoint::AcceptSource(int d, int k) {
  const int s = sourceFirst + k;
  const bool sameShot = sourceShotRow == viewShotRow;
  // Within one shot, a frame is not accepted as its own source.
  if (sameShot && s == d) return false;
  auto anyOverlap = [&](Tab<Outline*>& list) {
    for (int i = 0; i < splineOutlines.Count(); ++i)
      if (SplineOutlineOverlaps(k, list, *splineOutlines[i])) return true;
    for (int i = 0; i < removalOutlines.Count(); ++i)
      if (RemovalOutlineOverlaps(k, list, *removalOutlines[i])) return true;
    return false;
  };
  const bool garbage = settings->useGarbageSplines != 0;
  // The view object's own splines count against a source frame only within the same shot;
  // ownerless splines count in any shot when garbage splines are on.
  const bool viewSplines = sameShot && settings->useViewSplines;
  if (garbage || viewSplines) {
    LensParams params;
    scene->GetObjLens(ObjRef{sourceCamRow}, s, &params);
    std::unique_ptr<SolverLensEng> lens(new SolverLensEng);
    SolverLensEng::InitPrezeroed(lens.get(), params, sourceAspect);
    const double fs = 1 / std::tan(sourceFOVs[k] / 2);
    Tab<Outline*> splines;
    ForEachSpline(scene, sourceShotRow, s,
                  [&](int owner) { return (owner < 0 && garbage) || (viewSplines && owner == viewObjRow); },
                  [&](int row, const scene::Spline& spline) {
                    auto* o = new Outline;
                    // With the row in the high half and the low half all ones, even row 0 gives
                    // 4294967295, beyond any 32-bit mesh row used as an id below.
                    o->id = (static_cast<int64_t>(row) << 32) | 0xffffffffu;
                    for (const scene::UV& p : spline.Samples()) {
                      double u[2] = {p.u / sourceAspect, p.v};
                      if (!lens->identity) lens->Undistort(nullptr, u[0], u[1], fs, u);
                      // The (x / z, y / z) form of the ray built in SourceFrame, so these points
                      // compare directly with those from Project.
                      o->points.Add(Point{-u[0] / fs, u[1] / (fs * sourceAspect)});
                    }
                    splines.Add(o);
                  });
    // The result is taken before the outlines are freed, so both the accepting and the rejecting
    // path release them.
    const bool rejected = splines.Count() > 0 && anyOverlap(splines);
    FreeOutlines(&splines);
    if (rejected) return false;
  }
  if (removalRows.Count() > 0) {
    Transform inverse;
    XformInvert(&inverse, &sourcePoses[k]);
    Tab<Outline*> meshes;
    for (int r = 0; r < removalRows.Count(); ++r) {
      // TraceMesh appends to the list, so only the outlines from this index on belong to the
      // current mesh.
      const int before = meshes.Count();
      TraceMesh(scene, inverse, removalRows[r], s, &meshes);
      for (int i = before; i < meshes.Count(); ++i) meshes[i]->id = removalRows[r];
    }
    const bool rejected = meshes.Count() > 0 && anyOverlap(meshes);
    FreeOutlines(&meshes);
    if (rejected) return false;
  }
  return true;
}

// Uses each mesh's world transform at the source frame, so points pinned to a moving mesh move
// with it. Both outputs get one entry per outline point; a point not in front of the camera (z >=
// 0) gets a zero placeholder and front = 0, which callers must check.
void VSTWDisjoint::Project(int k, const SurfaceOutline& so, Tab<Point>* points, Tab<uint8_t>* front) {
  const int s = sourceFirst + k;
  Transform sourceInverse, toSource{};
  XformInvert(&sourceInverse, &sourcePoses[k]);
  int row = -1;
  for (int i = 0; i < so.points.Count(); ++i) {
    if (so.meshes[i] != row) {
      row = so.meshes[i];
      Transform world;
      GetMeshWorldTransform(scene, row, s, &world);
      XformMul(&toSource, &world, &sourceInverse);
    }
    const double p[3] = {so.points[i].x, so.points[i].y, so.points[i].z};
    const Vector q = Apply(toSource, p);
    front->Add(q.z < 0);
    points->Add(q.z < 0 ? Point{q.x / q.z, q.y / q.z} : Point{0, 0});
  }
}

// Treats the outlines as areas: they overlap if one contains the other or if their edges cross.
// Points behind the camera are dropped and their neighbours joined.
bool VSTWDisjoint::SplineOutlineOverlaps(int k, Tab<Outline*>& list, const SurfaceOutline& so) {
  Tab<Point> all, kept;
  Tab<uint8_t> front;
  Project(k, so, &all, &front);
  double box[4] = {1e30, 1e30, -1e30, -1e30};
  for (int i = 0; i < all.Count(); ++i)
    if (front[i]) kept.Add(all[i]), Grow(box, all[i]);
  if (kept.Count() == 0) return false;
  SegmentCache cache;
  bool cacheBuilt = false;
  for (int i = 0; i < list.Count(); ++i) {
    Outline* o = list[i];
    OutlineBounds(o);
    if (Empty(o->bounds) || !BoxesOverlap(o->bounds, box)) continue;
    // Built at most once, and only when some box overlaps, since many candidates fail the box test
    // alone.
    if (!cacheBuilt) cache.AddPolyline(kept.Items(), kept.Count()), cacheBuilt = true;
    // One point per outline is enough for containment: if no edges cross, an outline lies wholly
    // inside or wholly outside the other.
    const Point& first = o->points[0];
    if (WindingAround(kept, first.x, first.y) != 0) return true;
    if (WindingAround(o->points, kept[0].x, kept[0].y) != 0) return true;
    if (OutlineCrosses(cache, *o)) return true;
  }
  return false;
}

// Tests crossings only, with no containment test, so a removal outline lying wholly inside a
// listed one does not reject the frame.
bool VSTWDisjoint::RemovalOutlineOverlaps(int k, Tab<Outline*>& list, const SurfaceOutline& so) {
  Tab<Point> all;
  Tab<uint8_t> front;
  Project(k, so, &all, &front);
  double box[4] = {1e30, 1e30, -1e30, -1e30};
  Tab<int32_t> pairs;
  for (int i = 0; i < all.Count(); ++i) {
    if (front[i]) Grow(box, all[i]);
    // A segment needs both ends in front of the camera; gaps are not bridged as they are for
    // splines. Front flags 1, 1, 0, 1, 1 give the pairs (0, 1) and (3, 4).
    if (i + 1 < all.Count() && front[i] && front[i + 1]) pairs.Add(i), pairs.Add(i + 1);
  }
  if (Empty(box)) return false;
  SegmentCache cache;
  bool cacheBuilt = false;
  for (int i = 0; i < list.Count(); ++i) {
    Outline* o = list[i];
    OutlineBounds(o);
    if (Empty(o->bounds) || !BoxesOverlap(o->bounds, box)) continue;
    if (!cacheBuilt) {
      std::copy(box, box + 4, cache.bounds);
      cache.AddSegmentPairs(all.Items(), pairs.Items(), pairs.Count() / 2);
      cacheBuilt = true;
    }
    if (OutlineCrosses(cache, *o)) return true;
  }
  return false;
}
