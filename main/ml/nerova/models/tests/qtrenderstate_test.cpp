// The pass's state buffer and each object's memory block: sizes, where
// every region and block lies, what a fresh buffer holds, refusals of
// buffers that do not match their header, and where entries land.
#include "ml/nerova/models/qtrenderstate.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::Ptr;
using ML::QT_ObjectState2;
using ML::QT_PixelMemoryEntryType;
using ML::QT_RenderConfig;
using ML::QT_RenderState;
using ML::Testing::TestBuffer;

// Everything not passed in gets a fixed non-zero value, so a header field that was left cleared
// rather than copied shows up when the header bytes are compared.
QT_RenderConfig config(int nObjs, int execH = 512, int execW = 1024, int tMax = 8, int pMax = 3,
                       int dataType = 8) {
  QT_RenderConfig c;
  c.execH = execH;
  c.execW = execW;
  c.nObjs = nObjs;
  c.tMax = tMax;
  c.pMax = pMax;
  c.memoryInterval = 5;
  c.startFrame = 7;
  c.isForward = 1;
  c.dataType = dataType;
  return c;
}

// A buffer of the state's size, filled by the compute callback.
Ptr<ML::Buffer> freshState(const QT_RenderConfig& c, const std::vector<int32_t>& counts) {
  Ptr<ML::Buffer> b(ML::make<TestBuffer>(QT_RenderState::bufferSize(c, counts.data())));
  // The 0xAB fill makes the later checks for zero meaningful: a zero byte found afterwards was
  // written by the callback, not left over from the allocation.
  std::memset(b->get(), 0xAB, b->size());
  ML::QT_StateInitData init{&c, counts.data()};
  EXPECT_EQ(QT_RenderState::initialize(nullptr, &init, b).code, 0);
  return b;
}

// Reads one slot's mask value as a float, taking the element width from the config the object
// points to: 4 bytes for type 9, otherwise a 2-byte half. The region is addressed in bytes, so
// memcpy avoids any alignment requirement.
float maskVal(const QT_ObjectState2& o, int slot) {
  if (o.config->dataType == 9) {
    float v;
    std::memcpy(&v, o.maskVals + 4 * slot, 4);
    return v;
  }
  uint16_t bits;
  std::memcpy(&bits, o.maskVals + 2 * slot, 2);
  half h;
  h.setBits(bits);
  return h;
}

TEST(QtRenderStateTest, BlockSizes) {
  // With pMax 3, 0 and 3 keyframes need the same block. With 5, an overflow entry is added for
  // each of the 5 keyframes, not just the 2 that exceed pMax: 21565592 - 13680752 = 7884840 = 5 *
  // 1576968. Going from half to float doubles all but 72 bytes. The 480 x 854 total corresponds to
  // 30 x 53 positions, so a width that is no multiple of 16 rounds down.
  struct Case {
    int execH, execW, dataType, keyframes;
    int64_t bytes;
  } cases[] = {
      {512, 1024, 8, 0, 13680752}, {512, 1024, 8, 3, 13680752}, {512, 1024, 8, 5, 21565592},
      {512, 1024, 9, 5, 43131112}, {480, 854, 8, 2, 10624976},
  };
  for (const Case& k : cases)
    EXPECT_EQ(QT_ObjectState2::getSize(config(1, k.execH, k.execW, 8, 3, k.dataType), k.keyframes),
              k.bytes)
        << k.execH << " " << k.keyframes;
  // An unsupported type is refused while sizing, before any memory exists. In the check after it,
  // 5000 keyframes of 32 x 64 positions with 256 channels make 2,621,440,000 elements, past 2^31.
  EXPECT_THROW(QT_ObjectState2::getSize(config(1, 512, 1024, 8, 3, 11), 1), std::out_of_range);
  // A region of 2^31 elements would overflow the views' counts.
  EXPECT_NE(
      errorOf([] { QT_ObjectState2::getSize(config(1, 512, 1024, 8, 3), 5000); }).find("too large"),
      std::string::npos);
}

TEST(QtRenderStateTest, FreshBufferOfOneObject) {
  const QT_RenderConfig c = config(1, 64, 128, 8, 3, 9);
  Ptr<ML::Buffer> b = freshState(c, {1});
  // The first block starts at 52: 40 bytes of config, 4 for the single count and 8 more that start
  // at zero.
  ASSERT_EQ(b->size(), uint64_t(52 + QT_ObjectState2::getSize(c, 1)));
  const uint8_t* bytes = static_cast<const uint8_t*>(b->get());
  EXPECT_EQ(std::memcmp(bytes, &c, 40), 0);
  int32_t count;
  std::memcpy(&count, bytes + 40, 4);
  EXPECT_EQ(count, 1);
  for (int i = 44; i < 52; ++i) EXPECT_EQ(bytes[i], 0) << i;
  QT_RenderState state(b);
  ASSERT_EQ(state.objects.size(), 1u);
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(maskVal(state.objects[0], slot), 1.0f) << slot;
  // Everything else was cleared first.
  const QT_ObjectState2& o = state.objects[0];
  // One keyframe fits within pMax, so the block has no overflow region and the pointer stays null.
  EXPECT_EQ(o.ovFrames, nullptr);
  for (const uint8_t* p = bytes + 52; p < o.maskVals; ++p) ASSERT_EQ(*p, 0);
  for (const uint8_t* p = o.slotTypes; p < bytes + b->size(); ++p) ASSERT_EQ(*p, 0);
}

