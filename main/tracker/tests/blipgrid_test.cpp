// The blip neighbour grid against a brute-force search, its edges (the
// radius, equal distances, kinds and objects), and inputs that must not
// loop: grids without a whole cell, NaN and huge radii.
#include "tracker/blipgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Item {
  float u, v;
  uint16_t kind;
  int16_t obj;
};

std::vector<std::pair<float, int>> Brute(const std::vector<Item>& items, int kind, int16_t obj, float u, float v,
                                         float r, int k, double aspect) {
  std::vector<std::pair<float, int>> hits;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const Item& it = items[i];
    if (it.obj != obj || !BlipKindMatches(kind, it.kind)) continue;
    if (!(it.u >= -1 && it.u < 1 && it.v >= -1 && it.v < 1)) continue;
    const float du = it.u - u, dv = static_cast<float>((it.v - v) * (1 / aspect));
    const float d2 = du * du + dv * dv;
    if (d2 <= r * r) hits.push_back({d2, i});
  }
  std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
  if (static_cast<int>(hits.size()) > k) hits.resize(k);
  return hits;
}

TEST(BlipGrid, EqualsBruteForceOnRandomSets) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-1.05f, 1.05f);
  struct Case {
    int w, h, n;
  } cases[] = {{640, 480, 500}, {1920, 1080, 3000}, {100, 300, 200}};
  for (const Case& c : cases) {
    const double aspect = double(c.w) / c.h;
    std::vector<Item> items;
    BlipGrid grid;
    grid.Init(c.n / 2, c.w, c.h, nullptr, aspect);  // the rest added beyond the announced count
    for (int i = 0; i < c.n; ++i) {
      Item it{pos(rng), pos(rng), static_cast<uint16_t>(rng() % 3), static_cast<int16_t>(rng() % 2)};
      items.push_back(it);
      grid.Add(it.kind, it.obj, it.u, it.v);
    }
    for (int q = 0; q < 300; ++q) {
      const float u = pos(rng), v = pos(rng), r = 0.02f + 0.3f * (rng() % 100) / 100.0f;
      const int k = 1 + static_cast<int>(rng() % 4), kind = (q % 4 == 0) ? -1 : static_cast<int>(rng() % 3);
      const int16_t obj = static_cast<int16_t>(rng() % 2);
      int got[8];
      float dist[8];
      const int n = grid.FindNearest(kind, obj, u, v, got, dist, r, k);
      auto want = Brute(items, kind, obj, u, v, r, k, aspect);
      ASSERT_EQ(n, static_cast<int>(want.size())) << c.w << " query " << q;
      for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(dist[i], std::sqrt(want[i].first));
        if (i + 1 < n && dist[i] == dist[i + 1]) continue;  // ties go by scan order
        EXPECT_EQ(got[i], want[i].second);
      }
    }
  }
}

// Items and queries on cell corners and edges, each radius the exact
// distance to some item: the rings' bound must never stop the search
// before an item that lies right at it.
TEST(BlipGrid, ItemsOnCellEdgesAtTheRadiusAreFound) {
  struct Case {
    int w, h;
  } cases[] = {{640, 480}, {960, 540}, {1920, 1080}};
  for (const Case& c : cases) {
    const double aspect = double(c.w) / c.h;
    BlipGrid grid;
    grid.Init(400, c.w, c.h, nullptr, aspect);
    const int cols = grid.Columns(), rows = grid.Rows();
    auto edgeU = [&](int i) { return static_cast<float>(-1 + 2.0 * i / cols); };
    auto edgeV = [&](int j) { return static_cast<float>(-1 + 2.0 * j / rows); };
    std::vector<Item> items;
    for (int i = cols / 2 - 6; i <= cols / 2 + 6; i += 2)
      for (int j = rows / 2 - 6; j <= rows / 2 + 6; j += 3) {
        items.push_back({edgeU(i), edgeV(j), 0, 0});
        grid.Add(0, 0, items.back().u, items.back().v);
      }
    for (int qi = cols / 2 - 3; qi <= cols / 2 + 3; ++qi)
      for (int qj = rows / 2 - 3; qj <= rows / 2 + 3; ++qj)
        for (int t = 0; t < static_cast<int>(items.size()); t += 7) {
          const float u = edgeU(qi), v = edgeV(qj);
          const float du = items[t].u - u, dv = static_cast<float>((items[t].v - v) * (1 / aspect));
          const float r = std::sqrt(du * du + dv * dv);
          for (int k : {1, 2, 5}) {
            int got[5];
            float dist[5];
            const int n = grid.FindNearest(0, 0, u, v, got, dist, r, k);
            ASSERT_EQ(n, static_cast<int>(Brute(items, 0, 0, u, v, r, k, aspect).size()))
                << c.w << " at " << qi << "," << qj << " item " << t << " k " << k;
          }
        }
  }
}

