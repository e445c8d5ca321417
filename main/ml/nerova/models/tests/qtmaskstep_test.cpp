// The mask step's tile windows over the output, and the compressed masks of
// a frame: the chunk format, empty and padded chunks, exact round trips,
// and refusals of entries that do not fit the output they are read into.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qttilewindow.h"
#include "ml/nerova/models/tests/qtfixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::Ptr;
using ML::QT_RenderState;
using ML::QT_TileWindow;

TEST(QtTileWindowTest, WindowsStayInsideThePictureAndCoresAbut) {
  ML::TiledExecution::ExecutionPlanMap plans({{512, 1024}});
  struct Axis {
    int w, h;
    std::vector<std::array<int, 4>> columns, rows;  // start, length, core destination, core offset
  } cases[] = {
      {1024, 512, {{0, 1024, 0, 0}, {0, 1024, 1016, 1016}}, {{0, 512, 0, 0}, {0, 512, 504, 504}}},
      {1920,
       1080,
       {{0, 1024, 0, 0}, {896, 1024, 1016, 120}},
       {{0, 512, 0, 0}, {500, 512, 504, 4}, {568, 512, 1008, 440}}},
      {300, 100, {{0, 300, 0, 0}}, {{0, 100, 0, 0}}},
  };
  for (const Axis& k : cases) {
    const auto& plan = plans.get({0, 0, k.w, k.h}, 4);
    ASSERT_EQ(plan.xTiles.size(), k.columns.size()) << k.w;
    ASSERT_EQ(plan.yTiles.size(), k.rows.size()) << k.h;
    auto check = [](const ML::TiledExecution::TileDimension& t, int size,
                    const std::array<int, 4>& want) {
      const QT_TileWindow w = ML::qtTileWindow(t, size);
      EXPECT_EQ((std::array<int, 4>{w.start, w.length, w.coreDestination, w.coreOffset}), want)
          << size;
      EXPECT_GE(w.start, 0);
      EXPECT_LE(w.start + w.length, size);
      // The core lies inside the window.
      EXPECT_GE(w.coreDestination, w.start);
      EXPECT_LE(w.coreEnd, w.start + w.length);
    };
    std::vector<int> written(static_cast<size_t>(k.w), 0);
    for (size_t i = 0; i < plan.xTiles.size(); ++i) {
      check(plan.xTiles[i], k.w, k.columns[i]);
      const QT_TileWindow w = ML::qtTileWindow(plan.xTiles[i], k.w);
      for (int x = w.coreDestination; x < w.coreEnd; ++x) ++written[static_cast<size_t>(x)];
    }
    for (size_t i = 0; i < plan.yTiles.size(); ++i) check(plan.yTiles[i], k.h, k.rows[i]);
    EXPECT_EQ(written, std::vector<int>(static_cast<size_t>(k.w), 1))
        << "every column once, " << k.w;
  }
}

