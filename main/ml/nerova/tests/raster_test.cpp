// Ovals and polygons as coverage runs: known shapes row by row, coverage
// that adds up to the shapes' areas, the thinning of overlapping ovals, the
// signed distance to a polygon, and shapes an attacker would build.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "ml/nerova/ovalraster.h"
#include "ml/nerova/polygonraster.h"
#include "ml/nerova/polygonsides.h"
#include "ml/nerova/rasterruns.h"

bool operator==(const pixelRun& l, const pixelRun& r) {
  return l.y == r.y && l.x0 == r.x0 && l.x1 == r.x1 && l.coverage == r.coverage;
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rows in order, columns in order and apart within a row, all inside the
// image, coverage in (0, 1].
void expectWellFormed(const std::vector<pixelRun>& runs, int width, int height) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const pixelRun& r = runs[i];
    ASSERT_TRUE(r.y >= 0 && r.y < height && r.x0 >= 0 && r.x0 < r.x1 && r.x1 <= width)
        << "run " << i << ": row " << r.y << " [" << r.x0 << ", " << r.x1 << ")";
    ASSERT_TRUE(r.coverage > 0 && r.coverage <= 1) << "run " << i << ": " << r.coverage;
    if (i > 0) {
      const pixelRun& p = runs[i - 1];
      ASSERT_TRUE(p.y < r.y || (p.y == r.y && p.x1 <= r.x0)) << "run " << i << " out of order";
    }
  }
}

double coveredArea(const std::vector<pixelRun>& runs) {
  double sum = 0;
  for (const pixelRun& r : runs) sum += double(r.x1 - r.x0) * r.coverage;
  return sum;
}

std::vector<pixelRun> rowOf(const std::vector<pixelRun>& runs, int y) {
  std::vector<pixelRun> row;
  for (const pixelRun& r : runs)
    if (r.y == y) row.push_back(r);
  return row;
}

std::string describe(const std::vector<pixelRun>& row) {
  std::string text;
  for (const pixelRun& r : row)
    text += "[" + std::to_string(r.x0) + "," + std::to_string(r.x1) + ")@" +
            std::to_string(r.coverage) + " ";
  return text;
}

std::vector<pixelRun> polygons(const std::vector<std::vector<float>>& shapes, int size = 100) {
  std::vector<int> counts;
  std::vector<float> coords;
  for (const auto& s : shapes) {
    counts.push_back(int(s.size() / 2));
    coords.insert(coords.end(), s.begin(), s.end());
  }
  return polygonListToRaster(counts, coords, size, size);
}

// --- ovals ---

TEST(OvalRaster, CircleHasBoundaryPixelsAtBothEndsAndAFullRunBetween) {
  const auto runs = ovalListToRaster({{50.5f, 50.5f, 10, 10, 0}}, 100, 100);
  expectWellFormed(runs, 100, 100);
  const auto middle = rowOf(runs, 50);
  ASSERT_EQ(middle.size(), 3u) << describe(middle);
  EXPECT_EQ(middle[0].x1 - middle[0].x0, 1);
  EXPECT_LT(middle[0].coverage, 1.0f);
  EXPECT_EQ(middle[1].coverage, 1.0f);
  EXPECT_EQ(middle[1].x0, middle[0].x1);
  EXPECT_EQ(middle[2].x0, middle[1].x1);
  EXPECT_EQ(middle[2].x1 - middle[2].x0, 1);
  EXPECT_LT(middle[2].coverage, 1.0f);
  EXPECT_NEAR(middle[0].coverage, middle[2].coverage, 1e-5);
  // The top and bottom rows lie on the outline alone.
  for (int y : {runs.front().y, runs.back().y})
    for (const pixelRun& r : rowOf(runs, y)) EXPECT_LT(r.coverage, 1.0f) << "row " << y;
  EXPECT_EQ(runs.front().y, 40);
  EXPECT_EQ(runs.back().y, 60);
}

