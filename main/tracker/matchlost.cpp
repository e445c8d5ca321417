#include "tracker/matchlost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/cpufeatures.h"
#include "tracker/coarsesearch.h"
#include "tracker/limatch.h"
#include "tracker/patsearch.h"
#include "tracker/trackimages.h"

namespace {

// The sums of the fit over pairs (p, q) of samples.
struct FitSums {
  double n = 0, sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
  double Share() const {
    const double vp = n * spp - sp * sp, vq = n * sqq - sq * sq, c = n * spq - sp * sq;
    if (vp <= 0 || vq <= 0 || c <= 0) return 1;
    return std::sqrt(std::max(0.0, 1 - c / vp * (c / vq)));
  }
  // The fit's residual, in the sums' units (n^2 times a variance).
  double FitResidual() const {
    const double vp = n * spp - sp * sp, vq = n * sqq - sq * sq, c = n * spq - sp * sq;
    return std::max(0.0, vp - (vq > 0 ? c * c / vq : 0));
  }
  // The share that the correlation over the square root of the pattern's
  // and the pixels' reliabilities leaves: 1 - noise / spread each, the
  // noise variances per sample in the sums' units (grey levels squared).
  double ShareWithoutNoise(double patternNoise, double areaNoise) const {
    const double vp = n * spp - sp * sp, vq = n * sqq - sq * sq, share = Share();
    if (vp <= 0 || vq <= 0 || share >= 1) return share;
    auto reliability = [this](double spread, double noise) {
      return std::clamp(1 - noise * n * n / spread, kLeastReliable, 1.0);
    };
    const double r = std::sqrt(1 - share * share) /
                     std::sqrt(reliability(vp, patternNoise) * reliability(vq, areaNoise));
    return std::sqrt(1 - std::min(1.0, r * r));
  }
  // How much more the pixels leave of the pattern as they are than with
  // the fit's gain and offset: sum (q - p)^2 over the fit's residual.
  double PlainOverFit() const {
    const double fit = FitResidual();
    const double plain = n * (sqq - 2 * spq + spp);
    return fit > 0 ? plain / fit : plain > 0 ? HUGE_VAL : 1;
  }
  // Whether the pixels' level or spread differs from the pattern's by more
  // than kLightChanged allows (the level in the pattern's spreads) and than
  // noise explains. Grain, noise and a turned or grown look leave both
  // alone, though the fit's gain takes up part of them and leaves a plain
  // residual above the fit's. The noise is taken as the fit's residual,
  // one in kNoiseSamplesPer of the samples independent (grain is softened
  // over about a pixel): a level within three of its standard errors may
  // differ by noise; with `spreadNoise`, a spread whose noise part (the
  // residual's share of the pattern's) is within three standard errors of
  // a variance as well.
  bool LevelOrSpreadDiffers(bool spreadNoise) const {
    const double vp = n * spp - sp * sp, vq = n * sqq - sq * sq;
    if (vp <= 0 || vq <= 0) return true;
    const double spread = std::sqrt(vq / vp), fit = FitResidual();
    const double independent = n / kNoiseSamplesPer;
    const double widest =
        kLightChanged + (spreadNoise ? 3 * std::sqrt(2 / independent) * fit / vp : 0);
    const double levelNoise = 3 * std::sqrt(fit / independent);
    return spread > widest || spread * widest < 1 ||
           std::abs(sq - sp) > (kLightChanged - 1) * std::sqrt(vp) + levelNoise;
  }
};

// The fit of pattern p onto the area q at offset (dx, dy) of q.
FitSums Sums8(const ImageRegion8& p, const ImageRegion8& q, int dx, int dy) {
  const int w = p.Width(), h = p.Height();
  // Whole sums, exact: 255^2 times a pattern of a million samples fits.
  uint64_t sums[5];
  auto fit = (ProcessorFeatures() & PF_AVX2) ? matchlost_pvt::FitSums8Avx2 : matchlost_pvt::FitSums8Plain;
  fit(p.Row(p.y0), 3 * p.stride, q.Row(q.y0 + dy) + 3 * dx, 3 * q.stride, 3 * w, h, sums);
  return FitSums{3.0 * w * h, double(sums[0]), double(sums[1]), double(sums[2]), double(sums[3]),
                 double(sums[4])};
}

FitSums SumsF(const LIRegion& p, const LIRegion& q, int dx, int dy) {
  FitSums s;
  s.n = double(p.width) * p.height;
  for (int y = 0; y < p.height; ++y) {
    const float* a = p.Row(p.rect.top + y);
    const float* b = q.Row(q.rect.top + dy + y) + dx;
    for (int x = 0; x < p.width; ++x) {
      const double u = a[x], v = b[x];
      s.sp += u, s.sq += v, s.spp += u * u, s.sqq += v * v, s.spq += u * v;
    }
  }
  return s;
}

double ShareF(const LIRegion& p, const LIRegion& q, int dx, int dy) {
  return SumsF(p, q, dx, dy).Share();
}

// What the smaller half of a normal spread's absolute values (those within
// 0.6745 of its standard deviation) keeps of its mean square.
constexpr double kSmallerHalfKeeps = 0.1426;
// A second difference a - 2b + c holds the noise of 1 + 4 + 1 samples.
constexpr double kSecondDifferenceSamples = 6;

// NoiseVariance8's estimate for float values.
double NoiseVarianceF(const LIRegion& r, int dx, int dy, int w, int h) {
  thread_local std::vector<float> d;
  d.clear();
  for (int y = 0; y < h; ++y) {
    const float* p = r.Row(r.rect.top + dy + y) + dx;
    for (int x = 1; x + 1 < w; ++x) d.push_back(std::abs(p[x - 1] - 2 * p[x] + p[x + 1]));
    if (y == 0 || y + 1 == h) continue;
    const float* above = r.Row(r.rect.top + dy + y - 1) + dx;
    const float* below = r.Row(r.rect.top + dy + y + 1) + dx;
    for (int x = 0; x < w; ++x) d.push_back(std::abs(above[x] - 2 * p[x] + below[x]));
  }
  if (d.size() < 2) return 0;
  const size_t half = d.size() / 2;
  std::nth_element(d.begin(), d.begin() + half, d.end());
  double squares = 0;
  for (size_t i = 0; i < half; ++i) squares += double(d[i]) * d[i];
  return squares / double(half) / kSmallerHalfKeeps / kSecondDifferenceSamples;
}

// The whole-pixel places about a found one, the pattern's rectangle laid as
// the search lays it about the reference point. The bracket runs from the
// place left of and above the found one to the one right of and below it;
// the area read holds margin[k] more places on either side along axis k,
// all clipped to the frame. Place (i, j) is the pattern's left and top at
// area.left + i, area.top + j.
struct Places {
  RECT area{};
  int count[2] = {0, 0};     // places along x and y
  int bracket[2] = {0, 0};   // the bracket's first place
  int span[2] = {0, 0};      // its places along x and y, 1 or 2
  int at[2] = {0, 0};        // the nearest place
  double found[2] = {0, 0};  // the found place, in places

