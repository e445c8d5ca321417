#include "solver/bundle.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/memlimit.h"
#include "scene/qili.h"
#include "solver/bunpoints.h"
#include "solver/crank.h"
#include "solver/solverlog.h"
#include "solver/symsolve.h"

namespace {

constexpr size_t kPageBytes = 4096;

// The share of the machine's memory one layout may take; the rest stays for
// the shot's frame cache (which gives way under pressure) and the program.
constexpr int64_t kLayoutShareNum = 3;
constexpr int64_t kLayoutShareDen = 4;
// A layout above this share of that limit is warned about before it starts.
constexpr int64_t kWarnShareNum = 1;
constexpr int64_t kWarnShareDen = 2;

int PoolThreads() { return ThePool ? std::max(ThePool->threads, 0) : 0; }

void* ZeroedArray(size_t count, size_t size) {
  if (count == 0) return nullptr;
  void* p = RetryMalloc(count * size);
  QM_ASSERT(p != nullptr);
  std::memset(p, 0, count * size);
  return p;
}

// A Tab grown by the block list's rule: by 1000 while three times the
// capacity is below 8008, by three eighths beyond.
void AddBlockCount(Tab<int>* t, int value) {
  if (t->Count() == t->Capacity()) {
    const int cap = t->Capacity();
    t->Reserve(cap + (3 * cap < 8008 ? 1000 : 3 * cap / 8));
  }
  t->Add(value);
}

void AddEntry(BlockEntries* e, uint64_t item) {
  if (e->count == e->capacity) {
    const int cap = e->capacity + (3 * e->capacity < 40 ? 4 : 3 * e->capacity / 8);
    void* grown = std::realloc(e->items, sizeof(uint64_t) * static_cast<size_t>(cap));
    while (!grown && OutOfMemory())
      grown = std::realloc(e->items, sizeof(uint64_t) * static_cast<size_t>(cap));
    QM_ASSERT(grown != nullptr);
    e->items = static_cast<uint64_t*>(grown);
    e->capacity = cap;
  }
  e->items[e->count++] = item;
}

void SpanBlock(Crank* crnk, int blk, CrankObject* ot, int f) {
  CrankWork& w = *crnk->work;
  if (w.colBfirst.Count() <= blk) {
    w.colBfirst.Reserve(blk + 400);
    w.colBtail.Reserve(blk + 400);
    while (w.colBfirst.Count() <= blk) w.colBfirst.Add(-1);
    while (w.colBtail.Count() <= blk) w.colBtail.Add(-1);
  }
  for (int i = 0; i < ot->trk.Count(); ++i) {
    const CrankTracker* pt = ot->trk[i];
    // A NaN weight counts as observed, as any weight that is not 0.
    if (pt->col < 0 || pt->obs[3 * f + 2] == 0.0f) continue;
    if (w.colBfirst[blk] < 0) {
      w.colBfirst[blk] = pt->col;
      w.colBtail[blk] = pt->col + 3;
    } else {
      w.colBfirst[blk] = std::min(w.colBfirst[blk], pt->col);
      w.colBtail[blk] = std::max(w.colBtail[blk], pt->col + 3);
    }
  }
  const int blst = w.colBtail[blk];
  const int tBcol = w.tBcol;
  QM_ASSERT(blst <= tBcol);
}

void GiveColumns(CrankWork& w, CrankTracker* pt) {
  pt->col = w.tBcol;
  w.tBcol += 3;
}

// Points of one object: columns for the active ones (all others -1); in a
// stereo pair a point linked to an active point of another object shares
// that point's columns instead (step 5). Returns nothing; `placed` collects
// the points given columns.
void PointColumns(CrankWork& w, CrankObject* ot, bool pairCase, Tab<CrankTracker*>* placed) {
  for (int i = 0; i < ot->trk.Count(); ++i) {
    CrankTracker* pt = ot->trk[i];
    pt->col = -1;
    if (!ot->active || !pt->active) continue;
    if (pairCase && pt->linkObj >= 0 && pt->linkObj != ot->idx && pt->link && pt->link->active)
      continue;
    GiveColumns(w, pt);
    if (placed) placed->Add(pt);
  }
}

// By the centre of the observed span, then its start; ties keep placement
// order (a stable sort, at the cost of a temporary copy of the list), so a
// layout never depends on the sort's luck.
bool SpanLess(const CrankTracker* a, const CrankTracker* b) { return CompareTrackerSpan(a, b) < 0; }

void SortColumns(CrankWork& w, Tab<CrankTracker*>* placed, int firstCol) {
  CrankTracker** items = placed->Items();
  std::stable_sort(items, items + placed->Count(), SpanLess);
  int nuCol = firstCol;
  for (int i = 0; i < placed->Count(); ++i) {
    items[i]->col = nuCol;
    nuCol += 3;
  }
  const int tBcol = w.tBcol;
  QM_ASSERT(nuCol == tBcol);
}

bool HandledKind(const CrankObject* ot, bool zoomCase) { return zoomCase || ot->kind != 1; }

// Lens unknowns of frame f of one camera inside block blk after n unknowns.
void LensUnknowns(CrankCamera* lt, int f, int blk, int* n) {
  if (f >= lt->nframe || !lt->lensValid[f]) return;
  if (lt->zooming) {
    lt->lBlk[f] = blk;
    lt->zCol[f] = *n;
    *n += 1;
  }
  if (lt->nPfLens > 0) {
    lt->pfBlk[f] = blk;
    lt->pfCol[f] = *n;
    *n += lt->nPfLens;
  }
}

// Point columns and camera blocks of one camera (and its stereo partner).
void PlaceCamera(Crank* crnk, CrankCamera* lt, CrankCamera* partner) {
  CrankWork& w = *crnk->work;
  const bool pairCase = partner != nullptr;
  const bool zoomCase = !pairCase && lt->lensMode == 2;
  if (!pairCase) lt->zooming = zoomCase ? 1 : 0;
  CrankCamera* cams[2] = {lt, partner};
  const int ncam = pairCase ? 2 : 1;

  Tab<CrankTracker*> placed;
  const int firstCol = w.tBcol;
  int handled = 0;
  for (int c = 0; c < ncam; ++c)
    for (int i = 0; i < cams[c]->objs.Count(); ++i) {
      CrankObject* ot = cams[c]->objs[i];
      if (!HandledKind(ot, pairCase || zoomCase)) continue;
      ++handled;
      PointColumns(w, ot, pairCase, &placed);
    }
  if (pairCase || handled > 1) SortColumns(w, &placed, firstCol);
  if (pairCase)
    for (int c = 0; c < ncam; ++c)
      for (int i = 0; i < cams[c]->objs.Count(); ++i) {
        CrankObject* ot = cams[c]->objs[i];
        if (!ot->active) continue;
        for (int k = 0; k < ot->trk.Count(); ++k) {
          CrankTracker* pt = ot->trk[k];
          if (pt->active && pt->linkObj >= 0 && pt->linkObj != ot->idx && pt->link &&
              pt->link->active)
            pt->col = pt->link->col;
        }
      }

  for (int f = 0; f < lt->nframe; ++f) {
    const bool valid =
        lt->lensValid[f] || (pairCase && f < partner->nframe && partner->lensValid[f]);
    if (!valid) continue;
    const int blk = NewBlock(crnk, 0);
    int n = 0;
    for (int c = 0; c < ncam; ++c)
      for (int i = 0; i < cams[c]->objs.Count(); ++i) {
        CrankObject* ot = cams[c]->objs[i];
        if (!ot->active || !HandledKind(ot, pairCase || zoomCase) || f >= ot->nframe ||
            !ot->camValid[f])
          continue;
        ot->oBlk[f] = blk;
        ot->oCol[f] = n;
        AddEntry(&w.blkObs[blk], static_cast<uint32_t>(ot->idx) + (static_cast<uint64_t>(f) << 32));
        SpanBlock(crnk, blk, ot, f);
        n += ot->rotOnly ? 3 : 6;
      }
    if (n > 0)
      for (int c = 0; c < ncam; ++c) LensUnknowns(cams[c], f, blk, &n);
    EndBlock(crnk, n);
  }

  if (pairCase || zoomCase) return;
  // Objects kept relative to their camera: no sorting, and a block of their
  // own on every valid frame, active or not.
  for (int i = 0; i < lt->objs.Count(); ++i) {
    CrankObject* ot = lt->objs[i];
    if (ot->kind != 1) continue;
    PointColumns(w, ot, false, nullptr);
    for (int f = 0; f < ot->nframe; ++f) {
      if (!ot->camValid[f]) continue;
      const int blk = NewBlock(crnk, ot->rotOnly ? 3 : 6);
      ot->oBlk[f] = blk;
      ot->oCol[f] = 0;
      AddEntry(&w.blkObs[blk], static_cast<uint32_t>(ot->idx) + (static_cast<uint64_t>(f) << 32));
      SpanBlock(crnk, blk, ot, f);
    }
  }
}

// Columns of one solved key list: the next column for each key to solve.
void KeyColumns(LensChannel* ch, int* m) {
  if (!ch || (ch->kind != ALPMODE_ONE && ch->kind != ALPMODE_KEYS)) return;
  for (int k = 0; k < ch->keyCount; ++k) ch->keys[k].col = ch->keys[k].inUse ? (*m)++ : -1;
}

int NextIf(bool solved, int* m) { return solved ? (*m)++ : -1; }

void LensColumns(CrankWork& w, CrankCamera* lt) {
  lt->focalCol = lt->quadCol = lt->cubicCol = lt->quartCol = lt->centerCol = -1;
  lt->eccCol = lt->squashCol = lt->squashFocalCol = lt->rsCol = -1;
  lt->lensBlkCol = -1;
  lt->nlCol = 0;
  if (!lt->active) return;
  int m = 0;
  if (lt->lensMode == 1 || lt->lensMode == 3) lt->focalCol = m++;
  KeyColumns(lt->anamDist, &m);
  KeyColumns(lt->driver, &m);
  lt->rsCol = NextIf(lt->rollOn, &m);
  if (lt->lensModel == 1) {
    // solveTerm: quadratic, cubic, quartic, centre, eccentricity, squash
    // slope, squash FOV.
    lt->quadCol = NextIf(lt->solveTerm[0], &m);
    lt->cubicCol = NextIf(lt->solveTerm[1], &m);
    lt->quartCol = NextIf(lt->solveTerm[2], &m);
    lt->centerCol = lt->solveTerm[3] ? m : -1;
    if (lt->solveTerm[3]) m += 2;
    lt->eccCol = NextIf(lt->solveTerm[4], &m);
    lt->squashCol = NextIf(lt->solveTerm[5], &m);
    lt->squashFocalCol = NextIf(lt->solveTerm[6], &m);
  } else {
    for (int i = 0; i < lt->advChans.Count(); ++i) KeyColumns(lt->advChans[i], &m);
  }
  if (m > 0) {
    lt->lensBlkCol = w.tBcol;
    lt->nlCol = m;
    w.tBcol += m;
  }
}

void PositionColumns(CrankWork& w, CrankObject* ot) {
  if (ot->posColD)
    for (int f = 0; f < ot->nframe; ++f) ot->posColD[f] = -1;
  for (int r = 0; r < ot->holdSpans.Count(); ++r) {
    HoldSpan* rec = ot->holdSpans[r];
    if (!rec->inUse) {
      rec->col = -1;
      continue;
    }
    rec->col = w.tBcol;
    if (ot->posColD)
      for (int f = std::max(rec->first, 0); f < rec->end && f < ot->nframe; ++f)
        ot->posColD[f] = rec->col;
    w.tBcol += 3;
  }
}

// The pair's solved stereo values: the axes solved as one value, then the
// held distance spans (lengths), then the held vergence spans that the
// pair's activation measured.
void StereoColumns(CrankWork& w, CrankCamera* lt) {
  lt->stCol = -1;
  for (int k = 0; k < 6; ++k) lt->stAxisCol[k] = -1;
  if (lt->stereo != CRSTEREO_LEFT || !lt->camTrk || !lt->camTrk->stereoActive) return;
  const int first = w.tBcol;
  for (int k = 0; k < 6; ++k) lt->stAxisCol[k] = lt->stState[k] == 2 ? w.tBcol++ : -1;
  Tab<FrameSpan*>* lists[2] = {&lt->distHold, &lt->vergHold};
  for (Tab<FrameSpan*>* list : lists)
    for (int i = 0; i < list->Count(); ++i) {
      FrameSpan* sp = (*list)[i];
      sp->col = sp->count > 0 ? w.tBcol++ : -1;  // a span without samples is not solved
    }
  if (w.tBcol > first) lt->stCol = first;
}

// Doubles the arena hands out for n doubles.
int64_t ArenaDoubles(int64_t n) { return (n + 7) & ~int64_t(7); }

void AllocWorkBlocks(Crank* crnk) {
  CrankWork& w = *crnk->work;
  const int nb = w.nblk;
  Matrix** arrays[] = {&w.blkA, &w.blkAinv, &w.blkB, &w.blkAiB, &w.blkL, &w.blkR, &w.blkX};
  for (Matrix** a : arrays)
    *a = static_cast<Matrix*>(ZeroedArray(static_cast<size_t>(nb), sizeof(Matrix)));
  w.blkCol0 = static_cast<int*>(ZeroedArray(static_cast<size_t>(nb), sizeof(int)));
  for (int b = 0; b < nb; ++b) {
    const int nvar = w.blkBnvar[b];
    const int width = w.colBtail[b] - w.colBfirst[b];
    w.blkCol0[b] = w.colBfirst[b];
    const int64_t shapes[7][2] = {{nvar, nvar},    {nvar, nvar}, {nvar, width}, {nvar, width},
                                  {nvar, w.tLcol}, {nvar, 1},    {nvar, 1}};
    for (int k = 0; k < 7; ++k) {
      Matrix& M = (*arrays[k])[b];
      M.m = shapes[k][0];
      M.n = shapes[k][1];
      M.alloc = M.m * M.n;
      M.data = w.blkArena.Alloc(static_cast<int>(M.alloc));
    }
  }
  if (w.dParts) {
    // Only the parts: a whole matD of an earlier layout goes back now.
    SizePageAligned(&w.matD, 0, 0);
    w.dPt.ResizeGrowOnly(w.colL, 3);
    w.dPL.ResizeGrowOnly(w.colL, w.tLcol);
    w.dLL.ResizeGrowOnly(w.tLcol, w.tLcol);
  } else {
    SizePageAligned(&w.matD, w.tBcol, w.tBcol);
  }
  w.rhsD.ResizeGrowOnly(w.tBcol, 1);
  w.solD.ResizeGrowOnly(w.tBcol, 1);
  const int T = w.workThreads;
  if (T > 0) {
    w.matDPriv = static_cast<Matrix*>(ZeroedArray(static_cast<size_t>(T), sizeof(Matrix)));
    w.matDPrivUsed = static_cast<unsigned char*>(RetryMalloc(static_cast<size_t>(T)));
    QM_ASSERT(w.matDPrivUsed != nullptr);
    for (int t = 0; t < T; ++t) {
      PartialsAcc& acc = w.partAcc[t];
      acc.ll.ResizeGrowOnly(w.tLcol, w.tLcol);
      acc.rhs.ResizeGrowOnly(w.tBcol, 1);
      acc.ptDiag.ResizeGrowOnly(3, w.colL);
      acc.ptL.ResizeGrowOnly(w.colL, w.tLcol);
    }
  }
}

void MakeTiles(CrankWork& w) {
  const int tBcol = w.tBcol, colL = w.colL, tLcol = w.tLcol;
  QM_ASSERT(colL + tLcol == tBcol);
  const int sz = w.redBkSz;
  const int full = colL / sz;
  w.nTile = full + (colL % sz ? 1 : 0) + (tLcol > 0 ? 1 : 0);
  w.tileStart = static_cast<int*>(ZeroedArray(static_cast<size_t>(w.nTile) + 1, sizeof(int)));
  int t = 0;
  for (int c = 0; c < colL; c += sz) w.tileStart[t++] = c;
  if (tLcol > 0) w.tileStart[t++] = colL;
  w.tileStart[w.nTile] = tBcol;
  w.tileMap = static_cast<unsigned char*>(
      ZeroedArray(static_cast<size_t>(w.nTile) * static_cast<size_t>(w.nTile), 1));
}

int MemoryFits(Crank* crnk);

CoreLogSink TheSink = nullptr;
int64_t TheLayoutLimit = 0;

// A per-frame int array of a record, made on first use and kept.
void EnsureFrames(int** arr, int n) {
  if (*arr || n <= 0) return;
  *arr = static_cast<int*>(RetryMalloc(sizeof(int) * static_cast<size_t>(n)));
  QM_ASSERT(*arr != nullptr);
}

}  // namespace

