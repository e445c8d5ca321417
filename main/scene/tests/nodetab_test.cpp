/*
 * Checks the storage layer of the node tree through tables of child slots, lists of packed
 * elements, single data values and their scratch chains. The tests build small nodes in memory,
 * then check counts, capacities, contents and pointers after growing, inserting, removing and
 * cloning. Counts and capacities are checked apart, since reserving room and adding entries are
 * separate steps. Byte totals are exact, so a change to a node's layout or accounting shows up
 * here.
 */
#include "scene/nodetab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One slot gives room for 9, eight to spare; 41 slots give 61, which is 41 * 3 / 2 in integer
// arithmetic.
TEST(NodeTabTest, SlotGrowthFollowsTheRule) {
  NodeTab a;
  a.EnsureSlot(0);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.Capacity(), 9);
  NodeTab b;
  b.EnsureSlot(40);
  EXPECT_EQ(b.Count(), 41);
  EXPECT_EQ(b.Capacity(), 61);
  for (int i = 0; i < 40; i++) EXPECT_EQ(b.Slot(i), nullptr);
}

TEST(NodeTabTest, InsertAndRemoveSlots) {
  NodeTab t;
  t.EnsureSlot(2);
  t.Slot(0) = new Datum(DT_INT, "\1\0\0\0", 4);
  t.Slot(2) = new Datum(DT_INT, "\3\0\0\0", 4);
  NodeHdr* third = t.Slot(2);
  // Position comes first, then count. Slots 1 and 2 become null, the old empty slot 1 moves to 3
  // and the datum moves from 2 to 4 as the same pointer.
  t.InsertNullSlots(1, 2);
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t.Slot(1), nullptr);
  EXPECT_EQ(t.Slot(2), nullptr);
  EXPECT_EQ(t.Slot(4), third);
  t.RemoveSlots(3, 100);  // clipped at the end
  EXPECT_EQ(t.Count(), 3);
  t.RemoveSlots(3, 1);  // nothing past the end
  EXPECT_EQ(t.Count(), 3);
}

TEST(ListHdrTest, ElementGrowthFollowsTheRule) {
  const GenKey def = {1, 2, 3, -1, 0};
  ListHdr a(DT_GENKEY, &def, sizeof def);
  a.ReserveElems(1);
  EXPECT_EQ(a.Capacity(), 33);
  ListHdr b(DT_GENKEY, &def, sizeof def);
  // Reserving sets the capacity, here 100 * 3 / 2 = 150, and padding then fills the elements with
  // copies of the default without growing again.
  b.ReserveElems(100);
  b.PadToCount(100);
  EXPECT_EQ(b.Capacity(), 150);
  EXPECT_EQ(b.Count(), 100);
  for (int i = 0; i < 100; i++) EXPECT_EQ(std::memcmp(b.Elem(i), &def, sizeof def), 0);
}

TEST(ListHdrTest, PadToCountNeverShrinks) {
  int32_t def = 7;
  ListHdr l(DT_INT, &def, 4);
  l.PadToCount(7);
  l.PadToCount(5);
  EXPECT_EQ(l.Count(), 7);
}

