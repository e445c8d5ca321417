// The bundle step: normal equations, reduction onto the D side, the solve
// with its damping and fallbacks, back-substitution, the update's checks
// and the timing row.
#include "solver/bundlestep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "core/base/str.h"
#include "solver/bundle.h"
#include "solver/bunpoints.h"
#include "solver/bunreduce.h"
#include "solver/chofast.h"
#include "solver/choles.h"
#include "solver/cnstrain.h"
#include "solver/densekern.h"
#include "solver/partialens.h"
#include "solver/partials.h"
#include "solver/stereocns.h"
#include "solver/symsolve.h"

namespace {

constexpr int kChunk = 512;
constexpr double kLargeUpdate = 500;

// The threads the step may use: the Crank's per-thread records were made
// for the pool of its set-up, so a larger pool (or none) runs serially.
int StepThreads(const Crank* crnk) {
  const int T = crnk->work->workThreads;
  if (T == 0 || !ThePool || ThePool->threads <= 0 || ThePool->threads > T) return 0;
  return T;
}

bool StopRaised(const Crank* crnk) {
  return crnk->abortFlag && std::atomic_ref<int>(*crnk->abortFlag).load() != 0;
}

// A message for the solver output, followed by an empty line.
void Say(Crank* crnk, const char* text) {
  CoreLog(crnk, "%s", text);
  CoreLog(crnk, "%s", "");
}

// ---- timing row ----

void TimeCount(Crank* crnk, const char* label, double value) {
  crnk->work->timLabel.Append(label);
  crnk->work->timValue.Append(value);
}

// A phase entry: milliseconds since the reference time, which moves on.
void TimePhase(Crank* crnk, const char* label) {
  if (!crnk->timingOn) return;
  CrankWork& W = *crnk->work;
  const uint64_t now = MonotonicTicks();
  TimeCount(crnk, label, static_cast<double>(now - W.timRef) * SecondsPerTick() * 1000);
  W.timRef = now;
}

void WriteTimingRow(Crank* crnk) {
  CrankWork& W = *crnk->work;
  if (!W.timFile) {
    Str path;
    path.MakePath(nullptr, UserFolder ? UserFolder : "", "timing", "txt");
    W.timFile = CreateRegularFile(path, "w");
    if (!W.timFile) {
      crnk->timingOn = 0;
      return;
    }
  }
  const int n = W.timLabel.Count();
  if (n != crnk->timHdrCols) {
    for (int i = 0; i < n; ++i) std::fprintf(W.timFile, "%s%c", W.timLabel[i], i + 1 < n ? '\t' : '\n');
    crnk->timHdrCols = n;
  }
  for (int i = 0; i < n; ++i) {
    const double v = W.timValue[i];
    const char sep = i + 1 < n ? '\t' : '\n';
    if (v == static_cast<double>(static_cast<int32_t>(v)))
      CPrint(W.timFile, "%.0f%c", v, sep);
    else
      CPrint(W.timFile, v < 1 ? "%.3f%c" : "%.1f%c", v, sep);
  }
  std::fflush(W.timFile);
}

// ---- zeroing ----

void ZeroChunks(Matrix& M, int64_t first, int64_t count) {
  const int64_t total = M.m * M.n;
  const int64_t a = first * kChunk, b = std::min(total, (first + count) * kChunk);
  if (b > a) std::memset(M.data + a, 0, static_cast<size_t>(b - a) * sizeof(double));
}

int64_t ChunkCount(const Matrix& M) {
  const int64_t tcb = (M.m * M.n + kChunk - 1) / kChunk;
  QM_ASSERT(tcb < (0x1ll << 31));
  return tcb;
}

class ZeroMatTask : public ParallelTask {
 public:
  explicit ZeroMatTask(Crank* c) : crnk(c) {}
  void Run(int first, int count, int) override { ZeroChunks(crnk->work->matD, first, count); }
  Crank* crnk;
};

int Quantum(int64_t n, int T) { return static_cast<int>(std::max<int64_t>(1, (n + 4 * T - 1) / (4 * T))); }

// framesParts: zeroing for the frames' form, which needs only the parts of
// matD it builds zeroed (all of it by pages when anything else was left in
// it).
void ZeroSystem(Crank* crnk, int T, bool framesParts = false) {
  CrankWork& W = *crnk->work;
  const bool parts = framesParts || W.dParts;
  if (W.dParts)
    ZeroFramesFormParts(W);
  else if (parts && W.matDDirty)
    ZeroByPages(W.matD);
  else if (parts)
    ZeroFramesFormParts(W);
  W.matDDirty = 0;
  if (parts) {
    std::memset(W.rhsD.data, 0, static_cast<size_t>(W.rhsD.m) * sizeof(double));
    if (T == 0)
      for (int b = 0; b < W.nblk; ++b) {
        Matrix* mats[] = {&W.blkA[b], &W.blkB[b], &W.blkL[b], &W.blkR[b]};
        for (Matrix* M : mats)
          if (M->m * M->n > 0)
            std::memset(M->data, 0, sizeof(double) * static_cast<size_t>(M->m * M->n));
      }
  } else if (T == 0) {
    ZeroNormalEquations(crnk);
  } else {
    const int64_t chunks = ChunkCount(W.matD);
    ZeroMatTask task(crnk);
    ParallelPool::Run(ThePool, &task, 0, static_cast<int>(chunks), Quantum(chunks, T));
    std::memset(W.rhsD.data, 0, static_cast<size_t>(W.rhsD.m) * sizeof(double));
  }
  if (W.tileMap) std::memset(W.tileMap, 128, static_cast<size_t>(W.nTile) * W.nTile);
  W.ptCoupled = 0;
}

// ---- the equations ----

void BuildEquations(Crank* crnk, int T) {
  MakePartiaLenses(crnk);
  if (T > 0)
    ParPartials(crnk);
  else
    SerPartials(crnk);
  FreePartiaLenses(crnk);
  InsCns(crnk, -1, nullptr, nullptr);
  SoftLockTerms(crnk, nullptr, nullptr);
  DistLockTerms(crnk, nullptr, nullptr);
  AddStereoConstraints(crnk);
}

// ---- reduction ----

// The pseudo-inverse of block b's diagonal block, with four work matrices.
void InvertBlock(CrankWork& W, int b, Matrix* scratch4) {
  if (W.blkA[b].m == 0) return;
  Matrix::Invert(W.blkAinv[b], W.blkA[b], scratch4[0], scratch4[1], scratch4[2], scratch4[3],
                 -1e-10);
}

// Steps 2 to 8 of one block into D and r (tBcol x 1), with work matrices for
// W = P·B, V = P·L and u = P·R.
void ReduceBlock(CrankWork& W, int b, Matrix& D, Matrix& r, Matrix& tW, Matrix& tV, Matrix& tu,
                 bool blocked) {
  const int64_t nvar = W.blkA[b].m;
  if (nvar == 0) return;
  const int c0 = W.blkCol0[b];
  const int w = W.colBtail[b] - W.colBfirst[b];
  const int colL = W.colL, tLcol = W.tLcol;
  MatView P = ViewOf(W.blkAinv[b]), B = ViewOf(W.blkB[b]), L = ViewOf(W.blkL[b]),
          R = ViewOf(W.blkR[b]);
  MatView Dv = ViewOf(D), rv = ViewOf(r);
  tW.ResizeGrowOnly(nvar, w);
  MatView Wv = ViewOf(tW);
  MatMulInto(&Wv, &P, &B);
  MatView Dbb = SubView(Dv, c0, c0, w, w);
  if (blocked)
    MatSubAtBLowerBlocked(&Dbb, &B, &Wv);
  else
    MatSubAtBLower(&Dbb, &B, &Wv);
  if (tLcol > 0) {
    MatView Dlb = SubView(Dv, colL, c0, tLcol, w);
    MatSubAtB(&Dlb, &L, &Wv);
    tV.ResizeGrowOnly(nvar, tLcol);
    MatView Vv = ViewOf(tV);
    MatMulInto(&Vv, &P, &L);
    MatView Dll = SubView(Dv, colL, colL, tLcol, tLcol);
    MatSubAtB(&Dll, &L, &Vv);
  }
  tu.ResizeGrowOnly(nvar, 1);
  MatView uv = ViewOf(tu);
  MatMulInto(&uv, &P, &R);
  MatView rb = SubView(rv, c0, 0, w, 1);
  MatSubAtB(&rb, &B, &uv);
  if (tLcol > 0) {
    MatView rl = SubView(rv, colL, 0, tLcol, 1);
    MatSubAtB(&rl, &L, &uv);
  }
}

void ReduceSerial(Crank* crnk) {
  CrankWork& W = *crnk->work;
  Matrix scratch[4];
  for (int b = 0; b < W.nblk; ++b) InvertBlock(W, b, scratch);
  Matrix tW, tV, tu;
  for (int b = 0; b < W.nblk; ++b) ReduceBlock(W, b, W.matD, W.rhsD, tW, tV, tu, true);
}

// The untiled reduction on the pool: each chunk of blocks (StepChunkBlocks)
// reduces its blocks in order into its own copy of matD and of the
// right-hand side, summed afterwards in chunk order.
class StepCoreTask : public ParallelTask {
 public:
  StepCoreTask(Crank* c, int quantum) : crnk(c), quantum(quantum) {
    CrankWork& W = *c->work;
    rhs.resize(static_cast<size_t>(W.workThreads));
  }
  void Run(int first, int count, int t) override {
    CrankWork& W = *crnk->work;
    const int chunk = first / quantum;
    QM_ASSERT(chunk < W.workThreads);
    Matrix* s = W.stepScratch + static_cast<size_t>(t) * kStepScratchPerThread;
    Matrix& r = rhs[static_cast<size_t>(chunk)];
    r.ResizeGrowOnly(W.tBcol, 1);
    for (int b = first; b < first + count; ++b) InvertBlock(W, b, s + 4);
    Matrix& D = W.matDPriv[chunk];
    if (!W.matDPrivUsed[chunk]) {
      SizePageAligned(&D, W.tBcol, W.tBcol);
      std::memset(D.data, 0, static_cast<size_t>(D.m * D.n) * sizeof(double));
      W.matDPrivUsed[chunk] = 1;
    }
    std::memset(r.data, 0, static_cast<size_t>(W.tBcol) * sizeof(double));
    for (int b = first; b < first + count; ++b) ReduceBlock(W, b, D, r, s[1], s[2], s[3], true);
  }
  // The chunks' right-hand sides into rhsD, in chunk order.
  void AddRhs(CrankWork& W) const {
    for (int c = 0; c < W.workThreads; ++c) {
      if (!W.matDPrivUsed[c]) continue;
      const double* src = rhs[static_cast<size_t>(c)].data;
      for (int i = 0; i < W.tBcol; ++i) W.rhsD.data[i] += src[i];
    }
  }
  Crank* crnk;
  int quantum;
  std::vector<Matrix> rhs;  // per chunk
};

class CombineTask : public ParallelTask {
 public:
  explicit CombineTask(Crank* c) : crnk(c) {}
  void Run(int first, int count, int) override {
    CrankWork& W = *crnk->work;
    const int64_t total = W.matD.m * W.matD.n;
    for (int64_t k = first; k < first + count; ++k) {
      const int64_t a = k * kChunk, e = std::min(total, a + kChunk);
      for (int j = 0; j < W.workThreads; ++j) {
        if (!W.matDPrivUsed[j]) continue;
        const double* src = W.matDPriv[j].data;
        for (int64_t i = a; i < e; ++i) W.matD.data[i] += src[i];
      }
    }
  }
  Crank* crnk;
};

void ReduceThreaded(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  if (W.nblk == 0) return;
  std::memset(W.matDPrivUsed, 0, static_cast<size_t>(W.workThreads));
  const int quantum = StepChunkBlocks(W.nblk, T);
  StepCoreTask core(crnk, quantum);
  ParallelPool::Run(ThePool, &core, 0, W.nblk, quantum);
  core.AddRhs(W);
  const int64_t chunks = ChunkCount(W.matD);
  CombineTask combine(crnk);
  ParallelPool::Run(ThePool, &combine, 0, static_cast<int>(chunks), 0);
}

// ---- back-substitution ----

void BackSubstBlock(CrankWork& W, int b) {
  Matrix& A = W.blkAinv[b];
  const int64_t nvar = A.m;
  if (nvar == 0) return;
  const int c0 = W.blkCol0[b];
  const int w = W.colBtail[b] - W.colBfirst[b];
  double* r = W.blkR[b].data;
  const double* x = W.solD.data;
  for (int64_t i = 0; i < nvar; ++i) {
    double s = 0;
    const double* Bi = W.blkB[b].data + i * w;
    for (int j = 0; j < w; ++j) s += Bi[j] * x[c0 + j];
    const double* Li = W.blkL[b].data + i * W.tLcol;
    for (int j = 0; j < W.tLcol; ++j) s += Li[j] * x[W.colL + j];
    r[i] -= s;
  }
  Matrix::MultiplyInto(W.blkX[b], A, W.blkR[b]);
}

class BackSubstTask : public ParallelTask {
 public:
  explicit BackSubstTask(Crank* c) : crnk(c) {}
  void Run(int first, int count, int) override {
    for (int b = first; b < first + count; ++b) BackSubstBlock(*crnk->work, b);
  }
  Crank* crnk;
};

void BackSubstitute(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  if (T > 0 && W.nblk > 0) {
    BackSubstTask task(crnk);
    ParallelPool::Run(ThePool, &task, 0, W.nblk, Quantum(W.nblk, T));
  } else {
    for (int b = 0; b < W.nblk; ++b) BackSubstBlock(W, b);
  }
}

// ---- solving the reduced system ----

enum class Solved { kYes, kRestart, kEnd, kStop };

// The retry rule of a failed factorisation or a large update: raise the
// damping towards 1e-9, then set the retry flag.
void Escalate(CrankWork& W, bool* retried) {
  if (W.diagAdder == 0) {
    W.diagAdder = 1e-9;
    *retried = false;
  } else if (W.diagAdder < 1e-9) {
    W.diagAdder *= 10;
    *retried = false;
  } else {
    *retried = true;
  }
}

Solved SolveSafer(Crank* crnk) {
  CrankWork& W = *crnk->work;
  Matrix& D = W.matD;
  const int64_t n = D.n;
  if (n * n > (0x1ll << 31)) {
    Say(crnk, "\r*** Marginal solution requires an algorithm that can't handle this problem size");
    RaiseStop(crnk);
    return Solved::kEnd;
  }
  // The solve works on a copy of matD; refuse before the allocator fails.
  const int64_t need = SymSolveWorkDoubles(n) * static_cast<int64_t>(sizeof(double));
  if (need > LayoutMemoryLimit()) {
    char text[200];
    CFormat(text, sizeof text,
                  "\r*** Marginal solution needs %.1f GB for the safer algorithm, more than this "
                  "machine can give",
                  static_cast<double>(need) / (1 << 30));
    Say(crnk, text);
    RaiseStop(crnk);
    return Solved::kEnd;
  }
  Matrix values;
  // matD is symmetric: its eigen-decomposition gives the singular values
  // (the eigenvalues' magnitudes) and the same truncated solution far faster
  // than a general decomposition, with its row updates on the pool. It reads
  // the lower triangle alone, so the upper one is not mirrored.
  ParallelPool* pool = StepThreads(crnk) > 0 ? ThePool : nullptr;
  if (!W.symWork) W.symWork = new SymSolveWork();
  const int res =
      SolveSymmetricTruncated(D, W.solD, W.rhsD, &values, crnk->abortFlag, -1e-12, pool, W.symWork);
  if (StopRaised(crnk)) return Solved::kEnd;
  if (res < 0) {
    Say(crnk, "\r*** Solution has deteriorated, impossible to continue");
    Say(crnk, "Check for moving trackers, choose better Begin/End frames");
    Say(crnk, "or set up a direction hint, on the Solve panel");
    RaiseStop(crnk);
    return Solved::kEnd;
  }
  return Solved::kYes;
}

// The not-crisp policy. growStart 0 means the solve is not growing: the
// 10-second grace of a growth never applies then.
Solved NotCrisp(Crank* crnk) {
  const bool growing = crnk->growStart != 0;
  const double E = growing ? static_cast<double>(MonotonicTicks() - crnk->growStart) * CrankTickSeconds() : 1e30;
  if (E >= 10 && crnk->troubleMode != 2) {
    if (crnk->troubleMode == 1) {
      Say(crnk, "\rWarning: not a crisp solution, advancing to next step and hoping for the best.");
      return Solved::kEnd;
    }
    if (crnk->troubleMode == 0) {
      Say(crnk, "\rNot a crisp solution, stopping the solve for examination and repair.");
      return Solved::kStop;
    }
  }
  crnk->work->saferSolve = 1;
  Say(crnk, "\rWarning: not a crisp solution, using safer algorithm");
  return SolveSafer(crnk);
}

ReducedSolveHook TheReducedSolveHook = nullptr;

// The reduced system by Cholesky, damped by diagAdder: tiled by the fast
// tiled factorisation, whose zero pivots raise the damping and restart the
// pass (F = *retried, the escalation's flag), until F sends it to the
// not-crisp policy; untiled by CholAxb, straight to that policy.
Solved SolveReduced(Crank* crnk, bool* retried) {
  CrankWork& W = *crnk->work;
  if (W.saferSolve) return SolveSafer(crnk);
  const bool tiled = W.redBkSz != 0;
  if (tiled && *retried) return NotCrisp(crnk);
  Matrix& D = W.matD;
  if (TheReducedSolveHook) TheReducedSolveHook(crnk);
  if (W.diagAdder != 0)
    for (int64_t i = 0; i < D.n; ++i) D.At(i, i) += W.diagAdder;
  if (tiled) {
    Matrix diag;
    const int32_t res =
        FastCholAxb(D, W.solD, W.rhsD, static_cast<uint32_t>(W.nTile), W.tileStart, W.tileMap,
                    &diag, &W.cholWork, crnk->abortFlag);
    if (StopRaised(crnk)) return Solved::kEnd;
    if (res == -1) return Solved::kYes;
    TimePhase(crnk, "ChoFAIL");
    Escalate(W, retried);
    return Solved::kRestart;
  }
  const int32_t res = CholAxb(D, W.solD, W.rhsD, nullptr, &W.cholWork, crnk->abortFlag);
  if (StopRaised(crnk)) return Solved::kEnd;
  if (res == 0) return Solved::kYes;
  return NotCrisp(crnk);
}

bool NotFinite(double v) { return !std::isfinite(v); }

// The unscaled update kept for a retry, and back.
void KeepUpdate(CrankWork& W, double diag, int safer) {
  W.lastUpdate.assign(W.solD.data, W.solD.data + W.tBcol);
  for (int b = 0; b < W.nblk; ++b)
    W.lastUpdate.insert(W.lastUpdate.end(), W.blkX[b].data, W.blkX[b].data + W.blkX[b].m);
  W.lastDiag = diag;
  W.lastSafer = safer;
  W.lastReusable = 1;
}

void TakeKeptUpdate(CrankWork& W) {
  const double* u = W.lastUpdate.data();
  std::memcpy(W.solD.data, u, static_cast<size_t>(W.tBcol) * sizeof(double));
  u += W.tBcol;
  for (int b = 0; b < W.nblk; ++b) {
    std::memcpy(W.blkX[b].data, u, static_cast<size_t>(W.blkX[b].m) * sizeof(double));
    u += W.blkX[b].m;
  }
}

// A retry on the state the last step was built on, whose solve would begin
// as that step's last pass did, solves to the same update. A timed step
// builds every pass, so that its row shows the phases.
bool MayReuseUpdate(const Crank* crnk) {
  const CrankWork& W = *crnk->work;
  return W.takenBack && W.lastReusable && !crnk->timingOn && W.lastDiag == W.diagAdder &&
         W.lastSafer == W.saferSolve;
}

// The reduction onto the D side, tiled when the layout has a tile size and
// the step has pool threads.
void ReduceOntoD(Crank* crnk, int T) {
  crnk->work->matDDirty = 1;
  if (T > 0 && crnk->work->redBkSz != 0)
    ReduceTiled(crnk, T);
  else if (T > 0)
    ReduceThreaded(crnk, T);
  else
    ReduceSerial(crnk);
  TimePhase(crnk, "Reduce");
}

// Whether this pass of the step tries the frames' form: the layout chose
// it, and neither the safer solve nor the reduced-system hook (both work on
// the D side's system) is in use.
bool FramesFormNow(const Crank* crnk) {
  const CrankWork& W = *crnk->work;
  return W.pointElim && !W.saferSolve && !TheReducedSolveHook;
}

}  // namespace

