// The neighbour test of the peak search over one row: the columns in
// [lo, hi] whose sample beats its upper and left neighbours and is not below
// its right and lower ones (the full peak test follows for each). The AVX
// form needs the processor's AVX, which the program requires.
#pragma once

#include <cstdint>

int NNRowCandidatesPlain(const float* up, const float* row, const float* down, int lo, int hi, int32_t* out);
int NNRowCandidatesAvx(const float* up, const float* row, const float* down, int lo, int hi, int32_t* out);
