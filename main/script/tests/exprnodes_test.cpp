/*
 * Builds small expression trees by hand, evaluates them without parsing a script, and checks the
 * number or text they yield, what they leave in variables and which run-time errors they report.
 * Factory calls make the nodes on the one interpreter the fixture owns, beside a collector of
 * reports. Num and Text hold a tree while it is evaluated and let it go afterwards, whereas
 * variables are fetched from the interpreter by name and carry state from one tree to the next.
 * Reports pile up during a test, so tests clear them before counting the ones a new tree causes.
 */
#include "script/exprnodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"

namespace {

class ExprTest : public ::testing::Test {
protected:
  ExprTest() : interp(nullptr, 1) {}
  TmsRef* N(double v) { return NewDoubleThing(&interp, 1, v); }
  TmsRef* S(const char* t) { return NewStringThing(&interp, t, 1); }
  // The same name gives the same global each time, which is how a test sees what a tree did to a
  // variable.
  TmsRef* V(const char* name) { return interp.GetGlobal(name); }
  // Evaluates a tree and frees it; the number it yields (NaN for nothing).
  double Num(TmsRef* tree) {
    // The tree is held for as long as its result: r is declared later, so it is destroyed first,
    // while the tree still exists.
    TmsHold t(tree);
    TmsHold r(t->Evaluate());
    // NaN can mean that nothing was yielded or that the value is NaN, so tests that need the
    // difference also look at the reports.
    return r.get() ? r->ToDouble() : NAN;
  }
  std::string Text(TmsRef* tree) {
    TmsHold t(tree);
    TmsHold r(t->Evaluate());
    Str s;
    if (r.get()) r->ToStr(s);
    return s.Text();
  }
  // Declared before interp, so it is built earlier and destroyed later, and exists for the
  // interpreter's whole life.
  ScriptReports reports;
  Tamsel interp;
};

// The bitwise rows fix how a double becomes an integer: halves go to the even neighbour, so 2.5 &
// 3 is 2 & 3 = 2, while 3.5 | 0 is 4. Shift counts wrap at 32, so shifting 1 left by 33 gives 2,
// and a right shift keeps the sign. INT_MIN % -1, which overflows in C++, must give 0. Dividing by
// zero gives infinity with / but NaN with %.
TEST_F(ExprTest, Arithmetic) {
  struct Case {
    double a;
    int code;
    double b;
    double result;
  } cases[] = {
      {7, '%', 3, 1},           {-7, '%', 3, -1},          {2.5, '&', 3, 2},
      {3.5, '|', 0, 4},         {6, '^', 3, 5},            {1, kOpShiftLeft, 33, 2},
      {-8, kOpShiftRight, 1, -4}, {1, '/', 0, INFINITY},   {2, kOpPower, 0.5, std::sqrt(2.0)},
      {INT_MIN, '%', -1, 0},    {5, '%', 0, NAN},          {0.1, '+', 0.2, 0.1 + 0.2},
      {3, '-', 5, -2},          {3e9, '&', 1, 0},  // out of range: the smallest integer
  };
  for (const Case& c : cases) {
    double r = Num(NewBinryOpThing(&interp, N(c.a), c.code, "op", N(c.b), 1));
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    if (std::isnan(c.result))
      EXPECT_TRUE(std::isnan(r)) << c.a << " " << c.code << " " << c.b;
    else
      EXPECT_EQ(r, c.result) << c.a << " " << c.code << " " << c.b;
  }
  // With + a numeric string counts as its number: the result is the sum 13, not the joined text
  // 121.
  EXPECT_EQ(Num(NewBinryOpThing(&interp, S("12"), '+', "+", N(1), 1)), 13);
  EXPECT_TRUE(reports.boxes.empty());
}

// A value of a type of its own, as points and vectors are.
class TypedProbe : public ProbeThing {
public:
  // Keeps the pointer and not a copy of the text, so type must outlive the probe; string literals
  // do.
  TypedProbe(Tamsel* interp, int kind, const char* type) : ProbeThing(interp, 5, kind), type(type) {}
  const char* TypeName() override { return type; }
  const char* type;
};

// Values of different types can be tested with == and !=, which answer 0 and 1 without a report,
// but ordering them yields nothing and reports. Two lists under == do both: they report and still
// yield 0.
TEST_F(ExprTest, Comparisons) {
  struct Case {
    TmsRef* a;
    int code;
    TmsRef* b;
    double result;  // NaN: yields nothing
    const char* error;
  } cases[] = {
      {S("abc"), '<', S("abd"), 1, nullptr},
      {S("b"), '>', S("abc"), 1, nullptr},
      {S("10"), '<', N(9), 1, nullptr},  // "10" against "9", as text
      {N(10), '<', N(9), 0, nullptr},
      {N(1), kOpEqual, NewBooleanThing(&interp, 1, 1), 1, nullptr},
      {N(NAN), kOpEqual, N(NAN), 0, nullptr},
      {N(NAN), kOpNotEqual, N(1), 1, nullptr},
      {N(2), kOpGreaterEqual, N(2), 1, nullptr},
      {new TypedProbe(&interp, kTmsVector, "Vector"), kOpEqual, new TypedProbe(&interp, kTmsPoint, "Point"), 0,
       nullptr},
      {new TypedProbe(&interp, kTmsVector, "Vector"), kOpNotEqual, new TypedProbe(&interp, kTmsPoint, "Point"), 1,
       nullptr},
      {new TypedProbe(&interp, kTmsVector, "Vector"), '<', new TypedProbe(&interp, kTmsPoint, "Point"), NAN,
       "Mismatched comparison operands"},
      {NewListThing(&interp, 6), kOpEqual, NewListThing(&interp, 6), 0, "bad comparison"},
  };
  for (const Case& c : cases) {
    // Without this the count of one report below would include those of earlier rows.
    reports.boxes.clear();
    double r = Num(NewCompareOpThing(&interp, c.a, c.code, "cmp", c.b, 4));
    SCOPED_TRACE(c.code);
    if (std::isnan(c.result))
      EXPECT_TRUE(std::isnan(r));
    else
      EXPECT_EQ(r, c.result);
    if (c.error) {
      ASSERT_EQ(reports.boxes.size(), 1u);
      EXPECT_NE(reports.boxes[0].find(c.error), std::string::npos) << reports.boxes[0];
    } else {
      EXPECT_TRUE(reports.boxes.empty());
    }
  }
}

// The right side is ++n on a counter reset to 0, so n tells if it ran. A left side of 2 settles
// '|' at once and n stays 0. NaN counts as true, so '&' has to go on: n becomes 1, which is true
// as well, and the result is 1. The result is a truth value, not an operand: 2 on the left gives
// 1.
TEST_F(ExprTest, ConditionsEvaluateTheirRightSideOnlyWhenNeeded) {
  struct Case {
    int code;
    double left;
    double result;
    double counter;  // after the right side "++n" ran or not
  } cases[] = {{'|', 2, 1, 0}, {'|', 0, 1, 1}, {'&', 0, 0, 0}, {'&', NAN, 1, 1}};
  for (const Case& c : cases) {
    TmsRef* n = V("n");
    n->Assign(N(0));
    double r = Num(NewCondOpThing(&interp, N(c.left), c.code, NewIncrOpThing(&interp, 0, "+.", n, 1), 1));
    EXPECT_EQ(r, c.result) << c.code << c.left;
    EXPECT_EQ(n->ToDouble(), c.counter) << c.code << c.left;
  }
}

TEST_F(ExprTest, AssignmentsStoreAndYieldTheValue) {
  TmsRef* x = V("x");
  x->Assign(S("4"));
  // The string "4" is read as a number for the sum, and the stored 5 turns the variable from a
  // string into a number.
  EXPECT_EQ(Num(NewAssgnOpThing(&interp, x, '+', N(1), 1)), 5);
  EXPECT_EQ(x->Kind(), kTmsNumber);
  // The code ':' is plain assignment: the value goes in unchanged and the variable takes its kind.
  EXPECT_EQ(Text(NewAssgnOpThing(&interp, x, ':', S("hi"), 1)), "hi");
  EXPECT_EQ(x->Kind(), kTmsString);
  // The increments yield the new or the old value.
  const double yields[] = {6, 4, 5, 5};
  // From 5, modes 0 and 1 yield the changed value, 6 and 4, and modes 2 and 3 the value from
  // before, 5. Even modes add one and odd modes subtract one.
  for (int mode = 0; mode < 4; ++mode) {
    x->Assign(N(5));
    EXPECT_EQ(Num(NewIncrOpThing(&interp, mode, "inc", x, 1)), yields[mode]) << mode;
    EXPECT_EQ(x->ToDouble(), mode % 2 == 0 ? 6 : 4);
  }
  reports.boxes.clear();
  // A constant can't be assigned to, yet after the report the expression still yields its right
  // side, 2.
  EXPECT_EQ(Num(NewAssgnOpThing(&interp, N(1), ':', N(2), 7)), 2);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Run-time error, ::7, Can't assign to this object");
}

TEST_F(ExprTest, SubscriptsReadAndWriteLists) {
  TmsRef* x = V("list");
  // Assigning to element 1 of an empty variable makes it a list.
  TmsHold place(NewSubscriptThing(&interp, x, N(1), 3));
  TmsHold one(N(10));
  // Assign answers 1 when the value was stored.
  EXPECT_EQ(place->Assign(one.get()), 1);
  EXPECT_EQ(x->Kind(), kTmsList);
  EXPECT_EQ(Num(NewSubscriptThing(&interp, x, N(1), 3)), 10);
  TmsHold keyed(NewSubscriptThing(&interp, x, S("k"), 3));
  TmsHold two(N(20));
  EXPECT_EQ(keyed->Assign(two.get()), 1);
  EXPECT_EQ(Num(NewSubscriptThing(&interp, x, S("k"), 3)), 20);
  // The keyed element counts along with the one at position 1.
  EXPECT_EQ(Num(NewListCountThing(&interp, x, 3)), 2);
  EXPECT_TRUE(reports.boxes.empty());

  // count + 2 and 0 are out of bounds; a list index is not an index.
  struct Case {
    TmsRef* index;
    const char* error;
  } cases[] = {
      {NewBinryOpThing(&interp, NewListCountThing(&interp, x, 3), '+', "+", N(2), 3), "Object list index out of bounds"},
      {N(0), "Object list index out of bounds"},
      {NewListThing(&interp, 3), "improper index type"},
  };
  for (const Case& c : cases) {
    reports.boxes.clear();
    // The count inside the first index is read during this evaluation, when the list has 2
    // elements, so that index is 4.
    EXPECT_TRUE(std::isnan(Num(NewSubscriptThing(&interp, x, c.index, 3))));
    ASSERT_EQ(reports.boxes.size(), 1u);
    EXPECT_NE(reports.boxes[0].find(c.error), std::string::npos) << reports.boxes[0];
  }
  reports.boxes.clear();
  // Reading through a variable never assigned is an error, whereas the assignment at the start of
  // this test made a list of one.
  TmsRef* empty = V("empty");
  EXPECT_TRUE(std::isnan(Num(NewSubscriptThing(&interp, empty, N(1), 8))));
  EXPECT_EQ(reports.boxes.back(), "Run-time error, ::8, can't subscript null object");
}

TEST_F(ExprTest, ElementReadOfATemporaryListOutlivesTheList) {
  // The counter is static and keeps its value from one test to the next, so it starts over here.
  ProbeThing::destroyed = 0;
  ListThing* literal = NewListThing(&interp, 1);
  // Marked as a literal, the node evaluates to a fresh list that shares its elements instead of
  // handing out itself.
  literal->literal = 1;
  literal->AddKeyed(nullptr, new ProbeThing(&interp, 1, kTmsString));
  TmsHold tree(NewSubscriptThing(&interp, literal, N(1), 1));
  TmsRef* r = tree->Evaluate();  // from a fresh list that is gone now
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefCount(), 1);   // still held by the literal's element
  // This pair brings the count from 1 to 2 and back, so the probe must survive it.
  r->AddRef()->Release();
  EXPECT_EQ(ProbeThing::destroyed, 0);
}