  bool InBracket(int x, int y) const {
    return x >= bracket[0] && x < bracket[0] + span[0] && y >= bracket[1] &&
           y < bracket[1] + span[1];
  }
};

// False when not one place of the bracket fits in the frame.
bool PlacesAbout(int pw, int ph, int width, int height, const double found[2],
                 const int margin[2], Places* out) {
  const int size[2] = {pw, ph}, frame[2] = {width, height};
  int lo[2], hi[2];
  for (int k = 0; k < 2; ++k) {
    const double f = frame[k] * (1 + found[k]) / 2 - 0.5 - (size[k] - 1) / 2.0;
    const int first = static_cast<int>(std::floor(f));
    if (size[k] <= 0 || first < 0 || first + size[k] > frame[k]) return false;
    lo[k] = std::max(0, first - margin[k]);
    hi[k] = std::min(frame[k], first + size[k] + 1 + margin[k]);
    out->count[k] = hi[k] - lo[k] - size[k] + 1;
    out->bracket[k] = first - lo[k];
    out->span[k] = std::min(2, out->count[k] - out->bracket[k]);
    out->found[k] = f - lo[k];
    out->at[k] = out->bracket[k] + std::min(out->span[k] - 1, f - first > 0.5 ? 1 : 0);
  }
  out->area = RECT{lo[0], lo[1], hi[0], hi[1]};
  return true;
}

// A pattern's fit against the places of an area of one frame, the area
// read through the pattern's channel: the 8-bit search's form and the
// lighting-invariant one's.
class Fit8 {
 public:
  Fit8(const ImageRegion8& pattern, const TrackImages& images, int frame, int channel)
      : pattern(pattern), images(images), frame(frame), channel(channel) {}
  int Width() const { return pattern.Width(); }
  int Height() const { return pattern.Height(); }
  bool Read(const RECT& rect) {
    lastAt[0] = lastAt[1] = -1;
    if (!GetRegion8(images, frame, rect, &area)) return false;
    ExtractChannel8(&area, channel);
    return true;
  }
  double operator()(int x, int y) const { return SumsAt(x, y).Share(); }
  // The share at a place as it would be without the noise of both.
  double ShareWithoutNoise(int x, int y) const {
    const int w = Width(), h = Height();
    if (patternNoise < 0) patternNoise = NoiseVariance8(pattern, 0, 0, w, h);
    return SumsAt(x, y).ShareWithoutNoise(patternNoise, NoiseVariance8(area, x, y, w, h));
  }
  // `surely`: beyond what noise may do to the spread as well.
  bool LightChanged(int x, int y, bool surely) const {
    const FitSums& s = SumsAt(x, y);
    return s.PlainOverFit() > kLightChanged && s.LevelOrSpreadDiffers(surely);
  }

 private:
  // The last place's sums are kept: the judgement asks twice of one place.
  const FitSums& SumsAt(int x, int y) const {
    if (x != lastAt[0] || y != lastAt[1])
      last = Sums8(pattern, area, x, y), lastAt[0] = x, lastAt[1] = y;
    return last;
  }

