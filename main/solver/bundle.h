// The bundle system's layout and the solver core's work blocks inside the
// Crank.
//
// At the start of a pass whose layout is not kept, BuildLayout decides which
// objects, cameras, frames and points take part, gives every active point
// three columns of the global (D-side) system (ordered by the centre of
// its observed frame span, which keeps each camera block's band of point
// columns narrow), groups each frame's unknowns into a camera block,
// appends the L columns (lens parameters, positions carried on the D side,
// stereo parameters), allocates the work blocks, sets the object weights
// and cuts matD into tiles. FreeLayout releases the work blocks; the
// per-block matrices come from one arena that is rewound, not freed, so a
// second layout of the same shape allocates no arena block.
//
// Crank::PrepareWork (at the end of the Crank's set-up) makes the Crank's
// CrankWork with its per-thread records for the pool's thread count, which
// stays fixed for the Crank's life, and reads the method cutset;
// Crank::FreeWork (first thing in its teardown) releases all of it.
#pragma once

#include <vector>

#include <cstdint>
#include <cstdio>

#include "core/matrix.h"
#include "core/base/tab.h"
#include "solver/choles.h"
#include "solver/cutset.h"

struct Crank;

// The (object index, frame) pairs whose unknowns live in one camera block,
// packed as index + frame * 2^32, in placement order.
struct BlockEntries {
  uint64_t* items;
  int count;
  int capacity;
};

// The partial-derivative accumulator of one pool thread.
struct PartialsAcc {
  Matrix ll;           // tLcol x tLcol: the L x L part
  Matrix rhs;          // tBcol x 1: the right-hand side
  Matrix ptDiag;       // 3 x colL: the points' 3 x 3 diagonal blocks side by side
  Matrix ptL;          // colL x tLcol: the points x L part
  Matrix lensScratch;  // 2 x nlCol of one observation
  Matrix pfScratch;    // 2 x nPfLens of one observation
  int used;            // items 1 to 4 zeroed in this pass
  int skipped;         // observations at depth 0 in this pass
};

// The RMS evaluation's accumulator of one pool thread: (error, weight)
// pairs, one per point of the object being evaluated.
struct RmsAcc {
  double* pairs;
  int count;
  int capacity;
  int inUse;
  int skipped;  // observations at depth 0 of the current object
};

constexpr int kStepScratchPerThread = 8;

// The step's partials and untiled reduction on the pool cut the blocks into
// at most this many chunks (and never more than the threads), each summing
// into its own record, the records added in chunk order: so a step's bits
// depend on neither the schedule nor, from this many threads up, the
// thread count. Returns the chunk's size in blocks.
constexpr int kMaxStepChunks = 8;
inline int StepChunkBlocks(int nblk, int threads) {
  const int chunks = threads < kMaxStepChunks ? threads : kMaxStepChunks;
  return chunks > 0 && nblk > 0 ? (nblk + chunks - 1) / chunks : 1;
}

struct SymSolveWork;

// The solver core's own part of the Crank: the layout, the work blocks and
// the per-thread records, made value-initialised (empty) by
// Crank::PrepareWork and released by Crank::FreeWork.
struct CrankWork {
  // The method cutset (read once per Crank).
  int redBkSzPref;  // tile size from the preferences; 0 keeps every solve untiled
  CutsetTable redTable;
  int redBkSz;  // tile size of the current layout, 0 untiled

  // The layout.
  int nblk;            // camera blocks
  int tBcol;           // columns of the D side
  int colL;            // of which point columns, three per point
  int tLcol;           // and L columns
  int maxImgWidth;     // widest image of the active cameras, at least 1
  Tab<int> blkBnvar;   // unknowns per block
  Tab<int> colBfirst;  // per block the band of point columns it couples
  Tab<int> colBtail;   // to, first .. tail - 1; -1 while none
  Tab<BlockEntries> blkObs;

