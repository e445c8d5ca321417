// Stand-ins for the solver driver until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

// The solver dialog, as the command listener asks for it; not built yet.
void RunSolveDialog(QilI* scene, WPARAM first, LPARAM second);