// Near the image centre a point's cell position (1 + u) rounds by far more
// than its distance to a cell edge: the rings' bound must leave room for
// that rounding, or the nearer item across the edge is missed.
TEST(BlipGrid, CellPositionRoundingNearAnEdge) {
  const float across = -6e-17f;  // rounds into the column left of the edge
  float qu = 1e-15f;
  for (int q = 0; q < 1024; ++q, qu = std::nextafter(qu, 1.0f)) {
    BlipGrid grid;
    grid.Init(2, 640, 480, nullptr, 1.0);  // an even column count: an edge at u = 0
    // A farther item in the query's own cell, still nearer than the edge
    // seems once rounded.
    const std::vector<Item> items = {{qu + (qu - across) * 1.000001f, 0.37f, 0, 0}, {across, 0.37f, 0, 0}};
    for (const Item& it : items) grid.Add(0, 0, it.u, it.v);
    int got[1];
    float dist[1];
    const auto want = Brute(items, 0, 0, qu, 0.37f, 0.5f, 1, 1.0);
    ASSERT_EQ(grid.FindNearest(0, 0, qu, 0.37f, got, dist, 0.5f, 1), 1);
    ASSERT_EQ(got[0], want[0].second) << "query " << qu;
  }
}

TEST(BlipGrid, RadiusEdgeAndCounts) {
  BlipGrid grid;
  grid.Init(4, 640, 480, nullptr, 1.0);
  grid.Add(1, 0, 0.25f, 0.0f);    // exactly at 0.25
  grid.Add(1, 0, -0.2501f, 0.0f); // just beyond
  grid.Add(2, 0, 0.1f, 0.0f);     // another kind
  grid.Add(1, 3, 0.05f, 0.0f);    // another object
  int got[2];
  float dist[2];
  EXPECT_EQ(grid.FindNearest(1, 0, 0, 0, got, dist, 0.25f, 2), 1);
  EXPECT_EQ(got[0], 0);
  EXPECT_FLOAT_EQ(dist[0], 0.25f);
  EXPECT_EQ(grid.FindNearest(-1, 0, 0, 0, got, dist, 0.25f, 2), 2);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(grid.FindNearest(-1, 3, 0, 0, got, dist, 0.25f, 2), 1);
  EXPECT_EQ(got[0], 3);
}

