// The buffer factories: class choice by depth code, strides, adopted and
// recycled blocks, the empty fallback, duplicates and look-alikes.
#include "image/factory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <typeinfo>

#include "image/halfbuf.h"
#include "image/pixbuf.h"
#include "image/placeholder.h"
#include "image/spareblock.h"
#include "image/tests/readerfixture.h"

namespace {

using readertest::BufPtr;

// A kind of -1 leaves the choice to sourceDepth, so {-1, 3} gives GenericFloat and {-1, -1} ends
// at Generic24. Any other kind here decides alone: {7, 3} gives Generic24 although depth 3 would
// mean float.
TEST(Factory, NewImgBufferPicksTheClassByDepthCode) {
  struct Case {
    int kind, sourceDepth;
    const std::type_info& type;
  } cases[] = {
      {-1, 3, typeid(GenericFloat)}, {0, 1, typeid(Generic24)},   {100, 0, typeid(GenericHalf)},
      {2, 0, typeid(GenericHalf)},   {1, 0, typeid(Generic48)},   {7, 3, typeid(Generic24)},
      {-1, 1, typeid(Generic48)},    {-1, -1, typeid(Generic24)}, {3, 0, typeid(GenericFloat)},
  };
  for (const Case& c : cases) {
    BufPtr b(NewImgBuffer(5, 3, c.kind, c.sourceDepth));
    // Checked before the typeid below, which throws std::bad_typeid on a dereferenced null
    // pointer.
    ASSERT_TRUE(b);
    EXPECT_EQ(typeid(*b), c.type) << c.kind << "/" << c.sourceDepth;
    EXPECT_EQ(b->GetSourceDepth(), c.sourceDepth);
    EXPECT_EQ(b->IsMono(), 0);
    // A factory hands out a buffer with no references; a caller that shares it must AddRef first.
    EXPECT_EQ(b->RefCount(), 0);
    EXPECT_EQ(b->GetAlphaFormat(), 0);
    EXPECT_EQ(b->GetWhiteLevel(), 1.0f);
  }
}

// Samples per row are rounded up to a multiple of four, then multiplied by the sample size. Three
// RGB float pixels are 9 samples, rounded to 12, hence 48 bytes; five mono 16-bit pixels are 5
// samples, rounded to 8, hence 16 bytes.
TEST(Factory, StridesAreRoundedToFourSamples) {
  struct Case {
    int w;
    bool mono;
    int depth, rowBytes;
  } cases[] = {
      {1, false, 0, 4}, {5, false, 0, 16}, {5, true, 1, 16}, {1, true, 3, 16}, {3, false, 3, 48}};
  for (const Case& c : cases) {
    // Only depth 1 (mono) and depth 0 (colour) are told apart from float, so a case with another
    // depth needs its own branch here.
    BufPtr b(c.mono ? (c.depth == 1 ? NewMono48(c.w, 2, nullptr, 0)
                                    : NewMonoFloat(c.w, 2, nullptr, 0, 1))
                    : (c.depth == 0 ? NewGeneric24(c.w, 2, nullptr, 0)
                                    : NewGenericFloat(c.w, 2, nullptr, 0, 1)));
    ImgLayout l;
    ASSERT_EQ(b->GetLayout(&l, nullptr, nullptr), 1);
    EXPECT_EQ(l.rowBytes, c.rowBytes) << c.w;
  }
}

TEST(Factory, GivenBlockNotOwnedIsNeitherFreedNorRecycled) {
  SparePixelBlock.Drain();
  // Width 5 is 15 bytes of samples, a 16-byte stride, times 2 rows.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(16 * 2));
  block[0] = 77;
  delete NewGeneric24(5, 2, block, 0);
  // The spare was drained above, so a block found here could only have come from the delete.
  EXPECT_EQ(SparePixelBlock.Take(malloc_usable_size(block)), nullptr);
  EXPECT_EQ(block[0], 77);
  std::free(block);
}

TEST(Factory, TwoRequestsAfterOneReleaseOnlyTheFirstIsRecycled) {
  SparePixelBlock.Drain();
  // Pick a size equal to its usable size: 24 bytes of rows x h such that
  // malloc rounds nothing.
  int w = 8, h = 3;  // 24 x 3 = 72 bytes
  ImgBuffer* a = NewGeneric24(w, h, nullptr, 0);
  ImgLayout l;
  void* pa = nullptr;
  a->GetLayout(&l, &pa, nullptr);
  // Read while the buffer still owns the block; after the delete, pa serves only as an address to
  // compare.
  size_t usable = malloc_usable_size(pa);
  delete a;
  // With 72 usable bytes this is 3 rows again; the request must match the block's usable size
  // exactly.
  int rows = static_cast<int>(usable / 24);
  if (static_cast<size_t>(rows) * 24 != usable)
    GTEST_SKIP() << "usable size not a multiple of a row";
  BufPtr first(NewGeneric24(w, rows, nullptr, 0));
  // Made while first is still alive, so the two cannot share an address.
  BufPtr second(NewGeneric24(w, rows, nullptr, 0));
  void* p1 = nullptr;
  void* p2 = nullptr;
  first->GetLayout(&l, &p1, nullptr);
  second->GetLayout(&l, &p2, nullptr);
  EXPECT_EQ(p1, pa);
  EXPECT_NE(p2, pa);
}

// The last case is 2^32 pixels, a product that wraps to 0 in 32 bits.
TEST(Factory, SizesWithoutPixelsGiveTheEmptyBuffer) {
  readertest::SetPref(0, 0);  // make sure the store exists
  struct Case {
    int w, h;
  } cases[] = {{0, 5}, {5, 0}, {-3, 4}, {65537, 1}, {65536, 65536}};
  for (const Case& c : cases) {
    BufPtr b(NewImgBuffer(c.w, c.h, 0, 1));
    ASSERT_TRUE(b);
    EXPECT_EQ(typeid(*b), typeid(EmptyImgBuffer)) << c.w << "x" << c.h;
    EXPECT_EQ(b->GetSourceDepth(), 1);
    BufPtr m(NewMonoFloat(c.w, c.h, nullptr, 0, 1));
    EXPECT_EQ(typeid(*m), typeid(EmptyImgBuffer));
  }
}

TEST(Factory, DuplicateSharesPixelsAndKeepsTheSourceAlive) {
  ImgBuffer* src = NewGenericFloat(4, 2, nullptr, 0, 4.0f);
  src->AddRef();  // the creator's reference
  float row[12] = {0.5f, 0.25f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  src->PutRowFloat(0, 0, 4, row);
  src->MetaSet("k", "v");
  src->AllocAlpha(1);
  ImgBuffer* dup = DuplicateImgBuffer(src);
  ASSERT_TRUE(dup);
  dup->AddRef();
  EXPECT_EQ(typeid(*dup), typeid(GenericFloat));
  // The source was made with level 4; the duplicate does not take it over.
  EXPECT_EQ(dup->GetWhiteLevel(), 1.0f);
  EXPECT_EQ(dup->GetSourceDepth(), kDepthFloat);
  EXPECT_STREQ(dup->MetaFind("k"), "v");
  EXPECT_EQ(dup->GetAlpha(), src->GetAlpha());
  void *ps = nullptr, *pd = nullptr;
  src->GetLayout(nullptr, &ps, nullptr);
  dup->GetLayout(nullptr, &pd, nullptr);
  EXPECT_EQ(ps, pd);
  EXPECT_EQ(src->RefCount(), 2);  // and the duplicate's
  src->Release();                 // the creator's share goes; dup holds the rest
  EXPECT_EQ(src->RefCount(), 1);
  float back[12];
  dup->GetRowFloat(0, 0, 4, back);  // still readable; at level 1 a read is the stored value
  // Compared with the shared memory and not with row[0], because the row was written through a
  // buffer of level 4 and is read through one of level 1.
  EXPECT_EQ(back[0], static_cast<float*>(pd)[0]);
  // The remaining reference to src belongs to dup, so src is not released here again.
  dup->Release();
}

TEST(Factory, DuplicateRefusesBuffersWithoutLayout) {
  EXPECT_EQ(DuplicateImgBuffer(nullptr), nullptr);
  BufPtr e(NewEmptyImgBuffer(4, 4));
  EXPECT_EQ(DuplicateImgBuffer(e.get()), nullptr);
}

TEST(Factory, LikeFollowsTheModelsFamily) {
  struct Case {
    ImgBuffer* model;
    const std::type_info& type;
  } cases[] = {
      {NewMonoHalf(3, 3, nullptr, 0, 2.5f), typeid(MonoHalf)},
      {NewGenericHalf(3, 3, nullptr, 0, 2.5f), typeid(GenericHalf)},
      {NewMonoFloat(3, 3, nullptr, 0, 2.5f), typeid(MonoFloat)},
      {NewGenericFloat(3, 3, nullptr, 0, 2.5f), typeid(GenericFloat)},
      {NewMono48(3, 3, nullptr, 0), typeid(Mono48)},
      {NewGeneric48(3, 3, nullptr, 0), typeid(Generic48)},
      {NewMono24(3, 3, nullptr, 0), typeid(Mono24)},
      {NewGeneric24(3, 3, nullptr, 0), typeid(Generic24)},
  };
  for (const Case& c : cases) {
    c.model->MetaSet("key", "value");
    c.model->SetSourceDepth(2);
    // 7 x 5 differs from the model's 3 x 3, which shows that the size comes from the arguments.
    BufPtr b(NewImgBufferLike(7, 5, c.model));
    EXPECT_EQ(typeid(*b), c.type);
    EXPECT_EQ(b->Wid(), 7);
    EXPECT_EQ(b->Hei(), 5);
    EXPECT_STREQ(b->MetaFind("key"), "value");
    // Metadata is carried over but the source depth is not: the model's 2 comes back as -1.
    EXPECT_EQ(b->GetSourceDepth(), -1);
    if (c.model->FloatKind()) { EXPECT_EQ(b->GetWhiteLevel(), 2.5f); }
    // The model goes before b, which is destroyed at the end of the iteration, so a look-alike
    // must not depend on its model's lifetime.
    delete c.model;
  }
}

}  // namespace
