/*
 * Finds the spots of one size on a smoothed frame and merges the strongest into the frame's blip
 * list. Existing blips are read into the candidate table, the scan appends new ones behind them
 * and counts each in a histogram, and the last step turns that histogram into a threshold and
 * writes the list. The index `existing` divides old from new throughout, so the reading must come
 * before the scan. The smoothed rows live in a small rolling band kept in the caller's cache.
 */
#include "tracker/blippass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/blipextrema.h"
#include "tracker/blipmax.h"

namespace {

// Since 257 >> 6 is 4, histogram buckets 0 to 3 get no candidate, and the lowest threshold, 256,
// drops none.
constexpr int kMinContrast = 257;

constexpr int kBandRows = 32;

struct Neighbours {
  int ul, u, ur, l, r, dl, d, dr;
};

Neighbours Around(const uint16_t* above, const uint16_t* row, const uint16_t* below, int x) {
  const uint16_t* a = above + x;
  const uint16_t* m = row + x;
  const uint16_t* b = below + x;
  return {a[-1], a[0], a[1], m[-1], m[1], b[-1], b[0], b[1]};
}

// The smoothed frame as the scan reads it: a band of kBandRows rows, one
// row apart, filled as the scan moves down. The scan of a row reads two
// rows either side (the shape test's 5 x 5), so when the band is full its
// last four rows move to its top. The smoothed rows stay in cache between
// their filtering and their scan instead of a whole frame going through
// memory twice.
class SmoothedBand {
public:
  // The band starts at row top (>= 0).
  SmoothedBand(BlipFilterRows* rows, BlipImage* band, int top) : rows(rows), band(band), top(top), last(top - 1) {}
  // Rows through y are filtered; rows y - 4 to y are held.
  void Through(int y) {
    // With top 0 and rows 0 to 31 held, asking for row 32 moves rows 28 to 31 to the band's start,
    // makes top 28 and filters row 32 into slot 4.
    for (; last < y; ++last) {
      if (last + 1 - top == kBandRows) {
        std::memmove(band->Row(0), band->Row(kBandRows - 4), static_cast<size_t>(4) * band->rowLen * sizeof(uint16_t));
        top += kBandRows - 4;
      }
      rows->Row(last + 1, band->Row(last + 1 - top));
    }
  }
  const uint16_t* Row(int y) const { return band->Row(y - top); }
  int RowLen() const { return band->rowLen; }

private:
  BlipFilterRows* rows;
  BlipImage* band;
  // Frame rows: `top` sits in band slot 0, `last` is the newest filtered one. Starting at top - 1
  // makes the first call filter row top itself.
  int top, last;
};

double SubPixel(int before, int centre, int after) {
  const int den = (before - centre) + (after - centre);
  return den == 0 ? 0.0 : 0.5 * (before - after) / den;
}

int FilterDepth(Scene* db, int shot) {
  const int store = db->GetInt(A_SHOT, shot, ShotF::StoreFormat);
  return store < 0 ? db->GetInt(A_SHOT, shot, ShotF::ProcessFormat) : store;
}

}  // namespace

void FreeBlipThreadBuffers(BlipThreadBuffers* buffers) {
  FreeBlipImage(buffers->frame);
  buffers->frame = nullptr;
  FreeBlipFilterCache(&buffers->big);
  FreeBlipFilterCache(&buffers->small);
  FreeBlipGridStorage(&buffers->grid);
  buffers->candidates.Clear();
}

// Whole buckets are kept, so more than the target may stay: with 40 in bucket 383, 70 in 382 and a
// target of 100, the result is 64 * 382 = 24448 and 110 pass.
int BlipThreshold(const int32_t* histogram, int64_t target) {
  int64_t sum = 0;
  for (int k = kBlipBuckets - 1; k >= 4; --k) {
    sum += histogram[k];
    if (sum >= target) return 64 * k;
  }
  return 256;
}

void BlipPassSizes(Scene* db, int shot, const BlipPassSpec& spec, int* sx, int* sy) {
  double aspect = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  // Written as a negation so that a NaN aspect also becomes 1.
  if (!(aspect > 0)) aspect = 1;
  *sx = spec.size | 1;
  *sy = static_cast<int>(std::rint((spec.size | 1) / aspect)) | 1;
  if (*sx < 4) *sx = 3;
  if (*sy < 4) *sy = 3;
}

bool BlipPassFits(Scene* db, int shot, const BlipImage* image, const BlipPassSpec& spec, BlipFilterCache* cache) {
  int sx, sy;
  BlipPassSizes(db, shot, spec, &sx, &sy);
  BlipFilterRows filter;
  return filter.Begin(image, sx, sy, FilterDepth(db, shot), cache);
}

