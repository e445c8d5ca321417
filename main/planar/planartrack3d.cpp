// Tracking a 3-D planar tracker into a frame: a parallel grid search over
// image position, roll and size of the rectangle's pose on the
// low-resolution images, then one or two bounded fits of the pose itself;
// and the search region of any frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/planarfitcore.h"
#include "planar/planarrun.h"
#include "planar/planartrack.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/predict.h"

namespace {

constexpr double kDeg = 57.29577951308232;

// The pose keeps y in square units, so the printed V is y times the aspect: at aspect 1.5 a y of
// 0.2 prints as 0.3. Angles are held in radians and turned into degrees only here.
void LogPose(const char* label, const PlanarPose& p, double aspect) {
  DebugLog("%s: pxy %lg,%lg (UV %lg,%lg) PYRd %.1lf,%.1lf,%.1lf HW %lg,%lg (1:%lg) rscale %lg (1/%lg)\n", label, p.x,
           p.y, p.x, p.y * aspect, p.pitch * kDeg, p.yaw * kDeg, p.roll * kDeg, p.height, p.height * p.recaspect,
           p.recaspect, p.rscale, 1 / p.rscale);
}

// The camera's field-of-view list at the frame (the last element past its
// end): true with tan(angle / 2) when the element is flagged.
bool FovAt(QilI* scene, int camera, int field, int frame, double* rscale) {
  const int n = scene->GetSafeCount(A_OBJ, camera, field);
  // An empty list or a negative frame leaves *rscale untouched, as does an unflagged element
  // below, so the caller's earlier value stays in force.
  if (n <= 0 || frame < 0) return false;
  FOVKey k{};
  scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, field, frame < n ? frame : n - 1);
  if (!k.state) return false;
  *rscale = std::tan(k.fovRad * 0.5);
  return true;
}

void PoseCorners(const PlanarPose& p, double aspect, double corners[12]) {
  PlanarCornersFromPose(p, corners, nullptr, aspect);
}

// Scores grid candidates on the low-resolution images. One object serves all threads at once: Run
// only reads the task's own fields, and results go to records, where each thread has its own slot
// besides the shared lowest score.
class RunPlanar3DTask : public ParallelTask {
 public:
  RunPlanar3DTask(const PlanarRun& run, const ZSampler* sampler, const ZImage* pattern, const PlanarPose& search,
                  PlanarGridRecords* records)
      : run(run), sampler(sampler), pattern(pattern), search(search), records(records),
        weightBound(PlanarWeightBound(pattern, sampler, run.maskLowRect)) {}
  // Candidate i's pose and corners.
  PlanarPose Candidate(int64_t i, double corners[12]) const {
    // Position and roll change by addition, height by a factor, and the width follows because it
    // is height times recaspect. Pitch, yaw, recaspect and rscale stay those of the search pose.
    double du, dv, a, s;
    run.GridPoint(i, &du, &dv, &a, &s);
    PlanarPose p = search;
    p.x += du, p.y += dv, p.roll += a, p.height *= s;
    PoseCorners(p, run.aspect, corners);
    return p;
  }
  // Gives records one candidate before the main run, so that pruning has a score to work with from
  // the start. A candidate outside the search region gives none.
  void Seed(int64_t i) {
    double corners[12];
    Candidate(i, corners);
    if (run.CornersInSearch(corners, 1)) records->Seed(run.lighting, pattern, sampler, corners, 1, run.maskLowRect);
  }
  void Run(int first, int count, int t) override {
    PlanarGridBest& rec = records->best[t];
    double best = 1e10;
    PlanarPose bestPose;
    int64_t bestIndex = -1;
    // The end is computed in 64 bits, so a range close to the int limit cannot overflow.
    for (int64_t i = first; i < (int64_t)first + count; ++i) {
      double corners[12];
      const PlanarPose p = Candidate(i, corners);
      if (!run.CornersInSearch(corners, 1)) {
        ++rec.outside;
        continue;
      }
      // The limit draws on the best of this range, of this thread's earlier ranges and of the
      // shared records, so that scoring can give up early on a candidate that cannot win.
      const double limit =
          PlanarPruneLimit(run.lighting, records->Lowest(std::min(best, rec.score)), weightBound, pattern);
      const double score = PlanarGridScore(run.lighting, pattern, rec.warp, records->rows, t, sampler, corners, 1,
                                           run.maskLowRect, limit);
      // The index is passed with the score so that equal scores can be settled by grid position,
      // not by which thread came first.
      if (PlanarBetter(score, i, best, bestIndex)) {
        best = score, bestIndex = i, bestPose = p;
        records->Offer(score);
      }
    }
    // Counts the whole range, including the candidates skipped as outside.
    rec.tried += count;
    // A thread may be handed several ranges, so this range's best is merged into the slot and does
    // not simply replace it.
    if (PlanarBetter(best, bestIndex, rec.score, rec.index)) rec.score = best, rec.index = bestIndex, rec.pose = bestPose;
  }
  const PlanarRun& run;
  const ZSampler* sampler;
  const ZImage* pattern;
  PlanarPose search;
  PlanarGridRecords* records;
  double weightBound;
};

