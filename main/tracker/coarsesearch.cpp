#include "tracker/coarsesearch.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int Rint(double x) { return static_cast<int>(std::nearbyint(x)); }

double ToPixel(double n, int size) { return size * (1 + n) / 2 - 0.5; }
double ToNormalised(double p, int size) { return 2 * (p + 0.5) / size - 1; }

bool SamePattern(const CoarsePatternSlot& slot, const CoarseRequest& r, const RECT& rect) {
  const ImageRegion8& p = slot.pattern;
  return slot.valid && slot.refFrame == r.refFrame && slot.channel == r.channel &&
         p.x0 == rect.left && p.y0 == rect.top && p.x1 == rect.right && p.y1 == rect.bottom;
}

// The slot's pattern, fetched when the slot does not hold this one.
const ImageRegion8* SlotPattern(const Region8Source& source, const CoarseRequest& r,
                                const RECT& rect, CoarsePatternSlot* slot) {
  if (SamePattern(*slot, r, rect)) return &slot->pattern;
  slot->refFrame = r.refFrame;
  slot->channel = r.channel;
  slot->valid = source.fetch(source.context, r.refFrame, rect, &slot->pattern);
  if (!slot->valid) return nullptr;
  ExtractChannel8(&slot->pattern, r.channel);
  return &slot->pattern;
}

}  // namespace

bool PlanCoarseSearch(const CoarseRequest& r, CoarseGeometry* g) {
  int W = r.width, H = r.height;
  double px = ToPixel(r.predicted[0], W), py = ToPixel(r.predicted[1], H);
  double hwf = 0.5 * r.patternHalf[0] * W, hhf = 0.5 * r.patternHalf[1] * H;
  int pw = CoarsePatternSpan(r.patternHalf[0], W), ph = CoarsePatternSpan(r.patternHalf[1], H);
  int hw = pw / 2, hh = ph / 2;
  double sx = 0.5 * r.searchHalf[0] * W, sy = 0.5 * r.searchHalf[1] * H;

  int x0 = std::max(0, Rint(px - hw - sx)), x1 = std::min(W - 1, Rint(px + hw + sx));
  int y0 = std::max(0, Rint(py - hh - sy)), y1 = std::min(H - 1, Rint(py + hh + sy));
  if (x1 - x0 < pw || y1 - y0 < ph) return false;

  double rx = ToPixel(r.reference[0], W), ry = ToPixel(r.reference[1], H);
  // The unrounded half-size keeps the reference point's fractional place.
  int left = Rint(rx - hwf), top = Rint(ry - hhf);
  int right = left + pw, bottom = top + ph;
  if (left < 0 || right >= W || top < 0 || bottom >= H) return false;

  g->search = {x0, y0, x1, y1};
  g->pattern = {left, top, right, bottom};
  g->refX = rx;
  g->refY = ry;
  return true;
}

namespace {

// The table's candidate the prediction falls on: candidate (dx, dy) finds
// the feature at search + (reference - pattern) + d.
Preference PreferPrediction(const CoarseRequest& r, const CoarseGeometry& g) {
  Preference p;
  p.on = true;
  p.at[0] = ToPixel(r.predicted[0], r.width) - g.search.left - (g.refX - g.pattern.left);
  p.at[1] = ToPixel(r.predicted[1], r.height) - g.search.top - (g.refY - g.pattern.top);
  return p;
}

double PatternPixels(const CoarseGeometry& g) {
  return double(g.pattern.right - g.pattern.left) * (g.pattern.bottom - g.pattern.top);
}

}  // namespace

Preference CoarsePreference(const CoarseRequest& r, const CoarseGeometry& g, bool squared) {
  Preference p = PreferPrediction(r, g);
  // (Settling only equal fits of squared residuals, the lighting-invariant
  // form slid along the building benchmark's window frames, its found
  // places feeding a prediction that swung further each frame.)
  const double share = AlikeShare(PatternPixels(g) / kPixelsPerIndependent);
  p.alike = squared ? SquaredAlike(share) : share;
  return p;
}

Preference FinePreference(const CoarseRequest& r, const CoarseGeometry& g) {
  Preference p = PreferPrediction(r, g);
  p.hopPx = 0;
  p.nearPx = 64;  // past every fine table
  return p;
}

int CoarseSearch(const Region8Source& source, const CoarseRequest& r, CoarsePatternSlot* slot,
                 double position[2], double* merit) {
  CoarseGeometry g;
  if (!PlanCoarseSearch(r, &g)) return 0;
  CoarsePatternSlot local;
  const ImageRegion8* pattern = SlotPattern(source, r, g.pattern, slot ? slot : &local);
  if (!pattern) return 0;
  ImageRegion8 area;
  if (!source.fetch(source.context, r.frame, g.search, &area)) return 0;
  ExtractChannel8(&area, r.channel);

  SADMatch m = MatchSAD8(area, *pattern, CoarsePreference(r, g, false));
  if (m.code == 0) return 0;
  double x = g.search.left + (g.refX - g.pattern.left) + m.dx;
  double y = g.search.top + (g.refY - g.pattern.top) + m.dy;
  position[0] = ToNormalised(x, r.width);
  position[1] = ToNormalised(y, r.height);
  *merit = m.merit;
  return m.code;
}
