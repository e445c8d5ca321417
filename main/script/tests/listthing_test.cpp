/*
 * Drives a script list through interpreter variables and direct member calls, checking which
 * changes copy the list and which alter it for every holder. The tests build the same
 * three-element list, store it in a global or a hold, act on it, then read elements back through
 * the fixture's helpers. Run-time errors land in a shared report collector, so a test that expects
 * silence checks that it is empty and a looping test clears it first. The last test covers the
 * rounding from double to int by itself.
 */
#include "script/listthing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"

namespace {

class ListThingTest : public ::testing::Test {
protected:
  // The collector is declared ahead of the interpreter, so it exists before the interpreter starts
  // and outlives it.
  ListThingTest() : interp(nullptr, 1) {}
  TmsRef* Var(const char* name) { return interp.GetGlobal(name); }
  // [a: 1, 2, c: 3]
  ListThing* MakeList() {
    ListThing* l = NewListThing(&interp, 2);
    l->AddKeyed("a", NewDoubleThing(&interp, 2, 1));
    l->AddKeyed(nullptr, NewDoubleThing(&interp, 2, 2));
    l->AddKeyed("c", NewDoubleThing(&interp, 2, 3));
    return l;
  }
  // A missing element reads as -1, a value none of these lists hold.
  static double At(TmsRef* list, int i) {
    TmsRef* e = list->Evaluate()->ObjectAt(i, 1);
    return e ? e->ToDouble() : -1;
  }
  TmsRef* Call(TmsRef* on, const char* name, TmsRef* arg) {
    Tab<TmsRef*> args;
    if (arg) args.Add(arg);
    TmsRef* r = on->Call(name, args, 40);
    // Taking and dropping one reference frees a new argument that nobody kept; if the callee
    // stored it, its own reference keeps it alive.
    if (arg) arg->AddRef()->Release();
    return r;
  }
  ScriptReports reports;
  Tamsel interp;
};

TEST_F(ListThingTest, SubscriptChangesCopyAndRemoveChangesInPlace) {
  TmsRef* x = Var("x");
  TmsRef* y = Var("y");
  x->Assign(MakeList());
  y->Assign(x->Evaluate());
  TmsHold five(NewDoubleThing(&interp, 3, 5));
  // Both variables share one list here, so the subscript write must give x a list of its own: x
  // reads 5 while y still reads 1.
  EXPECT_EQ(x->SetObjectAt(1, five.get(), x), 1);
  EXPECT_EQ(At(x, 1), 5);
  EXPECT_EQ(At(y, 1), 1);
  ASSERT_NE(x->Evaluate(), y->Evaluate());

  y->Assign(x->Evaluate());
  // Removal works on the shared list itself, so y loses the element too and its first element
  // becomes 2.
  EXPECT_EQ(Call(x, "remove", NewDoubleThing(&interp, 3, 1)), nullptr);
  EXPECT_EQ(y->ObjectCount(), 2);
  EXPECT_EQ(At(y, 1), 2);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(ListThingTest, WritesByPosition) {
  // With three elements, position 4 appends, while 5 would leave a gap and is refused like 0 and
  // -1.
  struct Case {
    int index;
    int ok;
    int count;
  } cases[] = {{1, 1, 3}, {3, 1, 3}, {4, 1, 4}, {5, 0, 3}, {0, 0, 3}, {-1, 0, 3}};
  for (const Case& c : cases) {
    TmsRef* x = Var("w");
    x->Assign(MakeList());
    TmsRef* before = x->Evaluate();
    reports.boxes.clear();
    TmsHold v(NewDoubleThing(&interp, 3, 9));
    EXPECT_EQ(x->SetObjectAt(c.index, v.get(), x), c.ok) << c.index;
    EXPECT_EQ(x->ObjectCount(), c.count);
    if (c.ok) {
      EXPECT_EQ(At(x, c.index), 9);
    } else {
      EXPECT_EQ(x->Evaluate(), before);
      ASSERT_EQ(reports.boxes.size(), 1u);
      EXPECT_EQ(reports.boxes[0], "Run-time error, ::2, Object list index out of bounds");
    }
  }
}

TEST_F(ListThingTest, KeyedReadsAndWrites) {
  TmsRef* x = Var("k");
  ListThing* l = MakeList();
  l->AddKeyed("a", NewDoubleThing(&interp, 2, 4));  // a second "a"
  x->Assign(l);
  TmsHold a(NewStringThing(&interp, "a", 3));
  TmsHold z(NewStringThing(&interp, "z", 3));
  TmsHold v(NewDoubleThing(&interp, 3, 7));
  // Of two equal keys the first is found, and the write below changes only that one, so element 4
  // keeps its 4.
  EXPECT_EQ(x->KeyedGet(a.get(), 3)->ToDouble(), 1);
  EXPECT_EQ(x->KeyedGet(z.get(), 3), nullptr);
  EXPECT_EQ(x->KeyedSet(a.get(), v.get(), x), 1);
  EXPECT_EQ(At(x, 1), 7);
  EXPECT_EQ(At(x, 4), 4);
  EXPECT_EQ(x->KeyedSet(z.get(), v.get(), x), 1);
  EXPECT_EQ(x->ObjectCount(), 5);
  EXPECT_EQ(x->KeyedGet(z.get(), 3)->ToDouble(), 7);
  EXPECT_EQ(x->KeyedSet(nullptr, v.get(), x), 0);
  EXPECT_TRUE(reports.boxes.empty());

  TmsHold keys(x->GetAttr("keys", 3));
  // The list is now a, an unkeyed 2, c, a, z: unkeyed elements are left out of the keys and a
  // repeated key is listed each time, which gives 4.
  ASSERT_EQ(keys->ObjectCount(), 4);
  Str s;
  keys->ObjectAt(4, 3)->ToStr(s);
  EXPECT_STREQ(s.Text(), "z");
  TmsHold keyed(x->GetAttr("isKeyed", 3));
  EXPECT_EQ(keyed->ToDouble(), 4);
  TmsHold plain(NewListThing(&interp, 1));
  TmsHold none(plain->GetAttr("keys", 3));
  EXPECT_EQ(none->ObjectCount(), 0);
  EXPECT_EQ(plain->GetAttr("other", 3), nullptr);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(ListThingTest, MemberFunctions) {
  struct Case {
    const char* name;
    TmsRef* arg;
    double result;  // -1: nothing
    const char* error;
  } cases[] = {
      {"index", NewStringThing(&interp, "c", 1), 3, nullptr},
      {"index", NewStringThing(&interp, "q", 1), 0, nullptr},
      {"index", NewDoubleThing(&interp, 1, 1), -1, "Call, but not a function, or no member functions"},
      {"contains", NewStringThing(&interp, "a", 1), 1, nullptr},
      {"contains", NewStringThing(&interp, "b", 1), 0, nullptr},
      {"key", NewDoubleThing(&interp, 1, 2.5), -1, nullptr},  // element 2 has no key
      {"remove", NewStringThing(&interp, "q", 1), -1, "Attempt to delete non-existent element"},
      {"remove", NewDoubleThing(&interp, 1, 4), -1, "Attempt to delete non-existent element"},
      {"remove", NewListThing(&interp, 1), -1, "Can only delete by index or key string"},
      {"nothing", NewStringThing(&interp, "a", 1), -1, "Call, but not a function, or no member functions"},
  };
  for (const Case& c : cases) {
    reports.boxes.clear();
    TmsHold l(MakeList());
    TmsHold r(Call(l.get(), c.name, c.arg));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.get() ? r->ToDouble() : -1, c.result);
    if (c.error) {
      ASSERT_EQ(reports.boxes.size(), 1u);
      EXPECT_EQ(reports.boxes[0], std::string("Run-time error, ::40, ") + c.error);
    } else {
      EXPECT_TRUE(reports.boxes.empty());
    }
    // None of the calls above, refused or answered, changes the list.
    EXPECT_EQ(l->ObjectCount(), 3);
  }
  TmsHold l(MakeList());
  // Positions are rounded: 3.4 means element 3, and the 2.5 above goes to the even 2, which has no
  // key.
  TmsHold k(Call(l.get(), "key", NewDoubleThing(&interp, 1, 3.4)));
  Str s;
  k->ToStr(s);
  EXPECT_STREQ(s.Text(), "c");
  EXPECT_EQ(Call(l.get(), "remove", NewStringThing(&interp, "a", 1)), nullptr);
  EXPECT_EQ(l->ObjectCount(), 2);
  // FindKey counts from 0, unlike the script's positions: with "a" gone, "c" is second and gives
  // 1.
  EXPECT_EQ(static_cast<ListThing*>(l.get())->FindKey("c"), 1);
}

TEST_F(ListThingTest, ALiteralIsNewOnEveryEvaluationOtherListsAreThemselves) {
  TmsHold literal(MakeList());
  static_cast<ListThing*>(literal.get())->literal = 1;
  TmsHold first(literal->Evaluate());
  TmsHold second(literal->Evaluate());
  EXPECT_NE(first.get(), literal.get());
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(At(second.get(), 3), 3);
  EXPECT_EQ(static_cast<ListThing*>(second.get())->FindKey("c"), 2);
  // The copy a literal hands out is an ordinary list, so evaluating it again returns the same
  // object.
  EXPECT_EQ(first->Evaluate(), first.get());
}

TEST_F(ListThingTest, AMillionDeepListCopiesAndReleasesOnASmallStack) {
  TmsRef* x = Var("deep");
  for (int i = 0; i < 1000000; ++i) {
    ListThing* wrap = NewListThing(&interp, 1);
    // The new wrapper takes hold of the old list before the variable lets go of it on the next
    // line.
    wrap->AddKeyed(nullptr, x->Evaluate());
    x->Assign(wrap);
  }
  // Copying or freeing with one nested call per level would run out of stack at this depth.
  TmsHold copy(x->Evaluate()->Clone());
  int depth = 0;
  for (TmsRef* at = copy.get(); at && at->ElementCount() > 0; at = at->ElementAt(0)) ++depth;
  EXPECT_EQ(depth, 1000000);
  x->Assign(nullptr);
}

TEST(TmsToIntTest, NearestHalvesToEvenElseTheSmallestInt) {
  struct Case {
    double in;
    int out;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {-0.6, -1},
               {2147483647.0, INT_MAX}, {2147483648.0, INT_MIN}, {-2147483649.0, INT_MIN}, {NAN, INT_MIN}};
  // Values outside the int range, on either side, and NaN all give INT_MIN; 2147483647 is the
  // largest that converts.
  for (const Case& c : cases) EXPECT_EQ(TmsToInt(c.in), c.out) << c.in;
}

}  // namespace