// Pixels the outline crosses twice (sharp corners, shapes a few pixels
// across) come out less exact; these shapes are large enough for 1 %.
TEST(OvalRaster, CoverageAddsUpToTheArea) {
  const float pi = 3.14159265f;
  const ovalRecord cases[] = {
      {50.5f, 50.5f, 10, 10, 0},        {200.3f, 120.7f, 60, 25, 0.6f}, {80, 300, 3, 40, -1.2f},
      {400.25f, 90.5f, 8.5f, 12.5f, 2}, {250, 250, 120, 119, 0.1f},
  };
  for (const ovalRecord& o : cases) {
    const auto runs = ovalListToRaster({o}, 512, 512);
    expectWellFormed(runs, 512, 512);
    EXPECT_NEAR(coveredArea(runs), pi * o.a * o.b, 0.01 * pi * o.a * o.b)
        << "oval at " << o.centerX << ", " << o.centerY;
  }
}

TEST(OvalRaster, ClipsToTheImageAndSkipsWhatCannotBeDrawn) {
  // Partly above and left of the image, and partly past its far edges.
  auto runs = ovalListToRaster({{2, 3, 20, 10, 0.3f}, {95, 97, 20, 20, 0}}, 100, 100);
  expectWellFormed(runs, 100, 100);
  EXPECT_EQ(runs.front().y, 0);
  EXPECT_EQ(runs.front().x0, 0);
  EXPECT_EQ(runs.back().y, 99);
  EXPECT_EQ(runs.back().x1, 100);

  const ovalRecord kept{50, 50, 5, 5, 0};
  const ovalRecord broken[] = {
      {kNaN, 50, 5, 5, 0},       {50, kInf, 5, 5, 0},         {50, 50, kNaN, 5, 0},
      {50, 50, 5, 5, kInf},      {50, 50, 0, 5, 0},           {50, 50, 5, -5, 0},
      {50, 50, 1e30f, 1e30f, 0}, {50, 50, 1e-30f, 1e-30f, 0}, {3e38f, -3e38f, 4, 4, 0}};
  const auto alone = ovalListToRaster({kept}, 100, 100);
  for (const ovalRecord& bad : broken) {
    runs = ovalListToRaster({bad, kept}, 100, 100);
    expectWellFormed(runs, 100, 100);
    EXPECT_NEAR(coveredArea(runs), coveredArea(alone), 1e-3)
        << bad.centerX << " " << bad.centerY << " " << bad.a << " " << bad.b << " " << bad.angle;
  }
  EXPECT_TRUE(ovalListToRaster({}, 100, 100).empty());
  EXPECT_TRUE(ovalListToRaster({kept}, 0, 100).empty());
  // Wholly outside: nothing, whichever side.
  for (const ovalRecord& outside : {ovalRecord{-50, 50, 5, 5, 0}, ovalRecord{150, 50, 5, 5, 0},
                                    ovalRecord{50, -50, 5, 5, 0}, ovalRecord{50, 1e9f, 5, 5, 0}})
    EXPECT_TRUE(ovalListToRaster({outside}, 100, 100).empty()) << outside.centerX;
}

TEST(OvalRaster, OverlapsAreFullAndTinyOvalsTakeTheCentreRule) {
  // Two overlapping discs: no pixel inside either is partly covered.
  const auto runs = ovalListToRaster({{40, 50, 15, 15, 0}, {55, 50, 15, 15, 0}}, 100, 100);
  expectWellFormed(runs, 100, 100);
  const auto row = rowOf(runs, 50);
  ASSERT_EQ(row.size(), 3u) << describe(row);
  EXPECT_EQ(row[1].coverage, 1.0f);
  EXPECT_EQ(row[1].x0, 26);
  EXPECT_EQ(row[1].x1, 69);

  // Smaller than a pixel, no corner inside: a little coverage from its
  // centre, none when the pixel's centre is outside it.
  const auto tiny = ovalListToRaster({{10.5f, 10.5f, 0.3f, 0.3f, 0}}, 20, 20);
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_GT(tiny[0].coverage, 0.0f);
  EXPECT_LT(tiny[0].coverage, 0.5f);
  EXPECT_TRUE(ovalListToRaster({{10.1f, 10.1f, 0.05f, 0.05f, 0}}, 20, 20).empty());
}