// The stop flag is read by other threads while the solve runs.
void RaiseStop(Crank* crnk) {
  if (crnk->abortFlag) std::atomic_ref<int>(*crnk->abortFlag).store(1);
}

int64_t LayoutMemoryLimit() {
  return TheLayoutLimit > 0 ? TheLayoutLimit : MachineMemory() / kLayoutShareDen * kLayoutShareNum;
}

void SetCoreLogSink(CoreLogSink sink) { TheSink = sink; }
void SetLayoutMemoryLimit(int64_t bytes) { TheLayoutLimit = bytes; }

// A line for the solver output; a Crank without a scene (a test's) has
// nowhere to show it but the debug log or the test's sink.
void CoreLog(Crank* crnk, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  CVFormat(line, sizeof line, format, args);
  va_end(args);
  if (QilScene* scene = crnk->Scene())
    SolverLogf(static_cast<QilI*>(scene), "%s", line);
  else if (TheSink)
    TheSink(line);
  else
    DebugLog("%s\n", line);
}


double& DPartAt(CrankWork& w, int64_t i, int64_t j) {
  const int64_t colL = w.colL;
  if (i < colL && j < colL) {
    if (i / 3 == j / 3) return w.dPt.At(i, j % 3);
    w.ptCoupled = 1;
    return w.dSink;
  }
  if (i < colL) return w.dPL.At(i, j - colL);
  if (j < colL) return w.dPL.At(j, i - colL);
  return w.dLL.At(i - colL, j - colL);
}