// A string doubled again and again reaches the limit of one text in a few
// passes: the join past it is a run-time error, and nothing is made.
TEST_F(ExprTest, AJoinPastTheTextLimitIsAnError) {
  const size_t saved = TmsMaxTextBytes;
  TmsMaxTextBytes = 1 << 12;
  TmsRef* s = V("s");
  s->Assign(S("ab"));
  int passes = 0;
  // The text starts at 2 bytes and doubles with each pass, so 11 passes reach 2 << 11 = 4096,
  // exactly the limit, and the twelfth join, of 8192, yields nothing. The bound of 40 ends the
  // loop should the limit ever fail to hold.
  for (; passes < 40; ++passes) {
    TmsHold joined(NewConcatThing(&interp, NewEvalThing(&interp, s, 1), NewEvalThing(&interp, s, 1), 5));
    TmsHold value(joined->Evaluate());
    if (!value.get()) break;
    s->Assign(value.get());
  }
  // Put back before any check, because a failing ASSERT returns at once and would leave the small
  // limit to later tests.
  TmsMaxTextBytes = saved;
  EXPECT_EQ(passes, 11);  // 2 << 11 bytes is the last within 4096
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Run-time error, ::5, String too long: it would pass the memory allowed for one text");
  // The failed join was never assigned, so the variable still holds its last full text.
  EXPECT_EQ(Text(s).size(), 4096u);
}

