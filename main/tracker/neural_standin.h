// Stand-ins for the neural matcher of Neural Net trackers until the
// networks land: both answer 0, so such a tracker is lost at every frame
// it is searched in, and a refine leaves its position as it was; no model
// is offered in "Neural Net Settings".
#pragma once

#include <string>
#include <vector>

struct MatchRequest;
struct LIRegion;

int MatchNeural(const MatchRequest& request, const LIRegion* lightingInvariantArea,
                double position[2], double* merit);
int RefineNeural(int tracker, int frame, double position[2], double* merit, double radius);

// The models the Neural Net Settings dialog offers besides "(no neural net)".
std::vector<std::string> OfferedNeuralModels();
