// The sampling, evaluation and peak choice of Neural Match trackers.
#include "ml/neuralmatch.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/resamplelayout.h"
#include "core/base/str.h"
#include "ml/nnblips.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/limatch.h"
#include "tracker/matchframe.h"
#include "tracker/neuralhook.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackimages.h"
#include "tracker/upsample.h"

// Finds a tracker's pattern in a frame by running a neural network over a grid of image samples
// and taking the strongest peak of its response. InstallNeuralMatcher registers the entry points;
// TrackNeuralAtFrame builds a request from the scene, and NeuralMatch adds the evaluator and
// settings and calls NeuralMatchIn, which does the search. There the image region is copied to a
// Plane, smoothed when the grid is coarse, resampled into the input tensor and evaluated, and the
// peak is mapped back to normalised coordinates. Filtering and resampling run as row tasks on the
// shared pool, so each task writes just its own output rows.
std::vector<float> MakeGaussKernel(double scale, int* radius) {
  int r = static_cast<int>(std::lround(3.1 * scale));
  r = std::max(r, 1);
  std::vector<float> w(r + 1);
  auto normalise = [&](int n) {
    double sum = 0;
    // Index 0 is the centre tap and the others stand for a pair, one on either side, hence the
    // factor 2: w[0] plus twice the rest adds up to 1.
    for (int i = 0; i <= n; ++i) sum += (i ? 2.0 : 1.0) * std::exp(-(i / scale) * (i / scale));
    for (int i = 0; i <= n; ++i) w[i] = static_cast<float>(std::exp(-(i / scale) * (i / scale)) / sum);
  };
  // The first pass gives true weights to compare with the cut-off, and the second restores the sum
  // after tails are dropped. With scale 1 the radius starts at 3; w[3] is about 0.00007, below
  // 1/4096, so it goes. The result is radius 2 with weights of about 0.564, 0.208 and 0.010. The
  // radius stays at least 1.
  normalise(r);
  while (r > 1 && w[r] < 1.0f / 4096) --r;
  w.resize(r + 1);
  normalise(r);
  *radius = r;
  return w;
}

double NeuralSampleStep(double hx, double spotReduction, int kernelSize) {
  // Spreads the network's kernelSize samples over the reduced pattern plus one pixel. With hx 20,
  // spotReduction 1 and kernelSize 41 the step is 41 / 41 = 1 pixel.
  return (2.0 * hx * spotReduction + 1.0) / kernelSize;
}

namespace {

// A float image with its rectangle in frame pixels.
struct Plane {
  std::vector<float> px;
  int w = 0, h = 0;
  int left = 0, top = 0;
  // Takes coordinates relative to the plane, not frame pixels, and does no bounds check.
  float at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The wanted rectangle must lie inside the region, since nothing is checked here. Its right and
// bottom are exclusive. Row takes a frame row and points at the region's left edge, which is why
// only the column needs an offset.
Plane FromRegion(const LIRegion& r, const RECT& want) {
  Plane p;
  p.w = want.right - want.left;
  p.h = want.bottom - want.top;
  p.left = want.left;
  p.top = want.top;
  p.px.resize(size_t(p.w) * p.h);
  for (int y = 0; y < p.h; ++y) {
    const float* row = r.Row(want.top + y) + (want.left - r.rect.left);
    std::copy(row, row + p.w, p.px.begin() + size_t(y) * p.w);
  }
  return p;
}

// Rows per pool quantum: the filter rows are long, the grid rows short.
constexpr int kFilterRowsPerQuantum = 4, kWarpRowsPerQuantum = 2;

// One pass of the separable filter: output pixel (x, y) gathers the
// source taps about (x + u, y) across, or (x, y + u) down.
class MFI2IFiltTask : public ParallelTask {
public:
  MFI2IFiltTask(const Plane& in, Plane* out, const std::vector<float>& k, int u, bool down)
      : in(in), out(out), k(k), u(u), dx(down ? 0 : 1), dy(down ? 1 : 0) {}
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y)
      for (int x = 0; x < out->w; ++x) {
        // The output is smaller by u on either side, so output pixel 0 is centred on source pixel
        // u and the taps stay within 0 .. 2u. The input must be a different plane from the output,
        // as neighbours are read while results are written.
        const int cx = x + u * dx, cy = y + u * dy;
        float s = k[0] * in.at(cx, cy);
        for (int j = 1; j <= u; ++j) s += k[j] * (in.at(cx - j * dx, cy - j * dy) + in.at(cx + j * dx, cy + j * dy));
        out->px[size_t(y) * out->w + x] = s;
      }
  }

private:
  const Plane& in;
  Plane* out;
  const std::vector<float>& k;
  int u, dx, dy;
};