class QtMaskCodecTest : public testing::Test {
 protected:
  // A state and working sets for n objects at w x h.
  void make(int n, int h, int w) {
    buffer = ML::Testing::qtFreshState(n);
    state = std::make_unique<QT_RenderState>(buffer);
    got = std::make_unique<ML::QT_Context::ModelsAndTmpState>(
        qt->getModelsAndTmpState(host, nullptr, *state, info, h, w));
    outH = h;
    outW = w;
  }
  float* masks() { return reinterpret_cast<float*>(got->hostTmp->masksBuf_host.data()); }
  Ptr<ML::Buffer> compressed(long bytes) {
    Ptr<ML::Buffer> b(ML::make<ML::Testing::TestBuffer>(static_cast<uint64_t>(bytes)));
    EXPECT_EQ(ML::QT_Context::copyCompressedMasksToCache(nullptr, got->hostTmp.get(), b).code, 0);
    return b;
  }
  long compress() {
    return qt->compressMasks(*state, got->tmp, got->hostTmp, got->modelSet, outH, outW);
  }
  void decompress(const Ptr<ML::Buffer>& b) {
    qt->decompressMasks(*state, got->tmp, got->hostTmp, got->modelSet, b, outH, outW);
  }
  static int32_t countAt(const Ptr<ML::Buffer>& b, size_t offset) {
    int32_t n;
    std::memcpy(&n, static_cast<uint8_t*>(b->get()) + offset, 4);
    return n;
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<ML::QT_Context> qt = ML::Testing::makeQtContext(context);
  ML::QT_ModelInfo info = qt->getQtModelInfo(ML::Testing::qtModelInfo("tiny"));
  ML::Testing::TestHost host;
  Ptr<ML::Buffer> buffer;
  std::unique_ptr<QT_RenderState> state;
  std::unique_ptr<ML::QT_Context::ModelsAndTmpState> got;
  int outH = 0, outW = 0;
};

TEST_F(QtMaskCodecTest, ChunksAreCountBytesAndIntsAndRoundTripExactly) {
  make(3, 1080, 1920);  // 6,220,800 elements: three chunks, the last padded
  const size_t total = size_t(1080) * 1920 * 3;
  for (size_t i = 0; i < total; ++i)
    masks()[i] = (i / 1000) % 3 == 0 ? 1.0f : (i % 7 == 0 ? 0.5f : 0.0f);
  const std::vector<float> original(masks(), masks() + total);
  const long bytes = compress();
  Ptr<ML::Buffer> b = compressed(bytes);
  // Walk the chunks: n, n bytes, 4n bytes each.
  size_t p = 0;
  for (int chunk = 0; chunk < 3; ++chunk) {
    const int32_t n = countAt(b, p);
    ASSERT_GT(n, 0);
    p += 4 + 5 * size_t(n);
  }
  EXPECT_EQ(p, size_t(bytes));
  std::fill(masks(), masks() + total, 9.0f);
  decompress(b);
  EXPECT_EQ(std::vector<float>(masks(), masks() + total), original);
}

TEST_F(QtMaskCodecTest, AnEmptyChunkIsFourBytesAndDecodesToZerosWithoutTheDecoder) {
  make(1, 1, 2100001);  // the second chunk: one element and padding
  masks()[2100000] = 1.0f;
  const long bytes = compress();
  Ptr<ML::Buffer> b = compressed(bytes);
  const int32_t first = countAt(b, 0);
  EXPECT_EQ(first, 1);                              // one run of zeros
  EXPECT_EQ(countAt(b, 4 + 5 * size_t(first)), 2);  // the one, then the padding's zeros
  // A hand-made entry: chunk 1 empty, chunk 2 decoded; the decoder must not
  // run for the empty one (it would answer a run of 0 elements).
  std::vector<uint8_t> bytesOf(4 + 4 + 5 * 2);
  const int32_t zero = 0, two = 2;
  std::memcpy(bytesOf.data(), &zero, 4);
  std::memcpy(bytesOf.data() + 4, &two, 4);
  const int8_t values[2] = {100, 0};
  const int32_t runs[2] = {1, 2099999};
  std::memcpy(bytesOf.data() + 8, values, 2);
  std::memcpy(bytesOf.data() + 10, runs, 8);
  Ptr<ML::Buffer> own(ML::make<ML::Testing::TestBuffer>(bytesOf.size()));
  std::memcpy(own->get(), bytesOf.data(), bytesOf.size());
  masks()[5] = 3.0f;
  decompress(own);
  EXPECT_EQ(masks()[5], 0.0f);
  EXPECT_EQ(masks()[2100000], 1.0f);
}

TEST_F(QtMaskCodecTest, EntriesThatDoNotFitAreRefused) {
  make(1, 64, 64);
  struct Case {
    const char* what;
    std::vector<int32_t> ints;  // the entry as int32 words
    uint64_t size;              // 0: 4 x words
    const char* expected;
  } cases[] = {
      {"longer than the capacity", {0}, 10500005, "exceed"},
      {"a count above the chunk", {2100001}, 0, "counts 2100001 entries"},
      {"a negative count", {-1}, 0, "counts -1 entries"},
      {"arrays past the end", {3, 0}, 0, "reads past the entry"},
      {"no count", {}, 2, "end before chunk 0"},
  };
  for (const Case& k : cases) {
    const uint64_t size = k.size ? k.size : 4 * k.ints.size();
    Ptr<ML::Buffer> b(ML::make<ML::Testing::TestBuffer>(size));
    std::memcpy(b->get(), k.ints.data(), std::min<uint64_t>(size, 4 * k.ints.size()));
    EXPECT_NE(errorOf([&] { decompress(b); }).find(k.expected), std::string::npos) << k.what;
  }
}

}  // namespace
