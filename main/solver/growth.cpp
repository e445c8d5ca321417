// See solver/growth.h.
#include "solver/growth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "solver/prealign.h"
#include "solver/bundlestep.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/estimcam.h"
#include "solver/estimpnt.h"
#include "solver/estimpntvr.h"
#include "solver/hwire.h"
#include "solver/solverlog.h"
#include "solver/worldscale.h"

namespace {

// A disabled tracker lends no support, even while its solved flag is still set.
bool HasPosition(const CrankTracker* t) { return t->solved && !t->disabled; }
// obs holds three values per frame, u, v and a weight, so frame j starts at 3 * j; weight 0 means
// not seen there.
bool SeenAt(const CrankTracker* t, int j) { return t->obs[3 * j + 2] != 0; }

int PosedFrames(const CrankObject* o) {
  int n = 0;
  for (int j = 0; j < o->nframe; ++j) n += o->camValid[j] != 0;
  return n;
}

// Frames are added from fewer trackers on a tripod and inside hold regions,
// where only the rotation is unknown.
bool FewerNeeded(const CrankObject* o) { return o->rotOnly || o->holdBytes; }

// The hold state as a plain 0 or 1, so that GrowThisWay can compare it with the state its walk
// keeps to. A tripod shot counts as held throughout.
int HoldAt(const CrankObject* o, int j) {
  if (o->rotOnly) return 1;
  return o->holdBytes && o->holdBytes[j] ? 1 : 0;
}

// Trackers with a position seen at frame j; farToo counts far ones.
int AvailableAt(const CrankObject* o, int j, bool farToo) {
  int n = 0;
  for (const CrankTracker* t : o->trk)
    if (HasPosition(t) && SeenAt(t, j) && (farToo || !t->isFar)) ++n;
  return n;
}

bool HasKnownLens(const CrankCamera* cam) {
  for (int j = 0; j < cam->nframe; ++j)
    if (cam->lensValid[j]) return true;
  return false;
}

// Frames of a still-image shot: the unposed frames seen by the most solved
// trackers, each started from the posed frame that looks most alike.
int GrowSurvey(Crank* crank, CrankObject* o, int L, int hasLens) {
  const bool farToo = o->rotOnly != 0;
  const int needs = GrowNeeds::Frame(L, o->rotOnly != 0);
  const double a = o->lensTrack->aspect;
  std::vector<int> kept;
  int best = 0;
  for (int j = 0; j < o->nframe; ++j) {
    if (o->camValid[j]) continue;
    const int n = AvailableAt(o, j, farToo);
    // Only the frames tied for the highest count are kept. With a need of 8, counts of 9, 12, 12,
    // 10 keep the two frames with 12: the 9 is cleared when the first 12 arrives, and the 10 is
    // below the best.
    if (n < needs || n < best) continue;
    if (n > best) kept.clear(), best = n;
    kept.push_back(j);
  }
  int added = 0;
  for (int j : kept) {
    DebugLog("GrowSurvey obj %s frm %d avail %d needs %d\n", o->name.Text(), o->frames[j], best,
             needs);
    QM_ASSERT(!o->camValid[j]);
    // A posed frame that shares no tracker still beats these start values (0 shared, sum 0 <
    // 1e10), so match stays -1 only when no frame is posed.
    int match = -1, bestShared = 0;
    double bestSum = 1e10;
    for (int k = 0; k < o->nframe; ++k) {
      if (!o->camValid[k]) continue;
      int shared = 0;
      double sum = 0;
      for (const CrankTracker* t : o->trk) {
        if (!HasPosition(t) || (!farToo && t->isFar) || !SeenAt(t, j) || !SeenAt(t, k)) continue;
        ++shared;
        const double du = t->obs[3 * j] - t->obs[3 * k], dv = t->obs[3 * j + 1] - t->obs[3 * k + 1];
        // The aspect brings u to the scale of v: with aspect 2, a du of 0.1 weighs 0.04, the same
        // as a dv of 0.2.
        sum += a * a * du * du + dv * dv;
      }
      // The number of shared trackers decides first. The sums are totals, not means, so they are
      // compared only between equal counts.
      if (shared > bestShared || (shared == bestShared && sum < bestSum))
        match = k, bestShared = shared, bestSum = sum;
    }
    if (EstimCam(crank, o->idx, j, match, hasLens)) {
      o->grownFrames.Add(j);
      ++added;
    }
  }
  return added;
}

// The frames of one object at level L; returns how many it added.
int GrowObjectFrames(Crank* crank, CrankObject* o, int L) {
  // Cleared ahead of the early returns, because ReportFrames lists whatever is in here and must
  // not repeat the frames of an earlier pass.
  o->grownFrames.Clear();
  CrankCamera* cam = o->lensTrack;
  const int hasLens = HasKnownLens(cam);
  if (cam->survey) return GrowSurvey(crank, o, L, hasLens);

  const bool fewer = FewerNeeded(o);
  int positioned = 0;
  for (const CrankTracker* t : o->trk) positioned += HasPosition(t) && (fewer || !t->isFar);
  // A cheap early exit: no frame can see more solved trackers than there are. With holdBytes the
  // lower need applies here, so 5 trackers pass at level 0, though GrowThisWay still asks 8 of a
  // frame outside the hold.
  if (positioned < GrowNeeds::Frame(L, fewer)) return 0;
  // Grown only while the partial solution is fixed as firmly as the whole
  // shot will be.
  uint8_t partial = 0;
  if (crank->NailCode(o->row, -2, -1, &partial) != o->wholeNail) return 0;

  // The run of posed frames around the first one with a valid lens is what grows. Posed frames
  // elsewhere are stepped over by GrowThisWay when a walk reaches them.
  int f0 = -1;
  for (int j = 0; j < o->nframe && f0 < 0; ++j)
    if (o->camValid[j] && cam->lensValid[j]) f0 = j;
  if (f0 < 0) return 0;
  int start = f0, end = f0;
  while (start > 0 && o->camValid[start - 1]) --start;
  while (end + 1 < o->nframe && o->camValid[end + 1]) ++end;

  // Set when neither end can go on in its own hold state: both are at the shot's edge or at a
  // change of state, and at least one is at a change. GrowThisWay then takes the opposite state
  // and can step across. Posed frames 0-9 with the hold changing between 9 and 10 give 1; without
  // that change the forward walk simply goes on, and this stays 0.
  int invert = 0;
  if (o->holdBytes && !o->rotOnly) {
    const bool forward = end + 1 < o->nframe && o->holdBytes[end] != o->holdBytes[end + 1];
    const bool backward = start > 0 && o->holdBytes[start - 1] != o->holdBytes[start];
    const bool atEnd = end == o->nframe - 1;
    invert = (start == 0 || backward) && ((atEnd && backward) || forward);
  }

  // One budget serves both directions, and the forward walk spends from it first. Unlike
  // maxPoints, a maxFrames of 0 means no frames at all, not no limit.
  int budget = o->maxFrames;
  bool forwardToo = true;
  // Read once and zeroed, so it shapes a single pass. A positive span can only raise the budget; a
  // negative one also drops the forward walk. With maxFrames 10, a span of -40 gives 40 frames,
  // backward only.
  if (const int v = o->startSpan) {
    o->startSpan = 0;
    if (v > 0) {
      budget = std::max(budget, v);
    } else {
      budget = std::max(-v, budget);
      forwardToo = false;
    }
  }
  int added = 0;
  if (forwardToo) {
    added = GrowThisWay(crank, o, end, +1, L, hasLens, invert, &budget);
    // Once the forward walk has crossed into the other hold state, the backward walk keeps to the
    // state of its own seed. If forward added nothing, backward may try the crossing instead.
    if (added) invert = 0;
  }
  added += GrowThisWay(crank, o, start, -1, L, hasLens, invert, &budget);
  return added;
}

// The jiggle, trace and common field of view after frames were added.
void AfterFramesAdded(CrankObject* o, int L) {
  // Level 2 frames rest on the fewest trackers, 4 for a free path and 2 for rotation alone, and
  // both branches switch to rpathJiggle there.
  if (o->rotOnly)
    JiggleRotate(o, L <= 1 ? o->tripodJiggle : o->rpathJiggle);
  else
    JigglePath(o, L <= 1 ? o->fpathJiggle : o->rpathJiggle);
  DebugLog("Grow: Added %d frames on %s\n", o->grownFrames.Count(), o->name.Text());
  CommonFieldOfView(o->lensTrack);
}

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Scales both eyes about the pivot point p by s.
void RescalePair(CrankObject* a, CrankObject* b, const double* p, double s) {
  // With this translation a point X goes to s * X + p - s * p, which is p + s * (X - p), so p
  // stays put. For p at 10 on an axis and s = 2, 10 stays at 10 and 11 goes to 12.
  CrankXform x{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {p[0] - s * p[0], p[1] - s * p[1], p[2] - s * p[2]}};
  ApplyAlign(a, x, s);
  ApplyAlign(b, x, s);
  // The camera's flag is what CheckStereoObjActivation waits for before it scales a moving-object
  // pair.
  a->stereoActivated = b->stereoActivated = 1;
}

// A camera pair with a known stereo distance is rescaled to it once both
// eyes have frames.
void CheckStereoActivation(Crank* crank) {
  for (CrankCamera* cam : crank->lensTracks) {
    // Only the left eye is taken, so a pair is handled once per call.
    if (cam->stereo != CRSTEREO_LEFT || cam->partner < 0) continue;
    CrankObject* left = cam->camTrk;
    CrankObject* right = crank->lensTracks[cam->partner]->camTrk;
    if (!left || !right || left->stereoActive) continue;
    if (!cam->stereoChans || cam->stState[0] != 1 || !cam->stAxisVal[0]) continue;
    const int nl = PosedFrames(left), nr = PosedFrames(right);
    if (nl == 0 || nr == 0) continue;
    double sum = 0;
    int count = 0, pivot = -1;
    const int n = std::min(left->nframe, right->nframe);
    for (int j = 0; j < n; ++j) {
      if (!left->camValid[j] || !right->camValid[j]) continue;
      const double actual = Distance(left->pos + 3 * j, right->pos + 3 * j);
      const double desired = cam->stAxisVal[0][j];
      DebugLog("CheckStereoActivation: actual iod %lg desired %lg\n", actual, desired);
      // Set before the skip below, so a nonzero count guarantees a pivot frame posed in both eyes.
      if (pivot < 0) pivot = j;
      // A zero distance would divide by zero, and a desired distance of zero or less has no
      // logarithm.
      if (actual == 0 || desired <= 0) continue;
      // Averaging logarithms gives the geometric mean of the ratios, so opposite errors cancel:
      // ratios of 2 and 0.5 give a scale of 1, where a plain mean would give 1.25.
      sum += std::log(desired / actual);
      ++count;
    }
    if (count == 0) continue;
    const double s = std::exp(sum / count);
    // The eye with more posed frames keeps its position at the pivot frame; on equal counts that
    // is the right eye.
    const CrankObject* more = nl > nr ? left : right;
    const double p[3] = {more->pos[3 * pivot], more->pos[3 * pivot + 1], more->pos[3 * pivot + 2]};
    RescalePair(left, right, p, s);
    DebugLog("Grow: activated stereo constraint for %s (CheckStereoActivation)\n",
             left->name.Text());
  }
}

// A moving-object pair is rescaled once to the separation of its cameras.
void CheckStereoObjActivation(Crank* crank) {
  for (CrankObject* o : crank->objTracks) {
    if (!o->IsMoving() || o->stereo != CRSTEREO_LEFT || o->stereoPartner < 0 || o->ignore)
      continue;
    CrankObject* q = crank->objTracks[o->stereoPartner];
    if (o->stereoActivated || q->ignore) continue;
    const CrankObject* lc = o->lensTrack->camTrk;
    const CrankObject* rc = q->lensTrack->camTrk;
    const bool camsOff = lc->mode == kModeDisabled && rc->mode == kModeDisabled;
    // The cameras set the scale for the objects, so the pair waits until they have been rescaled.
    // If both cameras are disabled, their positions are taken as they stand, without asking for
    // camValid.
    if (!lc->stereoActivated && !camsOff) continue;
    const int no = PosedFrames(o), nq = PosedFrames(q);
    if (no == 0 || nq == 0) continue;
    double sum = 0;
    int count = 0, pivot = -1;
    const int n = std::min(o->nframe, q->nframe);
    for (int j = 0; j < n; ++j) {
      if (!o->camValid[j] || !q->camValid[j]) continue;
      if (!camsOff && (!lc->camValid[j] || !rc->camValid[j])) continue;
      CrankXform wo, wq;
      o->GetWorldXform(&wo, j);
      q->GetWorldXform(&wq, j);
      const double actual = Distance(wo.pos, wq.pos);
      const double camera = Distance(lc->pos + 3 * j, rc->pos + 3 * j);
      DebugLog("CheckStereoObjActivation[%d]: actual iod %lg camera %lg\n", j, actual, camera);
      if (actual == 0 || camera == 0) continue;
      // Set after the skip here, so the pivot is the first frame that entered the mean.
      if (pivot < 0) pivot = j;
      sum += std::log(camera / actual);
      ++count;
    }
    if (count == 0) continue;
    const double s = std::exp(sum / count);
    const CrankObject* more = no > nq ? o : q;
    const double p[3] = {more->pos[3 * pivot], more->pos[3 * pivot + 1], more->pos[3 * pivot + 2]};
    RescalePair(o, q, p, s);
    DebugLog("Grow: activated stereo constraint for %s (CheckStereoObjActivation)\n",
             o->name.Text());
  }
}

// Whether the object's trackers take the stereo path for their positions.
bool StereoPoints(const CrankObject* o) {
  return o->stereoPartner >= 0 &&
         (o->mode == kModeStereo || (o->mode == kModeRefine && o->stereo != CRSTEREO_NONE));
}

// Frames marked in hold2Bytes count towards no tracker's position in GrowMorePoints, near or far.
bool InHold2(const CrankObject* o, int j) { return o->hold2Bytes && o->hold2Bytes[j]; }

}  // namespace

