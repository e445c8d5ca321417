// Stand-in for the incremental growth of a solution until it is built: a
// stage is optimised by one bundle-adjustment pass over what seeding made.
// That is honest for Refine, where the existing solution seeds every frame
// and tracker; a stage seeded on a few frames only keeps the rest unsolved.
#pragma once

struct Crank;

// 1 when the pass ended normally; 0 when the solve must stop (the stop flag
// is raised).
int GrowAndOptimize(Crank* crank);
// The world size of the object from the extent of its tracker positions:
// nothing changes yet (as with keepWorldSize).
void UpdateWorldSize(Crank* crank, int objRow);
