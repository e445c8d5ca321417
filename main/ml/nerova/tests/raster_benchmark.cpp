// Masks of 50 ovals and of 50 quadrilaterals on a 1920 x 1080 frame: our
// rasterisers writing their runs into an 8-bit mask, beside Cairo's
// anti-aliased fill of the same shapes into an A8 surface. Each iteration
// clears its mask and draws the next of several prepared sets of shapes;
// the VsCairo pairs run both sides in each iteration and print the ratio.
// Our quadrilaterals share their rows out over a few threads; the
// OnOneThread pair keeps them on the caller's thread, as Cairo's fill is.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ml/nerova/ovalraster.h"
#include "ml/nerova/polygonraster.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kShapes = 50, kSets = 8;

struct QuadSet {
  std::vector<int> counts;
  std::vector<float> coords;
};

// Detection-sized shapes: 20 to 240 pixels across, anywhere on the frame.
std::vector<std::vector<ovalRecord>> makeOvals() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), r(10, 120), a(-3.2f, 3.2f);
  std::vector<std::vector<ovalRecord>> sets(kSets);
  for (auto& set : sets)
    for (int i = 0; i < kShapes; ++i) set.push_back({x(rng), y(rng), r(rng), r(rng), a(rng)});
  return sets;
}

std::vector<QuadSet> makeQuads() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), r(10, 120), a(-3.2f, 3.2f),
      jitter(0.7f, 1.3f);
  std::vector<QuadSet> sets(kSets);
  for (auto& set : sets)
    for (int i = 0; i < kShapes; ++i) {
      const float cx = x(rng), cy = y(rng), w = r(rng), h = r(rng) / 3, t = a(rng);
      set.counts.push_back(4);
      const float corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
      for (const auto& c : corners) {
        const float u = c[0] * jitter(rng), v = c[1] * jitter(rng);
        set.coords.push_back(cx + u * std::cos(t) - v * std::sin(t));
        set.coords.push_back(cy + u * std::sin(t) + v * std::cos(t));
      }
    }
  return sets;
}

// Most runs are a boundary pixel or two: those are stored directly, as a
// call to memset for each would cost more than the pixels.
void writeRuns(const std::vector<pixelRun>& runs, std::vector<uint8_t>& mask) {
  for (const pixelRun& r : runs) {
    uint8_t* row = &mask[size_t(r.y) * kWidth];
    const auto value = uint8_t(r.coverage * 255 + 0.5f);
    if (r.x1 - r.x0 <= 8) {
      for (int32_t x = r.x0; x < r.x1; ++x) row[x] = value;
    } else {
      std::memset(row + r.x0, value, size_t(r.x1 - r.x0));
    }
  }
}

void drawOvalsRuns(const std::vector<ovalRecord>& set, std::vector<uint8_t>& mask) {
  std::memset(mask.data(), 0, mask.size());
  writeRuns(ovalListToRaster(set, kWidth, kHeight), mask);
  benchmark::DoNotOptimize(mask.data());
}

void drawQuadsRuns(const QuadSet& s, std::vector<uint8_t>& mask) {
  std::memset(mask.data(), 0, mask.size());
  writeRuns(polygonListToRaster(s.counts, s.coords, kWidth, kHeight), mask);
  benchmark::DoNotOptimize(mask.data());
}

// The same on the caller's thread alone, rows not shared out.
void drawQuadsRunsOneThread(const QuadSet& s, std::vector<uint8_t>& mask) {
  std::memset(mask.data(), 0, mask.size());
  writeRuns(ML::Raster::polygonListToRasterInBands(s.counts, s.coords, kWidth, kHeight, {}), mask);
  benchmark::DoNotOptimize(mask.data());
}