void SizePageAligned(Matrix* M, int64_t rows, int64_t cols) {
  const int64_t count = rows * cols;
  if (!M->data || M->alloc != count) {
    std::free(M->data);
    M->data = nullptr;
    if (count > 0) {
      void* p = nullptr;
      const size_t bytes = static_cast<size_t>(count) * sizeof(double);
      while (posix_memalign(&p, kPageBytes, bytes) != 0 && OutOfMemory()) p = nullptr;
      QM_ASSERT(p != nullptr);
      M->data = static_cast<double*>(p);
    }
  }
  M->m = rows;
  M->n = cols;
  M->alloc = count;
}

int64_t LayoutBytes(const CrankWork& w, int threads) {
  int64_t doubles = 0;
  for (int b = 0; b < w.nblk; ++b) {
    const int64_t nvar = w.blkBnvar[b];
    const int64_t width = w.colBtail[b] - w.colBfirst[b];
    const int64_t widest = nvar * std::max<int64_t>(std::max<int64_t>(width, w.tLcol), nvar);
    if (widest > INT_MAX - 8) return INT64_MAX;  // beyond what one arena piece can hold
    doubles += 2 * ArenaDoubles(nvar * nvar) + 2 * ArenaDoubles(nvar * width) +
               ArenaDoubles(nvar * w.tLcol) + 2 * ArenaDoubles(nvar);
  }
  const int64_t n = w.tBcol, dense = n * n;
  const int64_t colL = w.colL, tLcol = w.tLcol;
  if (w.dParts) {
    doubles += 3 * colL + colL * tLcol + tLcol * tLcol;  // matD's parts
  } else {
    doubles += dense;  // matD
    // The factor's copy and the private copies, one per chunk of blocks.
    if (w.redBkSz == 0) doubles += dense * (1 + std::min(threads, kMaxStepChunks));
  }
  if (w.pointElim) {
    // The frames' system and its factor, the points' inverses, and the
    // packed B columns twice (at most each block's band).
    doubles += 2 * (int64_t(w.nFcol) + w.tLcol) * (int64_t(w.nFcol) + w.tLcol) + 3 * colL;
    for (int b = 0; b < w.nblk; ++b)
      doubles += 2 * int64_t(w.blkBnvar[b]) * (w.colBtail[b] - w.colBfirst[b]);
  }
  doubles += threads * (tLcol * tLcol + n + 3 * colL + colL * tLcol);
  return doubles * static_cast<int64_t>(sizeof(double));
}

