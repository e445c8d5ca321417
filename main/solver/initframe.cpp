// Initial frame choice: see solver/initframe.h.
#include "solver/initframe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/errorlog.h"
#include "phase/interface/phase.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/solverlog.h"
#include "solver/vrcross.h"

namespace {

// obs holds three values a frame: u, v and a seen flag. A tracker's record may be shorter than the
// shot, so the index is checked first.
bool Seen(const CrankTracker* t, int j) { return j < t->frameCount && t->obs[3 * j + 2] != 0; }

int SharedCount(const CrankObject* o, int a, int b) {
  int n = 0;
  for (const CrankTracker* t : o->trk) n += Seen(t, a) && Seen(t, b);
  return n;
}

// A null array means that no frame counts as held.
bool IsHold(const uint8_t* hold, int j) { return hold && hold[j]; }

// Whether the frames share trackers and every one of them sits at the same
// place on both: a repeated frame, the same view as the start and no pair
// with it, however low the threshold.
bool SameView(const CrankObject* o, int a, int b) {
  bool shared = false;
  for (const CrankTracker* t : o->trk) {
    if (!Seen(t, a) || !Seen(t, b)) continue;
    // The comparison is exact, so one shared tracker that moved at all makes the views differ.
    // Frames that share nothing are not the same view either.
    if (t->obs[3 * a] != t->obs[3 * b] || t->obs[3 * a + 1] != t->obs[3 * b + 1]) return false;
    shared = true;
  }
  return shared;
}

// A binary search, so o->frames must be in ascending order. Returns the index and not the frame
// number, or -1 when the frame is absent.
int FindFrame(const CrankObject* o, int frame) {
  const int* it = std::lower_bound(o->frames, o->frames + o->nframe, frame);
  return it != o->frames + o->nframe && *it == frame ? static_cast<int>(it - o->frames) : -1;
}

}  // namespace

FrameChoiceSettings FrameChoiceDefaults() {
  const uint32_t group = ConfigCode("afsl");
  const char* keys[] = {"mndf", "mnct", "mntf", "mxfm"};
  bool any = false;
  // One configured key switches all four settings to the table. A key that is missing then takes
  // whatever GetNumber returns for it, not the struct's default.
  for (const char* k : keys) any = any || ConfigTable::Find(group, ConfigCode(k));
  FrameChoiceSettings settings;
  if (!any) return settings;
  settings.mndf = static_cast<int>(std::lround(ConfigTable::GetNumber(group, ConfigCode("mndf"))));
  settings.mnct = static_cast<int>(std::lround(ConfigTable::GetNumber(group, ConfigCode("mnct"))));
  settings.mntf = ConfigTable::GetNumber(group, ConfigCode("mntf"));
  settings.mxfm = static_cast<int>(std::lround(ConfigTable::GetNumber(group, ConfigCode("mxfm"))));
  return settings;
}

// Fits the affine map that best carries frame s's points onto frame a's, and returns what the map
// leaves unexplained. Shift, zoom and roll fit such a map, so a large remainder points to
// perspective between the frames. Negative results are failures, not measures.
double FlatFitMeasure(Crank* crank, int obj, int s, int a, FlatFitWork* work, int* shared) {
  const CrankObject* o = crank->objTracks[obj];
  const int k = SharedCount(o, s, a);
  *shared = k;
  // Six unknowns need more than six equations, so four shared trackers are the least. With three
  // the result is -4.
  if (2 * k <= 6) return -(k + 1);
  // Scales both sides of the v equations, so their errors count in the same unit as those of u.
  const double g = 1 / o->lensTrack->aspect;
  Matrix& A = work->A;
  Matrix& b = work->b;
  A.ResizeGrowOnly(2 * k, 6);
  b.ResizeGrowOnly(2 * k, 1);
  work->x.ResizeGrowOnly(6, 1);
  int r = 0;
  for (const CrankTracker* t : o->trk) {
    if (!Seen(t, s) || !Seen(t, a)) continue;
    const double u = t->obs[3 * s], v = t->obs[3 * s + 1];
    const double u2 = t->obs[3 * a], v2 = t->obs[3 * a + 1];
    const double row1[6] = {u, v, 1, 0, 0, 0}, row2[6] = {0, 0, 0, g * u, g * v, g};
    for (int c = 0; c < 6; ++c) {
      A.At(r, c) = row1[c];
      A.At(r + 1, c) = row2[c];
    }
    b.At(r, 0) = u2;
    b.At(r + 1, 0) = g * v2;
    r += 2;
  }
  if (Matrix::SolveSVD(A, work->x, b, nullptr, -1e-6) != 0) return -5;
  double S = 0;
  for (int i = 0; i < 2 * k; ++i) {
    // The remainder is recomputed from A and b, which relies on the solve leaving them unchanged.
    double e = b.At(i, 0);
    for (int c = 0; c < 6; ++c) e -= A.At(i, c) * work->x.At(c, 0);
    S += e * e;
  }
  // Divides by the equations beyond the six unknowns. Five trackers give 10 - 6 = 4, so S = 0.0008
  // yields sqrt(0.0016 / 4) = 0.02.
  return std::sqrt(2 * S / (2 * k - 6));
}

