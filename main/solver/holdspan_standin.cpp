// Stand-in for the hold spans' averaging until the solve state's set-up
// builds it: a span averages nothing, so the layout carries none.
#include "solver/crank.h"

int HoldSpan::AveragePosition() { return 0; }
