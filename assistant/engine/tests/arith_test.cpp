// The arithmetic procedures: values against NumPy, the error texts, the
// 32-bit conversions, ranges, random draws and colours.
#include "assistant/engine/arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/procs/tests/procfixture.h"
#include "assistant/procs/tests/pyoracle.h"

namespace {

constexpr int kLastPos = 0;

// How a procedure reads its operands: the positions (from 1, 0 the last)
// of its elements in a body of the given length; the rest are words.
struct Layout {
  const char* op;  // the oracle's name
  RCLProc proc;
  int length;
  std::vector<int> positions;
  bool exact;  // bit-exact, else within a few units in the last place
};

// The fourth column counts from 1, and the slots it leaves out get a filler word. The power, the
// sines, the arcsine and the logarithm are marked inexact because their last bits depend on the
// math library.
const Layout kLayouts[] = {
    {"add", EXadd, 3, {1, 3}, true},
    {"sub", EXsub, 3, {1, 3}, true},
    {"mul", EXmul, 3, {1, 3}, true},
    {"div", EXdiv, 3, {1, kLastPos}, true},
    {"mod", EXmod, 3, {1, 3}, true},
    {"pow", EXpow, 3, {1, kLastPos}, false},
    {"sqrt", EXsqrt, 2, {kLastPos}, true},
    {"sin", EXsin, 2, {kLastPos}, false},
    {"sin2", EXsin2, 2, {kLastPos}, false},
    {"asin", EXasin, 2, {kLastPos}, false},
    {"log", EXlog, 2, {kLastPos}, false},
    {"round", EXround, 2, {kLastPos}, true},
    {"floor", EXfloor, 2, {kLastPos}, true},
    {"ceil", EXceil, 2, {kLastPos}, true},
    {"trunc", EXtruncate, 2, {kLastPos}, true},
    {"band", EXband, 3, {1, kLastPos}, true},
    {"bxor", EXbxor, 3, {1, kLastPos}, true},
    {"bnot", EXbnot, 2, {kLastPos}, true},
    {"bleft", EXbleft, 3, {1, kLastPos}, true},
    {"bright", EXbright, 3, {1, kLastPos}, true},
};

// Argument trees pass to Apply, which releases them after the call; the result passes to Value or
// Error, which release it in turn. A test that looks at the tree itself has to release it.
class Arith : public ProcTest {
 protected:
  // The arguments of a call laid out as the procedure reads them.
  RCLXTree* Args(const Layout& l, const std::vector<double>& values) {
    auto* list = new RCLXTree(kXList);
    for (int k = 1; k <= l.length; ++k) {
      int which = -1;
      // For "div", with positions 1 and last in a length of 3, element 1 gets values[0], element 3
      // gets values[1], and element 2 keeps which at -1 and becomes the word "of".
      for (size_t i = 0; i < l.positions.size(); ++i)
        if (l.positions[i] == k || (l.positions[i] == kLastPos && k == l.length)) which = int(i);
      list->Append(which >= 0 ? N(values[which]) : W("of"));
    }
    return list;
  }
  RCLXTree* Apply(RCLProc proc, RCLXTree* args, RCLRule* rule = nullptr) {
    RCLXTree* v = proc(rule, args, nullptr, &world);
    RCLXTree::Release(args);
    return v;
  }
  // The number of a number leaf; NaN and a failure for anything else.
  static double Value(RCLXTree* v) {
    // NaN equals nothing, so a comparison with a wrong tree's value fails too. The check is an
    // EXPECT because ASSERT needs a function returning void.
    double x = std::nan("");
    EXPECT_TRUE(v && v->Type() == kXTerminal && v->Atom()) << "not a number leaf";
    if (v && v->Atom()) x = v->Atom()->number;
    RCLXTree::Release(v);
    return x;
  }
  static std::string Error(RCLXTree* v) {
    // The text is copied into s before the tree that holds it is released. Null and non-error
    // results give "(no error)", which shows up in the failed comparison.
    std::string s = v && v->Type() == kXError && v->Text() ? v->Text() : "(no error)";
    RCLXTree::Release(v);
    return s;
  }
  double Binary(RCLProc p, double a, double b) { return Value(Apply(p, L({N(a), W("by"), N(b)}))); }
  double Unary(RCLProc p, double x) { return Value(Apply(p, L({W("of"), N(x)}))); }
};

// The questions go to Python in one batch, one line for a case, and the answers are read back in
// the same order. Starting the oracle for each of the 480 cases would be slow.
TEST_F(Arith, ValuesAreNumPys) {
  if (!PythonHas("numpy")) GTEST_SKIP() << "NumPy is not installed";
  const std::vector<double> samples = {
      0,     -0.0, 1,   -1, 2.5,  -2.5,         3.5,           7,
      -7,    3,    0.5, 90, -180, 1e-9,         3e9,           -3e9,
      1e300, 33,   -8,  6,  1e10, 2147483647.5, -2147483648.5, 0.1};
  struct Case {
    const Layout* layout;
    std::vector<double> values;
  };
  std::vector<Case> cases;
  std::string input;
  for (const Layout& l : kLayouts)
    for (size_t i = 0; i < samples.size(); ++i) {
      std::vector<double> v = {samples[i]};
      // 7 has no common factor with the 24 samples, so the second operand also runs through every
      // sample once. At i = 3 the index is 24 % 24 = 0, which pairs -1 with 0 and reaches the zero
      // divisor.
      if (l.positions.size() == 2) v.push_back(samples[(i * 7 + 3) % samples.size()]);
      cases.push_back({&l, v});
      std::ostringstream line;
      // Seventeen significant digits bring a double back unchanged, so the oracle works on the
      // same operands as the procedure.
      line.precision(17);
      line << l.op;
      for (double x : v) line << ' ' << x;
      input += line.str() + "\n";
    }
  std::istringstream answers(RunPythonOracle(QM_ARITH_ORACLE, input));
  for (const Case& c : cases) {
    std::string want;
    ASSERT_TRUE(std::getline(answers, want)) << "the oracle answered too few lines";
    RCLXTree* v = Apply(c.layout->proc, Args(*c.layout, c.values));
    const std::string what = std::string(c.layout->op) + " " + std::to_string(c.values[0]) +
                             (c.values.size() > 1 ? " " + std::to_string(c.values[1]) : "");
    if (want == "ERR") {
      // 99 takes the place of the type when no tree came back, so a null result is reported and
      // not dereferenced.
      EXPECT_EQ(v ? v->Type() : 99u, kXError) << what;
      RCLXTree::Release(v);
      continue;
    }
    const double got = Value(v), expect = std::strtod(want.c_str(), nullptr);
    if (std::isnan(expect)) {
      EXPECT_TRUE(std::isnan(got)) << what;
    } else if (c.layout->exact || std::isinf(expect)) {
      // Infinities are compared here even for inexact procedures: the difference of two equal
      // infinities is NaN, which the tolerance test would reject.
      EXPECT_EQ(got, expect) << what;
    } else {
      // The tolerance is relative above 1 and absolute below it: an expected 90 allows 3.6e-14, an
      // expected 0.5 allows 4e-16.
      EXPECT_NEAR(got, expect, 4e-16 * std::max(1.0, std::fabs(expect))) << what;
    }
  }
}

TEST_F(Arith, ErrorTexts) {
  EXPECT_EQ(Error(Apply(EXdiv, L({N(7), W("by"), N(0)}))), "divide by zero");
  // -0.0 compares equal to 0, so it counts as a zero divisor as well.
  EXPECT_EQ(Error(Apply(EXdiv2, L({N(7), W("by"), N(-0.0)}))), "divide by zero");
  EXPECT_EQ(Error(Apply(EXsqrt, L({W("root"), N(-1)}))), "square root of a negative number");
  EXPECT_EQ(Error(Apply(EXlog, L({W("log"), N(-1)}))), "logarithm of a negative number");
  // With base and value both negative the value's error is the one reported; the negative base
  // shows up in the next check, where the value is 8.
  EXPECT_EQ(Error(Apply(EXlog2, L({W("log"), N(-2), W("of"), N(-8)}))),
            "logarithm of a negative number");
  EXPECT_EQ(Error(Apply(EXlog2, L({W("log"), N(-2), W("of"), N(8)}))),
            "negative base for a logarithm");
  EXPECT_EQ(Error(Apply(EXadd, L({N(1), W("plus")}))), "missing operand");
  EXPECT_EQ(Error(Apply(EXneg, L({}))), "missing operand");
  // -0 passes the tests for negative values.
  EXPECT_EQ(Unary(EXsqrt, -0.0), 0);
}

TEST_F(Arith, TheTellingValues) {
  EXPECT_EQ(Binary(EXdiv, 7, -2), -3.5);
  // The remainder takes the sign of the dividend: -7 / 3 truncates to -2, and -7 + 6 is -1. A zero
  // divisor gives the dividend back and no error.
  EXPECT_EQ(Value(Apply(EXmod, L({N(-7), W("mod"), N(3)}))), -1);
  EXPECT_EQ(Value(Apply(EXmod, L({N(7), W("mod"), N(0)}))), 7);
  // Past 32 bits the quotient still truncates as it should.
  EXPECT_EQ(Value(Apply(EXmod, L({N(1e10 + 1), W("mod"), N(2)}))), 1);
  // The tie goes to -2, where std::round would give -3. Rounding also ends in 32 bits: 3e9 and NaN
  // both give the smallest int, while floor below keeps 3e9.
  EXPECT_EQ(Unary(EXround, -2.5), -2);
  EXPECT_EQ(Unary(EXround, 3e9), -2147483648.0);
  EXPECT_EQ(Unary(EXround, std::nan("")), -2147483648.0);
  EXPECT_EQ(Unary(EXfloor, 3e9 + 0.5), 3e9);
  // Angles are in degrees, and EXsin2 squares the sine: the sine of 30 is 0.5, its square 0.25.
  EXPECT_NEAR(Unary(EXsin, 90), 1, 1e-15);
  EXPECT_NEAR(Unary(EXasin, 1), 90, 1e-13);
  EXPECT_NEAR(Unary(EXsin2, 30), 0.25, 1e-15);
  EXPECT_NEAR(Value(Apply(EXatan2, L({W("angle"), V(world.NewString("[0,1,0]"))}))), 90, 1e-13);
  EXPECT_NEAR(Value(Apply(EXlog2, L({W("log"), N(2), W("of"), N(8)}))), 3, 1e-15);
  EXPECT_EQ(Binary(EXband, 6, 3), 2);
  // The shift count wraps at 32, so 33 shifts by one. The right shift below keeps the sign.
  EXPECT_EQ(Binary(EXbleft, 1, 33), 2);
  EXPECT_EQ(Binary(EXbright, -8, 1), -4);
  EXPECT_EQ(Unary(EXbnot, 0), -1);
  // A NaN operand loses to the number, whether it comes first, as here, or last, as in the next
  // line.
  EXPECT_EQ(Value(Apply(EXmin, L({W("min"), W("of"), N(std::nan("")), W("and"), N(2)}))), 2);
  EXPECT_EQ(Value(Apply(EXmax, L({W("max"), W("of"), N(1), W("and"), N(std::nan(""))}))), 1);
}

// 1 + 2 and 1.5 * 2 must give the very same atom for 3, since equal numbers are one atom. The
// trees stay alive until the comparisons are done, because an atom without other references dies
// with its last tree.
TEST_F(Arith, EqualResultsAreOneAtomAndMinusZeroIsZero) {
  RCLXTree* a = Apply(EXadd, L({N(1), W("plus"), N(2)}));
  RCLXTree* b = Apply(EXmul, L({N(1.5), W("times"), N(2)}));
  RCLXTree* z = Apply(EXneg, L({W("minus"), N(0)}));
  RCLXTree* m = Apply(EXmul, L({N(-1), W("times"), N(0)}));
  EXPECT_EQ(a->Atom(), b->Atom());
  EXPECT_EQ(z->Atom(), world.NewNumber(0));
  EXPECT_EQ(m->Atom(), world.NewNumber(0));
  // 0 == -0.0 holds, so the sign bit has to be looked at separately.
  EXPECT_FALSE(std::signbit(z->Atom()->number));
  for (RCLXTree* t : {a, b, z, m}) RCLXTree::Release(t);
}

TEST_F(Arith, Ranges) {
  struct Case {
    double from, to;
    std::vector<double> want;
  };
  // The ends are rounded before counting: 1.5 to 3.5 runs from 2 to 4. A descending range is an
  // empty list, not null, and the last case ends on the largest 32-bit int, where a counter must
  // not step further.
  const Case cases[] = {{1, 3, {1, 2, 3}},
                        {3, 1, {}},
                        {1.5, 3.5, {2, 3, 4}},
                        {2147483646, 2147483647, {2147483646, 2147483647}}};
  for (const Case& c : cases) {
    RCLXTree* v = Apply(EXnumrng, L({N(c.from), W("to"), N(c.to)}));
    ASSERT_TRUE(v && v->Type() == kXList);
    std::vector<double> got;
    for (int k = 0; k < v->Count(); ++k) got.push_back(v->Child(k)->Atom()->number);
    EXPECT_EQ(got, c.want) << c.from << ".." << c.to;
    RCLXTree::Release(v);
  }
  // Two numbers would ask for billions of nodes.
  const int64_t before = RCLXTree::LiveNodes();
  // Both ends count, so 1 to kMaxRangeLength + 1 is one element too long and 1 to kMaxRangeLength
  // just fits. Apply and Error release their trees, so the node count must come back to where it
  // was.
  EXPECT_EQ(Error(Apply(EXnumrng, L({N(-2e9), W("to"), N(2e9)}))), "range too long");
  EXPECT_EQ(Error(Apply(EXnumrng, L({N(1), W("to"), N(kMaxRangeLength + 1)}))), "range too long");
  EXPECT_EQ(RCLXTree::LiveNodes(), before);
  RCLXTree* longest = Apply(EXnumrng, L({N(1), W("to"), N(kMaxRangeLength)}));
  EXPECT_EQ(longest->Count(), kMaxRangeLength);
  RCLXTree::Release(longest);
}

TEST_F(Arith, RandomIntegersCoverTheirRangeOnly) {
  std::set<double> seen;
  for (int k = 0; k < 6000; ++k) {
    const double x =
        Value(Apply(EXrand, L({W("random"), W("integer"), W("from"), N(1), W("to"), N(6)})));
    ASSERT_TRUE(x >= 1 && x <= 6 && x == std::floor(x)) << x;
    seen.insert(x);
  }
  // Six faces in 6000 draws come up about 1000 times each, so a missing one means a wrong range
  // and not bad luck.
  EXPECT_EQ(seen.size(), 6u);
  for (int k = 0; k < 1000; ++k) {
    const double u = Value(Apply(EXrand, L({W("random"), W("number")})));
    ASSERT_TRUE(u > 0 && u < 1) << u;
    const double r =
        Value(Apply(EXrand, L({W("random"), W("number"), W("from"), N(-2), W("to"), N(2)})));
    ASSERT_TRUE(r > -2 && r < 2) << r;
  }
}

TEST_F(Arith, RandomColoursGoRoundTheHueCircle) {
  int largest[3] = {0, 0, 0};
  for (int k = 0; k < 200; ++k) {
    RCLXTree* v = Apply(EXrand, L({W("random"), W("color")}));
    ASSERT_TRUE(v && v->Atom());
    EXPECT_EQ(v->Atom()->Kind(), world.NewNameSpace("color"));
    const int packed = static_cast<int>(v->Atom()->number);
    // Weights that sum to one, blended towards white by up to one half:
    // one channel at most half, the three together between one and two
    // full channels.
    const int c[3] = {packed & 255, (packed >> 8) & 255, (packed >> 16) & 255};
    EXPECT_LE(std::min({c[0], c[1], c[2]}), 127) << std::hex << packed;
    // Two full channels are 510 and one is 255; the limits 253 and 512 leave room for the rounding
    // of the three channels.
    EXPECT_GE(c[0] + c[1] + c[2], 253) << std::hex << packed;
    EXPECT_LE(c[0] + c[1] + c[2], 512) << std::hex << packed;
    ++largest[std::max_element(c, c + 3) - c];
    RCLXTree::Release(v);
  }
  // If the channels are equally likely to be the largest, each leads in about 67 of the 200
  // colours, so 20 leaves wide room for chance.
  for (int n : largest) EXPECT_GT(n, 20);
  EXPECT_EQ(Apply(EXrand, L({W("reseed")})), nullptr);
}

// Whole numbers are written out in full at least up to 2^53, while 1e17 goes to exponent form.
// Fractions keep six significant digits, so 1234567.5 shows as 1.23457e+06.
TEST(ShownNumber, WholeNumbersShowAllTheirDigits) {
  const struct {
    double x;
    const char* shown;
  } kCases[] = {
      {1073741825, "1073741825"}, {-1073741825, "-1073741825"}, {1e6, "1000000"},
      {9007199254740992.0, "9007199254740992"}, {1e17, "1e+17"}, {2.5, "2.5"},
      {0.000189527, "0.000189527"}, {1234567.5, "1.23457e+06"}, {999999, "999999"},
  };
  for (const auto& c : kCases) {
    char text[64];
    ShownNumberText(c.x, text);
    EXPECT_STREQ(text, c.shown) << c.x;
  }
}

TEST_F(Arith, PrintShowsAndSquareReadsItsRule) {
  EXPECT_EQ(Apply(EXprint, L({W("print"), N(2.5)})), nullptr);
  EXPECT_EQ(Shown(), std::vector<std::string>{"2.5"});
  // The two rules differ in where _number stands, first or last, and EXsqr must pick its operand
  // accordingly. Without a rule, as in the last check, "square 5" still gives 25.
  RCLRule* numberFirst = Teach("number", "_number squared");
  RCLRule* wordFirst = Teach("number", "square of _number");
  EXPECT_EQ(Value(Apply(EXsqr, L({N(3), W("squared")}), numberFirst)), 9);
  EXPECT_EQ(Value(Apply(EXsqr, L({W("square"), W("of"), N(4)}), wordFirst)), 16);
  EXPECT_EQ(Value(Apply(EXsqr, L({W("square"), N(5)}))), 25);
}

}  // namespace