// Walks away from start and stops at the first frame whose measure exceeds the threshold, so the
// nearest good partner wins, not the strongest. On a 0 result *found is left untouched.
int CrossPredict(Crank* crank, int obj, int step, int nail, const uint8_t* hold,
                 FlatFitWork* work, double threshold, int start, int* found, int* shared) {
  CrankObject* o = crank->objTracks[obj];
  *shared = 0;
  double best = 0;
  int bestFrame = -1, bestShared = 0;
  bool spanKnown = false;
  int earliest = 0, latest = o->nframe - 1;
  for (int a = start + step; a >= 0; a += step) {
    if (a >= o->nframe || (crank->abortFlag && *crank->abortFlag)) break;
    if (IsHold(hold, a)) continue;
    // The pair must give the same nail code as the one passed in, unless that is 7, when no check
    // is made.
    if (nail != 7 && crank->NailCode(obj, start, a, nullptr) != nail) continue;
    if (SameView(o, start, a)) continue;
    int k = 0;
    const double M = o->lensTrack->isVR ? CrossPredictVR(crank, obj, start, a, &k)
                                        : FlatFitMeasure(crank, obj, start, a, work, &k);
    DebugLog("CrossPredict %d %d %lf\n", start, a, M);
    if (M < 0) continue;
    if (M > threshold) {
      *found = a;
      *shared = k;
      return 1;
    }
    // The second condition lets a first candidate with a measure of 0 be remembered, provided that
    // it shares two trackers.
    if (M > best || (bestFrame < 0 && k >= 2)) {
      best = std::max(best, M);
      bestFrame = a;
      bestShared = k;
    }
    if (k == 0) {
      if (!spanKnown) {
        spanKnown = true;
        // Starts as an empty span, so that if no tracker is seen on the start frame the walk ends
        // at once in either direction.
        earliest = o->nframe;
        latest = -1;
        for (const CrankTracker* t : o->trk) {
          if (!Seen(t, start)) continue;
          for (int j = 0; j < t->frameCount; ++j)
            if (Seen(t, j)) {
              earliest = std::min(earliest, j);
              latest = std::max(latest, j);
            }
        }
      }
      if ((step < 0 && a < earliest) || (step > 0 && a > latest)) break;
    }
  }
  // A tripod shot accepts the best frame met even below the threshold. Other objects report
  // failure, and the caller decides what to do.
  if (o->rotOnly && bestFrame >= 0) {
    *found = bestFrame;
    *shared = bestShared;
    return 1;
  }
  return 0;
}

namespace {

// The pair by tracker coverage alone, for a shot with little perspective.
bool FallBackPair(const CrankObject* o, const uint8_t* hold,
                  const FrameChoiceSettings& cfg, int* first, int* second) {
  const int n = o->nframe;
  // Both frames slide forward together past held ones, which keeps their distance at mndf.
  int a = 0, b = cfg.mndf;
  while (hold && b < n && (hold[a] || hold[b])) ++a, ++b;
  // A pair whose second frame is not after its first is no pair.
  if (b >= n || b <= a || SameView(o, a, b)) return false;
  const int c = SharedCount(o, a, b);
  // The count that a longer pair must still keep. With c = 20, mntf = 0.8 and mnct = 5 it is 16.
  const int R = std::max(static_cast<int>(std::lround(c * cfg.mntf)), cfg.mnct);
  if (c < R) return false;
  const int L = std::min(n, cfg.mxfm);
  int f = b + 1;
  while (f < L && !IsHold(hold, f) && SharedCount(o, a, f) >= R) ++f;
  // f stopped at the first frame that failed, so the one before it is the last good one. If 11 to
  // 15 pass and 16 fails, b becomes 15.
  if (f > b + 1) b = f - 1;
  *first = a;
  *second = b;
  return true;
}

}  // namespace

