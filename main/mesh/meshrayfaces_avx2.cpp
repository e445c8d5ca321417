// The AVX2 twin of the face scan: four faces a step, their vertices read
// once, the same double operations in the same order as the plain loop (the
// build contracts nothing into fused multiply-adds), every lane keeping its
// own nearest. Lanes only ever take a strictly nearer face, so each keeps its
// lowest face of a distance, and the lanes are merged lowest face first.
#include <immintrin.h>

#include <cstdint>

#include "mesh/meshrayfaces.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace {

struct Vec4 {
  __m256d x, y, z;
};

// One vertex of each of four lanes, transposed into x, y and z rows. Each
// vertex is read as its three coordinates alone (never past the array):
// element loads and shuffles cost far less than gathers here.
QM_AVX2 inline Vec4 Lanes(const float* v, const int at[4]) {
  __m128 r[4];
  for (int l = 0; l < 4; ++l) {
    const float* q = v + 3 * int64_t{at[l]};
    r[l] = _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(q))), _mm_load_ss(q + 2));
  }
  _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
  return {_mm256_cvtps_pd(r[0]), _mm256_cvtps_pd(r[1]), _mm256_cvtps_pd(r[2])};
}
QM_AVX2 inline Vec4 Lanes(const double* v, const int at[4]) {
  __m256d r[4];
  for (int l = 0; l < 4; ++l) {
    const double* q = v + 3 * int64_t{at[l]};
    r[l] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(q)), _mm_load_sd(q + 2), 1);
  }
  const __m256d xz01 = _mm256_unpacklo_pd(r[0], r[1]), y01 = _mm256_unpackhi_pd(r[0], r[1]);
  const __m256d xz23 = _mm256_unpacklo_pd(r[2], r[3]), y23 = _mm256_unpackhi_pd(r[2], r[3]);
  return {_mm256_permute2f128_pd(xz01, xz23, 0x20), _mm256_permute2f128_pd(y01, y23, 0x20),
          _mm256_permute2f128_pd(xz01, xz23, 0x31)};
}

QM_AVX2 inline __m256d Sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
QM_AVX2 inline __m256d Mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
QM_AVX2 inline __m256d Add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }

// (a x b) . (h - s) > 0 as the plain loop computes it, with a the normal.
QM_AVX2 inline __m256d Inside(const Vec4& n, const Vec4& e, const Vec4& h, const Vec4& s) {
  const __m256d cx = Sub(Mul(n.y, e.z), Mul(n.z, e.y));
  const __m256d cy = Sub(Mul(n.z, e.x), Mul(n.x, e.z));
  const __m256d cz = Sub(Mul(n.x, e.y), Mul(n.y, e.x));
  const __m256d dot = Add(Add(Mul(cx, Sub(h.x, s.x)), Mul(cy, Sub(h.y, s.y))), Mul(cz, Sub(h.z, s.z)));
  return _mm256_cmp_pd(dot, _mm256_setzero_pd(), _CMP_GT_OQ);
}