TEST(QtRenderStateTest, BlocksFollowTheirCountsAndOverflowIsFree) {
  const QT_RenderConfig c = config(3, 64, 128, 8, 3, 8);
  Ptr<ML::Buffer> b = freshState(c, {2, 0, 5});
  QT_RenderState state(b);
  uint8_t* base = static_cast<uint8_t*>(b->get());
  ASSERT_EQ(state.objects.size(), 3u);
  // Three counts move the first block to 40 + 3 * 4 + 8 = 60. Each later block starts where the
  // previous one ends, so its position depends on all the counts before it.
  EXPECT_EQ(state.objects[0].hiddenState, base + 60);
  EXPECT_EQ(state.objects[1].hiddenState, base + 60 + QT_ObjectState2::getSize(c, 2));
  EXPECT_EQ(state.objects[2].hiddenState,
            base + 60 + QT_ObjectState2::getSize(c, 2) + QT_ObjectState2::getSize(c, 0));
  const QT_ObjectState2& over = state.objects[2];
  ASSERT_NE(over.ovFrames, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(over.overflowFree(k), 1) << k;
  // When the keyframes overflow, the first pMax slots are already marked as type 1 in a fresh
  // buffer. Object 0, whose 2 keyframes fit, starts with slot 0 unmarked.
  for (int s = 0; s < 8; ++s) EXPECT_EQ(over.slotType(s), s < 3 ? 1 : 0) << s;
  EXPECT_EQ(state.objects[0].slotType(0), 0);
  EXPECT_EQ(state.maskSize_exec_singleObject(), 64 * 2 * 128);
  EXPECT_EQ(state.maskSize_exec4_singleObject(), 16 * 2 * 32);
}

TEST(QtRenderStateTest, BuffersThatDoNotMatchTheirHeaderAreRefused) {
  const QT_RenderConfig c = config(2, 64, 128);
  auto withHeader = [&](uint64_t size, int32_t nObjs, int32_t count) {
    Ptr<ML::Buffer> b(ML::make<TestBuffer>(size));
    QT_RenderConfig h = c;
    h.nObjs = nObjs;
    if (size >= 40) std::memcpy(b->get(), &h, 40);
    // Only the first count is written. The other keeps what the new buffer holds, and the accepted
    // case below relies on it being a count that needs no overflow.
    if (size >= 48) std::memcpy(static_cast<uint8_t*>(b->get()) + 40, &count, 4);
    return b;
  };
  const uint64_t full = QT_RenderState::bufferSize(c, std::vector<int32_t>{1, 0}.data());
  EXPECT_EQ(errorOf([&] {
              QT_RenderState s(withHeader(39, 2, 1));
            }).find("smaller than its header") != std::string::npos,
            true);
  EXPECT_NE(
      errorOf([&] { QT_RenderState s(withHeader(full, -1, 1)); }).find("negative object count"),
      std::string::npos);
  EXPECT_NE(
      errorOf([&] { QT_RenderState s(withHeader(full, 2, -4)); }).find("negative keyframe count"),
      std::string::npos);
  EXPECT_NE(errorOf([&] {
              QT_RenderState s(withHeader(full - 1, 2, 1));
            }).find("smaller than its objects need"),
            std::string::npos);
  // A million counts alone take 4,000,000 bytes, so the header check has to fail before any count
  // is read beyond the 60 bytes.
  EXPECT_NE(errorOf([&] {
              QT_RenderState s(withHeader(60, 1000000, 1));
            }).find("smaller than its header"),
            std::string::npos);
  EXPECT_EQ(errorOf([&] { QT_RenderState s(withHeader(full, 2, 1)); }), "");
  // The compute callback refuses a buffer too small for what it must write.
  const std::vector<int32_t> counts{1, 0};
  ML::QT_StateInitData init{&c, counts.data()};
  // Unlike the constructor, which throws, the callback reports the short buffer through its result
  // code.
  EXPECT_EQ(
      QT_RenderState::initialize(nullptr, &init, Ptr<ML::Buffer>(ML::make<TestBuffer>(full - 1)))
          .code,
      2);
}

TEST(QtRenderStateTest, HalfMaskValuesAndUnknownTypes) {
  QT_RenderConfig c = config(1, 64, 128, 4, 2, 8);
  Ptr<ML::Buffer> b = freshState(c, {0});
  QT_RenderState state(b);
  QT_ObjectState2& o = state.objects[0];
  // The negative zero must keep its sign bit, which a comparison of float values would miss, so
  // the stored bits are compared.
  const std::pair<float, uint16_t> cases[] = {{1.0f, 0x3C00}, {0.0f, 0x0000}, {-0.0f, 0x8000}};
  for (const auto& [value, bits] : cases) {
    o.setMaskVal(1, value);
    uint16_t stored;
    std::memcpy(&stored, o.maskVals + 2, 2);
    EXPECT_EQ(stored, bits) << value;
  }
  state.config->dataType = 5;  // I32: no mask type
  // Building a view over the same memory with this type must succeed; the refusal comes only once
  // a mask value is written.
  QT_ObjectState2 other(o.hiddenState, *state.config, 0);
  EXPECT_EQ(errorOf([&] { other.setMaskVal(0, 1.0f); }),
            "src/Plugin/Models/QT:463: Unexpected datatype for ObjectState!");
}

}  // namespace
