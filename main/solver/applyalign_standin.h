// Applying an alignment to one object of the Crank, until the alignment
// tools provide it: every solved tracker and every valid frame moves by the
// similarity x' = ratio·R·x + T (a far tracker only turns and stays at the
// world size; a tripod's camera positions only scale), rotations turn with
// R, and hard-locked coordinates go back to their lock targets. The shot's
// anamorphic-distance values are not scaled yet. Returns 1.
#pragma once

struct CrankObject;
struct CrankXform;

int ApplyAlign(CrankObject* o, const CrankXform& x, double ratio);
