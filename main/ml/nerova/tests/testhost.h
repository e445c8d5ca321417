// A host for the plug-in's tests: every host operation over frames held in
// memory and settings that a test sets beforehand, with what the plug-in
// did recorded. The program's host sends only targets 4 and 7; this one
// sends whatever a test sets. The call context is not read: one host object
// stands for one caller, so tests that render on several threads with
// different settings give each thread its own host.
//
//   TestHost host;
//   host.modelsFolder = dir;
//   host.targetValue = 1;
//   host.setInputFrame(0, TestImage::make(64, 32, ML::DataType::F32, ML::Image::RGB, fill));
//   ML::PluginContext(...).render(host, nullptr, false);
//   host.outputFor(0)->at(3, 4, 0);
//
// Every host operation and log line also goes into one ordered list,
// calls(), so a test can check what came before what:
//   "rect"                          getRenderRect
//   "input F K I"                   getInputImage (frame, kind, index)
//   "output F K I"                  getOutputImage
//   "buffer F K"                    getInputBuffer
//   "cache KEY hit|computed|failed|absent"   getCachedBuffer (the plug-in's
//                                   key; absent: no entry, no compute)
//   "find KEY hit|absent"           findCachedBuffer
//   "drop KEY"                      an entry dropped by dropCacheKeyAtLookup
//   "cancelled? 0|1"                isCancelled and its answer
//   "progress V"                    setProgress (V as %g)
//   "loading S"                     setModelLoading
//   "int ID INDEX", "float ID"      getParamInt, getParamFloat
//   "log TEXT"                      a line of the host's logger
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ml/mlplugin.h"

namespace ML::Testing {

// An HWC image that owns its pixels: U8, F16 or F32 samples, one to four
// channels by format. Bottom-up images store their rows last row first:
// getData is the top row, getRowBytes negative.
class TestImage : public Image, public ReferenceImp {
public:
  // fill(x, y, channel) gives each sample as a float (U8 samples are
  // rounded and clamped to 0..255). rect is where the image sits in the
  // frame; a default one is (0, 0, width, height).
  static Ptr<TestImage> make(int width, int height, DataType type, ChannelFormat format,
                             const std::function<float(int, int, int)>& fill = nullptr,
                             bool bottomUp = false, std::optional<Rect> rect = std::nullopt);

  // Samples by coordinates inside the image (0, 0 the top left).
  float at(int x, int y, int channel) const;
  void set(int x, int y, int channel, float value);
  int width() const { return rect.x1 - rect.x0; }
  int height() const { return rect.y1 - rect.y0; }
  int channels() const;
  // The layout the image reports; its samples stay interleaved, so only
  // checks that read the format alone may see another one.
  void reportLayout(MemoryLayout shown) { layout = shown; }

  Rect getRect() const override { return rect; }
  int32_t getDataType() const override { return static_cast<int32_t>(type); }
  int32_t getChannelFormat() const override { return format; }
  int32_t getMemoryLayout() const override { return layout; }
  void* getData() override { return top; }
  const void* getData() const override { return top; }
  void setData(void*) override {}
  int32_t getRowBytes() const override { return rowBytes; }
  int32_t getChannelBytes() const override { return 0; }

private:
  TestImage(Rect rect, DataType type, ChannelFormat format, bool bottomUp);
  uint8_t* sample(int x, int y, int channel) const;

  Rect rect;
  DataType type;
  ChannelFormat format;
  MemoryLayout layout = HWC;
  std::vector<uint8_t> pixels;
  uint8_t* top = nullptr;
  int32_t rowBytes = 0;
};

// A byte buffer of the host, as the cache and allocateBuffer hand out.
class TestBuffer : public Buffer, public ReferenceImp {
public:
  explicit TestBuffer(uint64_t bytes) : bytes(bytes) {}
  uint64_t size() const override { return bytes.size(); }
  void alloc(uint64_t n) override { bytes.assign(n, 0); }
  void* get() override { return bytes.data(); }

private:
  std::vector<uint8_t> bytes;
};

// Records every line; its level is the one a test sets before the
// plug-in's first call (the plug-in reads it once).
class TestHost;
class TestLogger : public Logger {
public:
  int32_t getLogLevel() override { return level; }
  void log(const StringPtr& text) override;
  std::vector<std::string> lines();
  // Whether some line contains the text.
  bool has(const std::string& text);

  std::atomic<int32_t> level{Logger::Verbose};

private:
  friend class TestHost;
  TestHost* host = nullptr;  // whose call list gets the lines too
  std::mutex lock;
  std::vector<std::string> recorded;
};

class TestHost : public Plugin::Host {
public:
  TestHost() { logger.host = this; }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // -- settings, set before a call
  int32_t mode = 4;                // callMode
  Plugin::Target targetValue = 1;  // target
  int32_t frame = 0;               // getCurrentFrame
  int32_t modelIndex = 0;          // integer parameter 3
  float gamma = 1.0f;              // float parameter 4
  std::atomic<bool> cancelled{false};
  // isCancelled answers true from its k-th call on (0: never).
  std::atomic<int> cancelAtCheck{0};
  // Float parameters besides 4 (gamma); others answer -1.
  std::string backendName;   // "" lets the plug-in choose
  int32_t deviceId = -1;     // -1 lets the back end choose
  std::string modelsFolder;  // string parameter 1
  std::string cacheFolder;   // string parameter 2
  std::string cacheKeyPrefix = "test";
  Image::Rect renderRect{0, 0, 0, 0};
  // Integer parameters 300, 303, 304 and others; 301/302 come from keyframes.
  std::map<int32_t, int32_t> intParams;
  std::map<int32_t, float> floatParams;
  std::vector<int32_t> keyframes;  // ascending frame numbers
  bool readOnly = false;           // no output images are made
  bool sharedOutput = false;       // kind 1 answers one image for the call
  bool indexedOutputs = false;     // kind 2 answers images by index
  DataType outputType = DataType::U8;
  Image::ChannelFormat outputFormat = Image::R;

