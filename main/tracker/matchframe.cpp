/*
 * Locates a tracked feature in one frame in two passes: a coarse search that settles the position,
 * then, for the kinds and factors that call for it, a fine search over the hi-res image starting
 * from that result. Positions pass between the stages in normalised coordinates, so the same
 * request serves both image sizes. Fetched patterns stay in the cache's slots and the spot metrics
 * share one window cache, so later calls can reuse them until the cache is released. A code of 0
 * means failure at each stage and leaves the caller's position and merit unwritten.
 */
#include "tracker/matchframe.h"

#include <cmath>

#include "tracker/finestage.h"
#include "tracker/limatch.h"
#include "tracker/neuralhook.h"
#include "tracker/symsearch.h"

namespace {

// Maps pixel centres symmetrically about 0: with size 4, pixel 0 gives -0.75 and pixel 3 gives
// 0.75.
double ToNormalised(double p, int size) { return 2 * (p + 0.5) / size - 1; }

bool SameRect(const ImageRegion16* r, const RECT& rect) {
  return r && r->x0 == rect.left && r->y0 == rect.top && r->x1 == rect.right &&
         r->y1 == rect.bottom;
}

// Carries the images through the coarse search's untyped context pointer, so the object has to
// outlive the search it is handed to.
struct SourceOf8 {
  const TrackImages* images;
  static bool Fetch(void* context, int frame, const RECT& rect, ImageRegion8* out) {
    return GetRegion8(*static_cast<SourceOf8*>(context)->images, frame, rect, out);
  }
};

CoarseRequest CoarseOf(const MatchRequest& r) {
  CoarseRequest c;
  c.frame = r.frame;
  c.refFrame = r.refFrame;
  c.width = r.width;
  c.height = r.height;
  for (int i = 0; i < 2; ++i) {
    c.predicted[i] = r.predicted[i];
    c.reference[i] = r.reference[i];
    c.patternHalf[i] = r.patternHalf[i];
    c.searchHalf[i] = r.searchHalf[i];
  }
  c.channel = r.channel;
  return c;
}

// The fine geometry: the coarse stage's rules in the hi-res image, with the
// spot kinds looking at 0.6 of the pattern.
bool PlanFine(const MatchRequest& r, CoarseGeometry* g, int* hw, int* hh) {
  // Only the image size and the pattern's share of it change here; the positions are normalised
  // and hold at either size.
  CoarseRequest c = CoarseOf(r);
  c.width = HiResSize(r.width, r.factor);
  c.height = HiResSize(r.height, r.factor);
  double scale = FinePatternScale(r.kind);
  c.patternHalf[0] *= scale;
  c.patternHalf[1] *= scale;
  if (!PlanCoarseSearch(c, g)) return false;
  *hw = (g->pattern.right - g->pattern.left - 1) / 2;
  *hh = (g->pattern.bottom - g->pattern.top - 1) / 2;
  return true;
}

// The slot's fine pattern, fetched again when frame, channel or rectangle
// changed; the slot remembers the new frame and channel even on failure.
const ImageRegion16* FinePattern(const MatchRequest& r, const TrackImages& images, PatternSlot* slot,
                                 const RECT& rect) {
  if (slot->fine && slot->fineFrame == r.refFrame && slot->fineChannel == r.channel &&
      SameRect(slot->fine, rect))
    return slot->fine;
  // After a failed fetch the slot's region is null, so the next call fetches again although frame
  // and channel match.
  slot->fineFrame = r.refFrame;
  slot->fineChannel = r.channel;
  // The old region goes in for reuse and the result replaces it; pointers to the old one must not
  // be used after this.
  slot->fine = GetTrackerImage(images, r.refFrame, rect, r.factor, r.filter, r.width, r.height,
                               slot->fine);
  // Cleared first, so a failed fetch can't leave the previous pattern's packed form behind.
  slot->finePacked = PackedPattern16();
  if (slot->fine) PackPattern16(*ExtractChannel16(slot->fine, r.channel), &slot->finePacked);
  return slot->fine;
}

// The metric of the kind over a search image.
SADMatch FineMetric(int kind, const ImageRegion16& area, const ImageRegion16* pattern,
                    const PackedPattern16* packed, int pw, int ph, SpotWindowCache* spot,
                    const Preference& prefer) {
  // Only the pattern kind dereferences `pattern`; the other kinds work from the window size alone,
  // which lets RefineAt pass null.
  switch (kind) {
    case kKindPattern: return MatchSAD16(area, *pattern, packed, prefer);
    case kKindBlackSpot: return MatchSpot(area, pw, ph, spot, +1);
    case kKindWhiteSpot: return MatchSpot(area, pw, ph, spot, -1);
    case kKindSymmetric: return ComputeSADTable(area, pw, ph);
    default: return {};
  }
}

}  // namespace

