/*
 * Exercises the reference-counted script values through their shared TmsRef interface: lifetime,
 * element lists, conversion to numbers and text, cloning, and the answers given when a value's
 * kind lacks what is asked. A new value starts with a count of 0, and AddRef or a TmsHold takes
 * the first reference. Lifetime tests watch the static counter ProbeThing::destroyed, which
 * outlasts a test and so is set to 0 first. Error tests construct a ScriptReports and then read
 * the messages gathered in its boxes.
 */
#include "script/tmsref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"

namespace {

TEST(TmsRefTest, ReleaseDestroysATemporaryButNotAHeldValue) {
  ProbeThing::destroyed = 0;
  TmsRef* temp = new ProbeThing(nullptr, 1);
  temp->AddRef();
  temp->Release();
  EXPECT_EQ(ProbeThing::destroyed, 1);

  // AddRef returns the object, so creation and first reference fit in one expression. The count
  // then runs 1, 2, 1, 0, and only the last step destroys.
  TmsRef* held = (new ProbeThing(nullptr, 1))->AddRef();
  held->AddRef();
  held->Release();
  EXPECT_EQ(ProbeThing::destroyed, 1);
  EXPECT_EQ(held->RefCount(), 1);
  held->Release();
  EXPECT_EQ(ProbeThing::destroyed, 2);
}

TEST(TmsRefTest, SettingAnElementToItselfKeepsItAliveAndItsCount) {
  ProbeThing::destroyed = 0;
  ContainerObThing* var = new ContainerObThing(nullptr, 1);
  var->AddRef();
  TmsRef* value = new ProbeThing(nullptr, 1);
  var->Assign(value);
  // Element 0 of the variable is the value it already holds, with a count of 1. Releasing the old
  // element before referencing the new one would take that count to 0 and destroy the value being
  // stored.
  var->SetElement(0, value);
  EXPECT_EQ(ProbeThing::destroyed, 0);
  EXPECT_EQ(value->RefCount(), 1);
  var->Release();
  EXPECT_EQ(ProbeThing::destroyed, 1);
}

TEST(TmsRefTest, ElementListGrowsByThreeEighthsPlusFour) {
  ProbeThing list(nullptr, 1);
  // A full list grows from n to n + n * 3 / 8 + 4 in whole numbers: 0 gives 4, 4 gives 4 + 1 + 4 =
  // 9, and 9 gives 9 + 3 + 4 = 16.
  const int expected[] = {4, 4, 4, 4, 9, 9, 9, 9, 9, 16};
  for (int i = 0; i < 10; ++i) {
    list.InsertElement(list.ElementCount(), nullptr);
    EXPECT_EQ(list.elements.Capacity(), expected[i]) << "after insertion " << i + 1;
  }
  // Insertion keeps order; removal closes the gap and releases.
  ProbeThing::destroyed = 0;
  TmsRef* a = NewDoubleThing(nullptr, 1, 1);
  list.InsertElement(0, a);
  list.InsertElement(0, NewDoubleThing(nullptr, 1, 2));
  EXPECT_EQ(list.ElementAt(1), a);
  list.RemoveElement(0);
  EXPECT_EQ(list.ElementAt(0), a);
  // Ten nulls plus two insertions less one removal.
  EXPECT_EQ(list.ElementCount(), 11);
}

TEST(TmsRefTest, DumpIndentsChildrenAndShowsNullElements) {
  ProbeThing root(nullptr, 1);
  root.InsertElement(0, NewDoubleThing(nullptr, 1, 2));
  root.InsertElement(1, nullptr);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  root.Dump(f, 1);
  // The stream must be closed before text is read, since open_memstream updates the pointer and
  // size on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(f);
  char expected[256];
  std::snprintf(expected, sizeof expected, "   Probe [%p]\n      Double 2 [%p]\n      (null)\n",
                static_cast<void*>(&root), static_cast<void*>(root.ElementAt(0)));
  EXPECT_EQ(std::string(text), expected);
  std::free(text);
}

TEST(TmsRefTest, ConversionsOfScalars) {
  // Strings convert by their leading number, or to 0 without one. Doubles print with ten
  // significant digits, so 0.1 + 0.2 shows as 0.3. A boolean keeps the integer it was made from: 7
  // prints as "true" but converts to 7.
  struct Case {
    TmsRef* value;
    double number;
    const char* text;
  } cases[] = {
      {NewStringThing(nullptr, "  3.5abc", 1), 3.5, "  3.5abc"},
      {NewStringThing(nullptr, "12abc", 1), 12, "12abc"},
      {NewStringThing(nullptr, "abc", 1), 0, "abc"},
      {NewStringThing(nullptr, nullptr, 1), 0, ""},
      {NewDoubleThing(nullptr, 1, 1.0 / 3), 1.0 / 3, "0.3333333333"},
      {NewDoubleThing(nullptr, 1, 123456789012.0), 123456789012.0, "1.23456789e+11"},
      {NewDoubleThing(nullptr, 1, 0.1 + 0.2), 0.1 + 0.2, "0.3"},
      {NewDoubleThing(nullptr, 1, 1e20), 1e20, "1e+20"},
      {NewBooleanThing(nullptr, 7, 1), 7, "true"},
      {NewBooleanThing(nullptr, 0, 1), 0, "false"},
  };
  ScriptReports reports;
  for (const Case& c : cases) {
    // Declared before var and so destroyed after it, which keeps the value alive past the
    // variable's own reference.
    TmsHold hold(c.value);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value->ToDouble(), c.number);
    Str s;
    c.value->ToStr(s);
    EXPECT_STREQ(s.Text(), c.text);
    char buf[64];
    EXPECT_STREQ(c.value->ToCString(buf, sizeof buf), c.text);
    // Given no buffer, ToCString allocates the text and the caller frees it.
    char* own = c.value->ToCString(nullptr, 0);
    EXPECT_STREQ(own, c.text);
    std::free(own);
    // A variable converts its value by kind: a boolean in it prints as a
    // number.
    ContainerObThing var(nullptr, 1);
    var.Assign(c.value);
    EXPECT_EQ(var.ToDouble(), c.number);
    char number[64];
    std::snprintf(number, sizeof number, "%.10lg", c.number);
    bool boolean = std::string(c.value->TypeName()) == "Boolean";
    EXPECT_STREQ(var.ToCString(buf, sizeof buf), boolean ? number : c.text);
  }
  EXPECT_TRUE(reports.boxes.empty());
}

