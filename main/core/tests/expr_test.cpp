/*
 * Checks EvalExpression through the struct it works on: the caller sets the text, the value that
 * "@" stands for and an error flag, then reads back the flag and the place where the text pointer
 * stopped. Table rows go through Eval, which starts the flag at 0, while tests that need the
 * pointer or a preset flag build the state themselves. A failed evaluation is expected to return
 * the current value, so failing rows repeat it as the wanted result.
 */
#include "core/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <pthread.h>

namespace {

struct Case {
  const char* text;
  double current;
  double want;
  int error;
};

double Eval(const char* text, double current, int* error) {
  ExprState s = {text, current, 0};
  double v = EvalExpression(&s);
  *error = s.error;
  return v;
}

TEST(EvalExpression, ResultsAndErrors) {
  // Equal operators group from the left, powers included: "2^3^2" is (2^3)^2 = 64, not 2^(3^2) =
  // 512.
  const Case cases[] = {
      {"1+2*3", 0, 7, 0},
      {"2^3^2", 0, 64, 0},
      {"1+2^2*3", 0, 13, 0},
      {"-@", 4, -4, 0},
      {"@/2", 9, 4.5, 0},
      {"@*2", 1.5, 3, 0},
      {"2*1.5", 0, 3, 0},
      {"(10+4)/2", 0, 7, 0},
      {" \t7 \t", 0, 7, 0},
      {"5.", 0, 5, 0},
      {".5", 0, 0.5, 0},
      {"1e3", 0, 1000, 0},
      {"2.5E-1", 0, 0.25, 0},
      {"+3 - -2", 0, 5, 0},
      {"10-2-3", 0, 5, 0},
      {"8/2/2", 0, 2, 0},
      {"2*3+4*5", 0, 26, 0},
      {"2^2*3+1", 0, 13, 0},
      {"3-2^2*2", 0, -5, 0},
      {"((1+2))*(3)", 0, 9, 0},
      {"5)", 0, 5, 0},  // a ")" at the top ends the expression
      {"1e", 2, 2, 1},
      {"1e+", 2, 2, 1},
      {".", 2, 2, 1},
      {"", 2, 2, 1},
      {"   ", 2, 2, 1},
      {"()", 2, 2, 1},
      {"2/0", 2, 2, 1},
      {"(2+3", 2, 2, 1},
      {"2x", 2, 2, 1},
      {"-(2)", 2, 2, 1},  // a sign only before a number or "@"
      {"--2", 2, 2, 1},
      {"(-8)^(1/3)", 2, 2, 1},  // pow gives NaN
      {"10^400", 2, 2, 1},      // not finite
      {"1+", 2, 2, 1},
      {"2*", 2, 2, 1},
      {"1+2x+3", 2, 2, 1},
  };
  for (const Case& c : cases) {
    int error = -1;
    double v = Eval(c.text, c.current, &error);
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.want) << '"' << c.text << '"';
  }
}

TEST(EvalExpression, StopsAtTheClosingParenthesisWithoutConsumingIt) {
  ExprState s = {"4*2) + 1", 0, 0};
  EXPECT_EQ(EvalExpression(&s), 8);
  EXPECT_STREQ(s.text, ") + 1");
}

TEST(EvalExpression, ErrorFlagIsNeverCleared) {
  ExprState s = {"1+1", 3, 1};
  EvalExpression(&s);
  EXPECT_EQ(s.error, 1);
}

TEST(EvalExpression, LongNumbersAndNegativeZero) {
  int error;
  EXPECT_DOUBLE_EQ(Eval("0.1234567890123456789012345678901234567890", 0, &error), 0.12345678901234568);
  EXPECT_EQ(error, 0);
  double z = Eval("-0", 5, &error);
  EXPECT_EQ(error, 0);
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(z));
}

TEST(EvalExpression, OverflowingProductIsNotAnError) {
  int error;
  // Both factors are finite, but 1e600 is past the largest double, about 1.8e308, so the product
  // becomes infinite without raising the flag.
  double v = Eval("1e300*1e300", 0, &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::isinf(v));
}

// A result that is not a number, or infinite only because an infinite number
// was typed, is an error; an infinite number may still vanish in a finite one.
TEST(EvalExpression, NonFiniteResultsAreErrors) {
  // pow(NaN, 0) is 1, so "(1e400-1e400)^0" would pass for a finite result if only the final value
  // were tested.
  const Case cases[] = {
      {"1e400-1e400", 2, 2, 1}, {"0*1e400", 2, 2, 1},         {"1e400", 2, 2, 1},
      {"-1e400", 2, 2, 1},      {"(1e400-1e400)^0", 2, 2, 1}, {"1e300*1e300-1e300*1e300", 2, 2, 1},
      {"1/1e400", 2, 0, 0},     {"(2)*(1e3)", 2, 2000, 0},
  };
  for (const Case& c : cases) {
    int error = -1;
    double v = Eval(c.text, c.current, &error);
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.want) << '"' << c.text << '"';
  }
}

std::string Nested(int depth, const char* inner) {
  return std::string(depth, '(') + inner + std::string(depth, ')');
}

// Hostile nesting is an error, not a stack overflow, also on a worker thread
// with a 1 MiB stack; modest nesting still evaluates.
TEST(EvalExpression, DeepNestingIsAnErrorOnASmallStack) {
  struct Run {
    std::string text;
    double value;
    int error;
  };
  Run runs[] = {{Nested(50, "1+2"), 0, -1}, {Nested(10000, "1"), 0, -1}, {Nested(100000, "1"), 0, -1}};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    // The 3 has to match the size of runs. The thread only stores values here; the main thread
    // does the checking. The 7 is the fallback expected back from the two runs that fail.
    for (Run* r = static_cast<Run*>(arg), *end = r + 3; r != end; ++r) r->value = Eval(r->text.c_str(), 7, &r->error);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, runs), 0);
  // runs lives on this stack frame, so the thread has to end before the results are read or the
  // test returns.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(runs[0].error, 0);
  EXPECT_EQ(runs[0].value, 3);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(runs[i].error, 1) << runs[i].text.size();
    EXPECT_EQ(runs[i].value, 7);
  }
}

}  // namespace
