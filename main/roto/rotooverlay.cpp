// The roto overlay: the pixel owner by the shot's layers, and the
// checkerboard shading of every pixel the object does not own, run by rows
// on the pool.
#include "roto/rotooverlay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "camview/camgamma.h"
#include "camview/camlayers_pvt.h"
#include "camview/overlaypoints.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "roto/rotolayer.h"
#include "roto/spline.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

int Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// The first script graphics group holding a valid learned mask of the
// picture's size.
ImgBuffer* LearnedMask(QilI* scene, int w, int h) {
  const CamOverlayPoints* groups = scene->overlayPoints;
  for (int i = 0, n = groups ? groups->Count() : 0; i < n; ++i) {
    ImgBuffer* mask = groups->At(i)->mask;
    if (mask && std::strcmp(mask->MetaFind("mlStatus"), "mlValid") == 0 && mask->Wid() == w &&
        mask->Hei() == h)
      return mask;
  }
  return nullptr;
}

class RotoOverlayTask : public ParallelTask {
 public:
  RotoOverlayTask(QilI* scene, int object, int shot, int frame, int opacity,
                  const BITMAPINFOHEADER& header, const uint8_t* src, uint8_t* dst)
      : object(object), src(src), dst(dst), layout(DibLayoutOf(header)), w(header.biWidth),
        h(Rows(header)), bottomUp(header.biHeight > 0), owners(scene, shot, frame, w, h) {
    mask = LearnedMask(scene, w, h);
    if (!mask) {
      ImgBuffer* levels = RotoAlphaLevelFrame(scene, shot, frame);
      owners.UseAlphaLevels(scene, shot, object, levels);
      if (levels) levels->Release();
    }
    uint32_t c1 = static_cast<uint32_t>(PrefColor(mask ? 409 : 292));
    uint32_t c2 = static_cast<uint32_t>(PrefColor(mask ? 410 : 293));
    a = opacity < 0 ? 0 : opacity > 256 ? 256 : opacity;
    keep = 256 - a;
    Split(c1, colour[0]);
    Split(c2, colour[1]);
    tile = RotoCheckerTile(w);
    shift = RotoCheckerShift(scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect), w, h);
  }

  void Run(int first, int count, int) override {
    std::vector<float> grey(mask ? static_cast<size_t>(w) : 0);
    std::vector<int> owner(mask ? 0 : static_cast<size_t>(w));
    for (int y = first; y < first + count; ++y) {
      const size_t at = static_cast<size_t>(bottomUp ? h - 1 - y : y) * layout.stride;
      std::memcpy(dst + at, src + at, static_cast<size_t>(layout.stride));
      if (mask)
        mask->GetGrayRowFloat(0, y, w, grey.data());
      else
        owners.RowOwners(y, owner.data());
      uint8_t* p = dst + at;
      for (int x = 0; x < w; ++x, p += layout.bytesPerPixel) {
        const bool shaded = mask ? grey[x] > 0.5f : owner[x] != object;
        if (!shaded) continue;
        const uint8_t* c = colour[((x ^ (y >> shift)) & tile) ? 1 : 0];
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * keep / 256 + c[k]);
      }
    }
  }

 private:
  // The colour's bytes in the bitmap's order, premultiplied by the opacity.
  void Split(uint32_t c, uint8_t out[3]) const {
    const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    out[layout.redByte] = static_cast<uint8_t>(red * a / 256);
    out[1] = static_cast<uint8_t>(green * a / 256);
    out[2 - layout.redByte] = static_cast<uint8_t>(blue * a / 256);
  }

  int object;
  const uint8_t* src;
  uint8_t* dst;
  DibPixelLayout layout;
  int w, h;
  bool bottomUp;
  RotoOwners owners;
  ImgBuffer* mask = nullptr;
  int a = 0, keep = 256, tile = 16, shift = 0;
  uint8_t colour[2][3] = {};
};

}  // namespace

struct RotoOwners::Layers {
  std::vector<std::unique_ptr<scene::IRotoLayer>> layers;
  // The outline of each layer that has one (filled by rows), else null
  // (tested pixel by pixel).
  std::vector<const scene::Spline*> outlines;
  // Each outline's lowest and highest sample v: a group of rows outside
  // them lists none of its edges.
  std::vector<std::pair<double, double>> outlineV;
  std::vector<int> objects;
  // Never reused, unlike an address: it names these owners in the threads'
  // band tables.
  uint64_t serial = 0;
  // The u of each pixel centre of a row, as the pixel test computes it.
  std::shared_ptr<const std::vector<double>> centreU;
};