TEST(OvalRaster, RandomShapesStayInsideTheImage) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-80, 240), size(-2, 90), angle(-7, 7);
  const float special[] = {0, -0.0f, kNaN, kInf, -kInf, 1e-38f, 1e38f, 0.5f};
  for (int round = 0; round < 200; ++round) {
    std::vector<ovalRecord> ovals;
    for (int k = 0; k < 6; ++k) {
      ovalRecord o{pos(rng), pos(rng), size(rng), size(rng), angle(rng)};
      if (rng() % 5 == 0) (&o.centerX)[rng() % 5] = special[rng() % std::size(special)];
      ovals.push_back(o);
    }
    const auto runs = ovalListToRaster(ovals, 160, 120);
    expectWellFormed(runs, 160, 120);
    deduplicateOvalList(ovals, 0.5f);
  }
}

TEST(OvalDedup, RemovesTheMoreCoveredOfEachPairOnly) {
  const ovalRecord a{50, 50, 10, 10, 0};
  std::vector<ovalRecord> twins{a, a};
  EXPECT_EQ(deduplicateOvalList(twins, 0.5f), 1);
  ASSERT_EQ(twins.size(), 1u);

  twins = {a, a};
  EXPECT_EQ(deduplicateOvalList(twins, 0.0f), 0);
  EXPECT_EQ(twins.size(), 2u);

  // A small oval inside a large one goes; the survivors come back sorted by
  // their boxes, the one far away first.
  std::vector<ovalRecord> list{{50, 50, 20, 20, 0}, {10, 10, 3, 3, 0}, {52, 50, 5, 5, 0}};
  EXPECT_EQ(deduplicateOvalList(list, 0.9f), 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].centerX, 10);
  EXPECT_EQ(list[1].centerX, 50);

  // Nothing removed: the order stays as given.
  list = {{90, 50, 5, 5, 0}, {10, 50, 5, 5, 0}, {50, 50, 5, 5, 0}};
  EXPECT_EQ(deduplicateOvalList(list, 0.5f), 0);
  EXPECT_EQ(list[0].centerX, 90);
  EXPECT_EQ(list[2].centerX, 50);

  // Boxes not a number sort last and remove nothing.
  list = {{kNaN, 50, 5, 5, 0}, a, {50, kNaN, 5, 5, 0}, a};
  EXPECT_EQ(deduplicateOvalList(list, 0.5f), 1);
  EXPECT_EQ(list.size(), 3u);
}

TEST(OvalDedup, OverlapNeedsPositiveWidthAndHeight) {
  float fa = -1, fb = -1;
  EXPECT_FALSE(computeOverlap({0, 0, 10, 10}, {10, 0, 20, 10}, &fa, &fb));
  EXPECT_FALSE(computeOverlap({0, 0, 10, 10}, {0, 10, 10, 20}, &fa, &fb));
  EXPECT_EQ(fa, -1);
  EXPECT_EQ(fb, -1);
  EXPECT_TRUE(computeOverlap({0, 0, 10, 10}, {5, 0, 25, 10}, &fa, &fb));
  EXPECT_FLOAT_EQ(fa, 0.5f);
  EXPECT_FLOAT_EQ(fb, 0.25f);
}

// --- polygons ---

TEST(PolygonRaster, RectangleIsFullRowsWithoutAntialiasing) {
  const auto runs = polygons({{10, 10, 20, 10, 20, 20, 10, 20}});
  ASSERT_EQ(runs.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(runs[i].y, 10 + i);
    EXPECT_EQ(runs[i].x0, 10);
    EXPECT_EQ(runs[i].x1, 20);
    EXPECT_EQ(runs[i].coverage, 1.0f);
  }
}

