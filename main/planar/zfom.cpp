// Figure of merit and uniform lighting of weighted planar images: see the
// header.
#include "planar/zfom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/zfom_pvt.h"

namespace zfom_pvt {

// Read afresh for each row, pool workers included, and without synchronisation, so it should
// change only while no score is running.
bool UsePlain = false;

void RowSumsPlain(const RowIn& in, double* w, double* d) {
  // The eight weight lanes run in single precision over the whole row and are folded once at the
  // end, while differences are folded group by group into a double. Regrouping either sum could
  // change the last bits and break the match with RowSumsAvx.
  float wl[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  double dsum = 0;
  for (int g = 0; g < in.groups; ++g) {
    float dl[8];
    for (int l = 0; l < 8; ++l) {
      const int i = 8 * g + l;
      const float wt = in.p[0][i] * in.q[0][i];
      wl[l] += wt;
      float diff = 0;
      for (int c = 1; c <= in.nPic; ++c) diff += std::fabs(wt * (in.p[c][i] - in.q[c][i]));
      dl[l] = diff;
    }
    dsum += ((dl[0] + dl[1]) + (dl[2] + dl[3])) + ((dl[4] + dl[5]) + (dl[6] + dl[7]));
  }
  *w = ((wl[0] + wl[1]) + (wl[2] + wl[3])) + ((wl[4] + wl[5]) + (wl[6] + wl[7]));
  *d = dsum;
}

}  // namespace zfom_pvt

namespace {

// The rectangle cut to the image's rows and its padded row, columns widened
// to whole groups of `group`: first column, column count, first and last
// row. False when nothing is left.
struct Span {
  int x, n, y0, y1;
};
bool CutRect(const ZImage* img, const ZRect& r, int group, Span* s) {
  if (!(r.x0 < r.x1 && r.y0 < r.y1)) return false;
  // The mask works only for a power-of-two group. With group 8, columns 5 to 9 become 0 to 15, two
  // whole groups. As cstride is a multiple of 16, capping at cstride - 1 still ends on a group
  // boundary. A rectangle wholly left or right of the row gives a count of zero or less.
  const int x0 = std::max(0, r.x0) & ~(group - 1);
  const int x1 = std::min(img->cstride - 1, r.x1 | (group - 1));
  s->y0 = std::max(0, r.y0);
  s->y1 = std::min(img->hei - 1, r.y1);
  s->x = x0;
  s->n = x1 - x0 + 1;
  return s->n > 0 && s->y0 <= s->y1;
}

void CheckPair(const ZImage* img, const ZImage* zcmp) {
  const int cstride = img->cstride, lstride = img->lstride;
  QM_ASSERT(zcmp->cstride == cstride && zcmp->lstride == lstride);
  if (img->nchan != 2 && img->nchan != 4) QM_ASSERT(0);
}

// Row y's sums of p against q over the span.
void FomRow(const ZImage* p, const ZImage* q, const Span& s, int y, double* w, double* d) {
  // The span is already widened to eights, so the widening inside ZMaskFOMRow leaves it unchanged.
  ZMaskFOMRow(p, y, q, y, s.x, s.x + s.n - 1, w, d);
}

// Rows into per-row slots, so the caller adds them in row order.
class ZParMaskFOMTask : public ParallelTask {
public:
  const ZImage *p, *q;
  Span span;
  double* rowW;
  double* rowD;
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y)
      FomRow(p, q, span, y, &rowW[y - span.y0], &rowD[y - span.y0]);
  }
};

double Score(const ZImage* p, const ZImage* q, const ZRect& rect, double* weightSum, bool pooled) {
  CheckPair(p, q);
  Span s;
  // Returns before weightSum is written. A non-empty rectangle that misses the image goes on
  // instead, writes 0 and scores infinity.
  if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1)) return 0;
  double W = 0, D = 0;
  if (CutRect(p, rect, 8, &s)) {
    const int rows = s.y1 - s.y0 + 1;
    std::vector<double> rowW(rows), rowD(rows);
    ZParMaskFOMTask task;
    task.p = p, task.q = q, task.span = s, task.rowW = rowW.data(), task.rowD = rowD.data();
    if (pooled) ParallelPool::Run(ThePool, &task, s.y0, rows, 4);
    else task.Run(s.y0, rows, 0);
    for (int r = 0; r < rows; ++r) W += rowW[r], D += rowD[r];
  }
  if (weightSum) *weightSum = W;
  // Written as a negated test so that a NaN weight sum also gives infinity.
  if (!(W > 0)) return std::numeric_limits<double>::infinity();
  // With four channels, W = 2 and D = 3 the score is 3 / (2 * 3) = 0.5.
  return D / (W * (p->nchan - 1));
}