TEST(BlipGrid, CornerDirectionsWrap) {
  struct Case {
    uint16_t want, have;
    bool match;
  } cases[] = {
      {0x2000 | (31 << 5) | 31, 0x2000, true}, {0x2000 | 2, 0x2000, false}, {0x2000 | (1 << 5), 0x2000 | 1, true},
      {0x4001, 0x0001, false},                 {0x2000, 0x2000 | (2 << 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(BlipKindMatches(c.want, c.have), c.match) << std::hex << c.want;
}

TEST(BlipGrid, TinyGridsAndBadRadiiEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  BlipGrid grid;
  grid.Init(2, 5, 3, nullptr, 5.0 / 3);  // less than one cell: one column, one row
  EXPECT_EQ(grid.Columns(), 1);
  EXPECT_EQ(grid.Rows(), 1);
  grid.Add(0, 0, 0.5f, 0.5f);
  int got[1];
  float dist[1];
  EXPECT_EQ(grid.FindNearest(0, 0, 0.4f, 0.5f, got, dist, 1.0f, 1), 1);
  struct Case {
    float u, v, r;
  } refused[] = {{0, 0, nan}, {0, 0, 1e30f}, {0, 0, std::numeric_limits<float>::infinity()}, {nan, 0, 1}, {0, 0, -1}};
  for (const Case& c : refused) EXPECT_EQ(grid.FindNearest(0, 0, c.u, c.v, got, dist, c.r, 1), 0) << c.r;
  // A query far outside the image still ends, and a radius that covers it finds the item.
  EXPECT_EQ(grid.FindNearest(0, 0, 50.0f, -40.0f, got, dist, 100.0f, 1), 1);
  BlipGrid wide;
  wide.Init(1, 1920, 1080, nullptr, 1920.0 / 1080);
  wide.Add(0, 0, 0.9f, 0.9f);
  EXPECT_EQ(wide.FindNearest(0, 0, 1e5f, -1e5f, got, dist, 1e6f, 1), 1);  // at once, not ring by ring
  EXPECT_EQ(wide.FindNearest(0, 0, 3e4f, 2e4f, got, dist, 10.0f, 1), 0);
}

TEST(BlipGrid, StorageCarriesAllocationsToTheNextGrid) {
  BlipGridStorage storage;
  for (int round = 0; round < 3; ++round) {
    BlipGrid grid;
    grid.Init(8, 320, 240, &storage, 4.0 / 3);
    for (int i = 0; i < 20; ++i) grid.Add(0, 0, 0.01f * i, 0.0f);  // one cell overflows
    int got[3];
    float dist[3];
    ASSERT_EQ(grid.FindNearest(0, 0, 0.0f, 0.0f, got, dist, 1.0f, 3), 3);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[2], 2);
    grid.Keep(&storage);
  }
  FreeBlipGridStorage(&storage);
}

TEST(BlipGrid, ReusedStorageForgetsTheEarlierGridsItems) {
  // Each grid taken from the storage holds only its own items, whatever
  // cells the grids before it filled; a smaller image reuses the larger
  // one's cells with another column count.
  struct Round {
    int w, h;
    float u0, u1;
  } rounds[] = {{640, 480, -1.0f, 0.2f}, {640, 480, -0.1f, 1.0f}, {320, 200, -1.0f, 1.0f}, {640, 480, 0.5f, 0.6f}};
  std::mt19937 rng(3);
  BlipGridStorage storage;
  for (const Round& round : rounds) {
    const double aspect = double(round.w) / round.h;
    std::uniform_real_distribution<float> u(round.u0, round.u1), v(-1.0f, 1.0f), any(-1.0f, 1.0f);
    std::vector<Item> items;
    BlipGrid grid;
    grid.Init(310, round.w, round.h, &storage, aspect);
    for (int i = 0; i < 310; ++i) {
      // The last ten in one cell, past its four in-line places.
      const float cu = (round.u0 + round.u1) / 2 + 0.0001f * (i % 10), cv = 0.3f;
      items.push_back(i < 300 ? Item{u(rng), v(rng), 0, 0} : Item{cu, cv, 0, 0});
      grid.Add(0, 0, items.back().u, items.back().v);
    }
    for (int q = 0; q < 200; ++q) {
      const float qu = any(rng), qv = any(rng);
      int got[3];
      float dist[3];
      const int n = grid.FindNearest(0, 0, qu, qv, got, dist, 0.2f, 3);
      const auto want = Brute(items, 0, 0, qu, qv, 0.2f, 3, aspect);
      ASSERT_EQ(n, static_cast<int>(want.size())) << round.w << " " << round.u0 << " query " << q;
      for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want[i].second) << round.w << " query " << q;
    }
    grid.Keep(&storage);
    // Freeing reads the owner flags, not the cells: every cell holding an
    // overflow block must be flagged, or the block leaks.
    int owners = 0;
    for (int i = 0; i < storage.cellCount; ++i) {
      const bool owns = storage.cells[i].overflow != nullptr;
      EXPECT_EQ(storage.occupied[storage.cellCount + i] != 0, owns) << round.w << " cell " << i;
      owners += owns;
    }
    EXPECT_GT(owners, 0) << round.w;  // some cell held more than four items
  }
  FreeBlipGridStorage(&storage);
}

}  // namespace
