#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "script/listthing.h"
#include "script/stmtnodes.h"
#include "script/tamsel.h"
#include "script/tests/scriptrun.h"
#include "testing/testutil.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TamselParseTest, ScriptsRunAsTheGrammarReadsThem) {
  struct Case {
    const char* body;
    const char* output;
  } cases[] = {
      {"x = 1", ""},
      {"-2 ** 2", "-4"},
      {"2 ** 3 ** 2", "64"},
      {"1 + 2 * 3 - 4 / 2 \";\" 7 % 4 \";\" 1 << 3 | 1", "5;3;9"},
      {"!0 == 5 \";\" (!0) == 5", "1;0"},
      {"x = \"a\" \"b\" \";\" x", "b;a"},
      {"function f(s) return s end\nf(\"a\" \"b\")", "ab"},
      {"a = 3 b = 5\n(a) (-b)", "3-5"},
      {"a = 3 b = 5\n(a - b)", "-2"},
      {"if (0) \"t\" else \"e\" end", "e"},
      {"x = 2 if (x == 1) \"one\" elsif (x == 2) \"two\" elseif (x == 3) \"three\" else \"many\" end", "two"},
      {"for (i = 0; i < 3; i++) i end", "012"},
      {"i = 5 for (; i < 7; i += 1) i end", "56"},
      {"i = 0 while (i < 3) ++i end", "123"},
      {"for (i = 0; ; i++) if (i == 2) break end i end", "01"},
      {"l = [\"k\": 1, 2, 3] for (x in l) x end \";\" #l", "123;3"},
      {"l = [] #l", "0"},
      {"g() function g() return 1 end function g() return 2 end", "2"},
      {"function h(a, b) local c c = a + b return c end h(2, 3)", "5"},
      {"x = 1 x\nend\nx = 2 x", "1"},  // a top-level end ends the text
      {"x = (1 ? \"y\" : \"n\") x", "y"},
      {"s = \"ab\" n = \"s\" $n", "ab"},
      {"function r() return 1 \"+\" 2 end r()", "1+2"},
      // One call site sees each value its function's variable takes.
      {"function a() return 1 end function b() return 2 end f = a for (i = 0; i < 2; i++) f() f = b end", "12"},
      {"function n(a, b, c, d, e, f, g, h, k) return a + b + c + d + e + f + g + h + k end k = 7\n"
       "n(1, 2, 3, 4, 5, 6, 7, 8, 9) \";\" k",
       "45;7"},
  };
  for (const Case& c : cases) {
    ScriptRun run;
    EXPECT_EQ(run.Output(c.body), c.output) << c.body;
    EXPECT_TRUE(run.reports.boxes.empty()) << c.body << ": " << run.reports.boxes[0];
  }
}

TEST(TamselParseTest, SyntaxErrorsStopTheParseAndSetNoProgram) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      // Before any token is taken the report names line 1.
      {"end", "::1, Syntax error (no shift or reduce)\n"},
      {"", "::1, Syntax error (no shift or reduce)\n"},
      {"a = 1\nx = (b < c < d)", "::3, Syntax error (no shift or reduce)\n"},
      {"if (1\n\"x\" end", "::3, Syntax error (no shift or reduce)\n"},
      {"x = \"\\q\" y = 1", "::2, bad backslash construct\n"},
      // Text the grammar cannot continue is refused, not dropped unread;
      // the report names the line where it starts.
      {"\"[\" Vector(1,0,0).x \"]\"", "::2, Syntax error (no shift or reduce)\n"},
      {"x = 1\n\"a\"\n)\n\"b\"", "::4, Syntax error (no shift or reduce)\n"},
      {"l = [1] l ] 2", "::2, Syntax error (no shift or reduce)\n"},
      {"x = 1 else x = 2 end", "::2, Syntax error (no shift or reduce)\n"},
      {"f(1).y", "::2, Syntax error (no shift or reduce)\n"},
  };
  for (const Case& c : cases) {
    ScriptRun run;
    EXPECT_FALSE(run.Parse(c.body)) << c.body;
    EXPECT_EQ(run.interp.program, nullptr) << c.body;
    ASSERT_EQ(run.reports.boxes.size(), 1u) << c.body;
    EXPECT_TRUE(Contains(run.reports.boxes[0], c.message)) << run.reports.boxes[0];
  }
}