struct CairoMask {
  CairoMask()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight)),
        cr(cairo_create(surface)) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  }
  ~CairoMask() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void clear() {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0,
                size_t(cairo_image_surface_get_stride(surface)) * kHeight);
    cairo_surface_mark_dirty(surface);
  }
  void finish() {
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

void drawOvalsCairo(const std::vector<ovalRecord>& set, CairoMask& m) {
  m.clear();
  for (const ovalRecord& o : set) {
    cairo_save(m.cr);
    cairo_translate(m.cr, o.centerX, o.centerY);
    cairo_rotate(m.cr, o.angle);
    cairo_scale(m.cr, o.a, o.b);
    cairo_arc(m.cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m.cr);
  }
  cairo_fill(m.cr);
  m.finish();
}

void drawQuadsCairo(const QuadSet& s, CairoMask& m) {
  m.clear();
  for (size_t q = 0; q < s.counts.size(); ++q) {
    const float* c = &s.coords[q * 8];
    cairo_move_to(m.cr, c[0], c[1]);
    for (int i = 1; i < 4; ++i) cairo_line_to(m.cr, c[2 * i], c[2 * i + 1]);
    cairo_close_path(m.cr);
  }
  cairo_fill(m.cr);
  m.finish();
}

void BM_OvalsRuns(benchmark::State& state) {
  const auto sets = makeOvals();
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
  size_t k = 0;
  for (auto _ : state) drawOvalsRuns(sets[k++ % kSets], mask);
}

void BM_QuadsRuns(benchmark::State& state) {
  const auto sets = makeQuads();
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
  size_t k = 0;
  for (auto _ : state) drawQuadsRuns(sets[k++ % kSets], mask);
}

void BM_OvalsCairo(benchmark::State& state) {
  const auto sets = makeOvals();
  CairoMask m;
  size_t k = 0;
  for (auto _ : state) drawOvalsCairo(sets[k++ % kSets], m);
}

void BM_QuadsCairo(benchmark::State& state) {
  const auto sets = makeQuads();
  CairoMask m;
  size_t k = 0;
  for (auto _ : state) drawQuadsCairo(sets[k++ % kSets], m);
}

// Thousands of small outlines in one row, as a hostile list would send: an
// edge joined at a vertex once sent the scan back over every polygon of
// the row, so the time grew with the cube of their count.
void BM_SmallOutlinesInOneRow(benchmark::State& state) {
  std::vector<int> counts;
  std::vector<float> coords;
  for (int i = 0; i < int(state.range(0)); ++i) {
    const float x = 1 + 3.0f * float(i);
    counts.push_back(3);
    for (float v : {x + 0.2f, 5.2f, x + 2.5f, 5.4f, x + 1.0f, 5.8f}) coords.push_back(v);
  }
  for (auto _ : state) benchmark::DoNotOptimize(polygonListToRaster(counts, coords, 10000, 10));
}

// Thousands of outlines whose sides all enter in one row, in the reverse of
// their order in the list: put in one by one they once cost the square
// of their number.
void BM_ManySidesEnteringOneRow(benchmark::State& state) {
  std::vector<int> counts;
  std::vector<float> coords;
  for (int i = 0; i < int(state.range(0)); ++i) {
    const float x = float(i % 1900), top = 0.9f - float(i) * 1e-5f;
    counts.push_back(3);
    for (float v : {x + 0.5f, top, x + 0.9f, 2.0f, x + 0.1f, 2.0f}) coords.push_back(v);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ML::Raster::polygonListToRasterInBands(counts, coords, 1920, 10, {}));
}

// Both sides on the same set, one after the other in every iteration, so
// that a busy machine slows both alike: the counters give each side's mean
// time and ours over Cairo's, per repetition.
template <class Set>
void compareSides(benchmark::State& state, const std::vector<Set>& sets,
                  void (*ours)(const Set&, std::vector<uint8_t>&),
                  void (*cairo)(const Set&, CairoMask&)) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
  CairoMask m;
  std::chrono::duration<double, std::micro> oursTime{0}, cairoTime{0};
  size_t k = 0;
  for (auto _ : state) {
    const Set& set = sets[k++ % kSets];
    const auto t0 = Clock::now();
    ours(set, mask);
    const auto t1 = Clock::now();
    cairo(set, m);
    oursTime += t1 - t0, cairoTime += Clock::now() - t1;
  }
  const double n = double(state.iterations());
  state.counters["ours_us"] = oursTime.count() / n;
  state.counters["cairo_us"] = cairoTime.count() / n;
  state.counters["ratio"] = oursTime.count() / cairoTime.count();
}

void BM_OvalsVsCairo(benchmark::State& state) {
  compareSides(state, makeOvals(), drawOvalsRuns, drawOvalsCairo);
}

void BM_QuadsVsCairo(benchmark::State& state) {
  compareSides(state, makeQuads(), drawQuadsRuns, drawQuadsCairo);
}

void BM_QuadsOnOneThreadVsCairo(benchmark::State& state) {
  compareSides(state, makeQuads(), drawQuadsRunsOneThread, drawQuadsCairo);
}

BENCHMARK(BM_OvalsRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OvalsCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadsRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadsCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallOutlinesInOneRow)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManySidesEnteringOneRow)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OvalsVsCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadsVsCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadsOnOneThreadVsCairo)->Unit(benchmark::kMicrosecond);

}  // namespace