  const ImageRegion8& pattern;
  const TrackImages& images;
  int frame, channel;
  ImageRegion8 area;
  mutable FitSums last;
  mutable int lastAt[2] = {-1, -1};
  mutable double patternNoise = -1;  // not yet estimated
};

class FitF {
 public:
  FitF(const LIRegion& pattern, const TrackImages& images, int width, int height, int frame,
       int channel)
      : pattern(pattern), images(images), width(width), height(height), frame(frame),
        channel(channel) {}
  FitF(const FitF&) = delete;
  FitF& operator=(const FitF&) = delete;
  ~FitF() { FreeLIRegion(area); }
  int Width() const { return pattern.width; }
  int Height() const { return pattern.height; }
  bool Read(const RECT& rect) {
    FreeLIRegion(area);
    area = FetchLIRegion(images, width, height, frame, rect, channel);
    return area != nullptr;
  }
  double operator()(int x, int y) const { return ShareF(pattern, *area, x, y); }
  double ShareWithoutNoise(int x, int y) const {
    const int w = Width(), h = Height();
    if (patternNoise < 0) patternNoise = NoiseVarianceF(pattern, 0, 0, w, h);
    return SumsF(pattern, *area, x, y).ShareWithoutNoise(patternNoise, NoiseVarianceF(*area, x, y, w, h));
  }

