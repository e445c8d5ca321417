// A test host whose compute cache keeps only the last few entries, so that
// a benchmark rendering frame after frame stays in memory. Its buffers are
// left unset, as the program's host leaves them: the compute callback fills
// them, and a zeroing pass would be work that host never does.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "ml/nerova/tests/testhost.h"

namespace ML::Testing {

// bytes uninitialised bytes.
class UnsetBuffer : public Buffer, public ReferenceImp {
public:
  explicit UnsetBuffer(uint64_t bytes) : bytes(bytes), data(new uint8_t[bytes]) {}
  uint64_t size() const override { return bytes; }
  void alloc(uint64_t n) override {
    data.reset(new uint8_t[n]);
    bytes = n;
  }
  void* get() override { return data.get(); }

private:
  uint64_t bytes;
  std::unique_ptr<uint8_t[]> data;
};

class RecentCacheHost : public TestHost {
public:
  explicit RecentCacheHost(size_t keep) : keep(keep) {}
  Result<Ptr<Buffer>> getCachedBuffer(MLCallContext* c, void* data, const StringPtr& key, uint64_t bytes,
                                      Plugin::ComputeCallback compute) override {
    const std::string k = text(key);
    Result<Ptr<Buffer>> answer;
    if (auto it = kept.find(k); it != kept.end()) {
      answer.value = it->second;
      return answer;
    }
    Ptr<Buffer> buffer(make<UnsetBuffer>(bytes));
    const Result<Void> r = compute(c, data, buffer);
    answer.code = r.code;
    answer.message = r.message;
    if (r.code != 0) return answer;
    kept[k] = buffer;
    order.push_back(k);
    if (order.size() > keep) {
      kept.erase(order.front());
      order.pop_front();
    }
    answer.value = buffer;
    return answer;
  }

private:
  const size_t keep;
  std::map<std::string, Ptr<Buffer>> kept;
  std::deque<std::string> order;
};

}  // namespace ML::Testing