TEST(PolygonRaster, DiamondRowsThroughItsVertices) {
  const auto runs = polygons({{50, 40, 60, 50, 50, 60, 40, 50}});
  expectWellFormed(runs, 100, 100);
  const auto top = rowOf(runs, 40);
  ASSERT_EQ(top.size(), 1u) << describe(top);
  EXPECT_EQ(top[0].x0, 49);
  EXPECT_EQ(top[0].x1, 51);
  EXPECT_FLOAT_EQ(top[0].coverage, 0.5f);
  const auto side = rowOf(runs, 49);
  ASSERT_EQ(side.size(), 3u) << describe(side);
  EXPECT_EQ(
      (std::array<int, 6>{side[0].x0, side[0].x1, side[1].x0, side[1].x1, side[2].x0, side[2].x1}),
      (std::array<int, 6>{40, 41, 41, 59, 59, 60}));
  EXPECT_FLOAT_EQ(side[0].coverage, 0.5f);
  EXPECT_EQ(side[1].coverage, 1.0f);
  EXPECT_FLOAT_EQ(side[2].coverage, 0.5f);
  // Every row, although the side vertices lie on the line between two.
  for (int y = 40; y < 60; ++y) EXPECT_FALSE(rowOf(runs, y).empty()) << "row " << y;
  EXPECT_EQ(runs.front().y, 40);
  EXPECT_EQ(runs.back().y, 59);
  EXPECT_NEAR(coveredArea(runs), 200, 2);
}

TEST(PolygonRaster, CoverageAddsUpToTheArea) {
  auto area = [](const std::vector<float>& p) {
    double twice = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      twice += double(p[2 * i]) * p[2 * j + 1] - double(p[2 * j]) * p[2 * i + 1];
    }
    return std::abs(twice) / 2;
  };
  std::vector<float> manySided;  // a 40-gon, only a few of its sides in any row
  for (int i = 0; i < 40; ++i) {
    manySided.push_back(50.3f + 35 * std::cos(0.157079633f * float(i)));
    manySided.push_back(49.6f + 28 * std::sin(0.157079633f * float(i)));
  }
  const std::vector<std::vector<float>> cases = {
      {12.3f, 10.7f, 80.2f, 20.1f, 70.6f, 75.4f, 5.5f, 60.9f},  // quadrilateral
      {20.5f, 20.5f, 80.5f, 30.25f, 30.75f, 85.5f},             // triangle
      {10, 10, 90, 10, 90, 90, 50, 30.5f, 10, 90},              // concave
      manySided,
  };
  for (const auto& shape : cases) {
    const auto runs = polygons({shape});
    expectWellFormed(runs, 100, 100);
    EXPECT_NEAR(coveredArea(runs), area(shape), 0.01 * area(shape)) << "first x " << shape[0];
  }
}

TEST(PolygonRaster, OverlapsAreFullInsideEither) {
  const auto runs =
      polygons({{10, 10, 50, 10, 50, 50, 10, 50}, {30.5f, 20, 70.5f, 20, 70.5f, 40, 30.5f, 40}});
  expectWellFormed(runs, 100, 100);
  const auto row = rowOf(runs, 30);
  ASSERT_EQ(row.size(), 2u) << describe(row);
  EXPECT_EQ(row[0].x0, 10);
  EXPECT_EQ(row[0].x1, 70);
  EXPECT_EQ(row[0].coverage, 1.0f);
  EXPECT_FLOAT_EQ(row[1].coverage, 0.5f);
}

// A square cut in two along a slanted line: the pixels along the cut are
// boundary pixels of both halves, and shade as their union does, full.
TEST(PolygonRaster, ASideSharedByTwoPolygonsShadesAsTheirUnion) {
  const auto runs =
      polygons({{10, 10, 60, 10, 60, 34.25f, 10, 35.5f}, {10, 35.5f, 60, 34.25f, 60, 60, 10, 60}});
  expectWellFormed(runs, 100, 100);
  std::vector<float> map(100 * 100, 0.0f);
  for (const pixelRun& r : runs)
    for (int32_t x = r.x0; x < r.x1; ++x) map[size_t(r.y) * 100 + size_t(x)] = r.coverage;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 10 && x < 60 && y >= 10 && y < 60;
      ASSERT_NEAR(map[size_t(y) * 100 + size_t(x)], inside ? 1.0f : 0.0f, 1e-4f)
          << x << ", " << y << ": " << describe(rowOf(runs, y));
    }
}

