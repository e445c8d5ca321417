// Tiled network evaluation and peak extraction.
#include "ml/nnblips.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cpufeatures.h"
#include "image/imgbuffer.h"
#include "ml/nnblips_pvt.h"

namespace {

inline float NormalisedSample(float v) { return 254.0f * v - 127.0f; }

}  // namespace

bool NNInputLayoutSupported(int channels, int channelAxis) {
  return channels == 1 || (channels == 3 && (channelAxis == 1 || channelAxis == 3));
}

// Resizes before filling, so a vector reused for frames of one size keeps its storage. With one
// channel the axis plays no part; for three on axis 1, channel c of pixel (x, y) lands at c * W *
// H + y * W + x.
bool PrepareNNLayers(ImgBuffer* frame, int channels, int channelAxis, std::vector<float>* layers) {
  if (!NNInputLayoutSupported(channels, channelAxis)) return false;
  const int W = frame->Wid(), H = frame->Hei();
  const size_t plane = size_t(W) * H;
  layers->resize(plane * channels);
  float* out = layers->data();
  if (channels == 1) {
    for (int y = 0; y < H; ++y) {
      float* row = out + size_t(y) * W;
      frame->GetGrayRowFloat(0, y, W, row);
      for (int x = 0; x < W; ++x) row[x] = NormalisedSample(row[x]);
    }
    return true;
  }
  if (channelAxis == 3) {
    for (int y = 0; y < H; ++y) {
      float* row = out + size_t(y) * 3 * W;
      frame->GetRowFloat(0, y, W, row);
      for (int i = 0; i < 3 * W; ++i) row[i] = NormalisedSample(row[i]);
    }
    return true;
  }
  // Channels first: a row in short pieces through a small buffer, split
  // into the three layers.
  constexpr int kPiece = 64;
  float piece[3 * kPiece];
  for (int y = 0; y < H; ++y)
    for (int x0 = 0; x0 < W; x0 += kPiece) {
      const int n = std::min(kPiece, W - x0);
      frame->GetRowFloat(x0, y, n, piece);
      for (int c = 0; c < 3; ++c) {
        float* dst = out + c * plane + size_t(y) * W + x0;
        for (int i = 0; i < n; ++i) dst[i] = NormalisedSample(piece[3 * i + c]);
      }
    }
  return true;
}

void NNInputTileSize(const NNModelInfo& model, int* tw, int* th) {
  const int k = model.kernelSize;
  *tw = model.tileWidth + k - 1;
  *th = model.tileHeight + k - 1;
  // A negative requirement means none. Tile width 256 with kernel 15 gives an input 270 wide; a
  // requirement of 1 makes it 271.
  if (model.parityRequirement >= 0) {
    if ((*tw & 1) != model.parityRequirement) *tw = model.tileWidth + k;
    if ((*th & 1) != model.parityRequirement) *th = model.tileHeight + k;
  }
}