TEST(TmsRefTest, TextIsCutToTheBuffer) {
  TmsHold s(NewStringThing(nullptr, "abcdef", 1));
  TmsHold n(NewDoubleThing(nullptr, 1, 1.0 / 3));
  char buf[4] = "xyz";
  // The size counts the terminating zero, so 4 bytes leave room for three characters.
  EXPECT_STREQ(s->ToCString(buf, 4), "abc");
  EXPECT_STREQ(n->ToCString(buf, 4), "0.3");
}

TEST(TmsRefTest, ValuesDescribeAndCloneThemselves) {
  // The lengths lie on both sides of the limit for quoting a string in full: 31 characters are
  // shown, 40 are replaced by their count.
  std::string forty(40, 'x'), thirtyOne(31, 'y');
  struct Case {
    TmsRef* value;
    std::string description;
  } cases[] = {
      {NewStringThing(nullptr, forty.c_str(), 1), "String(40 char)"},
      {NewStringThing(nullptr, thirtyOne.c_str(), 1), "String(" + thirtyOne + ")"},
      {NewDoubleThing(nullptr, 1, 2.5), "Double 2.5"},
      {NewBooleanThing(nullptr, 7, 1), "Boolean true"},
      {NewIdentThing(nullptr, "frame", 1), "Ident frame"},
      {NewKeywordThing(nullptr, 300, 1), "Keyword 300"},
  };
  for (const Case& c : cases) {
    TmsHold hold(c.value);
    char buf[256];
    c.value->Describe(buf);
    EXPECT_EQ(std::string(buf), c.description);
    TmsHold copy(c.value->Clone());
    EXPECT_NE(copy.get(), c.value);
    copy->Describe(buf);
    EXPECT_EQ(std::string(buf), c.description);
    EXPECT_EQ(copy->TokenCode(), c.value->TokenCode());
  }
  TmsHold b(NewBooleanThing(nullptr, 7, 1));
  TmsHold clone(b->Clone());
  EXPECT_EQ(clone->ToDouble(), 7);
}

