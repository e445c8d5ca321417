// The luma/chroma blur's fused multiply-add passes, compiled alone for the
// instructions. Both use the kernel's symmetry: the two taps i either side
// are added first and multiplied once, half the products of a plain pass.
#pragma once

// Row pass over one plane row of w floats with the 2r + 1 symmetric taps
// kh, the edge values repeated, into out (not in).
void LumaChromaRowFma(const float* in, int w, const float* kh, int r, float* out);
// Vertical pass of two neighbouring rows: out0 from rows[0 .. taps - 1],
// out1 from rows[1 .. taps], taps odd and symmetric, n floats; each row is
// loaded once for both.
void LumaChromaColumnPairFma(const float* const* rows, int taps, const float* kv, int n, float* out0, float* out1);
