#include "core/random.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(RRand48, SeedCheckValues) {
  const struct {
    uint32_t seed;
    uint32_t s1;
  } kCases[] = {{0xC01DDEA1u, 0x571D7A92u}, {0x29852039u, 0x24A6658Bu}, {0x23549232u, 0x6CDB4809u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seed);
    RRand48 r;
    r.Seed(static_cast<int32_t>(c.seed));
    EXPECT_EQ(static_cast<uint32_t>(r.s1), c.s1);
    EXPECT_EQ(r.s2, static_cast<int32_t>(c.seed));  // a negative seed is used as it is
    EXPECT_EQ(r.y, r.table[0]);
  }
}

TEST(RRand48, ZeroSeedIsTheDefaultSeed) {
  RRand48 zero, dflt;
  ShuffledRandomSeed(&zero, 0);
  ShuffledRandomSeed(&dflt, kShuffledRandomDefaultSeed);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ShuffledRandom(&zero), ShuffledRandom(&dflt));
}

TEST(RRand48, SameSeedSameSequenceOtherSeedOther) {
  RRand48 a, b, c;
  ShuffledRandomSeed(&a, 12345);
  ShuffledRandomSeed(&b, 12345);
  ShuffledRandomSeed(&c, 12346);
  int differ = 0;
  for (int i = 0; i < 1000; ++i) {
    const int32_t x = ShuffledRandom(&a);
    ASSERT_EQ(x, ShuffledRandom(&b));
    differ += x != ShuffledRandom(&c);
  }
  EXPECT_GT(differ, 990);
}

// An independent model: the two congruences in 64-bit arithmetic instead of
// Schrage's method, and the shuffle written out.
TEST(RRand48, MatchesWideArithmeticModel) {
  for (int32_t seed : {1, 42, -7, 2147483647, static_cast<int32_t>(0x80000001u)}) {
    SCOPED_TRACE(seed);
    RRand48 r;
    r.Seed(seed);
    int64_t s1 = r.s1, s2 = r.s2, y = r.y;
    int64_t table[SHUFFLE];
    for (int i = 0; i < SHUFFLE; ++i) table[i] = r.table[i];
    s2 = (s2 % 2147483399 + 2147483399) % 2147483399;  // a negative seed, taken modulo m2
    for (int i = 0; i < 20000; ++i) {
      s1 = (40014 * s1) % 2147483563;
      s2 = (40692 * s2) % 2147483399;
      const int64_t j = y / 67108862;
      y = table[j] - s2;
      table[j] = s1;
      if (y < 1) y += 2147483562;
      ASSERT_EQ(ShuffledRandom(&r), y) << "draw " << i;
    }
  }
}

TEST(RRand48, OutputsAndSlotsStayInRange) {
  RRand48 r;
  ShuffledRandomSeed(&r, 777);
  int32_t lo = INT32_MAX, hi = 0;
  double sum = 0;
  const int kDraws = 1000000;
  for (int i = 0; i < kDraws; ++i) {
    const int32_t slot = r.y / 67108862;
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, SHUFFLE);
    const int32_t x = ShuffledRandom(&r);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
    sum += x * (1.0 / 2147483648.0);
  }
  EXPECT_GE(lo, 1);
  EXPECT_LE(hi, 2147483562);
  EXPECT_NEAR(sum / kDraws, 0.5, /*maxErr=*/1e-3);
}

TEST(RRand48, FirstDrawPicksTheSlotOfTableZero) {
  RRand48 r;
  ShuffledRandomSeed(&r, 99);
  const int32_t j = r.table[0] / 67108862;
  const int32_t entry = r.table[j];
  const int32_t x = ShuffledRandom(&r);
  EXPECT_EQ(r.table[j], r.s1);
  int32_t expected = entry - r.s2;
  if (expected < 1) expected += 2147483562;
  EXPECT_EQ(x, expected);
}

