#include "solver/crank.h"

Crank::~Crank() { FreeWork(); }
void Crank::Setup(Phase* p, int* stop) {
  phase = p;
  abortFlag = stop;
}