  // -- inputs
  void setInputFrame(int32_t frameNumber, Ptr<TestImage> image);
  void setMask(int32_t frameNumber, Ptr<TestImage> image);
  // Prompt data of target 7: kind 900, 901 (x, y pairs) or 902 (x0, y0,
  // x1, y1 rectangles), in pixels.
  void setPrompts(int32_t frameNumber, int32_t kind, std::vector<float> values);
  // As a host short of memory: the stored entry of key (the plug-in's key)
  // goes just before the key's k-th lookup (1 the first; getCachedBuffer and
  // findCachedBuffer count alike), which then finds nothing.
  void dropCacheKeyAtLookup(const std::string& key, int k);

  // -- what the plug-in did
  Ptr<TestImage> outputFor(int32_t frameNumber);  // kind 0; null when none was asked for
  Ptr<TestImage> sharedOutputImage();             // kind 1
  Ptr<TestImage> indexedOutput(int32_t index);    // kind 2
  std::vector<float> progress();
  std::vector<int32_t> loadingStates();
  int computeCount();  // compute functions run by the cache
  int cachedCount();
  // The model list the plug-in registered (mode 2), as the program's host
  // reads it: (model id, display name, description).
  struct ModelEntry {
    std::string id, displayName, description;
  };
  std::vector<ModelEntry> registeredModels();
  std::optional<Plugin::Functions> functions();
  // Every call in order (see the top of this file).
  std::vector<std::string> calls();
  // Position of the first call starting with the text, -1 when none.
  int callIndex(const std::string& start);
  TestLogger logger;

  // -- the host operations
  int32_t callMode(MLCallContext*) override { return mode; }
  int32_t target(MLCallContext*) override { return targetValue; }
  Logger* getLogger(MLCallContext*) override { return &logger; }
  void setModelLoading(MLCallContext*, int32_t state) override;
  int32_t getCurrentFrame(MLCallContext*) override { return frame; }
  int32_t reserved5(MLCallContext*) override { return -1; }
  Result<Image::Rect> getRenderRect(MLCallContext*) override;
  // Kind 2: the mask of that frame, else empty. Other kinds: in mode 3 an
  // image with the render rectangle and no pixels, else the frame's image
  // (a failure when the test gave none).
  Result<Ptr<Image>> getInputImage(MLCallContext*, int32_t frameNumber, Image::Rect,
                                   Plugin::ImageSelector which) override;
  // Images of the render rectangle in outputType and outputFormat, made on
  // first request unless readOnly.
  Result<Ptr<Image>> getOutputImage(MLCallContext*, int32_t frameNumber,
                                    Plugin::ImageSelector which) override;
  Result<Ptr<Buffer>> getInputBuffer(MLCallContext*, int32_t frameNumber, int32_t kind) override;
  Result<Ptr<Buffer>> allocateBuffer(MLCallContext*, int32_t, uint64_t bytes) override;
  StringPtr getBackendName(MLCallContext*) override { return makeString(backendName); }
  int32_t getDeviceId(MLCallContext*) override { return deviceId; }
  // As the program's host: the key is extended by the prefix and the model
  // index, and the one cache lock is held while a compute function runs.
  Result<Ptr<Buffer>> getCachedBuffer(MLCallContext* c, void* callData, const StringPtr& key,
                                      uint64_t bytes, Plugin::ComputeCallback compute) override;
  Result<Ptr<Buffer>> findCachedBuffer(MLCallContext* c, const StringPtr& key) override;
  bool isCancelled(MLCallContext*) override;
  void setProgress(MLCallContext*, float value) override;
  float getParamFloat(MLCallContext*, int32_t id) override;
  int32_t getParamInt(MLCallContext*, int32_t id, int32_t index) override;
  StringPtr getParamString(MLCallContext*, int32_t id) override;
  void registerPluginFunctions(MLCallContext*, Plugin::Functions table) override;

  // Appends to the call list.
  void record(const std::string& call);

private:
  Ptr<TestImage> makeOutput();
  // getCachedBuffer and findCachedBuffer, recorded as verb + key + outcome.
  Result<Ptr<Buffer>> lookUp(MLCallContext* c, void* callData, const std::string& key,
                             uint64_t bytes, Plugin::ComputeCallback compute,
                             const std::string& verb);
  Ptr<TestImage> outputSlot(std::map<int32_t, Ptr<TestImage>>& slots, int32_t key);

  std::mutex lock;  // the records below
  std::map<int32_t, Ptr<TestImage>> inputs, masks, outputs, indexed;
  Ptr<TestImage> shared;
  std::map<std::pair<int32_t, int32_t>, std::vector<float>> prompts;
  std::vector<float> progressValues;
  std::vector<int32_t> loading;
  std::vector<ModelEntry> models;
  std::optional<Plugin::Functions> table;

  std::mutex cacheLock;
  std::map<std::string, Ptr<Buffer>> cache;
  int computes = 0;
  std::map<std::string, int> lookups, dropAt;  // by the plug-in's key

  std::mutex callLock;  // taken last, after any other lock
  std::vector<std::string> callList;
  int cancelChecks = 0;
};

}  // namespace ML::Testing
