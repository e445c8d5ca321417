// One mesh into the coverage's fragment buffer: the owner of every vertex,
// the vertex stage, the front faces and the faces' spans, each a pool task.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/jeocoverage.h"
#include "geoh/jeovertex_pvt.h"
#include "image/vtxbatch64.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "scene/qili.h"

using namespace jeovertex_pvt;

namespace jeovertex_pvt {

// Run reads this for each block, so clearing it switches the vertex stage to the plain form.
bool UseAvx = __builtin_cpu_supports("avx");

// Handles at most 64 vertices, because visibility is one bit each in a single word, and that word
// is overwritten whole. Per vertex it writes four floats to cam and three to proj, also for
// vertices that turn out invisible, so readers must test the bit before they use a position.
void VertexBlockPlain(const Params& p, const float* x, const float* y, const float* z, int n, bool transformed,
                      float* cam, float* proj, uint64_t* visible) {
  const float* m = p.m;
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    float cx = x[i], cy = y[i], cz = z[i];
    if (!transformed) {
      const float tx = ((cx * m[0] + cy * m[3]) + cz * m[6]) + m[9];
      const float ty = ((cx * m[1] + cy * m[4]) + cz * m[7]) + m[10];
      const float tz = ((cx * m[2] + cy * m[5]) + cz * m[8]) + m[11];
      cx = tx, cy = ty, cz = tz;
    }
    float* c = cam + 4 * i;
    c[0] = cx, c[1] = cy, c[2] = cz, c[3] = 0;
    float X = p.proj[0] * cx, Y = p.proj[1] * cy;
    const float d = p.proj[2] * cz;
    bool vis = d > p.nearLimit;
    // Zero depth is replaced by 1 just to keep the division finite. With a near limit of zero or
    // more, such a vertex has already failed the depth test.
    const float dd = d == 0 ? 1.0f : d;
    X = X / dd;
    if (p.anamorphic != 0) {
      // Y is divided by its own shifted depth while X keeps the plain one, so both depths must
      // clear the near limit.
      const float da = d + p.anamorphic;
      vis = vis && da > p.nearLimit;
      Y = Y / (da == 0 ? 1.0f : da);
    } else {
      Y = Y / dd;
    }
    const float px = X * p.pixel[0] + p.pixel[2], py = Y * p.pixel[1] + p.pixel[3];
    // The bounds are inclusive, and a NaN coordinate fails the comparisons, so it never sets the
    // bit.
    vis = vis && std::fabs(px) <= 30000.0f && py >= -30000.0f && py <= 30000.0f;
    float* q = proj + 3 * i;
    q[0] = px, q[1] = py, q[2] = d;
    if (vis) bits |= uint64_t(1) << i;
  }
  *visible = bits;
}

}  // namespace jeovertex_pvt

namespace {

// Bit i sits in word i / 64 at position i % 64: index 70 is bit 6 of word 1.
bool Bit(const uint64_t* bits, int i) { return bits[i >> 6] >> (i & 63) & 1; }

// A corner that names no vertex makes its face invisible.
bool AllVisible(const uint64_t* visible, const int* v, int count) {
  // As unsigned, a negative index becomes huge, so one compare rejects both ends of the range. It
  // has to come before Bit, which would otherwise read outside the mask.
  for (int k = 0; k < 3; ++k)
    if ((unsigned)v[k] >= (unsigned)count || !Bit(visible, v[k])) return false;
  return true;
}

// Items per task: at least 1024, rounded up to a multiple. With n = 100000, divide 4, 8 threads
// and multiple 64, the share 3125 becomes 3136. A multiple of 64 lets ranges that start on a word
// boundary cover whole mask words, so two tasks need not write the same word.
int Chunk(int n, int divide, int threads, int multiple) {
  int c = n / (divide * threads);
  if (c < 1024) c = 1024;
  return (c + multiple - 1) / multiple * multiple;
}

// Vertex stage: gathers up to 64 vertices at a time as separate x, y and z floats and hands them
// to a block function. The first index of a range must be a multiple of 64, because each block
// stores one whole word at visible + b / 64.
class ParallelJMeshVertex : public ParallelTask {
 public:
  const double* verticesD = nullptr;
  const float* verticesF = nullptr;
  bool doubleTransform = false;
  double md[12];
  Params p;
  uint64_t* visible = nullptr;
  float* cam = nullptr;
  float* proj = nullptr;