void Crank::PrepareWork() {
  if (work) return;
  work = new CrankWork();
  CrankWork& w = *work;
  const int T = PoolThreads();
  w.workThreads = T;
  timingOn = 0;
  timHdrCols = -1;
  ReadCutset(this);
  CholWorkspace::InitThreads(&w.cholWork, T);
  w.stepScratch = static_cast<Matrix*>(
      ZeroedArray(static_cast<size_t>(T) * kStepScratchPerThread, sizeof(Matrix)));
  w.rmsAcc = static_cast<RmsAcc*>(ZeroedArray(static_cast<size_t>(T), sizeof(RmsAcc)));
  w.partAcc = static_cast<PartialsAcc*>(ZeroedArray(static_cast<size_t>(T), sizeof(PartialsAcc)));
}

void Crank::FreeWork() {
  if (!work) return;
  CrankWork& w = *work;
  FreeLayout(this);
  CholWorkspace::Release(&w.cholWork);
  delete w.symWork;
  if (w.timFile) std::fclose(w.timFile);
  const int T = w.workThreads;
  if (w.rmsAcc)
    for (int t = 0; t < T; ++t) std::free(w.rmsAcc[t].pairs);
  std::free(w.rmsAcc);
  // Zeroed headers: destroying them frees exactly their data.
  if (w.stepScratch)
    for (int i = 0; i < T * kStepScratchPerThread; ++i) w.stepScratch[i].~Matrix();
  std::free(w.stepScratch);
  if (w.partAcc)
    for (int t = 0; t < T; ++t) w.partAcc[t].~PartialsAcc();
  std::free(w.partAcc);
  // The layout's per-frame arrays in the records.
  for (int i = 0; i < objTracks.Count(); ++i) {
    CrankObject* ot = objTracks[i];
    if (!ot) continue;
    std::free(ot->oBlk);
    std::free(ot->oCol);
    ot->oBlk = ot->oCol = nullptr;
  }
  for (int c = 0; c < lensTracks.Count(); ++c) {
    CrankCamera* lt = lensTracks[c];
    if (!lt) continue;
    int** arrays[] = {&lt->lBlk, &lt->zCol, &lt->pfBlk, &lt->pfCol};
    for (int** arr : arrays) {
      std::free(*arr);
      *arr = nullptr;
    }
  }
  delete work;
  work = nullptr;
}