// An outline wholly between a row's two lines never crosses them: its row
// right of it holds only what the other shapes draw there. Joined at its
// vertices, such an outline once left an odd count of edges and the rest
// of the row filled as if inside it.
TEST(PolygonRaster, AnOutlineInsideOneRowLeavesTheRestOfTheRow) {
  const std::vector<float> square{50, 2, 60, 2, 60, 9, 50, 9};
  const std::vector<float> small[] = {
      {10.2f, 5.2f, 12.5f, 5.4f, 11, 5.8f},                        // triangle
      {10.2f, 5.2f, 12.5f, 5.4f, 11, 5.8f, 10.5f, 5.6f},           // quadrilateral
      {10, 5, 14.5f, 5.25f, 16, 6, 12, 5.75f, 10.5f, 6},           // on both lines
      {10.2f, 5, 12.5f, 5.4f, 11, 5.8f},                           // a vertex on the top line
      {10.2f, 5.2f, 12.5f, 6, 11, 5.5f},                           // one on the bottom line
      {20.25f, 5.5f, 40.75f, 5.25f, 45, 5.75f, 21, 5.9f, 20.5f, 5.7f}};  // a long sliver
  const auto alone = rowOf(polygons({square}), 5);
  for (const auto& shape : small) {
    const auto row = rowOf(polygons({shape, square}), 5);
    std::vector<pixelRun> right;
    for (const pixelRun& r : row)
      if (r.x0 >= 46) right.push_back(r);
    EXPECT_EQ(right, alone) << describe(row);
    for (const pixelRun& r : row) EXPECT_TRUE(r.x1 <= 46 || r.x0 >= 50) << describe(row);
  }
}

TEST(PolygonRaster, ListsThatDrawNothingOrSkipEntries) {
  // counts {2, 4}: the first entry is skipped, the rectangle starts at 4.
  const std::vector<float> coords{90, 90, 95, 95, 10, 10, 20, 10, 20, 20, 10, 20};
  const auto skipped = polygonListToRaster({2, 4}, coords, 100, 100);
  EXPECT_EQ(skipped, polygons({{10, 10, 20, 10, 20, 20, 10, 20}}));
  ASSERT_FALSE(skipped.empty());

  EXPECT_TRUE(polygonListToRaster({}, {}, 100, 100).empty());
  // A negative width once sized the rasteriser's column store before the check.
  for (int width : {0, -1, -5, INT32_MIN})
    EXPECT_TRUE(polygonListToRaster({4}, {10, 10, 20, 10, 20, 20, 10, 20}, width, 100).empty());
  EXPECT_TRUE(polygons({{10, 30, 50, 30, 80, 30}}).empty());              // one y
  EXPECT_TRUE(polygons({{100, 10, 120, 10, 120, 20, 100, 20}}).empty());  // right of the image
  EXPECT_TRUE(polygonListToRaster({4}, {10, 10, 20, 10, 20, 20}, 100, 100).empty());  // short
  // Not finite: that polygon alone is left out.
  const std::vector<float> bad[] = {
      {kNaN, 10, 20, 10, 20, 20}, {10, 10, kInf, 10, 20, 20}, {10, 10, 20, -kInf, 20, 20}};
  for (const auto& b : bad) {
    std::vector<float> both = b;
    both.insert(both.end(), coords.begin() + 4, coords.end());
    EXPECT_EQ(polygonListToRaster({3, 4}, both, 100, 100), skipped);
  }
}