void ReleaseTrackFrameInfo(TrackFrameInfo* info) {
  ReleaseImageRegion16(info->searchImage);
  info->searchImage = nullptr;
}

// The slots own their fine regions and lighting-invariant data, while the spot cache is common to
// all slots and is reset once.
void ReleasePatternCache(PatternCache* cache) {
  for (PatternSlot& s : cache->slots) {
    s.coarse = CoarsePatternSlot();
    ReleaseImageRegion16(s.fine);
    s.fine = nullptr;
    s.finePacked = PackedPattern16();
    s.fineFrame = s.fineChannel = -1;
    ReleaseLIPatterns(&s);
    FreeLIRegion(s.keyHop.areaLI);
    s.keyHop = KeyHopCache();
  }
  cache->spot = SpotWindowCache();
}

// The range test relies on the pattern, spot and symmetric kinds having consecutive values.
int MatchFine(const MatchRequest& r, const TrackImages& images, PatternCache* cache,
              double position[2], double* merit) {
  if (r.kind < kKindPattern || r.kind > kKindSymmetric) return 0;
  CoarseGeometry g;
  int hw, hh;
  if (!PlanFine(r, &g, &hw, &hh)) return 0;
  // The window is always odd: a pattern rectangle from 10 to 25 gives hw 7 and pw 15, one from 10
  // to 24 gives hw 6 and pw 13.
  const int pw = 2 * hw + 1, ph = 2 * hh + 1;
  // The mask keeps the index in 0 to 3, so slot 5 shares the cached pattern of slot 1.
  PatternSlot& slot = cache->slots[r.slot & 3];
  const ImageRegion16* pattern = FinePattern(r, images, &slot, g.pattern);
  if (!pattern) return 0;

  ImageRegion16* reuse = r.info ? r.info->searchImage : nullptr;
  // Ownership leaves the info before the fetch, so a failure leaves null there and not a region
  // already given away.
  if (r.info) r.info->searchImage = nullptr;
  ImageRegion16* area =
      GetTrackerImage(images, r.frame, g.search, r.factor, r.filter, r.width, r.height, reuse);
  if (!area) return 0;
  ExtractChannel16(area, r.channel);
  CoarseRequest c = CoarseOf(r);
  c.width = HiResSize(r.width, r.factor);
  c.height = HiResSize(r.height, r.factor);
  SADMatch m = FineMetric(r.kind, *area, pattern, &slot.finePacked, pw, ph, &cache->spot,
                          FinePreference(c, g));
  // Done before the match code is tested, so the region is kept or released even when nothing
  // matched.
  if (r.info)
    r.info->searchImage = area;
  else
    ReleaseImageRegion16(area);
  if (m.code == 0) return 0;

  // The spot and symmetry metrics place the window on the feature: its
  // centre is the position. A pattern keeps the reference point's place.
  double ox = r.kind == kKindPattern ? g.refX - g.pattern.left : hw;
  double oy = r.kind == kKindPattern ? g.refY - g.pattern.top : hh;
  // With search.left 100, hw 7 and dx 3 a spot lies at pixel 110; in a hi-res width of 400 that is
  // 2 * 110.5 / 400 - 1 = -0.4475.
  position[0] = ToNormalised(g.search.left + ox + m.dx, HiResSize(r.width, r.factor));
  position[1] = ToNormalised(g.search.top + oy + m.dy, HiResSize(r.height, r.factor));
  *merit = m.merit;
  return m.code;
}