void ReadCutset(Crank* crnk) {
  CrankWork& w = *crnk->work;
  Str text;
  w.redBkSzPref = 0;
  if (TheWFPrefs) {
    w.redBkSzPref = TheWFPrefs->GetInt(kPrefReduceBlock);
    TheWFPrefs->GetString(&text, kPrefCutset);
  }
  ParseCutset(text.Text(), &w.redTable, &crnk->timingOn);
}

int NewBlock(Crank* crnk, int nvar) {
  CrankWork& w = *crnk->work;
  const int blk = w.nblk++;
  AddBlockCount(&w.blkBnvar, nvar);
  BlockEntries none{};
  w.blkObs.Add(none);
  return blk;
}

void EndBlock(Crank* crnk, int nvar) {
  CrankWork& w = *crnk->work;
  if (nvar != 0) {
    w.blkBnvar[w.nblk - 1] = nvar;
    return;
  }
  std::free(w.blkObs[w.nblk - 1].items);
  w.blkObs.SetCount(w.blkObs.Count() - 1);
  w.blkBnvar.SetCount(w.blkBnvar.Count() - 1);
  w.nblk -= 1;
}

void FreeLayout(Crank* crnk) {
  if (!crnk->work) return;
  CrankWork& w = *crnk->work;
  // The per-block headers point into the arena: free the arrays only.
  Matrix** arrays[] = {&w.blkA, &w.blkAinv, &w.blkB, &w.blkAiB, &w.blkL, &w.blkR, &w.blkX};
  for (Matrix** a : arrays) {
    std::free(*a);
    *a = nullptr;
  }
  std::free(w.blkCol0);
  w.blkCol0 = nullptr;
  std::free(w.tileStart);
  w.tileStart = nullptr;
  std::free(w.tileMap);
  w.tileMap = nullptr;
  w.nTile = 0;
  for (int b = 0; b < w.blkObs.Count(); ++b) std::free(w.blkObs[b].items);
  w.blkObs.Clear();
  w.blkBnvar.Clear();
  w.colBfirst.Clear();
  w.colBtail.Clear();
  if (w.matDPriv)
    for (int t = 0; t < w.workThreads; ++t) w.matDPriv[t].~Matrix();
  std::free(w.matDPriv);
  w.matDPriv = nullptr;
  std::free(w.matDPrivUsed);
  w.matDPrivUsed = nullptr;
  w.blkArena.Rewind();
  w.nblk = 0;
  w.pointElim = 0;
  w.dParts = 0;
}

