/*
 * Out-of-line form of the inline appendRun, so both merge alike.
 */
#include "ml/nerova/rasterruns.h"

void push_or_merge_run(std::vector<pixelRun>& runs, const pixelRun& run) {
  ML::Raster::appendRun(runs, run);
}