// Lighting sums of one row: weight in single precision, differences per
// picture channel in double.
void LightRow(const ZImage* a, const ZImage* r, const Span& s, int y, double* out) {
  float w = 0;
  double diff[3] = {0, 0, 0};
  const float* a0 = a->Row(y, 0) + s.x;
  const float* r0 = r->Row(y, 0) + s.x;
  for (int i = 0; i < s.n; ++i) {
    const float wt = a0[i] * r0[i];
    w += wt;
    for (int c = 1; c < a->nchan; ++c) diff[c - 1] += (double)wt * (double)(a->Row(y, c)[s.x + i] - r->Row(y, c)[s.x + i]);
  }
  out[0] = w;
  for (int c = 0; c < 3; ++c) out[1 + c] = diff[c];
}

class ZUniformAvgTask : public ParallelTask {
public:
  const ZImage *a, *r;
  Span span;
  double* rows;  // four a row
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y) LightRow(a, r, span, y, rows + 4 * (y - span.y0));
  }
};

// Subtracts one constant per picture channel inside the span only; pixels outside it keep their
// values.
class ZUniformOffsetTask : public ParallelTask {
public:
  ZImage* a;
  Span span;
  float offset[3];
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y)
      for (int c = 1; c < a->nchan; ++c) {
        float* row = a->Row(y, c) + span.x;
        for (int i = 0; i < span.n; ++i) row[i] -= offset[c - 1];
      }
  }
};

}  // namespace

void ZMaskFOMRow(const ZImage* p, int py, const ZImage* q, int qy, int x0, int x1, double* w, double* d) {
  zfom_pvt::RowIn in;
  // Starting on a multiple of eight floats keeps every run 32-byte aligned, which the aligned
  // loads of RowSumsAvx require.
  x0 = std::max(0, x0) & ~7;
  x1 = std::min(p->cstride - 1, x1 | 7);
  in.nPic = p->nchan - 1;
  // An empty range gives no groups, and both sums come out as zero.
  in.groups = x1 >= x0 ? (x1 - x0 + 1) / 8 : 0;
  for (int c = 0; c < p->nchan; ++c) {
    in.p[c] = p->Row(py, c) + x0;
    in.q[c] = q->Row(qy, c) + x0;
  }
  if (zfom_pvt::UsePlain) zfom_pvt::RowSumsPlain(in, w, d);
  else zfom_pvt::RowSumsAvx(in, w, d);
}

double ZMaskFOM(const ZImage* p, const ZImage* q, const ZRect& rect, double* weightSum) {
  return Score(p, q, rect, weightSum, false);
}

double ZParMaskFOM(const ZImage* p, const ZImage* q, const ZRect& rect, double* weightSum) {
  return Score(p, q, rect, weightSum, true);
}

void ZUniformLighting(ZImage* adjust, const ZImage* ref, const ZRect& rect, int usePool) {
  if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1)) return;
  const int cstride = adjust->cstride, lstride = adjust->lstride;
  QM_ASSERT(ref->cstride == cstride && ref->lstride == lstride);
  Span s;
  if ((adjust->nchan != 2 && adjust->nchan != 4) || ref->nchan != adjust->nchan) return;
  if (!CutRect(adjust, rect, 4, &s)) return;
  ParallelPool* pool = usePool ? ThePool : nullptr;
  const int rows = s.y1 - s.y0 + 1;
  std::vector<double> sums(4 * (size_t)rows);
  ZUniformAvgTask avg;
  avg.a = adjust, avg.r = ref, avg.span = s, avg.rows = sums.data();
  ParallelPool::Run(pool, &avg, s.y0, rows, 4);
  double total[4] = {0, 0, 0, 0};
  // Adding in row order here, not in the workers, keeps the totals independent of how rows were
  // shared out.
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < 4; ++k) total[k] += sums[4 * r + k];
  ZUniformOffsetTask shift;
  shift.a = adjust, shift.span = s;
  // The offset is the weighted mean of adjust minus ref: a weight of 4 and a difference sum of 2
  // give 0.5, which is then subtracted. Zero weight leaves the pixels as they are.
  for (int c = 0; c < 3; ++c) shift.offset[c] = total[0] != 0 ? (float)(total[1 + c] / total[0]) : 0.0f;
  // This pass overwrites the samples the first one reads, so the averages must be complete before
  // it starts.
  ParallelPool::Run(pool, &shift, s.y0, rows, 4);
}