int BuildLayout(Crank* crnk) {
  crnk->PrepareWork();
  CrankWork& w = *crnk->work;
  // A. Activation.
  FreeLayout(crnk);
  int totalFrames = 0;
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    CrankObject* ot = crnk->objTracks[i];
    ot->actTrk = 0;
    ot->actFrm = ot->nActFrm;
    // A point takes part when it has a position and no sanity check has
    // switched it off; points of cameras that take no part keep no columns
    // of an earlier layout.
    for (int k = 0; k < ot->trk.Count(); ++k) {
      CrankTracker* pt = ot->trk[k];
      pt->active = pt->solved && !pt->disabled ? 1 : 0;
      pt->col = -1;
      if (!ot->ignore) ot->actTrk += pt->active;
    }
    ot->active = ot->actTrk != 0 && ot->nActFrm != 0;
    // A hold span is carried on the D side when it averaged some frames.
    for (int r = 0; r < ot->holdSpans.Count(); ++r) {
      HoldSpan* hs = ot->holdSpans[r];
      hs->inUse = hs->AveragePosition() > 0 ? 1 : 0;
    }
    totalFrames += ot->nActFrm;
  }
  w.blkBnvar.Reserve(totalFrames);
  w.colBfirst.Reserve(totalFrames);
  w.colBtail.Reserve(totalFrames);
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    CrankCamera* lt = crnk->lensTracks[c];
    lt->nLensValidUsed = lt->nLensValid;
    lt->nActObj = lt->nActTrk = 0;
    for (int i = 0; i < lt->objs.Count(); ++i)
      if (lt->objs[i]->actFrm != 0) {
        lt->nActObj += 1;
        lt->nActTrk += lt->objs[i]->actTrk;
      }
    lt->active = lt->nActObj != 0 && lt->nLensValid != 0;
    int** arrays[] = {&lt->lBlk, &lt->zCol, &lt->pfBlk, &lt->pfCol};
    for (int** arr : arrays) EnsureFrames(arr, lt->nframe);
    for (int f = 0; f < lt->nframe; ++f)
      lt->lBlk[f] = lt->zCol[f] = lt->pfBlk[f] = lt->pfCol[f] = -1;
  }
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    CrankObject* ot = crnk->objTracks[i];
    EnsureFrames(&ot->oBlk, ot->nframe);
    EnsureFrames(&ot->oCol, ot->nframe);
    for (int f = 0; f < ot->nframe; ++f) ot->oBlk[f] = ot->oCol[f] = -1;
  }
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    CrankCamera* lt = crnk->lensTracks[c];
    lt->nStereoAct = 0;
    if (lt->partner >= 0) lt->UpdateIdentiFOVActive(crnk->lensTracks[lt->partner]);
  }
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    CrankObject* ot = crnk->objTracks[i];
    if (ot->stereo != CRSTEREO_LEFT || ot->stereoPartner < 0) continue;
    CrankObject* other = crnk->objTracks[ot->stereoPartner];
    if (ot->kind != 0) {
      ot->stereoActive = 0;
      if (ot->active && other->active)
        for (int f = 0; f < ot->nframe && f < other->nframe; ++f)
          if (ot->camValid[f] && other->camValid[f]) {
            ot->stereoActive = 1;
            DebugLog("Turning on stereoActive for objs %s/%s\n", ot->name.Text(),
                     other->name.Text());
            break;
          }
    } else if (ot->active && other->active) {
      ot->lensTrack->UpdateStereoActive(other);
    } else {
      // A pair joined on an earlier pass whose other camera takes no part
      // now: kept joined, its stereo unknowns would get columns that no
      // equation reaches, and the reduced system would be singular.
      ot->stereoActive = 0;
    }
    if (ot->stereoActive) ot->lensTrack->nStereoAct += 1;
  }
  w.nblk = 0;
  w.tBcol = 0;

  // B. Point columns and camera blocks.
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    CrankCamera* lt = crnk->lensTracks[c];
    if (!lt->active) continue;
    CrankCamera* partner = lt->partner >= 0 ? crnk->lensTracks[lt->partner] : nullptr;
    if (lt->nStereoAct > 0 && partner) {
      PlaceCamera(crnk, lt, partner);
    } else if (lt->stereo == 2 && partner && partner->nStereoAct > 0) {
      continue;  // placed with its left camera
    } else {
      PlaceCamera(crnk, lt, nullptr);
    }
  }
  w.colL = w.tBcol;

  // C. L columns.
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) LensColumns(w, crnk->lensTracks[c]);
  for (int i = 0; i < crnk->objTracks.Count(); ++i) PositionColumns(w, crnk->objTracks[i]);
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) StereoColumns(w, crnk->lensTracks[c]);
  w.tLcol = w.tBcol - w.colL;
  const int nblk = w.nblk;
  const int nBnvar = w.blkBnvar.Count(), nFirst = w.colBfirst.Count(), nTail = w.colBtail.Count();
  QM_ASSERT(nblk == nBnvar);
  QM_ASSERT(nblk == nFirst);
  QM_ASSERT(nblk == nTail);

  // The tile size decides whether the step keeps private copies of matD, so
  // it is chosen before the memory check.
  w.redBkSz =
      ChooseTileSize(w.redTable, w.redBkSzPref, nblk > 0 ? w.blkBnvar[0] : 0, nblk, w.colL / 3);
  ChooseStepForm(crnk);
  if (!MemoryFits(crnk)) return 0;

  // D. Work blocks.
  AllocWorkBlocks(crnk);

  // E. Object weights.
  w.maxImgWidth = 1;
  for (int c = 0; c < crnk->lensTracks.Count(); ++c)
    if (crnk->lensTracks[c]->active)
      w.maxImgWidth = std::max(w.maxImgWidth, crnk->lensTracks[c]->imgWidth);
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    CrankObject* ot = crnk->objTracks[i];
    const int64_t den = int64_t(w.maxImgWidth) * ot->nframe;
    ot->objWeight = den ? ot->lensTrack->imgWidth / static_cast<double>(den) : 0.0;
  }

  // F. Tiling and the empty-frame check.
  if (w.redBkSz != 0) MakeTiles(w);
  for (int b = 0; b < nblk; ++b)
    if (w.colBfirst[b] < 0) {
      CoreLog(crnk, "*** CRUCIAL: Some active frames no longer have any trackers, abort. ****");
      CoreLog(crnk, "Use 'Unsolve frames' on Advanced Solver Settings to fix this.");
      RaiseStop(crnk);
      return 0;
    }
  return 1;
}

