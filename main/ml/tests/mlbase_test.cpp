/*
 * Checks counted handles, arrays, texts, raw memory and the turning of result codes into
 * exceptions. The handle tests watch object lifetime through one counter, raised by the destructor
 * of a small counted class, so each of them sets it back to zero before it makes an object. The
 * other tests read return codes and contents directly and share no state.
 */
#include "ml/mlbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> destroyed{0};
class Counted : public ML::ReferenceImp {
public:
  ~Counted() override { ++destroyed; }
};

TEST(MlBase, TwoHandlesReleasedFromTwoThreadsDestroyOnce) {
  for (int round = 0; round < 200; ++round) {
    destroyed = 0;
    ML::Ptr<Counted> a = ML::make<Counted>();
    ML::Ptr<Counted> b = a;
    // Both threads spin until go is set, so that thread start-up does not keep the two releases
    // apart. One round may still miss the overlap, hence the 200.
    std::atomic<bool> go{false};
    std::thread t1([&] {
      while (!go) {}
      a.reset();
    });
    std::thread t2([&] {
      while (!go) {}
      b.reset();
    });
    go = true;
    t1.join();
    t2.join();
    ASSERT_EQ(destroyed, 1) << "round " << round;
  }
}

TEST(MlBase, HandlesCountCopiesAndMoves) {
  destroyed = 0;
  ML::Ptr<Counted> a = ML::make<Counted>();
  EXPECT_EQ(a->addRef(), 2);  // made with the creator's one reference
  EXPECT_EQ(a->removeRef(), 1);
  {
    ML::Ptr<Counted> copy = a;
    ML::Ptr<Counted> moved = std::move(copy);
    // copy is empty after the move, so a and moved hold the two references. Leaving the block
    // drops moved alone and the object lives on.
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved.get(), a.get());
  }
  EXPECT_EQ(destroyed, 0);
  a = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(MlBase, ShapeResizeGivesFreshZeroEntries) {
  ML::Ptr<ML::Shape> s = ML::make<ML::ArrayTImp<ML::DataType::Size64>>();
  ASSERT_EQ(s->resize(3), 0);
  EXPECT_EQ(s->length(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*(*s)[i], 0);
  *(*s)[0] = 7;
  *(*s)[1] = 9;
  ASSERT_EQ(s->resize(2), 0);
  EXPECT_EQ(s->length(), 2u);
  // Shrinking keeps no entries either: the 7 and 9 are gone, so a caller fills the shape again
  // after a resize.
  EXPECT_EQ(*(*s)[0], 0);
  EXPECT_EQ(*(*s)[1], 0);
}

TEST(MlBase, TextsAreImmutableCopies) {
  ML::StringPtr empty = ML::makeString("");
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_TRUE(empty->empty());
  ASSERT_NE(empty->get(), nullptr);
  EXPECT_EQ(*static_cast<const char*>(empty->get()), '\0');
  ML::StringPtr t = ML::makeString("abc");
  EXPECT_EQ(t->alloc(10), 2);
  EXPECT_EQ(t->free(), 2);
  EXPECT_EQ(ML::text(t), "abc");
  EXPECT_EQ(ML::text(nullptr), "");
}

TEST(MlBase, MemoryHandleAllocZeroesAndFreeEmpties) {
  ML::HandleImp h;
  ASSERT_EQ(h.alloc(16), 0);
  EXPECT_EQ(h.size(), 16u);
  // A dirty byte within the first 8, which the smaller alloc must clear even if it gets the same
  // block.
  static_cast<uint8_t*>(h.get())[3] = 5;
  ASSERT_EQ(h.alloc(8), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t*>(h.get())[i], 0);
  EXPECT_EQ(h.free(), 0);
  EXPECT_EQ(h.size(), 0u);
  EXPECT_EQ(h.get(), nullptr);
}

TEST(MlBase, FileLinePrefix) {
  EXPECT_EQ(ML::Util::getFileLinePrefix("nnevalVRL", 130), "nnevalVRL:130: ");
  EXPECT_EQ(ML::Util::getFileLinePrefix(nullptr, 130), "");
}

TEST(MlBase, ResultCodesBecomeExceptions) {
  ML::Result<int> ok;
  ok.value = 4;
  EXPECT_EQ(ML::Util::getResultOrThrow(ok, "f", 1), 4);
  // Code 1 becomes a CancellationException; a failure made without a code, as below, becomes a
  // runtime_error with the place in front.
  ML::Result<int> cancelled = ML::failure<int>("whatever it says", 1);
  EXPECT_THROW(ML::Util::throwIfError(cancelled, "f", 1), ML::CancellationException);
  try {
    ML::Util::throwIfError(ML::failure<ML::Void>("no model"), "ML/Backend/ApiCallConstructors", 12);
    FAIL();
  } catch (const ML::CancellationException&) {
    FAIL() << "an error is not a cancellation";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ML/Backend/ApiCallConstructors:12: no model");
  }
  EXPECT_STREQ(ML::CancellationException().what(), "Render Cancelled");
}

TEST(MlBase, DataTypeNames) {
  EXPECT_STREQ(ML::dataTypeName(ML::DataType::F32), "F32");
  EXPECT_STREQ(ML::dataTypeName(ML::DataType::Size64), "U64");
  EXPECT_STREQ(ML::dataTypeName(static_cast<ML::DataType>(11)), "");
}

}  // namespace
