// Where memory entries land: permanent entries in keyframe order, working
// entries cycling behind them, overflow entries loaded nearest first, and
// the refusals when no place is left. Entries are tensors of the real back
// end, each filled with one value, so a slot shows whose entry it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qtrenderstate.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::Ptr;
using ML::QT_ObjectState2;
using ML::QT_PixelMemoryEntryType;
using ML::QT_RenderConfig;
using ML::QT_RenderState;

// Builds a small render state in a host buffer, adds memory entries to its objects and reads the
// raw slots back to see where they landed. state() sizes and initializes the buffer from one
// keyframe count per object, add() fills four shared tensors with a single value and hands them
// over, and slotValue() and maskVal() read the object's memory directly. The tests then compare
// slots with the values put in, so the order of the add() calls decides what they expect.
class QtObjectStateTest : public testing::Test {
 protected:
  // 32 x 64 exec: 8 positions.
  QT_RenderState state(int tMax, int pMax, std::vector<int32_t> counts) {
    // The 8 positions (one per 16 x 16 pixels) are the factor 8 in fill() and slotValue(); another
    // exec size has to change those as well.
    c.execH = 32;
    c.execW = 64;
    c.nObjs = static_cast<int32_t>(counts.size());
    c.tMax = tMax;
    c.pMax = pMax;
    c.memoryInterval = 5;
    c.dataType = 9;
    buffer = Ptr<ML::Buffer>(
        ML::make<ML::Testing::TestBuffer>(QT_RenderState::bufferSize(c, counts.data())));
    // The init data only points at the config and the counts, and both must be the ones bufferSize
    // was given, or the layout would not match the buffer.
    ML::QT_StateInitData init{&c, counts.data()};
    EXPECT_EQ(QT_RenderState::initialize(nullptr, &init, buffer).code, 0);
    return QT_RenderState(buffer);
  }
  // The four entry tensors, every element = value (key aux 2 x value).
  void fill(float value) {
    const std::vector<std::pair<std::shared_ptr<ML::BackendTensor>*, int64_t>> parts = {
        {&key, 64 * 8}, {&weights, 8}, {&aux, 64 * 8}, {&values, 256 * 8}};
    for (const auto& [t, n] : parts) {
      // Created at the first call and overwritten by later ones, so an entry keeps its value only
      // because adding it copies the data out of these tensors.
      if (!*t) *t = context->createTensor({n}, ML::DataType::F32);
      // Twice the value for the key aux, so that a mix-up of the equally large key and aux regions
      // shows.
      std::vector<float> v(static_cast<size_t>(n), t == &aux ? 2 * value : value);
      (*t)->set(v.data());
    }
  }
  void add(QT_ObjectState2& o, QT_PixelMemoryEntryType type, int frame, float value) {
    fill(value);
    o.addPixelMemoryEntry(type, frame, 5, key, weights, aux, values);
  }
  // The value of slot s (from its first value element), -1 for an empty
  // region that still reads zero.
  static float slotValue(const QT_ObjectState2& o, int s) {
    float v, k, w, a;
    // Byte offsets: a slot's values take 256 x 8 x 4 = 8192 bytes, so slot 1 is read at 8192 +
    // 1020. Reading past the first element of values and weights also catches an entry copied in
    // part.
    std::memcpy(&v, o.memValues + 256 * 8 * 4 * s + 4 * 255, 4);
    std::memcpy(&k, o.memKeys + 64 * 8 * 4 * s, 4);
    std::memcpy(&w, o.memKeyWeights + 8 * 4 * s + 4 * 7, 4);
    std::memcpy(&a, o.memKeyAux + 64 * 8 * 4 * s, 4);
    EXPECT_EQ(k, v);
    EXPECT_EQ(w, v);
    EXPECT_EQ(a, 2 * v);
    return v;
  }
  static float maskVal(const QT_ObjectState2& o, int s) {
    float v;
    std::memcpy(&v, o.maskVals + 4 * s, 4);
    return v;
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  QT_RenderConfig c;
  Ptr<ML::Buffer> buffer;
  std::shared_ptr<ML::BackendTensor> key, weights, aux, values;
};

TEST_F(QtObjectStateTest, PermanentEntriesInOrderThenWorkingOnesCycle) {
  QT_RenderState s = state(8, 3, {3});
  QT_ObjectState2& o = s.objects[0];
  for (int k = 0; k < 3; ++k) add(o, QT_PixelMemoryEntryType::Permanent, 10 * k, 100.0f + k);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(slotValue(o, k), 100.0f + k);
  // Three permanent slots leave 8 - 3 = 5 to cycle through, and the slot is 3 + (counter / 5) % 5:
  // counter 5 gives 4, counter 25 wraps to 3 and counter 30 takes slot 4 again.
  const int expected[] = {4, 5, 6, 7, 3, 4};
  for (int i = 0; i < 6; ++i) {
    const int counter = 5 * (i + 1);
    add(o, QT_PixelMemoryEntryType::Working, counter, float(counter));
    EXPECT_EQ(slotValue(o, expected[i]), float(counter)) << counter;
    EXPECT_EQ(o.slotType(expected[i]), 2);
    EXPECT_EQ(maskVal(o, expected[i]), 0.0f);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(slotValue(o, k), 100.0f + k);  // never replaced
  EXPECT_EQ(errorOf([&] { add(o, QT_PixelMemoryEntryType::Empty, 0, 1); }),
            "src/Plugin/Models/QT:540: cannot add pixel memory entry not of Permenant or Working "
            "types (yet!)");
}

TEST_F(QtObjectStateTest, NoPlaceLeftIsRefusedAndChangesNothing) {
  QT_RenderState s = state(2, 2, {2, 3});
  QT_ObjectState2& full = s.objects[0];
  add(full, QT_PixelMemoryEntryType::Permanent, 0, 1);
  add(full, QT_PixelMemoryEntryType::Permanent, 1, 2);
  // Two keyframes fill both slots (tMax 2), which leaves none for working entries.
  EXPECT_EQ(
      errorOf([&] { add(full, QT_PixelMemoryEntryType::Working, 5, 3); }),
      "src/Plugin/Models/QT:536: Too many permanent memory entries, cannot add working memory!");
  EXPECT_NE(
      errorOf([&] { add(full, QT_PixelMemoryEntryType::Permanent, 2, 3); }).find("more keyframes"),
      std::string::npos);
  EXPECT_EQ(slotValue(full, 1), 2.0f);
  QT_ObjectState2& over = s.objects[1];  // 3 keyframes, 2 permanent slots: overflow
  for (int k = 0; k < 3; ++k) add(over, QT_PixelMemoryEntryType::Permanent, k, 10.0f + k);
  EXPECT_EQ(errorOf([&] { add(over, QT_PixelMemoryEntryType::Permanent, 3, 13); }),
            "src/Plugin/Models/QT:509: Attempting to save more keyframes than expected!");
  // The refused fourth keyframe has displaced none of the three stored ones.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(over.overflowFree(k), 0);
    EXPECT_EQ(over.overflowFrame(k), k);
  }
}

TEST_F(QtObjectStateTest, OverflowLoadsTheNearestKeyframesFirst) {
  QT_RenderState s = state(4, 2, {4});
  QT_ObjectState2& o = s.objects[0];
  // Four keyframes for two permanent slots, so they wait in the overflow in the order added, not
  // by frame. For frame 21 the distances are 21, 12, 9 and 9: 30 comes before 12 because it was
  // added earlier.
  const int frames[] = {0, 9, 30, 12};
  for (int frame : frames) add(o, QT_PixelMemoryEntryType::Permanent, frame, float(frame));
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(maskVal(o, slot), 1.0f);  // loaded per frame only
  struct Case {
    int frame;
    float first, second;
  } cases[] = {{10, 9, 12},
               {25, 30, 12},
               {6, 9, 0},
               {21, 30, 12}};  // 6 and 21: two at one distance, the lower index first
  for (const Case& k : cases) {
    o.loadPermanentMemoryFromOverflow(k.frame);
    EXPECT_EQ(slotValue(o, 0), k.first) << k.frame;
    EXPECT_EQ(slotValue(o, 1), k.second) << k.frame;
    EXPECT_EQ(maskVal(o, 0), 0.0f);
    EXPECT_EQ(maskVal(o, 1), 0.0f);
  }
  // Working entries go behind the permanent slots, the first one to p + 1.
  add(o, QT_PixelMemoryEntryType::Working, 5, 55);
  // 2 + (5 / 5) % 2 = 3.
  EXPECT_EQ(slotValue(o, 3), 55.0f);
}

TEST_F(QtObjectStateTest, BufferCopiedByteForByteReadsTheSame) {
  QT_RenderState s = state(4, 2, {1, 4});
  add(s.objects[0], QT_PixelMemoryEntryType::Permanent, 3, 7);
  add(s.objects[1], QT_PixelMemoryEntryType::Permanent, 4, 8);
  Ptr<ML::Buffer> copy(ML::make<ML::Testing::TestBuffer>(buffer->size()));
  std::memcpy(copy->get(), buffer->get(), buffer->size());
  // No initialize here: config, keyframe counts and entries are taken from the copied bytes.
  QT_RenderState t(copy);
  EXPECT_EQ(slotValue(t.objects[0], 0), 7.0f);
  EXPECT_EQ(t.objects[1].overflowFrame(0), 4);
  EXPECT_EQ(t.objects[1].numKeyframes, 4);
}

}  // namespace
