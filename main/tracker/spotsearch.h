// The tracker's spot search: finds the darkest (or, with polarity -1, the
// brightest) round spot of the pattern's size in a search window. The
// window weights are a cosine bump of the pattern's width and height:
//   weight(x, y) = round(65535 cos(r pi / 2)) for r <= 1, else 0, with
//   r = sqrt(((2x + 2) / (w + 1) - 1)^2 + ((2y + 2) / (h + 1) - 1)^2),
// and the normaliser N = (sum of the weights) x 65535 / 65536. For every
// placement of the window inside the search image the sum of grey x weight
// (grey = (R + 2G + B) / 4, the high 16 bits of each product) is taken; the
// smallest wins, the first in row order on ties.
#pragma once

#include <cstdint>
#include <vector>

#include "image/region16.h"
#include "core/base/win32.h"

// The window weights of the last pattern size, kept between searches.
struct SpotWindowCache {
  int w = -1, h = -1;
  std::vector<uint16_t> weights;  // w x h, row by row
  double normaliser = 0;
};

// Fills the cache for a pattern size (nothing when it already holds it).
void BuildSpotWindow(SpotWindowCache* cache, int w, int h);

// 0 when the pattern is larger than the search window in either direction;
// 1 with a sub-pixel position (the winner lies inside the border, refined by
// the vertex of a parabola through its neighbours' sums in each direction);
// 2 with a whole-pixel position on the border. The position is that of the
// window's top-left pixel in the search region's coordinates; the level is
// |winning sum| / N. The tracker context is not read.
int SearchSpot(void* trackerContext, const ImageRegion16* search, const RECT& pattern,
               double position[2], double* level, SpotWindowCache* cache, int polarity);

// The spot metric of Black spot (polarity +1) and White spot (polarity -1)
// trackers in the fine stage: the window weights above over a pw x ph
// window, every offset 0 <= dx < search width - pw, 0 <= dy < search
// height - ph (the last column and row are not tried); with polarity -1
// every score is negated. The smallest wins (first in row order on ties),
// refined like the pattern search; merit = |best| / N. Code 0 when no
// offset exists.
struct SADMatch;
SADMatch MatchSpot(const ImageRegion16& search, int pw, int ph, SpotWindowCache* cache,
                   int polarity);
