// The row extrema of the detection scan: the rule on small hand-made
// neighbourhoods (plateaus, ties after the pixel), and the vector kernel
// against the plain twin over rows of every length and offset, with value
// ranges that tie often or straddle the signed boundary.
#include "tracker/blipextrema.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tracker/tests/guardedrow.h"

namespace {

struct Marks {
  std::vector<uint64_t> maxima, minima;
};

// Words pre-filled with ones, so a kernel that leaves stale bits fails.
Marks Extrema(BlipKernelKind kind, const std::vector<uint16_t>& a, const std::vector<uint16_t>& m,
          const std::vector<uint16_t>& b, int x0, int x1) {
  const int words = BlipExtremaWords(x0, x1);
  Marks out{std::vector<uint64_t>(words, ~uint64_t{0}), std::vector<uint64_t>(words, ~uint64_t{0})};
  BlipRowExtrema(kind, a.data(), m.data(), b.data(), x0, x1, out.maxima.data(), out.minima.data());
  return out;
}

bool Bit(const std::vector<uint64_t>& words, int i) { return (words[i >> 6] >> (i & 63)) & 1; }

TEST(BlipRowExtrema, RuleOnNeighbourhoods) {
  // The centre pixel (x = 1) of a 3 x 3 block, given as rows above, at and
  // below; the rows carry a spare sample on the right.
  struct Case {
    const char* what;
    uint16_t a[4], m[4], b[4];
    bool max, min;
  } cases[] = {
      {"peak", {1, 1, 1, 0}, {1, 9, 1, 0}, {1, 1, 1, 0}, true, false},
      {"pit", {9, 9, 9, 0}, {9, 1, 9, 0}, {9, 9, 9, 0}, false, true},
      {"equal to one later neighbour", {1, 1, 1, 0}, {1, 9, 9, 0}, {1, 1, 1, 0}, true, false},
      {"equal to two later neighbours", {1, 1, 1, 0}, {1, 9, 9, 0}, {1, 9, 1, 0}, false, false},
      {"equal to an earlier neighbour", {1, 9, 1, 0}, {1, 9, 1, 0}, {1, 1, 1, 0}, false, false},
      {"pit equal to one later neighbour", {9, 9, 9, 0}, {9, 1, 9, 0}, {1, 9, 9, 0}, false, true},
      {"pit equal to two later neighbours", {9, 9, 9, 0}, {9, 1, 9, 0}, {1, 1, 9, 0}, false, false},
      {"flat", {5, 5, 5, 0}, {5, 5, 5, 0}, {5, 5, 5, 0}, false, false},
      {"a later neighbour above", {1, 1, 1, 0}, {1, 9, 1, 0}, {1, 1, 10, 0}, false, false},
      {"top of the range", {65534, 0, 65534, 0}, {0, 65535, 65534, 0}, {65534, 0, 65534, 0}, true, false},
  };
  for (const Case& c : cases)
    for (BlipKernelKind kind : {kBlipKernelPlain, kBlipKernelAvx2}) {
      if (!BlipKernelAvailable(kind)) continue;
      const Marks got = Extrema(kind, {c.a, c.a + 4}, {c.m, c.m + 4}, {c.b, c.b + 4}, 1, 2);
      EXPECT_EQ(got.maxima[0], c.max ? 1u : 0u) << c.what << " kernel " << kind;
      EXPECT_EQ(got.minima[0], c.min ? 1u : 0u) << c.what << " kernel " << kind;
    }
}

TEST(BlipRowExtrema, PlateauMarksOnlyItsFirstPixel) {
  // A two-pixel ridge top over a lower surround: only its left pixel.
  std::vector<uint16_t> a(70, 1), m(70, 1), b(70, 1);
  m[40] = m[41] = 7;
  const Marks got = Extrema(kBlipKernelBest, a, m, b, 1, 69);
  for (int x = 1; x < 69; ++x) EXPECT_EQ(Bit(got.maxima, x - 1), x == 40) << x;
}

TEST(BlipRowExtrema, VectorKernelAgreesWithThePlainTwin) {
  if (!BlipKernelAvailable(kBlipKernelAvx2)) GTEST_SKIP() << "no AVX2";
  struct Range {
    int lo, hi;
  } ranges[] = {{0, 2}, {0, 65535}, {32764, 32771}, {65532, 65535}};
  struct Span {
    int x0, x1;
  } spans[] = {{1, 2}, {1, 33}, {2, 34}, {3, 35}, {5, 69}, {1, 97}, {7, 200}, {4, 4}, {2, 60}, {1, 100}, {9, 140}};
  std::mt19937 rng(5);
  for (const Range& r : ranges)
    for (const Span& s : spans)
      for (int trial = 0; trial < 20; ++trial) {
        std::uniform_int_distribution<int> sample(r.lo, r.hi);
        std::vector<uint16_t> rows[3];
        for (auto& row : rows)
          for (int x = 0; x <= s.x1; ++x) row.push_back(static_cast<uint16_t>(sample(rng)));
        const Marks plain = Extrema(kBlipKernelPlain, rows[0], rows[1], rows[2], s.x0, s.x1);
        const Marks vec = Extrema(kBlipKernelAvx2, rows[0], rows[1], rows[2], s.x0, s.x1);
        EXPECT_EQ(vec.maxima, plain.maxima) << r.lo << ".." << r.hi << " [" << s.x0 << ", " << s.x1 << ")";
        EXPECT_EQ(vec.minima, plain.minima) << r.lo << ".." << r.hi << " [" << s.x0 << ", " << s.x1 << ")";
        const int n = s.x1 - s.x0;
        if (n % 64) {
          EXPECT_EQ(plain.maxima.back() >> (n % 64), 0u) << "bits past the row's end";
          EXPECT_EQ(vec.minima.back() >> (n % 64), 0u) << "bits past the row's end";
        }
      }
}

TEST(BlipRowExtrema, EveryRowLengthAgreesAndReadsOnlyItsNeighbours) {
  // Every length of span up to five 32-pixel steps, each row holding only
  // the samples x0 - 1 to x1 the rule may read and set against an
  // unreadable page at one end or the other.
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> few(0, 2), any(0, 65535);
  for (int n = 1; n <= 161; ++n)
    for (bool atEnd : {true, false}) {
      const int x0 = 1 + n % 3, x1 = x0 + n;
      std::vector<uint16_t> rows[3];
      for (auto& row : rows)
        for (int x = 0; x <= x1; ++x) row.push_back(static_cast<uint16_t>(n % 2 ? few(rng) : any(rng)));
      const GuardedRow a(std::vector<uint16_t>(rows[0].begin() + x0 - 1, rows[0].end()), atEnd);
      const GuardedRow m(std::vector<uint16_t>(rows[1].begin() + x0 - 1, rows[1].end()), atEnd);
      const GuardedRow b(std::vector<uint16_t>(rows[2].begin() + x0 - 1, rows[2].end()), atEnd);
      // The guarded copies start at sample x0 - 1.
      const int shift = x0 - 1;
      const Marks want = Extrema(kBlipKernelPlain, rows[0], rows[1], rows[2], x0, x1);
      for (BlipKernelKind kind : {kBlipKernelPlain, kBlipKernelAvx2}) {
        if (!BlipKernelAvailable(kind)) continue;
        const int words = BlipExtremaWords(x0, x1);
        Marks got{std::vector<uint64_t>(words, ~uint64_t{0}), std::vector<uint64_t>(words, ~uint64_t{0})};
        BlipRowExtrema(kind, a.data - shift, m.data - shift, b.data - shift, x0, x1, got.maxima.data(),
                       got.minima.data());
        EXPECT_EQ(got.maxima, want.maxima) << "length " << n << " kernel " << kind;
        EXPECT_EQ(got.minima, want.minima) << "length " << n << " kernel " << kind;
      }
    }
}

}  // namespace
