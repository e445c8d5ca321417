// Stand-in for the solver core's work blocks until the core is built: a
// Crank has none to prepare or free.
#include "solver/crank.h"

void Crank::PrepareWork() {}
void Crank::FreeWork() {}
