// Rectifying warps and their row-by-row figure of merit: see the header.
#include "planar/zwarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/zfom.h"
#include "planar/zwarp_pvt.h"

namespace zwarp_pvt {

// Maps each pixel of a rectified plane to a source position by blending the quad's four corners,
// samples there, and either keeps the rows as an image or scores them against a reference straight
// away. The warps and scores all build a WarpSetup first, which the rows then only read, and
// produce each row through RectifyRow, by the fused pass or by blocks of positions handed to the
// sampler. Pooled scores keep one sum per row and add them in row order, so the bits do not depend
// on which thread ran which row. UsePlain is an unguarded global read at set-up and again on each
// row, so it must not change while a warp runs.
bool UsePlain = false;

namespace {

// The grouping of the operations is part of the contract: the eight-wide Blend repeats it, and
// regrouping the terms would round differently and break the bit match.
float Blend(float tl, float dS, float dT, float dST, float s, float t) { return (dT + dST * s) * t + (tl + dS * s); }

}  // namespace

void PositionsPlain(const Positions& p, int c0, int, float t, ZPointBlock* pts) {
  // Each column's value is the first 8's, then steps of 8 and 16.
  constexpr int kN = ZPointBlock::kMax;
  float s[kN];
  // Two products added, not su * (c0 + k), because BlockColumns rounds it this way too.
  for (int k = 0; k < 8; ++k) s[k] = p.su * (float)c0 + p.su * (float)k;
  for (int k = 8; k < 16; ++k) s[k] = s[k - 8] + p.su * 8.0f;
  // Column 37 of a block, for example, is s[5] plus two steps of su * 16, by way of s[21].
  for (int k = 16; k < kN; ++k) s[k] = s[k - 16] + p.su * 16.0f;
  if (p.is3D) {
    for (int k = 0; k < kN; ++k) {
      const float u = Blend(p.tl.u, p.dS.u, p.dT.u, p.dST.u, s[k], t);
      const float v = Blend(p.tl.v, p.dS.v, p.dT.v, p.dST.v, s[k], t);
      const float h = Blend(p.tl.w, p.dS.w, p.dT.w, p.dST.w, s[k], t);
      // A zero h is divided as 1, so q is 1 there and not infinite; any other h is unchanged by
      // the added 0.
      const float q = 1.0f / (h + (h == 0.0f ? 1.0f : 0.0f));
      pts->x[k] = (p.sx * u) * q + p.ox;
      pts->y[k] = (p.sy * v) * q + p.oy;
    }
  } else {
    for (int k = 0; k < kN; ++k) {
      const float u = Blend(p.tl.u, p.dS.u, p.dT.u, p.dST.u, s[k], t);
      const float v = Blend(p.tl.v, p.dS.v, p.dT.v, p.dST.v, s[k], t);
      pts->x[k] = p.sx * u + p.ox;
      pts->y[k] = p.sy * v + p.oy;
    }
  }
}

}  // namespace zwarp_pvt

