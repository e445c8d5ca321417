// Results written into their destinations: byte for byte what libtorch's
// copy_ writes, whether the bytes are copied here or libtorch copies them.
#include "ml/nerova_engine/directoutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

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

}  // namespace
