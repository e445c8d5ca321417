// The parameter update: the solved, step-scaled corrections added to every
// parameter that has a column.
#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/crank_pvt.h"

int TraceUpdates = 0;

namespace {

// A point owns three consecutive entries of solD starting at its col, one per axis. The system is
// solved in units of the object's posScale, so each entry is multiplied back before it is added:
// with posScale 20 an entry of 0.01 moves the point by 0.2.
void UpdatePoints(Crank* crnk) {
  const CrankWork& W = *crnk->work;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    CrankObject* ot = crnk->objTracks[o];
    if (!ot->active) continue;
    const double s = ot->posScale;
    for (int k = 0; k < ot->trk.Count(); ++k) {
      CrankTracker* pt = ot->trk[k];
      if (!pt->active || pt->col < 0) continue;
      const double* d = W.solD.data + pt->col;
      for (int a = 0; a < 3; ++a) pt->pos[a] += s * d[a];
      if (TraceUpdates)
        DebugLog("Updated %s by %lg,%lg,%lg to %lg,%lg,%lg\n", pt->name.Text(), s * d[0], s * d[1],
                 s * d[2], pt->pos[0], pt->pos[1], pt->pos[2]);
    }
  }
}

// The solved keys of one channel; their columns count from the lens block.
void UpdateKeys(const CrankWork& W, const CrankCamera* lt, LensChannel* ch) {
  if (!ch) return;
  for (int k = 0; k < ch->keyCount; ++k) {
    LensKey& key = ch->keys[k];
    if (key.col < 0) continue;
    // Two offsets add up here: key.col is relative to the lens block and lensBlkCol places that
    // block in solD. With lensBlkCol 30 and key.col 4 the correction is solD[34]. Using key.col
    // alone would read another parameter's correction.
    const double d = W.solD.data[lt->lensBlkCol + key.col];
    key.value += d;
    if (TraceUpdates)
      DebugLog("Updated %s param %d key %d by %g to %g\n", lt->camTrk ? lt->camTrk->name.Text() : "",
               ch->param, k, d, key.value);
  }
}

// A negative lensBlkCol means the lens has no column on the D side, so the whole function is
// skipped. Within the block every column is relative, and a negative one leaves its parameter as
// it is.
void UpdateLensBlock(Crank* crnk, int c, CrankCamera* lt) {
  const CrankWork& W = *crnk->work;
  if (lt->lensBlkCol < 0) return;
  auto col = [&](int rel) { return W.solD.data[lt->lensBlkCol + rel]; };
  auto add = [&](double* v, int rel) {
    if (rel >= 0) *v += col(rel);
  };
  if (lt->focalCol >= 0) {
    lt->focal += col(lt->focalCol);
    DebugLog("Updated lens %d scale by %lg to %lf\n", c, col(lt->focalCol), lt->focal);
  }
  // Model 1 keeps its distortion in the fixed lens fields, while the other models keep it in the
  // keyed channels of advChans. The two channels and the rolling shutter after this branch apply
  // to both.
  if (lt->lensModel == 1) {
    add(&lt->lens.quad, lt->quadCol);
    add(&lt->lens.cubic, lt->cubicCol);
    add(&lt->lens.quartic, lt->quartCol);
    // One column index serves both centre coordinates, X at centerCol and Y right after it.
    if (lt->centerCol >= 0) {
      lt->lens.centerX += col(lt->centerCol);
      lt->lens.centerY += col(lt->centerCol + 1);
    }
    add(&lt->lens.eccen, lt->eccCol);
    add(&lt->lens.squashSlope, lt->squashCol);
    // The result is floored at 0.001, so it cannot reach zero or turn negative: 0.2 with a
    // correction of -0.3 would give -0.1 and is stored as 0.001.
    if (lt->squashFocalCol >= 0)
      lt->lens.squashFocal = std::max(0.001, lt->lens.squashFocal + col(lt->squashFocalCol));
  } else {
    for (int i = 0; i < lt->advChans.Count(); ++i) UpdateKeys(W, lt, lt->advChans[i]);
  }
  UpdateKeys(W, lt, lt->anamDist);
  UpdateKeys(W, lt, lt->driver);
  add(&lt->rollShutter, lt->rsCol);
}

