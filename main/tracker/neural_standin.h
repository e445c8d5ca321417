// Stand-ins for the neural matcher of Neural Net trackers until the
// networks land: both answer 0, so such a tracker is lost at every frame
// it is searched in, and a refine leaves its position as it was.
#pragma once

struct MatchRequest;
struct LIRegion;

int MatchNeural(const MatchRequest& request, const LIRegion* lightingInvariantArea,
                double position[2], double* merit);
int RefineNeural(int tracker, int frame, double position[2], double* merit, double radius);