  void Run(int first, int count, int) override {
    alignas(64) float x[64], y[64], z[64];
    VtxBatch64 batch;
    batch.Setup();
    for (int b = first; b < first + count; b += 64) {
      const int n = first + count - b < 64 ? first + count - b : 64;
      bool transformed = false;
      if (verticesF) {
        for (int i = 0; i < n; ++i) x[i] = verticesF[3 * (b + i)], y[i] = verticesF[3 * (b + i) + 1], z[i] = verticesF[3 * (b + i) + 2];
      } else if (doubleTransform) {
        // Here the matrix is applied in double and only the camera-space result is rounded to
        // float. Near 1000000 floats are 0.0625 apart, so rounding first would turn 1000000.01
        // into 1000000 before the camera offset could cancel the large part.
        batch.SetCount(n);
        VtxBatch64::LoadDoubles(&batch, verticesD + 3 * static_cast<size_t>(b));
        const double *vx = batch.x.Data(), *vy = batch.y.Data(), *vz = batch.z.Data();
        for (int i = 0; i < n; ++i) {
          x[i] = (float)(vx[i] * md[0] + vy[i] * md[3] + vz[i] * md[6] + md[9]);
          y[i] = (float)(vx[i] * md[1] + vy[i] * md[4] + vz[i] * md[7] + md[10]);
          z[i] = (float)(vx[i] * md[2] + vy[i] * md[5] + vz[i] * md[8] + md[11]);
        }
        // Keeps the block function from applying the matrix a second time.
        transformed = true;
      } else {
        for (int i = 0; i < n; ++i)
          x[i] = (float)verticesD[3 * (b + i)], y[i] = (float)verticesD[3 * (b + i) + 1], z[i] = (float)verticesD[3 * (b + i) + 2];
      }
      if (UseAvx)
        VertexBlockAvx(p, x, y, z, n, transformed, cam + 4 * b, proj + 3 * b, visible + b / 64);
      else
        VertexBlockPlain(p, x, y, z, n, transformed, cam + 4 * b, proj + 3 * b, visible + b / 64);
    }
  }
};

// Sets a bit for each face that has three visible corners and is turned towards the eye. Bits are
// only ever set, by a plain read and write of the word, so the mask must start at zero and no two
// tasks may share a word.
class ParallelJeoBackhand : public ParallelTask {
 public:
  const float* cam = nullptr;
  const uint64_t* visible = nullptr;
  const Face* faces = nullptr;
  int vertexCount = 0;
  int flip = 0;
  uint64_t* front = nullptr;

  void Run(int first, int count, int) override {
    for (int f = first; f < first + count; ++f) {
      const int* v = faces[f].v;
      if (!AllVisible(visible, v, vertexCount)) continue;
      const float *e = cam + 4 * v[0], *g1 = cam + 4 * v[1], *g2 = cam + 4 * v[2];
      const float a[3] = {g1[0] - e[0], g1[1] - e[1], g1[2] - e[2]};
      const float b[3] = {g2[0] - e[0], g2[1] - e[1], g2[2] - e[2]};
      float nx = a[1] * b[2] - a[2] * b[1], ny = a[2] * b[0] - a[0] * b[2], nz = a[0] * b[1] - a[1] * b[0];
      if (flip) nx = -nx, ny = -ny, nz = -nz;
      const float cx = (e[0] + g1[0] + g2[0]) / 3, cy = (e[1] + g1[1] + g2[1]) / 3, cz = (e[2] + g1[2] + g2[2]) / 3;
      // The eye is the origin of camera space, so the face centre doubles as the view direction. A
      // centre of (0, 0, 5) with normal (0, 0, -1) gives -5: a front face. Edge-on and zero-area
      // faces give 0 and are kept.
      if (cx * nx + cy * ny + cz * nz <= 0) front[f >> 6] |= uint64_t(1) << (f & 63);
    }
  }
};

class ParallelJeoFaceLift : public ParallelTask {
 public:
  JeoFragBuffer* frags = nullptr;
  const int32_t* owners = nullptr;
  const Face* faces = nullptr;
  int vertexCount = 0;
  const uint64_t* front = nullptr;
  const float* proj = nullptr;
  const uint64_t* visible = nullptr;

