/*
 * Holds the scalar kernels, the choice between them and the AVX table, and the public entry points
 * that forward to the chosen table. Each entry point asks for the processor features on every call
 * and passes its views on unchanged. The blocked lower-triangle product instead picks one table
 * and runs all its blocks through it, using sub-views that share the callers' buffers.
 */
#include "solver/densekern.h"

#include <cstdlib>

#include "core/base/alloc.h"
#include "core/cpufeatures.h"
#include "core/matrix.h"
#include "solver/densekern_pvt.h"

// The plain twins: one element at a time, the sum over k in increasing k.
// Tiling changes only the order in which elements are visited, never the
// order of one element's sum, so these loops need none.
namespace {

void MulIntoPlain(const MatView* C, const MatView* A, const MatView* B) {
  const int k = static_cast<int>(B->m);
  for (int64_t i = 0; i < C->m; ++i)
    for (int64_t j = 0; j < B->n; ++j) {
      double s = 0.0;
      for (int q = 0; q < k; ++q) s += A->data[i * A->stride + q] * B->data[q * B->stride + j];
      C->data[i * C->stride + j] = s;
    }
}

void MulUpperIntoPlain(const MatView* C, const MatView* A, const MatView* B) {
  const int n = static_cast<int>(A->n);
  for (int64_t i = 0; i < C->m; ++i) {
    const double* a = A->data + i * A->stride;
    for (int c = 0; c < n; ++c) {
      // Starting from 0 would turn a product of -0.0 into +0.0.
      double s = a[0] * B->data[c];  // a plain product first, not 0 + product
      for (int j = 1; j <= c; ++j) s += a[j] * B->data[j * B->stride + c];
      C->data[i * C->stride + c] = s;
    }
  }
}

void SubAtBPlain(const MatView* C, const MatView* A, const MatView* B) {
  const int k = static_cast<int>(A->m);
  for (int64_t i = 0; i < C->m; ++i)
    for (int64_t j = 0; j < C->n; ++j) {
      double s = 0.0;
      // Both factors are walked down a column, i of A and j of B, which is how the transpose is
      // applied without forming it.
      for (int q = 0; q < k; ++q) s += A->data[q * A->stride + i] * B->data[q * B->stride + j];
      C->data[i * C->stride + j] -= s;
    }
}

void SubAtxPlain(const MatView* y, const MatView* A, const MatView* x) {
  const int k = static_cast<int>(A->m);
  for (int64_t j = 0; j < A->n; ++j) {
    double s = 0.0;
    for (int q = 0; q < k; ++q) s += x->data[q * x->stride] * A->data[q * A->stride + j];
    // The strides let x and y be columns inside wider row-major blocks.
    y->data[j * y->stride] -= s;
  }
}

void SubAtBLowerPlain(const MatView* C, const MatView* A, const MatView* B) {
  const int k = static_cast<int>(A->m);
  for (int64_t i = 0; i < C->m; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int q = 0; q < k; ++q) s += A->data[q * A->stride + i] * B->data[q * B->stride + j];
      C->data[i * C->stride + j] -= s;
    }
}

}  // namespace

// The entries are matched to the struct's fields by position. Several kernels share one signature,
// so a swapped pair would still compile.
const DenseKernels kDenseKernelsPlain = {MulIntoPlain, MulUpperIntoPlain, SubAtBPlain, SubAtxPlain,
                                         SubAtBLowerPlain};

// The AVX table may be returned only when its bit is set, as its instructions fault on a processor
// without them.
const DenseKernels& DenseKernelsFor(uint16_t features) {
  return (features & PF_AVX) ? kDenseKernelsAvx : kDenseKernelsPlain;
}

MatView ViewOf(Matrix& M) { return MatView{M.data, M.m, M.n, M.n}; }

// Keeps the parent's stride, so a view of a view still steps whole parent rows: with stride 10, r0
// = 2 and c0 = 3 the data starts 23 elements on. The bounds are the caller's duty.
MatView SubView(const MatView& V, int64_t r0, int64_t c0, int64_t rows, int64_t cols) {
  return MatView{V.data + r0 * V.stride + c0, rows, cols, V.stride};
}

void MatMulInto(const MatView* C, const MatView* A, const MatView* B) {
  DenseKernelsFor(ProcessorFeatures()).mulInto(C, A, B);
}
void MatMulUpperInto(const MatView* C, const MatView* A, const MatView* B) {
  DenseKernelsFor(ProcessorFeatures()).mulUpperInto(C, A, B);
}
void MatSubAtB(const MatView* C, const MatView* A, const MatView* B) {
  DenseKernelsFor(ProcessorFeatures()).subAtB(C, A, B);
}
void MatSubAtx(const MatView* y, const MatView* A, const MatView* x) {
  DenseKernelsFor(ProcessorFeatures()).subAtx(y, A, x);
}
void MatSubAtBLower(const MatView* C, const MatView* A, const MatView* B) {
  DenseKernelsFor(ProcessorFeatures()).subAtBLower(C, A, B);
}
void MatSubAtBLowerBlocked(const MatView* C, const MatView* A, const MatView* B) {
  MatSubAtBLowerBlockedWith(DenseKernelsFor(ProcessorFeatures()), C, A, B);
}

// Blocks of kSubTile: each diagonal block is a triangle, each block below it
// a full product, so the accumulator rows stay short and B's columns of one
// block stay in cache while its rows are swept.
void MatSubAtBLowerBlockedWith(const DenseKernels& k, const MatView* C, const MatView* A,
                               const MatView* B) {
  const int64_t p = C->m;
  if (p <= 0) return;
  // Rounds up. With tiles of 96, p = 200 gives nb = 3, widths 96, 96 and 8, and 6 blocks in the
  // lower triangle.
  const int nb = static_cast<int>((p + kSubTile - 1) / kSubTile);
  const int pairs = nb * (nb + 1) / 2;
  int* list = static_cast<int*>(RetryMalloc(sizeof(int) * 2 * static_cast<size_t>(pairs)));
  int* width = static_cast<int*>(RetryMalloc(sizeof(int) * static_cast<size_t>(nb)));
  for (int b = 0; b < nb; ++b)
    width[b] = b < nb - 1 ? kSubTile : static_cast<int>(p - int64_t(kSubTile) * (nb - 1));
  // Lists the blocks row by row: (0,0), (1,0), (1,1), (2,0) and so on, two ints per block.
  int e = 0;
  for (int r = 0; r < nb; ++r)
    for (int c = 0; c <= r; ++c) {
      list[2 * e] = r;
      list[2 * e + 1] = c;
      ++e;
    }
  for (int q = 0; q < pairs; ++q) {
    const int r = list[2 * q], c = list[2 * q + 1];
    const int64_t r0 = int64_t(kSubTile) * r, c0 = int64_t(kSubTile) * c;
    const MatView cv = SubView(*C, r0, c0, width[r], width[c]);
    // Rows of C select columns of A, and columns of C select columns of B, always over the full
    // inner count. For p = 200, block (2,1) covers rows 192 to 199 and columns 96 to 191 of C, so
    // it takes columns 192 to 199 of A and 96 to 191 of B. The blocks of C do not overlap, so each
    // element is subtracted from once.
    const MatView av = SubView(*A, 0, r0, A->m, width[r]);
    const MatView bv = SubView(*B, 0, c0, B->m, width[c]);
    if (r == c)
      k.subAtBLower(&cv, &av, &bv);
    else
      k.subAtB(&cv, &av, &bv);
  }
  std::free(width);
  std::free(list);
}
