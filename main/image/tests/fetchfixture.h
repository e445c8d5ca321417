// What the frame-fetching tests share: a synthetic reader with a gate,
// delays and missing frames that counts its reads (and may split them into
// a load and a decode), buffers of a chosen
// cache size without pixel memory, and a watchdog for every blocking call.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/framecache.h"
#include "image/placeholder.h"
#include "image/reader.h"
#include "image/tests/sizedreader.h"
#include "testing/scratch.h"

namespace fetchtest {

// Runs fn on a thread of its own; a call that does not return within the
// time ends the test binary with a message instead of hanging it.
template <typename F>
auto Within(F fn, int seconds = 30) {
  auto f = std::async(std::launch::async, fn);
  if (f.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "watchdog: a blocking call did not return within %d s\n", seconds);
    std::fflush(stderr);
    RemoveScratchRoot();
    std::_Exit(3);
  }
  return f.get();
}

// Polls cond every millisecond for up to 10 s; false when it never held.
template <typename C>
bool Eventually(C cond) {
  for (int i = 0; i < 10000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

class SynthReader : public SizedReader {
 public:
  SynthReader(int w, int h, int frames) : SizedReader(w, h, frames), readsOf(frames) {}

  int AllowsParallelReads() override { return parallel; }
  int HasStopped() override { return stopped.load(); }

  ImgBuffer* ReadFrame(int frame, const ReadOptions*) override {
    Enter(&active, &maxActive);
    {
      std::unique_lock<std::mutex> g(gateLock);
      gateCv.wait_for(g, std::chrono::seconds(20), [this] { return gateOpen; });
    }
    if (delayUs) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ImgBuffer* img = Made(frame);
    --active;
    return img;
  }

  // With split: a load of 200 us, then a decode that waits (up to 2 s) for
  // another decode to begin, so that decodes free to overlap do.
  bool LoadFrameBytes(int, FrameBytes*, const ReadOptions*) override {
    if (!split) return false;
    Enter(&loading, &maxLoading);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --loading;
    return true;
  }
  ImgBuffer* DecodeFrameBytes(int frame, const FrameBytes&, const ReadOptions*) override {
    Enter(&decoding, &maxDecoding);
    {
      std::unique_lock<std::mutex> g(gateLock);
      ++decodesBegun;
      gateCv.notify_all();
      gateCv.wait_for(g, std::chrono::seconds(2), [this] { return decodesBegun >= 2; });
    }
    ImgBuffer* img = Made(frame);
    --decoding;
    return img;
  }

  void CloseGate() {
    std::lock_guard<std::mutex> g(gateLock);
    gateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> g(gateLock);
      gateOpen = true;
    }
    gateCv.notify_all();
  }

  int parallel = 1;
  bool split = false;
  int delayUs = 0;
  std::set<int> missing;  // set before the first read
  std::atomic<int> stopped{0};  // no frame reads once set, as with a stopped helper
  std::atomic<int> totalReads{0}, active{0}, maxActive{0};
  std::atomic<int> loading{0}, maxLoading{0}, decoding{0}, maxDecoding{0};
  std::vector<std::atomic<int>> readsOf;

 private:
  static void Enter(std::atomic<int>* now, std::atomic<int>* most) {
    const int n = ++*now;
    for (int seen = *most; n > seen && !most->compare_exchange_weak(seen, n);) {
    }
  }
  // A read's image, counted.
  ImgBuffer* Made(int frame) {
    ++totalReads;
    if (frame >= 0 && frame < frames) ++readsOf[frame];
    ImgBuffer* img = nullptr;
    if (!missing.count(frame) && !stopped.load()) {
      img = NewImgBuffer(width, height, 0, 0);
      // Touch every byte so the pixels are resident, as a decoded frame's are.
      ImgLayout layout;
      void* pixels = nullptr;
      if (img->GetLayout(&layout, &pixels, nullptr) && pixels)
        std::memset(pixels, frame & 0xff, static_cast<size_t>(layout.rowBytes) * layout.height);
    }
    return img;
  }

  std::mutex gateLock;
  std::condition_variable gateCv;
  bool gateOpen = true;
  int decodesBegun = 0;
};

// A buffer that counts `bytes` in the cache and has no pixels.
class SizedBuffer : public EmptyImgBuffer {
 public:
  SizedBuffer(int bytes, int w = 8, int h = 8) : EmptyImgBuffer(w, h), bytes(bytes) {}
  int GetPixelBytes() override { return bytes; }

 private:
  int bytes;
};

inline FetchSpec SpecOf(int frame) {
  FetchSpec s;
  s.frame = frame;
  return s;
}

constexpr int64_t kMiB = 1048576;

// Fresh cache budget and the fetch preferences a test chooses.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameCacheList::ResetForTests();
    savedPool = PoolThreadCount;
    SetFetchPrefs(12, 12, 2, 1, 8);
  }
  void TearDown() override {
    PoolThreadCount = savedPool;
    SetFetchPrefs(12, 12, 2, 1, savedPool);
  }
  static void SetFetchPrefs(int framesInFlight, int readsInFlight, int rdrthread, int read1f,
                            int pool) {
    TheFramePrefs.framesInFlight = framesInFlight;
    TheFramePrefs.readsInFlight = readsInFlight;
    TheFramePrefs.rdrthread = rdrthread;
    TheFramePrefs.read1f = read1f;
    PoolThreadCount = pool;
  }
  int savedPool = 0;
};

}  // namespace fetchtest