namespace {

using zwarp_pvt::Blend3;

// The single-precision set-up both warps share.
struct WarpSetup {
  const ZSampler* sampler;
  zwarp_pvt::Positions pos;
  ZRect rect;
  float sv;
  bool fused;  // the whole row in one pass
};

WarpSetup MakeSetup(const ZSampler* sampler, const double corners[12], int is3D, int wid, int hei,
                    const ZRect& rect) {
  // The corners are narrowed to float before any difference is taken, so all later arithmetic is
  // in single precision.
  Blend3 c[4];
  for (int k = 0; k < 4; ++k) c[k] = {(float)corners[3 * k], (float)corners[3 * k + 1], (float)corners[3 * k + 2]};
  const Blend3 &tl = c[0], &tr = c[1], &bl = c[2], &br = c[3];
  WarpSetup s;
  s.sampler = sampler;
  zwarp_pvt::Positions& p = s.pos;
  p.tl = tl;
  p.dS = {tr.u - tl.u, tr.v - tl.v, tr.w - tl.w};
  p.dT = {bl.u - tl.u, bl.v - tl.v, bl.w - tl.w};
  // How much the top edge's step changes by the bottom edge. With u of 0, 2, 0, 4 for TL, TR, BL,
  // BR, dS is 2, dT is 0 and dST is 2, so s = t = 0.5 blends to 0.5 + 1 = 1.5, the mean of the
  // four.
  p.dST = {(br.u - bl.u) - (tr.u - tl.u), (br.v - bl.v) - (tr.v - tl.v), (br.w - bl.w) - (tr.w - tl.w)};
  p.is3D = is3D;
  // Needs wid of at least 2, and sv below needs the same of hei; callers check HasPlaneScale
  // before coming here.
  p.su = 1.0f / (float)(wid - 1);
  p.sx = (float)(sampler->srcwid * 0.5);
  p.sy = (float)(sampler->srchei * 0.5);
  // Pixel centres lie on whole numbers: for a source 640 wide, sx is 320 and ox 319.5, so u = -1
  // lands on -0.5, u = 0 on 319.5 and u = 1 on 639.5.
  p.ox = (float)(sampler->srcwid * 0.5 - 0.5);
  p.oy = (float)(sampler->srchei * 0.5 - 0.5);
  s.rect = rect;
  s.sv = 1.0f / (float)(hei - 1);
  s.fused = !zwarp_pvt::UsePlain && zwarp_pvt::FusedRowFits(sampler) && (ProcessorFeatures() & PF_AVX2) != 0;
  return s;
}

// Rectified row r into row `row` of dst.
void RectifyRow(const WarpSetup& w, ZImage* dst, int row, int r) {
  const int x0 = w.rect.x0, x1 = w.rect.x1;
  for (int c = 0; c < dst->nchan; ++c) {
    float* run = dst->Row(row, c);
    // Must come before sampling, which then overwrites the columns inside the rectangle. With x0 =
    // 13 this clears columns 8 to 15, and 8 to 12 stay 0.
    std::memset(run + (x0 & ~7), 0, 8 * sizeof(float));
    std::memset(run + (x1 & ~7), 0, 8 * sizeof(float));
  }
  // t follows the plane row r, not the storage row: when scoring, `row` is merely a thread's
  // scratch row.
  const float t = (float)r * w.sv;
  // The offset is that of the row's start, since the fused pass adds the column itself; the
  // sampler call below has c0 added for it.
  if (w.fused) return zwarp_pvt::FusedRowAvx2(w.pos, w.sampler, x0, x1, t, dst, (int64_t)row * dst->lstride);
  const auto positions = zwarp_pvt::UsePlain ? zwarp_pvt::PositionsPlain : zwarp_pvt::PositionsAvx;
  ZPointBlock pts;
  for (int c0 = x0; c0 <= x1; c0 += ZPointBlock::kMax) {
    // x1 is inclusive. Columns 5 to 140 go as blocks of 64, 64 and 8.
    pts.n = std::min(ZPointBlock::kMax, x1 - c0 + 1);
    positions(w.pos, c0, pts.n, t, &pts);
    w.sampler->sample(w.sampler, &pts, dst, (int64_t)row * dst->lstride + c0);
  }
}

class ZPWarperTask : public ParallelTask {
public:
  ZPWarperTask(const WarpSetup& s, ZImage* d) : setup(s), dst(d) {}
  void Run(int first, int count, int) override {
    // Storage row and plane row are the same here, so threads write separate rows and need no
    // lock.
    for (int r = first; r < first + count; ++r) RectifyRow(setup, dst, r, r);
  }
  WarpSetup setup;
  ZImage* dst;
};

// Rows rectified into the thread's scratch row and scored at once. On a
// pool the row sums are kept per row so the caller adds them in row order;
// on one thread (no row slots) they are added as the rows come, the same
// order.
class ZParWarpFOMTask : public ParallelTask {
public:
  ZParWarpFOMTask(const WarpSetup& s, const ZImage* ref, ZImage* scr, double* w, double* d)
      : setup(s), reference(ref), scratch(scr), rowW(w), rowD(d) {}
  void Run(int first, int count, int threadIndex) override {
    for (int r = first; r < first + count; ++r) {
      // The scratch row is reused for the thread's next r, so it has to be scored before the loop
      // goes on.
      RectifyRow(setup, scratch, threadIndex, r);
      double w, d;
      ZMaskFOMRow(reference, r, scratch, threadIndex, setup.rect.x0, setup.rect.x1, &w, &d);
      if (rowW) {
        // Slots count from the rectangle's first row, and each row writes only its own.
        rowW[r - setup.rect.y0] = w, rowD[r - setup.rect.y0] = d;
      } else {
        totalW += w, totalD += d;
        // The differences only grow: past the limit the score is too.
        if (totalD > limit) {
          // The limit is compared with the raw weighted sum, before Score divides it. A limit of
          // HUGE_VAL is never passed.
          over = true;
          return;
        }
      }
    }
  }
  WarpSetup setup;
  const ZImage* reference;
  ZImage* scratch;
  double* rowW;
  double* rowD;
  // Running totals without a lock, used when there are no row slots; one thread only may run the
  // task then.
  double totalW = 0, totalD = 0;
  double limit = HUGE_VAL;  // serial only
  bool over = false;
};

// Zeros past each run's group of eight holding the last column.
void ClearPadding(ZImage* img) {
  // The first column after the last group: 24 for a width of 21, 16 for a width of 16.
  const int from = ((img->wid - 1) & ~7) + 8;
  // Without this return a stride shorter than `from` would give memset a negative count, turned
  // into a huge size.
  if (from >= img->cstride) return;
  for (int y = 0; y < img->hei; ++y)
    for (int c = 0; c < img->nchan; ++c) std::memset(img->Row(y, c) + from, 0, (img->cstride - from) * sizeof(float));
}

bool HasPlaneScale(int wid, int hei) { return wid >= 2 && hei >= 2; }

// Without a pool the caller still counts as one thread, so one scratch row is needed even then.
int PoolThreads() { return ThePool && ThePool->threads > 0 ? ThePool->threads : 1; }

double Score(double W, double D, int nchan, double* weightSum) {
  if (weightSum) *weightSum = W;
  // Written as a negation so that a NaN weight sum also gives no score.
  if (!(W > 0)) return std::numeric_limits<double>::infinity();
  // One channel holds the weight, so the mean is over the others: W = 10 and D = 6 with 4 channels
  // give 6 / 30 = 0.2.
  return D / (W * (nchan - 1));
}

ZImage* Warp(ParallelPool* pool, ZImage* dest, const ZSampler* sampler, const double corners[12], int is3D,
             int wid, int hei, const ZRect& rect) {
  if (!HasPlaneScale(wid, hei)) return nullptr;
  if (!dest) {
    // Rows and columns the warp writes need no clearing first: only the
    // padding past the last column's group of eight.
    const bool whole = rect.x0 <= 0 && rect.y0 <= 0 && rect.x1 >= wid - 1 && rect.y1 >= hei - 1;
    // Leaving the memory uncleared is only right when the rectangle covers the whole plane;
    // otherwise pixels outside it would hold leftover values.
    dest = whole ? ZImageNewUncleared(wid, hei, sampler->nchin >= 3 ? 4 : 2)
                 : ZImageNew(wid, hei, sampler->nchin >= 3 ? 4 : 2);
    if (!dest) return nullptr;
    if (whole) ClearPadding(dest);
  }
  dest->maxval = sampler->maxval;
  dest->white = sampler->white;
  // An empty rectangle still hands back dest, with maxval and white already set and no row
  // sampled.
  if (rect.y1 < rect.y0 || rect.x1 < rect.x0) return dest;
  ZPWarperTask task(MakeSetup(sampler, corners, is3D, wid, hei, rect), dest);
  ParallelPool::Run(pool, &task, rect.y0, rect.y1 - rect.y0 + 1, ZRowQuantum(rect.y1 - rect.y0 + 1, 2));
  return dest;
}

}  // namespace

