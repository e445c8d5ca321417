// The host of the model plug-in: loads the library from the program's own
// plug-in folder, binds its two entries, answers the plug-in's requests
// (images, prompts, outputs, buffers, parameters, a logger and a compute
// cache) and sends every request as one call of the plug-in's main entry
// with a call context.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ml/mlimages.h"
#include "ml/mlplugin.h"

class ImgBuffer;
class QilI;
struct MLOutputStore;

// The prompts of one frame, in normalised image coordinates (-1 .. 1).
struct MLPromptSet {
  std::map<std::string, std::array<double, 2>> positive;
  std::map<std::string, std::array<double, 2>> negative;
  std::map<std::string, std::array<double, 4>> rects;  // x0 <= x1, y0 <= y1
};

struct MLOutputDescription {
  bool wantColorized = false;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  bool monoOutputs = false;  // single-channel 8-bit outputs, else 8-bit colour
  bool noAllocation = false;
  ML::Image::Rect rect{0, 0, 0, 0};
};

struct MLCallContext {
  QilI* scene = nullptr;
  // The camera or object the request is for, by unique id: its row and shot
  // are looked up at each use, so a deletion during a request is seen.
  int64_t objectId = 0;
  int32_t shotIndex = -1;
  int32_t objectIndex = 0;
  std::function<void(bool)> modelLoadingCallback;
  std::function<void(float)> progressCallback;
  std::atomic<bool>* modelLoadedFlag = nullptr;
  bool modelLoadStarted = false;  // the plug-in reported a load during this call
  int32_t callMode = 0;  // 1 initialise, 2 register, 3 prepare, 4 render
  int32_t target = 0;    // 7 object segmentation, 4 mask propagation
  int32_t frame = 0;
  int32_t modelIndex = 0;
  ML::Image::Rect renderRect{0, 0, 0, 0};
  float floatParam4 = 1.0f;
  ImgBuffer* presetOutput = nullptr;
  MLOutputStore* outputStore = nullptr;
  bool wantColorized = false;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  bool monoOutputs = false;
  bool noAllocation = false;
  std::string cacheKeyPrefix;
  std::map<int, MLPromptSet> prompts;
  int32_t param300 = 1;
  std::map<int, ImgBuffer*> keyframeMasks;  // held by the operator
  int32_t param303 = 0;
  int32_t baseFrame = -1;
  const MLOutputDescription* outputDescription = nullptr;
};

struct MLModelEntry {
  std::string identifier, displayName, description;
};

// The running system's version, packed major | minor << 8 | patch << 16.
// The default source reports 12.0; tests install their own.
void SetMLOSVersionSource(uint32_t (*source)());
uint32_t GetMLOSVersion();
// True from version 12 on. The first call of the process publishes the
// version as VRL_ML_OVERRIDE_OSX_VERSION ("major.minor") for the plug-in,
// once, before any host loads the library.
bool CheckMLOSVersion();

// "MLCache" in the caches folder.
std::string GetMLCacheFolder();
// Deletes everything inside that folder; the folder stays.
void ClearMLCacheFolder();
// Start-up's name for it.
void EmptyMLCache();

// Turns a caught exception into a message (also written to the error log);
// the message is stored in `out`.
void DescribePluginException(std::exception_ptr caught, std::string* out);

// The steady clock of the compute caches, in nanoseconds; tests install
// their own.
void SetMLSteadyClock(int64_t (*now)());
int64_t MLSteadyNow();

class NerovaHost;

// Runs the host's idle check every period, once started, until stopped
// (never, when no thread could be had).
class MLCacheTrimThread {
public:
  MLCacheTrimThread(NerovaHost* host, int periodMs);
  ~MLCacheTrimThread();
  void Start();  // once
  void Stop();

private:
  void Loop();
  std::mutex lock;
  std::condition_variable wake;
  int periodMs;
  std::atomic<bool> stop{false};
  std::function<void()> job;
  std::thread thread;
};

class NerovaHost : public ML::Plugin::Host {
public:
  // Loads `libraryFile` (a bare file name) from the plug-in folder "ml_sdk"
  // of the support folder; without the gate nothing is loaded.
  explicit NerovaHost(const char* libraryFile);
  ~NerovaHost() override;
  NerovaHost(const NerovaHost&) = delete;
  NerovaHost& operator=(const NerovaHost&) = delete;

