// The compute cache of a model plug-in host: results the plug-in names by a
// key, least recently used first out, trimmed when idle for a minute.
#include "ml/nerovahost.h"

#include <chrono>

#include "core/base/threadstart.h"

namespace {

constexpr int64_t kIdleNanos = 60'000'000'000;
// After an idle trim the stamp moves this far ahead, so that the trim is
// not repeated before the next use.
constexpr int64_t kIdleRearmNanos = 36'000'000ll * 1'000'000'000;
constexpr int kTrimPeriodMs = 1000;
constexpr int kKeepWhenIdle = 2;

int64_t SystemSteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<int64_t (*)()> steadyClock{SystemSteadyNow};

}  // namespace

void SetMLSteadyClock(int64_t (*now)()) { steadyClock = now ? now : SystemSteadyNow; }
int64_t MLSteadyNow() { return steadyClock.load()(); }

MLCacheTrimThread::MLCacheTrimThread(NerovaHost* host, int periodMs)
    : periodMs(periodMs), job([host] { host->CheckIdle(); }) {}

void MLCacheTrimThread::Start() {
  // Refused, nothing trims: the cache keeps its buffers until the host goes.
  StartThread("trimming the model cache", [this] { Loop(); }, &thread);
}

MLCacheTrimThread::~MLCacheTrimThread() { Stop(); }

void MLCacheTrimThread::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  // Woken at once, so that a host goes without waiting out the period.
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

void MLCacheTrimThread::Loop() {
  std::unique_lock<std::mutex> hold(lock);
  while (!stop) {
    if (periodMs > 0) wake.wait_for(hold, std::chrono::milliseconds(periodMs), [this] { return stop.load(); });
    if (!stop) job();
  }
}

std::shared_ptr<NerovaHost::CacheEntry> NerovaHost::LookupAndTouch(const std::string& key) {
  auto it = entries.find(key);
  if (it == entries.end()) return nullptr;
  recency.splice(recency.begin(), recency, it->second.second);
  return it->second.first;
}

ML::Result<ML::Ptr<ML::Buffer>> NerovaHost::getCachedBuffer(MLCallContext* c, void* callData,
                                                           const ML::StringPtr& key, uint64_t bytes,
                                                           ML::Plugin::ComputeCallback compute) {
  const std::string full = c->cacheKeyPrefix + "_" + ML::text(key) + "_" + std::to_string(c->modelIndex);
  ML::Result<ML::Ptr<ML::Buffer>> answer;
  std::unique_lock<std::mutex> hold(cacheLock);  // held across the computation
  if (std::shared_ptr<CacheEntry> found = LookupAndTouch(full)) {
    answer.value = found->buffer;
  } else if (!compute) {
    return answer;
  } else {
    auto entry = std::make_shared<CacheEntry>();
    entry->buffer = ML::make<QilBufferImp>(bytes);
    std::lock_guard<std::mutex> computing(entry->lock);
    try {
      ML::Result<ML::Void> r = compute(c, callData, entry->buffer);
      answer.code = r.code;
      answer.message = r.message;
    } catch (const std::exception& e) {
      getLogger(c)->log(ML::makeString(e.what()));
      answer.code = 2;
      answer.message = ML::makeString(e.what());
    }
    if (answer.code != 0) return answer;
    answer.value = entry->buffer;
    if (!entries.count(full)) {
      if (entries.size() >= entryLimit && byteTotal > byteLimit) EvictOldestLocked();
      recency.push_front(full);
      entries.emplace(full, std::make_pair(entry, recency.begin()));
      byteTotal += EntrySize(entry->buffer);
    }
  }
  lastAccess = MLSteadyNow();
  MLCacheTrimThread* made = nullptr;
  if (!trimThread) made = (trimThread = std::make_unique<MLCacheTrimThread>(this, kTrimPeriodMs)).get();
  hold.unlock();
  // Started without the cache's lock: a refusal is said on the status line,
  // which waits for the main thread.
  if (made) made->Start();
  return answer;
}

ML::Result<ML::Ptr<ML::Buffer>> NerovaHost::findCachedBuffer(MLCallContext* c, const ML::StringPtr& key) {
  return getCachedBuffer(c, nullptr, key, 0, nullptr);
}

void NerovaHost::EvictOldestLocked() {
  if (entries.empty()) return;
  auto it = entries.find(recency.back());
  byteTotal -= EntrySize(it->second.first->buffer);
  entries.erase(it);
  recency.pop_back();
}

void NerovaHost::EvictOldest() {
  std::lock_guard<std::mutex> hold(cacheLock);
  EvictOldestLocked();
}

void NerovaHost::TrimCache(int keep) {
  std::lock_guard<std::mutex> hold(cacheLock);
  while (static_cast<int>(entries.size()) > std::max(0, keep)) EvictOldestLocked();
}

void NerovaHost::CheckIdle() {
  std::lock_guard<std::mutex> hold(cacheLock);
  const int64_t now = MLSteadyNow();
  if (now - lastAccess <= kIdleNanos) return;
  lastAccess = now + kIdleRearmNanos;
  while (static_cast<int>(entries.size()) > kKeepWhenIdle) EvictOldestLocked();
}

int NerovaHost::CacheCount() {
  std::lock_guard<std::mutex> hold(cacheLock);
  return static_cast<int>(entries.size());
}

uint64_t NerovaHost::CacheBytes() {
  std::lock_guard<std::mutex> hold(cacheLock);
  return byteTotal;
}

bool NerovaHost::HasTrimThread() {
  std::lock_guard<std::mutex> hold(cacheLock);
  return trimThread != nullptr;
}

bool NerovaHost::CacheHas(const std::string& fullKey) {
  std::lock_guard<std::mutex> hold(cacheLock);
  return entries.count(fullKey) != 0;
}