// A per-frame channel (pfCol >= 0) takes its column of the frame's group.
void UpdatePerFrameChannel(const CrankWork& W, const CrankCamera* lt, LensChannel* ch) {
  if (!ch || ch->pfCol < 0 || !ch->perFrame) return;
  for (int f = 0; f < lt->nframe && f < ch->frameCount; ++f) {
    const int b = lt->pfBlk[f];
    if (b < 0) continue;
    // Per-frame values are eliminated with the frame blocks, so their corrections come from blkX
    // and not solD. The frame's pfCol is where its group starts inside block b, and the channel's
    // own pfCol is the offset within that group.
    const double d = W.blkX[b].data[lt->pfCol[f] + ch->pfCol];
    ch->perFrame[f].value += d;
    if (TraceUpdates)
      DebugLog("Updated %s param %d frame %d by %g to %g\n",
               lt->camTrk ? lt->camTrk->name.Text() : "", ch->param, f, d, ch->perFrame[f].value);
  }
}

void UpdatePerFrame(Crank* crnk, CrankCamera* lt) {
  const CrankWork& W = *crnk->work;
  // Zoom has its own block and column per frame, separate from the channel group below; a frame
  // with a negative block keeps its zoom.
  if (lt->zooming && lt->lBlk)
    for (int f = 0; f < lt->nframe; ++f)
      if (lt->lBlk[f] >= 0) lt->zoom[f] += W.blkX[lt->lBlk[f]].data[lt->zCol[f]];
  if (lt->nPfLens > 0 && lt->pfBlk) {
    for (int i = 0; i < lt->advChans.Count(); ++i) UpdatePerFrameChannel(W, lt, lt->advChans[i]);
    UpdatePerFrameChannel(W, lt, lt->anamDist);
    UpdatePerFrameChannel(W, lt, lt->driver);
  }
}

void UpdateHeldPositions(Crank* crnk) {
  const CrankWork& W = *crnk->work;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    CrankObject* ot = crnk->objTracks[o];
    if (!ot->active) continue;
    for (int r = 0; r < ot->holdSpans.Count(); ++r) {
      HoldSpan* hs = ot->holdSpans[r];
      // A span has one position shared by its frames, so it is corrected once here and not once
      // per frame.
      if (hs->col < 0) continue;
      for (int k = 0; k < 3; ++k) hs->pos[k] += ot->posScale * W.solD.data[hs->col + k];
    }
  }
}

void UpdateStereo(Crank* crnk, CrankCamera* lt) {
  const CrankWork& W = *crnk->work;
  // The pair's parameters are updated through its left camera alone, so they are not corrected
  // twice.
  if (lt->stereo != CRSTEREO_LEFT || !lt->camTrk || !lt->camTrk->stereoActive) return;
  // Distances are solved in units of the pair's normaliser S.
  const double S = lt->maxDist;
  // These columns index solD directly, unlike the lens columns. Only entry 0 is a distance and
  // takes the factor S; the other five are added as solved.
  for (int k = 0; k < 6; ++k)
    if (lt->stAxisCol[k] >= 0) lt->stereoVal[k] += (k == 0 ? S : 1) * W.solD.data[lt->stAxisCol[k]];
  // The list index decides the unit: list 0 holds distances, scaled by S, and list 1 vergences,
  // added unscaled.
  Tab<FrameSpan*>* lists[2] = {&lt->distHold, &lt->vergHold};
  for (int l = 0; l < 2; ++l)
    for (int i = 0; i < lists[l]->Count(); ++i) {
      FrameSpan* sp = (*lists[l])[i];
      if (sp->col >= 0) sp->value += (l == 0 ? S : 1) * W.solD.data[sp->col];
    }
}