// Across: output row r is source row r, 2u narrower.
class MFHI2IFiltTask : public MFI2IFiltTask {
public:
  MFHI2IFiltTask(const Plane& in, Plane* out, const std::vector<float>& k, int u)
      : MFI2IFiltTask(in, out, k, u, false) {}
};

// Down: output row r from source rows r .. r + 2u, 2u lower.
class MFVI2IFiltTask : public MFI2IFiltTask {
public:
  MFVI2IFiltTask(const Plane& in, Plane* out, const std::vector<float>& k, int u)
      : MFI2IFiltTask(in, out, k, u, true) {}
};

// The separable filter: 2u narrower, then 2u lower, each pass over the
// pool (on the caller without one).
Plane Filtered(const Plane& in, const std::vector<float>& k, int u) {
  Plane h;
  // The origin moves with the trimmed border, so frame coordinates stay valid. With u 2, a 40 x 30
  // plane at (100, 50) becomes 36 x 30 at (102, 50), then 36 x 26 at (102, 52). The caller makes
  // sure that both sides exceed 2u.
  h.w = in.w - 2 * u, h.h = in.h, h.left = in.left + u, h.top = in.top;
  h.px.resize(size_t(h.w) * h.h);
  MFHI2IFiltTask across(in, &h, k, u);
  ParallelPool::Run(ThePool, &across, 0, h.h, kFilterRowsPerQuantum);
  Plane v;
  v.w = h.w, v.h = h.h - 2 * u, v.left = h.left, v.top = h.top + u;
  v.px.resize(size_t(v.w) * v.h);
  MFVI2IFiltTask down(h, &v, k, u);
  ParallelPool::Run(ThePool, &down, 0, v.h, kFilterRowsPerQuantum);
  return v;
}

float Bilinear(const Plane& p, double x, double y) {
  x = std::clamp(x, 0.0, double(p.w - 1));
  y = std::clamp(y, 0.0, double(p.h - 1));
  // The cell starts at the last but one pixel at most, so the far edge is reached with a fraction
  // of 1: in a width of 5, x = 4 gives ix 3 and fx 1. A plane one pixel wide uses pixel 0 for both
  // neighbours.
  const int ix = std::min(int(x), p.w - 2 < 0 ? 0 : p.w - 2), iy = std::min(int(y), p.h - 2 < 0 ? 0 : p.h - 2);
  const double fx = x - ix, fy = y - iy;
  const int ix1 = std::min(ix + 1, p.w - 1), iy1 = std::min(iy + 1, p.h - 1);
  const double top = p.at(ix, iy) * (1 - fx) + p.at(ix1, iy) * fx;
  const double bottom = p.at(ix, iy1) * (1 - fx) + p.at(ix1, iy1) * fx;
  return static_cast<float>(top * (1 - fy) + bottom * fy);
}