TEST(TamselParseTest, TemplateScriptsOutputTheirText) {
  ScriptRun run;
  EXPECT_EQ(run.Output("@[ name = \"Ann\" ]@Hello @[ name ]@ world\n@[ 1 + 1 ]@!", "//TAMSELX test"),
            "Hello Ann world\n2!");
  ScriptRun plain;
  EXPECT_EQ(plain.Output("Hello @[ name ]@ world", "//TAMSELX test"), "Hello  world");
}

TEST(TamselParseTest, ErrorsInAnIncludedFileNameItsFileAndLine) {
  ScriptRun run;
  const std::string lib = run.folder.Write("lib.tms", "a = 1\nb = 2\nc = \"\\q\"\n");
  EXPECT_FALSE(run.Parse("x = 1\nINCLUDE(\"lib.tms\")\ny = 2"));
  ASSERT_EQ(run.reports.boxes.size(), 1u);
  EXPECT_TRUE(Contains(run.reports.boxes[0], lib + "::3, bad backslash construct")) << run.reports.boxes[0];

  // After the include ends, the outer file's lines are its own again.
  ScriptRun after;
  after.folder.Write("lib.tms", "a = 1\nb = 2\nc = 3\n");
  EXPECT_FALSE(after.Parse("x = 1\nINCLUDE(\"lib.tms\") y = 2\nz = (\n)"));
  ASSERT_EQ(after.reports.boxes.size(), 1u);
  // The error is at the last token taken, the "(" on line 4.
  EXPECT_TRUE(Contains(after.reports.boxes[0], "main.tms::4, Syntax error")) << after.reports.boxes[0];
  Str name;
  EXPECT_EQ(after.interp.LocateLine(after.interp.lineCounter, name, nullptr), 5);
}

TEST(TamselParseTest, FunctionsAndListLiteralsAreBuiltAsTheRulesSay) {
  ScriptRun run;
  ASSERT_TRUE(run.Parse("function f(a, b) return a end\nl = [\"k\": 1, 2]"));
  TmsRef* f = run.interp.GetGlobal("f")->Evaluate();
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->TypeName(), "FunctionDef");
  ASSERT_NE(f->ElementAt(0), nullptr);
  EXPECT_EQ(f->ElementAt(0)->ElementCount(), 2);  // the parameter names
  run.Run();
  auto* l = dynamic_cast<ListThing*>(run.interp.GetGlobal("l")->Evaluate());
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->ElementCount(), 2);
  EXPECT_STREQ(l->keys[0], "k");
  EXPECT_EQ(l->keys[1], nullptr);
  EXPECT_TRUE(run.reports.boxes.empty());
}

