// The start-up registration of the Solver panel's tables for the
// translation of the user interface: the tooltip tables of the Solver panel
// and its lock-controls and path-filter windows, and the Advanced Solver
// Settings rows. The windows themselves use their tables directly.
#pragma once

// Call once at start-up, before any window is created and before the
// translations are gathered; a second call adds nothing. Afterwards the
// tooltip registry begins "softlock", "filter", "solvepan".
void RegisterSolverPanelTables();
