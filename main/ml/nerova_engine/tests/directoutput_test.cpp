// Results written into their destinations: byte for byte what libtorch's
// copy_ writes, whether the bytes are copied here or libtorch copies them,
// and scanned on the way for what a network must not pass on.
#include "ml/nerova_engine/directoutput.h"

#include <ATen/Parallel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Every float bit pattern a little apart, NaN payloads among them.
at::Tensor Patterned(std::vector<int64_t> sizes) {
  at::Tensor t = torch::empty(sizes, torch::kFloat);
  auto* bits = static_cast<uint32_t*>(t.data_ptr());
  for (int64_t i = 0; i < t.numel(); ++i) bits[i] = uint32_t(i) * 2654435761u;
  return t;
}

bool SameBytes(const at::Tensor& a, const at::Tensor& b) {
  return a.nbytes() == b.nbytes() && std::memcmp(a.data_ptr(), b.data_ptr(), a.nbytes()) == 0;
}

TEST(CopyResult, WritesWhatCopyWrites) {
  struct Case {
    const char* what;
    std::vector<int64_t> destination;
    at::ScalarType type;
    std::function<at::Tensor()> result;
  };
  const int64_t below = (1 << 20) / 4 - 1, limit = (1 << 20) / 4;  // floats: 1 MB and just below
  const Case cases[] = {
      {"planes", {1, 3, 64, 64}, torch::kFloat, [] { return Patterned({1, 3, 64, 64}); }},
      {"just below 1 MB", {below}, torch::kFloat, [&] { return Patterned({below}); }},
      {"1 MB", {limit}, torch::kFloat, [&] { return Patterned({limit}); }},
      {"converted", {1, 3, 64, 64}, torch::kHalf, [] { return Patterned({1, 3, 64, 64}); }},
      {"strided", {1, 3, 64, 64}, torch::kFloat, [] { return Patterned({1, 3, 64, 64}).transpose(2, 3); }},
      {"broadcast", {1, 3, 64, 64}, torch::kFloat, [] { return Patterned({1, 1, 64, 64}); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const at::Tensor result = k.result();
    at::Tensor want = torch::zeros(k.destination, k.type), have = torch::zeros(k.destination, k.type);
    want.copy_(result);
    ML::Engine::copyResult(have, result);
    EXPECT_TRUE(SameBytes(have, want));
  }
}

TEST(CopyResult, LeavesAResultInPlaceAndRefusesAPartlyOverlappingOne) {
  at::Tensor t = Patterned({2, 1024});
  const at::Tensor before = t.clone();
  ML::Engine::copyResult(t, t);
  EXPECT_TRUE(SameBytes(t, before));
  EXPECT_THROW(ML::Engine::copyResult(t[0].slice(0, 0, 1000), t[0].slice(0, 24, 1024)), c10::Error);
}

namespace scan {

constexpr float kLargest = 0x1p100f;

template <typename T>
int64_t FirstRefused(const at::Tensor& t) {
  const T* v = static_cast<const T*>(t.data_ptr());
  for (int64_t i = 0; i < t.numel(); ++i) {
    const float f = static_cast<float>(v[i]);
    if (!(std::fabs(f) <= (std::is_same_v<T, float> ? kLargest : 65504.f))) return i;
  }
  return t.numel();
}

// A result scanned while it is copied, on this thread (below 1 MB) and on
// libtorch's threads: the bytes copy_ writes, and the first refused element
// as a plain loop finds it, at a slice's edge, at the edges of the threads'
// shares, and with later ones in every later share.
TEST(CopyAndScanResult, FindsTheFirstRefusedElementAsItCopies) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (at::ScalarType type : {torch::kFloat, torch::kHalf}) {
    const int64_t slice = 1024, share = at::internal::GRAIN_SIZE;  // the scan's slices, the threads' shares
    for (int64_t n : {int64_t(1), int64_t(1000), slice + 1, int64_t(100000), int64_t(3 << 20) + 7}) {
      for (int64_t at : {int64_t(-1), int64_t(0), slice - 1, slice, share, 5 * share - 1, n / 2, n - 1}) {
        if (at >= n) continue;
        for (float bad : {nan, inf, -inf, 2e38f}) {
          if (type == torch::kHalf && bad == 2e38f) continue;  // becomes an infinity
          if (at < 0 && !std::isnan(bad)) continue;            // nothing placed: once is enough
          SCOPED_TRACE(std::string(c10::toString(type)) + " n " + std::to_string(n) + " at " + std::to_string(at) +
                       " " + std::to_string(bad));
          at::Tensor result = torch::full({n}, 0.25f).to(type);
          if (at >= 0) result[at] = bad;
          // Later ones in every later share: each thread finds one.
          for (int64_t later = at + share; at >= 0 && later < n; later += share) result[later] = inf;
          at::Tensor want = torch::zeros({n}, type), have = torch::zeros({n}, type);
          want.copy_(result);
          const int64_t found = ML::Engine::copyAndScanResult(have, result, kLargest);
          EXPECT_TRUE(SameBytes(have, want));
          EXPECT_EQ(found, type == torch::kFloat ? FirstRefused<float>(result) : FirstRefused<at::Half>(result));
          EXPECT_EQ(found, at >= 0 ? at : n);
        }
      }
    }
  }
}

// What is not one copy of bytes is copied by libtorch and left to the
// caller to scan, as is a result already in place or a scan switched off.
TEST(CopyAndScanResult, LeavesUnscannedWhatItDoesNotCopyAsBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  const auto withInf = [&](std::vector<int64_t> sizes) {
    at::Tensor t = torch::ones(sizes);
    t.view(-1)[1] = inf;
    return t;
  };
  at::Tensor inPlace = withInf({2, 1024});
  const struct {
    const char* what;
    at::Tensor destination, result;
    float largest;
  } cases[] = {
      {"off", torch::zeros({2, 1024}), withInf({2, 1024}), 0},
      {"converted", torch::zeros({2, 1024}, torch::kHalf), withInf({2, 1024}), kLargest},
      {"strided", torch::zeros({1024, 2}), withInf({2, 1024}).t(), kLargest},
      {"integers", torch::zeros({2, 1024}, torch::kInt), torch::ones({2, 1024}, torch::kInt), kLargest},
      {"in place", inPlace, inPlace, kLargest},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    at::Tensor want = torch::zeros_like(k.destination);
    want.copy_(k.result);
    EXPECT_EQ(ML::Engine::copyAndScanResult(k.destination, k.result, k.largest), -1);
    EXPECT_TRUE(SameBytes(k.destination, want));
  }
}

}  // namespace scan

}  // namespace