TEST(ListHdrTest, InsertDefaultsAndRemove) {
  int32_t def = -1;
  ListHdr l(DT_INT, &def, 4);
  l.PadToCount(3);
  for (int i = 0; i < 3; i++) std::memcpy(l.Elem(i), &i, 4);
  // Count comes first here, then position, the reverse of InsertNullSlots: two defaults go in
  // before index 1.
  l.InsertDefaults(2, 1);
  const int32_t want[] = {0, -1, -1, 1, 2};
  ASSERT_EQ(l.Count(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(*reinterpret_cast<int32_t*>(l.Elem(i)), want[i]) << i;
  l.RemoveElems(0, 3);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(l.Elem(0)), 1);
}

TEST(CloneTest, ListCloneResetsGrowthAndCapacity) {
  int32_t def = 0;
  ListHdr l(DT_INT, &def, 4);
  // A growth step other than 32 makes the reset in the clone visible.
  l.SetGrowth(1000);
  l.PadToCount(5);
  l.scratch = new NodeScratch(1, 2);
  auto* c = static_cast<ListHdr*>(l.Clone());
  EXPECT_EQ(c->Growth(), 32);
  EXPECT_EQ(c->Capacity(), 5);
  EXPECT_EQ(c->Count(), 5);
  EXPECT_EQ(c->scratch, nullptr);  // a list's clone carries no scratches
  delete c;
}

TEST(CloneTest, TableCloneKeepsEmptySlotsAndScratches) {
  NodeTab t;
  t.EnsureSlot(2);
  t.Slot(1) = new Datum(DT_STR, "abc", 4);
  t.scratch = new NodeScratch(10, 1);
  t.scratch->next = new NodeScratch(20, 2);
  auto* c = static_cast<NodeTab*>(t.Clone());
  ASSERT_EQ(c->Count(), 3);
  EXPECT_EQ(c->Capacity(), 3);
  EXPECT_EQ(c->Slot(0), nullptr);
  EXPECT_EQ(c->Slot(2), nullptr);
  ASSERT_NE(c->Slot(1), nullptr);
  // The child is copied, not shared, so the two tables can change their data apart.
  EXPECT_NE(c->Slot(1), t.Slot(1));
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<Datum*>(c->Slot(1))->Data()), "abc");
  ASSERT_NE(c->scratch, nullptr);
  EXPECT_EQ(c->scratch->id, 10);
  ASSERT_NE(c->scratch->next, nullptr);
  EXPECT_EQ(c->scratch->next->id, 20);
  EXPECT_EQ(c->scratch->next->value, 2);
  delete c;
}

// Values either side of what a datum holds without a block of its own:
// copies keep their bytes apart from the original, and a datum takes over a
// block in place of either kind of storage.
TEST(DatumTest, CopiesAndAdoptsEverySize) {
  for (const int size : {0, 1, 8, 9, 24}) {
    SCOPED_TRACE(size);
    uint8_t bytes[24];
    for (int i = 0; i < 24; i++) bytes[i] = static_cast<uint8_t>(i + 1);
    Datum d(DT_NUL, bytes, size);
    const std::unique_ptr<Datum> c(static_cast<Datum*>(d.Clone()));
    ASSERT_EQ(c->Elem_Len(), size);
    if (size > 0) {
      EXPECT_NE(c->Data(), d.Data());
      EXPECT_EQ(std::memcmp(c->Data(), bytes, static_cast<size_t>(size)), 0);
      // Writing to the original after cloning would show in the copy if they shared bytes;
      // bytes[0] was 1.
      d.Data()[0] = 99;
      EXPECT_EQ(c->Data()[0], 1);
    }
    // Adopt keeps this very block instead of copying it, so the test doesn't free it afterwards.
    auto* taken = static_cast<uint8_t*>(std::malloc(5));
    std::memcpy(taken, "wxyz", 5);
    c->Adopt(taken, 5);
    EXPECT_EQ(c->Data(), taken);
    EXPECT_EQ(c->Elem_Len(), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(c->Data()), "wxyz");
  }
}

TEST(MemSizeTest, CountsAsSpecified) {
  NodeTab empty;
  EXPECT_EQ(empty.MemSize(), 48);
  NodeTab three;
  for (int i = 0; i < 3; i++) {
    three.EnsureSlot(i);
    three.Slot(i) = new Datum(DT_INT, &i, 4);
  }
  // Slots are counted by use, 3 * 8 = 24 bytes, although the first EnsureSlot already made room
  // for nine. Each four-byte datum adds 44.
  EXPECT_EQ(three.MemSize(), 48 + 24 + 3 * 44);
  GenKey def{};
  ListHdr keys(DT_GENKEY, &def, sizeof def);
  keys.PadToCount(10);
  // The ten elements and the stored default make eleven records of 32 bytes, on top of a fixed 80.
  EXPECT_EQ(keys.MemSize(), 11 * 32 + 80);
  Datum s(DT_STR, "abc", 4);
  EXPECT_EQ(s.MemSize(), 44);
  EXPECT_EQ(s.Scratches(), nullptr);
  NodeScratch plain(1, 1);
  EXPECT_EQ(plain.MemSize(), 24);
}

}  // namespace