TEST_F(ExprTest, OtherNodes) {
  TmsRef* name = V("who");
  name->Assign(S("target"));
  V("target")->Assign(N(42));
  // The node reads who, gets "target" and yields the value of the global with that name.
  EXPECT_EQ(Num(NewIndirNameThing(&interp, name, 1)), 42);
  EXPECT_EQ(Text(NewConcatThing(&interp, S("a"), N(1.0 / 3), 1)), "a0.3333333333");
  // A null right side adds nothing to the text, and a boolean joins as a word, not as 1.
  EXPECT_EQ(Text(NewConcatThing(&interp, NewBooleanThing(&interp, 1, 1), nullptr, 1)), "true");
  EXPECT_EQ(Num(NewQuesComThing(&interp, N(0), N(1), N(2), 1)), 2);
  // NaN is true here too, so the first branch is taken, and its negation below is 0.
  EXPECT_EQ(Num(NewQuesComThing(&interp, N(NAN), N(1), N(2), 1)), 1);
  EXPECT_EQ(Num(NewUnryOpThing(&interp, '!', N(NAN), 1)), 0);
  // 2.5 becomes the integer 2, and ~2 is -3.
  EXPECT_EQ(Num(NewUnryOpThing(&interp, '~', N(2.5), 1)), -3);
  EXPECT_EQ(Num(NewUnryOpThing(&interp, '-', S("3"), 1)), -3);
  EXPECT_EQ(Num(NewEvalThing(&interp, name, 1)), 0);  // "target" as a number
  EXPECT_TRUE(reports.boxes.empty());
  EXPECT_TRUE(std::isnan(Num(NewOperatorDeleteThing(&interp, N(1), 9))));
  EXPECT_EQ(reports.boxes.back(), "Run-time error, ::9, Can't delete this type of object");
  EXPECT_TRUE(std::isnan(Num(NewBinryOpThing(&interp, N(1), '+', "+", nullptr, 9))));
  EXPECT_EQ(reports.boxes.back(), "Run-time error, ::9, Bad BinryOp argument");
}