// Corners past column 65,536 are not kept between spans and rows: a shape
// across that column shades as the same shape near column 0 does, within
// the coarser float steps out there. The rectangle's left side crosses
// pixels with one corner on the last kept column and one past it.
TEST(PolygonRaster, ColumnsPastTheKeptCornersShadeAlike) {
  constexpr int kWide = 65600, kHigh = 40, kWindow = 48;
  const std::vector<float> shapes[] = {{2, 5, 40, 12.5f, 37.25f, 30, 1.5f, 22},
                                       {16.5f, 5, 30, 5, 30, 30, 16.5f, 30}};
  for (const std::vector<float>& shape : shapes) {
    auto coverageMap = [&](float x0) {
      std::vector<float> coords = shape;
      for (size_t i = 0; i < coords.size(); i += 2) coords[i] += x0;
      std::vector<float> map(size_t(kWindow) * kHigh, 0.0f);
      for (const pixelRun& r : polygonListToRaster({4}, coords, kWide, kHigh))
        for (int32_t x = r.x0; x < r.x1; ++x)
          map[size_t(r.y) * kWindow + size_t(x - int32_t(x0))] = r.coverage;
      return map;
    };
    const auto nearZero = coverageMap(20), across = coverageMap(65520);
    for (size_t i = 0; i < nearZero.size(); ++i)
      ASSERT_NEAR(across[i], nearZero[i], 0.02f)
          << "first x " << shape[0] << ", row " << i / kWindow << ", column " << i % kWindow;
  }
}

TEST(PolygonRaster, RandomShapesStayInsideTheImage) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-60, 220);
  const float special[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e-40f, 0};
  for (int round = 0; round < 300; ++round) {
    std::vector<int> counts;
    std::vector<float> coords;
    for (int k = 0; k < 4; ++k) {
      const int n = int(rng() % 9) - 2;
      counts.push_back(n);
      for (int i = 0; i < 2 * n; ++i)
        coords.push_back(rng() % 40 == 0  ? special[rng() % std::size(special)]
                         : rng() % 4 == 0 ? std::round(pos(rng))
                                          : pos(rng));
    }
    const auto runs = polygonListToRaster(counts, coords, 160, 120);
    expectWellFormed(runs, 160, 120);
  }
}

// Plates the size a detector finds, anywhere on a full-HD frame: enough
// boundary pixels for the rows to be split over threads.
std::pair<std::vector<int>, std::vector<float>> frameOfPlates(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0, 1920), y(0, 1080), r(10, 120), a(-3.2f, 3.2f),
      jitter(0.7f, 1.3f);
  std::vector<int> counts;
  std::vector<float> coords;
  for (int i = 0; i < 50; ++i) {
    const float cx = x(rng), cy = y(rng), w = r(rng), h = r(rng) / 3, t = a(rng);
    counts.push_back(4);
    for (const auto& c : {std::array{-w, -h}, {w, -h}, {w, h}, {-w, h}}) {
      const float u = c[0] * jitter(rng), v = c[1] * jitter(rng);
      coords.push_back(cx + u * std::cos(t) - v * std::sin(t));
      coords.push_back(cy + u * std::sin(t) + v * std::cos(t));
    }
  }
  return {counts, coords};
}

