// The test host itself: its images in every pixel type and row order, its
// cache, and its answers by mode and kind.
#include "ml/nerova/tests/testhost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ml/nerova/mlformats.h"

namespace {

using ML::Testing::TestHost;
using ML::Testing::TestImage;

TEST(TestHost, ImagesInEveryTypeAndRowOrder) {
  // Each value survives its own sample type unchanged: 200 and 17 are whole numbers within a byte,
  // 0.5 and -2 are exact as half floats, and 0.1, which a half float would round, goes through
  // F32.
  const struct {
    ML::DataType type;
    ML::Image::ChannelFormat format;
    bool bottomUp;
    float value;  // stored at (2, 1, last channel) and read back
  } cases[] = {
      {ML::DataType::U8, ML::Image::BGR, false, 200},
      {ML::DataType::U8, ML::Image::BGR, true, 17},
      {ML::DataType::F32, ML::Image::RGB, true, 0.1f},
      {ML::DataType::F16, ML::Image::RGB, false, 0.5f},
      {ML::DataType::F16, ML::Image::R, true, -2.0f},
  };
  for (const auto& k : cases) {
    // The fill peaks at 3 + 20 + 2 = 25 with three channels, so U8 samples hold it without
    // clamping.
    auto image = TestImage::make(
        4, 3, k.type, k.format, [](int x, int y, int c) { return x + 10 * y + c; }, k.bottomUp);
    const int ch = image->channels();
    // For instance, 4 BGR pixels in U8 take 12 bytes a row and 4 RGB pixels in F16 take 24.
    // Equality means rows carry no padding.
    const int packed = 4 * ch * static_cast<int>(ML::Util::dataTypeSizeMap.at(k.type));
    EXPECT_EQ(image->getRowBytes(), k.bottomUp ? -packed : packed);
    EXPECT_EQ(ML::Util::getImageFormatString(ML::Ptr<ML::Image>(image)).substr(0, 3), "HWC");
    // Read before set() below, so this checks what the fill stored.
    EXPECT_EQ(image->at(3, 2, ch - 1), 3 + 20 + ch - 1);
    image->set(2, 1, ch - 1, k.value);
    EXPECT_FLOAT_EQ(image->at(2, 1, ch - 1), k.value);
    // The top row is the first in memory unless bottom-up, then the last.
    const auto* top = static_cast<const uint8_t*>(image->getData());
    const auto* second = top + image->getRowBytes();
    EXPECT_EQ(second - top, image->getRowBytes());
    // Only in U8 is one byte one sample. second[ch] is then pixel 1 of row 1, channel 0, which the
    // set() at x = 2 left untouched.
    if (k.type == ML::DataType::U8) {
      EXPECT_EQ(second[ch], 1 + 10);
    }
  }
  // With a width of 2 the valid x are 0 and 1, so 2 is the first coordinate outside.
  EXPECT_THROW(TestImage::make(2, 2, ML::DataType::U8, ML::Image::R)->at(2, 0, 0),
               std::out_of_range);
}

// Signals before it sleeps and writes 42 only afterwards, so a lookup made on the signal falls
// inside the computation. It can run once per promise, since a second set_value would throw.
ML::Result<ML::Void> slowFill(MLCallContext*, void* data, const ML::Ptr<ML::Buffer>& buffer) {
  auto* gate = static_cast<std::promise<void>*>(data);
  gate->set_value();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  static_cast<uint8_t*>(buffer->get())[0] = 42;
  return {};
}

ML::Result<ML::Void> refuse(MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) {
  return ML::failure<ML::Void>("cannot compute");
}

// A lookup from another thread waits for a computation in progress and then
// finds its result.
TEST(TestHost, TheCacheLockIsHeldWhileComputing) {
  TestHost host;
  std::promise<void> computing;
  std::thread first(
      [&] { host.getCachedBuffer(nullptr, &computing, ML::makeString("k"), 8, slowFill); });
  // The signal comes from inside the compute function, so by now the other thread holds the cache
  // lock. The time limit turns a computation that never starts into a failure, not a hang.
  ASSERT_EQ(computing.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto found = host.findCachedBuffer(nullptr, ML::makeString("k"));
  first.join();
  ASSERT_TRUE(found.value);
  EXPECT_EQ(static_cast<uint8_t*>(found.value->get())[0], 42);
  // The waiting lookup took the stored entry and started no computation of its own.
  EXPECT_EQ(host.computeCount(), 1);
  // A refused computation stores nothing; another model index is another key.
  EXPECT_EQ(host.getCachedBuffer(nullptr, nullptr, ML::makeString("r"), 8, refuse).code, 2);
  host.modelIndex = 1;
  EXPECT_FALSE(host.findCachedBuffer(nullptr, ML::makeString("k")).value);
  // The one entry is k under the first model index; the failed searches added nothing.
  EXPECT_EQ(host.cachedCount(), 1);
}

TEST(TestHost, AnswersByModeAndKind) {
  TestHost host;
  host.renderRect = {2, 1, 6, 4};
  host.setInputFrame(5, TestImage::make(8, 6, ML::DataType::F32, ML::Image::RGB));
  host.mode = 3;
  // The held image is 8 by 6, but in mode 3 the answer carries the render rectangle and no pixels.
  auto placeholder = host.getInputImage(nullptr, 5, {}, {0, -1}).value;
  EXPECT_EQ(placeholder->getData(), nullptr);
  EXPECT_EQ(ML::Util::getRectString(placeholder->getRect()), "(2,1->6,4)");
  host.mode = 4;
  EXPECT_NE(host.getInputImage(nullptr, 5, {}, {0, -1}).value->getData(), nullptr);
  // A frame without an image is a failure, while the missing mask on the next line is just an
  // empty value.
  EXPECT_EQ(host.getInputImage(nullptr, 6, {}, {0, -1}).code, 2);
  EXPECT_FALSE(host.getInputImage(nullptr, 5, {}, {2, 0}).value);  // no mask
  auto out = host.getOutputImage(nullptr, 5, {0, -1}).value;
  // The render rectangle spans x from 2 to 6, hence a width of 4.
  EXPECT_EQ(ML::Util::getRectWidth(out->getRect()), 4);
  EXPECT_EQ(host.outputFor(5).get(), out.get());
  // Kind 1 stays empty because sharedOutput is off by default.
  EXPECT_FALSE(host.getOutputImage(nullptr, 5, {1, -1}).value);
  host.indexedOutputs = true;
  // Asked for with index -1, the image lands in slot 0.
  const auto first = host.getOutputImage(nullptr, 5, {2, -1}).value;
  EXPECT_EQ(first.get(), host.indexedOutput(0).get());
  host.setPrompts(5, 900, {1.5f, 2.5f});
  EXPECT_FALSE(host.getInputBuffer(nullptr, 5, 900).value);  // target 7 only
  host.targetValue = 7;
  // One x, y pair is two floats of 4 bytes.
  EXPECT_EQ(host.getInputBuffer(nullptr, 5, 900).value->size(), 8u);
  host.keyframes = {3, 9};
  // Parameter 301 answers the number of keyframes and 302 the frame at an index, with -1 past the
  // end.
  EXPECT_EQ(host.getParamInt(nullptr, 301, 0), 2);
  EXPECT_EQ(host.getParamInt(nullptr, 302, 1), 9);
  EXPECT_EQ(host.getParamInt(nullptr, 302, 2), -1);
  EXPECT_EQ(host.getParamFloat(nullptr, 4), 1.0f);
  EXPECT_EQ(host.getParamFloat(nullptr, 5), -1.0f);
  host.floatParams[400] = 12.5f;
  EXPECT_EQ(host.getParamFloat(nullptr, 400), 12.5f);
}

ML::Result<ML::Void> fill(MLCallContext*, void*, const ML::Ptr<ML::Buffer>& buffer) {
  static_cast<uint8_t*>(buffer->get())[0] = 7;
  return {};
}

// A host short of memory drops an entry between two lookups of one call.
TEST(TestHost, DropsAKeyAtItsKthLookup) {
  TestHost host;
  host.dropCacheKeyAtLookup("k", 3);
  const auto key = ML::makeString("k");
  EXPECT_TRUE(host.getCachedBuffer(nullptr, nullptr, key, 4, fill).value);  // 1: computed
  EXPECT_TRUE(host.findCachedBuffer(nullptr, key).value);                   // 2: hit
  // findCachedBuffer has no compute function to fall back on, so the drop shows as an empty value
  // here, while the next getCachedBuffer fills the entry again.
  EXPECT_FALSE(host.findCachedBuffer(nullptr, key).value);                  // 3: dropped
  EXPECT_TRUE(host.getCachedBuffer(nullptr, nullptr, key, 4, fill).value);  // 4: computed again
  // A miss is still a success: code 0 with no value.
  EXPECT_TRUE(host.findCachedBuffer(nullptr, ML::makeString("other")).code == 0);
  EXPECT_EQ(host.computeCount(), 2);
  // The drop is listed ahead of the lookup that misses because of it.
  const std::vector<std::string> expected = {"cache k computed", "find k hit", "drop k", "find k absent",
                                             "cache k computed", "find other absent"};
  EXPECT_EQ(host.calls(), expected);
}

TEST(TestHost, AnswersCancelledFromTheKthCheckOn) {
  TestHost host;
  host.cancelAtCheck = 3;
  std::vector<bool> answers;
  // These are checks 1 to 4, so the answer turns at i = 2 and stays true.
  for (int i = 0; i < 4; ++i) answers.push_back(host.isCancelled(nullptr));
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
  TestHost never;
  EXPECT_FALSE(never.isCancelled(nullptr));
  // The flag works by itself, with cancelAtCheck still 0.
  never.cancelled = true;
  EXPECT_TRUE(never.isCancelled(nullptr));
}

// Requests, lookups, progress, loading notices and log lines in one order.
TEST(TestHost, OneOrderedListOfEveryCall) {
  TestHost host;
  host.renderRect = {0, 0, 2, 2};
  host.setInputFrame(3, TestImage::make(2, 2, ML::DataType::U8, ML::Image::BGR));
  host.getRenderRect(nullptr);
  host.getInputImage(nullptr, 3, {}, {0, -1});
  host.setModelLoading(nullptr, 1);
  host.getLogger(nullptr)->log(ML::makeString("[Nerova] [W] careful"));
  host.setProgress(nullptr, 0.25f);
  // This request and the buffer request below get no data with the default settings, yet both are
  // listed: a call is recorded whatever its answer.
  host.getOutputImage(nullptr, 3, {1, -1});
  host.getInputBuffer(nullptr, 3, 901);
  host.getParamInt(nullptr, 300, 0);
  host.getParamFloat(nullptr, 400);
  host.isCancelled(nullptr);
  const std::vector<std::string> expected = {
      "rect",          "input 3 0 -1",  "loading 1",  "log [Nerova] [W] careful",
      "progress 0.25", "output 3 1 -1", "buffer 3 901", "int 300 0",
      "float 400",     "cancelled? 0"};
  EXPECT_EQ(host.calls(), expected);
  // Positions count from 0: rect, input and loading come before the log line.
  EXPECT_EQ(host.callIndex("log "), 3);
  EXPECT_EQ(host.callIndex("input 4"), -1);
}

}  // namespace
