/*
 * Plays the host side of a plug-in interface for tests: it answers a plug-in's calls from frames,
 * masks, prompts and parameters set beforehand, and keeps what was asked and produced for the test
 * to read back. Many host calls add a line to one call log through record, which the logger also
 * feeds, so a test can compare the order of events. Output images are created on first request and
 * then kept for the test to read. Separate mutexes guard frame state, the cache and the call log;
 * record takes the last, so it may run under either of the others but not under its own.
 */
#include "ml/nerova/tests/testhost.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ML::Testing {

// The image's size comes from rect when one is given, while fill runs over width by height. A rect
// smaller than that makes set throw out_of_range; a larger one leaves the remaining samples at
// zero.
Ptr<TestImage> TestImage::make(int width, int height, DataType type, ChannelFormat format,
                               const std::function<float(int, int, int)>& fill, bool bottomUp,
                               std::optional<Rect> rect) {
  Ptr<TestImage> image(
      new TestImage(rect.value_or(Rect{0, 0, width, height}), type, format, bottomUp));
  if (fill)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < image->channels(); ++c) image->set(x, y, c, fill(x, y, c));
  return image;
}

TestImage::TestImage(Rect r, DataType t, ChannelFormat f, bool bottomUp)
    : rect(r), type(t), format(f) {
  if (t != DataType::U8 && t != DataType::F16 && t != DataType::F32)
    throw std::invalid_argument("test images hold U8, F16 or F32 samples");
  // Rows are packed without padding. For a bottom-up image the first row in memory is the last one
  // shown, so top points at the final row and the stride is negative. With 4 by 3 pixels of three
  // U8 channels, packed is 12, the storage is 36 bytes, top sits at offset 24 and row 2 lands at
  // offset 0. The height test keeps an empty image from stepping back before its storage.
  const int32_t packed = width() * channels() * static_cast<int32_t>(Util::dataTypeSizeMap.at(t));
  pixels.assign(static_cast<size_t>(packed) * height(), 0);
  top =
      pixels.data() + (bottomUp && height() > 0 ? static_cast<size_t>(packed) * (height() - 1) : 0);
  rowBytes = bottomUp ? -packed : packed;
}

int TestImage::channels() const { return Util::getNumChannels(format); }

uint8_t* TestImage::sample(int x, int y, int channel) const {
  if (x < 0 || y < 0 || x >= width() || y >= height() || channel < 0 || channel >= channels())
    throw std::out_of_range("test image sample outside the image");
  const size_t size = Util::dataTypeSizeMap.at(type);
  // The row step is signed because rowBytes is negative for bottom-up images. Within a row samples
  // are interleaved: x 2, channel 1 of a three-channel F16 image is at byte (2 * 3 + 1) * 2 = 14.
  return top + static_cast<ptrdiff_t>(rowBytes) * y +
         (static_cast<size_t>(x) * channels() + channel) * size;
}

// Values come back in the sample's own units, so U8 gives 0 to 255 and not 0 to 1. The wider types
// are copied out with memcpy because the storage is plain bytes.
float TestImage::at(int x, int y, int channel) const {
  const uint8_t* p = sample(x, y, channel);
  switch (type) {
    case DataType::U8:
      return *p;
    case DataType::F16: {
      Imath::half h;
      std::memcpy(&h, p, 2);
      return h;
    }
    default: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
  }
}

// Takes the same units that at returns. U8 rounds to nearest and then clamps, so 127.5 is stored
// as 128, 300 as 255 and -3 as 0; F16 and F32 are not clamped here.
void TestImage::set(int x, int y, int channel, float value) {
  uint8_t* p = sample(x, y, channel);
  switch (type) {
    case DataType::U8:
      *p = static_cast<uint8_t>(std::clamp(std::lround(value), 0l, 255l));
      break;
    case DataType::F16: {
      const Imath::half h(value);
      std::memcpy(p, &h, 2);
      break;
    }
    default:
      std::memcpy(p, &value, 4);
      break;
  }
}

void TestLogger::log(const StringPtr& text) {
  {
    std::lock_guard<std::mutex> hold(lock);
    recorded.push_back(ML::text(text));
  }
  // The logger's own lock is released first, so it is not held while the host takes the call log's
  // lock.
  if (host) host->record("log " + ML::text(text));
}

std::vector<std::string> TestLogger::lines() {
  std::lock_guard<std::mutex> hold(lock);
  return recorded;
}

