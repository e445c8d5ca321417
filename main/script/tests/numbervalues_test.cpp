// Numbers computed without objects, overwritten in place when unshared, and
// calls that reuse their argument lists must behave as if every value were
// a fresh, unchanging object.
#include <gtest/gtest.h>

#include <string>

#include "script/tests/scriptrun.h"

namespace {

struct Case {
  const char* script;
  const char* name;  // the global read after the run
  const char* text;  // its value
};

void RunCases(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    ScriptRun run;
    ASSERT_TRUE(run.Parse(c.script)) << c.script;
    run.Run();
    EXPECT_EQ(GlobalText(run, c.name), c.text) << c.script;
    EXPECT_EQ(ReportLines(run), "") << c.script;
  }
}

TEST(NumberValuesTest, ANumberSharedWithAnotherHolderKeepsItsValue) {
  const Case cases[] = {
      {"a = 1 b = a a++", "b", "1"},
      {"a = 1 b = a ++a", "b", "1"},
      {"a = 1 b = a a = a + 1", "b", "1"},
      {"a = 1 b = a a += 5", "b", "1"},
      {"a = 1 b = a a += 5", "a", "6"},
      {"x = 5 l = [] l[1] = x x++ y = l[1]", "y", "5"},
      {"x = 5 l = [x] x = x * 3 y = l[1]", "y", "5"},
      {"function keep(p) g = p end x = 3 keep(x) x++", "g", "3"},
      {"function bump(p) p++ return p end x = 3 y = bump(x)", "x", "3"},
      {"function bump(p) p++ return p end x = 3 y = bump(x)", "y", "4"},
      {"function get() return r end r = 7 y = get() r++", "y", "7"},
      {"x = 1 function f() local x x = 2 x++ end f()", "x", "1"},
      {"function f(n) n = n + 1 return n end n = 10 y = f(1)", "n", "10"},
      {"s = 0 for (i = 0; i < 10; i++) s = s + i end", "s", "45"},
      {"s = 0 for (i = 0; i < 10; i++) s = s + i end", "i", "10"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, AFunctionReplacingItselfRunsToItsEnd) {
  // The body goes on after its function's name takes another value.
  const Case cases[] = {
      {"function f() f = 1 s = \"\" for (i = 0; i < 50; i++) s = s \"ab\" end return 7 end y = f()", "y", "7"},
      {"function f() f = 1 s = \"\" for (i = 0; i < 50; i++) s = s \"ab\" end return 7 end y = f()", "f", "1"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, OperatorsGiveTheirValuesWhetherNumbersOrObjects) {
  const Case cases[] = {
      {"i = 5 a = i++", "a", "5"},
      {"i = 5 a = i++ b = ++i", "b", "7"},
      {"i = 5 a = i-- b = --i", "i", "3"},
      {"a = 2 b = -a", "b", "-2"},
      {"a = 2 b = !a", "b", "0"},
      {"a = 2 b = ~a", "b", "-3"},
      {"a = \"3\" b = a + 1", "b", "4"},
      {"a = 7 % 3", "a", "1"},
      {"a = 2 ** 10", "a", "1024"},
      {"a = 6 b = (a > 5 ? a * 2 : a)", "b", "12"},
      {"a = (b = 4) + 1", "a", "5"},
      {"a = (b = 4) + 1", "b", "4"},
      {"t = true u = t", "u", "true"},
      {"t = (1 < 2) u = t + 1", "u", "2"},
      {"a = \"x\" b = (a == \"x\")", "b", "1"},
      {"a = 3 b = (a < \"10\")", "b", "0"},  // a string on either side compares text
      {"function two() return 2 end l = [] l[1] = two() y = l[1] + 1", "y", "3"},
      {"function text() return \"ab\" end y = text()", "y", "ab"},
      {"s = \"\" for (i = 0; i < 5; i++) s = (s i) end", "s", "01234"},
      {"s = (\"\" \"\") t = (s \"x\")", "t", "x"},
      {"function fib(n) if (n < 2) return n end return fib(n - 1) + fib(n - 2) end y = fib(15)", "y", "610"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, NestedCallsKeepTheirOwnArguments) {
  const Case cases[] = {
      {"function g(a, b) return a * 10 + b end y = g(g(1, 2), g(3, 4))", "y", "154"},
      {"function g(a, b) return a * 10 + b end function f(a, b) return g(b, a) + g(a + 1, b + 1) end y = f(1, 2)",
       "y", "44"},
      // The callee is read after the arguments, which may change it.
      {"function f(a) return 1 end function g(a) return 2 end function swap() f = g return 0 end y = f(swap())", "y",
       "2"},
  };
  RunCases(cases, std::size(cases));
}

}  // namespace
