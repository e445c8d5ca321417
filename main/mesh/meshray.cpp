/*
 * Answers ray queries by moving the work to wherever it is cheapest. IntersectRay carries the ray
 * into mesh coordinates and tests the cached vertices there, while the single-facet queries carry
 * three vertices out into the world. The nearest-face search is split into chunks over the thread
 * pool. Each thread keeps its best facet in a slot of its own, and the slots are merged once the
 * task is done. CastRayAtMeshes runs that search mesh by mesh and asks GetHitDetails for a normal
 * only for the final winner, which in turn takes its interpolation weights from SolveBarycentric.
 */
#include "mesh/meshray.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/svd.h"
#include "core/transform.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshrayfaces.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dist(const Vector& a, const Vector& b) { return std::sqrt(Dot(Sub(a, b), Sub(a, b))); }

// (P1 - P0) x (P2 - P0) over its length; a zero length leaves it zero.
Vector FacetNormal(const Vector& p0, const Vector& p1, const Vector& p2) {
  const Vector n = Cross(Sub(p1, p0), Sub(p2, p0));
  const double len = std::sqrt(Dot(n, n));
  return len > 0 ? Vector{n.x / len, n.y / len, n.z / len} : Vector{0, 0, 0};
}

// Applies the matrix part only, so directions and normals ignore the translation; the length
// changes with any scale in the matrix.
Vector Rotate(const Vector& v, const Transform& x) {
  const double in[3] = {v.x, v.y, v.z};
  double out[3];
  XformApplyRot(out, in, &x);
  return {out[0], out[1], out[2]};
}

Vector Place(const Vector& v, const Transform& x) {
  const Vector r = Rotate(v, x);
  return {r.x + x.m[9], r.y + x.m[10], r.z + x.m[11]};
}

// A point through the anamorphic adjustment (inverse: back again).
Vector Adjust(const AnamorphicAdjustRec& r, const Vector& p, bool inverse) {
  if (!r.active) return p;
  Vector c = Place(p, r.toCamera);
  // Only y changes, and depth z stays as it was, so the inverse sees the same z, takes the same
  // branch and divides out the same factor. With distance 50 and z = -50 the factor is -50 / -100
  // = 0.5, and the inverse gives -100 / -50 = 2.
  if (c.z <= r.depthLimit) c.y *= inverse ? (c.z - r.distance) / c.z : c.z / (c.z - r.distance);
  return Place(c, r.fromCamera);
}

// Face indices come from scene data, so they are checked against the cache's vertex count before
// they are used to read a vertex.
bool FaceInMesh(const Face& f, int vertexCount) {
  for (int k = 0; k < 3; ++k)
    if (f.v[k] < 0 || f.v[k] >= vertexCount) return false;
  return true;
}

// The cache entry with current positions, and the face list beside it.
GMCache* CacheOf(QilI* scene, int mesh, int frame) {
  if (mesh < 0 || mesh >= scene->GetSafeCount(A_MESH)) return nullptr;
  GMCache* c = GetGMCache(scene, mesh, frame);
  if (c) c->UpdateVertices(0);
  return c;
}

const Face* FacesOf(QilI* scene, int mesh, const GMCache* c) {
  if (c->faceCount <= 0) return nullptr;
  return static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0));
}

// Whether queries from `camera` see the mesh through its anamorphic
// adjustment: a far mesh never does.
bool SeesAnamorphic(QilI* scene, int mesh, int camera) {
  if (camera < 0 || camera >= scene->GetSafeCount(A_OBJ)) return false;
  // The type is tested first so that GetInt runs only where the field really holds an integer;
  // otherwise the mesh counts as not far.
  if (scene->GetSafeType(A_MESH, mesh, MeshF::IsFar) == DT_INT && scene->GetInt(A_MESH, mesh, MeshF::IsFar) != 0)
    return false;
  return scene->HasObjAnamorphicDistance(ObjRef{camera}) != 0;
}

// The facet's three vertices in the world (unchecked: the caller checked
// the face), and its unit normal.
struct WorldFacet {
  Vector p[3];
  Vector n;
};

// Nothing is written to any output until the mesh, the face number and its vertex indices have
// passed, so on false the caller's values stand. The last three outputs may be null.
bool FacetInWorld(QilI* scene, int mesh, int face, int frame, WorldFacet* out, Face* faceOut, GMCache** cacheOut,
                  Transform* worldOut) {
  GMCache* c = CacheOf(scene, mesh, frame);
  if (!c || face < 0 || face >= c->faceCount) return false;
  const Face f = FacesOf(scene, mesh, c)[face];
  if (!FaceInMesh(f, c->vertexCount)) return false;
  Transform w;
  GetMeshWorldTransform(scene, mesh, frame, &w);
  for (int k = 0; k < 3; ++k) {
    double v[3];
    c->GetVertex(f.v[k], v);
    out->p[k] = Place(Vector{v[0], v[1], v[2]}, w);
  }
  out->n = FacetNormal(out->p[0], out->p[1], out->p[2]);
  if (faceOut) *faceOut = f;
  if (cacheOut) *cacheOut = c;
  if (worldOut) *worldOut = w;
  return true;
}