  // Work blocks of a layout: per-block matrices over blkArena (their headers
  // must never be destroyed one by one; FreeLayout frees the arrays).
  Matrix* blkA;
  Matrix* blkAinv;
  Matrix* blkB;
  Matrix* blkAiB;
  Matrix* blkL;
  Matrix* blkR;
  Matrix* blkX;
  int* blkCol0;  // copy of colBfirst
  DoubleArena blkArena;
  Matrix matD;       // tBcol x tBcol, page-aligned, reallocated only when its size changes
  // Whether matD is left empty. The frames' form needs only the D side's
  // point diagonal blocks, point x L part and L x L part: on a layout that
  // chose it, until a step falls back to eliminating the frame blocks, those
  // live in the three small matrices below instead (see DAt).
  int dParts;
  Matrix dPt;    // colL x 3: each point row's entries in its own 3 x 3 block
  Matrix dPL;    // colL x tLcol: the point rows' L columns (also the L rows' point columns)
  Matrix dLL;    // tLcol x tLcol
  double dSink;  // takes what the parts cannot hold (points coupled to each other)
  Matrix rhsD;       // tBcol x 1
  Matrix solD;       // tBcol x 1
  Matrix* matDPriv;  // per pool thread: the untiled step's private copy of matD
  unsigned char* matDPrivUsed;
  int nTile;
  int* tileStart;          // nTile + 1 entries, the last one tBcol
  unsigned char* tileMap;  // nTile x nTile

  // Per pool thread, made at set-up for workThreads threads (none for 0),
  // kept for the Crank's life.
  int workThreads;
  CholWorkspace cholWork;
  Matrix* stepScratch;  // kStepScratchPerThread per thread
  RmsAcc* rmsAcc;
  PartialsAcc* partAcc;

  // Observations that project at depth 0 (no finite image position): left
  // out of the last partials pass and of the last RMS evaluation.
  int skippedPartials;
  int skippedRms;

  // The step's damping and policy, kept from step to step of one pass (the
  // driver resets both when a pass starts).
  double diagAdder;  // added to matD's diagonal before a Cholesky factorisation
  int saferSolve;    // solve the reduced system by the SVD
  SymSolveWork* symWork;  // the safer solve's work memory, made at its first use

  // The unscaled update of the last step that applied one (solD, then every
  // blkX in block order) and how its solve began: the damping and the safer
  // flag, and whether that was the step's first try. After a worse step the
  // pass takes the solution back to the very state that step was built on,
  // so a retry whose solve would begin the same way gets the same update;
  // it is taken from here instead of being built and solved again.
  std::vector<double> lastUpdate;
  double lastDiag;
  int lastSafer;
  int lastReusable;  // lastUpdate may be reused by a retry
  int takenBack;     // the pass has just taken the last step back

  // The timing row of the current step and its file (open for the Crank's
  // life once a row has been written).
  Tab<const char*> timLabel;
  Tab<double> timValue;
  uint64_t timRef;
  FILE* timFile;

  // The progress fraction (0 to 1) the last pass counted, and the largest
  // one shown so far (a pass that drops points must not move the bar back).
  double progress;
  double shownProgress;
  // The large-memory warning was given (once per solve, not per pass).
  int memoryWarned;

  // The frames' form of the step (solver/bunpoints.h): the layout's choice,
  // whether the last build coupled two points (a constraint between them),
  // and its system over the frame unknowns and the L columns.
  int pointElim;
  int framesSteps;  // steps of this layout solved in the frames' form
  int ptCoupled;
  // matD may hold values outside the parts the frames' form builds (a new
  // layout, a reduction onto the D side, coupled points): the next build in
  // that form zeroes all of matD, not only those parts.
  int matDDirty;
  int nFcol;                    // frame unknowns: matF's first columns
  std::vector<int> frameCol0;   // per block its first column in matF
  std::vector<double> ptInv;    // per point the inverse of its damped 3 x 3 block
  // The observations of points by blocks, as entries: per block (nblk + 1
  // starts) its entries in point order, each with its point and block, and
  // per point (points + 1 starts) its entries in block order. Per entry the
  // block's B columns of the point packed (unknowns x 3, at entOff) and the
  // same times the point's inverse block.
  std::vector<int> blkEntStart, entPt, entBlk;
  std::vector<int64_t> entOff;
  std::vector<int> ptBlkStart, ptBlkList;
  std::vector<double> entB, entBE;
  Matrix matF;                  // (nFcol + tLcol) squared, lower triangle
  Matrix rhsF;
  Matrix solF;
};