// Q = Rx(a0)·Ry(a1)·Rz(a2), the small rotation of one step.
void SmallRotation(const double* a, double* Q) {
  const double c0 = std::cos(a[0]), s0 = std::sin(a[0]);
  const double c1 = std::cos(a[1]), s1 = std::sin(a[1]);
  const double c2 = std::cos(a[2]), s2 = std::sin(a[2]);
  // Stored row by row. Full sines and cosines keep Q a true rotation for a step of any size, where
  // a linearised matrix would not be; zero angles give the identity.
  const double q[9] = {c1 * c2,
                       -c1 * s2,
                       s1,
                       c0 * s2 + s0 * s1 * c2,
                       c0 * c2 - s0 * s1 * s2,
                       -s0 * c1,
                       s0 * s2 - c0 * s1 * c2,
                       s0 * c2 + c0 * s1 * s2,
                       c0 * c1};
  for (int i = 0; i < 9; ++i) Q[i] = q[i];
}

void UpdatePaths(Crank* crnk) {
  const CrankWork& W = *crnk->work;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    CrankObject* ot = crnk->objTracks[o];
    if (!ot->active || !ot->oBlk) continue;
    const auto& hw = ot->hw;
    for (int f = 0; f < ot->nframe; ++f) {
      const int b = ot->oBlk[f];
      if (b < 0) continue;
      QM_ASSERT(ot->oCol[f] >= 0);
      // The frame's unknowns start at oCol within its block: x[0] to x[2] turn the camera, x[3] to
      // x[5] move it.
      const double* x = W.blkX[b].data + ot->oCol[f];
      const bool anchor = f == hw.hwFrame;
      // On the anchor frame, bit 2 of hwNail keeps the rotation and bit 4 the position. A value of
      // 2 therefore still lets the position move, and 6 holds both.
      if (!(anchor && (hw.hwNail & 2))) {
        double* rot = ot->rot + 9 * f;
        // With stored angles, the angles take the correction and the matrix is rebuilt from them,
        // so the two stay in agreement. Without them the small rotation is composed with the
        // matrix directly.
        if (ot->ang) {
          double* ang = ot->ang + 3 * f;
          for (int k = 0; k < 3; ++k) ang[k] += x[k];
          RotationFromAngles(rot, ang, ot->kind);
        } else {
          double Q[9];
          SmallRotation(x, Q);
          Mul3(rot, Q, rot);
        }
      }
      // This test comes before x[3] is touched, so a rotation-only track never reads position
      // entries.
      if (ot->rotOnly || (anchor && (hw.hwNail & 4))) continue;
      double* pos = ot->pos + 3 * f;
      const int pc = ot->posColD ? ot->posColD[f] : -1;
      // A held frame copies its span's position, already corrected, in place of adding a
      // correction. All frames of the span thus end up with exactly the same position, with no
      // rounding drift between them.
      if (pc >= 0 && ot->holdSpanOf && ot->holdSpanOf[f] >= 0) {
        const HoldSpan* hs = ot->holdSpans[ot->holdSpanOf[f]];
        for (int k = 0; k < 3; ++k) pos[k] = hs->pos[k];
      } else {
        for (int k = 0; k < 3; ++k) pos[k] += ot->posScale * x[3 + k];
      }
    }
  }
}

}  // namespace

void ApplyUpdate(Crank* crnk) {
  UpdatePoints(crnk);
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) UpdateLensBlock(crnk, c, crnk->lensTracks[c]);
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) UpdatePerFrame(crnk, crnk->lensTracks[c]);
  // Must run before UpdatePaths, which copies the span positions into the held frames; in the
  // other order those frames would lag one step behind.
  UpdateHeldPositions(crnk);
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) UpdateStereo(crnk, crnk->lensTracks[c]);
  UpdatePaths(crnk);
}