// The image sampler's kernel at 64 sub-pixel phases: taps t from e before
// the sample's pixel; samples outside the plane are left out.
float SampleKernel(const Plane& p, double x, double y, const float* table, int t, int e) {
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  int px = static_cast<int>(std::lround((x - ix) * kResamplePhases));
  int py = static_cast<int>(std::lround((y - iy) * kResamplePhases));
  // Rounding can reach a full pixel: a fraction of 0.997 times 64 rounds to 64, which is phase 0
  // of the next pixel. Without the carry the index would run into another phase's weights.
  if (px == kResamplePhases) px = 0, ++ix;
  if (py == kResamplePhases) py = 0, ++iy;
  const int entry = t == 6 ? kTaps6Entry : kTaps4Entry;
  const float* w = table + size_t(py * kResamplePhases + px) * entry;
  double sum = 0;
  for (int l = 0; l < t; ++l) {
    const int sy = iy - e + l;
    // The weights of skipped samples are not made up for, so the sum would fade near an edge.
    // NeuralMatchIn picks its grid with a margin that keeps the weighted taps inside.
    if (sy < 0 || sy >= p.h) continue;
    for (int n = 0; n < t; ++n) {
      const int sx = ix - e + n;
      if (sx >= 0 && sx < p.w) sum += w[l * t + n] * p.at(sx, sy);
    }
  }
  return static_cast<float>(sum);
}

const float* KernelTableOf(int filter) {
  switch (filter) {
    case 1: return TheUpsampleWeights.lanczos2F;
    case 2: return TheUpsampleWeights.lanczos3F;
    case 3: return TheUpsampleWeights.mitchellF;
    default: return nullptr;
  }
}

// The sample grid: output row r, column c is the region sampled at
// origin + (c, r) x step (frame pixels), normalised for the network.
class MFWarperTask : public ParallelTask {
public:
  MFWarperTask(const Plane& plane, int filter, int nx, double ox, double oy, double sx, double sy, float* out,
               int outStride)
      : plane(plane), table(KernelTableOf(filter)), nx(nx), ox(ox), oy(oy), sx(sx), sy(sy), out(out),
        outStride(outStride) {
    // Fills the tap count and the offset of the first tap that SampleKernel needs. A filter
    // outside 1 .. 3 has no table and is sampled bilinearly, without using them.
    LIKernel(std::clamp(filter, 0, 3), &taps, &kernelMargin);
  }
  void Run(int first, int count, int) override {
    for (int r = first; r < first + count; ++r)
      for (int c = 0; c < nx; ++c) {
        const double x = ox + c * sx - plane.left, y = oy + r * sy - plane.top;
        const float v = table ? SampleKernel(plane, x, y, table, taps, kernelMargin) : Bilinear(plane, x, y);
        // Maps 0 to -127, 0.5 to 0 and 1 to 127. Rows are outStride apart because the tensor may
        // be wider than the grid.
        out[size_t(r) * outStride + c] = 254.0f * v - 127.0f;
      }
  }

private:
  const Plane& plane;
  const float* table;
  int taps = 2, kernelMargin = 0;
  int nx;
  double ox, oy, sx, sy;
  float* out;
  int outStride;
};

bool Contains(const LIRegion& r, const RECT& want) {
  return r.rect.left <= want.left && r.rect.top <= want.top && r.rect.right >= want.right &&
         r.rect.bottom >= want.bottom;
}

}  // namespace