// Rows are rasterised in bands, over threads for a large list: wherever the
// rows are cut (at every row, at a vertex on a row's line, in rows that
// are skipped, at random, where many sides enter at once), the runs are
// those of one band.
TEST(PolygonRaster, RowsCutIntoBandsGiveTheSameRuns) {
  struct List {
    std::vector<int> counts;
    std::vector<float> coords;
    int width, height;
  };
  std::vector<List> lists;
  for (unsigned seed : {5u, 6u}) {
    auto [counts, coords] = frameOfPlates(seed);
    lists.push_back({counts, coords, 1920, 1080});
  }
  lists.push_back({{4, 3, 4},
                   {50, 40, 60, 50, 50, 60, 40, 50, 10.2f, 5.2f, 12.5f, 5.4f, 11, 5.8f,
                    10, 80, 30, 80, 30, 95.5f, 10, 95.5f},
                   100, 100});
  // Tall triangles starting one a row: one band takes their sides in a
  // few at a time, a band from row 45 on takes 120 at once.
  List staggered{{}, {}, 120, 120};
  for (int i = 0; i < 40; ++i) {
    staggered.counts.push_back(3);
    const float x = 2.5f * float(i), top = float(i) + 0.3f;
    for (float v : {x + 1, top, x + 40.5f, 110.0f, x, 108.25f}) staggered.coords.push_back(v);
  }
  lists.push_back(staggered);
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> pos(-20, 140);
  for (int round = 0; round < 40; ++round) {
    List l{{}, {}, 120, 120};
    for (int k = 0; k < 6; ++k) {
      const int n = 3 + int(rng() % 5);
      l.counts.push_back(n);
      for (int i = 0; i < 2 * n; ++i) l.coords.push_back(rng() % 3 ? pos(rng) : std::round(pos(rng)));
    }
    lists.push_back(l);
  }
  for (size_t i = 0; i < lists.size(); ++i) {
    const List& l = lists[i];
    const auto one = ML::Raster::polygonListToRasterInBands(l.counts, l.coords, l.width, l.height, {});
    ASSERT_EQ(polygonListToRaster(l.counts, l.coords, l.width, l.height), one) << "list " << i;
    std::vector<int32_t> everyRow(size_t(l.height)), someRows;
    for (int32_t y = 0; y < l.height; ++y) everyRow[size_t(y)] = y;
    for (int32_t y = 0; y < l.height; ++y)
      if (rng() % 7 == 0) someRows.push_back(y);
    for (const auto& cuts : {everyRow, someRows, std::vector<int32_t>{40, 45, 50, 51, 60}})
      ASSERT_EQ(ML::Raster::polygonListToRasterInBands(l.counts, l.coords, l.width, l.height, cuts),
                one)
          << "list " << i << ", " << cuts.size() << " cuts";
  }
}

