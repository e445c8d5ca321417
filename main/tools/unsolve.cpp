/*
 * Takes solved frames out of an object's path, then keeps removing trackers and frames that fall
 * below the given minimums. Prepare copies the solve state into one context, ChooseRange picks the
 * first frames to go, and the step functions then work on the context's frame arrays while writing
 * each removal to the scene as well. The tracker step must run before the thin-frame step, which
 * reads the counts it leaves. After the loop the path is interpolated again, the solver mode moves
 * on and the counts become the report.
 */
#include "tools/unsolve.h"

#include <algorithm>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kValid = 4;
// Only path keys in state 2 count as solved; a frame taken out drops to state 1.
constexpr int kPathKey = 2, kPathValid = 1;
constexpr int kModeRefine = 1, kModeTripod = 2, kModeRefineTripod = 3;
constexpr int kModeDisabled = 7, kModeMocap = 9, kModeGeoH = 10;

struct UnsolveContext {
  QilI* s = nullptr;
  ObjRef object;
  UnsolveArgs args;
  int solverMode = 0;
  bool tripod = false;
  int shot = 0, start = 0, stop = 0;
  bool survey = false;
  std::vector<int> trackers;  // -1 once unsolved
  // Both are indexed by shot frame and sized stop + 1. A frame is affected once it loses its solve
  // or one of its trackers; without force only affected frames, and trackers valid in one, are
  // held to the minimums.
  std::vector<char> solved, affected;
  std::vector<int> perFrame;
  int framesUnsolved = 0, trackersUnsolved = 0, discontinuities = 0;
  Str rangeText;
};

bool TrackValid(UnsolveContext& c, int t, int f) {
  if (f >= c.s->GetSafeCount(A_TRACKER, t, TrkF::Track)) return false;
  TrackerHist h{};
  c.s->Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
  return (h.flags & kValid) != 0;
}

void UnsolveFrame(UnsolveContext& c, int f) {
  HexKey k{};
  c.s->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, c.object.row, ObjF::SolvedPath, f);
  k.state = kPathValid;
  c.s->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, c.object.row, ObjF::SolvedPath, f);
  c.solved[f] = 0;
  c.affected[f] = 1;
  ++c.framesUnsolved;
}

int UnsolveFrames(UnsolveContext& c, int a, int b) {
  int n = 0;
  for (int f = std::max(a, 0); f <= b && f <= c.stop; ++f) {
    if (!c.solved[f]) continue;
    UnsolveFrame(c, f);
    ++n;
  }
  return n;
}

void UnsolveTracker(UnsolveContext& c, int i) {
  const int t = c.trackers[i];
  const Vector zero{0, 0, 0};
  c.s->Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, t, TrkF::SolvedPos);
  c.s->SetInt(0, A_TRACKER, t, TrkF::SolveState);
  // The slot stays, so indexes into this list and the arrays built beside it still match.
  c.trackers[i] = -1;
  ++c.trackersUnsolved;
}

// Listed trackers valid (key flags) in both frames.
int SharedTrackers(UnsolveContext& c, int p, int n) {
  int shared = 0;
  for (int t : c.trackers)
    if (t >= 0 && (c.s->GetKeyFlags(t, p) & kValid) && (c.s->GetKeyFlags(t, n) & kValid)) ++shared;
  return shared;
}

