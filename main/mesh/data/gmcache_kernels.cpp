// Face normals four faces at a time with the SSE approximate reciprocal
// square root, and their plain twins. SSE is part of every x86-64 target,
// so this file needs no target attribute; elsewhere the plain form runs.
#include "mesh/data/gmcache_pvt.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// The constant is a float even for double input, where it is widened and lies about 3e-8 relative
// from a third. That is below what survives rounding the centre to float.
constexpr float kThird = 0.33333334f;

// (B - A) and (C - A) in floats, and the centre.
template <typename T>
void Edges(const T* xyz, const Face& f, float e1[3], float e2[3], float centre[3]) {
  // The indices are used unchecked, so a face in the range must name vertices that exist in xyz.
  const T* a = xyz + 3 * f.v[0];
  const T* b = xyz + 3 * f.v[1];
  const T* c = xyz + 3 * f.v[2];
  for (int k = 0; k < 3; ++k) {
    // The difference is taken in T and only then narrowed. With doubles, 1000000.01 - 1000000
    // keeps its 0.01, while floats of that size are 0.0625 apart and would lose the edge.
    e1[k] = static_cast<float>(b[k] - a[k]);
    e2[k] = static_cast<float>(c[k] - a[k]);
    // From doubles the sum is formed in double and rounded once.
    centre[k] = static_cast<float>((a[k] + b[k] + c[k]) * static_cast<T>(kThird));
  }
}

// The order of the edges fixes the side: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and swapping them
// flips the normal.
void Cross(const float e1[3], const float e2[3], float n[3]) {
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

template <typename T>
void PlainNormals(const T* xyz, const Face* faces, int first, int count, float sign, float* normals, float* centres) {
  // Results are stored under the face's own number, not its place in the range, so separate ranges
  // can fill the same arrays.
  for (int f = first; f < first + count; ++f) {
    float e1[3], e2[3], n[3];
    Edges(xyz, faces[f], e1, e2, centres + 3 * f);
    Cross(e1, e2, n);
    const float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The sign is folded into the scale: n = (0, 0, 2) with sign -1 has len2 = 4, so k = -0.5 and
    // the result is (0, 0, -1).
    const float k = len2 > 0 ? sign / std::sqrt(len2) : 0.0f;
    for (int c = 0; c < 3; ++c) normals[3 * f + c] = n[c] * k;
  }
}

#if defined(__SSE__)
template <typename T>
void VecNormals(const T* xyz, const Face* faces, int first, int count, float sign, float* normals, float* centres) {
  const int end = first + count;
  int f = first;
  const __m128 vsign = _mm_set1_ps(sign), zero = _mm_setzero_ps();
  // Only whole groups of four go through here: ten faces from 0 take 0..3 and 4..7, leaving 8 and
  // 9 for the loop below.
  for (; f + 4 <= end; f += 4) {
    // One row per component, one column per face, so each row loads as one register. The aligned
    // loads and stores below need the 16-byte alignment and may fault without it.
    alignas(16) float n[3][4];
    for (int j = 0; j < 4; ++j) {
      float e1[3], e2[3], c[3];
      Edges(xyz, faces[f + j], e1, e2, centres + 3 * (f + j));
      Cross(e1, e2, c);
      n[0][j] = c[0], n[1][j] = c[1], n[2][j] = c[2];
    }
    const __m128 x = _mm_load_ps(n[0]), y = _mm_load_ps(n[1]), z = _mm_load_ps(n[2]);
    const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    // A degenerate face would give infinity times zero: it keeps (0, 0, 0).
    const __m128 k = _mm_and_ps(_mm_mul_ps(_mm_rsqrt_ps(len2), vsign), _mm_cmpgt_ps(len2, zero));
    _mm_store_ps(n[0], _mm_mul_ps(x, k));
    _mm_store_ps(n[1], _mm_mul_ps(y, k));
    _mm_store_ps(n[2], _mm_mul_ps(z, k));
    for (int j = 0; j < 4; ++j)
      for (int c = 0; c < 3; ++c) normals[3 * (f + j) + c] = n[c][j];
  }
  if (f < end) {
    // The last faces one at a time, through the same approximation.
    for (; f < end; ++f) {
      float e1[3], e2[3], c[3];
      Edges(xyz, faces[f], e1, e2, centres + 3 * f);
      Cross(e1, e2, c);
      const float len2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      const float k = len2 > 0 ? _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(len2))) * sign : 0.0f;
      for (int i = 0; i < 3; ++i) normals[3 * f + i] = c[i] * k;
    }
  }
}
#else
template <typename T>
void VecNormals(const T* xyz, const Face* faces, int first, int count, float sign, float* normals, float* centres) {
  PlainNormals(xyz, faces, first, count, sign, normals, centres);
}
#endif

}  // namespace

void GMFaceNormalsVecF(const float* xyz, const Face* faces, int first, int count, float sign, float* normals,
                       float* centres) {
  VecNormals(xyz, faces, first, count, sign, normals, centres);
}
void GMFaceNormalsVecD(const double* xyz, const Face* faces, int first, int count, float sign, float* normals,
                       float* centres) {
  VecNormals(xyz, faces, first, count, sign, normals, centres);
}
void GMFaceNormalsPlainF(const float* xyz, const Face* faces, int first, int count, float sign, float* normals,
                         float* centres) {
  PlainNormals(xyz, faces, first, count, sign, normals, centres);
}
void GMFaceNormalsPlainD(const double* xyz, const Face* faces, int first, int count, float sign, float* normals,
                         float* centres) {
  PlainNormals(xyz, faces, first, count, sign, normals, centres);
}

// Bits are only set, never cleared, so the caller must zero the words first. A degenerate face has
// the normal (0, 0, 0), which gives d = 0 and counts as front.
void GMMarkFront(const float* normals, const float* centres, int first, int count, const float eye[3],
                 uint32_t* bits) {
  for (int f = first; f < first + count; ++f) {
    const float* n = normals + 3 * f;
    const float* c = centres + 3 * f;
    const float d = ((c[0] - eye[0]) * n[0] + (c[1] - eye[1]) * n[1]) + (c[2] - eye[2]) * n[2];
    // Face 37 lands in word 1, bit 5. The update is a plain read and write of the word, so two
    // threads must not work on the same one.
    if (d <= 0) bits[f >> 5] |= 1u << (f & 31);
  }
}
