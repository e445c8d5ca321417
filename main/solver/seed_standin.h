// Stand-in for the pre-alignment step of seeding until the coordinate
// system's alignment is built: it succeeds for an object without coordinate
// constraints (there is nothing to align it to) and fails otherwise, saying
// so in the solver output. Seeding calls it only through this function.
#pragma once

struct Crank;

// Pre-alignment to the coordinate constraints: kind 0 normal, 1 tripod,
// 2 seed points; 0 on failure.
int SeedPreAlign(Crank* crank, int objRow, int kind);