 private:
  const LIRegion& pattern;
  const TrackImages& images;
  int width, height, frame, channel;
  LIRegion* area = nullptr;
  mutable double patternNoise = -1;  // not yet estimated
};

// The smallest share of the bracket's places, the nearest first: a match
// that explains the pattern within `limit` there is kept without the
// others. *best is the place it came from.
template <typename Fit>
double SmallestNear(const Places& pl, double limit, const Fit& fit, int best[2]) {
  best[0] = pl.at[0], best[1] = pl.at[1];
  double smallest = fit(best[0], best[1]);
  for (int y = pl.bracket[1]; y < pl.bracket[1] + pl.span[1] && smallest > limit; ++y)
    for (int x = pl.bracket[0]; x < pl.bracket[0] + pl.span[0] && smallest > limit; ++x)
      if (x != pl.at[0] || y != pl.at[1]) {
        const double share = fit(x, y);
        if (share < smallest) smallest = share, best[0] = x, best[1] = y;
      }
  return smallest;
}

// Downhill from place `at` (share *share) to the smallest of the eight
// neighbours while that is smaller. False where a step would look past
// the area while the frame goes on.
template <typename Fit>
bool WalkDown(const Places& pl, const Fit& fit, int width, int height, int at[2],
              double* share) {
  for (;;) {
    if ((at[0] == 0 && pl.area.left > 0) || (at[1] == 0 && pl.area.top > 0) ||
        (at[0] == pl.count[0] - 1 && pl.area.right < width) ||
        (at[1] == pl.count[1] - 1 && pl.area.bottom < height))
      return false;
    const int from[2] = {at[0], at[1]};
    for (int y = std::max(0, from[1] - 1); y <= std::min(pl.count[1] - 1, from[1] + 1); ++y)
      for (int x = std::max(0, from[0] - 1); x <= std::min(pl.count[0] - 1, from[0] + 1); ++x)
        if (x != from[0] || y != from[1])
          if (const double s = fit(x, y); s < *share) *share = s, at[0] = x, at[1] = y;
    if (at[0] == from[0] && at[1] == from[1]) return true;
  }
}

// Whether the fit, walked downhill from the bracket's place `at` (share
// `share`, in `pl`, read with one place of margin), settles more than
// kFitApartPx from the found place at a share clearly below. Most walks
// stop at once; a longer one reads kFitWalkPx places of margin and goes
// on to their edge.
template <typename Fit>
bool WalkEndsElsewhere(Fit& fit, const Places& pl, int width, int height, const double found[2],
                       int at[2], double share, double apartPx = kFitApartPx) {
  double end = share;
  Places wide = pl;
  if (!WalkDown(pl, fit, width, height, at, &end)) {
    const int margin[2] = {kFitWalkPx, kFitWalkPx};
    if (!PlacesAbout(fit.Width(), fit.Height(), width, height, found, margin, &wide) ||
        !fit.Read(wide.area))
      return false;
    at[0] += pl.area.left - wide.area.left;
    at[1] += pl.area.top - wide.area.top;
    WalkDown(wide, fit, width, height, at, &end);
  }
  return std::hypot(at[0] - wide.found[0], at[1] - wide.found[1]) > apartPx &&
         end < kFitClearlyLower * share;
}

// The bracket's places with `margin` more on every side; false where the
// pattern laid there does not fit in the frame.
template <typename Fit>
bool BracketAbout(const Fit& fit, int width, int height, const double found[2], int margin,
                  Places* pl) {
  const int m[2] = {margin, margin};
  return PlacesAbout(fit.Width(), fit.Height(), width, height, found, m, pl);
}

// The pattern's rectangle laid about a place (normalised) as the search
// lays it: the whole-pixel rectangle nearest to it and how far the place
// lies from that rectangle's own, in pixels along x and y.
bool NearestRect(int pw, int ph, int width, int height, const double at[2], RECT* rect,
                 double apart[2]) {
  const int size[2] = {pw, ph}, frame[2] = {width, height};
  int first[2];
  for (int k = 0; k < 2; ++k) {
    const double f = frame[k] * (1 + at[k]) / 2 - 0.5 - (size[k] - 1) / 2.0;
    if (!std::isfinite(f)) return false;
    first[k] = static_cast<int>(std::lround(f));
    apart[k] = f - first[k];
    if (size[k] <= 0 || first[k] < 0 || first[k] + size[k] > frame[k]) return false;
  }
  *rect = RECT{first[0], first[1], first[0] + pw, first[1] + ph};
  return true;
}

// The part of the look a fit explains at a share: r^2.
double Explained(double share) { return 1 - share * share; }

// Whether the match stands out of the places about it, as a correct match
// whose pattern the noise blurs does and a chance one does not: the fit at
// the bracket's best (`at`, share `share`) explains `ratio` times as much
// of the look as at any place kRingPx or more from it, or more. The places
// are read anew.
template <typename Fit>
bool StandsOutNear(Fit& fit, int width, int height, const double found[2], const Places& pl,
                   const int at[2], double share, double ratio) {
  Places ring;
  if (!BracketAbout(fit, width, height, found, kRingPx, &ring) || !fit.Read(ring.area))
    return false;
  const int ax = at[0] + pl.area.left - ring.area.left, ay = at[1] + pl.area.top - ring.area.top;
  const double most = Explained(share) / ratio;
  for (int y = 0; y < ring.count[1]; ++y)
    for (int x = 0; x < ring.count[0]; ++x)
      if (std::max(std::abs(x - ax), std::abs(y - ay)) >= kRingPx && Explained(fit(x, y)) > most)
        return false;
  return true;
}

// How much of the look a pattern had where it was cut the match at `found`
// leaves, the bracket laid about `found` less `apart` pixels (the part of a
// pixel the pattern lay off its whole-pixel rectangle): the smallest share
// of the bracket, or 1 where the look, walked downhill from there, settles
// elsewhere (the match jumped off what was seen) or cannot be read. With
// `forgiveNoise` the share is judged as it would be without the noise of
// both images.
template <typename Fit>
double ShareOfLook(Fit& fit, int width, int height, const double found[2], const double apart[2],
                   bool forgiveNoise) {
  const double shifted[2] = {found[0] - 2 * apart[0] / width, found[1] - 2 * apart[1] / height};
  Places pl;
  if (!BracketAbout(fit, width, height, shifted, 1, &pl) || !fit.Read(pl.area)) return 1;
  int at[2];
  const double share = SmallestNear(pl, kSeenExplains, fit, at);
  const double judged =
      share > kSeenExplains && forgiveNoise ? fit.ShareWithoutNoise(at[0], at[1]) : share;
  if (judged > kSeenExplains ||
      WalkEndsElsewhere(fit, pl, width, height, shifted, at, share, kFitNearPx))
    return 1;
  return judged;
}

// The last look's share of a match: 1 when there is none or it cannot be
// read, so that the key's alone judges.
double SeenShare8(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
                  int height, int channel, const double found[2], const LastSeen& seen,
                  bool forgiveNoise) {
  RECT rect;
  double apart[2];
  ImageRegion8 look;
  if (seen.frame < 0 ||
      !NearestRect(pattern.Width(), pattern.Height(), width, height, seen.found, &rect, apart) ||
      !GetRegion8(images, seen.frame, rect, &look))
    return 1;
  ExtractChannel8(&look, channel);
  Fit8 again(look, images, frame, channel);
  return ShareOfLook(again, width, height, found, apart, forgiveNoise);
}

double SeenShareF(const LIRegion& pattern, const TrackImages& images, int frame, int width,
                  int height, int channel, const double found[2], const LastSeen& seen,
                  bool forgiveNoise) {
  RECT rect;
  double apart[2];
  if (seen.frame < 0 ||
      !NearestRect(pattern.width, pattern.height, width, height, seen.found, &rect, apart))
    return 1;
  LIRegion* look = FetchLIRegion(images, width, height, seen.frame, rect, channel);
  if (!look) return 1;
  FitF again(*look, images, width, height, frame, channel);
  const double share = ShareOfLook(again, width, height, found, apart, forgiveNoise);
  FreeLIRegion(look);
  return share;
}

double PixelsApart(const double a[2], const double b[2], int width, int height) {
  return std::hypot(0.5 * (a[0] - b[0]) * width, 0.5 * (a[1] - b[1]) * height);
}

// Whether the tracker saw its feature in the frame right before the one
// judged: its track's prediction and its last look are then fresh.
bool SeenJustBefore(const LastSeen& seen, int frame) {
  return seen.frame >= 0 && std::abs(frame - seen.frame) == 1;
}

}  // namespace

namespace matchlost_pvt {
void FitSums8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                   uint64_t out[5]) {
  uint64_t sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride)
    for (int i = 0; i < n; ++i) {
      const uint32_t x = a[i], z = b[i];
      sp += x, sq += z, spp += x * x, sqq += z * z, spq += x * z;
    }
  out[0] = sp, out[1] = sq, out[2] = spp, out[3] = sqq, out[4] = spq;
}
}  // namespace matchlost_pvt

