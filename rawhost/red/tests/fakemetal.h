// A Metal device of the tests: buffers in CPU memory, a command queue whose
// command buffers complete at once. Installed as the system's default
// device only by the tests that want the Metal way.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rawhost/red/redmetal.h"

namespace fakemetal {

// Objects made and not yet released.
inline std::atomic<int> Live{0};

template <typename I>
class Counted : public I {
 public:
  Counted() { ++Live; }
  void Release() override {
    --Live;
    delete this;
  }
};

class Buffer : public Counted<mtl::Buffer> {
 public:
  explicit Buffer(size_t n) : bytes(n) {}
  void* Contents() override { return bytes.data(); }
  size_t Length() const override { return bytes.size(); }
  std::vector<uint8_t> bytes;
};

class Blit : public mtl::BlitEncoder {
 public:
  void Release() override {}
  void SynchronizeResource(mtl::Buffer*) override { ++synchronized; }
  void EndEncoding() override { ended = true; }
  int synchronized = 0;
  bool ended = false;
};

class CommandList : public Counted<mtl::Commands> {
 public:
  mtl::BlitEncoder* BlitCommandEncoder() override { return &blit; }
  void Commit() override { committed = true; }
  void WaitUntilCompleted() override {}
  Blit blit;
  bool committed = false;
};

class Queue : public Counted<mtl::CommandQueue> {
 public:
  mtl::Commands* CommandBuffer() override { return new CommandList; }
};

class Device : public Counted<mtl::Device> {
 public:
  explicit Device(bool capable) : capable(capable) {}
  bool SupportsFeatureSet(int32_t set) const override {
    return capable && set == mtl::kRequiredFeatureSet;
  }
  mtl::CommandQueue* NewCommandQueue() override { return new Queue; }
  mtl::Buffer* NewBufferWithBytes(const void* bytes, size_t n, uint32_t) override {
    Buffer* b = new Buffer(n);
    if (n) std::memcpy(b->bytes.data(), bytes, n);
    return b;
  }
  mtl::Buffer* NewBufferWithLength(size_t n, uint32_t) override { return new Buffer(n); }
  bool capable;
};

inline mtl::Device* CapableDevice() { return new Device(true); }
inline mtl::Device* IncapableDevice() { return new Device(false); }

}  // namespace fakemetal