int NeuralMatchIn(NNEvaluator* e, const NeuralMatchSettings& st, int filter, int W, int H,
                  const double size[2], double position[2],
                  const std::function<LIRegion*(const RECT&)>& fetch, const LIRegion* given) {
  const NNModelInfo* model = e->model.get();
  if (!model) return 0;
  const int K = model->kernelSize, M = (K - 1) / 2;
  const double hx = W * 0.5 * size[0], hy = H * 0.5 * size[1];
  const double g = NeuralSampleStep(hx, st.spotReduction, K);
  // Written as a negation so that NaN fails too; g is a divisor below.
  if (!(g > 0) || !std::isfinite(g)) return 0;
  int u = 0;
  std::vector<float> kernel;
  // Steps above 1.3 pixels would skip detail and alias, so the image is smoothed first. With g 4
  // the scale is 0.9 and the radius u comes out as 2; otherwise u stays 0 and no filter runs.
  if (g > 1.3) kernel = MakeGaussKernel(0.225 * g, &u);
  static const int kMargins[4] = {0, 1, 2, 1};
  // Pixels needed beyond those next to a sample: the interpolation kernel's share by filter
  // number, plus the radius of the smoothing.
  const int em = kMargins[std::clamp(filter, 0, 3)] + u;
  // Upper limit on samples per axis. With searchFraction 1 and K 11 it is 2 * 13 + 15 = 41; a
  // parityRequirement of 0 raises that to 42, while a negative one leaves it alone.
  int Nn = static_cast<int>(std::ceil(2 * (st.searchFraction * K + 2) + K + 4));
  if (model->parityRequirement >= 0 && (Nn & 1) != model->parityRequirement) ++Nn;
  const int tx = static_cast<int>(std::floor(hx * (1 + st.searchFraction) / g));
  const int ty = static_cast<int>(std::floor(hy * (1 + st.searchFraction) / g));
  // Pixel centres lie on whole numbers, so position 0 in a width of 1920 is 959.5. The last lines
  // of this function invert this.
  const double cx = (position[0] + 1) * W / 2 - 0.5, cy = (position[1] + 1) * H / 2 - 0.5;
  // The reach each way that keeps the sampler's support inside the image.
  auto before = [&](double c, int t, int* edge) {
    // Starts two samples past the search reach and gives up one at a time until the support fits.
    // With c 10, g 2, t 3 and em 1, k 5 would need pixel -1, so k becomes 4 and the edge is pixel
    // 1.
    int k = t + 2;
    while (k >= 0 && std::floor(c - k * g) - em < 0) --k;
    *edge = static_cast<int>(std::floor(c - k * g)) - em;
    return k;
  };
  auto after = [&](double c, int t, int limit, int* edge) {
    // The same towards the far side, where the edge is the last pixel needed and must stay below
    // the limit.
    int k = t + 2;
    while (k >= 0 && std::ceil(c + k * g) + em >= limit) --k;
    *edge = static_cast<int>(std::ceil(c + k * g)) + em;
    return k;
  };
  int x0, x1, y0, y1;
  const int kL = before(cx, tx, &x0), kR = after(cx, tx, W, &x1);
  const int kT = before(cy, ty, &y0), kB = after(cy, ty, H, &y1);
  // The network needs M samples on either side of a response, and two more leave room for
  // neighbours about the predicted place. Too close to the image border, the search is refused
  // here.
  if (kL < M + 2 || kR < M + 2 || kT < M + 2 || kB < M + 2) return 0;
  const int nx = std::min(kL + kR + 1, Nn), ny = std::min(kT + kB + 1, Nn);
  if (nx - (K - 1) < 3 || ny - (K - 1) < 3) return 0;
  const int tileW = model->tileWidth + K - 1, tileH = model->tileHeight + K - 1;
  // A grid larger than the network's input tile cannot be fed to it.
  if (nx > tileW || ny > tileH) return 0;

  // The edges are the last pixels needed, so one is added for the exclusive right and bottom.
  const RECT want{x0, y0, x1 + 1, y1 + 1};
  LIRegion* made = nullptr;
  // The caller's region is used only if it covers everything wanted. Otherwise one is fetched, and
  // made remembers that it is ours to free.
  const LIRegion* region = given && Contains(*given, want) ? given : (made = fetch ? fetch(want) : nullptr);
  if (!region) return 0;
  Plane plane = FromRegion(*region, want);
  FreeLIRegion(made);
  if (u > 0) {
    if (plane.w <= 2 * u || plane.h <= 2 * u) return 0;
    // Trims u from each side, which the margin em already included, so the interpolation support
    // is still covered.
    plane = Filtered(plane, kernel, u);
  }
  const double gx0 = cx - kL * g, gy0 = cy - kT * g;
  // Equals g unless the sample count was capped, in which case the same span is covered by wider
  // steps. With kL = kR = 20 and g 2, 41 samples keep step 2, while a cap of 33 gives 80 / 32 =
  // 2.5.
  const double stepX = (kL + kR) * g / (nx - 1), stepY = (kT + kB) * g / (ny - 1);

  NNTensor in;
  if (model->channelAxis == 1)
    NNTensor::Create(&in, 4, 1, 1, tileH, tileW);
  else
    NNTensor::Create(&in, 4, 1, tileH, tileW, 1);
  if (!in.made || !in.data) return 0;
  MFWarperTask warp(plane, filter, nx, gx0, gy0, stepX, stepY, in.data, tileW);
  // Fills the top-left ny by nx part of the tile; the response is read back only where it depends
  // on that part.
  ParallelPool::Run(ThePool, &warp, 0, ny, kWarpRowsPerQuantum);
  e->SetParameter(static_cast<float>(st.contrast));
  std::string error;
  std::unique_ptr<NNTensor> out = NNEvaluator::Run(e, &in, &error);
  if (!out || !out->data) return 0;
  const int stride = model->channelAxis == 1 ? out->n3 : out->n2;
  const int outRows = model->channelAxis == 1 ? out->n2 : out->n1;
  // A response needs a full K x K window of samples: 41 samples and K 11 leave 31 positions,
  // further limited by the size of the output.
  const int rows = std::min(ny - K + 1, outRows), cols = std::min(nx - K + 1, stride);
  bool found = false;
  uint16_t best = 0;
  double bx = 0, by = 0;
  // Starts at 1 and stops one short of the end, so a candidate has a neighbour on all sides.
  for (int r = 1; r <= rows - 2; ++r)
    for (int c = 1; c <= cols - 2; ++c) {
      uint16_t amp;
      double dx, dy;
      if (!NNPeakAt(out->data, stride, c, r, st.minAmplitude, &amp, &dx, &dy)) continue;
      // The first peak is accepted whatever its amplitude; later ones must be strictly stronger,
      // so the earlier in row order wins a tie.
      if (!found || amp > best) {
        found = true;
        best = amp;
        bx = c + dx;
        by = r + dy;
      }
    }
  if (!found) return 0;
  // Response c covers samples c .. c + K - 1, so its centre is sample c + M. With M 5 and kL 20 at
  // an uncapped step, a peak at 15 is sample 20, exactly cx: no movement.
  const double p = gx0 + (bx + M) * stepX, q = gy0 + (by + M) * stepY;
  position[0] = 2 * (p + 0.5) / W - 1;
  position[1] = 2 * (q + 0.5) / H - 1;
  return 1;
}