int MatchFrame(const MatchRequest& r, const TrackImages& images, PatternCache* cache,
               double position[2], double* merit) {
  PatternSlot& slot = cache->slots[r.slot & 3];
  double pos[2], m = 0;
  // Declared out here because the fine stage below reads what the lighting-invariant coarse search
  // left in it.
  LISearchArea kept;
  int code;
  if (r.lightingInvariant) {
    code = MatchLICoarse(r, images, &slot, pos, &m, &kept);
  } else {
    SourceOf8 of8{&images};
    code = CoarseSearch({&of8, SourceOf8::Fetch}, CoarseOf(r), &slot.coarse, pos, &m);
  }
  if (code == 0) return 0;

  if (NeedsFineStage(r.kind, r.factor)) {
    // `p` is the prediction on entry and the refined position on return. The request is copied, so
    // `r` keeps its own window, but the copy shares `info`, and repeated fine searches reuse one
    // search region.
    FineSearchFn fine = [&](const double half[2], double p[2], double* fm) {
      MatchRequest f = r;
      f.predicted[0] = p[0];
      f.predicted[1] = p[1];
      f.searchHalf[0] = half[0];
      f.searchHalf[1] = half[1];
      if (r.kind == kKindNeural) return MatchNeural(f, kept.region, p, fm);
      // Lighting invariance has its own fine search for patterns only; spots and symmetric
      // features go to MatchFine even when the flag is set.
      if (r.kind == kKindPattern && r.lightingInvariant)
        return MatchLIFine(f, images, &slot, kept, p, fm);
      return MatchFine(f, images, cache, p, fm);
    };
    // Refines `pos` and `m` in place, and its code replaces the coarse one; if it fails, the
    // coarse result is dropped too.
    code = RunFineStage(fine, r.factor, r.width, r.height, pos, &m);
    if (code == 0) return 0;
  }
  position[0] = pos[0];
  position[1] = pos[1];
  *merit = m;
  return code;
}

// Runs the fine metric alone about `position`, which is the prediction on entry and is overwritten
// only on success.
int RefineAt(const TrackImages& images, int kind, int channel, int factor, int filter, int width,
             int height, int frame, const double patternHalf[2], const double searchHalf[2],
             PatternCache* cache, double position[2], double* merit) {
  // These kinds need no reference pattern, so no slot is touched; of the cache only the spot
  // windows are used.
  if (kind != kKindBlackSpot && kind != kKindWhiteSpot && kind != kKindSymmetric) return 0;
  MatchRequest r;
  r.kind = kind;
  r.channel = channel;
  r.factor = factor;
  r.filter = filter;
  r.width = width;
  r.height = height;
  r.frame = frame;
  // The window only lends its size: place it about the image centre.
  r.reference[0] = r.reference[1] = 0;
  r.predicted[0] = position[0];
  r.predicted[1] = position[1];
  for (int i = 0; i < 2; ++i) {
    r.patternHalf[i] = patternHalf[i];
    r.searchHalf[i] = searchHalf[i];
  }
  CoarseGeometry g;
  int hw, hh;
  if (!PlanFine(r, &g, &hw, &hh)) return 0;
  const int pw = 2 * hw + 1, ph = 2 * hh + 1;
  ImageRegion16* area =
      GetTrackerImage(images, frame, g.search, factor, filter, width, height, nullptr);
  if (!area) return 0;
  ExtractChannel16(area, channel);
  SADMatch m = FineMetric(kind, *area, nullptr, nullptr, pw, ph, &cache->spot, Preference{});
  // No info keeps this region, so it is released here, ahead of the test that may return.
  ReleaseImageRegion16(area);
  if (m.code == 0) return 0;
  position[0] = ToNormalised(g.search.left + (g.refX - g.pattern.left) + m.dx,
                             HiResSize(width, factor));
  position[1] = ToNormalised(g.search.top + (g.refY - g.pattern.top) + m.dy,
                             HiResSize(height, factor));
  *merit = m.merit;
  return m.code;
}