int GrowThisWay(Crank* crank, CrankObject* o, int seed, int dir, int L, int hasLens, int invert,
                int* budget) {
  const CrankCamera* cam = o->lensTrack;
  QM_ASSERT(seed < 0 || (o->camValid[seed] && cam->lensValid[seed]));
  // The hold state this walk keeps to; the first unposed frame in the other state ends it. A seed
  // of -1 takes the state of frame 0.
  int c = 0;
  if (o->rotOnly) {
    c = 1;
  } else if (o->holdBytes) {
    c = HoldAt(o, std::max(seed, 0));
    if (invert) c = !c;
  }
  const int needs = GrowNeeds::Frame(L, c == 1);
  const CrankObject* host = o->lensTrack->camTrk;
  // A moving object can be posed only on frames where its camera already is, so the walk ends at
  // the first unposed frame the host has not reached.
  const bool hostSolved = o->kind == OBJ_IN_WLD && host && host != o && !host->ignore;
  int added = 0;
  // Seed -1 with direction +1 starts at frame 0; with direction -1 the loop does not run.
  for (int f = seed + dir; f >= 0 && f < o->nframe && *budget > 0; f += dir) {
    // Posed frames cost no budget, and being tested before the hold state they never end the walk.
    // The seed moves along, so the next pose starts from the nearest posed frame passed.
    if (o->camValid[f]) {
      seed = f;
      continue;
    }
    if (HoldAt(o, f) != c) break;
    if (hostSolved && !host->camValid[f]) break;
    const int avail = AvailableAt(o, f, c != 0);
    DebugLog("GrowThisWay obj %s frm %d avail %d needs %d\n", o->name.Text(), o->frames[f], avail,
             needs);
    if (avail >= needs && EstimCam(crank, o->idx, f, seed, hasLens)) {
      o->grownFrames.Add(f);
      --*budget;
      ++added;
      seed = f;
    } else if (L == 0) {
      // At level 0 the walk stops at the first frame that fails. At levels 1 and 2 it goes past
      // the gap, and the seed stays at the last posed frame.
      break;
    }
  }
  return added;
}

