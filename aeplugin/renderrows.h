// The per-row functions the host's iterate suites call, once per output row
// with x = 0 and the row's first output pixel; the reference constant is the
// frame's MapRenderContext. The row is walked in blocks of 64 pixels, each
// reading the map pixels of its own columns. Output pixels past the map's
// width, and rows past its height, are transparent black. A failing or empty
// pixel getter returns its error, or PF_Err_INTERNAL_STRUCT_DAMAGED, and
// leaves the row unwritten.
#pragma once

#include <cstdint>

#include "aeplugin/sdk/aeapi.h"

PF_Err PF_CALL RenderRow16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err PF_CALL RenderRowFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                              PF_PixelFloat* out);

// v rounded to the nearest integer, ties to even, clamped to the int32 range
// (the infinities included); NaN gives the lowest value. The host's sampler
// gets RoundToInt(x × 65536), its 16.16 fixed point.
int32_t RoundToInt(float v);