ParallelPool* ZScorePool(int64_t pixels, int scratchRows) {
  // Measured break-even of one score on 15 threads: a 32-pixel square is
  // quicker on its caller, a 64-pixel one on the pool.
  constexpr int64_t kPooledPixels = 2048;
  return pixels >= kPooledPixels && scratchRows >= PoolThreads() ? ThePool : nullptr;
}

ZImage* ZWarp(ZImage* dest, const ZSampler* sampler, const double corners[12], int is3D, int wid, int hei,
              const ZRect& rect) {
  return Warp(ThePool, dest, sampler, corners, is3D, wid, hei, rect);
}

ZImage* ZWarpSerial(ZImage* dest, const ZSampler* sampler, const double corners[12], int is3D, int wid, int hei,
                    const ZRect& rect) {
  return Warp(nullptr, dest, sampler, corners, is3D, wid, hei, rect);
}

double ZWarpFOM(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                int is3D, int wid, int hei, int row, const ZRect& rect, double* weightSum) {
  return ZWarpFOMWithin(reference, scratch, sampler, corners, is3D, wid, hei, row, rect, HUGE_VAL, weightSum);
}

double ZWarpFOMWithin(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                      int is3D, int wid, int hei, int row, const ZRect& rect, double limit, double* weightSum) {
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return 0;
  double W = 0, D = 0;
  if (HasPlaneScale(wid, hei) && (reference->nchan == 2 || reference->nchan == 4)) {
    // Null row slots make the task keep running totals and obey the limit.
    ZParWarpFOMTask task(MakeSetup(sampler, corners, is3D, wid, hei, rect), reference, scratch, nullptr, nullptr);
    task.limit = limit;
    // `row` goes in as the thread index, which is what confines the work to that one scratch row.
    task.Run(rect.y0, rect.y1 - rect.y0 + 1, row);
    if (task.over) {
      // The weight of the rows up to and including the one that passed the limit, not of the whole
      // rectangle.
      if (weightSum) *weightSum = task.totalW;
      return std::numeric_limits<double>::infinity();
    }
    W = task.totalW, D = task.totalD;
  }
  // A plane or channel count that was turned down arrives with W still 0 and so scores +infinity.
  return Score(W, D, reference->nchan, weightSum);
}

