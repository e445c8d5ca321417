// The tracker view's picture of a planar tracker's rectified pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/win32.h"

struct ZImage;

// The pattern (weight first, then one grey or three colour channels) as a
// bottom-up 24-bit picture, rows padded to 4 bytes: each component is the
// picture (value / white - brightness) / gain weighted by the weight, plus
// the checkerboard colour (8-pixel squares, `second` where the row's and
// the column's bit 3 agree, colours 0x00BBGGRR) by what the weight leaves.
// A gain of 0 or less (or not a number) counts as 1. Rows go over the
// worker pool; `vector` false takes the plain loops (the same bytes). A
// mask (the pattern's size and channel stride) multiplies the weight as
// each row is painted, leaving the pattern as it is.
void PlanarPatternToDib(const ZImage& pattern, double gain, double brightness, uint32_t first, uint32_t second,
                        std::vector<uint8_t>* dib, bool vector = true, const ZImage* mask = nullptr);

class QilI;
// The view's picture of planar tracker t at frame f in a w x h client: the
// rectified pattern (colour when `rgb`) under its in-plane masks, with the
// tracker's gain and brightness over the checkerboard of `first` and
// `second`; *wid and *hei get the pattern's size. False without a pattern.
bool PlanarViewPicture(QilI* scene, int t, int f, int w, int h, int rgb, uint32_t first, uint32_t second,
                       std::vector<uint8_t>* dib, int* wid, int* hei);