int GrowMorePoints(Crank* crank, CrankObject* o, int L) {
  // 0 means no limit.
  const int budget = o->maxPoints;
  const bool stereo = StereoPoints(o);
  int count = 0;
  for (int i = 0; i < o->trk.Count(); ++i) {
    CrankTracker* t = o->trk[i];
    if (t->solved || t->disabled) continue;
    const bool linkedOut = t->link && t->linkObj >= 0 && t->linkObj != o->row;
    if (stereo && t->linkCount != 0) continue;  // placed with the tracker that links to it
    if (stereo && linkedOut) {
      CrankObject* q = crank->objTracks[t->linkObj];
      CrankTracker* b = t->link;
      int avail = 0;
      const int n = std::min(o->nframe, q->nframe);
      for (int j = 0; j < n; ++j)
        avail += o->camValid[j] && q->camValid[j] && SeenAt(t, j) && SeenAt(b, j) &&
                 !InHold2(o, j) && !InHold2(q, j);
      const int needed = GrowNeeds::NearPoint(L);
      DebugLog("GrowMorePoints %s avail %d needed %d\n", t->name.Text(), avail, needed);
      if (avail >= needed && EstimStereoPnt(crank, o->idx, t, q->idx, b)) ++count;
    } else {
      // Growth::Links places these trackers by copying the position of the tracker they link to.
      if (linkedOut && (crank->constrain || o->mode == kModeIndirectly)) continue;
      // On held frames the camera only turns, so they give a near tracker no parallax and are not
      // counted for it. Far trackers need only a direction, and there they do count.
      const bool nearOnly = !t->isFar && !o->rotOnly;
      int avail = 0;
      for (int j = 0; j < o->nframe; ++j)
        avail += o->camValid[j] && SeenAt(t, j) && !InHold2(o, j) &&
                 !(nearOnly && o->holdBytes && o->holdBytes[j]);
      const int needed = t->isFar ? GrowNeeds::FarPoint(L) : GrowNeeds::NearPoint(L);
      DebugLog("GrowMorePoints %s avail %d needed %d\n", t->name.Text(), avail, needed);
      if (avail < needed) continue;
      const int ok = o->lensTrack->isVR ? EstimPntVR(crank, o->idx, i) : EstimPnt(crank, o->idx, i);
      if (ok) ++count;
    }
    if (budget != 0 && count >= budget) {
      // The sign tells Growth::Points to optimise and sweep again, because unsolved trackers may
      // be left.
      count = -count;
      break;
    }
  }
  DebugLog("Grow: Added %d points on %s\n", count, o->name.Text());
  return count;
}

