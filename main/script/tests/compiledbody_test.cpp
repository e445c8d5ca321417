// Function bodies run from their laid-out table must do exactly what the
// node tree does: each script runs both ways and everything it leaves
// behind (globals, error reports with their lines, the interpreter's
// stacks) is compared, as well as the value the case expects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/tests/scriptrun.h"

namespace {

struct Case {
  const char* script;
  const char* names;     // globals compared after the run, space separated
  const char* expected;  // the first one's value
};

struct Outcome {
  std::vector<std::string> globals;
  std::vector<std::string> reports;
  int stacks;  // what the call, argument and local stacks still hold
};

Outcome RunOneWay(const Case& c, bool compiled) {
  Outcome o;
  ScriptRun run;
  run.interp.compileBodies = compiled;
  EXPECT_TRUE(run.Parse(c.script)) << c.script;
  run.Run();
  std::string names = c.names;
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(' ', at);
    if (end == std::string::npos) end = names.size();
    o.globals.push_back(GlobalText(run, names.substr(at, end - at).c_str()));
    at = end + 1;
  }
  // The script's folder differs from run to run.
  for (std::string report : run.reports.boxes) {
    for (size_t at; (at = report.find(run.folder.dir)) != std::string::npos;) report.erase(at, run.folder.dir.size());
    o.reports.push_back(report);
  }
  o.stacks = run.interp.callLines.Count() + run.interp.argDepth + run.interp.localSaves.Count();
  return o;
}

void RunBothWays(const Case* cases, size_t n, bool errorsExpected = false) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    const Outcome tree = RunOneWay(c, false);
    const Outcome fast = RunOneWay(c, true);
    ASSERT_FALSE(fast.globals.empty()) << c.script;
    EXPECT_EQ(fast.globals[0], c.expected) << c.script;
    EXPECT_EQ(fast.globals, tree.globals) << c.script;
    EXPECT_EQ(fast.reports, tree.reports) << c.script;
    EXPECT_EQ(fast.reports.empty(), !errorsExpected) << c.script;
    EXPECT_EQ(fast.stacks, 0) << c.script;
    EXPECT_EQ(tree.stacks, 0) << c.script;
  }
}

TEST(CompiledBodyTest, ValuesMatchTheTreeWalk) {
  const Case cases[] = {
      {"function fib(n) if (n < 2) return n end return fib(n - 1) + fib(n - 2) end x = fib(15)", "x", "610"},
      {"function f(a, b) return a / b * 3 - 1 end x = f(1, 4)", "x", "-0.25"},
      {"function add(a, b) return a + b end x = add(add(1, 2), add(3, 4))", "x", "10"},
      {"function s(v) if (v < 0) return -1 elseif (v == 0) return 0 else return 1 end end "
       "x = (s(-5) \",\" s(0) \",\" s(7))",
       "x", "-1,0,1"},
      {"function f() s = 0 for (i = 0; i < 10; i++) if (i == 5) return s end s = s + i end return -1 end x = f()",
       "x s i", "10"},
      {"function f(n) if (n > 0) g = g + n f(n - 1) end end g = 0 f(4) x = g", "x", "10"},
      // A bare expression statement, and one whose value is thrown away.
      {"function f(n) n + 1 q = n * n end f(3) x = q", "x", "9"},
  };
  RunBothWays(cases, std::size(cases));
}

TEST(CompiledBodyTest, CalleesSeeTheirCallersNames) {
  const Case cases[] = {
      {"function g() return n * 10 end function f(n) return g() + n end n = 1 x = f(3) y = n", "x y", "33"},
      {"function g() return v + 1 end function f() local v v = 5 return g() end v = 100 x = f() y = v", "x y", "6"},
      {"function f(n) local t t = n * 2 if (n > 0) return f(n - 1) + t end return t end t = \"keep\" x = f(3) y = t",
       "x y", "12"},
      // A global rebound by the callee is read afresh after the call.
      {"function g() k = 50 return 1 end function f() k = 1 return g() + k end x = f()", "x k", "51"},
      {"function g() k = 50 return 1 end function f() k = 1 return k + g() end x = f()", "x k", "2"},
  };
  RunBothWays(cases, std::size(cases));
}