  void Run(int first, int count, int thread) override {
    for (int f = first; f < first + count; ++f) {
      const int* v = faces[f].v;
      // A front bit already implies three visible corners with valid indices. Without that mask
      // both sides are drawn and the corners are checked here, before they index owners and proj.
      if (front ? !Bit(front, f) : !AllVisible(visible, v, vertexCount)) continue;
      const int owner = owners[v[0]];
      // A face whose corners belong to different owners is left out. Three corners of -1 do agree,
      // so that face is added with owner -1.
      if (owners[v[1]] != owner || owners[v[2]] != owner) continue;
      frags->AddTriangle(proj + 3 * v[0], proj + 3 * v[1], proj + 3 * v[2], owner, f, thread);
    }
  }
};

// The deepest object of the hierarchy above the mesh that carries each
// vertex fully.
void OwnerMap(JeoCoverage* cov, int mesh, int nv, std::vector<int32_t>* owners) {
  // Walks the hierarchy breadth first from the mesh's parent. Parents are handled before their
  // children and later writes replace earlier ones, so the deepest full claim on a vertex stands.
  QilI* s = cov->scene;
  const int root = geoh::IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (root < 0 || root >= cov->objectCount) {
    // With no usable parent the mesh itself owns its vertices, under a number past the object
    // indices: with 10 objects, mesh 2 is owner 12.
    owners->assign(nv, cov->objectCount + mesh);
    return;
  }
  owners->assign(nv, -1);
  std::vector<int32_t>& queue = cov->work;
  queue.clear();
  queue.push_back(root);
  // The queue grows inside the loop, hence the index and the copy of the entry. Each object has
  // one parent and so is queued at most once; only the root could return, through a cycle, which i
  // != root prevents.
  for (size_t q = 0; q < queue.size(); ++q) {
    const int h = queue[q];
    for (int i = 0; i < cov->objectCount; ++i)
      if (cov->geohParent[i] == h && cov->objectMesh[i] < 0 && i != root) queue.push_back(i);
    const int listed = geoh::ListCount(s, A_OBJ, h, ObjF::GeoHVertices);
    if (!listed || !s->GeoHMeshMatches(ObjRef{h}, mesh)) continue;
    // Weights count only if there is one per listed vertex; otherwise every listed vertex is taken
    // as fully carried.
    const bool weighted = geoh::ListCount(s, A_OBJ, h, ObjF::GeoHWeights) == listed;
    for (int k = 0; k < listed; ++k) {
      const int v = geoh::IntAt(s, A_OBJ, h, ObjF::GeoHVertices, k);
      if (v < 0 || v >= nv) continue;
      if (weighted) {
        float w = 0;
        s->Get(DT_FLOAT, &w, 4, A_OBJ, h, ObjF::GeoHWeights, k);
        // A partly weighted vertex keeps the owner it got higher up. The negated test also turns
        // away NaN.
        if (!(w > 254.5 / 255)) continue;
      }
      (*owners)[v] = h;
    }
  }
  // Runs after the walk so that these vertices lose whatever owner they were given.
  for (int k = 0, n = geoh::ListCount(s, A_OBJ, root, ObjF::GeoHDontTrack); k < n; ++k) {
    const int v = geoh::IntAt(s, A_OBJ, root, ObjF::GeoHDontTrack, k);
    if (v >= 0 && v < nv) (*owners)[v] = -1;
  }
}

}  // namespace

// Runs three stages in turn: vertices, front faces if back faces are hidden, then spans. Each
// reads what the one before wrote, and the tasks and buffers are locals, so a pool run must have
// finished before the next begins or the function returns.
void JeoCoverage::RasteriseMesh(int mesh, int atFrame) {
  const int nv = geoh::ListCount(scene, A_MESH, mesh, MeshF::Vertices);
  const int nf = geoh::ListCount(scene, A_MESH, mesh, MeshF::Faces);
  if (nv <= 0 || nf <= 0) return;
  std::vector<int32_t> owners;
  OwnerMap(this, mesh, nv, &owners);
  GMCache cache(scene, mesh, atFrame);
  cache.UpdateVertices(0);
  // Owners, buffers and index checks are all sized by nv, so a cache with another vertex count
  // cannot be used.
  if (cache.vertexCount != nv || (!cache.verticesD && !cache.verticesF)) return;
  const Face* faces = static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0));
  if (!faces) return;
  Transform world;
  GetMeshWorldTransform(scene, mesh, atFrame, &world);
  const Transform toCamera = geoh::Mul(world, worldToCamera);
  const int threads = frags->threads;

  // Rounded up to whole blocks: 100 vertices get room for 128 and two mask words.
  const int padded = (nv + 63) & ~63;
  std::vector<float> cam((size_t)padded * 4), proj((size_t)padded * 3);
  std::vector<uint64_t> visible(padded / 64, 0);
  ParallelJMeshVertex vt;
  vt.verticesD = cache.verticesD;
  vt.verticesF = cache.verticesF;
  vt.doubleTransform = !cache.verticesF && PrefInt(PrefId::CityModels) != 0;
  for (int i = 0; i < 12; ++i) vt.md[i] = toCamera.m[i], vt.p.m[i] = (float)toCamera.m[i];
  for (int i = 0; i < 3; ++i) vt.p.proj[i] = (float)projection[i];
  vt.p.nearLimit = (float)nearLimit;
  vt.p.anamorphic = (float)anamorphicDistance;
  for (int i = 0; i < 4; ++i) vt.p.pixel[i] = pixelScale[i];
  vt.visible = visible.data();
  vt.cam = cam.data();
  vt.proj = proj.data();
  ParallelPool::Run(ThePool, &vt, 0, nv, Chunk(nv, 4, threads, 64));

  std::vector<uint64_t> front;
  if (!geoh::IntOr(scene, 0, A_MESH, mesh, MeshF::BackFace)) {
    front.assign(((size_t)nf + 63) / 64, 0);
    ParallelJeoBackhand bt;
    bt.cam = cam.data();
    bt.visible = visible.data();
    bt.faces = faces;
    bt.vertexCount = nv;
    bt.flip = geoh::IntOr(scene, 0, A_MESH, mesh, MeshF::InvertNormals);
    bt.front = front.data();
    ParallelPool::Run(ThePool, &bt, 0, nf, Chunk(nf, 8, threads, 64));
  }
  ParallelJeoFaceLift ft;
  ft.frags = frags;
  ft.owners = owners.data();
  ft.faces = faces;
  ft.vertexCount = nv;
  // A null mask tells the last stage to draw both sides.
  ft.front = front.empty() ? nullptr : front.data();
  ft.proj = proj.data();
  ft.visible = visible.data();
  ParallelPool::Run(ThePool, &ft, 0, nf, Chunk(nf, 4, threads, 1));
}