namespace {

std::atomic<uint64_t> gOwnersSerial{0};

// The u of the centre of pixel x of a row of w at the aspect: every test of
// a pixel uses this one expression.
double PixelCentreU(int x, int w, double aspect) { return ((x + 0.5) * 2 / w - 1) * aspect; }

// The centres' u of a row of w pixels at the aspect, kept for the next
// owners: frame after frame of a shot asks for the same row.
std::shared_ptr<const std::vector<double>> CentreTable(int w, double aspect) {
  static std::mutex lock;
  static auto& last = *new std::shared_ptr<const std::vector<double>>();
  static int lastW = -1;
  static double lastAspect = 0;
  const std::lock_guard<std::mutex> hold(lock);
  if (!last || lastW != w || lastAspect != aspect) {
    auto table = std::make_shared<std::vector<double>>(static_cast<size_t>(w > 0 ? w : 0));
    for (int x = 0; x < w; ++x) (*table)[x] = PixelCentreU(x, w, aspect);
    last = std::move(table);
    lastW = w;
    lastAspect = aspect;
  }
  return last;
}

// Rows are decided by bands of kBandRows rows, and a thread lists the
// candidate edges of a group of bands (kGroupBands, or more) when it first
// reaches one: a task of kRotoTaskRows rows lists its own group, so the edge
// work runs on the workers beside the rows rather than before them.
constexpr int kBandRows = 16;
constexpr int kGroupBands = 2;
static_assert(kRotoTaskRows == kBandRows * kGroupBands, "a task of rows is one group of bands");

}  // namespace

// The candidate edges of bands [from, to) of one set of owners: outline i's
// for band b are edges[i][first[i][b - from]] to edges[i][first[i][b - from + 1] - 1].
struct RotoOwners::Bands {
  uint64_t serial = 0;
  int from = 0, to = 0;
  std::vector<std::vector<int32_t>> first, edges;
};

namespace {

// Each edge goes to the bands its rows reach, and more either side against
// rounding; the spans test the crossing exactly, so an edge listed
// where it does not cross does no harm.
void ListBandEdges(const scene::Spline& outline, std::pair<double, double> outlineV, int h, int from, int to,
                   std::vector<int32_t>* first, std::vector<int32_t>* edges) {
  const std::vector<scene::UV>& samples = outline.Samples();
  const double scale = outline.ScaleV();
  // Edges wholly above or below the group's rows are dropped by their v
  // alone; the rest by the rows they span, held to the picture's.
  const auto vOfRow = [h, scale](double r) { return ((r + 0.5) * 2 / h - 1) * scale; };
  const double v0 = vOfRow(from * kBandRows - 3.0), v1 = vOfRow(to * kBandRows + 3.0);
  const double vLo = std::min(v0, v1), vHi = std::max(v0, v1);
  const auto row = [h, scale](double v) { return std::clamp((v / scale + 1) * h / 2 - 0.5, -4.0, h + 4.0); };
  thread_local std::vector<std::vector<int32_t>> perBand;
  perBand.resize(static_cast<size_t>(std::max(to - from, 0)));
  for (auto& list : perBand) list.clear();
  if (!(scale > 0 && std::isfinite(scale))) {
    // A picture of one row scales every query to v = 0: list every edge.
    for (size_t e = 0; e + 1 < samples.size(); ++e)
      for (int band = from; band < to; ++band) perBand[band - from].push_back(static_cast<int32_t>(e));
  } else if (outlineV.second >= vLo && outlineV.first <= vHi) {
    for (size_t e = 0; e + 1 < samples.size(); ++e) {
      const double va = samples[e].v, vb = samples[e + 1].v;
      if (!(std::max(va, vb) >= vLo && std::min(va, vb) <= vHi)) continue;
      // floor and ceil by truncation (the clamped rows lie within h + 4 of
      // 0); the sum may round up to the next whole row, so two rows more.
      const double a = row(va), b = row(vb), shift = h + 8.0;
      const int floorLow = static_cast<int>(std::min(a, b) + shift) - static_cast<int>(shift);
      const int ceilHigh = static_cast<int>(shift) - static_cast<int>(shift - std::max(a, b));
      const int lo = std::max(floorLow - 2, from * kBandRows);
      const int hi = std::min(ceilHigh + 2, to * kBandRows - 1);
      for (int band = lo / kBandRows; band <= hi / kBandRows && lo <= hi; ++band)
        perBand[band - from].push_back(static_cast<int32_t>(e));
    }
  }
  first->assign(1, 0);
  edges->clear();
  for (int band = from; band < to; ++band) {
    edges->insert(edges->end(), perBand[band - from].begin(), perBand[band - from].end());
    first->push_back(static_cast<int32_t>(edges->size()));
  }
}

}  // namespace

