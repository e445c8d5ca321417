// The entry points of the neural matcher: see the header.
#include "tracker/neuralhook.h"

namespace {
// Zero-initialised with null pointers, so calls made before installation take the fallbacks below.
NeuralHooks installed;
}

void InstallNeuralHooks(const NeuralHooks& hooks) { installed = hooks; }

int MatchNeural(const MatchRequest& request, const LIRegion* region, double position[2], double* merit) {
  // With no hook, `position` and `merit` stay untouched.
  return installed.match ? installed.match(request, region, position, merit) : 0;
}

int RefineNeural(int tracker, int frame, double position[2], double* merit, double radius) {
  return installed.refine ? installed.refine(tracker, frame, position, merit, radius) : 0;
}

std::vector<std::string> OfferedNeuralModels() { return installed.offered ? installed.offered() : std::vector<std::string>(); }

std::vector<std::string> OfferedNeuralModelNames() {
  // Without display names, the stored folders serve as names, so both lists still match entry for
  // entry.
  return installed.offeredNames ? installed.offeredNames() : OfferedNeuralModels();
}