// Entry (i, j) of the D side's system: in matD, or while the frames' form
// keeps only its parts, in those. A point x point entry outside the point's
// own block has no place there: it marks the system as coupling points
// (ptCoupled), so the step rebuilds it in full, and lands in dSink.
double& DPartAt(CrankWork& w, int64_t i, int64_t j);
inline double& DAt(CrankWork& w, int64_t i, int64_t j) {
  return w.dParts ? DPartAt(w, i, j) : w.matD.At(i, j);
}
// Entry (i, j) of A, which may be matD or a block's own matrix.
inline double& SysAt(CrankWork& w, Matrix& A, int64_t i, int64_t j) {
  return &A == &w.matD ? DAt(w, i, j) : A.At(i, j);
}

// Makes matD the whole D side's system (tBcol squared) for a step that
// eliminates the frame blocks after all, first checking the memory this
// form needs as BuildLayout does. 1: matD is whole (its contents
// undefined when it was just made); 0: it would not fit, the reason is in
// the solver output and the stop flag is raised.
int EnsureDenseSystem(Crank* crnk);

// Reads the tile size and the method cutset from the preferences (a missing
// preference reads as 0 and as an empty text: no tiles, the built-in
// table). Appends to redTable; may set the Crank's timingOn.
void ReadCutset(Crank* crnk);

// Activation, layout, work blocks, object weights and tiling of one pass.
// 1: a layout stands. 0: the pass must not run (a frame block without any
// observed point, or a layout larger than the machine's memory): the reason
// is in the solver output and the stop flag is raised.
int BuildLayout(Crank* crnk);
// Releases the work blocks of the last layout and empties its tables; matD,
// rhsD, solD and the per-thread accumulators stay for reuse.
void FreeLayout(Crank* crnk);

// Block routines of the layout: a new block of nvar unknowns (its index);
// set the last block's unknown count, or remove it when nvar is 0.
int NewBlock(Crank* crnk, int nvar);
void EndBlock(Crank* crnk, int nvar);

// Raises the Crank's stop flag (read by other threads while a solve runs).
void RaiseStop(Crank* crnk);
// The bytes a layout, or the SVD fallback of the step, may take.
int64_t LayoutMemoryLimit();

// Bytes a layout needs, whatever is already allocated: the per-block
// matrices, matD, its factor or private copies (or, while the frames' form
// keeps only matD's parts, those and the frames' system), the per-thread
// accumulators of `threads` threads. INT64_MAX when one per-block matrix is beyond an
// arena piece.
int64_t LayoutBytes(const CrankWork& w, int threads);

// Test seam: the bytes a layout may take; 0 goes back to three quarters of
// the machine's memory (or of the process's control-group limit).
void SetLayoutMemoryLimit(int64_t bytes);

// Sizes M to rows x cols with page-aligned storage, reallocated only when the
// element count changes. The contents are undefined.
void SizePageAligned(Matrix* M, int64_t rows, int64_t cols);

// Test seam: where the lines of a Crank without a scene go (null: the debug
// log).
using CoreLogSink = void (*)(const char* line);
void SetCoreLogSink(CoreLogSink sink);
// A line for the solver output of the Crank's scene (without a scene: the
// sink above, else the debug log).
void CoreLog(Crank* crnk, const char* format, ...) __attribute__((format(printf, 2, 3)));