  // 0 done, 1 cancelled, 2 error or nothing bound. A call that reported a
  // model load and then failed clears the context's loaded flag.
  static int CallPluginMain(NerovaHost* host, MLCallContext* context);

  // The compute cache.
  void TrimCache(int keep);
  void EvictOldest();
  void CheckIdle();
  static uint64_t EntrySize(const ML::Ptr<ML::Buffer>& buffer) { return buffer ? buffer->size() : 0; }
  int CacheCount();
  uint64_t CacheBytes();
  bool HasTrimThread();
  // Whether the key is cached, without touching it.
  bool CacheHas(const std::string& fullKey);

  // The plug-in's operations.
  int32_t callMode(MLCallContext* c) override;
  int32_t target(MLCallContext* c) override;
  ML::Logger* getLogger(MLCallContext* c) override;
  void setModelLoading(MLCallContext* c, int32_t state) override;
  int32_t getCurrentFrame(MLCallContext* c) override;
  int32_t reserved5(MLCallContext* c) override;
  ML::Result<ML::Image::Rect> getRenderRect(MLCallContext* c) override;
  ML::Result<ML::Ptr<ML::Image>> getInputImage(MLCallContext* c, int32_t frame, ML::Image::Rect rect,
                                               ML::Plugin::ImageSelector which) override;
  ML::Result<ML::Ptr<ML::Image>> getOutputImage(MLCallContext* c, int32_t frame, ML::Plugin::ImageSelector which) override;
  ML::Result<ML::Ptr<ML::Buffer>> getInputBuffer(MLCallContext* c, int32_t frame, int32_t kind) override;
  ML::Result<ML::Ptr<ML::Buffer>> allocateBuffer(MLCallContext* c, int32_t unused, uint64_t bytes) override;
  ML::StringPtr getBackendName(MLCallContext* c) override;
  int32_t getDeviceId(MLCallContext* c) override;
  ML::Result<ML::Ptr<ML::Buffer>> getCachedBuffer(MLCallContext* c, void* callData, const ML::StringPtr& key,
                                                  uint64_t bytes, ML::Plugin::ComputeCallback compute) override;
  ML::Result<ML::Ptr<ML::Buffer>> findCachedBuffer(MLCallContext* c, const ML::StringPtr& key) override;
  bool isCancelled(MLCallContext* c) override;
  void setProgress(MLCallContext* c, float progress) override;
  float getParamFloat(MLCallContext* c, int32_t id) override;
  int32_t getParamInt(MLCallContext* c, int32_t id, int32_t index) override;
  ML::StringPtr getParamString(MLCallContext* c, int32_t id) override;
  void registerPluginFunctions(MLCallContext* c, ML::Plugin::Functions functions) override;

  // Set once the plug-in starts loading a model of that host kind.
  template <class H>
  static inline std::atomic<bool> modelLoaded{false};

  // A copy of the model list.
  std::vector<MLModelEntry> Models();
  bool Loaded() const { return mainEntry != nullptr; }

  // Limits of the compute cache.
  size_t entryLimit = 6;
  uint64_t byteLimit = 4000000000ull;
  std::string modelsFolder;
  std::string cacheFolder;

private:
  struct CacheEntry {
    std::mutex lock;
    ML::Ptr<ML::Buffer> buffer;
  };
  // The entry of the key, moved to the front of the recency list; null when
  // absent. Cache lock held.
  std::shared_ptr<CacheEntry> LookupAndTouch(const std::string& key);
  void EvictOldestLocked();

  std::mutex cacheLock;
  std::unordered_map<std::string, std::pair<std::shared_ptr<CacheEntry>, std::list<std::string>::iterator>> entries;
  std::list<std::string> recency;  // most recently used first
  uint64_t byteTotal = 0;
  int64_t lastAccess = 0;
  std::unique_ptr<MLCacheTrimThread> trimThread;

  struct Library {
    void* handle = nullptr;
    ~Library();
  };
  std::unique_ptr<Library> library;
  std::mutex modelLock;
  std::vector<MLModelEntry> models;
  ML::Plugin::MainEntry mainEntry = nullptr;
  ML::Plugin::ShutdownEntry shutdownEntry = nullptr;
};

class ObjectSegmentationHost : public NerovaHost {
public:
  using NerovaHost::NerovaHost;
};
class MaskPropagationHost : public NerovaHost {
public:
  using NerovaHost::NerovaHost;
};

// The plug-in library's file name on this system.
extern const char* const kNerovaLibraryFile;