namespace {

double DoubleField(QilI* s, int t, int field) {
  // A field of another type reads as 0, which NeuralMatch takes as not set.
  return s->GetSafeType(A_TRACKER, t, field) == DT_DBL ? s->GetDouble(A_TRACKER, t, field) : 0.0;
}

std::string ModelOf(QilI* s, int t) {
  Str name;
  if (s->GetSafeType(A_TRACKER, t, TrkF::NnModel) == DT_STR) s->GetString(&name, A_TRACKER, t, TrkF::NnModel);
  // Text may be null, and a std::string must not be built from a null pointer.
  return name.Text() ? name.Text() : "";
}

}  // namespace

int NeuralMatch(QilI* s, const MatchRequest& r, double position[2], const LIRegion* region) {
  if (!s || r.tracker < 0) return 0;
  std::string error;
  // Held for this call: a blip run that drops the shared evaluator meanwhile
  // cannot free it under this search.
  std::shared_ptr<NNEvaluator> e = SharedTrackingEvaluator(ModelOf(s, r.tracker), &error);
  if (!e || !e->model) return 0;
  const NNModelInfo& m = *e->model;
  // Zero or a non-finite value selects the model's own default, so a stored 0 cannot be used as a
  // real setting.
  auto pick = [](double field, double fallback) { return field != 0 && std::isfinite(field) ? field : fallback; };
  NeuralMatchSettings st;
  st.contrast = pick(DoubleField(s, r.tracker, TrkF::NnMinContrast), m.minContrast);
  st.searchFraction = pick(DoubleField(s, r.tracker, TrkF::NnSearchFraction), m.supvSearch);
  st.spotReduction = pick(DoubleField(s, r.tracker, TrkF::NnSpotReduction), m.supvReduction);
  st.minAmplitude = pick(DoubleField(s, r.tracker, TrkF::NnMinAmplitude), m.minAmplitude);
  ShotImages* images = s->GetShotImages(r.shot);
  if (!images) return 0;
  const TrackImages track = ShotTrackImages(images);
  const double size[2] = {2 * r.patternHalf[0], 2 * r.patternHalf[1]};
  // From here on a failed search still leaves the prediction in position; the earlier returns do
  // not touch it. The search works on the copy p, which is taken over on success.
  position[0] = r.predicted[0];
  position[1] = r.predicted[1];
  double p[2] = {r.predicted[0], r.predicted[1]};
  const int found = NeuralMatchIn(e.get(), st, r.filter, r.width, r.height, size, p,
                                  [&](const RECT& rect) {
                                    // Called when the given region is missing or too small. It
                                    // captures locals by reference, so it must not outlive this
                                    // call.
                                    return FetchLIRegion(track, r.width, r.height, r.frame, rect, r.channel);
                                  },
                                  region);
  if (found) position[0] = p[0], position[1] = p[1];
  return found;
}