double ZParWarpFOM(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                   int is3D, int wid, int hei, const ZRect& rect, double* weightSum) {
  double W = 0, D = 0;
  if (HasPlaneScale(wid, hei) && rect.y0 <= rect.y1 && rect.x0 <= rect.x1 &&
      (reference->nchan == 2 || reference->nchan == 4)) {
    scratch->maxval = sampler->maxval;
    scratch->white = sampler->white;
    const int rows = rect.y1 - rect.y0 + 1;
    std::vector<double> rowW(rows), rowD(rows);
    ZParWarpFOMTask task(MakeSetup(sampler, corners, is3D, wid, hei, rect), reference, scratch, rowW.data(),
                         rowD.data());
    ParallelPool* pool = ZScorePool((int64_t)rows * (rect.x1 - rect.x0 + 1), scratch->hei);
    ParallelPool::Run(pool, &task, rect.y0, rows, ZRowQuantum(rows, 1));
    // Floating-point sums depend on their order; adding by row index gives the same bits as the
    // serial form.
    for (int r = 0; r < rows; ++r) W += rowW[r], D += rowD[r];
  }
  return Score(W, D, reference->nchan, weightSum);
}

void ZParWarpFOMs(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double (*corners)[12],
                  int count, int is3D, int wid, int hei, const ZRect& rect, double* scores) {
  if (count < 1) return;
  if (!(HasPlaneScale(wid, hei) && rect.y0 <= rect.y1 && rect.x0 <= rect.x1 &&
        (reference->nchan == 2 || reference->nchan == 4))) {
    for (int k = 0; k < count; ++k) scores[k] = Score(0, 0, reference->nchan, nullptr);
    return;
  }
  scratch->maxval = sampler->maxval;
  scratch->white = sampler->white;
  const int rows = rect.y1 - rect.y0 + 1;
  std::vector<WarpSetup> setups;
  setups.reserve(count);
  // All set-ups are made before the rows are handed out, so the threads only read them.
  for (int k = 0; k < count; ++k) setups.push_back(MakeSetup(sampler, corners[k], is3D, wid, hei, rect));
  std::vector<double> rowW((size_t)count * rows), rowD((size_t)count * rows);
  ParallelPool* pool = ZScorePool((int64_t)rowW.size() * (rect.x1 - rect.x0 + 1), scratch->hei);
  ParallelChunks(pool, 0, (int)rowW.size(), ZRowQuantum((int)rowW.size(), 1), [&](int first, int n, int t) {
    for (int i = first; i < first + n; ++i) {
      // Rows of all quads form one flat range, quad by quad. With 10 rows, i = 25 is quad 2, row
      // y0 + 5; a chunk may run from one quad into the next.
      const int r = rect.y0 + i % rows;
      RectifyRow(setups[i / rows], scratch, t, r);
      ZMaskFOMRow(reference, r, scratch, t, rect.x0, rect.x1, &rowW[i], &rowD[i]);
    }
  });
  // Each quad's rows in row order, as ZParWarpFOM adds them.
  for (int k = 0; k < count; ++k) {
    double W = 0, D = 0;
    for (int r = 0; r < rows; ++r) W += rowW[(size_t)k * rows + r], D += rowD[(size_t)k * rows + r];
    scores[k] = Score(W, D, reference->nchan, nullptr);
  }
}
