// The tracker view's picture of a planar tracker's rectified pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

struct ZImage;

// The pattern (weight first, then one grey or three colour channels) as a
// bottom-up 24-bit picture, rows padded to 4 bytes: each component is the
// picture (value / white - brightness) / gain weighted by the weight, plus
// the checkerboard colour (8-pixel squares, `second` where the row's and
// the column's bit 3 agree, colours 0x00BBGGRR) by what the weight leaves.
// A gain of 0 or less (or not a number) counts as 1. Rows go over the
// worker pool; `vector` false takes the plain loops (the same bytes).
void PlanarPatternToDib(const ZImage& pattern, double gain, double brightness, uint32_t first, uint32_t second,
                        std::vector<uint8_t>* dib, bool vector = true);
