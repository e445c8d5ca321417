// Stand-in for the lens models' test of a lens record until the lens
// solver's share of the lens subsystem is built: whether the record moves
// any point.
#pragma once

struct LensParams;

// Type 1: any non-zero radial coefficient or lens centre, or an
// eccentricity term or squash slope other than 1. Types 2 to 12: any
// parameter below the type's count away from its neutral value. Other
// types do not distort.
bool IsDistorting(const LensParams& lens);