// The ring reaches sy - 1 rows up and down. For h = 1080 and sy = 7 the range is [6, 1074): row
// 1073 reaches 1079, the last. A frame too low for the ring gives an empty range.
void BlipScanRows(Scene* db, int shot, const BlipPassSpec& spec, int h, int* first, int* end) {
  int sx, sy;
  BlipPassSizes(db, shot, spec, &sx, &sy);
  *first = sy - 1;
  *end = std::max(*first, h - sy + 1);
}

bool ScanBlipRows(Scene* db, int shot, const BlipImage* image, const BlipPassSpec& spec, int y0, int y1,
                  BlipFilterCache* cache, Tab<Blip>* out, int32_t* histogram) {
  int sx, sy;
  BlipPassSizes(db, shot, spec, &sx, &sy);
  BlipFilterRows filter;
  if (!filter.Begin(image, sx, sy, FilterDepth(db, shot), cache, true)) return false;
  const int w = image->w, h = image->h;
  // The same limits as BlipScanRows, so a caller may pass 0 and the frame height, or bands that
  // overrun the scanned rows.
  y0 = std::max(y0, sy - 1);
  y1 = std::min(y1, h - sy + 1);
  if (y0 >= y1) return true;
  if (cache->band && cache->band->w != w) {
    FreeBlipImage(cache->band);
    cache->band = nullptr;
  }
  if (!cache->band) cache->band = NewBlipImage(w, kBandRows);
  // The shape test reads two rows above the first one scanned. As sy is at least 3, y0 - 2 cannot
  // be negative here.
  SmoothedBand net(&filter, cache->band, y0 - 2);
  // The ring reaches sx - 1 and sy - 1 from the centre; the scan keeps it
  // inside the frame. A frame smaller than the ring has no candidates.
  BlipRing* ring = BlipRingKernel(2 * sx - 1, 2 * sy - 1);
  Tab<Blip>& cand = *out;
  // The extremum rule runs a row at a time over whole vectors; only the
  // marked pixels, in scan order, go on to the ring and shape tests.
  const int x0 = sx - 1, x1 = w - sx + 1;
  const int words = BlipExtremaWords(x0, x1);
  std::vector<uint64_t> marks(2 * static_cast<size_t>(words));
  uint64_t* maxima = marks.data();
  uint64_t* minima = maxima + words;
  for (int y = y0; y < y1; ++y) {
    // This may shift the band, so the row pointers must be fetched after it and anew for each y.
    net.Through(std::min(y + 2, h - 1));
    const uint16_t *above = net.Row(y - 1), *row = net.Row(y), *below = net.Row(y + 1);
    BlipRowExtrema(gBlipKernel, above, row, below, x0, x1, maxima, minima);
    for (int k = 0; k < words; ++k) {
      // Maxima are kept apart from the merged bits because the type's low bit is later set from
      // them; bit 3 of word 1 stands for pixel x0 + 67.
      const uint64_t brightBits = spec.polarity >= 0 ? maxima[k] : 0;
      uint64_t bits = brightBits | (spec.polarity <= 0 ? minima[k] : 0);
      for (; bits; bits &= bits - 1) {
        const int bit = __builtin_ctzll(bits);
        const int x = x0 + 64 * k + bit;
        const bool bright = (brightBits >> bit) & 1;
        const int hv = row[x];
        const Neighbours n = Around(above, row, below, x);
        const uint32_t s = BlipRingSum(image, ring, x, y);
        // The centre is smoothed but the ring is summed on the unsmoothed image. The absolute
        // difference serves bright and dark spots alike.
        const int m = std::abs(static_cast<int>(std::rint(s * ring->scale)) - hv);
        if (m < kMinContrast) continue;
        float fitted[2];
        if (!BlipPeakTest(row + x, x, y, net.RowLen(), w, h, fitted)) continue;
        const double dx = SubPixel(n.l, hv, n.r), dy = SubPixel(n.u, hv, n.d);
        Blip b = kDefaultBlip;
        // Pixel centres lie at + 0.5 and the frame spans -1 to 1: on a width of 1920, x = 959 with
        // dx = 0.5 gives 0.
        b.u = static_cast<float>((x + dx + 0.5) * 2 / w - 1);
        b.v = static_cast<float>((y + dy + 0.5) * 2 / h - 1);
        b.type = static_cast<uint16_t>(spec.typeBits | (bright ? 1 : 0));
        b.size = static_cast<uint16_t>(sx);
        b.amplitude = static_cast<uint16_t>(std::min(m, 65535));
        // Amplitudes from 24512 up share the top bucket. The shift must match the 64 levels a
        // bucket has in BlipThreshold and the 6 given to the key filter.
        histogram[std::min(m >> 6, kBlipBuckets - 1)]++;
        if (cand.Count() == cand.Capacity()) cand.Reserve(cand.Count() + std::max(2000, cand.Count() * 3 / 8));
        cand.Add(b);
      }
    }
  }
  FreeBlipRing(ring);
  return true;
}

