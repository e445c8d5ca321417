// Mesh vertex projection: see the header.
#include "camview/meshvtx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/meshvtx_pvt.h"
#include "core/base/globals.h"
#include "core/base/alloc.h"
#include "image/vtxbatch64.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"

namespace {

constexpr double kPi = 3.141592653589793;

void CopyXform(const Transform& t, double d[12], float f[12]) {
  for (int i = 0; i < 12; ++i) {
    d[i] = t.m[i];
    f[i] = static_cast<float>(t.m[i]);
  }
}

// Zero without loaded preferences. The perspective tasks read it once, in their constructors, so
// one run never mixes the two precisions.
int CityModelsOn() { return TheWFPrefs ? PrefInt(PrefId::CityModels) : 0; }

// Loads `n` vertices from `first` into camera-space batch arrays (lanes
// past n are zero, so they come out invisible).
void LoadCameraBatch(const double* dverts, const float* fverts, const double* md, const float* mf,
                     int cityModels, int first, int n, float* x, float* y, float* z) {
  alignas(32) float px[kMeshBatch], py[kMeshBatch], pz[kMeshBatch];
  // The sum with the translation must happen before narrowing to float. With no rotation, x =
  // 16777217 and a translation of -16777216 give 1 here; as a float the position would already
  // have rounded to 16777216 and the result would be 0.
  if (dverts && cityModels) {
    // Transformed in double: city-scale coordinates lose metres in float.
    VtxBatch64 batch;
    batch.Setup();
    batch.SetCount(n);
    VtxBatch64::LoadDoubles(&batch, dverts + 3 * static_cast<size_t>(first));
    const double *bx = batch.x.Data(), *by = batch.y.Data(), *bz = batch.z.Data();
    for (int i = 0; i < kMeshBatch; ++i) {
      if (i >= n) {
        x[i] = y[i] = z[i] = 0;
        continue;
      }
      x[i] = static_cast<float>(((bx[i] * md[0] + by[i] * md[3]) + bz[i] * md[6]) + md[9]);
      y[i] = static_cast<float>(((bx[i] * md[1] + by[i] * md[4]) + bz[i] * md[7]) + md[10]);
      z[i] = static_cast<float>(((bx[i] * md[2] + by[i] * md[5]) + bz[i] * md[8]) + md[11]);
    }
    return;
  }
  for (int i = 0; i < kMeshBatch; ++i) {
    if (i >= n) {
      px[i] = py[i] = pz[i] = 0;
    } else if (fverts) {
      const float* p = fverts + 3 * static_cast<size_t>(first + i);
      px[i] = p[0], py[i] = p[1], pz[i] = p[2];
    } else {
      const double* p = dverts + 3 * static_cast<size_t>(first + i);
      px[i] = static_cast<float>(p[0]), py[i] = static_cast<float>(p[1]),
      pz[i] = static_cast<float>(p[2]);
    }
  }
  // All 64 lanes go through, whatever n is, so the local arrays are filled to the end and aligned
  // to 32 bytes.
  MeshTransformBatch(mf, px, py, pz, x, y, z);
  // A lane past n transforms to the translation; zero it again.
  for (int i = n; i < kMeshBatch; ++i) x[i] = y[i] = z[i] = 0;
}

void StoreCameraSpace(float* camSpace, int first, int n, const float* x, const float* y,
                      const float* z) {
  if (!camSpace) return;
  float* c = camSpace + 4 * static_cast<size_t>(first);
  for (int i = 0; i < n; ++i, c += 4) {
    c[0] = x[i], c[1] = y[i], c[2] = z[i], c[3] = 0;
  }
}

// Entries are placed by absolute vertex number, so separate ranges never overlap in the output.
// `depth` is read only in the three-float mode; it holds the scaled z of the perspective tasks and
// the distance from the camera in the 360-VR task.
void StoreProjected(void* projected, int mode, int first, int n, const float* x, const float* y,
                    const float* depth) {
  if (mode == kMeshVtxInt) {
    int32_t* o = static_cast<int32_t*>(projected) + 2 * static_cast<size_t>(first);
    for (int i = 0; i < n; ++i) o[2 * i] = MeshRoundPixel(x[i]), o[2 * i + 1] = MeshRoundPixel(y[i]);
  } else if (mode == kMeshVtxFloat) {
    float* o = static_cast<float*>(projected) + 2 * static_cast<size_t>(first);
    for (int i = 0; i < n; ++i) o[2 * i] = x[i], o[2 * i + 1] = y[i];
  } else {
    float* o = static_cast<float*>(projected) + 3 * static_cast<size_t>(first);
    for (int i = 0; i < n; ++i) o[3 * i] = x[i], o[3 * i + 1] = y[i], o[3 * i + 2] = depth[i];
  }
}

// Whole bytes when the batch starts on a byte; bit by bit otherwise.
void StoreBits(uint8_t* visBits, int first, int n, uint64_t bits) {
  // Drops the bits of unused lanes: n = 10 keeps the mask 0x3FF. A full batch skips this because
  // shifting a 64-bit value by 64 is undefined.
  if (n < 64) bits &= (uint64_t{1} << n) - 1;
  if ((first & 7) == 0) {
    // The last byte is written whole: n = 10 writes two bytes and zeroes the upper six bits of the
    // second. A range should therefore end on a multiple of 8 or at the end of the array, or it
    // clears its neighbour's bits.
    for (int j = 0; j < (n + 7) / 8; ++j) visBits[first / 8 + j] = static_cast<uint8_t>(bits >> (8 * j));
    return;
  }
  // Each step reads, changes and writes back a shared byte, so two threads must not work within
  // the same byte.
  for (int i = 0; i < n; ++i) {
    int v = first + i;
    uint8_t m = static_cast<uint8_t>(1u << (v & 7));
    if (bits >> i & 1) visBits[v >> 3] |= m;
    else visBits[v >> 3] &= static_cast<uint8_t>(~m);
  }
}

void RunVertexRange(ParallelTask* task, int count) {
  if (count <= 0) return;
  // Without pool threads the whole range runs here as one piece, with thread index 0.
  if (!ThePool || ThePool->threads <= 1) {
    task->Run(0, count, 0);
    return;
  }
  ParallelPool::Run(ThePool, task, 0, count, MeshVertexQuantum(count, ThePool->threads));
}

}  // namespace