class Planar3DVarMet : public PlanarVarMet {
 public:
  explicit Planar3DVarMet(PlanarRun* run) : run(run), zoom((run->motionType & 0x10) != 0) {
    const double a = run->aspect;
    // The order is x, y, pitch, yaw, roll, height, rscale. Dividing the y limits by the aspect
    // lets V run from -2 to 2; at aspect 1.6, y reaches 1.25. Roll may go 200 degrees either way,
    // so a start near half a turn does not sit on a limit.
    const double lo[7] = {-2, -2 / a, -M_PI / 2, -M_PI / 2, -3.490658503988659, 0.001, 0.001};
    const double hi[7] = {2, 2 / a, M_PI / 2, M_PI / 2, 3.490658503988659, 2, 10};
    for (int i = 0; i < 7; ++i) low[i] = lo[i], high[i] = hi[i];
  }
  double ParamLow(int i) override { return low[i]; }
  double ParamHigh(int i) override { return high[i]; }
  PlanarPose PoseOf(const double* p) const {
    PlanarPose pose;
    pose.x = p[0], pose.y = p[1], pose.pitch = p[2], pose.yaw = p[3], pose.roll = p[4], pose.height = p[5];
    pose.recaspect = recaspect;
    // Without zoom the fit has six parameters, so p[6] is not used and the held value stands in.
    pose.rscale = zoom ? p[6] : rscale;
    return pose;
  }
  void Corners(const double* p, double corners[12]) const override { PoseCorners(PoseOf(p), run->aspect, corners); }
  bool Fit(const ZSampler* s, const ZImage* pat, const ZRect& r, PlanarPose* pose) {
    // With lighting 1 the scratch image has one row for each pattern row; otherwise it has one row
    // per thread.
    ZImage* scratch = PlanarScratch(pat->wid, run->lighting == 1 ? pat->hei : PlanarThreads(), s->nchin);
    if (!scratch) return false;
    Use(run->lighting, 1, s, pat, scratch, r);
    const int n = zoom ? 7 : 6;
    Setup(n);
    // PoseOf reads these two held values while the minimiser runs, so they must be set before it
    // starts.
    recaspect = pose->recaspect;
    rscale = pose->rscale;
    const double start[7] = {pose->x, pose->y, pose->pitch, pose->yaw, pose->roll, pose->height, pose->rscale};
    double u[7];
    for (int i = 0; i < n; ++i) {
      // Maps the start from its limits to -1..1; a start beyond a limit is moved onto it. For
      // height, 0.001 and 2 give c = 1.0005 and h = 0.9995, so 0.5 becomes about -0.50.
      const double c = (low[i] + high[i]) * 0.5, h = (high[i] - low[i]) * 0.5;
      u[i] = std::fmax(-1.0, std::fmin(1.0, (start[i] - c) / h));
    }
    Minimize(u);
    *pose = PoseOf(params);
    ZImageFree(warp);
    // Drops the image pointers, since the caller frees the sampler after the fit and uses this
    // object again for the next one.
    Use(run->lighting, 1, nullptr, nullptr, nullptr, ZRect{0, 0, -1, -1});
    return true;
  }
  PlanarRun* run;
  bool zoom;
  double low[7], high[7];
  double recaspect = 1, rscale = 1;
};

}  // namespace

bool PlanarRun::SetupSearch3D(int f, PlanarPose* pose) {
  const int from = FindTrackedFrameNear(scene, tracker, f);
  if (from < 0) return false;
  Vector rec[4];
  double uv[8];
  scene->GetPlanarCorners(tracker, from, rec, nullptr, uv);
  if (PlanarPoseFromCorners(uv, aspect, pose) == kPoseNone) return false;
  // The pose centre in image units. The corner offsets are measured from it, not from the nominal
  // centre computed below.
  const double pc[2] = {pose->x, pose->y * aspect};
  for (int k = 0; k < 4; ++k) {
    cornerOffset[2 * k] = uv[2 * k] - pc[0];
    cornerOffset[2 * k + 1] = uv[2 * k + 1] - pc[1];
  }
  double records[12], nc[2];
  for (int k = 0; k < 4; ++k) records[3 * k] = rec[k].x, records[3 * k + 1] = rec[k].y, records[3 * k + 2] = rec[k].z;
  PlanarCornersCentre(records, 1, centre, nc);
  // The seed list wins when bit 0x20 is set and its element is flagged, then the solved list.
  // Failing both, rscale is the reference key's, or with bit 0x10 the one recovered from the
  // nearest tracked frame.
  if (!(motionType & 0x10)) pose->rscale = refPose.rscale;
  double rs;
  if ((motionType & 0x20) && FovAt(scene, camera, ObjF::SeedFov, f, &rs)) pose->rscale = rs;
  else if (FovAt(scene, camera, ObjF::SolvedFov, f, &rs)) pose->rscale = rs;
  pose->recaspect = (motionType & 0x40) ? scene->GetAspect(tracker, f) : refPose.recaspect;
  // A field that is not a double reads as 0, which means no roll tolerance and a scale range of 1.
  auto field = [&](int id) {
    return scene->GetSafeType(A_TRACKER, tracker, id) == DT_DBL ? scene->GetDouble(A_TRACKER, tracker, id) : 0.0;
  };
  rotTol = field(TrkF::PlanarRotTolerance);
  scaleRange = 1 + field(TrkF::PlanarScaleTolerance);
  aspectTol = 0;
  // The prediction of the nominal centre carries the pose centre along.
  const double shift[2] = {pc[0] - nc[0], pc[1] - nc[1]};
  if (!SetupSearchRegion(f, shift, 1)) return false;
  pose->x = searchCentre[0];
  pose->y = searchCentre[1] / aspect;
  SetupGrid();
  // Candidate adds this step to the pose's y, which is in square units: 0.03 at aspect 1.5 becomes
  // 0.02.
  stepV /= aspect;
  return true;
}

