// The row forms of Nearest (plain and streamed stores), BiLinear and the
// kernel filters (4 x 4 and 6 x 6 taps) beside their plain twins, the block
// samplers fed as the row function feeds them: every byte equal, at both
// depths, for points inside, on and past every edge, not numbers, huge, and
// weights outside 0 to 1, over row lengths that end inside a group of four
// and past a run.
#include "aeplugin/maprow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "aeplugin/cpufeatures.h"
#include "aeplugin/restables.h"
#include "aeplugin/sdk/aeapi.h"

namespace {

constexpr int kW = 23, kH = 17;

// Map and image pixels of one depth, with the block form for reference.
template <class Pixel>
struct Rows {
  using Sampler = void (*)(const BlockSampler&, const MapCoordinateBlock&, void*);
  using RowForm = void (*)(const BlockSampler&, const MapRowSpec&, void*);
  static constexpr bool kSixteen = sizeof(Pixel) == sizeof(PF_Pixel16);
  std::vector<Pixel> image = std::vector<Pixel>(kW * kH);
  std::vector<Pixel> map;
  // Kernel weights of either sign, so sums cancel, with entries of the
  // widest stride.
  std::vector<float> table = std::vector<float>(kTablePhases * kTablePhases * kLanczos3Stride);
  MapRowSpec spec{};

  Rows(const std::vector<float>& u, const std::vector<float>& v, const std::vector<float>& w) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (Pixel& p : image)
      p = {Channel(unit(rng)), Channel(unit(rng)), Channel(unit(rng)), Channel(unit(rng))};
    for (float& t : table) t = unit(rng) - 0.3f;
    for (size_t i = 0; i < u.size(); ++i) map.push_back({Raw(w[i]), Raw(u[i]), Raw(v[i]), 0});
    // As the render sets them for an image of kW x kH.
    const float one = kSixteen ? 1.0f / 32768.0f : 1.0f;
    spec = {map.data(), int(map.size()), kW * one, -(kH * one), -0.5f, kH - 0.5f, 1.0f / 32768.0f};
  }
  // A 16-bit channel holds 0 to 32768 from a unit value, a float one as is.
  static decltype(Pixel::red) Channel(float unit) {
    return decltype(Pixel::red)(kSixteen ? std::round(unit * 32768.0f) : unit);
  }
  // Map values: 16-bit ones saturate (a NaN gives 0), float ones are kept.
  static decltype(Pixel::red) Raw(float value) {
    if (!kSixteen) return decltype(Pixel::red)(value);
    const float scaled = value * 32768.0f;
    return decltype(Pixel::red)(!(scaled > 0) ? 0 : scaled > 65535 ? 65535 : std::round(scaled));
  }
  // taps 0 for Nearest and BiLinear, else a kernel's square taps.
  BlockSampler Image(int taps) const {
    BlockSampler s{};
    s.pixels = image.data();
    s.rowBytes = int32_t(kW * sizeof(Pixel));
    s.pixelBytes = sizeof(Pixel);
    s.depth = kSixteen ? 16 : 32;
    s.width = kW;
    s.height = kH;
    s.colourMax = kSixteen ? 32768.0f : 1.0e10f;
    s.alphaMax = kSixteen ? 32768.0f : 1.0f;
    if (taps) {
      s.tapsX = s.tapsY = taps;
      s.tapOffsetX = s.tapOffsetY = taps / 2 - 1;
      s.phases = float(kTablePhases);
      s.entryStride = float(taps == 6 ? kLanczos3Stride : kLanczos2Stride);
      s.table = table.data();
    }
    return s;
  }
  // The row function's block form: map pixels in blocks of 64, scaled and
  // offset, then the block sampler.
  std::vector<Pixel> ByBlocks(Sampler sample, int taps) const {
    std::vector<Pixel> out(map.size());
    const int total = int(map.size());
    for (int start = 0; start < total; start += FloatBlock::kCapacity) {
      MapCoordinateBlock m;
      for (FloatBlock* b : {&m.x, &m.y, &m.weight}) b->SetCount(total, start);
      for (int i = 0; i < m.x.Count(); ++i) {
        *m.x.ElementAt(i) = float(map[start + i].red);
        *m.y.ElementAt(i) = float(map[start + i].green);
        *m.weight.ElementAt(i) = float(map[start + i].alpha);
      }
      if (kSixteen) m.weight.MulSEq(spec.weightScale);
      SetScaleOffset(m.x, m.x, spec.xScale, spec.xOffset);
      SetScaleOffset(m.y, m.y, spec.yScale, spec.yOffset);
      sample(Image(taps), m, &out[start]);
    }
    return out;
  }
  std::vector<Pixel> ByRow(RowForm form, int taps) const {
    std::vector<Pixel> out(map.size());
    form(Image(taps), spec, out.data());
    return out;
  }
};

