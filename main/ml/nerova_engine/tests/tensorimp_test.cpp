/*
 * Checks a tensor whose one block of memory is seen both by libtorch and as a Core ML multi-array,
 * from creation through copies to refusals. The fixture builds a context for each test and hands
 * it to every tensor as a counted pointer. Copies report trouble through a result code, whereas a
 * tensor that cannot be made throws. The last test also copies from a job on the context's work
 * thread.
 */
#include "ml/nerova_engine/tensorimp.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "ml/nerova_engine/coremltensor.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

using ML::DataType;
using ML::Engine::TensorImp;

struct Tensors : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    // Set before the context is built, so that a version lookup during construction already gets
    // 12.0, whatever the host or a settings file says.
    setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
    context = ML::make<ML::Engine::NerovaEngineContext>(0, ML::makeString("/m"), ML::makeString("/c"));
  }
  ML::Ptr<TensorImp> make(DataType type, std::vector<int64_t> dims) {
    return ML::make<TensorImp>(ML::Ptr<ML::Backend::Context>(context), type, shapeOf(dims));
  }
  ML::Ptr<ML::Engine::NerovaEngineContext> context;
};

TEST_F(Tensors, NewTensorIsZeroAndBothViewsShareItsBlock) {
  auto t = make(DataType::F32, {1, 3, 4, 5});
  EXPECT_EQ(t->byteSize(), 240u);
  // Filled with 0xee so that the zeros found afterwards must have been written by get.
  std::vector<uint8_t> out(240, 0xee);
  EXPECT_EQ(t->get(out.data()).code, 0);
  EXPECT_EQ(out, std::vector<uint8_t>(240, 0));
  std::vector<float> in(60);
  for (int i = 0; i < 60; ++i) in[i] = static_cast<float>(i);
  ASSERT_EQ(t->set(in.data()).code, 0);
  EXPECT_EQ(t->torchView().sizes(), (std::vector<int64_t>{1, 3, 4, 5}));
  // Row-major order: 2 * 20 + 3 * 5 + 4 = 59, the last of the 60 values.
  EXPECT_EQ(t->torchView()[0][2][3][4].item().toFloat(), 59.0f);
  ASSERT_NE(t->coreMLHandle(), nullptr);
  EXPECT_EQ(CoreML::arrayOf(t->coreMLHandle())->dataPointer(), t->torchView().data_ptr());
  EXPECT_EQ(t->dataType().value, DataType::F32);
  EXPECT_EQ(make(DataType::F32, {})->byteSize(), 4u) << "no dimensions: one element";
}

TEST_F(Tensors, OnlyCoreMLTypesHaveAMultiArray) {
  // These tensors are made without error; a null handle only says that the type has no
  // multi-array, so users of coreMLHandle must test for it.
  for (DataType t : {DataType::U8, DataType::I8, DataType::I64}) EXPECT_EQ(make(t, {2})->coreMLHandle(), nullptr);
  for (DataType t : {DataType::I32, DataType::F16, DataType::F32}) EXPECT_NE(make(t, {2})->coreMLHandle(), nullptr);
}