// Walks the frame in steps of sx by sy, the part of a tile that remains once the margin is lost on
// both sides. Input tiles therefore overlap by 2m samples while their answers meet without a gap.
int EvalTiledNN(NNEvaluator* e, const float* layer, int W, int H, int tw, int th, int tilesPerBatch,
                std::unique_ptr<NNTensor>* tensor, float* out, std::string* error) {
  const NNModelInfo* model = e->model.get();
  if (!model) {
    *error = "Error: no network is loaded";
    return 0;
  }
  if (model->nInpChan != 1 || model->nOutChan != 1) {
    *error = "Error: the neural net " + model->folder + " must have one input and one output channel";
    return 0;
  }
  const int m = e->margin;
  const int sx = tw - 2 * m, sy = th - 2 * m;
  if (sx <= 0 || sy <= 0 || W <= 2 * m || H <= 2 * m) {
    *error = "Error: the frame is smaller than the neural net's tile";
    return 0;
  }
  // Rounded up so that the last tile covers the rest. W = 1920, m = 7 and tw = 270 give sx = 256
  // and nx = (1906 + 255) / 256 = 8, the last tile starting at 1792.
  const int nx = (W - 2 * m + sx - 1) / sx, ny = (H - 2 * m + sy - 1) / sy;
  const int n = nx * ny;
  const int b = tilesPerBatch > 0 ? tilesPerBatch : n;
  const bool first = model->channelAxis == 1;
  *tensor = first ? NNTensor::Reshape(std::move(*tensor), 4, b, 1, th, tw)
                  : NNTensor::Reshape(std::move(*tensor), 4, b, th, tw, 1);
  if (!*tensor || !(*tensor)->data) {
    *error = "Error: the neural net's input tensor cannot be made";
    return 0;
  }
  // The tiles write the interior alone, so the margin has to be cleared here.
  memset(out, 0, sizeof(float) * size_t(W) * H);
  float* in = (*tensor)->data;
  const size_t item = size_t(tw) * th;
  for (int t0 = 0; t0 < n; t0 += b) {
    for (int i = 0; i < b && t0 + i < n; ++i) {
      const int x0 = (t0 + i) % nx * sx, y0 = (t0 + i) / nx * sy;
      // At the right edge the samples inside the frame are copied and the rest of the tile keeps
      // old contents. The answers kept below stop 2m earlier: from x0 = 1792, 128 samples go in
      // and 114 come out.
      const int cols = std::min(tw, W - x0);
      for (int r = 0; r < th && y0 + r < H; ++r)
        memcpy(in + i * item + size_t(r) * tw, layer + size_t(y0 + r) * W + x0, sizeof(float) * cols);
    }
    std::unique_ptr<NNTensor> result = NNEvaluator::Run(e, tensor->get(), error);
    if (!result) return 0;
    const int chans = first ? result->n1 : result->n3;
    const int rows = first ? result->n2 : result->n1, columns = first ? result->n3 : result->n2;
    // The copy below relies on these sizes, so an answer of another shape must be refused before
    // its data is read.
    if (result->ndim != 4 || result->n0 != b || chans != 1 || rows != sy || columns != sx ||
        !result->data) {
      *error = "Error: the neural net " + model->folder + " answered with an unexpected tile shape";
      return 0;
    }
    for (int i = 0; i < b && t0 + i < n; ++i) {
      const int x0 = (t0 + i) % nx * sx, y0 = (t0 + i) / nx * sy;
      const int cols = std::min(sx, W - 2 * m - x0);
      const float* src = result->data + size_t(i) * sx * sy;
      for (int j = 0; j < sy && y0 + j < H - 2 * m; ++j)
        memcpy(out + size_t(y0 + m + j) * W + x0 + m, src + size_t(j) * sx, sizeof(float) * cols);
    }
  }
  return 1;
}

// Stores the column every time and advances n on a hit, which avoids a branch per sample. out
// needs room for hi - lo + 1 entries, and the rows must be readable from lo - 1 to hi + 1.
int NNRowCandidatesPlain(const float* up, const float* row, const float* down, int lo, int hi, int32_t* out) {
  int n = 0;
  for (int x = lo; x <= hi; ++x) {
    const float c = row[x];
    const bool ok = (c > up[x - 1]) & (c > up[x]) & (c > up[x + 1]) & (c > row[x - 1]) & (c >= row[x + 1]) &
                    (c >= down[x - 1]) & (c >= down[x]) & (c >= down[x + 1]);
    out[n] = x;
    n += ok;
  }
  return n;
}

bool NNPeakAt(const float* E, int stride, int x, int y, double minAmplitude, uint16_t* amplitude,
              double* dx, double* dy) {
  const float* c = E + size_t(y) * stride + x;
  const float e = *c;
  // Written as a negation so that a NaN sample is refused too.
  if (!(e > minAmplitude)) return false;
  const float* up = c - stride;
  const float* down = c + stride;
  // Strict against the neighbours earlier in reading order but not the later ones, so of two equal
  // neighbours just the first counts as the peak.
  if (!(e > up[-1] && e > up[0] && e > up[1] && e > c[-1])) return false;
  if (!(e >= c[1] && e >= down[-1] && e >= down[0] && e >= down[1])) return false;
  // One of the four later neighbours may equal the peak; two or more make a plateau, which is
  // refused.
  const int less = (c[1] < e) + (down[-1] < e) + (down[0] < e) + (down[1] < e);
  if (less < 3) return false;
  // Half the peak plus an eighth of the four direct neighbours. With e = 0.5, left and up 0.3,
  // right and down 0.4, this is 0.425 * 65535, stored as 27852.
  const double a = 65535.0 * (0.5 * e + 0.125 * (double(c[-1]) + c[1] + up[0] + down[0]));
  *amplitude = static_cast<uint16_t>(std::nearbyint(std::clamp(a, 0.0, 65535.0)));
  // Vertex of the parabola through three samples. For 0.3, 0.5, 0.4, dl = -0.2 and dr = -0.1 give
  // 0.5 * -0.1 / -0.3, about 0.17 towards the higher side.
  auto offset = [e](double before, double after) {
    const double dl = before - e, dr = after - e;
    return dl + dr == 0 ? 0.0 : 0.5 * (dl - dr) / (dl + dr);
  };
  *dx = offset(c[-1], c[1]);
  *dy = offset(up[0], down[0]);
  return true;
}