TEST(CompiledBodyTest, RedefinedFunctionsRunTheirNewBodies) {
  const Case cases[] = {
      {"function f1() return 1 end function f2() return 2 end f = f1 a = f() f = f2 b = f() x = (a \",\" b)", "x",
       "1,2"},
      // The running body ends as it began; the next call takes the new one.
      {"function h(m) return 100 end function f(n) f = h return n + 1 end a = f(1) b = f(1) x = (a \",\" b)", "x",
       "2,100"},
      {"function h(m) return 100 end function f(n) f = h return f(n) + 1 end x = f(1)", "x", "101"},
  };
  RunBothWays(cases, std::size(cases));
}

TEST(CompiledBodyTest, NumbersTextsAndNaNCompareAsBefore) {
  const char* lt = "function lt(a, b) if (a < b) return 1 end return 0 end ";
  const char* eq = "function eq(a, b) if (a == b) return 1 end if (a != b) return 2 end return 3 end z = 0 n = 0 / z ";
  const std::string cases[][3] = {
      {std::string(lt) + "x = lt(\"10\", 9)", "x", "1"},  // a text on either side compares texts
      {std::string(lt) + "x = lt(10, 9)", "x", "0"},
      {std::string(eq) + "x = eq(n, n)", "x", "2"},  // NaN equals nothing, not itself
      {std::string(lt) + "z = 0 x = (lt(0 / z, 1) \",\" lt(1, 0 / z))", "x", "0,0"},
      {std::string(eq) + "x = eq(\"a\", \"a\")", "x", "1"},
      {"function f(a, b) return a + b end x = f(\"3\", 4)", "x", "7"},
      {"function t(a) return (a \"!\") end function f() if (t(\"b\") == \"b!\") return t(\"c\") end return 0 end x = f()",
       "x", "c!"},
      {"function f() return nothing + 1 end x = f()", "x", "1"},
      {"function f(a) return a == 2 end x = f(2.0)", "x", "1"},
  };
  for (const auto& c : cases) {
    const Case one{c[0].c_str(), c[1].c_str(), c[2].c_str()};
    RunBothWays(&one, 1);
  }
}

TEST(CompiledBodyTest, ArgumentsBindAndComeBackAsBefore) {
  const Case cases[] = {
      // A parameter holding its caller's own number is changed without
      // touching the caller's value, whether the argument was a variable's
      // number or a new one.
      {"function f(a) a = a + 1 return a end a = 1 x = f(a) y = a", "x y", "2"},
      {"function f(a) a = a + 1 return a end a = 1 x = f(a + 0) y = a", "y x", "1"},
      {"function f(a, b) a = a * 10 b = b * 100 return a + b end a = 1 b = 2 x = f(b, a) y = (a \",\" b)",
       "x y", "120"},
      // A parameter's number kept by the body outlives the call.
      {"function f(n) l[1] = n n = n + 1 return n end l = [0] n = 7 x = f(n * 2) y = (l[1] \",\" n)", "y x",
       "14,7"},
      // More arguments than the few held in place, to a function and to a
      // built-in, with calls among them.
      {"function f(a, b, c, d, e, g, h, i, j, k) return a + b * 2 + c * 3 + d + e + g + h + i + j + k end "
       "function one() return 1 end x = f(1, one(), 3, f(1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 5, 6, 7, 8, 9, one())",
       "x", "61"},
      {"function f() return sprintf(\"%d%d%d%d%d%d%d%d%d%s\", 1, 2, 3, 4, 5, 6, 7, 8, 9, \"!\") end x = f()", "x",
       "123456789!"},
      {"x = sprintf(\"%s-%s\", sprintf(\"%d\", 1 + 1), \"b\")", "x", "2-b"},
      // Texts and lists passed on through several levels.
      {"function g(t, l) return (t l[2]) end function f(t, l) return g((t \"+\"), l) end x = f(\"a\", [1, 2])", "x",
       "a+2"},
  };
  RunBothWays(cases, std::size(cases));
}