RotoOwners::RotoOwners(QilI* scene, int shot, int frame, int w, int h)
    : layers(new Layers), w(w), h(h) {
  aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  layers->serial = ++gOwnersSerial;
  layers->centreU = CentreTable(w, aspect);
  for (int k = 0, n = scene->GetSafeCount(A_SHOT, shot, ShotF::Splines); k < n; ++k) {
    const int s = scene->GetInt(A_SHOT, shot, ShotF::Splines, k);
    if (s < 0 || s >= scene->GetSafeCount(A_SPLINE) || FieldInt(scene, A_SPLINE, s, SplF::Ignored) ||
        !EnabledAt(scene, A_SPLINE, s, SplF::Enables, frame))
      continue;
    layers->layers.push_back(MakeRotoLayer(scene, s, frame));
    const scene::Spline* outline = dynamic_cast<const scene::Spline*>(layers->layers.back().get());
    layers->outlines.push_back(outline);
    std::pair<double, double> bounds{0, 0};
    if (outline && !outline->Samples().empty()) {
      const auto [low, high] = std::minmax_element(outline->Samples().begin(), outline->Samples().end(),
                                                   [](const scene::UV& a, const scene::UV& b) { return a.v < b.v; });
      bounds = {low->v, high->v};
    }
    layers->outlineV.push_back(bounds);
    layers->objects.push_back(FieldInt(scene, A_SPLINE, s, SplF::Object, -1));
  }
}

RotoOwners::~RotoOwners() {
  delete layers;
  if (alphaFrame) alphaFrame->Release();
}

ImgBuffer* RotoAlphaLevelFrame(QilI* scene, int shot, int frame) {
  if (FieldInt(scene, A_SHOT, shot, ShotF::AlphaLevels) <= 1) return nullptr;
  ShotImages* images = scene->GetShotImages(shot);
  return images ? images->GetFrame(frame, 0) : nullptr;
}

void RotoOwners::UseAlphaLevels(QilI* scene, int shot, int object, ImgBuffer* frameImage) {
  const int levels = FieldInt(scene, A_SHOT, shot, ShotF::AlphaLevels);
  if (!frameImage || levels <= 1 || object < 0 || object >= scene->GetSafeCount(A_OBJ)) return;
  double r = 0;
  FieldGet(scene, DT_DBL, &r, 8, A_OBJ, object, ObjF::RotoAlpha);
  const double d = 1.0 / (levels - 1);
  alphaFrom = r - d / 2;
  alphaTo = r + d / 2;
  alphaObject = object;
  frameImage->AddRef();
  if (alphaFrame) alphaFrame->Release();
  alphaFrame = frameImage;
}

int RotoOwners::AlphaLevelOwner(int x, int y) const {
  if (!alphaFrame) return kNoRotoOwner;
  const double a = alphaFrame->GetAlphaAt(x, y);
  return a >= alphaFrom && a < alphaTo ? alphaObject : kNoRotoOwner;
}

int RotoOwners::OwnerAt(int x, int y) const {
  const double u = PixelCentreU(x, w, aspect);
  const double v = (y + 0.5) * 2 / h - 1;
  for (size_t i = layers->layers.size(); i-- > 0;)
    if (layers->layers[i]->Contains(u, v)) return layers->objects[i];
  return AlphaLevelOwner(x, y);
}