void AppendFrameRuns(Str* text, const char* name, const int* frames, int count, int step,
                     int offset, bool first) {
  if (!first) text->Append(",");
  text->AppendMany(" ", name);
  std::vector<int> f(frames, frames + count);
  std::sort(f.begin(), f.end());
  // Each round takes one run, i to k. Frames 7, 1, 2, 3 with step 1 and offset 100 come out as "
  // 101-103, 107". A repeated number differs by 0, not by step, so it starts a run of its own.
  for (size_t i = 0; i < f.size();) {
    size_t k = i;
    while (k + 1 < f.size() && f[k + 1] - f[k] == step) ++k;
    const char* sep = i == 0 ? " " : ", ";
    if (k == i)
      text->AppendPrintf("%s%d", sep, f[i] + offset);
    else
      text->AppendPrintf("%s%d-%d", sep, f[i] + offset, f[k] + offset);
    i = k + 1;
  }
}

void CutFrameText(Str* text) {
  if (text->Len() <= 256) return;
  Str cut;
  cut.SetMidC(text->Text(), 0, 256);
  cut.Append("...");
  *text = cut;
}

namespace {

// The passes of Crank::Grow over the objects that take part. Both pointers are borrowed. What one
// pass leaves for the next, such as grownFrames and wholeNail, is kept on the objects, not here.
struct Growth {
  Crank* c;
  QilI* qi;

