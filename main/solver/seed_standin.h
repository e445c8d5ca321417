// Stand-ins for the estimation and alignment steps of seeding that are not
// built yet. Each fails (returns 0) with a debug line, except pre-alignment,
// which succeeds for an object without coordinate constraints (there is
// nothing to align it to) and fails otherwise. Seeding calls them only
// through these functions, so each goes when its own code lands.
#pragma once

struct Crank;

// A tripod camera's rotations and far points.
int SeedEstimateTripod(Crank* crank, int objRow);
// Pre-alignment to the coordinate constraints: kind 0 normal, 1 tripod,
// 2 seed points; 0 on failure.
int SeedPreAlign(Crank* crank, int objRow, int kind);
