/*
 * Picks a source frame for each destination frame. MakeTimeWarp creates the strategy for the mode,
 * Setup resolves object, camera and shot rows into frame ranges, and SourceFrame then answers from
 * those ranges. The plain strategies are arithmetic held inside the source range by Clamp. The two
 * searching ones defined here sample both cameras into tables during Setup, and their SourceFrame
 * changes the stored index `current`, so an answer can depend on the calls before it.
 */
#include "duzeruzur/vstimewarp.h"

#include <algorithm>
#include <cmath>

#include "duzeruzur/vsdisjoint.h"
#include "duzeruzur/vsrender.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A call scores at most 61 candidates, so a better match more than 30 frames from the last one is
// not found by that call.
constexpr int kWindow = 30;
// A candidate must score below this to be taken. A direction score with all 209 rays behind the
// camera is 2.09e8 and still qualifies; a NaN score never does.
constexpr double kNoBest = 1e10;

// The processor's conversion: halves go to the even neighbour.
int Nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

Vector PositionAt(QilI* s, int cam, int frame) {
  HexKey key{};
  s->GetObjPathKey(ObjRef{cam}, frame, &key, kPathSolvedElseSeed);
  return Vector{key.x, key.y, key.z};
}

double SquaredDistance(const Vector& a, const Vector& b) {
  const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

}  // namespace

// Must succeed before SourceFrame is called: on false the rows and ranges are not all filled in.
bool VSTimeWarp::Setup(QilI* s, DuzeRuzurSettings* st) {
  scene = s;
  settings = st;
  sourceObjRow = FindObjectById(s, st->sourceId);
  viewObjRow = FindObjectById(s, st->viewId);
  if (viewObjRow < 0 || sourceObjRow < 0) return false;
  sourceCamRow = DuzeRuzurHostCamera(s, sourceObjRow);
  viewCamRow = DuzeRuzurHostCamera(s, viewObjRow);
  sourceShotRow = s->GetInt(A_OBJ, sourceCamRow, ObjF::Shot);
  viewShotRow = s->GetInt(A_OBJ, viewCamRow, ObjF::Shot);
  sourceFirst = s->GetInt(A_SHOT, sourceShotRow, ShotF::Start);
  sourceLast = s->GetInt(A_SHOT, sourceShotRow, ShotF::Stop);
  if (st->limitSource) {
    sourceFirst = std::max(sourceFirst, st->sourceStart);
    sourceLast = std::min(sourceLast, st->sourceStop);
  }
  // Limits outside the shot can cross over: a shot of 1 to 100 limited to 120 to 150 gives 120 and
  // 100, which becomes the single frame 120. The range is therefore never empty, and the tables
  // built from it hold at least one entry.
  if (sourceLast < sourceFirst) sourceLast = sourceFirst;
  sourceAspect = s->GetDouble(A_SHOT, sourceShotRow, ShotF::ImageAspect);
  destFirst = std::max(st->firstFrame, s->GetInt(A_SHOT, viewShotRow, ShotF::Start));
  destLast = std::max(destFirst, std::min(st->lastFrame, s->GetInt(A_SHOT, viewShotRow, ShotF::Stop)));
  viewAspect = s->GetDouble(A_SHOT, viewShotRow, ShotF::ImageAspect);
  return true;
}

int VSTimeWarp::Clamp(int x) const {
  if (x > sourceLast) x = sourceLast;
  if (x < sourceFirst) x = sourceFirst;
  return x;
}

int VSTimeWarpSame::SourceFrame(int d) { return Clamp(d); }

// With destFirst 10 and sourceFirst 100, frame 12 maps to 102; past the end of the source its last
// frame is held.
int VSTimeWarp1to1::SourceFrame(int d) { return Clamp(d + sourceFirst - destFirst); }

int VSTimeWarpScaled::SourceFrame(int d) {
  // A one-frame destination range takes fraction 0, which avoids dividing by zero. With
  // destination 0 to 10 and source 100 to 125, frame 5 gives 112.5, which rounds to the even 112.
  const double f = destLast == destFirst ? 0 : static_cast<double>(d - destFirst) / (destLast - destFirst);
  return Clamp(Nearest(f * (sourceLast - sourceFirst) + sourceFirst));
}

int VSTimeWarpAbs::SourceFrame(int) { return Clamp(Nearest(settings->frameControl)); }

int VSTimeWarpRel::SourceFrame(int d) { return Clamp(d + Nearest(settings->frameControl)); }

bool VSTimeWarpDistance::Setup(QilI* s, DuzeRuzurSettings* st) {
  if (!VSTimeWarp::Setup(s, st)) return false;
  for (int i = 0; i <= sourceLast - sourceFirst; ++i) sourcePositions.Add(PositionAt(s, sourceCamRow, sourceFirst + i));
  for (int j = 0; j <= destLast - destFirst; ++j) viewPositions.Add(PositionAt(s, viewCamRow, destFirst + j));
  // The first search covers the whole table, so the later windowed searches start from the overall
  // nearest frame. The strict comparison keeps the earliest of equal candidates.
  double best = kNoBest;
  current = -1;
  for (int i = 0; i < sourcePositions.Count(); ++i) {
    const double q = SquaredDistance(sourcePositions[i], viewPositions[0]);
    if (q < best) best = q, current = i;
  }
  return true;
}