namespace {

// The histogram of NoiseVariance8 over rows of `samples` samples `step`
// bytes apart, `stride` bytes from one row to the next: four of them taken
// in turn, since neighbouring differences mostly fall in one bin.
// Differences of 255 and more all count in the last bin: they are in the
// larger half unless the noise is beyond all grey levels.
void SecondDifferences(const uint8_t* p, ptrdiff_t stride, int step, int samples, int rows,
                       uint64_t bin[256]) {
  uint16_t count[4][256] = {};
  auto add = [&count](int i, int d) { ++count[i & 3][std::min(255, std::abs(d))]; };
  const int bytes = step * samples;
  for (int y = 0; y < rows; ++y, p += stride) {
    for (int i = step; i + step < bytes; ++i) add(i, p[i - step] - 2 * p[i] + p[i + step]);
    if (y == 0 || y + 1 == rows) continue;
    for (int i = 0; i < bytes; ++i) add(i, p[i - stride] - 2 * p[i] + p[i + stride]);
  }
  for (int d = 0; d < 256; ++d)
    bin[d] = uint64_t(count[0][d]) + count[1][d] + count[2][d] + count[3][d];
}

}  // namespace

double NoiseVariance8(const ImageRegion8& r, int dx, int dy, int w, int h) {
  // Histograms of the differences give the smaller half without sorting. A
  // grey window (every single-colour channel's) is read one sample a pixel:
  // its three components differ alike.
  uint64_t bin[256];
  thread_local std::vector<uint8_t> grey;
  grey.resize(static_cast<size_t>(w) * h);
  auto greyRow = (ProcessorFeatures() & PF_AVX2) ? patsearch_pvt::GreyRow8Avx2 : patsearch_pvt::GreyRow8Plain;
  bool isGrey = w > 0;
  for (int y = 0; y < h && isGrey; ++y)
    isGrey = greyRow(r.Row(r.y0 + dy + y) + 3 * dx, w, grey.data() + static_cast<size_t>(y) * w);
  if (isGrey)
    SecondDifferences(grey.data(), w, 1, w, h, bin);
  else
    SecondDifferences(r.Row(r.y0 + dy) + 3 * dx, 3 * static_cast<ptrdiff_t>(r.stride), 3, w, h, bin);
  uint64_t all = 0;
  for (uint64_t c : bin) all += c;
  if (all < 2) return 0;
  const uint64_t half = all / 2;
  uint64_t taken = 0;
  double squares = 0;
  for (int d = 0; d < 256 && taken < half; ++d) {
    const uint64_t take = std::min<uint64_t>(bin[d], half - taken);
    squares += double(take) * d * d;
    taken += take;
  }
  return squares / double(half) / kSmallerHalfKeeps / kSecondDifferenceSamples;
}

double ResidualShare(const ImageRegion8& p, const ImageRegion8& q) {
  if (p.Width() <= 0 || p.Height() <= 0 || q.Width() != p.Width() || q.Height() != p.Height())
    return 1;
  return Sums8(p, q, 0, 0).Share();
}

double ResidualShare(const LIRegion& p, const LIRegion& q) {
  if (p.width <= 0 || p.height <= 0 || q.width != p.width || q.height != p.height) return 1;
  return ShareF(p, q, 0, 0);
}

bool MatchLost(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const double predicted[2],
               bool onBorder, const LastSeen& seen) {
  Fit8 fit(pattern, images, frame, channel);
  Places pl;
  if (!BracketAbout(fit, width, height, found, 1, &pl)) return true;
  if (!fit.Read(pl.area)) return false;
  int at[2];
  const double share = SmallestNear(pl, kKeyExplains, fit, at);
  const bool poor = share > kKeyExplains;
  // Sums of absolute differences are pulled where the light changed; the
  // fit is not. The walk is asked, and a fresh look, wherever the light
  // may have changed; standing out is refused only where it surely did
  // (along a noisy gain ramp the spread alone tells the change, and a
  // match kept where its walk was not asked crept 7 px off).
  const bool lightChanged = fit.LightChanged(at[0], at[1], false);
  const bool surely = lightChanged && fit.LightChanged(at[0], at[1], true);
  if (lightChanged &&
      WalkEndsElsewhere(fit, pl, width, height, found, at, share, poor ? kFitNearPx : kFitApartPx))
    return true;
  if (!poor) return false;
  if (onBorder) return true;
  const double jumpPx = PixelsApart(found, predicted, width, height);
  // Where the track, fresh from a frame that saw the feature, predicted it.
  const bool fresh = SeenJustBefore(seen, frame);
  if (!surely && fresh && jumpPx <= kNearPredictionPx && share <= kNearPredictionBelow)
    return false;
  // Where it surely did, still the key's pattern but for the noise.
  if (surely && fresh && !seen.key && jumpPx <= kNearPredictionPx &&
      fit.ShareWithoutNoise(at[0], at[1]) <= kKeyExplains)
    return false;
  // Pulled matches agree with a look only while it is fresh: after a lost
  // run neither look vouches for one (along a gain ramp the key's share,
  // forgiven its noise, then kept one 10 px off). Standing out rests on no
  // look and still judges it: grain alone reads as a light that may have
  // changed, and refused outright there the frames after one false loss
  // were lost too, and so the tracker for the rest of its shot.
  const bool looksVouch = !lightChanged || fresh;
  // Noise is forgiven where the light did not surely change: there the
  // sums may have been pulled off the feature.
  if (looksVouch && jumpPx <= kLookJumpPx &&
      ((!surely && fit.ShareWithoutNoise(at[0], at[1]) <= kKeyExplains) ||
       SeenShare8(pattern, images, frame, width, height, channel, found, seen, !surely) <=
           kSeenExplains))
    return false;
  return surely || share > kStandsOutBelow || jumpPx > kStandsOutJumpPx ||
         !StandsOutNear(fit, width, height, found, pl, at, share, kStandsOut);
}

