#include "ml/nerova_engine/runmemory.h"

#include <c10/core/CPUAllocator.h>
#include <dlfcn.h>

#include <atomic>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ML::Engine {

// Guarded by the shared lock.
struct RunMemory::Pool {
  struct Kept {
    c10::DataPtr block;
    uint64_t run;  // the run that gave it back
  };
  std::multimap<size_t, Kept> kept;
  size_t keptBytes = 0;
  uint64_t run = 0;
  bool open = true;
};

namespace {

struct Lent {
  c10::DataPtr block;  // as the allocator passed through made it
  size_t bytes;
  std::shared_ptr<RunMemory::Pool> pool;
};

// Every pool and lent block, under one lock: a run takes a few large
// blocks. Never destroyed, as tensors may go after exit has begun.
struct Shared {
  std::mutex lock;
  std::unordered_map<void*, Lent> lent;
  size_t memories = 0;  // RunMemory objects alive
  bool installed = false;
  bool pinned = false;
};

Shared& shared() {
  static Shared* const made = new Shared;
  return *made;
}

thread_local const std::shared_ptr<RunMemory::Pool>* current = nullptr;

void giveBack(void* data);

c10::DataPtr take(RunMemory::Pool& pool, size_t bytes) {
  std::lock_guard<std::mutex> hold(shared().lock);
  const auto found = pool.kept.find(bytes);
  if (found == pool.kept.end()) return {};
  c10::DataPtr block = std::move(found->second.block);
  pool.kept.erase(found);
  pool.keptBytes -= bytes;
  return block;
}

class PassThrough final : public c10::Allocator {
public:
  c10::DataPtr allocate(size_t bytes) const override {
    const std::shared_ptr<RunMemory::Pool>* pool = current;
    c10::Allocator* replaced = next.load(std::memory_order_relaxed);
    if (!pool || bytes < RunMemory::kLeastBytes) return replaced->allocate(bytes);
    c10::DataPtr block = take(**pool, bytes);
    if (!block) block = replaced->allocate(bytes);
    void* data = block.get();
    {
      std::lock_guard<std::mutex> hold(shared().lock);
      shared().lent.emplace(data, Lent{std::move(block), bytes, *pool});
    }
    // The data is its own context, as the raw interface needs.
    return {data, data, &giveBack, c10::Device(c10::DeviceType::CPU)};
  }

  // Raw blocks made outside a run carry the replaced allocator's context,
  // which is its data then too; giveBack hands those on.
  c10::DeleterFnPtr raw_deleter() const override {
    return next.load(std::memory_order_relaxed)->raw_deleter() ? &giveBack : nullptr;
  }

  std::atomic<c10::Allocator*> next{nullptr};
};

PassThrough& passThrough() {
  static PassThrough* const made = new PassThrough;  // never destroyed: see Shared
  return *made;
}

// Under the shared lock, as the first RunMemory comes.
void install() {
  Shared& s = shared();
  if (s.installed) return;
  passThrough().next.store(c10::GetCPUAllocator(), std::memory_order_relaxed);
  c10::SetCPUAllocator(&passThrough());
  s.installed = c10::GetCPUAllocator() == &passThrough();  // refused below a higher priority
}

// Keeps this library mapped for the rest of the process.
void pin() {
  Dl_info self{};
  if (!dladdr(reinterpret_cast<void*>(&giveBack), &self) || !self.dli_fname) return;
  dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Under the shared lock, as the last RunMemory goes: the replaced allocator
// comes back, so that this library can be unloaded. Blocks of past runs
// still held by tensors carry our deleter, and an allocator set since may
// pass to ours: then the library stays mapped and the allocator in place.
void uninstall() {
  Shared& s = shared();
  if (!s.installed || s.pinned) return;
  if (s.lent.empty() && c10::GetCPUAllocator() == &passThrough()) {
    c10::SetCPUAllocator(passThrough().next.load(std::memory_order_relaxed));
    s.installed = false;
    return;
  }
  pin();
  s.pinned = true;
}

void giveBack(void* data) {
  std::unique_lock<std::mutex> hold(shared().lock);
  const auto found = shared().lent.find(data);
  if (found == shared().lent.end()) {
    hold.unlock();
    passThrough().next.load(std::memory_order_relaxed)->raw_deleter()(data);
    return;
  }
  Lent lent = std::move(found->second);
  shared().lent.erase(found);
  RunMemory::Pool& pool = *lent.pool;
  if (pool.open) {
    pool.keptBytes += lent.bytes;
    pool.kept.emplace(lent.bytes, RunMemory::Pool::Kept{std::move(lent.block), pool.run});
  }
  hold.unlock();
  // What is not kept (a closed pool's block, the last hold on the pool)
  // goes here, outside the lock.
}

}  // namespace

RunMemory::RunMemory() : pool(std::make_shared<Pool>()) {
  std::lock_guard<std::mutex> hold(shared().lock);
  if (shared().memories++ == 0) install();
}

RunMemory::~RunMemory() {
  std::multimap<size_t, Pool::Kept> freed;
  {
    std::lock_guard<std::mutex> hold(shared().lock);
    pool->open = false;
    freed.swap(pool->kept);
    pool->keptBytes = 0;
  }
  freed.clear();
  std::lock_guard<std::mutex> hold(shared().lock);
  if (--shared().memories == 0) uninstall();
}

size_t RunMemory::keptBytes() const {
  std::lock_guard<std::mutex> hold(shared().lock);
  return pool->keptBytes;
}

bool RunMemory::active() { return c10::GetCPUAllocator() == &passThrough(); }

RunMemory::Run::Run(RunMemory& memory) : memory(memory), outer(current) {
  {
    std::lock_guard<std::mutex> hold(shared().lock);
    ++memory.pool->run;
  }
  current = &memory.pool;
}

RunMemory::Run::~Run() {
  current = outer;
  std::vector<c10::DataPtr> stale;  // freed outside the lock
  std::lock_guard<std::mutex> hold(shared().lock);
  Pool& pool = *memory.pool;
  for (auto it = pool.kept.begin(); it != pool.kept.end();) {
    if (it->second.run == pool.run) {
      ++it;
      continue;
    }
    pool.keptBytes -= it->first;
    stale.push_back(std::move(it->second.block));
    it = pool.kept.erase(it);
  }
}

}  // namespace ML::Engine
