// The mesh caches of a re-projection frame: for one camera at one frame,
// which mesh surface point a viewing ray meets first, or, in texture mode,
// which surface point carries a texture coordinate.
//
// Camera coordinates: the camera sits at the origin looking down -z, x to
// the right, y up; a point in front of it has z < 0. A pose maps camera to
// world coordinates (core/transform.h).
//
// A cache is built once (Build, on any thread; see duzeruzur/vsmesh.h for
// how the meshes are read), then Lookup may run on any number of threads at
// once; a new frame means a new cache. Faces are cut to the camera's view
// while the cache is built (vsclip.cpp), so a face that reaches behind a
// perspective camera leaves only its part in view.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/blocktab.h"
#include "core/base/tab.h"
#include "core/transform.h"
#include "duzeruzur/vquad.h"
#include "scene/types/datatypes.h"

class QilI;
class LinearDuzeRuzurCache;
struct ClipOutput;

class DuzeRuzurCache {
public:
  virtual ~DuzeRuzurCache() = default;
  // Fills the cache from the mesh rows, in list order. Once, before Lookup.
  virtual void Build(const Tab<int32_t>& meshRows) = 0;
  // 1 with the hit point (camera coordinates) and its mesh row, 0 for none.
  // Perspective and 360-degree caches: query is a viewing direction and
  // meshRow becomes -1 first; texture mode: query holds (u, v) and meshRow
  // is left alone without a hit. meshRow may be null.
  virtual int Lookup(const double query[3], double point[3], int32_t* meshRow) const = 0;
  // 1 when the caller must render on its own thread only.
  virtual int RenderSerially() { return 0; }
};

struct DRBox {
  double v[4];  // min x, min y, max x, max y
};

// What the ray test of a face reads besides its two vertices, worked out
// once the faces are final and kept in one record of two cache lines: a
// lookup then fetches one place per face instead of the normal and the
// face from two tables. npa is n . p_a; across[k], for the edges a-b, a-c
// and b-c, is (end - start) x n turned towards the opposite vertex; va
// and vb number vertices a and b, where the edge tests start.
struct alignas(64) DRHitData {
  Vector n;
  double npa;
  Vector across[3];
  int32_t va, vb;
};

// One face of a ray run: its box as float keys (DRKey*), rounded outward,
// so every query the exact box holds passes the test against them. A run
// of these is about half the bytes of one with exact boxes; only a query
// nearer a side than the keys can tell reads the exact box.
struct DRRunEntry {
  int32_t key[4];  // min x, min y, max x, max y
  int32_t face;
};

// x rounded to the nearest float, infinite beyond the float range (where a
// cast is undefined).
inline float DRNearestFloat(double x) {
  constexpr float kMax = std::numeric_limits<float>::max(), kInf = std::numeric_limits<float>::infinity();
  if (x > kMax) return kInf;
  if (x < -kMax) return -kInf;
  return static_cast<float>(x);
}

// Keys of floats keep their order, neighbouring floats one apart and both
// zeros at 0 (sign and magnitude into two's complement). Not for NaN.
inline int32_t DRKeyOf(float f) {
  const int32_t bits = std::bit_cast<int32_t>(f);
  const int32_t m = bits & 0x7fffffff;
  return bits < 0 ? -m : m;
}

// The key of x rounded to the nearest float, and of the largest float not
// above x and the smallest not below it.
inline int32_t DRKeyNearest(double x) { return DRKeyOf(DRNearestFloat(x)); }
int32_t DRKeyBelow(double x);
int32_t DRKeyAbove(double x);
// A box with a NaN side holds no query; its keys hold none either.
DRRunEntry DRRunEntryFor(int32_t face, const DRBox& box);

// Whether keys k of a box may hold the query with keys kx and ky: true
// whenever the exact box holds it.
inline bool DRKeysMayHold(const int32_t k[4], int32_t kx, int32_t ky) {
  // One branch for the four sides: the outcome is hard to predict.
#if defined(__SSE2__)
  // Min keys above the query or max keys below it fail, four lanes at once.
  const __m128i q = _mm_setr_epi32(kx, ky, kx, ky);
  const __m128i kv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
  const int above = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(kv, q)));
  const int below = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(q, kv)));
  return ((above & 3) | (below & 12)) == 0;
#else
  return (kx >= k[0]) & (kx <= k[2]) & (ky >= k[1]) & (ky <= k[3]);
#endif
}
// Whether the exact box surely holds it: an exact side lies below the key
// after the one rounded down to (above the key before the one rounded up
// to), so a query two keys inside every side is inside. Keys stay within
// the infinities' keys, so the sums do not overflow.
inline bool DRKeysSurelyHold(const int32_t k[4], int32_t kx, int32_t ky) {
  return (kx >= k[0] + 2) & (kx <= k[2] - 2) & (ky >= k[1] + 2) & (ky <= k[3] - 2);
}

struct DRFace {
  int32_t flags;  // the mesh face's edge flags, carried along
  int32_t v[3];   // cache vertex numbers
};