// u, v and weights: random inside, every edge band, past the edges, and the
// values no map of ours holds.
void Points(int n, std::vector<float>* u, std::vector<float>* v, std::vector<float>* w) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float special[] = {0.0f,   1.0f,     -0.0f,   0.5f / kW, 1.0f - 0.5f / kW, -0.5f / kW,
                           1.02f,  -0.04f,   nan,     inf,       -inf,             1e9f,
                           -1e9f,  1.0f / 3, 0.999f,  2.0f,      1.0f + 1.0f / kW, -1.0f / kW};
  const float weights[] = {1.0f, 0.0f, 0.5f, 0.25f, 1.5f, 2.0f, -1.0f, nan, inf, 0.75f};
  std::mt19937 rng(n);
  std::uniform_real_distribution<float> around(-0.1f, 1.1f);
  for (int i = 0; i < n; ++i) {
    const int k = i % 3;
    u->push_back(k == 1 ? special[i % 18] : around(rng));
    v->push_back(k == 2 ? special[(i / 3) % 18] : around(rng));
    w->push_back(i % 4 == 3 ? weights[(i / 4) % 10] : 1.0f);
  }
}

template <class Pixel>
void ExpectRowFormsMatch(const char* depth) {
  for (int n : {1, 3, 4, 7, 64, 130, 501}) {
    std::vector<float> u, v, w;
    Points(n, &u, &v, &w);
    const Rows<Pixel> rows(u, v, w);
    struct Case {
      const char* filter;
      typename Rows<Pixel>::Sampler block;
      typename Rows<Pixel>::RowForm row;
      int taps;
    } cases[] = {{"nearest", SampleNearest, MapRowNearestSse41, 0},
                 {"bilinear", SampleBilinear, MapRowBilinearSse41, 0},
                 {"kernel 4 x 4", SampleKernel, MapRowKernelSse41, 4},
                 {"kernel 6 x 6", SampleKernel, MapRowKernelSse41, 6}};
    for (const Case& c : cases) {
      const std::vector<Pixel> want = rows.ByBlocks(c.block, c.taps),
                               got = rows.ByRow(c.row, c.taps);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&want[i], &got[i], sizeof(Pixel)), 0)
            << depth << " " << c.filter << " row of " << n << ", pixel " << i << " at u " << u[i]
            << " v " << v[i] << " weight " << w[i];
      }
    }
  }
}

// Nearest's streamed rows (non-temporal stores where the row is aligned to
// its pixels, plain ones where not) beside the block form: every byte equal,
// and nothing written outside the row, for rows that end inside a group of
// four, on and past a run, starting at every 4-byte offset from a line.
template <class Pixel>
void ExpectStreamedNearestMatches(const char* depth) {
  constexpr size_t kGuard = 64;
  constexpr uint8_t kUnwritten = 0xAB;
  for (int n : {1, 3, 4, 5, 7, 64, 130, 255, 256, 257, 501}) {
    std::vector<float> u, v, w;
    Points(n, &u, &v, &w);
    Rows<Pixel> rows(u, v, w);
    rows.spec.stream = true;
    const std::vector<Pixel> want = rows.ByBlocks(SampleNearest, 0);
    const size_t bytes = size_t(n) * sizeof(Pixel);
    for (size_t offset : {0, 4, 8, 12}) {
      std::vector<uint8_t> buffer(bytes + 3 * kGuard, kUnwritten);
      uint8_t* line = buffer.data() + kGuard - reinterpret_cast<uintptr_t>(buffer.data()) % kGuard;
      uint8_t* out = line + offset;
      MapRowNearestSse41(rows.Image(0), rows.spec, out);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&want[i], out + size_t(i) * sizeof(Pixel), sizeof(Pixel)), 0)
            << depth << " row of " << n << " at offset " << offset << ", pixel " << i;
      }
      for (const uint8_t* p = buffer.data(); p < buffer.data() + buffer.size(); ++p) {
        if (p >= out && p < out + bytes) continue;
        ASSERT_EQ(*p, kUnwritten) << depth << " row of " << n << " at offset " << offset
                                  << ": byte " << (p - out) << " from the row's start";
      }
    }
  }
}

class MapRow : public testing::Test {
 protected:
  void SetUp() override {
    DetectCpuFeatures();
    if (!HasSse41()) GTEST_SKIP() << "the processor has no SSE4.1";
  }
};

TEST_F(MapRow, FloatRowsAreTheBlockSamplersBitForBit) { ExpectRowFormsMatch<PF_PixelFloat>("float"); }

TEST_F(MapRow, SixteenBitRowsAreTheBlockSamplersBitForBit) {
  ExpectRowFormsMatch<PF_Pixel16>("16-bit");
}

TEST_F(MapRow, StreamedNearestRowsAreTheBlockSamplersBitForBit) {
  ExpectStreamedNearestMatches<PF_PixelFloat>("float");
  ExpectStreamedNearestMatches<PF_Pixel16>("16-bit");
}

}  // namespace