// A field of view of 90 degrees and an aspect of 1.5 give {1, -1.5, -1}. The camera looks along
// -z, so the z factor makes depths ahead of it positive.
MeshProjRecord MakeMeshProjRecord(double fovRad, double aspect) {
  double f = 1.0 / std::tan(fovRad * 0.5);
  return MeshProjRecord{f, -aspect * f, -1};
}

int MeshVertexQuantum(int count, int workers) {
  // Four pieces per worker even out the load. 100000 vertices on 4 workers give 6250, rounded up
  // to 6272, which is 98 batches; the floor of 1024 is itself a multiple of 64, so pieces counted
  // from 0 start on a batch boundary.
  int q = count / (4 * std::max(1, workers));
  if (q <= 1024) return 1024;
  return (q + 63) & ~63;
}

int MeshFaceQuantum(int count, int workers, int div) {
  // A larger `div` makes smaller pieces. The worker count is raised to at least 1 before dividing,
  // but `div` is not, so it must be positive.
  int q = std::max(1024, count / (div * std::max(1, workers)));
  return (q + 63) & ~63;
}

int MeshWorkerCount() { return ThePool && ThePool->threads > 1 ? ThePool->threads : 1; }

void* MeshAlloc(size_t bytes) {
  // A request for 0 bytes still yields a 64-byte block, and 100 bytes become 128. The whole
  // rounded size is zeroed below, which the 360-VR task needs because it only ever sets visibility
  // bits.
  size_t rounded = (std::max<size_t>(bytes, 1) + 63) & ~size_t{63};
  void* p = nullptr;
  while (posix_memalign(&p, 64, rounded) != 0) {
    // OutOfMemory decides whether to try again; null is returned only when it says no.
    if (!OutOfMemory()) return nullptr;
  }
  std::memset(p, 0, rounded);
  return p;
}

void MeshFree(void* block) { std::free(block); }

bool MeshLensNeedsEngine(const LensParams& lens) {
  // The quadratic term is not tested, since ParallelCMeshVertex applies one itself. Negating a
  // chain of equalities also sends a NaN in any of these fields to the engine.
  return !(lens.cubic == 0 && lens.quartic == 0 && lens.center.x == 0 && lens.center.y == 0 &&
           lens.eccentricityTerm == 1 && lens.squashSlope == 1 && lens.type == 1);
}

void RunCMeshVertexTask(ParallelTask* task, int count) { RunVertexRange(task, count); }
void RunSLMeshVertexTask(ParallelTask* task, int count) { RunVertexRange(task, count); }
void RunMeshVertexTask(ParallelTask* task, int count) { RunVertexRange(task, count); }