template <typename T>
QM_AVX2 void Scan(const MeshFaceRay& r, const T* v, int first, int count, int* bestFace, double* bestT) {
  const int steps = count / 4;
  const __m256d ox = _mm256_set1_pd(r.origin[0]), oy = _mm256_set1_pd(r.origin[1]), oz = _mm256_set1_pd(r.origin[2]);
  const __m256d dx = _mm256_set1_pd(r.direction[0]), dy = _mm256_set1_pd(r.direction[1]),
                dz = _mm256_set1_pd(r.direction[2]);
  const __m256d zero = _mm256_setzero_pd();
  __m256d nearest = _mm256_set1_pd(*bestT);
  alignas(32) double laneT[4] = {*bestT, *bestT, *bestT, *bestT};
  int laneFace[4] = {-1, -1, -1, -1};
  const uint32_t limit = static_cast<uint32_t>(r.vertexCount);
  for (int s = 0; s < steps; ++s) {
    const int i = first + 4 * s;
    // A face naming a vertex outside the array reads vertex 0 and is masked.
    int at[3][4];
    alignas(32) int64_t valid[4];
    for (int l = 0; l < 4; ++l) {
      const Face& f = r.faces[i + l];
      const bool ok = uint32_t(f.v[0]) < limit && uint32_t(f.v[1]) < limit && uint32_t(f.v[2]) < limit;
      valid[l] = ok ? -1 : 0;
      for (int k = 0; k < 3; ++k) at[k][l] = ok ? f.v[k] : 0;
    }
    const Vec4 p[3] = {Lanes(v, at[0]), Lanes(v, at[1]), Lanes(v, at[2])};
    const Vec4 e1{Sub(p[1].x, p[0].x), Sub(p[1].y, p[0].y), Sub(p[1].z, p[0].z)};
    const Vec4 e2{Sub(p[2].x, p[0].x), Sub(p[2].y, p[0].y), Sub(p[2].z, p[0].z)};
    const Vec4 n{Sub(Mul(e1.y, e2.z), Mul(e1.z, e2.y)), Sub(Mul(e1.z, e2.x), Mul(e1.x, e2.z)),
                 Sub(Mul(e1.x, e2.y), Mul(e1.y, e2.x))};
    const __m256d nd = Add(Add(Mul(n.x, dx), Mul(n.y, dy)), Mul(n.z, dz));
    const __m256d above = Add(Add(Mul(Sub(p[0].x, ox), n.x), Mul(Sub(p[0].y, oy), n.y)), Mul(Sub(p[0].z, oz), n.z));
    const __m256d t = _mm256_div_pd(above, nd);
    __m256d take = _mm256_and_pd(_mm256_cmp_pd(nd, zero, _CMP_NEQ_UQ),
                                 _mm256_and_pd(_mm256_cmp_pd(t, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, nearest, _CMP_LT_OQ)));
    take = _mm256_and_pd(take, _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(valid))));
    const Vec4 h{Add(ox, Mul(t, dx)), Add(oy, Mul(t, dy)), Add(oz, Mul(t, dz))};
    take = _mm256_and_pd(take, Inside(n, e1, h, p[0]));
    const Vec4 e3{Sub(p[2].x, p[1].x), Sub(p[2].y, p[1].y), Sub(p[2].z, p[1].z)};
    take = _mm256_and_pd(take, Inside(n, e3, h, p[1]));
    const Vec4 e4{Sub(p[0].x, p[2].x), Sub(p[0].y, p[2].y), Sub(p[0].z, p[2].z)};
    take = _mm256_and_pd(take, Inside(n, e4, h, p[2]));
    const int lanes = _mm256_movemask_pd(take);
    if (lanes == 0) continue;
    nearest = _mm256_blendv_pd(nearest, t, take);
    for (int l = 0; l < 4; ++l)
      if (lanes & (1 << l)) laneFace[l] = i + l;
  }
  _mm256_store_pd(laneT, nearest);
  // The lanes' faces interleave; of equal distances the lowest face wins.
  int found = -1;
  double best = *bestT;
  for (int l = 0; l < 4; ++l) {
    if (laneFace[l] < 0) continue;
    if (found < 0 || laneT[l] < best || (laneT[l] == best && laneFace[l] < found)) found = laneFace[l], best = laneT[l];
  }
  if (found >= 0) *bestFace = found, *bestT = best;
  // The last faces, beyond the steps, can only win by being strictly nearer.
  const int done = 4 * steps;
  if (done < count) NearestFaceHitPlain(r, first + done, count - done, bestFace, bestT);
}

}  // namespace

void NearestFaceHitAVX2(const MeshFaceRay& ray, int first, int count, int* face, double* t) {
  // Masked faces read vertex 0, which must exist.
  if (ray.vertexCount <= 0)
    return NearestFaceHitPlain(ray, first, count, face, t);
  if (ray.verticesD) Scan(ray, ray.verticesD, first, count, face, t);
  else Scan(ray, ray.verticesF, first, count, face, t);
}