// A tree nested this deep would overflow the stack when run; the parser
// refuses it instead.
TEST(TamselParseTest, NestingTooDeepIsASyntaxError) {
  for (const char* open : {"-(", "f(", "[", "#", "x["}) {
    std::string body = "function f(a) return a end\nx = ";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) body += open;
    body += "1";
    const char close = open[std::string(open).size() - 1] == '[' ? ']' : ')';
    for (int i = 0; i < depth; ++i)
      if (std::string(open) != "#") body += close;
    ScriptRun run;
    EXPECT_FALSE(run.Parse(body)) << open;
    ASSERT_EQ(run.reports.boxes.size(), 1u) << open;
    EXPECT_TRUE(Contains(run.reports.boxes[0], "script nested too deeply")) << run.reports.boxes[0];
  }
  // Chains of binary operators and concatenations are as deep in the tree
  // but shallow on the parser's stack.
  for (const char* item : {" + 1", " 1", " ** 1", " || 0"}) {
    std::string chain = "x = (1";
    for (int i = 0; i < 100000; ++i) chain += item;
    ScriptRun run;
    EXPECT_FALSE(run.Parse(chain + ")")) << item;
    ASSERT_EQ(run.reports.boxes.size(), 1u) << item;
    EXPECT_TRUE(Contains(run.reports.boxes[0], "script nested too deeply")) << run.reports.boxes[0];
  }
  std::string chain = "x = 0";
  for (int i = 0; i < 9000; ++i) chain += " + 1";
  ScriptRun sum;
  EXPECT_EQ(sum.Output(chain + " x"), "9000");
  EXPECT_TRUE(sum.reports.boxes.empty());

  // Just inside the limit a script still parses and runs.
  std::string body = "x = ";
  for (int i = 0; i < 4990; ++i) body += "-(";
  body += "1";
  for (int i = 0; i < 4990; ++i) body += ")";
  ScriptRun run;
  EXPECT_EQ(run.Output(body + " x"), "1");
  EXPECT_TRUE(run.reports.boxes.empty());
}

// A script `n` levels deep of one kind: a chain of "+ 1" terms, brackets
// "-(" or nested calls "f(", each ending by saying its depth.
std::string DeepScript(const std::string& kind, int n) {
  std::string body = "function f(a) return a end\nx = ";
  if (kind == "+") {
    body += "0";
    for (int i = 0; i < n; ++i) body += " + 1";
    return body + " x";
  }
  for (int i = 0; i < n; ++i) body += kind;
  body += "0";
  for (int i = 0; i < n; ++i) body += ")";
  return body + " \"" + std::to_string(n) + "\"";
}

struct DeepCase {
  const char* kind;
  int levels;
};

// What `c` came to on the calling thread: 0 refused with the box, 1 run to
// its end, 2 anything else (a fault ends the child by its signal instead).
int RunDeep(const DeepCase& c) {
  ScriptRun run;
  if (!run.Parse(DeepScript(c.kind, c.levels)))
    return run.reports.boxes.size() == 1 && Contains(run.reports.boxes[0], "script nested too deeply") ? 0 : 2;
  return run.Run() == std::to_string(c.levels) && run.reports.boxes.empty() ? 1 : 2;
}

constexpr size_t kSmallStackBytes = size_t{256} << 10;

void* DeepOnThread(void* c) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(RunDeep(*static_cast<const DeepCase*>(c))));
}

// Under `ulimit -s 256`, and on a thread given a 256 kB stack, a script too
// deep for the stack is refused with the box instead of ending the program
// with SIGSEGV; a shallow one still runs.
TEST(TamselParseTest, TheDepthBoundIsTheStackTheThreadHas) {
  const struct {
    DeepCase script;
    int outcome;
  } cases[] = {{{"+", 7000}, 0}, {{"-(", 3000}, 0}, {{"f(", 3000}, 0}, {{"+", 100}, 1}, {{"-(", 50}, 1}};
  for (const bool onMainThread : {true, false}) {
    for (const auto& c : cases) {
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (onMainThread) {
          rlimit small{kSmallStackBytes, kSmallStackBytes};
          if (setrlimit(RLIMIT_STACK, &small) != 0) _exit(3);
          _exit(RunDeep(c.script));
        }
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kSmallStackBytes);
        pthread_t thread;
        if (pthread_create(&thread, &attr, DeepOnThread, const_cast<DeepCase*>(&c.script)) != 0) _exit(3);
        void* outcome = nullptr;
        pthread_join(thread, &outcome);
        _exit(static_cast<int>(reinterpret_cast<intptr_t>(outcome)));
      }
      const int status = WaitForChild(child, 60);
      EXPECT_EQ(status, c.outcome) << c.script.levels << " levels of \"" << c.script.kind << "\" on "
                                   << (onMainThread ? "the main thread" : "a thread")
                                   << (status > 128 ? ": ended by signal " + std::to_string(status - 128) : "");
    }
  }
}

}  // namespace