int EnsureDenseSystem(Crank* crnk) {
  CrankWork& w = *crnk->work;
  if (!w.dParts) return 1;
  w.dParts = 0;
  const int tiled = w.redBkSz;
  if (!MemoryFits(crnk)) {
    w.dParts = 1;
    w.redBkSz = tiled;
    return 0;
  }
  SizePageAligned(&w.matD, w.tBcol, w.tBcol);
  if (w.redBkSz != 0 && !w.tileStart) MakeTiles(w);  // the check chose tiles for it
  w.matDDirty = 1;
  DebugLog("The step eliminates the frame blocks: matD made whole (%d unknowns)\n", w.tBcol);
  return 1;
}

namespace {

// Refuses a layout (or the whole system a step falls back to) that cannot
// fit before anything is allocated: the allocator's answer to a failed
// block is to give up the whole program. Counts what the layout's form
// needs now; may switch an untiled layout to tiles.
int MemoryFits(Crank* crnk) {
  CrankWork& w = *crnk->work;
  int64_t need = LayoutBytes(w, w.workThreads);
  const int64_t have = LayoutMemoryLimit();
  if (need > have && w.redBkSz == 0 && w.redBkSzPref != 0 && w.workThreads > 0) {
    // The threaded untiled step's private copies of matD do not fit: the
    // tiled step needs none of them.
    w.redBkSz = w.redBkSzPref;
    need = LayoutBytes(w, w.workThreads);
  }
  const int64_t dense = int64_t(w.tBcol) * w.tBcol * static_cast<int64_t>(sizeof(double));
  if (need > have) {
    CoreLog(crnk,
            "*** This solve needs %.1f GB of memory for %d unknowns, more than the %.1f GB it may "
            "use on this machine. Solve fewer trackers or fewer frames at once.",
            need == INT64_MAX ? INFINITY : need / 1e9, w.tBcol, have / 1e9);
    CoreLog(crnk, "%s", "");
    RaiseStop(crnk);
    return 0;
  }
  if (!w.dParts && dense > static_cast<int64_t>(kMaxAllocation)) {
    CoreLog(crnk,
            "*** This solve's system of %d unknowns needs one block of %.1f GB, more than one "
            "allocation may take (%.1f GB). Solve fewer trackers or fewer frames at once.",
            w.tBcol, dense / 1e9, kMaxAllocation / 1e9);
    CoreLog(crnk, "%s", "");
    RaiseStop(crnk);
    return 0;
  }

  if (need > have / kWarnShareDen * kWarnShareNum && !w.memoryWarned) {
    w.memoryWarned = 1;
    // It fits, but takes most of what the machine can spare: say so before
    // the long allocation and solve, so a slow machine is no surprise.
    CoreLog(crnk,
            "*** This solve needs %.1f GB of memory for %d unknowns, more than half of the %.1f GB "
            "it may use on this machine; the machine may be slow while it runs.",
            need / 1e9, w.tBcol, have / 1e9);
  }
  return 1;
}

}  // namespace
