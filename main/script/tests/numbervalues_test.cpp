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

TEST(NumberValuesTest, LocalsGiveTheirVariablesBackWhereverTheirBlockEnds) {
  const Case cases[] = {
      // A local shadows the global for its block and whatever it calls.
      {"x = 1 function peek() return x end function f() local x x = 5 return peek() end y = f()", "y", "5"},
      {"x = 1 function peek() return x end function f() local x x = 5 return peek() end y = f()", "x", "1"},
      // Left by a return from inside a loop and an if.
      {"x = 1 function f() local x for (i = 0; i < 3; i++) if (i == 1) x = i return x end end end y = f()",
       "x", "1"},
      // Declared twice in one block, and in nested blocks: the first value
      // comes back.
      {"x = 1 function f() local x x = 2 local x x = 3 end f()", "x", "1"},
      {"x = 1 function f() local x x = 2 if (1) local x x = 3 end z = x end f()", "z", "2"},
      // Each level of a recursion restores its own.
      {"t = 0 function r(n) local v v = n if (n > 0) r(n - 1) end t = t + v end v = 9 r(4)", "t", "10"},
      {"t = 0 function r(n) local v v = n if (n > 0) r(n - 1) end t = t + v end v = 9 r(4)", "v", "9"},
      // A local naming a parameter empties it; the argument is back after.
      {"function f(a) local a b = a end f(3)", "b", "none"},
      {"a = 8 function f(a) local a a = 4 end f(3)", "a", "8"},
      // A text value restored after a numeric local.
      {"x = \"keep\" function f() local x x = 1 x++ end f()", "x", "keep"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, ReusedNumbersKeepTheValuesTheirHoldersSaw) {
  const Case cases[] = {
      // More results held at once than numbers are kept for reuse.
      {"function id(a) return a + 0 end l = [] for (i = 0; i < 600; i++) l[i + 1] = id(i) end "
       "s = 0 for (i = 1; i <= 600; i++) s = s + l[i] end",
       "s", "179700"},
      {"function id(a) return a + 0 end l = [] for (i = 0; i < 600; i++) l[i + 1] = id(i) end y = l[1] + l[600]",
       "y", "599"},
      // A boxed argument kept by the callee is not reused after the return.
      {"function keep(p) g = p end for (i = 0; i < 10; i++) keep(i * 2) end h = 1 + 1", "g", "18"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, OperandsThatAreNotNumbersTakeTheFullPath) {
  const Case cases[] = {
      {"a = \"10\" b = (a < 9)", "b", "1"},  // text against text
      {"a = \"10\" b = a - 1", "b", "9"},
      {"b = (nothing1 + 1)", "b", "1"},
      {"a = 2 b = (a == 2.0)", "b", "1"},
      {"a = 0 b = 0 / a c = (b != b)", "c", "1"},  // NaN differs from itself
      {"a = 0 b = 0 / a c = (b == b)", "c", "0"},
  };
  RunCases(cases, std::size(cases));
}

TEST(NumberValuesTest, RunawayRecursionStopsWithItsErrorAndRestoresParameters) {
  ScriptRun run;
  ASSERT_TRUE(run.Parse("n = 42 function r(n) return r(n + 1) end r(0)"));
  run.Run();
  const std::string reports = ReportLines(run);
  EXPECT_NE(reports.find("Function calls nested too deeply"), std::string::npos) << reports;
  EXPECT_EQ(GlobalText(run, "n"), "42");
  EXPECT_EQ(run.interp.callLines.Count(), 0);
  EXPECT_EQ(run.interp.argDepth, 0);
  EXPECT_EQ(run.interp.localSaves.Count(), 0);
}

TEST(NumberValuesTest, AWrongArgumentCountRunsNothingAndChangesNothing) {
  ScriptRun run;
  ASSERT_TRUE(run.Parse("a = 5 ran = 0 function f(a, b) ran = 1 return a end y = f(1) z = f(1, 2, 3)"));
  run.Run();
  EXPECT_NE(ReportLines(run).find("Wrong number of arguments supplied"), std::string::npos);
  EXPECT_EQ(GlobalText(run, "ran"), "0");
  EXPECT_EQ(GlobalText(run, "a"), "5");
}

}  // namespace