int UnsolvedTrackersStep(UnsolveContext& c) {
  std::fill(c.perFrame.begin(), c.perFrame.end(), 0);
  std::vector<std::vector<int>> seen(c.trackers.size());
  std::vector<int> touched(c.trackers.size(), 0);
  for (size_t i = 0; i < c.trackers.size(); ++i) {
    const int t = c.trackers[i];
    if (t < 0) continue;
    const int last = std::min(c.s->GetSafeCount(A_TRACKER, t, TrkF::Track) - 1, c.stop);
    for (int f = c.start; f <= last; ++f) {
      if (!TrackValid(c, t, f)) continue;
      if (c.affected[f]) ++touched[i];
      if (!c.solved[f]) continue;
      ++c.perFrame[f];
      seen[i].push_back(f);
    }
  }
  int n = 0;
  for (size_t i = 0; i < c.trackers.size(); ++i) {
    // A tracker valid on 85 to 99 has 5 entries here once 90 to 99 are out, so a minimum of 20
    // removes it.
    if (c.trackers[i] < 0 || static_cast<int>(seen[i].size()) >= c.args.minTrackerFrames) continue;
    if (!touched[i] && !c.args.force) continue;
    for (int f : seen[i]) {
      // Its frames lose a supporter at once, so the thin-frame step sees the lower count, and
      // marking them affected makes them eligible there.
      --c.perFrame[f];
      c.affected[f] = 1;
    }
    UnsolveTracker(c, static_cast<int>(i));
    ++n;
  }
  return n;
}

void ThinFramesStep(UnsolveContext& c) {
  for (int f = c.start; f <= c.stop; ++f)
    if (c.solved[f] && c.perFrame[f] < c.args.minFrameTrackers && (c.affected[f] || c.args.force))
      UnsolveFrame(c, f);
}

// From the first frame touched, counted from the anchor end of the shot,
// the remaining solve must stay tied together frame to frame; beyond the
// first pair that shares too few trackers nothing is trusted.
int ContinuityStep(UnsolveContext& c) {
  // Only the last-frames range anchors at the start; the others walk back from the stop frame.
  const bool fromStart = c.args.rangeKind == 0;
  const int step = fromStart ? 1 : -1;
  const int anchor = fromStart ? c.start : c.stop;
  const int far = fromStart ? c.stop + 1 : c.start - 1;
  int hit = -1;
  for (int f = anchor; f != far; f += step)
    if (c.affected[f]) {
      hit = f;
      break;
    }
  if (hit < 0) return 0;
  int b = -1, e = -1;
  // The nearest solved frame on the anchor side of the hit. When the hit is the anchor itself
  // there is none, and the walk is skipped.
  for (int f = hit - step; f != anchor - step; f -= step)
    if (c.solved[f]) {
      b = f;
      break;
    }
  for (int f = far - step; f != anchor - step; f -= step)
    if (c.solved[f]) {
      e = f;
      break;
    }
  if (b < 0 || e < 0) return 0;
  for (int p = b; p != e;) {
    // Gaps are stepped over, so 50 is compared with 39 when 40 to 49 are out and the walk runs
    // down.
    int n = p + step;
    while (n != e && !c.solved[n]) n += step;
    if (SharedTrackers(c, p, n) < c.args.minFrameTrackers) {
      // On a downward walk n lies above e, but UnsolveFrames needs its bounds in rising order.
      const int lo = std::min(n, e), hi = std::max(n, e);
      return UnsolveFrames(c, lo, hi);
    }
    p = n;
  }
  return 0;
}

int CountDiscontinuities(UnsolveContext& c) {
  int n = 0, prev = -1;
  for (int f = c.start; f <= c.stop; ++f) {
    if (!c.solved[f]) continue;
    if (prev >= 0 && SharedTrackers(c, prev, f) < c.args.minFrameTrackers) ++n;
    prev = f;
  }
  return n;
}

void ChooseRange(UnsolveContext& c, int* first, int* last) {
  const int kind = c.args.rangeKind;
  *first = c.start;
  *last = c.stop;
  if (kind == 0) {
    *last = c.stop;
    // The range ends at the last frame still solved: with 90 to 99 already out, a count of 10
    // gives 80 to 89.
    for (int f = c.stop; f >= c.start; --f)
      if (c.solved[f]) {
        *last = f;
        break;
      }
    *first = std::max(c.start, *last - c.args.count + 1);
  } else if (kind == 1) {
    *first = c.start;
    for (int f = c.start; f <= c.stop; ++f)
      if (c.solved[f]) {
        *first = f;
        break;
      }
    *last = std::min(*first + c.args.count - 1, c.stop);
  } else if (kind == 2) {
    *first = std::max(c.start, c.s->playStart);
    *last = std::min(c.stop, c.s->playStop);
  } else if (kind == 3) {
    *first = 1;
    *last = 0;
    // The range 1 to 0 is empty, and leaving here keeps the range text out of the report.
    return;
  }
  c.rangeText.Printf("frame range %d to %d: ", *first, *last);
}