  bool Stopped() const { return *c->abortFlag != 0; }
  bool TakesPart(const CrankObject* o) const { return !o->ignore; }
  // An optimisation, then the stop check.
  bool Reoptimize() { return Optimize(c) && !Stopped(); }

  bool Start();
  int Frames(int L);
  int Points(int L, bool* failed);
  int Links(bool* failed);
  void ReportFrames(int total);
};

// Decides whether an earlier solution must be optimised once before growing, then records the nail
// codes that GrowObjectFrames compares against. Returns false when that optimisation fails or the
// stop flag is raised.
bool Growth::Start() {
  bool reestablish = false;
  for (CrankObject* o : c->objTracks) {
    if (!TakesPart(o)) continue;
    int positioned = 0, pegged = 0;
    for (const CrankTracker* t : o->trk)
      if (HasPosition(t)) ++positioned, pegged += (t->pegBits & 7) == 7;
    const int posed = PosedFrames(o);
    if ((o->mode == kModeRefine || o->mode == kModeRefineTripod) && !o->refineJiggled) {
      const int thr = o->rotOnly ? 2 : 4;
      // A single posed frame is enough only when the trackers themselves are pinned down, that is,
      // when enough of them have all three low peg bits set.
      if (positioned >= thr && (posed >= 2 || (posed == 1 && pegged >= thr))) {
        if (o->refineJiggle != 0) {
          if (o->rotOnly)
            JiggleRotate(o, o->refineJiggle);
          else
            JigglePath(o, o->refineJiggle);
          JigglePoints(o, o->refineJiggle);
        }
        // Set even when refineJiggle is 0, so an object goes through this step once.
        o->refineJiggled = 1;
        reestablish = true;
      }
    }
    if (o->mode == kModeSeedPoints && posed == 1 && positioned >= 4) reestablish = true;
  }
  c->growStart = MonotonicTicks();
  if (reestablish) {
    SolverLogf(qi, "Re-establishing previous solution");
    if (!Reoptimize()) return false;
  }
  // Taken after the optimisation above, so the codes describe the solution that growth starts
  // from.
  for (CrankObject* o : c->objTracks) {
    if (!TakesPart(o)) continue;
    uint8_t partial = 0;
    o->wholeNail = c->NailCode(o->row, -1, -1, &partial);
  }
  return true;
}

int Growth::Frames(int L) {
  int total = 0;
  for (CrankObject* o : c->objTracks) {
    if (!TakesPart(o)) continue;
    const int added = GrowObjectFrames(c, o, L);
    if (added) AfterFramesAdded(o, L);
    total += added;
  }
  return total;
}

void Growth::ReportFrames(int total) {
  Str text;
  bool first = true;
  for (const CrankObject* o : c->objTracks) {
    if (!TakesPart(o) || o->grownFrames.Count() == 0) continue;
    std::vector<int> numbers;
    // grownFrames holds indices; the user sees the shot's frame numbers.
    for (int j : o->grownFrames) numbers.push_back(o->frames[j]);
    const CrankCamera* cam = o->lensTrack;
    const int offset = cam->shotRow >= 0 ? qi->GetShotFrameUIOffset(cam->shotRow) : 0;
    AppendFrameRuns(&text, o->name.Text(), numbers.data(), static_cast<int>(numbers.size()),
                    cam->frameStep, offset, first);
    first = false;
  }
  CutFrameText(&text);
  SolverLogf(qi, "Adding %d frames: %s", total, text.Text());
}

// Sweeps until a round ends without a full point budget. One object with maxPoints 50 and 120
// trackers ready adds 50, 50 and 20 if all can be placed, with an optimisation after each round.
int Growth::Points(int L, bool* failed) {
  int all = 0;
  for (;;) {
    int total = 0;
    bool budgetStop = false;
    for (CrankObject* o : c->objTracks) {
      if (!TakesPart(o) || PosedFrames(o) < GrowNeeds::FarPoint(L)) continue;
      const int n = GrowMorePoints(c, o, L);
      // A full budget ends the sweep at this object; the next round starts again from the first
      // one, which skips trackers already solved.
      budgetStop = n < 0;
      total += std::abs(n);
      if (n != 0 && o->pntpathJiggle != 0) {
        if (o->rotOnly)
          JiggleRotate(o, o->pntpathJiggle);
        else
          JigglePath(o, o->pntpathJiggle);
      }
      if (budgetStop) break;
    }
    // The comma raises the flag and then returns the count so far, without this round's trackers.
    if (Stopped()) return *failed = true, all;
    if (total) {
      SolverLogf(qi, "Adding %d trackers", total);
      if (!Reoptimize()) return *failed = true, all;
    }
    all += total;
    if (!budgetStop) return all;
  }
}

// A tracker linked to one that is itself still waiting for its link may need another round; it
// gets one because Grow returns to level 0 after any link is made.
int Growth::Links(bool* failed) {
  int total = 0;
  for (CrankObject* o : c->objTracks) {
    if (!TakesPart(o) || !(c->constrain || o->mode == kModeIndirectly)) continue;
    int n = 0;
    for (CrankTracker* t : o->trk) {
      if (t->solved || !t->link || t->linkObj < 0 || t->linkObj == o->row) continue;
      if (!HasPosition(t->link)) continue;
      for (int k = 0; k < 3; ++k) t->pos[k] = t->link->pos[k];
      t->solved = 1;
      ++n;
    }
    DebugLog("Grow: added %d more links on %s\n", n, o->name.Text());
    total += n;
  }
  if (total) {
    SolverLogf(qi, "Activated %d links", total);
    if (Stopped() || !Reoptimize()) *failed = true;
  }
  return total;
}

}  // namespace