int TrackNeuralAtFrame(QilI* s, int t, int frame, double position[2], double halfSearch) {
  if (!s || t < 0) return 0;
  MatchRequest r;
  r.tracker = t;
  r.kind = s->GetInt(A_TRACKER, t, TrkF::Kind);
  // The shot is reached through the tracker's owner object, and the filter is a setting of that
  // shot.
  r.shot = s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  r.lightingInvariant = s->GetInt(A_SHOT, r.shot, ShotF::LiTracking);
  r.filter = s->GetInt(A_SHOT, r.shot, ShotF::TrackerFilterType);
  r.factor = std::max(1, s->GetInt(A_SHOT, r.shot, ShotF::HiRezFactor));
  r.frame = frame;
  ShotImages* images = s->GetShotImages(r.shot);
  if (!images) return 0;
  images->GetSize(&r.width, &r.height);
  // The sizes are divisors further down, so an image without an extent ends the call here.
  if (r.width <= 0 || r.height <= 0) return 0;
  // Position is both input and output: the starting guess goes in and the match comes back.
  r.predicted[0] = position[0];
  r.predicted[1] = position[1];
  double w, h;
  s->GetSizeWH(t, frame, &w, &h);
  r.patternHalf[0] = w / 2;
  r.patternHalf[1] = h / 2;
  // A negative value asks for the tracker's own search size; otherwise it is divided by the image
  // width and height.
  if (halfSearch < 0) {
    s->GetSearchSize(t, frame, &r.searchHalf[0], &r.searchHalf[1]);
  } else {
    r.searchHalf[0] = halfSearch / r.width;
    r.searchHalf[1] = halfSearch / r.height;
  }
  r.channel = s->GetInt(A_TRACKER, t, TrkF::Channel);
  return NeuralMatch(s, r, position, nullptr);
}

void InstallNeuralMatcher() {
  NeuralHooks hooks;
  // The hooks read TheSceneInterface when they run, not when installed, so they follow a change of
  // scene. The unnamed double pointer is not filled in.
  hooks.match = [](const MatchRequest& r, const LIRegion* region, double position[2], double*) {
    return NeuralMatch(TheSceneInterface, r, position, region);
  };
  hooks.refine = [](int t, int f, double position[2], double*, double radius) {
    return TrackNeuralAtFrame(TheSceneInterface, t, f, position, radius);
  };
  // The folders of the supervised-tracking models: what trackers store.
  hooks.offered = [] {
    std::vector<std::string> folders;
    for (int i = 0; i < NNModelList::CountOfKind(2); ++i) folders.push_back(NNModelList::NameOfKind(i, 2));
    return folders;
  };
  hooks.offeredNames = [] { return NNModelList::NamesOfKind(2); };
  InstallNeuralHooks(hooks);
}