TEST_F(Tensors, RefusedTensorsLeaveNothing) {
  // The size checks catch different steps. 2^40 * 2^40 already overflows as an element count; 2^62
  // elements still fit, but times 4 bytes they make 2^64. An extent of 2^31 gives a valid byte
  // size, yet is one more than a signed 32-bit extent can hold.
  const struct {
    DataType type;
    std::vector<int64_t> dims;
    const char* why;
  } cases[] = {
      {DataType::U16, {2}, "VRL ML data type 2 not registered in torch data types map!"},
      {DataType::Size64, {2}, "VRL ML data type 10 not registered in torch data types map!"},
      {DataType::F32, {2, -1}, "tensor dimension -1 is negative"},
      {DataType::U8, {1ll << 40, 1ll << 40}, "tensor size overflows 64 bits"},
      {DataType::F32, {1ll << 62}, "tensor size overflows 64 bits"},
      {DataType::F32, {1, 1ll << 31}, "does not fit 32-bit extents and strides"},
  };
  for (const auto& c : cases) {
    const std::string why = errorOf([&] { make(c.type, c.dims); });
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  EXPECT_THROW(make(static_cast<DataType>(11), {1}), std::out_of_range);
  // addRef returns the new count: the fixture's pointer and this reference make 2, so a reference
  // kept by a refused tensor would show as 3 or more. The removeRef below takes the extra one
  // back; without it the context would never be freed.
  EXPECT_EQ(context->addRef(), 2) << "the refused tensors let the context go";
  context->removeRef();
}

TEST_F(Tensors, CopiesRefuseNullAndSmallerSources) {
  auto t = make(DataType::F32, {4});
  const float values[4] = {1, 2, 3, 4};
  ASSERT_EQ(t->set(values).code, 0);
  const ML::Result<ML::Void> nullSet = t->set(nullptr);
  EXPECT_EQ(nullSet.code, 2);
  const std::string why = ML::text(nullSet.message);
  EXPECT_NE(why.find("Attempting to copy nullptr into tensor"), std::string::npos);
  // Different first and last positions mean that the file name occurs twice. If it were absent,
  // both searches would give npos and the check would fail as well.
  EXPECT_NE(why.find("tensorimp.cpp:"), why.rfind("tensorimp.cpp:")) << "two places: " << why;
  EXPECT_EQ(t->get(nullptr).code, 2);
  float back[4] = {};
  t->get(back);
  EXPECT_EQ(std::memcmp(back, values, sizeof back), 0) << "the failed set changed nothing";

  auto same = make(DataType::F32, {4});
  EXPECT_EQ(t->copyTo(ML::Ptr<ML::Backend::Tensor>(same)).code, 0);
  same->get(back);
  EXPECT_EQ(std::memcmp(back, values, sizeof back), 0);
  // The destination's size decides: the source has 16 bytes, so a destination of 20 is refused
  // with code 2, while one of 8 is accepted.
  auto larger = make(DataType::F32, {5});
  EXPECT_EQ(t->copyTo(ML::Ptr<ML::Backend::Tensor>(larger)).code, 2);
  EXPECT_EQ(t->copyTo(nullptr).code, 2);
  auto smaller = make(DataType::F32, {2});
  EXPECT_EQ(t->copyTo(ML::Ptr<ML::Backend::Tensor>(smaller)).code, 0);
}

// Blocks of a mebibyte or more are copied by libtorch's threads on the work
// thread, below that by the caller: both give every byte back, also for an
// odd size and from a job of the work thread itself (which must not wait
// for itself).
TEST_F(Tensors, LargeAndSmallBlocksCopyEveryByte) {
  // One size below the limit, one exactly on it, one just above that is no multiple of 4, and one
  // of several mebibytes.
  for (const int64_t n : {int64_t(1000), int64_t(1) << 20, (int64_t(1) << 20) + 3, int64_t(5) << 20}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> in(static_cast<size_t>(n));
    // i * 131 alone repeats every 256 bytes; i / 251 breaks the repetition, so that a piece copied
    // 256 bytes off is noticed: byte 0 is 0, byte 256 is 1.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xff);
    auto t = make(DataType::U8, {n});
    ASSERT_EQ(t->set(in.data()).code, 0);
    std::vector<uint8_t> out(in.size(), 0);
    ASSERT_EQ(t->get(out.data()).code, 0);
    EXPECT_EQ(out, in);
    auto copy = make(DataType::U8, {n});
    ASSERT_EQ(t->copyTo(ML::Ptr<ML::Backend::Tensor>(copy)).code, 0);
    // Waited for with a time-out: a job waiting for its own thread would
    // never end (the waiter is left behind, detached, with what it uses).
    auto onThread = std::make_shared<std::vector<uint8_t>>(in.size(), 0);
    auto done = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> code = done->get_future();
    std::thread([context = context, copy, onThread, done] {
      // The job refers to the outer lambda's copies, so it relies on runInThread not returning
      // before the job has run.
      context->workThread->runInThread([&] { done->set_value(copy->get(onThread->data()).code); });
    }).detach();
    // Must stop the test on a time-out, because get() below would then block without end.
    ASSERT_EQ(code.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(code.get(), 0);
    EXPECT_EQ(*onThread, in);
  }
}

}  // namespace