int PoolThreads() { return ThePool ? ThePool->threads : 0; }

// Chunks of a quarter of each thread's share, never fewer than 1024 items:
// smaller ones cost more in hand-outs than they gain in balance.
int Quantum(int items, int threads) {
  // Needs threads above zero, which RunTask ensures. With 8 threads, 100000 items give chunks of
  // 100000 / 32 = 3125, while 20000 items would give 625 and are raised to 1024.
  const int q = items / (4 * threads);
  return q <= 1024 ? 1024 : q;
}

// Without a pool the whole range runs on the calling thread as thread index 0, so per-thread
// storage needs at least one entry. Callers rely on the work being complete on return.
void RunTask(ParallelTask* task, int items) {
  const int threads = PoolThreads();
  if (items <= 0) return;
  if (threads > 0) ParallelPool::Run(ThePool, task, 0, items, Quantum(items, threads));
  else task->Run(0, items, 0);
}

}  // namespace

void MeshIntADCTask::Run(int first, int count, int) {
  // Each vertex reads and writes only its own three numbers, so chunks can run side by side
  // without locking.
  for (int i = first; i < first + count; ++i) {
    Vector p = sourceD ? Vector{sourceD[3 * i], sourceD[3 * i + 1], sourceD[3 * i + 2]}
                       : Vector{sourceF[3 * i], sourceF[3 * i + 1], sourceF[3 * i + 2]};
    p = Adjust(adjust, p, false);
    if (destD) {
      destD[3 * i] = p.x, destD[3 * i + 1] = p.y, destD[3 * i + 2] = p.z;
    } else {
      // The adjustment is computed in double even for float meshes and narrowed only when stored.
      destF[3 * i] = static_cast<float>(p.x), destF[3 * i + 1] = static_cast<float>(p.y),
      destF[3 * i + 2] = static_cast<float>(p.z);
    }
  }
}

namespace {

// Of equal distances the lower face wins, whichever thread found which.
bool Nearer(const MeshRayHit& a, const MeshRayHit& b) {
  return a.face >= 0 && (b.face < 0 || a.t < b.t || (a.t == b.t && a.face < b.face));
}

template <typename T>
Vector FaceNormalAt(const T* v, const Face& f) {
  Vector p[3];
  for (int k = 0; k < 3; ++k) {
    // The index is widened before it is multiplied by 3, so that large vertex numbers do not
    // overflow an int.
    const T* q = v + 3 * static_cast<int64_t>(f.v[k]);
    p[k] = Vector{double(q[0]), double(q[1]), double(q[2])};
  }
  return FacetNormal(p[0], p[1], p[2]);
}

}  // namespace

void MeshIntersectTask::Run(int first, int count, int threadIndex) {
  const MeshFaceRay ray{verticesD, verticesF, vertexCount, faces, {origin[0], origin[1], origin[2]},
                        {direction[0], direction[1], direction[2]}};
  MeshRayHit best;
  NearestFaceHit(ray, first, count, &best.face, &best.t);
  if (best.face < 0) return;
  // Only the winner's normal is normalised.
  const Vector n = verticesD ? FaceNormalAt(verticesD, faces[best.face]) : FaceNormalAt(verticesF, faces[best.face]);
  best.normal[0] = n.x, best.normal[1] = n.y, best.normal[2] = n.z;
  // One thread may run several chunks, so the chunk's best is compared with what the slot already
  // holds instead of replacing it. No lock is needed, as the slot belongs to this thread index.
  MeshRayHit& slot = slots[threadIndex];
  if (Nearer(best, slot)) slot = best;
}