class LinearDuzeRuzurCache : public DuzeRuzurCache {
public:
  // fieldOfView (radians, horizontal) <= 0 selects texture mode; aspect is
  // width / height.
  LinearDuzeRuzurCache(QilI* scene, int frame, const Transform& pose, double fieldOfView, double aspect);
  ~LinearDuzeRuzurCache() override;
  LinearDuzeRuzurCache(const LinearDuzeRuzurCache&) = delete;
  LinearDuzeRuzurCache& operator=(const LinearDuzeRuzurCache&) = delete;

  void Build(const Tab<int32_t>& meshRows) override;
  int Lookup(const double query[3], double point[3], int32_t* meshRow) const override;

  // Adds face f to the quadtree at or below node.
  void InsertFace(QuadNode* node, int f);
  // Decides face f for the clipping pass: pieces into `out`, and its drop
  // flag set when it must go. Reads the cache only.
  void ClipFace(int f, ClipOutput* out);
  int FaceCount() const { return faces.Count(); }

  QilI* scene;
  int frame;
  Transform pose;
  Transform inversePose;  // world to camera; a singular pose gives zeros
  double fieldOfView;
  double aspect;
  int textureMode;
  Tab<Vector> vertices;  // camera coordinates
  Tab<Point> points2D;   // (x / z, y / z), (0, 0) at z = 0; texture mode: (u, v)
  BlockTab<DRFace> faces;
  // Unit face normals, (p_b - p_a) x (p_c - p_a); perspective mode releases
  // them once the hit data hold them.
  BlockTab<Vector> normals;
  BlockTab<DRBox> boxes;     // of the faces' points2D
  BlockTab<int32_t> faceMesh;
  BlockTab<DRHitData> hitData;  // perspective mode, parallel to faces
  QuadNode* root = nullptr;
  QuadPool pool;
  // Perspective mode, once built: the tree laid out for ray lookups. Each
  // node's first and count name its run in `rayRuns`: every face a walk
  // ending there may meet, with its box beside it, so a lookup reads one
  // run and no bucket. flat.entry is released once the runs are laid out.
  QuadFlat flat;
  Tab<DRRunEntry> rayRuns;
  int needClip = 0;
  uint8_t* dropFlags = nullptr;  // during the clipping pass only
  double bounds[4] = {1e30, 1e30, -1e30, -1e30};
  double viewBounds[4] = {1e30, 1e30, -1e30, -1e30};
  Vector sidePlanes[4] = {};  // perspective mode: inside when n . p > 0
  // Unique to each cache and build: names the tree to the per-thread state
  // lookups keep.
  uint64_t serial;

private:
  void AddMesh(int mesh);
  // Appends one face with its unit normal, its box and mesh row.
  void AppendFace(const DRFace& face, const Vector& normal, int mesh);
  void ClipToView();
  void PrepareHitData();
  void PrepareRayRuns();
  int LookupRay(const double d[3], double point[3], int32_t* meshRow) const;
  // Whether ray d meets face f nearer than *best (lowered to its t).
  bool HitsFace(int f, const double d[3], double* best) const;
  int LookupTexture(const double uv[2], double point[3], int32_t* meshRow) const;
};

// A 360-degree (equirectangular) camera: six perspective caches of 91
// degrees, one per cube face, neighbours overlapping by a degree.
class VRDuzeRuzurCache : public DuzeRuzurCache {
public:
  VRDuzeRuzurCache(QilI* scene, int frame, const Transform& pose);
  ~VRDuzeRuzurCache() override;
  VRDuzeRuzurCache(const VRDuzeRuzurCache&) = delete;
  VRDuzeRuzurCache& operator=(const VRDuzeRuzurCache&) = delete;

  void Build(const Tab<int32_t>& meshRows) override;
  // Asks only the face whose view axis lies nearest the direction (the
  // lower face number on a tie).
  int Lookup(const double query[3], double point[3], int32_t* meshRow) const override;

  QilI* scene;
  Transform rotations[6];   // R_k: face k's camera in the 360-degree camera
  Transform transposes[6];
  LinearDuzeRuzurCache* faceCaches[6] = {};
};

// The pieces one thread made. A negative vertex number ~j in a new face
// names new vertex j of the same output.
struct ClipOutput {
  LinearDuzeRuzurCache* cache = nullptr;
  BlockTab<Vector> vertices;
  BlockTab<Point> points2D;
  BlockTab<DRFace> faces;
  BlockTab<int32_t> faceMesh;
};

// (p_b - p_a) x (p_c - p_a), divided by its length when that is not 0.
Vector DRFaceNormal(const Vector& pa, const Vector& pb, const Vector& pc);

// Clips triangle r (of mesh row `mesh`) against side plane k and the planes
// after it, appending what is left to the output's new faces.
void ClipTriangle(ClipOutput* out, const DRFace& r, int mesh, int k);

// The face of a 360-degree cache that Lookup asks for direction d.
int VRCacheFaceFor(const VRDuzeRuzurCache& cache, const double d[3]);
