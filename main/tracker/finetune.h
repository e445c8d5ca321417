// The fine-tune run: a set of supervised trackers gets one common size,
// aspect and search region from the scene settings, then is either
// re-tracked over the whole shot with keys thinned to a regular spacing
// (spacing above 1) or has its existing keys refined to sub-pixel accuracy
// (spacing 1 or less). Every tuned tracker ends done.
//
// Runs on the fine-tune panel's worker thread inside the panel's undo
// hold, which the panel cancels when the user cancelled the run.
#pragma once

#include <atomic>

#include "core/parallel.h"
#include "core/base/tab.h"

class QilI;

// selectedOnly: the active object's selected trackers over the active shot,
// else every tracker of `object` over its shot. resetLinks clears the links
// to detected features. progress (may be null) gets the percentage after
// each frame; a non-zero *cancel (may be null) ends the frame loop, after
// which the closing steps still run. A shot of one frame reports 100 %.
// Both may be read and written by another thread while the run goes on.
// The key spacing is taken clamped to 1 .. 1000, as the panel shows it.
int FineTuneTrackers(QilI* scene, int object, int selectedOnly, int resetLinks, std::atomic<double>* progress,
                     const std::atomic<int>* cancel);

// The key spacing a run uses for the scene setting `spacing`.
int FineTuneKeySpacing(int spacing);

// Refines the keyed frames of trackers first .. first + count - 1 at the
// task's frame, writing under the tracker write lock.
class RefineTrackerTask : public ParallelTask {
 public:
  RefineTrackerTask(QilI* scene, int frame, const Tab<int>* trackers, double refine)
      : scene(scene), frame(frame), trackers(trackers), refine(refine) {}
  void Run(int first, int count, int threadIndex) override;

  QilI* scene;
  int frame;
  const Tab<int>* trackers;  // borrowed
  double refine;             // the search radius of the refinement, image pixels
};

// The keys of t between `start` and `stop` thinned so that no run of
// consecutive keys keeps more than its ends within `spacing` frames; the
// thinned frames keep their tracked positions without the key bit.
void ThinKeys(QilI* scene, int t, int start, int stop, int spacing);