void RunMeshFaceTask(ParallelTask* task, int count, int div) {
  if (count <= 0) return;
  if (!ThePool || ThePool->threads <= 1) {
    task->Run(0, count, 0);
    return;
  }
  ParallelPool::Run(ThePool, task, 0, count, MeshFaceQuantum(count, ThePool->threads, div));
}

// ---- ParallelCMeshVertex ----

ParallelCMeshVertex::ParallelCMeshVertex(const double* dverts, const float* fverts,
                                         const float scale[2], const float offset[2],
                                         const Transform& camXform, double k, double aspect,
                                         double nearClip, double anamorphic,
                                         const MeshProjRecord& proj, uint8_t* visBits,
                                         float* camSpace, void* projected, int mode)
    : dverts(dverts),
      fverts(fverts),
      k(static_cast<float>(k)),
      aspect(static_cast<float>(aspect)),
      xscale(scale[0] / static_cast<float>(aspect)),
      yscale(scale[1]),
      xoffset(offset[0]),
      yoffset(offset[1]),
      xfac(static_cast<float>(aspect * proj.x)),
      yfac(static_cast<float>(proj.y)),
      zfac(static_cast<float>(proj.z)),
      nearDist(static_cast<float>(std::fabs(proj.z) * nearClip)),
      anamorphic(static_cast<float>(anamorphic)),
      visBits(visBits),
      camSpace(camSpace),
      projected(projected),
      mode(mode),
      cityModels(CityModelsOn()) {
  // Both precisions are kept: the double copy serves double vertices with city models on, the
  // float copy the other batches.
  CopyXform(camXform, xformD, xformF);
}

// Projects the range in batches of 64, one visibility bit per vertex in a 64-bit word. A count of
// 100 from 1024 gives a batch of 64 at 1024 and one of 36 at 1088. `first` should be a multiple of
// 64, so that StoreBits can write whole bytes.
void ParallelCMeshVertex::Run(int first, int count, int) {
  CMeshBatchParams p;
  // xfac includes the aspect and xscale is divided by it, so the aspect cancels in the final x. In
  // between, x and y share one unit, which the radial term needs: with fov 90 degrees and aspect
  // 1.5, camera point (2, 1, -4) becomes (0.75, -0.375).
  p.k = k, p.xscale = xscale, p.yscale = yscale, p.xoffset = xoffset, p.yoffset = yoffset;
  p.xfac = xfac, p.yfac = yfac, p.zfac = zfac, p.nearDist = nearDist, p.anamorphic = anamorphic;
  alignas(32) float x[kMeshBatch], y[kMeshBatch], z[kMeshBatch];
  for (int b = first, end = first + count; b < end; b += kMeshBatch) {
    int n = std::min(kMeshBatch, end - b);
    LoadCameraBatch(dverts, fverts, xformD, xformF, cityModels, b, n, x, y, z);
    // Must come before the projection, which overwrites x, y and z with view pixels and depth.
    StoreCameraSpace(camSpace, b, n, x, y, z);
    uint64_t bits = CMeshProjectBatch(p, x, y, z);
    StoreBits(visBits, b, n, bits);
    StoreProjected(projected, mode, b, n, x, y, z);
  }
}

// ---- ParallelSLMeshVertex ----

ParallelSLMeshVertex::ParallelSLMeshVertex(const double* dverts, const float* fverts,
                                           const Map3DLensEngine* lens, const float scale[2],
                                           const float offset[2], double focal, double aspect,
                                           double nearClip, double anamorphic,
                                           const Transform& camXform, const MeshProjRecord& proj,
                                           uint8_t* visBits, float* camSpace, void* projected,
                                           int mode)
    : dverts(dverts),
      fverts(fverts),
      lens(lens),
      focal(focal),
      aspect(static_cast<float>(aspect)),
      xscale(scale[0]),
      yscale(scale[1]),
      xoffset(offset[0]),
      yoffset(offset[1]),
      xfac(static_cast<float>(proj.x)),
      yfac(static_cast<float>(proj.y)),
      zfac(static_cast<float>(proj.z)),
      nearDist(static_cast<float>(std::fabs(proj.z) * nearClip)),
      anamorphic(static_cast<float>(anamorphic)),
      visBits(visBits),
      camSpace(camSpace),
      projected(projected),
      mode(mode),
      cityModels(CityModelsOn()) {
  CopyXform(camXform, xformD, xformF);
}

