// Stand-ins for the solver driver: see the header.
#include "solver/solver_standin.h"

#include "ui/ui_standin.h"

void RunSolveDialog(QilI*, WPARAM, LPARAM) {}
