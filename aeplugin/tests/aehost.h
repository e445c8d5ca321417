// A compositing host of our own that loads nothing: it fills the in- and
// out-data, answers the callbacks and suites, owns the worlds and calls the
// plug-in's entry point the way the host does for each command. Rows of the
// iterate suites run on several threads. Its "Built-in" sampler is a plain
// bilinear with pixel centres at integers and a transparent black edge.
//
// One host at a time per process serves the suite broker (its callbacks
// carry no host); tests build one, use it and drop it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aeplugin/sdk/aeapi.h"

// The host's render threads: kept from one iterate call to the next, as a
// host keeps its own, so a frame's rows do not wait for threads to start.
class RowThreads {
 public:
  RowThreads() = default;
  ~RowThreads();
  RowThreads(const RowThreads&) = delete;
  RowThreads& operator=(const RowThreads&) = delete;
  // Runs `work` on `threads` threads at once (the caller's among them) and
  // returns when every one has returned.
  void Run(int threads, const std::function<void()>& work);

 private:
  void Serve(int index);
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;
  const std::function<void()>* work_ = nullptr;
  int wanted_ = 0;     // workers that take part in the current job
  // Changed under lock_; read without it only while spinning.
  std::atomic<int> running_{0};    // of those, still working
  std::atomic<uint64_t> job_{0};   // counts jobs, so a worker runs each once
  bool stop_ = false;
};

class TestHost {
 public:
  struct World {
    PF_EffectWorld world{};
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    std::vector<uint8_t> storage;
  };

  struct Checkout {
    A_long index;
    A_long id;
    PF_RenderRequest request;
  };

  explicit TestHost(PF_EntryPoint entry);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // A world of width × height pixels of format, its rows padded by padBytes.
  static World MakeWorld(PF_PixelFormat format, int width, int height, int padBytes = 0);
  template <class Pixel>
  static Pixel& At(World& w, int x, int y) {
    return reinterpret_cast<Pixel*>(static_cast<uint8_t*>(w.world.data) +
                                    ptrdiff_t(y) * w.world.rowbytes)[x];
  }

  // ---- What the host gives -------------------------------------------------
  World map;    // the effect's own layer
  World image;  // "Image to map"
  World output;
  bool hasImage = true;           // false: checkout 2 gives no world
  A_long filter = 4;              // the popup's value
  int threads = 4;                // of the iterate suites
  std::set<std::string> missing;  // suites the broker refuses
  bool dropBasicSuiteWhileIterating = false;
  PF_Err pixelGetterError = PF_Err_NONE;
  bool recordSamples = false;

  // ---- What the host saw -------------------------------------------------------
  std::vector<PF_ParamDef> addedParams;
  std::vector<std::string> addedNames;  // each definition's choice names
  std::vector<Checkout> checkouts;
  int paramCheckouts = 0;
  int paramCheckins = 0;
  std::vector<std::pair<PF_Fixed, PF_Fixed>> samples;  // when recordSamples
  std::vector<std::string> acquired;                   // in order
  std::vector<std::string> released;                   // in order
  // Suites acquired and not yet released, by name.
  std::map<std::string, int> Outstanding() const;

  PF_InData inData{};
  PF_OutData outData{};
  PF_PreRenderInput preRenderInput{};
  PF_PreRenderOutput preRenderOutput{};

  // ---- Commands -----------------------------------------------------------------
  PF_Err Call(PF_Cmd cmd, void* extra = nullptr);
  PF_Err GlobalSetup() { return Call(PF_Cmd_GLOBAL_SETUP); }
  PF_Err ParamsSetup() { return Call(PF_Cmd_PARAMS_SETUP); }
  // Pre-render for the whole output, then render.
  PF_Err SmartPreRender();
  PF_Err SmartRender();
  // Global setup, pre-render and render, as a host's first frame.
  PF_Err RenderFrame();

 private:
  friend struct HostCallbacks;
  World* WorldOf(const PF_EffectWorld* w);

  PF_EntryPoint entry_;
  PF_UtilCallbacks utils_{};
  SPBasicSuite basic_{};
  PF_PreRenderCallbacks preRenderCb_{};
  PF_SmartRenderCallbacks smartRenderCb_{};
  std::mutex lock_;
  RowThreads rowThreads_;
};
