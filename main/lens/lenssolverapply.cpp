/*
 * Rewrites the 2-D paths and keys of a solver's trackers over the shot's frame range.
 * ApplyLensToTrackers checks its inputs, snapshots the rows, clears the locks and runs
 * ApplyLensSolverTask over the list; the task turns a position into a ray with ImageToRay and
 * projects that ray into the output. The locks go back on only after the parallel run has
 * returned.
 */
#include "lens/lenssolverapply.h"

#include <cmath>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "lens/lenssolver.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTrackersPerQuantum = 4;

class ApplyLensSolverTask : public ParallelTask {
public:
  ApplyLensSolverTask(QmLensSolver& solver, const std::vector<int>& trackers, int start, int stop, int vr)
      : solver(solver), scene(solver.scene), trackers(trackers), start(start), stop(stop), vr(vr) {}

  void Run(int first, int count, int) override {
    // first and count index the trackers list, not the scene's rows; a tracker's frames are
    // handled by one call.
    for (int i = first; i < first + count; ++i) Tracker(trackers[static_cast<size_t>(i)]);
  }

private:
  // The new position of image point p; false when its ray points away from
  // a rectilinear output.
  bool Map(const double p[2], double out[2]) const {
    double v[3];
    if (!solver.ImageToRay(p, v)) return false;
    if (vr) {
      // The view direction is -z, so a ray straight ahead gives 0, 0. A ray along +x has longitude
      // pi / 2 and lands at out[0] = 0.5.
      const double lon = std::atan2(v[0], -v[2]);
      const double lat = std::atan2(v[1], std::sqrt(v[0] * v[0] + v[2] * v[2]));
      out[0] = lon / kPi;
      out[1] = -2.0 * lat / kPi;
      return true;
    }
    // Negated so that a NaN depth is refused too; it also keeps the divisions below from meeting
    // zero.
    if (!(v[2] < 0.0)) return false;
    out[0] = solver.outFocal * v[0] / -v[2];
    out[1] = -solver.outaspect * solver.outFocal * v[1] / -v[2];
    return true;
  }

  void Tracker(int t) {
    const bool keyed = scene->KeyCount(t) > 0;
    for (int f = start; f <= stop; ++f) {
      double p[2] = {0, 0}, merit = 0, np[2] = {0, 0};
      int flags = scene->GetPos2D(t, f, &p[0], &p[1], &merit, false);
      const bool valid = (flags & kTrkValid) != 0;
      if (valid) {
        // A failed map keeps the old position but replaces the flags with 1; np is filled because
        // the key below may copy it.
        if (!Map(p, np)) flags = 1, np[0] = p[0], np[1] = p[1];
        scene->SetPos2D(t, f, flags, np[0], np[1], false, merit);
      }
      if (!keyed) continue;
      const int k = scene->FindKey(t, f);
      if (k < 0) continue;
      double kp[2] = {0, 0};
      scene->GetKey(t, k, &kp[0], &kp[1], false);
      // A key lying exactly on the path takes the path's new position, even when the map failed,
      // so the two stay equal.
      if (valid && kp[0] == p[0] && kp[1] == p[1]) {
        scene->SetKey(t, f, np[0], np[1], false);
        continue;
      }
      // A key of its own goes through the same chain; one whose ray points
      // away from the output keeps its place.
      double nk[2];
      if (Map(kp, nk)) scene->SetKey(t, f, nk[0], nk[1], false);
    }
  }

  QmLensSolver& solver;
  QilI* scene;
  const std::vector<int>& trackers;
  int start, stop, vr;
};

}  // namespace

void ApplyLensToTrackers(QmLensSolver& s) {
  QilI* scene = s.scene;
  if (!scene || !s.lensModel || s.shot < 0 || s.shot >= scene->GetSafeCount(A_SHOT)) return;
  std::vector<int> trackers;
  s.GetTrackers(&trackers);
  if (trackers.empty()) return;
  Scene* db = scene;
  const int start = db->GetInt(A_SHOT, s.shot, ShotF::Start), stop = db->GetInt(A_SHOT, s.shot, ShotF::Stop);
  const int vr = db->GetSafeType(A_SHOT, s.shot, ShotF::VrMode) == DT_INT ? db->GetInt(A_SHOT, s.shot, ShotF::VrMode) & 1 : 0;
  // One snapshot of each whole row is the undo of everything below.
  if (db->mondoDepth == 0)
    for (int t : trackers) db->PutNode(db->GetNode(A_TRACKER, t)->Clone(), A_TRACKER, t);
  // The clones above were taken before the locks are cleared, so the snapshot holds the rows still
  // locked.
  db->mondoDepth++;
  std::vector<int> locked;
  for (int t : trackers) {
    if (!scene->IsDone(t)) continue;
    locked.push_back(t);
    db->SetInt(0, A_TRACKER, t, TrkF::IsDone);
  }
  ApplyLensSolverTask task(s, trackers, start, stop, vr);
  ParallelPool::Run(ThePool && ThePool->threads > 0 ? ThePool : nullptr, &task, 0, static_cast<int>(trackers.size()),
                    kTrackersPerQuantum);
  // Only the rows that were locked before are locked again.
  for (int t : locked) db->SetInt(1, A_TRACKER, t, TrkF::IsDone);
  db->mondoDepth--;
}
