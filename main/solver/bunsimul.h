// A measuring tool: times the bundle step's two ways of accumulating a
// large symmetric block of the normal equations on random data, private
// per-thread copies summed in 512-double chunks, or square output tiles of
// the lower triangle, each reduced by one task item.
#pragma once

#include "core/base/str.h"

// nBlk blocks of blkRows x 3 nPts; tileSize 0 times the private copies,
// otherwise tiles of that size. Seven timed repetitions; writes "best
// Args(nBlk,nPts,blkRows,tileSize): t1 .. t5" (milliseconds) into out, or
// the reason it cannot run (no pool thread, not enough memory).
void RunBundleSimulation(int nBlk, int nPts, int blkRows, int tileSize, Str* out);