TEST(TmsRefTest, WrongKindsReportOnceAndFallBack) {
  ScriptReports reports;
  Tamsel interp(nullptr, 1);
  TmsHold list(new ProbeThing(&interp, 9));
  interp.tokenLine = 4;
  ContainerObThing* var = static_cast<ContainerObThing*>(interp.GetGlobal("x"));
  var->Assign(list.get());
  EXPECT_EQ(var->ToDouble(), 0);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Run-time error, ::4, can not convert to double");
  char buf[8];
  EXPECT_STREQ(var->ToCString(buf, sizeof buf), "");
  EXPECT_EQ(reports.boxes.back(), "Run-time error, ::4, can not convert to string");
  EXPECT_EQ(interp.errorCount, 2);
}

TEST(TmsRefTest, DefaultsReportTheirErrors) {
  ScriptReports reports;
  Tamsel interp(nullptr, 1);
  TmsHold n(NewDoubleThing(&interp, 3, 1));
  Tab<TmsRef*> args;
  // Call reports the line passed to it, 17. GetAttr is passed 5 but reports 3, the line the value
  // was made with, as do the other defaults here.
  EXPECT_EQ(n->Call("f", args, 17), nullptr);
  EXPECT_EQ(n->Compare(n.get()), 999);
  EXPECT_EQ(n->GetAttr("x", 5), nullptr);
  EXPECT_EQ(n->ObjectCount(), 0);
  EXPECT_EQ(n->KeyedSet(n.get(), n.get(), nullptr), 0);
  EXPECT_EQ(n->OperatorNew(), nullptr);
  const char* expected[] = {
      "Run-time error, ::17, Call, but not a function, or no member functions",
      "Run-time error, ::3, bad comparison",
      "Run-time error, ::3, Not an object with attributes, or unknown attribute",
      "Run-time error, ::3, Not an object list",
      "Run-time error, ::3, Can't change set-associative list element",
      "Run-time error, ::3, Operator new not supported for this object",
  };
  ASSERT_EQ(reports.boxes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(reports.boxes[i], expected[i]);
}

TEST(TmsRefTest, EmptyVariableYieldsNothingSilently) {
  ScriptReports reports;
  Tamsel interp(nullptr, 1);
  TmsRef* var = interp.GetGlobal("nothing");
  Tab<TmsRef*> args;
  EXPECT_EQ(var->Evaluate(), nullptr);
  EXPECT_EQ(var->Kind(), kTmsNone);
  EXPECT_EQ(var->ToDouble(), 0);
  // Filled beforehand, so that the check shows ToStr clearing the old text rather than leaving it.
  Str s("old");
  var->ToStr(s);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(var->Call("f", args, 1), nullptr);
  EXPECT_EQ(var->GetAttr("a", 1), nullptr);
  EXPECT_EQ(var->ObjectCount(), 0);
  EXPECT_TRUE(reports.boxes.empty());
  EXPECT_EQ(interp.errorCount, 0);
}

TEST(TmsRefTest, AMillionDeepNestingIsReleasedWithoutRecursion) {
  ProbeThing::destroyed = 0;
  TmsRef* outer = new ProbeThing(nullptr, 1);
  outer->AddRef();
  for (int i = 0; i < 1000000; ++i) {
    TmsRef* wrap = new ProbeThing(nullptr, 1);
    // The wrapper must take its reference before the loop gives up its own. In the other order the
    // count of outer would reach 0 and the chain built so far would be destroyed.
    wrap->InsertElement(0, outer);
    outer->Release();
    outer = wrap->AddRef();
  }
  // Drops the sole reference to the outermost of 1 + 1,000,000 nested values, so the whole chain
  // goes at once. A release that called itself for each level would need a million stack frames.
  outer->Release();
  EXPECT_EQ(ProbeThing::destroyed, 1000001);
}

}  // namespace