TEST(RRand48, DoubleIsTheDrawTimesTwoToTheMinus31) {
  RRand48 a, b;
  ShuffledRandomSeed(&a, 5);
  ShuffledRandomSeed(&b, 5);
  for (int i = 0; i < 1000; ++i) {
    const double u = ShuffledRandomDouble(&a);
    EXPECT_EQ(u, ShuffledRandom(&b) / 2147483648.0);
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(RRand48, BipRepeatsForEqualSeedsAndSpendsTwoDraws) {
  RRand48 a, b, c, twice;
  a.Seed(1);
  b.Seed(1);
  c.Seed(2);
  twice.Seed(1);
  int differ = 0;
  uint32_t orBits = 0, andBits = ~0u;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t w = a.Bip();
    ASSERT_EQ(w, b.Bip());
    differ += w != c.Bip();
    orBits |= w;
    andBits &= w;
    ShuffledRandom(&twice);
    ShuffledRandom(&twice);
    ASSERT_EQ(a.y, twice.y) << "a word is two draws";
  }
  EXPECT_GT(differ, 990);
  // Every one of the 32 bits is both set and clear somewhere in the run.
  EXPECT_EQ(orBits, ~0u);
  EXPECT_EQ(andBits, 0u);
}

TEST(RRand48, ProgramWideStateStartsFromBothFixedSeeds) {
  const RRand48 start = ShuffledRandomProgramStart();
  RRand48 seeded;
  seeded.Seed(kShuffledRandomDefaultSeed);
  EXPECT_EQ(start.s1, kShuffledRandomProgramSeed);
  EXPECT_EQ(start.s2, kShuffledRandomDefaultSeed);
  EXPECT_EQ(start.y, start.table[0]);
  for (int i = 0; i < SHUFFLE; ++i) EXPECT_EQ(start.table[i], seeded.table[i]);
  // The program-wide state is this state until someone draws from it.
  RRand48 copy = start;
  EXPECT_EQ(ShuffledRandom(&copy), ShuffledRandom(&TheShuffledRandom));
}

TEST(RRand48Death, OverwrittenStateAsserts) {
  RRand48 r;
  ShuffledRandomSeed(&r, 3);
  r.y = -67108862;  // slot -1
  EXPECT_EXIT(ShuffledRandom(&r), testing::KilledBySignal(SIGILL), "j >= 0 && j < SHUFFLE");
  r.y = 2147483647;
  EXPECT_EXIT(ShuffledRandom(&r), testing::KilledBySignal(SIGILL), "j >= 0 && j < SHUFFLE");
}

// Threads drawing from the program-wide generator at once get exactly the
// values one thread would have drawn, each once: no step is lost or repeated.
TEST(RRand48, ProgramDrawsFromManyThreadsShareOneSequence) {
  constexpr int kThreads = 8, kEach = 20000;
  ProgramRandomSeed(777);
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(ProgramRandomDouble());
    });
  for (std::thread& th : threads) th.join();
  std::vector<double> all;
  for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
  RRand48 serial;
  ShuffledRandomSeed(&serial, 777);
  std::vector<double> want;
  for (int i = 0; i < kThreads * kEach; ++i) want.push_back(ShuffledRandomDouble(&serial));
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(all == want);
}

// A batch is the next values of the one sequence, neither more nor fewer:
// draws after it go on where it stopped.
TEST(RRand48, ABatchOfProgramDrawsIsTheNextValuesOfTheSequence) {
  ProgramRandomSeed(4242);
  double batch[7];
  ProgramRandomDoubles(batch, 3);
  batch[3] = ProgramRandomDouble();
  ProgramRandomDoubles(batch + 4, 1);
  {  // a held run of draws goes on with the same sequence
    ProgramRandomHold hold;
    batch[5] = hold.Next();
    batch[6] = hold.Next();
  }
  RRand48 serial;
  ShuffledRandomSeed(&serial, 4242);
  for (double v : batch) EXPECT_EQ(v, ShuffledRandomDouble(&serial));
}

}  // namespace