// Callers on several threads at once: one is served by the threads that
// share the rows, the others rasterise alone, and all get the same runs.
TEST(PolygonRaster, CallersAtOnceGetTheSameRuns) {
  const auto [counts, coords] = frameOfPlates(5);
  const auto one = ML::Raster::polygonListToRasterInBands(counts, coords, 1920, 1080, {});
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        if (polygonListToRaster(counts, coords, 1920, 1080) != one) ++wrong;
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

// floor and ceil within the bounds, on both sides of zero and at whole
// values; NaN and what lies past a bound give that bound.
TEST(RasterRuns, FloorAndCeilClamped) {
  const struct {
    float v;
    int32_t floor, ceil;
  } cases[] = {
      {-2.5f, -3, -2},     {-2, -2, -2},       {-0.25f, -1, 0},  {-0.0f, 0, 0},
      {1e-30f, 0, 1},      {2.75f, 2, 3},      {7, 7, 7},        {-99.5f, -100, -99},
      {99.5f, 99, 100},    {-101, -100, -100}, {1e9f, 100, 100}, {kNaN, -100, -100},
      {-kInf, -100, -100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ML::Raster::floorClamped(c.v, -100, 100), c.floor) << c.v;
    EXPECT_EQ(ML::Raster::ceilClamped(c.v, -100, 100), c.ceil) << c.v;
  }
}

// The batch takes points eight, four or two at a time, with a few left
// over; each value must be the one-point value to the bit, over one and
// several side blocks, inside, outside and beyond the box, for every count
// of points.
TEST(PolygonDistance, BatchMatchesOnePointAtATime) {
  const std::vector<float> outlines[] = {
      {10.5f, 10, 30, 12.25f, 27, 29, 9, 25},
      {10, 10, 11, 10, 12, 10, 13, 10, 14, 10, 15, 10, 20, 10, 20, 20, 10, 20}};
  for (const std::vector<float>& outline : outlines) {
    const polygonRecord p{0, int32_t(outline.size() / 2), 9, 10, 30, 29};
    std::vector<ML::Raster::SideBlock> blocks;
    ML::Raster::appendSideBlocks(outline, p, &blocks);
    std::vector<float> xs, ys;
    for (int i = 0; i < 19; ++i)
      xs.push_back(float(8 + (5 * i) % 24)), ys.push_back(float(9 + (3 * i) % 22));
    for (int32_t n = 1; n <= 19; ++n) {
      // Exactly n points, so that a read past them is out of bounds.
      const std::vector<float> xn(xs.begin(), xs.begin() + n), yn(ys.begin(), ys.begin() + n);
      std::vector<float> batch(size_t(n), -1.0f);
      ML::Raster::signedDistances(blocks.data(), p, xn.data(), yn.data(), n, batch.data());
      for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(batch[size_t(i)], ML::Raster::signedDistance(blocks.data(), p, xs[size_t(i)],
                                                               ys[size_t(i)]))
            << p.count << " sides, " << n << " points, point " << i;
    }
  }
}

TEST(PolygonDistance, ZeroOnTheOutlineNegativeInside) {
  const std::vector<float> square{10, 10, 20, 10, 20, 20, 10, 20};
  const polygonRecord p{0, 4, 10, 10, 20, 20};
  EXPECT_EQ(compute_sdf(square, p, 10, 10), 0.0f);  // a vertex
  EXPECT_EQ(compute_sdf(square, p, 15, 20), 0.0f);  // an edge
  EXPECT_FLOAT_EQ(compute_sdf(square, p, 12, 15), -2.0f);
  EXPECT_FLOAT_EQ(compute_sdf(square, p, 15, 13), -3.0f);
  EXPECT_FLOAT_EQ(compute_sdf(square, p, 25, 15), 5.0f);
  EXPECT_FLOAT_EQ(compute_sdf(square, p, 23, 24), 5.0f);
  // Outside the box the crossing count is not made: a box too small for
  // its polygon gives the plain distance even inside the polygon.
  const polygonRecord narrow{0, 4, 10, 10, 11, 11};
  EXPECT_FLOAT_EQ(compute_sdf(square, narrow, 15, 15), 5.0f);

  // Sides past a multiple of four: a triangle, and the square with extra
  // vertices on its top side (five and nine sides).
  struct Case {
    std::vector<float> outline;
    float x, y, distance;
  };
  const std::vector<float> pentagon{10, 10, 15, 10, 20, 10, 20, 20, 10, 20};
  const std::vector<float> nonagon{10, 10, 11, 10, 12, 10, 13, 10, 14,
                                   10, 15, 10, 20, 10, 20, 20, 10, 20};
  const Case cases[] = {
      {{0, 0, 10, 0, 0, 10}, 2, 2, -2},
      {{0, 0, 10, 0, 0, 10}, 5, 5, 0},
      {{0, 0, 10, 0, 0, 10}, -3, 5, 3},
      {pentagon, 12, 15, -2},
      {pentagon, 15, 13, -3},
      {pentagon, 15, 24, 4},
      {nonagon, 18, 12, -2},
      {nonagon, 12, 19, -1},
  };
  for (const Case& c : cases) {
    const polygonRecord box{0, int32_t(c.outline.size() / 2), 0, 0, 20, 20};
    EXPECT_FLOAT_EQ(compute_sdf(c.outline, box, c.x, c.y), c.distance)
        << c.outline.size() / 2 << " sides at " << c.x << ", " << c.y;
  }

  edgeRecord2 e{1, 2, 0, 0, 0, 0, 3};
  store_ordered(&e, 5, 8, 1, 2);
  EXPECT_EQ((std::array<float, 4>{e.topX, e.topY, e.botX, e.botY}),
            (std::array<float, 4>{1, 2, 5, 8}));
  store_ordered(&e, 1, 4, 7, 4);  // equal y: the larger x is the bottom
  EXPECT_EQ((std::array<float, 4>{e.topX, e.topY, e.botX, e.botY}),
            (std::array<float, 4>{1, 4, 7, 4}));
  EXPECT_EQ(e.xStart + e.xEnd + e.poly, 6);
}

}  // namespace
