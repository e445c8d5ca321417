// Stand-ins for the neural matcher: see the header.
#include "tracker/neural_standin.h"

int MatchNeural(const MatchRequest&, const LIRegion*, double*, double*) { return 0; }
int RefineNeural(int, int, double*, double*, double) { return 0; }

std::vector<std::string> OfferedNeuralModels() { return {}; }
