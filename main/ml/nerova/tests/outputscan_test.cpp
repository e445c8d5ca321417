// The output scan against a plain loop over the same floats: hostile values
// at the start, the end, a slice's edge and a later band, in blocks of
// every shape the scan cuts them into.
#include "ml/nerova/outputscan.h"
#include "ml/nerova/valuescan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

size_t firstBeyond(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (!(std::fabs(v[i]) <= ML::kLargestOutput)) return i;
  return v.size();
}

TEST(OutputScan, FindsTheFirstValueBeyondTheRangeAsAPlainLoopDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float beyond[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e38f, -3e38f, 1e30f, 0x1p100f,
                          std::nextafter(ML::kLargestOutput, inf)};
  const float within[] = {ML::kLargestOutput, -ML::kLargestOutput, -0.0f, 1e13f,
                          std::numeric_limits<float>::denorm_min()};
  // One slice and a bit either side, and blocks of several bands.
  for (size_t n : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(3 << 18) + 17}) {
    std::vector<float> v(n, 0.5f);
    for (size_t i = 0; i < n; i += 997) v[i] = within[(i / 997) % std::size(within)];
    SCOPED_TRACE(n);
    EXPECT_EQ(ML::firstOutOfRange(v.data(), n), n);
    for (size_t at : {size_t(0), n / 2, size_t(1023), size_t(1024), (size_t(2) << 18) + 5, n - 1}) {
      if (at >= n) continue;
      for (float bad : beyond) {
        std::vector<float> w = v;
        w[at] = bad;
        if (at + 3000 < n) w[at + 3000] = inf;  // a later one does not hide the first
        SCOPED_TRACE(std::to_string(at) + " " + std::to_string(bad));
        EXPECT_EQ(ML::firstOutOfRange(w.data(), n), firstBeyond(w));
        EXPECT_EQ(ML::firstOutOfRange(w.data(), n), at);
      }
    }
  }
}

TEST(OutputScan, HalfFloatsRefuseOnlyInfinitiesAndNaNs) {
  const struct {
    uint16_t bits;
    bool refused;
  } cases[] = {{0x7c00, true},  {0xfc00, true},  {0x7e00, true}, {0x7c01, true},
               {0x7bff, false}, {0xfbff, false}, {0x8000, false}, {0x0001, false}};
  for (const auto& c : cases) {
    std::vector<uint16_t> bits(2049, 0x3c00);  // ones
    bits[2048] = c.bits;
    EXPECT_EQ(ML::Util::firstHalfNotFinite(bits.data(), bits.size()), c.refused ? 2048u : 2049u)
        << std::hex << c.bits;
    EXPECT_EQ(ML::Util::firstHalfNotFinite(bits.data() + 1, 2047), 2047u);
  }
}

}  // namespace
