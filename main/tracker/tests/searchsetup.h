// What the tracker search needs once per process, for the tests that track
// or refine trackers: the preferences, the processor's features and the
// up-sampling kernels of every filter.
#pragma once

#include "core/cpufeatures.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "tracker/upsample.h"

inline void SetUpTrackerSearch() {
  if (!TheWFPrefs) WFPStore::Create();
  DetectProcessorFeatures();
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                        Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
}