// Each stage starts from the pose of the one before. A detail below 1 runs only the low-resolution
// fit, 1 runs both, and above 1 only the high-resolution fit. On false, *fom is not written.
bool PlanarRun::Track3D(int f, double* fom) {
  if (!PrepareReference(f)) return false;
  frame = f;
  PlanarPose pose;
  if (!SetupSearch3D(f, &pose) || !PrepareTarget(f)) return false;
  ZSampler* coarse = PlanarSampler(targetLow);
  if (!coarse) return false;
  DebugLog("Frame %d, key @ %d\n", f, refFrame);
  LogPose("Search@ctrpose", pose, aspect);
  {
    PlanarGridRecords records(*this, coarse->nchin, patternLow->wid, patternLow->hei);
    if (lighting == 1 ? !records.best[0].warp : !records.rows) {
      std::free(coarse);
      return false;
    }
    RunPlanar3DTask task(*this, coarse, patternLow, pose, &records);
    const int64_t n = GridPoints();
    DebugLog("Total3DQ %d\n", (int)n);
    // The middle candidate supplies the first bound; with a single point there is nothing to
    // prune.
    if (n > 1) task.Seed(n / 2);
    if (n > 1 && ThePool) ParallelPool::Run(ThePool, &task, 0, (int)n, 1);
    else task.Run(0, (int)n, 0);
    const PlanarGridBest& b = records.Best();
    DebugLog("bestfom %lg\n", b.score);
    // 1e10 is the starting score, so reaching this means that no candidate gave a usable one.
    if (!(b.score < 1e10)) {
      std::free(coarse);
      return false;
    }
    pose = b.pose;
    LogPose("Grid got", pose, aspect);
  }
  Planar3DVarMet met(this);
  if (detail <= 1) {
    met.evals = 0;
    const bool ok = met.Fit(coarse, patternLow, maskLowRect, &pose);
    if (!ok) {
      std::free(coarse);
      return false;
    }
    DebugLog("Low took %d iterations, %d retries, %d evals.\n", met.iteration, met.pass, met.evals);
    LogPose("Low varmet got", pose, aspect);
  }
  // Each earlier return since the sampler was made frees it itself; from here on it is no longer
  // needed.
  std::free(coarse);
  if (detail >= 1) {
    ZSampler* fine = PlanarSampler(target);
    met.evals = 0;
    const bool ok = fine && met.Fit(fine, patternHigh, maskHighRect, &pose);
    std::free(fine);
    if (!ok) return false;
    DebugLog("High took %d iterations, %d retries, %d evals.\n", met.iteration, met.pass, met.evals);
    LogPose("High varmet got", pose, aspect);
  }
  PoseCorners(pose, aspect, resultCorners);
  PlanarCornersCentre(resultCorners, 1, centre, resultPos);
  *fom = met.fval / (patternHigh ? patternHigh->white : 255.0);
  return true;
}

// A keyed search quad is returned as it stands; otherwise the result is the upright box that
// tracking would search at this frame. On 0, out is left unwritten.
int GetPlanarSearchCorners(QilI* scene, int t, int f, double out[8]) {
  if (scene->IsPlanarSearchKeyed(0, t, f)) {
    for (int c = 0; c < 4; ++c) {
      const Point p = scene->GetPlanarSearchKey(c, t, f);
      out[2 * c] = p.x, out[2 * c + 1] = p.y;
    }
    return 1;
  }
  PlanarRun run;
  if (!run.Init(scene, t)) return 0;
  PlanarPose pose;
  if (run.is3D) {
    // The search pose keeps the reference key's field of view and aspect.
    const int key = scene->FindPlanarKeyFrame(t, f);
    double uv[8];
    scene->GetPlanarCorners(t, key, nullptr, nullptr, uv);
    if (key < 0 || PlanarPoseFromCorners(uv, run.aspect, &run.refPose) == kPoseNone) return 0;
  }
  // The 3-D setup reads rscale and recaspect from refPose, so the block above has to fill it
  // first.
  if (!(run.is3D ? run.SetupSearch3D(f, &pose) : run.SetupSearch2D(f))) return 0;
  const double* b = run.targetBox;
  const double box[8] = {b[0], b[1], b[2], b[1], b[0], b[3], b[2], b[3]};
  for (int i = 0; i < 8; ++i) out[i] = box[i];
  return 1;
}