bool MatchLost(const LIRegion& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const double predicted[2],
               bool onBorder, const LastSeen& seen) {
  FitF fit(pattern, images, width, height, frame, channel);
  Places pl;
  if (!BracketAbout(fit, width, height, found, 0, &pl)) return true;
  if (!fit.Read(pl.area)) return false;
  int at[2];
  const double share = SmallestNear(pl, kKeyExplains, fit, at);
  if (share <= kKeyExplains) return false;
  if (onBorder) return true;
  const double jumpPx = PixelsApart(found, predicted, width, height);
  const bool fresh = SeenJustBefore(seen, frame);
  if (fresh && jumpPx <= kNearPredictionPxF && share <= kNearPredictionBelow) return false;
  const bool afterKey = fresh && seen.key;
  const bool forgive = jumpPx <= (afterKey ? kStandsOutJumpPxF : kFitApartPx);
  if (jumpPx <= kLookJumpPx &&
      SeenShareF(pattern, images, frame, width, height, channel, found, seen, forgive) <=
          kSeenExplains)
    return false;
  return share > kStandsOutBelow || jumpPx > kStandsOutJumpPxF ||
         !StandsOutNear(fit, width, height, found, pl, at, share, kStandsOutF);
}

namespace {

constexpr double kUnscored = 1e300;  // a candidate not scored: it cannot be the best
constexpr double kPi = 3.14159265358979323846;

// The key's area for a check whose own area is about (cx, cy) (key pixels),
// a pixel wider each way than that area, since the look's rounding moves
// it by a pixel from frame to frame.
RECT KeyHopArea(int cx, int cy, int pw, int ph, int width, int height, int widen) {
  const int r = kKeyHopRangePx + widen;
  return RECT{std::max(0, cx - r), std::max(0, cy - r), std::min(width, cx + pw + r + 1),
              std::min(height, cy + ph + r + 1)};
}
bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right &&
         in.bottom <= out.bottom;
}

// The angle between the grey deviations of a pattern and a window, from
// the lighting-invariant fit's score (the pattern's spread times the
// square of its sine) and the pattern's spread: `unfit` where the fit
// failed (a gain below zero: past a right angle) or the pattern is flat to
// within the fit's rounding, which has no angle. Rounding moves an angle
// by less than kAngleRounding where the spread is kFlatSpread or more (a
// grey step of 3 in 65535 over the pattern's pixels).
constexpr double kFlatSpread = 1e-6;
constexpr double kAngleRounding = 1e-3;
double FitAngle(double score, double spread, double unfit) {
  if (score >= kLINoBest || !(spread >= kFlatSpread)) return unfit;
  return std::asin(std::sqrt(std::min(1.0, score / spread)));
}

// Each window's distance from the home window, a sum of absolute
// differences or the angle between the windows' grey deviations.
void KeyHopDistances(KeyHopCache* c) {
  const int x = c->home[0], y = c->home[1];
  if (c->li) {
    LIRegion window = *c->areaLI;  // a view, sharing the pixels
    window.Narrow(RECT{c->area.left + x, c->area.top + y, c->area.left + x + c->pw,
                       c->area.top + y + c->ph});
    double spread = 0;
    LIScores(*c->areaLI, window, &c->apart, &spread);
    // A flat home window is at no angle from any: none is kept off.
    for (double& a : c->apart) a = spread >= kFlatSpread ? FitAngle(a, spread, kPi / 2) : 0;
  } else {
    ImageRegion8 window;
    window.Reset(0, 0, c->pw, c->ph);
    for (int k = 0; k < c->ph; ++k)
      std::copy_n(c->area8.Row(c->area8.y0 + y + k) + 3 * x, 3 * c->pw, window.Row(k));
    SADTable8(c->area8, c->areaGrey, window, 0, 0, c->area8.Width() - c->pw,
              c->area8.Height() - c->ph, &c->apart);
  }
}

