// The point-symmetry metric of Symmetric spot trackers: the window place
// inside a search region whose content looks most alike turned by 180
// degrees about its centre (a round dot, a cross, a checkerboard corner).
#pragma once

#include "image/region16.h"
#include "tracker/patsearch.h"

// For every offset 0 <= dx < width - pw, 0 <= dy < height - ph the score is
// the sum, over the window's top (ph + 1) / 2 rows and all pw columns, of
// the red, green and blue differences between each pixel and its point
// mirror (dx + pw - 1 - l, dy + ph - 1 - k); the fourth sample is never
// read. Smallest wins, first on ties, refined like the pattern search;
// merit = best / (ph pw 196605). The offset is the window's top-left pixel.
SADMatch ComputeSADTable(const ImageRegion16& search, int pw, int ph);