int VSTimeWarpDistance::SourceFrame(int d) {
  const int n = sourcePositions.Count();
  const Vector p = viewPositions[std::clamp(d - destFirst, 0, viewPositions.Count() - 1)];
  if (sourceShotRow == viewShotRow) {
    // The frame's own index in the source table, held inside it when the
    // two ranges differ.
    current = std::clamp(d - sourceFirst, 0, n - 1);
  } else {
    // Both window ends are fixed before the loop starts, so updating `current` inside it does not
    // move the window.
    double best = kNoBest;
    for (int i = std::max(current - kWindow, 0), last = std::min(current + kWindow, n - 1); i <= last; ++i) {
      const double q = SquaredDistance(sourcePositions[i], p);
      if (q < best) best = q, current = i;
    }
  }
  if (current < 0) return sourceFirst;  // nothing scored: the first source frame
  // Squaring loses the sign, so D itself chooses the scan direction below. The comparison is
  // strict: with positions one unit apart on a line and distance 2, the frame three steps away is
  // taken, not the one two steps away.
  const double D = settings->distance, D2 = D * D;
  auto farther = [&](int i) { return SquaredDistance(sourcePositions[i], p) > D2; };
  auto scanUp = [&](int* out) {
    for (int i = current; i < n; ++i)
      if (farther(i)) return *out = i, true;
    return false;
  };
  auto scanDown = [&](int* out) {
    for (int i = current; i >= 0; --i)
      if (farther(i)) return *out = i, true;
    return false;
  };
  // If the preferred direction has no frame far enough away, the other is tried, and failing both
  // the nearest frame stands. The scans leave `current` alone, so the next search starts from the
  // nearest frame and not from the offset one.
  int found = current;
  if (D > 0) {
    if (!scanUp(&found)) scanDown(&found);
  } else if (D < 0) {
    if (!scanDown(&found)) scanUp(&found);
  }
  return sourceFirst + found;
}

bool VSTimeWarpSameDirection::Setup(QilI* s, DuzeRuzurSettings* st) {
  if (!VSTimeWarp::Setup(s, st)) return false;
  for (int i = 0; i <= sourceLast - sourceFirst; ++i) {
    sourcePoses.Add(CameraPoseAt(s, sourceCamRow, sourceFirst + i));
    sourceFOVs.Add(CameraFovAt(s, sourceCamRow, sourceFirst + i));
  }
  for (int j = 0; j <= destLast - destFirst; ++j) {
    viewPoses.Add(CameraPoseAt(s, viewCamRow, destFirst + j));
    viewFOVs.Add(CameraFovAt(s, viewCamRow, destFirst + j));
  }
  double best = kNoBest;
  current = -1;
  for (int i = 0; i < sourcePoses.Count(); ++i) {
    const double q = Score(i, 0);
    if (q < best) best = q, current = i;
  }
  return true;
}

double VSTimeWarpSameDirection::Score(int i, int j) const {
  return DirectionScore(sourcePoses[i], sourceFOVs[i], sourceAspect, viewPoses[j], viewFOVs[j], viewAspect);
}

double DirectionScore(const Transform& sourcePose, double sourceFov, double sourceAspect, const Transform& viewPose,
                      double viewFov, double viewAspect) {
  Transform inv, M;
  XformInvert(&inv, &viewPose);
  // M takes source camera coordinates to viewing camera coordinates; its translation makes a shift
  // in position count as well as a turn.
  XformMul(&M, &sourcePose, &inv);
  const double fs = 1 / std::tan(sourceFov / 2), tv = std::tan(viewFov / 2);
  // An aspect of 1.78 gives L = 9, hence 19 columns by 11 rows of rays.
  const int L = std::max(4, Nearest(5 * sourceAspect));
  double score = 0;
  for (int k = -5; k <= 5; ++k) {
    for (int m = -L; m <= L; ++m) {
      double r[3] = {(static_cast<double>(m) / L) / fs, (-0.2 * k) / (sourceAspect * fs), -1};
      const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      // Unit length puts the sample points on a sphere of radius 1 around the source camera.
      for (double& c : r) c /= len;
      double q[3];
      for (int c = 0; c < 3; ++c) q[c] = r[0] * M.m[c] + r[1] * M.m[3 + c] + r[2] * M.m[6 + c] + M.m[9 + c];
      if (q[2] < 0) {
        // Both u and v reach 1 at the edges of the viewing image. Identical cameras therefore
        // still score above zero, and scores only have meaning against each other.
        const double u = q[0] / (tv * -q[2]), v = viewAspect * q[1] / (tv * -q[2]);
        score += u * u + v * v;
      } else {
        score += 1e6;
      }
    }
  }
  return score;
}

int VSTimeWarpSameDirection::SourceFrame(int d) {
  const int n = sourcePoses.Count();
  const int j = std::clamp(d - destFirst, 0, viewPoses.Count() - 1);
  double best = kNoBest;
  for (int i = std::max(current - kWindow, 0), last = std::min(current + kWindow, n - 1); i <= last; ++i) {
    const double q = Score(i, j);
    if (q < best) best = q, current = i;
  }
  return current < 0 ? sourceFirst : sourceFirst + current;
}

bool MakeTimeWarp(VSTimeWarp** slot, QilI* scene, DuzeRuzurSettings* settings) {
  delete *slot;
  *slot = nullptr;
  VSTimeWarp* tw = nullptr;
  switch (settings->timeMode) {
    case -1: tw = new VSTimeWarpSame; break;
    case 0: tw = new VSTimeWarp1to1; break;
    case 1: tw = new VSTimeWarpScaled; break;
    case 2: tw = new VSTimeWarpAbs; break;
    case 3: tw = new VSTimeWarpRel; break;
    case 4: tw = new VSTimeWarpDistance; break;
    case 5: tw = new VSTimeWarpSameDirection; break;
    case 6:
    case 7: tw = new VSTWDisjoint; break;
    default: return false;
  }
  *slot = tw;
  // The slot is filled before Setup runs, so after a failed Setup it still holds an object that
  // has to be deleted, by the next call here or by the owner.
  return tw->Setup(scene, settings);
}