// The listed edges for row y on this thread, made when the row is the
// first of its group the thread reaches; null off the picture, where no
// band lists them.
const RotoOwners::Bands* RotoOwners::BandsOfRow(int y) const {
  if (y < 0 || y >= h) return nullptr;
  thread_local Bands table;
  const int band = y / kBandRows;
  if (table.serial != layers->serial || band < table.from || band >= table.to) {
    // A thread that goes on to the next group (a caller doing every row)
    // takes twice as many bands each time, so that it lists each edge about
    // once; a worker's tasks, seldom adjacent, take one group each.
    const bool next = table.serial == layers->serial && band == table.to;
    const int groups = next ? 2 * (table.to - table.from) : kGroupBands;
    table.serial = layers->serial;
    table.from = next ? table.to : band / kGroupBands * kGroupBands;
    table.to = std::min(table.from + groups, (h + kBandRows - 1) / kBandRows);
    const size_t n = layers->outlines.size();
    table.first.resize(n);
    table.edges.resize(n);
    for (size_t k = 0; k < n; ++k)
      if (layers->outlines[k])
        ListBandEdges(*layers->outlines[k], layers->outlineV[k], h, table.from, table.to, &table.first[k], &table.edges[k]);
  }
  return &table;
}

// The pixels [x0, x1) of row y that layer i holds, left to right.
void RotoOwners::LayerRuns(size_t i, int y, double v, const Bands* bands, std::vector<std::pair<int, int>>* runs) const {
  runs->clear();
  const scene::Spline* outline = layers->outlines[i];
  // Pixel x lies at u = centreU[x]; a span [a, b) holds the pixels whose u
  // is at least a and below b.
  const double* const centreU = layers->centreU->data();
  if (!outline) {
    for (int x = 0; x < w;) {
      while (x < w && !layers->layers[i]->Contains(centreU[x], v)) ++x;
      const int from = x;
      while (x < w && layers->layers[i]->Contains(centreU[x], v)) ++x;
      if (x > from) runs->emplace_back(from, x);
    }
    return;
  }
  thread_local std::vector<std::pair<double, double>> spans;
  if (!bands) {
    // Every edge is tested, as the pixel test does.
    outline->RowSpans(v, &spans, nullptr, 0);
  } else {
    static const int32_t kNoEdge = 0;  // an empty list, not "every edge"
    const int at = y / kBandRows - bands->from;
    const int32_t from = bands->first[i][at], to = bands->first[i][at + 1];
    outline->RowSpans(v, &spans, to > from ? bands->edges[i].data() + from : &kNoEdge, to - from);
  }
  // The first pixel whose centre lies at or past u: a product guesses it,
  // the table of centres settles it.
  const double perU = w / (2 * aspect), atZero = w / 2.0 - 0.5;
  const auto firstAtOrPast = [&](double u) {
    const double e = u * perU + atZero;
    int x = !(e > 0) ? 0 : e >= w ? w : static_cast<int>(e);
    while (x > 0 && centreU[x - 1] >= u) --x;
    while (x < w && centreU[x] < u) ++x;
    return x;
  };
  for (const auto& s : spans) {
    // Pixels [first at or past a, first at or past b); as ever, a span
    // whose rounded inverse end falls before its first pixel starts there.
    const double b = (s.second / aspect + 1) * w / 2 - 0.5;
    const int end = b <= 0 ? 0 : b >= w ? w : static_cast<int>(std::ceil(b));
    const int x0 = std::min(firstAtOrPast(s.first), end), x1 = std::max(x0, firstAtOrPast(s.second));
    if (x1 > x0) runs->emplace_back(x0, x1);
  }
}

void RotoOwners::RowOwners(int y, int* out) const {
  std::fill(out, out + w, kNoRotoOwner);
  thread_local std::vector<std::pair<int, int>> runs;
  const double v = (y + 0.5) * 2 / h - 1;
  const Bands* const bands = BandsOfRow(y);
  // Bottom layer first, so the ones on top overwrite it.
  for (size_t i = 0; i < layers->layers.size(); ++i) {
    LayerRuns(i, y, v, bands, &runs);
    for (const auto& r : runs) std::fill(out + r.first, out + r.second, layers->objects[i]);
  }
  if (alphaFrame)
    for (int x = 0; x < w; ++x)
      if (out[x] == kNoRotoOwner) out[x] = AlphaLevelOwner(x, y);
}