int Crank::Grow() {
  Growth g{this, QilOf(Scene())};
  if (!g.Start()) return 0;
  for (int L = 0; L <= 2;) {
    const int frames = g.Frames(L);
    if (frames) {
      if (g.Stopped()) return 0;
      // Rescaling comes before the optimisation, so that it starts from the right separation.
      // Cameras go first, because the object check reads the flag they set.
      CheckStereoActivation(this);
      CheckStereoObjActivation(this);
      g.ReportFrames(frames);
      if (!Optimize(this)) return 0;
    }
    if (g.Stopped()) return 0;
    for (CrankObject* o : objTracks) {
      // Ends the glitch form after the first frames pass: with glitchMode at 0, WriteBlock holds
      // nail 7 by two fixed points and a plane instead of by a distance alone.
      if (o->glitchMode == 1 && o->mode == kModeAutomatic) {
        o->hw = CrankObject::HardWired{};
        o->glitchMode = 0;
      }
      if (g.TakesPart(o) && o->kind != OBJ_IN_WLD) UpdateWorldScale(this, o);
    }
    bool failed = false;
    const int points = g.Points(L, &failed);
    if (failed) return 0;
    const int links = g.Links(&failed);
    if (failed) return 0;
    // Growth ends only after a level 2 round that adds no frame, point or link.
    L = frames || points || links ? 0 : L + 1;
  }
  for (CrankObject* o : objTracks) o->grownFrames.Clear();
  return 1;
}