// Fills the cache from the key about (cx, cy): its area and the distances
// of its windows. False where the key cannot be read.
bool FillKeyHop(const TrackImages& images, int width, int height, int channel, bool li, int pw,
                int ph, int keyFrame, int cx, int cy, KeyHopCache* c) {
  FreeLIRegion(c->areaLI);
  *c = KeyHopCache();
  const RECT area = KeyHopArea(cx, cy, pw, ph, width, height, 1);
  const int cw = area.right - area.left - pw, ch = area.bottom - area.top - ph;
  if (cw <= 0 || ch <= 0) return false;
  if (li) {
    c->areaLI = FetchLIRegion(images, width, height, keyFrame, area, channel);
    if (!c->areaLI) return false;
    PrepareLIArea(*c->areaLI, pw, ph, &c->prepared);
  } else {
    if (!GetRegion8(images, keyFrame, area, &c->area8)) return false;
    ExtractChannel8(&c->area8, channel);
    PackGreyRegion8(c->area8, &c->areaGrey);
  }
  c->frame = keyFrame;
  c->channel = channel;
  c->li = li;
  c->pw = pw;
  c->ph = ph;
  c->area = area;
  // Any window of the area serves as home: the one at the place, or by the
  // frame's edge the nearest inside.
  c->home[0] = std::clamp(cx, int(area.left), int(area.right) - pw) - area.left;
  c->home[1] = std::clamp(cy, int(area.top), int(area.bottom) - ph) - area.top;
  KeyHopDistances(c);
  return true;
}

// The look of the frame at the match, in the check's form.
struct KeyHopLook {
  bool li, ok = false;
  LIRegion* region = nullptr;
  ImageRegion8 region8;
  KeyHopLook(const TrackImages& images, int frame, int width, int height, int channel, bool li,
             const RECT& rect)
      : li(li) {
    if (li) {
      region = FetchLIRegion(images, width, height, frame, rect, channel);
      ok = region != nullptr;
    } else if (GetRegion8(images, frame, rect, &region8)) {
      ExtractChannel8(&region8, channel);
      ok = true;
    }
  }
  ~KeyHopLook() { FreeLIRegion(region); }
  KeyHopLook(const KeyHopLook&) = delete;
  KeyHopLook& operator=(const KeyHopLook&) = delete;
};

std::vector<double>& WholeRoom() {
  thread_local std::vector<double> room;
  return room;
}

// The check's table of the look against the key's windows of `area` (a
// part of the cache's), cw x ch, row by row: the candidates wanted are
// scored at each Score as MatchSAD8 or LIMatch score them, the rest stay
// kUnscored.
struct KeyHopScores {
  KeyHopCache& cache;
  const KeyHopLook& look;
  int cw, ch, ox, oy;
  std::vector<double> scores;
  std::unique_ptr<LIScoreTable> fits;  // the lighting-invariant form's
  std::vector<int> wanted, scored;
  // The 8-bit form's sums over the area, once made: the thread's room, kept
  // from check to check, as zeroing a new one cost a twentieth of a check.
  std::vector<double>& whole = WholeRoom();
  bool wholeMade = false;
  double spread = 0;  // the look's, for the lighting-invariant fit
  KeyHopScores(KeyHopCache& c, const KeyHopLook& l, const RECT& area, int cw, int ch)
      : cache(c), look(l), cw(cw), ch(ch), ox(area.left - c.area.left), oy(area.top - c.area.top),
        scores(static_cast<size_t>(cw) * ch, kUnscored) {
    if (look.li) {
      fits = std::make_unique<LIScoreTable>(&c.prepared, ox, oy, cw, *look.region, &scores);
      spread = fits->Spread();
    }
  }
  void Want(int i) { wanted.push_back(i); }
  // The least of the scored, the first on ties, as the whole table's.
  int Least() const {
    int least = scored.front();
    for (const int i : scored)
      if (scores[i] < scores[least] || (scores[i] == scores[least] && i < least)) least = i;
    return least;
  }
  void Score() {
    scored.insert(scored.end(), wanted.begin(), wanted.end());
    if (look.li) {
      fits->Score(wanted);
    } else if (wanted.size() * 8 > scores.size()) {
      // Many: the area's whole table at once is the faster.
      if (!wholeMade) SADTable8(cache.area8, cache.areaGrey, look.region8, ox, oy, cw, ch, &whole);
      wholeMade = true;
      for (const int i : wanted) scores[i] = whole[i];
    } else {
      for (const int i : wanted)
        scores[i] = double(CandidateSAD8(cache.area8, look.region8, i % cw + ox, i / cw + oy));
    }
    wanted.clear();
  }
  // How far the look lies from the cache's home window (scored here
  // where it is one of the area's).
  double FromHome() {
    const int x = cache.home[0] - ox, y = cache.home[1] - oy;
    if (!look.li) return double(CandidateSAD8(cache.area8, look.region8, cache.home[0], cache.home[1]));
    if (x >= 0 && x < cw && y >= 0 && y < ch) {
      if (scores[y * cw + x] == kUnscored) Want(y * cw + x), Score();
      return FitAngle(scores[y * cw + x], spread, kPi);
    }
    const int columns = cache.area.right - cache.area.left - look.region->width;
    const int rows = cache.area.bottom - cache.area.top - look.region->height;
    std::vector<double> one(static_cast<size_t>(columns) * rows, kLINoBest);
    LIScoreTable homeFit(*cache.areaLI, *look.region, &one);
    homeFit.Score({cache.home[1] * columns + cache.home[0]});
    return FitAngle(one[cache.home[1] * columns + cache.home[0]], homeFit.Spread(), kPi);
  }
};

}  // namespace