void ParallelSLMeshVertex::Run(int first, int count, int) {
  // A null lens, or one that does not distort, leaves the normalized coordinates as they are.
  const bool distorts = lens && lens->Distorts();
  alignas(32) float x[kMeshBatch], y[kMeshBatch], z[kMeshBatch];
  for (int b = first, end = first + count; b < end; b += kMeshBatch) {
    int n = std::min(kMeshBatch, end - b);
    LoadCameraBatch(dverts, fverts, xformD, xformF, cityModels, b, n, x, y, z);
    StoreCameraSpace(camSpace, b, n, x, y, z);
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
      // Here xfac has no aspect in it and xscale is not divided by it, unlike in
      // ParallelCMeshVertex, so the two tasks' fields are not interchangeable.
      float xs = x[i] * xfac, ys = y[i] * yfac, zs = z[i] * zfac;
      bool vis = zs > nearDist;
      float inv = 1.0f / MeshSafeDivisor(zs);
      float xn = xs * inv, yn;
      if (anamorphic == 0.0f) {
        yn = ys * inv;
      } else {
        // With an anamorphic offset, y is divided by its own depth and both depths must pass the
        // near distance. For zs = 4 and an offset of 1, x is divided by 4 and y by 5.
        float za = zs + anamorphic;
        vis = vis && za > nearDist;
        yn = ys / MeshSafeDivisor(za);
      }
      if (distorts) {
        double dx = xn, dy = yn;
        // A failed distortion only hides the vertex; its coordinates are still written out.
        if (!lens->Distort(&dx, &dy, focal)) vis = false;
        xn = static_cast<float>(dx), yn = static_cast<float>(dy);
      }
      float vx = xoffset + xscale * xn, vy = yoffset + yscale * yn;
      // Comparisons with NaN are false, so a vertex whose position came out as NaN is hidden too.
      vis = vis && std::fabs(vx) <= kMeshPixelLimit && vy >= -kMeshPixelLimit &&
            vy <= kMeshPixelLimit;
      x[i] = vx, y[i] = vy, z[i] = zs;
      if (vis) bits |= uint64_t{1} << i;
    }
    StoreBits(visBits, b, n, bits);
    StoreProjected(projected, mode, b, n, x, y, z);
  }
}

// ---- ParallelVRMeshVertex ----

void ParallelVRMeshVertex::Run(int first, int count, int) {
  const float pi = static_cast<float>(kPi), halfPi = static_cast<float>(kPi / 2);
  const float twoPi = static_cast<float>(2 * kPi);
  // The transform is done in double for both kinds of input, regardless of the city models
  // setting.
  const double* m = xformD;
  for (int v = first; v < first + count; ++v) {
    double p[3];
    if (fverts) {
      const float* s = fverts + 3 * static_cast<size_t>(v);
      p[0] = s[0], p[1] = s[1], p[2] = s[2];
    } else {
      const double* s = dverts + 3 * static_cast<size_t>(v);
      p[0] = s[0], p[1] = s[1], p[2] = s[2];
    }
    float cx = static_cast<float>(((p[0] * m[0] + p[1] * m[3]) + p[2] * m[6]) + m[9]);
    float cy = static_cast<float>(((p[0] * m[1] + p[1] * m[4]) + p[2] * m[7]) + m[10]);
    float cz = static_cast<float>(((p[0] * m[2] + p[1] * m[5]) + p[2] * m[8]) + m[11]);
    if (camSpace) {
      float* c = camSpace + 4 * static_cast<size_t>(v);
      c[0] = cx, c[1] = cy, c[2] = cz, c[3] = 0;
    }
    // Azimuth is 0 straight ahead along -z and grows towards +x; elevation is positive towards +y.
    float az = std::atan2(cx, -cz);
    float el = std::atan2(cy, std::sqrt(cx * cx + cz * cz));
    // The half pixel puts pixel centres on whole coordinates. In a 2000 x 1000 image, straight
    // ahead lands at (999.5, 499.5), and an azimuth of -pi at u = -0.5, the left edge.
    float u = (az + pi) / twoPi * static_cast<float>(width) - 0.5f;
    float w = (halfPi - el) / pi * static_cast<float>(height) - 0.5f;
    float x = u * xscale + xoffset, y = w * yscale + yoffset;
    float depth = std::sqrt(cx * cx + cy * cy + cz * cz);
    StoreProjected(projected, mode, v, 1, &x, &y, &depth);
    // Every vertex counts as visible, since a full sphere has no near plane or frame edge here.
    // Bits are only ever set, so the array must start zeroed.
    visBits[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
  }
}