// The two outputs are indices into o->frames, while the phase stores frame numbers, hence the
// conversions both ways. They receive the current range before any search, so they are set even
// when 0 is returned.
int InitialFrameChoice(Crank* crank, int obj, int* first, int* second,
                       const FrameChoiceSettings& cfg) {
  CrankObject* o = crank->objTracks[obj];
  Phase* phase = crank->phase;
  const ObjRef self{o->row};
  const int n = o->nframe;
  const bool beginAuto = phase->GetSolveBeginAuto(&self) != 0;
  const bool endAuto = phase->GetSolveEndAuto(&self) != 0;
  int begin = FindFrame(o, phase->GetSolveBegin(&self));
  int end = FindFrame(o, phase->GetSolveEnd(&self));
  if (begin < 0 || begin >= n) begin = 0;
  if (end < 0 || end >= n) end = n - 1;
  *first = begin;
  *second = end;
  if (!beginAuto && !endAuto) return 1;

  // Held frames are not excluded for a tripod object.
  const uint8_t* hold = o->rotOnly ? nullptr : o->holdBytes;
  const int nail = crank->NailCode(obj, -1, -1, nullptr);
  QilScene* scene = crank->Scene();
  const int field = o->lensTrack->isVR ? ObjF::Starting360VrThres
                    : o->rotOnly       ? ObjF::StartingTripodThres
                                       : ObjF::StartingNormalThres;
  const double T = SafeDouble(scene, A_OBJ, o->row, field);
  FlatFitWork work;
  int found = 0, shared = 0;
  if (beginAuto && !endAuto) {
    // With one end fixed by the user, the search runs from it towards the free end: backwards
    // here, forwards below.
    if (!CrossPredict(crank, obj, -1, nail, hold, &work, T, end, &found, &shared)) return 0;
    *first = found;
    phase->SetSolveBegin(&self, o->frames[found]);
    return 1;
  }
  if (endAuto && !beginAuto) {
    if (!CrossPredict(crank, obj, +1, nail, hold, &work, T, begin, &found, &shared)) return 0;
    *second = found;
    phase->SetSolveEnd(&self, o->frames[found]);
    return 1;
  }
  if (n < 2) return 0;
  // Spreads the trial starts over the shot: 240 frames give a step of 20 and 12 starts, 1200 give
  // 50 and 24 starts.
  const int step = n > 999 ? n / 24 : n >= 12 ? n / 12 : 1;
  int bestShared = 0, bestA = -1, bestB = -1;
  for (int c0 = 0; c0 < n; c0 += step) {
    int c = c0;
    if (hold) {
      while (c >= std::max(c0 - step, 0) && hold[c]) --c;
      if (c < std::max(c0 - step, 0)) continue;
    }
    // Among the starts that found a partner, the pair sharing the most trackers wins. The strict
    // comparison keeps the earlier start on a tie.
    if (CrossPredict(crank, obj, +1, nail, hold, &work, T, c, &found, &shared) &&
        shared > bestShared) {
      bestShared = shared;
      bestA = c;
      bestB = found;
    }
  }
  if (bestA < 0) {
    // A tripod object gets no fallback by coverage, as its search already accepts pairs below the
    // threshold.
    if (o->rotOnly || !FallBackPair(o, hold, cfg, &bestA, &bestB)) return 0;
    QilI* qi = QilOf(scene);
    const char* name = o->name.Text();
    SolverLogf(qi, "%s: Little perspective in shot but proceeding anyway. See FAQs", name);
    SolverLogf(qi, "%s: Consider setting start/end frames directly.", name);
    if (crank->constrain) SolverLogf(qi, "%s: Or, turn off Constrain and solve that way first.", name);
  }
  *first = bestA;
  *second = bestB;
  phase->SetSolveBegin(&self, o->frames[bestA]);
  phase->SetSolveEnd(&self, o->frames[bestB]);
  return 1;
}