bool TestLogger::has(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock);
  return std::any_of(recorded.begin(), recorded.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void TestHost::setInputFrame(int32_t n, Ptr<TestImage> image) {
  std::lock_guard<std::mutex> hold(lock);
  inputs[n] = std::move(image);
}

void TestHost::setMask(int32_t n, Ptr<TestImage> image) {
  std::lock_guard<std::mutex> hold(lock);
  masks[n] = std::move(image);
}

void TestHost::setPrompts(int32_t n, int32_t kind, std::vector<float> values) {
  std::lock_guard<std::mutex> hold(lock);
  prompts[{n, kind}] = std::move(values);
}

// Gives null until the plug-in has asked for this frame's output, which lets a test tell an
// unrequested frame from a black one.
Ptr<TestImage> TestHost::outputFor(int32_t n) {
  std::lock_guard<std::mutex> hold(lock);
  const auto it = outputs.find(n);
  return it == outputs.end() ? nullptr : it->second;
}

Ptr<TestImage> TestHost::sharedOutputImage() {
  std::lock_guard<std::mutex> hold(lock);
  return shared;
}

Ptr<TestImage> TestHost::indexedOutput(int32_t index) {
  std::lock_guard<std::mutex> hold(lock);
  const auto it = indexed.find(index);
  return it == indexed.end() ? nullptr : it->second;
}

std::vector<float> TestHost::progress() {
  std::lock_guard<std::mutex> hold(lock);
  return progressValues;
}

std::vector<int32_t> TestHost::loadingStates() {
  std::lock_guard<std::mutex> hold(lock);
  return loading;
}

// Waits for a running computation to end, since lookUp holds cacheLock throughout it.
int TestHost::computeCount() {
  std::lock_guard<std::mutex> hold(cacheLock);
  return computes;
}

int TestHost::cachedCount() {
  std::lock_guard<std::mutex> hold(cacheLock);
  return static_cast<int>(cache.size());
}

std::vector<TestHost::ModelEntry> TestHost::registeredModels() {
  std::lock_guard<std::mutex> hold(lock);
  return models;
}

std::optional<Plugin::Functions> TestHost::functions() {
  std::lock_guard<std::mutex> hold(lock);
  return table;
}

// Makes the k-th lookup of key behave as if the entry had been evicted. Counting starts once the
// key is registered here, includes finds as well as cached requests, and is not reset by
// registering the key again. The key is the plug-in's bare one, without the prefix and model
// index.
void TestHost::dropCacheKeyAtLookup(const std::string& key, int k) {
  std::lock_guard<std::mutex> hold(cacheLock);
  dropAt[key] = k;
}

void TestHost::record(const std::string& call) {
  std::lock_guard<std::mutex> hold(callLock);
  callList.push_back(call);
}

std::vector<std::string> TestHost::calls() {
  std::lock_guard<std::mutex> hold(callLock);
  return callList;
}

int TestHost::callIndex(const std::string& start) {
  std::lock_guard<std::mutex> hold(callLock);
  for (size_t i = 0; i < callList.size(); ++i)
    if (callList[i].rfind(start, 0) == 0) return static_cast<int>(i);
  return -1;
}

void TestHost::setModelLoading(MLCallContext*, int32_t state) {
  record("loading " + std::to_string(state));
  std::lock_guard<std::mutex> hold(lock);
  loading.push_back(state);
}

Result<Image::Rect> TestHost::getRenderRect(MLCallContext*) {
  record("rect");
  return {0, nullptr, renderRect};
}

Result<Ptr<Image>> TestHost::getInputImage(MLCallContext*, int32_t n, Image::Rect,
                                           Plugin::ImageSelector which) {
  record("input " + std::to_string(n) + " " + std::to_string(which.kind) + " " +
         std::to_string(which.index));
  std::lock_guard<std::mutex> hold(lock);
  // Masks are handled before the mode is looked at, so mode 3 gets the real mask too. A missing
  // mask is a success with a null image, whereas a missing input frame outside mode 3 is a
  // failure.
  if (which.kind == 2) {
    const auto it = masks.find(n);
    return {0, nullptr, it == masks.end() ? nullptr : Ptr<Image>(it->second)};
  }
  const auto it = inputs.find(n);
  if (mode == 3) {
    // The prepare call's placeholder: the rectangle and format, no pixels.
    const DataType type =
        it == inputs.end() ? DataType::U8 : static_cast<DataType>(it->second->getDataType());
    const auto format = it == inputs.end()
                            ? Image::BGR
                            : static_cast<Image::ChannelFormat>(it->second->getChannelFormat());
    return {0, nullptr, Ptr<Image>(make<ImageImp>(renderRect, format, Image::HWC, type))};
  }
  if (it == inputs.end())
    return failure<Ptr<Image>>("the test host has no input frame " + std::to_string(n));
  return {0, nullptr, Ptr<Image>(it->second)};
}

// Takes no lock itself; getOutputImage calls it, directly or through outputSlot, with lock already
// held.
Ptr<TestImage> TestHost::makeOutput() {
  const int w = renderRect.x1 - renderRect.x0, h = renderRect.y1 - renderRect.y0;
  return TestImage::make(w, h, outputType, outputFormat, nullptr, false, renderRect);
}

Ptr<TestImage> TestHost::outputSlot(std::map<int32_t, Ptr<TestImage>>& slots, int32_t key) {
  // The reference goes into the map, so a new image is stored there and later requests for the
  // same key return it with its pixels intact.
  Ptr<TestImage>& slot = slots[key];
  if (!slot) slot = makeOutput();
  return slot;
}

Result<Ptr<Image>> TestHost::getOutputImage(MLCallContext*, int32_t n,
                                            Plugin::ImageSelector which) {
  record("output " + std::to_string(n) + " " + std::to_string(which.kind) + " " +
         std::to_string(which.index));
  std::lock_guard<std::mutex> hold(lock);
  Result<Ptr<Image>> answer;
  // Read-only hosts, and kinds whose option is switched off, get an answer with no image set
  // instead of an error code.
  if (readOnly) return answer;
  if (which.kind == 0) {
    answer.value = outputSlot(outputs, n);
  } else if (which.kind == 1 && sharedOutput) {
    if (!shared) shared = makeOutput();
    answer.value = shared;
  } else if (which.kind == 2 && indexedOutputs) {
    // Indexed slots are shared by all frames, because n is not part of the key. A negative index
    // is raised to 0, so -1 and 0 name the same image.
    answer.value = outputSlot(indexed, std::max(0, which.index));
  }
  return answer;
}

Result<Ptr<Buffer>> TestHost::getInputBuffer(MLCallContext*, int32_t n, int32_t kind) {
  record("buffer " + std::to_string(n) + " " + std::to_string(kind));
  std::lock_guard<std::mutex> hold(lock);
  Result<Ptr<Buffer>> answer;
  const auto it = prompts.find({n, kind});
  // Prompts are handed over only when targetValue is 7. The plug-in receives a fresh copy each
  // time, so its writes do not change the stored values.
  if (targetValue != 7 || it == prompts.end()) return answer;
  auto buffer = make<TestBuffer>(it->second.size() * sizeof(float));
  std::memcpy(buffer->get(), it->second.data(), buffer->size());
  answer.value = buffer;
  return answer;
}

Result<Ptr<Buffer>> TestHost::allocateBuffer(MLCallContext*, int32_t, uint64_t bytes) {
  return {0, nullptr, Ptr<Buffer>(make<TestBuffer>(bytes))};
}

Result<Ptr<Buffer>> TestHost::getCachedBuffer(MLCallContext* c, void* callData,
                                              const StringPtr& key, uint64_t bytes,
                                              Plugin::ComputeCallback compute) {
  return lookUp(c, callData, text(key), bytes, compute, "cache ");
}

// Serves both cache entry points: with a callback a miss is computed and stored, without one it is
// only reported as absent.
Result<Ptr<Buffer>> TestHost::lookUp(MLCallContext* c, void* callData, const std::string& key,
                                     uint64_t bytes, Plugin::ComputeCallback compute,
                                     const std::string& verb) {
  // The model index is part of the key, so switching models misses and keeps the earlier model's
  // entry. With prefix "p", key "feat" and model 2 this is "p_feat_2".
  const std::string full = cacheKeyPrefix + "_" + key + "_" + std::to_string(modelIndex);
  Result<Ptr<Buffer>> answer;
  // Two threads asking for one key therefore compute it once. The mutex is not recursive, so a
  // compute callback must not call back into the cache on its own thread.
  std::lock_guard<std::mutex> hold(cacheLock);  // held across the computation
  // Dropping comes before the search so that this same lookup misses. With k of 2, the first
  // lookup may hit and the second recomputes, or finds nothing if no callback was given.
  if (const auto d = dropAt.find(key); d != dropAt.end() && ++lookups[key] == d->second) {
    if (cache.erase(full)) record("drop " + key);
  }
  if (const auto it = cache.find(full); it != cache.end()) {
    record(verb + key + " hit");
    answer.value = it->second;
    return answer;
  }
  if (!compute) {
    record(verb + key + " absent");
    return answer;
  }
  // Counted before the callback runs, so failed computations are included.
  ++computes;
  Ptr<Buffer> buffer(make<TestBuffer>(bytes));
  // An exception derived from std::exception becomes error code 2 with its text, so the plug-in
  // sees an ordinary failed result.
  try {
    const Result<Void> r = compute(c, callData, buffer);
    answer.code = r.code;
    answer.message = r.message;
  } catch (const std::exception& e) {
    answer.code = 2;
    answer.message = makeString(e.what());
  }
  record(verb + key + (answer.code == 0 ? " computed" : " failed"));
  // A failure is not stored, so the next lookup of the key computes again.
  if (answer.code != 0) return answer;
  cache[full] = buffer;
  answer.value = buffer;
  return answer;
}

Result<Ptr<Buffer>> TestHost::findCachedBuffer(MLCallContext* c, const StringPtr& key) {
  return lookUp(c, nullptr, text(key), 0, nullptr, "find ");
}

bool TestHost::isCancelled(MLCallContext*) {
  bool answer;
  {
    std::lock_guard<std::mutex> hold(callLock);
    ++cancelChecks;
    const int k = cancelAtCheck;
    // With cancelAtCheck at 3, the first two checks say no and the third and later ones say yes.
    // Zero or less turns the counter off, leaving only the cancelled flag.
    answer = cancelled || (k > 0 && cancelChecks >= k);
  }
  // Must follow the block above, since record takes callLock as well.
  record(answer ? "cancelled? 1" : "cancelled? 0");
  return answer;
}

float TestHost::getParamFloat(MLCallContext*, int32_t id) {
  record("float " + std::to_string(id));
  // The fixed field wins over an entry with the same id in floatParams; an id found in neither
  // gives -1.
  if (id == 4) return gamma;
  const auto it = floatParams.find(id);
  return it == floatParams.end() ? -1.0f : it->second;
}

void TestHost::setProgress(MLCallContext*, float value) {
  char shown[32];
  // The log line has at most six significant digits, such as "progress 0.5"; progressValues keeps
  // the exact float for comparisons.
  std::snprintf(shown, sizeof shown, "progress %g", value);
  record(shown);
  std::lock_guard<std::mutex> hold(lock);
  progressValues.push_back(value);
}

int32_t TestHost::getParamInt(MLCallContext*, int32_t id, int32_t index) {
  record("int " + std::to_string(id) + " " + std::to_string(index));
  if (id == 3) return modelIndex;
  // 301 gives the number of keyframes and 302 the one at index, or -1 outside the list. Neither
  // consults intParams.
  if (id == 301) return static_cast<int32_t>(keyframes.size());
  if (id == 302)
    return index >= 0 && index < static_cast<int32_t>(keyframes.size()) ? keyframes[index] : -1;
  const auto it = intParams.find(id);
  return it == intParams.end() ? -1 : it->second;
}

StringPtr TestHost::getParamString(MLCallContext*, int32_t id) {
  if (id == 1) return makeString(modelsFolder);
  if (id == 2) return makeString(cacheFolder);
  return nullptr;
}

void TestHost::registerPluginFunctions(MLCallContext*, Plugin::Functions f) {
  std::vector<ModelEntry> read;
  // The plug-in's functions are called before lock is taken, because one that called back into a
  // host method using lock would deadlock. A count of zero or less registers no models.
  const int n = f.getPluginParamInt(targetValue, 100, -1);
  for (int i = 0; i < n; ++i)
    read.push_back({text(f.getPluginParamString(targetValue, 102, i)),
                    text(f.getPluginParamString(targetValue, 101, i)),
                    text(f.getPluginParamString(targetValue, 103, i))});
  std::lock_guard<std::mutex> hold(lock);
  table = f;
  // Entries are appended, so a second registration adds to the list, while the function table is
  // replaced.
  models.insert(models.end(), read.begin(), read.end());
}

}  // namespace ML::Testing