double IntersectRay(QilI* scene, int mesh, int frame, int camera, const Vector& origin, const Vector& direction,
                    Vector* normal, int* face) {
  GMCache* c = CacheOf(scene, mesh, frame);
  if (!c || c->faceCount <= 0 || (!c->verticesD && !c->verticesF)) return -1.0;
  Transform w, inv;
  GetMeshWorldTransform(scene, mesh, frame, &w);
  XformInvert(&inv, &w);  // a singular matrix gives zeros: nothing is hit
  // The direction is not renormalised, so t means the same in both spaces. Under a world scale of
  // 2, direction (0, 0, 1) becomes (0, 0, 0.5); a facet at world z = 10 lies at local z = 5, and
  // both give t = 10 from the origin.
  const Vector o = Place(origin, inv), d = Rotate(direction, inv);

  const double* vd = c->verticesD;
  const float* vf = c->verticesF;
  void* adjusted = nullptr;
  if (SeesAnamorphic(scene, mesh, camera)) {
    AnamorphicAdjustRec rec;
    scene->AnamorphicAdjustMesh(&rec, ObjRef{camera}, mesh, nullptr, frame, 0);
    // The adjusted copy keeps the cache's number type: 1000 float vertices take 3 * 1000 * 4 =
    // 12000 bytes. The cache's own array is left as it is, since other queries read it unadjusted.
    const int64_t bytes = 3 * int64_t{c->vertexCount} * (vd ? sizeof(double) : sizeof(float));
    adjusted = GMAlignedAlloc(bytes > 0 ? bytes : 64);
    if (!adjusted) return -1.0;
    MeshIntADCTask adc(vd, vf, vd ? static_cast<double*>(adjusted) : nullptr,
                       vd ? nullptr : static_cast<float*>(adjusted), rec);
    RunTask(&adc, c->vertexCount);
    if (vd) vd = static_cast<double*>(adjusted);
    else vf = static_cast<float*>(adjusted);
  }

  // One slot per pool thread, or a single one for the inline run, which uses index 0.
  const int slotCount = PoolThreads() > 0 ? PoolThreads() : 1;
  std::vector<MeshRayHit> slots(static_cast<size_t>(slotCount));
  const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
  MeshIntersectTask task(vd, vf, c->vertexCount, FacesOf(scene, mesh, c), od, dd, slots.data());
  RunTask(&task, c->faceCount);
  // The vertex copy can go now because the slots already hold finished normals, not references to
  // vertices.
  GMAlignedFree(adjusted);

  MeshRayHit result;
  // The order of the slots does not matter, since Nearer settles equal distances by face number.
  for (const MeshRayHit& s : slots)
    if (Nearer(s, result)) result = s;
  if (result.face < 0) return -1.0;
  if (normal) *normal = Rotate(Vector{result.normal[0], result.normal[1], result.normal[2]}, w);
  if (face) *face = result.face;
  return result.t;
}