void SetReducedSolveHook(ReducedSolveHook hook) { TheReducedSolveHook = hook; }

namespace {

// Zeroes and builds the normal equations; framesParts as for ZeroSystem.
bool BuildSystem(Crank* crnk, int T, bool framesParts) {
  ZeroSystem(crnk, T, framesParts);
  TimePhase(crnk, "ZerBun");
  BuildEquations(crnk, T);
  if (crnk->work->ptCoupled) crnk->work->matDDirty = 1;
  if (StopRaised(crnk)) return false;
  TimePhase(crnk, "Partls");
  return true;
}

}  // namespace

bool BuildReducedSystem(Crank* crnk, bool reduce) {
  const int T = StepThreads(crnk);
  if (!EnsureDenseSystem(crnk)) return false;
  if (!BuildSystem(crnk, T, false)) return false;
  if (reduce) ReduceOntoD(crnk, T);
  return true;
}

int Step(Crank* crnk, double* step) {
  CrankWork& W = *crnk->work;
  const int T = StepThreads(crnk);
  bool retried = false;
  if (crnk->timingOn) {
    W.timLabel.Clear();
    W.timValue.Clear();
    TimeCount(crnk, "NBlk", W.nblk);
    TimeCount(crnk, "colL", W.colL);
    TimeCount(crnk, "tBcol", W.tBcol);
    TimeCount(crnk, "tLcol", W.tLcol);
    W.timRef = MonotonicTicks();
  }
  bool reuse = MayReuseUpdate(crnk);
  W.takenBack = 0;
  W.lastReusable = 0;
  for (;;) {
    // How this pass's solve begins; a retry beginning the same way may
    // reuse its update.
    const double passDiag = W.diagAdder;
    const int passSafer = W.saferSolve;
    const bool flagClear = !retried;
    if (reuse) {
      TakeKeptUpdate(W);
      reuse = false;
    } else if (FramesFormNow(crnk)) {
      // A system the frames' form cannot carry is reduced onto the D side
      // from the same equations.
      if (!BuildSystem(crnk, T, true)) return 1;
      const int built = ReducePoints(crnk, T);
      TimePhase(crnk, "Reduce");
      const bool solved = built == 1 && SolveFrames(crnk, T);
      if (StopRaised(crnk)) return 1;
      TimePhase(crnk, "Choles");
      if (!solved && built != 0 && W.redBkSz != 0 && !retried) {
        // The tiled factorisation's rule for a system that is not positive
        // definite: raise the damping and build again.
        TimePhase(crnk, "ChoFAIL");
        Escalate(W, &retried);
        continue;
      }
      if (!solved && W.dParts) {
        // The equations sit in matD's parts alone: build them again in the
        // whole matD, which this form needs (and which must fit).
        if (!EnsureDenseSystem(crnk) || !BuildSystem(crnk, T, false)) return 1;
      }
      if (!solved) {
        ReduceOntoD(crnk, T);
        const Solved s = SolveReduced(crnk, &retried);
        if (s == Solved::kEnd) return 1;
        if (s == Solved::kStop) return -1;
        if (s == Solved::kRestart) continue;
        TimePhase(crnk, "Choles");
        BackSubstitute(crnk, T);
      }
      TimePhase(crnk, "BakSub");
    } else {
      if (!BuildReducedSystem(crnk)) return 1;
      const Solved s = SolveReduced(crnk, &retried);
      if (s == Solved::kEnd) return 1;
      if (s == Solved::kStop) return -1;
      if (s == Solved::kRestart) continue;
      TimePhase(crnk, "Choles");
      BackSubstitute(crnk, T);
      TimePhase(crnk, "BakSub");
    }

    for (int64_t i = 0; i < W.tBcol; ++i)
      if (NotFinite(W.solD.data[i])) {
        Say(crnk, "\rInfinity/NaN encountered(Y), stopping");
        return -1;
      }
    double M = 0;
    for (int64_t i = 0; i < W.tBcol; ++i) M = std::max(M, std::fabs(W.solD.data[i]));
    for (int b = 0; b < W.nblk; ++b)
      for (int64_t i = 0; i < W.blkX[b].m; ++i) {
        const double v = W.blkX[b].data[i];
        if (NotFinite(v)) {
          Say(crnk, "\rInfinity/NaN encountered(X), stopping");
          return -1;
        }
        M = std::max(M, std::fabs(v));
      }
    if (M > kLargeUpdate) {
      Say(crnk, "\rLarge update encountered, mitigating (trackers should be far?)");
      if (retried) return -1;
      Escalate(W, &retried);
      *step = 0.9;
      continue;
    }
    if (M < 12 && W.diagAdder > 0 && *step >= 0.95) W.diagAdder *= 0.7071067811865476;
    DebugLog("Max step %lg (overall step %g) diagAdder %g\n", M, *step, W.diagAdder);
    if (flagClear) KeepUpdate(W, passDiag, passSafer);
    for (int64_t i = 0; i < W.tBcol; ++i) W.solD.data[i] *= *step;
    for (int b = 0; b < W.nblk; ++b)
      for (int64_t i = 0; i < W.blkX[b].m; ++i) W.blkX[b].data[i] *= *step;
    ApplyUpdate(crnk);
    if (crnk->timingOn) {
      TimePhase(crnk, "Update");
      WriteTimingRow(crnk);
    }
    return M < 1e-7 ? 1 : 0;
  }
}