bool LooksElsewhereInKey(const TrackImages& images, int frame, int width, int height, int channel,
                         bool li, int pw, int ph, const double found[2], int keyFrame,
                         const double key[2], KeyHopCache* cache, double hopPx[2]) {
  RECT lookRect;
  double apart[2];
  if (!NearestRect(pw, ph, width, height, found, &lookRect, apart)) return false;
  // The look laid on the key with its found point on the key's place: its
  // left and top there, in key pixels.
  const double at[2] = {
      width * (1 + key[0]) / 2 - 0.5 - (width * (1 + found[0]) / 2 - 0.5 - lookRect.left),
      height * (1 + key[1]) / 2 - 0.5 - (height * (1 + found[1]) / 2 - 0.5 - lookRect.top)};
  const int cx = static_cast<int>(std::lround(at[0])), cy = static_cast<int>(std::lround(at[1]));
  const RECT area = KeyHopArea(cx, cy, pw, ph, width, height, 0);
  const int cw = area.right - area.left - pw, ch = area.bottom - area.top - ph;
  if (cw <= 0 || ch <= 0) return false;
  KeyHopCache& c = *cache;
  if ((c.frame != keyFrame || c.channel != channel || c.li != int(li) || c.pw != pw ||
       c.ph != ph || !Inside(area, c.area)) &&
      !FillKeyHop(images, width, height, channel, li, pw, ph, keyFrame, cx, cy, &c))
    return false;
  KeyHopLook look(images, frame, width, height, channel, li, lookRect);
  if (!look.ok) return false;
  // Candidate (x, y) of the area is (x + ox, y + oy) of the cache's.
  const int ox = area.left - c.area.left, oy = area.top - c.area.top;
  const int cacheColumns = c.area.right - c.area.left - pw;
  KeyHopScores table(c, look, area, cw, ch);
  Preference prefer;
  prefer.on = true;
  prefer.at[0] = at[0] - area.left;
  prefer.at[1] = at[1] - area.top;
  prefer.hopPx = kKeyHopPx;
  prefer.nearPx = kKeyHopPx;
  prefer.alike = li ? SquaredAlike(kKeyHopAlike) : kKeyHopAlike;
  // Every window within reach of the places near the key's place, as the
  // choice reads them and their neighbours; the best of the near ones.
  const int px = static_cast<int>(std::lround(prefer.at[0]));
  const int py = static_cast<int>(std::lround(prefer.at[1]));
  const int reach = static_cast<int>(std::ceil(prefer.nearPx)) + 1;
  for (int y = std::max(0, py - reach); y <= std::min(ch - 1, py + reach); ++y)
    for (int x = std::max(0, px - reach); x <= std::min(cw - 1, px + reach); ++x)
      table.Want(y * cw + x);
  table.Score();
  double nearBest = kUnscored;
  for (int y = std::max(0, py - reach); y <= std::min(ch - 1, py + reach); ++y)
    for (int x = std::max(0, px - reach); x <= std::min(cw - 1, px + reach); ++x)
      if (std::hypot(x - prefer.at[0], y - prefer.at[1]) <= prefer.nearPx)
        nearBest = std::min(nearBest, table.scores[y * cw + x]);
  // A window far from the home window fits the look no better than their
  // distance less the look's own from the home window (sums of absolute
  // differences, and the fit's angles, keep the triangle's rule): one that
  // cannot come below the best near place cannot be the best, nor change
  // the choice, and is not scored.
  const double fromLook = table.FromHome();
  const double bound = li ? FitAngle(nearBest, table.spread, kPi) + 3 * kAngleRounding : nearBest;
  for (int y = 0; y < ch; ++y) {
    const double* far = &c.apart[static_cast<size_t>(y + oy) * cacheColumns + ox];
    const double* row = &table.scores[static_cast<size_t>(y) * cw];
    for (int x = 0; x < cw; ++x)
      if (far[x] - fromLook <= bound && row[x] == kUnscored) table.Want(y * cw + x);
  }
  table.Score();
  const int least = table.Least();
  if (li && table.scores[least] >= kLINoBest) return false;
  // The best's neighbours, for its sub-pixel step.
  for (int y = std::max(0, least / cw - 1); y <= std::min(ch - 1, least / cw + 1); ++y)
    for (int x = std::max(0, least % cw - 1); x <= std::min(cw - 1, least % cw + 1); ++x)
      if (table.scores[y * cw + x] == kUnscored) table.Want(y * cw + x);
  table.Score();
  // As LIMatch chooses: alike places only where the best is a look-alike.
  if (li && table.scores[least] > kLookAlikeLeaves * kLookAlikeLeaves * table.spread)
    prefer.alike = 0;
  const SADMatch m = PickCandidate(table.scores.data(), cw, ch, 1.0, least, prefer);
  if (m.code == 0) return false;
  hopPx[0] = area.left + m.dx - at[0];
  hopPx[1] = area.top + m.dy - at[1];
  return std::hypot(hopPx[0], hopPx[1]) > kKeyHopPx;
}