int NextSolverMode(int mode) {
  if (mode == kModeDisabled || mode == kModeMocap || mode == kModeGeoH) return mode;
  return mode == kModeTripod ? kModeRefineTripod : kModeRefine;
}

bool Prepare(UnsolveContext& c) {
  QilI* s = c.s;
  const int o = c.object.row;
  c.solverMode = s->GetInt(A_OBJ, o, ObjF::SolverMode);
  c.tripod = c.solverMode == kModeTripod || c.solverMode == kModeRefineTripod;
  c.shot = s->GetInt(A_OBJ, o, ObjF::Shot);
  c.start = std::max(0, s->GetInt(A_SHOT, c.shot, ShotF::Start));
  c.stop = s->GetInt(A_SHOT, c.shot, ShotF::Stop);
  c.survey = s->GetInt(A_SHOT, c.shot, ShotF::IsSurvey) != 0;
  const int n = s->GetSafeCount(A_OBJ, o, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, o, ObjF::Trackers, i);
    if (s->GetInt(A_TRACKER, t, TrkF::SolveState) != 1) continue;
    // Outside the tripod modes far trackers are not listed, so they support no frame and are not
    // unsolved.
    if (!c.tripod && s->GetInt(A_TRACKER, t, TrkF::IsFar)) continue;
    c.trackers.push_back(t);
  }
  const int pathCount = s->GetSafeCount(A_OBJ, o, ObjF::SolvedPath);
  if (pathCount == 0 || c.stop < c.start) return false;
  c.solved.assign(c.stop + 1, 0);
  c.affected.assign(c.stop + 1, 0);
  c.perFrame.assign(c.stop + 1, 0);
  // The path list may be shorter than the shot; frames past its end stay marked unsolved.
  for (int f = c.start; f <= std::min(c.stop, pathCount - 1); ++f) {
    HexKey k{};
    s->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, o, ObjF::SolvedPath, f);
    c.solved[f] = k.state == kPathKey;
  }
  return true;
}

}  // namespace

Str Unsolve(QilI* s, int object, const UnsolveArgs& args) {
  UnsolveContext c;
  c.s = s;
  c.object.row = object;
  c.args = args;
  Str report;
  if (!Prepare(c)) return report;

  int first = 0, last = -1;
  ChooseRange(c, &first, &last);
  const int n = first <= last ? UnsolveFrames(c, first, last) : 0;
  if (n > 0 || args.force) {
    // Losing a tracker thins frames and losing frames shortens trackers, so the steps repeat. Each
    // further pass needs a tracker or frame removed by the one before, so the loop ends.
    for (bool again = true; again;) {
      const int trackersGone = UnsolvedTrackersStep(c);
      ThinFramesStep(c);
      // Force leaves breaks in place and only counts them below.
      const int framesGone = (c.survey || args.force) ? 0 : ContinuityStep(c);
      again = trackersGone > 0 || framesGone > 0;
    }
  }
  if (args.force) c.discontinuities = CountDiscontinuities(c);

  s->InterpolateObjPath(c.object, 0, 0);
  s->SetInt(NextSolverMode(c.solverMode), A_OBJ, object, ObjF::SolverMode);
  report.Printf("UNSOLVE: %s%d frames and %d trackers.\n", c.rangeText.Text(), c.framesUnsolved,
                c.trackersUnsolved);
  if (c.discontinuities > 0)
    report.AppendPrintf("UNSOLVE: %d frame/frame discontinuities detected, check graph editor.\n",
                        c.discontinuities);
  return report;
}