bool IntersectFacetPlane(Vector* out, QilI* scene, int mesh, int face, int frame, int camera, const Vector& origin,
                         const Vector& direction, Vector* normal, int snap) {
  WorldFacet f;
  if (!FacetInWorld(scene, mesh, face, frame, &f, nullptr, nullptr, nullptr)) return false;
  AnamorphicAdjustRec rec;
  if (SeesAnamorphic(scene, mesh, camera)) {
    // The facet's points are already in the world, so the record is prepared with an identity
    // transform rather than for the mesh.
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    scene->PrepareAnamorphicAdjust(&rec, ObjRef{camera}, identity, frame);
    for (Vector& p : f.p) p = Adjust(rec, p, false);
    // The adjustment scales y by a factor that varies with depth, so the old normal cannot be
    // carried along and is taken again from the moved points.
    f.n = FacetNormal(f.p[0], f.p[1], f.p[2]);
  }
  if (normal) *normal = f.n;
  // A ray along the plane meets it nowhere (or everywhere): no point.
  const double nd = Dot(direction, f.n);
  // A facet without area has a zero normal and so ends here too.
  if (nd == 0) return false;
  // A plane behind the origin counts as well, with negative t. From z = 5 along (0, 0, -1) to the
  // plane z = 0 with normal (0, 0, 1), t = (0 - 5) / -1 = 5. The finite test below catches an nd
  // so small that the division overflows.
  const double t = Dot(Sub(f.p[0], origin), f.n) / nd;
  if (!std::isfinite(t)) return false;
  Vector p{origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
  // Distances are compared among the adjusted vertices, and the chosen point is then taken back
  // through the inverse adjustment. Strict comparisons settle ties: distances 1, 1, 2 pick the
  // second vertex, and three equal ones pick the third.
  if (snap) {
    const double d0 = Dist(p, f.p[0]), d1 = Dist(p, f.p[1]), d2 = Dist(p, f.p[2]);
    if (d0 < d1) p = d0 < d2 ? f.p[0] : f.p[2];
    else p = d1 < d2 ? f.p[1] : f.p[2];
  }
  *out = Adjust(rec, p, true);
  return true;
}

void GetHitDetails(Vector* out, QilI* scene, int mesh, int face, int frame, const Vector& hit, double* weights) {
  WorldFacet f;
  Face vertices;
  GMCache* c = nullptr;
  Transform w;
  *out = Vector{0, 0, 0};
  if (!FacetInWorld(scene, mesh, face, frame, &f, &vertices, &c, &w)) return;
  *out = f.n;
  // Stored normals belong to the undeformed shape, and must be one per
  // vertex to be read by vertex number.
  if (c->flags & kGMDeformed || scene->GetSafeCount(A_MESH, mesh, MeshF::Normals) != c->vertexCount) return;
  // Signed height over the plane: a hit 0.2 above z = 0 with normal (0, 0, 1) is moved down by
  // 0.2, so that rounding in the hit point does not disturb the weights.
  const double above = Dot(Sub(hit, f.p[0]), f.n);  // onto the facet's plane first
  const Vector h{hit.x - f.n.x * above, hit.y - f.n.y * above, hit.z - f.n.z * above};
  double b[3];
  SolveBarycentric(f.p[0], f.p[1], f.p[2], h, b);
  // The scale's cofactors keep the normals perpendicular under a
  // non-uniform scale.
  const double* s = c->scale;
  // For scale (2, 1, 1) this is (1, 2, 2), turning normal (1, 1, 0) into the direction (1, 2, 0),
  // which is perpendicular to the stretched surface. Products are used instead of reciprocals, so
  // a zero scale causes no division; the common factor disappears in the final normalisation.
  const Vector k{s[1] * s[2], s[0] * s[2], s[0] * s[1]};
  Vector sum{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    Vector m;
    scene->Get(DT_VECTOR, &m, sizeof m, A_MESH, mesh, MeshF::Normals, vertices.v[i]);
    const Vector r = Rotate(Vector{m.x * k.x, m.y * k.y, m.z * k.z}, w);
    sum = Vector{sum.x + b[i] * r.x, sum.y + b[i] * r.y, sum.z + b[i] * r.z};
  }
  // Blending shortens the vector, and normals that cancel out leave zero, which is returned as it
  // is.
  const double len = std::sqrt(Dot(sum, sum));
  *out = len > 0 ? Vector{sum.x / len, sum.y / len, sum.z / len} : Vector{0, 0, 0};
  if (weights) std::memcpy(weights, b, sizeof b);
}

bool CastRayAtMeshes(QilI* scene, int frame, int camera, const Vector& origin, const Vector& direction, int flags,
                     SceneMeshHit* out) {
  SceneMeshHit best;
  best.t = kMeshRayFar;
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    if ((flags & kMeshCastShownOnly) &&
        !(scene->GetSafeType(A_MESH, m, MeshF::Show) == DT_INT && scene->GetInt(A_MESH, m, MeshF::Show) != 0))
      continue;
    int face = -1;
    const double t = IntersectRay(scene, m, frame, camera, origin, direction, nullptr, &face);
    // A miss is -1, so negative values drop out first. The strict comparison keeps the earlier row
    // on a tie and limits hits to below kMeshRayFar.
    if (t < 0 || !(t < best.t) || ((flags & kMeshCastBeyondOrigin) && t == 0)) continue;
    best.t = t;
    best.mesh = m;
    best.face = face;
  }
  if (best.mesh < 0) return false;
  best.point = Vector{origin.x + best.t * direction.x, origin.y + best.t * direction.y, origin.z + best.t * direction.z};
  GetHitDetails(&best.normal, scene, best.mesh, best.face, frame, best.point, nullptr);
  *out = best;
  return true;
}

int SolveBarycentric(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& point, double weights[3]) {
  // Rows x, y, z and 1; columns the three vertices.
  double a[12] = {p0.x, p1.x, p2.x, p0.y, p1.y, p2.y, p0.z, p1.z, p2.z, 1, 1, 1};
  const double rhs[4] = {point.x, point.y, point.z, 1};
  double v[9], sv[3];
  // Here -1 is the success value; any other result selects the equal weights. On success a has
  // been overwritten with U, stored by rows like v.
  if (SingularValueDecompose(a, v, 4, 3, sv, nullptr) != -1) {
    weights[0] = weights[1] = weights[2] = 1.0 / 3;
    return 0;
  }
  const double largest = std::fmax(sv[0], std::fmax(sv[1], sv[2]));
  double y[3];  // Σ⁺·Uᵀ·b
  for (int j = 0; j < 3; ++j) {
    double u = 0;
    for (int r = 0; r < 4; ++r) u += a[3 * r + j] * rhs[r];
    // Dropping tiny singular values keeps a degenerate triangle from blowing up the weights and
    // gives the smallest solution: three coincident vertices with the point on them get 1/3 each.
    // With a largest value of 10 the cut is at 1e-5.
    y[j] = sv[j] > 1e-6 * largest ? u / sv[j] : 0;
  }
  for (int i = 0; i < 3; ++i) weights[i] = v[3 * i] * y[0] + v[3 * i + 1] * y[1] + v[3 * i + 2] * y[2];
  return 1;
}