// A code other than '-' is reported, but the node negates all the same, so each row expects a
// negated value of the same type.
TEST_F(ExprTest, VectorsAndPointsOnlyNegateAndPrintInBraces) {
  const double xyz[3] = {1, -2, 3.5}, uv[2] = {0.25, -4};
  struct Case {
    bool vector;
    int code;
    const char* message;  // null: no report
  } cases[] = {
      {true, '-', nullptr},
      {false, '-', nullptr},
      {true, '!', "Negate is the only unary operation on a vector"},
      {false, '~', "Negate is the only unary operation on a point"},
      {true, '+', "Negate is the only unary operation on a vector"},
  };
  for (const Case& c : cases) {
    reports.boxes.clear();
    V("v")->Assign(c.vector ? static_cast<TmsRef*>(NewVectorThing(&interp, xyz, 1)) : NewPointThing(&interp, uv, 1));
    TmsHold node(NewUnryOpThing(&interp, c.code, V("v"), 3));
    TmsHold r(node->Evaluate());
    ASSERT_NE(r.get(), nullptr) << c.code;
    EXPECT_STREQ(r->TypeName(), c.vector ? "Vector" : "Point");
    double got[12] = {};
    ASSERT_EQ(r->GetComponents(got), c.vector ? 3 : 2);
    for (int i = 0; i < (c.vector ? 3 : 2); ++i) EXPECT_EQ(got[i], -(c.vector ? xyz : uv)[i]) << c.code;
    if (c.message) {
      ASSERT_EQ(reports.boxes.size(), 1u) << c.code;
      EXPECT_EQ(reports.boxes[0], std::string("Run-time error, ::3, ") + c.message);
    } else {
      EXPECT_TRUE(reports.boxes.empty()) << c.code;
    }
    // The node was given the variable itself, so negating in place would show up here as -1 or
    // -0.25.
    double held[12] = {};
    V("v")->Evaluate()->GetComponents(held);
    EXPECT_EQ(held[0], c.vector ? 1 : 0.25) << "the variable keeps its value";
  }
  // Text forms, in a concatenation and without a buffer.
  V("v")->Assign(NewVectorThing(&interp, xyz, 1));
  V("p")->Assign(NewPointThing(&interp, uv, 1));
  EXPECT_EQ(Text(NewConcatThing(&interp, V("v"), V("p"), 1)), "{1,-2,3.5}{0.25,-4}");
  // Given no buffer, the call allocates the text and the caller has to free it.
  char* text = V("v")->ToCString(nullptr, 0);
  EXPECT_STREQ(text, "{1,-2,3.5}");
  std::free(text);
  reports.boxes.clear();
  EXPECT_EQ(Num(NewCompareOpThing(&interp, V("v"), kOpEqual, "==", V("p"), 1)), 0);
  EXPECT_TRUE(std::isnan(Num(NewCompareOpThing(&interp, V("v"), '<', "<", V("p"), 4))));
  EXPECT_EQ(reports.boxes.back(), "Run-time error, ::4, Mismatched comparison operands");
  // Same type: equal only when every component is.
  const double other[3] = {1, -2, 3.25};
  V("w")->Assign(NewVectorThing(&interp, xyz, 2));
  EXPECT_EQ(Num(NewCompareOpThing(&interp, V("v"), kOpEqual, "==", V("w"), 1)), 1);
  V("w")->Assign(NewVectorThing(&interp, other, 2));
  EXPECT_EQ(Num(NewCompareOpThing(&interp, V("v"), kOpEqual, "==", V("w"), 1)), 0);
  // The two differ just in the last component, 3.5 against 3.25, which makes v the greater.
  EXPECT_EQ(Num(NewCompareOpThing(&interp, V("v"), '>', ">", V("w"), 1)), 1);
  // A null array is allowed when just the number of components is wanted.
  EXPECT_EQ(V("w")->Evaluate()->GetComponents(nullptr), 3);
}

}  // namespace