int ReadPassBlips(Scene* db, int shot, int frame, Tab<Blip>* cand, int room) {
  const int existing = BlipCount(db, shot, frame);
  cand->SetCount(0);
  // The slack of 1000 lets a reused table serve frames with slightly more blips without growing
  // again.
  if (cand->Capacity() < existing + room - 1000) cand->Reserve(existing + room);
  for (int i = 0; i < existing; ++i) cand->Add(ReadBlip(db, shot, frame, i));
  return existing;
}

void EndBlipPass(QilI* scene, int shot, int frame, const BlipImage* image, const BlipPassSpec& spec, BlipGrid* grid,
                 Tab<Blip>* candidates, int existing, int32_t* histogram) {
  Scene* db = scene;
  Tab<Blip>& cand = *candidates;
  // Added in table order, because a hit from the grid is used below as an index into `cand` and
  // `dropped`.
  if (grid)
    for (int i = 0; i < existing; ++i) grid->Add(cand[i].type, cand[i].obj, cand[i].u, cand[i].v);
  // Runs before the threshold is taken, so candidates it removes from the histogram do not use up
  // the density's share.
  if (TheBlipSearchHooks().keyFilter && db->GetSafeType(A_SHOT, shot, ShotF::BgEnable) == DT_INT &&
      db->GetInt(A_SHOT, shot, ShotF::BgEnable))
    TheBlipSearchHooks().keyFilter(scene, shot, frame, &cand, existing, histogram, kBlipBuckets, 6);

  // The product is formed in double: 1920 x 1080 at a density of 0.0005 is 1036.8, so the target
  // is 1037.
  const int64_t target = std::llrint(static_cast<double>(image->w) * spec.density * image->h);
  const int threshold = BlipThreshold(histogram, target);
  Tab<uint8_t> dropped;
  dropped.SetCount(existing);
  if (existing) std::memset(&dropped[0], 0, static_cast<size_t>(existing));
  int kept = 0, zapped = 0;
  for (int i = existing; i < cand.Count(); ++i) {
    if (cand[i].amplitude < threshold) continue;
    ++kept;
    if (!grid) continue;
    int hit;
    float dist;
    // Only the nearest blip within the radius is considered. When two new blips hit the same old
    // one it counts once in `zapped`, which keeps the new list's size exact.
    if (grid->FindNearest(-1, -1, cand[i].u, cand[i].v, &hit, &dist, spec.radius, 1) == 1 && hit < existing &&
        !dropped[hit]) {
      dropped[hit] = 1;
      ++zapped;
    }
  }
  // Survivors come first in their old order, then the new blips. The second loop must apply the
  // same threshold test that counted `kept`, or the list would be over- or underfilled.
  ListHdr* list = ListHdr::Create(existing - zapped + kept);
  int j = 0;
  for (int i = 0; i < existing; ++i)
    if (!dropped[i]) std::memcpy(list->Elem(j++), &cand[i], sizeof(Blip));
  for (int i = existing; i < cand.Count(); ++i)
    if (cand[i].amplitude >= threshold) std::memcpy(list->Elem(j++), &cand[i], sizeof(Blip));
  QM_ASSERT(j == list->Count());
  db->PutNode(list, A_BLIP, shot, frame);
}

void SearchBlipPass(QilI* scene, int shot, int frame, const BlipImage* image, const BlipPassSpec& spec,
                    BlipGrid* grid, BlipFilterCache* cache, BlipThreadBuffers* buffers) {
  Scene* db = scene;
  BlipFilterCache local;
  BlipFilterCache* c = cache ? cache : &local;
  if (BlipPassFits(db, shot, image, spec, c)) {
    Tab<Blip> own;
    Tab<Blip>& cand = buffers ? buffers->candidates : own;
    // Empties the table, which may still hold another pass's blips, so it has to precede the scan
    // that appends to it.
    const int existing = ReadPassBlips(db, shot, frame, &cand, 4000);
    int32_t histogram[kBlipBuckets] = {};
    ScanBlipRows(db, shot, image, spec, 0, image->h, c, &cand, histogram);
    EndBlipPass(scene, shot, frame, image, spec, grid, &cand, existing, histogram);
  }
  // Outside the branch because the fit test alone already puts taps into the local cache; a
  // caller's cache stays filled for its next pass.
  if (!cache) FreeBlipFilterCache(&local);
}