void ExtractNNBlips(const float* E, int W, int H, int m, double a0, double d,
                    const NNBlipKeyFilter& keyFilter, std::vector<Blip>* blips) {
  int32_t histogram[512] = {};
  // The candidates of the thread's last frame: their storage is reused.
  thread_local std::vector<Blip> found;
  found.clear();
  // The peak test reads one sample around, so a border of 1 stays even without a margin.
  const int lo = std::max(m, 1);
  const int size = 2 * m + 1;
  const int hiX = std::min(W - m - 1, W - 2);
  auto consider = [&](int x, int y) {
    uint16_t amp;
    double dx, dy;
    if (!NNPeakAt(E, W, x, y, a0, &amp, &dx, &dy)) return;
    // Amplitudes 0 to 65535 fall into 512 counters of 128 values; 65535 goes to counter 511.
    ++histogram[amp >> 7];
    Blip b{};
    b.trk = -1;
    // Pixel centres sit at x + 0.5 and the frame spans -1 to 1: with W = 100, x = 49 and dx = 0.5
    // give u = 0.
    b.u = static_cast<float>(2.0 * (x + 0.5 + dx) / W - 1.0);
    b.v = static_cast<float>(2.0 * (y + 0.5 + dy) / H - 1.0);
    b.previous = -1;
    b.following = -1;
    b.type = 64;
    b.size = static_cast<uint16_t>(size);
    b.amplitude = amp;
    b.obj = -1;
    found.push_back(b);
  };
  thread_local std::vector<int32_t> columns;
  columns.resize(size_t(std::max(W, 1)));
  const bool avx = (ProcessorFeatures() & PF_AVX) != 0;
  for (int y = lo; y <= std::min(H - m - 1, H - 2); ++y) {
    const float* row = E + size_t(y) * W;
    const int n = hiX < lo ? 0
                  : avx    ? NNRowCandidatesAvx(row - W, row, row + W, lo, hiX, columns.data())
                           : NNRowCandidatesPlain(row - W, row, row + W, lo, hiX, columns.data());
    for (int i = 0; i < n; ++i) consider(columns[i], y);
  }
  // Runs before the threshold is chosen, so that blips it takes away do not use up the density.
  if (keyFilter) keyFilter(&found, histogram);
  // A negative amplitude would index below the histogram: it cuts at 0;
  // amplitudes are at most 1 and a frame has at most a blip per pixel.
  int cut = static_cast<int>(std::clamp(a0, 0.0, 1.0) * 512.0);
  if (cut <= 511) {
    // 1920 x 1080 at 0.002 wants 4147 blips. The walk down stops at the counter that reaches this
    // number and keeps that counter whole, so more may remain. When too few exist, the cut from a0
    // stands.
    const int64_t want = static_cast<int64_t>(std::nearbyint(double(W) * std::clamp(d, 0.0, 1.0) * H));
    int64_t sum = 0;
    for (int c = 511; c >= cut; --c) {
      sum += histogram[c];
      if (sum >= want) {
        cut = c;
        break;
      }
    }
  }
  blips->clear();
  if (cut > 511) return;
  // Back from counters to amplitude units: a0 = 0.02 gives cut 10 and floor 1280. The averaged
  // amplitude can lie below this although the sample itself exceeded a0.
  const uint32_t floor = uint32_t(cut) * 128;
  for (const Blip& b : found)
    if (b.amplitude >= floor) blips->push_back(b);
}