TEST(CompiledBodyTest, ArgumentsOfCallsThatDoNotRunAreLetGo) {
  const Case cases[] = {
      {"function g(a, b) return a end x = 1\nx = g(\"text\", [1, 2], 3)\ny = 2", "x y", "none"},
      {"function f(a, b, c, d, e, g, h, i, j) return a end x = 1\nx = f(1, 2, 3, 4, 5, 6, 7, 8, \"t\", 10)",
       "x", "none"},
      {"x = 1\nx = nosuch(\"text\", [1, 2], 3)", "x", "none"},
  };
  RunBothWays(cases, std::size(cases), true);
}

TEST(CompiledBodyTest, ErrorsReportTheSameTextsAndLines) {
  const Case cases[] = {
      {"function f(a)\n  return a +\n nosuch(a)\nend\nx = 5\nx = f(1)", "x", "1"},
      {"function g(a, b)\n return a\nend\nfunction f()\n return g(1)\nend\nx = 7\nx = f()", "x", "none"},
      // The count is checked again once the parameters have been looked up.
      {"function g(a, b)\n return a + b\nend\ny = g(1, 2)\nx = 7\nx = g(1)\nz = g(1, 2, 3)", "x y z",
       "none"},
      {"n = 42\nfunction r(n)\n  return r(n + 1)\nend\nr(0)", "n", "42"},
      {"function r(n)\n  if (n > 0) return 1 + r(n + 1) end\n  return r(1)\nend\nx = 3\nx = r(0)", "x", "4999"},
      {"function f(a)\n  return a <\n [1]\nend\nx = 9\nx = f(1)", "x", "none"},
      // An error in a condition stops the run before the branch's return.
      {"function bad()\n return nosuch()\nend\nfunction f()\n if (bad() != 1) return 5 end\n return 7\nend\n"
       "x = 1\nx = f()",
       "x", "none"},
  };
  RunBothWays(cases, std::size(cases), true);
}

}  // namespace

// More arguments than the few held in place, among them one that rebinds
// or drops the called name: the call goes to what the name holds once the
// arguments are reckoned.
TEST(CompiledBodyTest, ManyArgumentsRebindingTheCalledName) {
  const char* ten = "(a, b, c, d, e, g, h, i, j, k)";
  const std::string def = std::string("function h") + ten + " return 5 end function f" + ten + " return a end ";
  const std::string ok[][2] = {
      {def + "x = f(1, 2, 3, 4, 5, 6, 7, 8, 9, f = h) y = f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "55"},
      {def + "x = f(f = h, 2, 3, 4, 5, 6, 7, 8, 9, 10) y = 5", "55"},
      // Recursion with a call among the arguments, parameters read by name
      // in the caller after the call.
      {std::string("function f") + ten + " if (a > 0) return f(a - 1, f(0, 1, 1, 1, 1, 1, 1, 1, 1, 1), c, d, e, g, h, i, j, k) + 1 end "
                  "return b end a = 7 k = \"k\" x = f(300, 1, 1, 1, 1, 1, 1, 1, 1, 1) y = (a k)",
       "3017k"},
  };
  for (const auto& c : ok) {
    const std::string script = c[0] + " xy = (x y)";
    const Case one{script.c_str(), "xy", c[1].c_str()};
    RunBothWays(&one, 1);
  }
  const std::string dropped[] = {
      def + "x = f(1, 2, 3, 4, 5, 6, 7, 8, 9, f = 0)",
      std::string("function g") + ten + " f = 0 return a end function f" + ten + " return a + 1 end "
          "x = f(g(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 2, 3, 4, 5, 6, 7, 8, 9, 10)",
  };
  for (const auto& script : dropped) {
    const Case one{script.c_str(), "x", "none"};
    RunBothWays(&one, 1, true);
  }
}