void RotoOwners::RowMatte(int y, int object, uint8_t inside, uint8_t outside, uint8_t* out) const {
  if (alphaFrame) {
    std::vector<int> owner(static_cast<size_t>(w));
    RowOwners(y, owner.data());
    for (int x = 0; x < w; ++x) out[x] = owner[x] == object ? inside : outside;
    return;
  }
  const size_t n = layers->layers.size();
  const size_t mine = static_cast<size_t>(std::count(layers->objects.begin(), layers->objects.end(), object));
  if (mine == 0) {
    std::memset(out, outside, static_cast<size_t>(w));
    return;
  }
  // Top layer first: a layer decides only the pixels no layer above it
  // holds, so that every byte of the row is written once. When every layer
  // is the object's, what they hold together is inside.
  thread_local std::vector<std::pair<int, int>> runs, claimed, merged, in;
  const double v = (y + 0.5) * 2 / h - 1;
  const Bands* const bands = BandsOfRow(y);
  claimed.clear();
  in.clear();
  for (size_t i = n; i-- > 0;) {
    LayerRuns(i, y, v, bands, &runs);
    if (mine == n) {
      in.insert(in.end(), runs.begin(), runs.end());
      continue;
    }
    if (runs.empty()) continue;
    // Runs come left to right; an edge pixel put back by rounding may make
    // two of them meet or overlap.
    if (!std::is_sorted(runs.begin(), runs.end())) std::sort(runs.begin(), runs.end());
    if (layers->objects[i] == object) {
      size_t c = 0;
      for (const auto& r : runs) {
        while (c < claimed.size() && claimed[c].second <= r.first) ++c;
        int from = r.first;
        for (size_t k = c; from < r.second; ++k) {
          if (k == claimed.size() || claimed[k].first >= r.second) {
            in.emplace_back(from, r.second);
            break;
          }
          if (claimed[k].first > from) in.emplace_back(from, claimed[k].first);
          from = std::max(from, claimed[k].second);
        }
      }
    }
    if (i == 0) break;
    merged.clear();
    std::merge(claimed.begin(), claimed.end(), runs.begin(), runs.end(), std::back_inserter(merged));
    claimed.clear();
    for (const auto& r : merged) {
      if (!claimed.empty() && r.first <= claimed.back().second)
        claimed.back().second = std::max(claimed.back().second, r.second);
      else
        claimed.push_back(r);
    }
  }
  std::sort(in.begin(), in.end());
  int x = 0;
  for (size_t k = 0; k < in.size();) {
    const int from = in[k].first;
    int to = in[k].second;
    for (++k; k < in.size() && in[k].first <= to; ++k) to = std::max(to, in[k].second);
    std::memset(out + x, outside, static_cast<size_t>(from - x));
    std::memset(out + from, inside, static_cast<size_t>(to - from));
    x = to;
  }
  std::memset(out + x, outside, static_cast<size_t>(w - x));
}

void RunRotoRows(ParallelTask* task, int rows, int quantum) {
  if (ThePool && PoolThreadCount > 1 && !ThePool->busy)
    ParallelPool::Run(ThePool, task, 0, rows, quantum);
  else
    task->Run(0, rows, 0);
}

int RotoCheckerTile(int width) { return width < 3840 ? 16 : width < 8192 ? 32 : 64; }

int RotoCheckerShift(double imageAspect, int width, int height) {
  return width > 0 && imageAspect / width * height >= 1.7 ? 1 : 0;
}

uint8_t* RunRotoOverlay(QilI* scene, int object, int frame, int opacity,
                        const BITMAPINFOHEADER& header, const uint8_t* pixels) {
  const int h = Rows(header);
  if (!pixels || header.biWidth <= 0 || h <= 0 || object < 0 || object >= scene->GetSafeCount(A_OBJ))
    return nullptr;
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return nullptr;
  const DibPixelLayout layout = DibLayoutOf(header);
  auto* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(layout.stride) * h));
  if (!out) return nullptr;
  RotoOverlayTask task(scene, object, shot, frame, opacity, header, pixels, out);
  RunRotoRows(&task, h, kRotoTaskRows);
  return out;
}

uint8_t* OverlayRotoMatte(QilI* scene, int object, int frame, int opacity,
                          const BITMAPINFOHEADER& header, uint8_t* pixels) {
  uint8_t* made = RunRotoOverlay(scene, object, frame, opacity, header, pixels);
  return made ? made : pixels;
}
