/*
 * Evaluates statement trees built by hand, without the parser, and checks what they leave in the
 * interpreter's globals, reports and internal stacks. The fixture's small builders return nodes
 * that nest into a tree; Exec or Eval holds that tree while it is evaluated, and Value then reads
 * a global. The recursion test makes an interpreter for each run instead, so that the same endless
 * script can run on the main thread and on workers with different stacks.
 */
#include "script/stmtnodes.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <string>
#include <thread>

#include "core/base/folders.h"
#include "script/exprnodes.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"

namespace {

// Builds trees as the grammar would.
class StmtTest : public ::testing::Test {
protected:
  StmtTest() : interp(nullptr, 1) {}
  TmsRef* N(double v) { return NewDoubleThing(&interp, 1, v); }
  // Gives the variable itself, which serves both as the target of an assignment and as an operand.
  // Parameters, locals and called functions are given by name through Id instead.
  TmsRef* V(const char* name) { return interp.GetGlobal(name); }
  TmsRef* Id(const char* name) { return NewIdentThing(&interp, name, 1); }
  TmsRef* Nodes(std::initializer_list<TmsRef*> items) {
    TmsRef* l = NewStmtListThing(&interp, 1);
    // Inserting at the current count appends, so statements and arguments keep the order they are
    // written in.
    for (TmsRef* i : items) l->InsertElement(l->ElementCount(), i);
    return l;
  }
  TmsRef* Block(std::initializer_list<TmsRef*> items) { return Nodes(items); }
  TmsRef* Set(const char* name, TmsRef* value) { return NewAssgnOpThing(&interp, V(name), ':', value, 1); }
  TmsRef* Add(const char* name, TmsRef* value) { return NewAssgnOpThing(&interp, V(name), '+', value, 1); }
  // Comparisons and arithmetic have separate node types, so the operator code picks the
  // constructor.
  TmsRef* Op(TmsRef* a, int code, TmsRef* b) {
    return code == '<' || code == kOpEqual ? NewCompareOpThing(&interp, a, code, "cmp", b, 1)
                                           : NewBinryOpThing(&interp, a, code, "op", b, 1);
  }
  // The line is the one that error reports give for the call.
  TmsRef* Call(const char* name, std::initializer_list<TmsRef*> args, int line = 1) {
    return NewFunctionCallThing(&interp, nullptr, Id(name), Nodes(args), line);
  }
  // A function is a value assigned to the global of its name. A call holds just the name, so a
  // body can call its own function before the definition is assigned, as "fact" does.
  void Define(const char* name, std::initializer_list<const char*> params, TmsRef* body) {
    TmsRef* p = NewStmtListThing(&interp, 1);
    for (const char* n : params) p->InsertElement(p->ElementCount(), Id(n));
    V(name)->Assign(NewFunctionDefThing(&interp, p, body, 1));
  }
  // The flow codes used in these tests are 1 for continue, 2 for break and 3 for return.
  TmsRef* Return(TmsRef* value) { return NewCtlFlowThing(&interp, 3, value, 1); }
  // for (i = 1; i < n + 1; i += 1) body
  TmsRef* Loop(double n, TmsRef* body) {
    // The test is `i < n + 1`, so the body runs n times and an unbroken loop leaves i at n + 1.
    return NewForLoopThing(&interp, Set("i", N(1)), Op(V("i"), '<', N(n + 1)), Add("i", N(1)), body, 1);
  }
  void Exec(TmsRef* tree) {
    TmsHold t(tree);
    t->Evaluate();
  }
  double Eval(TmsRef* tree) {
    TmsHold t(tree);
    // A tree that yields nothing evaluates to null, which becomes NaN so that tests can tell it
    // from 0.
    TmsHold r(t->Evaluate());
    return r.get() ? r->ToDouble() : NAN;
  }
  double Value(const char* name) {
    TmsRef* v = V(name)->Evaluate();
    return v ? v->ToDouble() : NAN;
  }
  ScriptReports reports;
  Tamsel interp;
};

TEST_F(StmtTest, ALoopBodysLocalStartsEmptyEachPassAndIsRestored) {
  Exec(Set("t", N(99)));
  Exec(Set("seen", N(0)));
  // each pass: local t; if (t == nothing) seen += 1; t = i
  TmsRef* body = Block({NewLocalDefThing(&interp, Nodes({Id("t")}), 1),
                        NewIfElseThing(&interp, NewUnryOpThing(&interp, '!', NewListCountThing(&interp, V("t"), 1), 1),
                                       Add("seen", N(1)), nullptr, nullptr, 1),
                        Set("t", NewListThing(&interp, 1))});
  Exec(Loop(3, body));
  EXPECT_EQ(Value("seen"), 3);
  // Each pass assigns a list to the local `t`, yet the outer 99 is back after the loop, and the
  // stack of saved values is empty.
  EXPECT_EQ(Value("t"), 99);
  EXPECT_EQ(interp.localSaves.Count(), 0);
}

TEST_F(StmtTest, FunctionsSeeTheirCallersLocalsAndRestoreParameters) {
  // "peek" has no parameter, so `secret` is whatever is current when it runs: 7 while "outer" is
  // active, and the global 1 again afterwards.
  Define("peek", {}, Block({Return(V("secret"))}));
  Define("outer", {"secret"}, Block({Return(Call("peek", {}))}));
  Exec(Set("secret", N(1)));
  EXPECT_EQ(Eval(Call("outer", {N(7)})), 7);
  EXPECT_EQ(Value("secret"), 1);
  // fact(n): if (n < 2) return 1; return n * fact(n - 1)
  Define("fact", {"n"},
         Block({NewIfElseThing(&interp, Op(V("n"), '<', N(2)), Return(N(1)), nullptr, nullptr, 1),
                Return(Op(V("n"), '*', Call("fact", {Op(V("n"), '-', N(1))})))}));
  // All ten nested calls bind the same `n`, so each must put back its caller's value. The -5 shows
  // that the outermost one does so too.
  Exec(Set("n", N(-5)));
  EXPECT_EQ(Eval(Call("fact", {N(10)})), 3628800);
  EXPECT_EQ(Value("n"), -5);
  // A return without a value yields nothing, even after a call that had one.
  Define("none", {}, Block({Return(nullptr)}));
  EXPECT_TRUE(std::isnan(Eval(Call("none", {}))));
  // No call line and no pending return may remain, or later statements would be skipped or
  // reported under a finished call.
  EXPECT_EQ(interp.callLines.Count(), 0);
  EXPECT_EQ(interp.flowState, 0);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(StmtTest, CallErrorsNameTheCaller) {
  // The folders are process-wide, so they are saved here and put back at the end. A script under
  // the user folder's "scripts" is reported as "(User)" and its file name.
  char* oldApp = AppFolder;
  char* oldUser = UserFolder;
  AppFolder = const_cast<char*>("/tmp/qmapp");
  UserFolder = const_cast<char*>("/tmp/qmuser");
  interp.AddLineSegment(1, 1, "/tmp/qmuser/scripts/f.tms");
  Exec(Set("ran", N(0)));
  Define("f", {"a"}, Block({Set("ran", N(1)), NewOperatorDeleteThing(&interp, N(1), 3)}));
  struct Case {
    TmsRef* call;
    const char* text;
  } cases[] = {
      {Call("f", {N(1), N(2)}, 12), "Run-time error, (User)f.tms::12, Wrong number of arguments supplied\nin (User)f.tms::12"},
      {Call("g", {}, 12), "Run-time error, (User)f.tms::12, Call to an undefined function 'g'\n"},
      {Call("f", {N(1)}, 12), "Run-time error, (User)f.tms::3, Can't delete this type of object\nin (User)f.tms::12"},
  };
  for (const Case& c : cases) {
    // Each case starts with no reports and no counted errors, so one case cannot affect the next.
    reports.boxes.clear();
    interp.errorCount = 0;
    Exec(c.call);
    ASSERT_EQ(reports.boxes.size(), 1u);
    EXPECT_EQ(reports.boxes[0], c.text);
  }
  EXPECT_EQ(Value("ran"), 1);  // only the last call ran the body
  EXPECT_TRUE(reports.events.empty());
  UserFolder = oldUser;
  AppFolder = oldApp;
}

TEST_F(StmtTest, BreakAndContinue) {
  // for i in 1..5: if (i == 2) continue; if (i == 4) break; sum += i
  Exec(Set("sum", N(0)));
  // The continue at 2 must still run the loop's step, or i would stay at 2 for good. The break at
  // 4 skips the step, so i ends at 4 and not 5.
  Exec(Loop(5, Block({NewIfElseThing(&interp, Op(V("i"), kOpEqual, N(2)), NewCtlFlowThing(&interp, 1, nullptr, 1),
                                     nullptr, nullptr, 1),
                      NewIfElseThing(&interp, Op(V("i"), kOpEqual, N(4)), NewCtlFlowThing(&interp, 2, nullptr, 1),
                                     nullptr, nullptr, 1),
                      Add("sum", N(1))})));
  EXPECT_EQ(Value("sum"), 2);  // passes 1 and 3
  EXPECT_EQ(Value("i"), 4);
  // A continue outside a loop ends with its function.
  Define("quit", {}, Block({NewCtlFlowThing(&interp, 1, nullptr, 1)}));
  Exec(Set("after", N(0)));
  // The continue inside "quit" must not reach this block, or the assignment after the call would
  // be skipped.
  Exec(Block({Call("quit", {}), Set("after", N(1))}));
  EXPECT_EQ(Value("after"), 1);
}

// An item a script flagged for deletion.
class DeletedProbe : public ProbeThing {
public:
  using ProbeThing::ProbeThing;
  int IsDeleted() override { return 1; }
};

TEST_F(StmtTest, ForEachSkipsDeletedItems) {
  ListThing* items = NewListThing(&interp, 1);
  items->AddKeyed(nullptr, N(1));
  items->AddKeyed(nullptr, new DeletedProbe(&interp, 1, kTmsObject));
  items->AddKeyed(nullptr, N(3));
  Exec(Set("list", items));
  Exec(Set("count", N(0)));
  // Adds up the values of the visited items: 1 + 3 = 4, with the flagged one between them left
  // out.
  Exec(NewForEachLoopThing(&interp, V("item"), V("list"), Add("count", V("item")), 1));
  EXPECT_EQ(Value("count"), 4);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(StmtTest, OutputWritesTheTextAsItIs) {
  FILE* f = std::tmpfile();
  Tamsel::Stream out{f, nullptr};
  interp.output = &out;
  Exec(Block({NewOutputterThing(&interp, NewStringThing(&interp, "a=", 1), 1),
              NewOutputterThing(&interp, N(1.0 / 3), 1)}));
  interp.output = nullptr;
  Exec(NewOutputterThing(&interp, N(2), 1));  // no output file: nothing
  char text[64] = {};
  std::rewind(f);
  // At most 63 bytes are read into the zeroed array, so the text stays terminated.
  std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // The number has ten digits, and no separator or line break is added. The 2 written without an
  // output is absent.
  EXPECT_STREQ(text, "a=0.3333333333");
}

// down(n): return down(n + 1), with no end; the return inside `ifs` nested
// if statements, each a block of its own.
bool RunawayRecursion(int ifs = 0) {
  Tamsel interp(nullptr, 1);
  ScriptReports reports;
  // Builds a call of "down" with the given argument, used both for the recursive call in the body
  // and for the first call.
  auto call = [&](TmsRef* arg) {
    TmsRef* args = NewStmtListThing(&interp, 1);
    args->InsertElement(0, arg);
    return NewFunctionCallThing(&interp, nullptr, NewIdentThing(&interp, "down", 1), args, 1);
  };
  TmsRef* params = NewStmtListThing(&interp, 1);
  params->InsertElement(0, NewIdentThing(&interp, "n", 1));
  TmsRef* body = NewStmtListThing(&interp, 1);
  body->InsertElement(0, NewCtlFlowThing(&interp, 3,
                                         call(NewBinryOpThing(&interp, interp.GetGlobal("n"), '+', "+",
                                                              NewDoubleThing(&interp, 1, 1), 1)),
                                         1));
  // Each turn puts the body so far inside `if (1)` in a new block, so with 8 turns every level of
  // the recursion evaluates eight more blocks and ifs.
  for (int i = 0; i < ifs; ++i) {
    TmsRef* block = NewStmtListThing(&interp, 1);
    block->InsertElement(0, NewIfElseThing(&interp, NewDoubleThing(&interp, 1, 1), body, nullptr, nullptr, 1));
    body = block;
  }
  interp.GetGlobal("down")->Assign(NewFunctionDefThing(&interp, params, body, 1));
  TmsHold top(call(NewDoubleThing(&interp, 1, 0)));
  top->Evaluate();
  // The error must be reported once, however many calls are left while the recursion unwinds.
  if (reports.boxes.size() != 1) return false;
  // The report names ten calls at each end and counts the thousands between.
  const std::string& box = reports.boxes[0];
  // 21 line breaks separate 22 lines: the message, ten calls, the count of those left out, and ten
  // more calls.
  int lines = 0;
  for (char c : box) lines += c == '\n';
  return box.find(", Function calls nested too deeply") != std::string::npos && lines == 21 &&
         box.find(" more calls ...\nin ") != std::string::npos;
}

struct Runaway {
  int ifs;
  bool ended = false;
};

// A pthread start routine takes and returns a bare pointer, so the input and the outcome both
// travel in the Runaway struct.
void* RunawayOnThread(void* run) {
  auto* r = static_cast<Runaway*>(run);
  r->ended = RunawayRecursion(r->ifs);
  return nullptr;
}

// Each level of the recursion takes more stack the more statements wrap
// the call, so the depth limit alone does not keep it on the stack.
TEST(StmtRecursionTest, RunawayRecursionEndsWithAnErrorOnTheMainThreadAndOnAWorker) {
  for (int ifs : {0, 8}) {
    EXPECT_TRUE(RunawayRecursion(ifs)) << ifs;
    bool onWorker = false;
    std::thread worker([&] { onWorker = RunawayRecursion(ifs); });
    // The join comes before the result is read, since the worker writes it through a reference to
    // this local.
    worker.join();
    EXPECT_TRUE(onWorker) << ifs;
    // A worker with a small stack.
    Runaway run{ifs};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 2 << 20 is 2 MiB. std::thread has no way to set a stack size, hence the direct use of
    // pthreads.
    pthread_attr_setstacksize(&attr, size_t{2} << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunawayOnThread, &run), 0);
    // The attributes are needed just for the creation, so they can go while the thread runs; `run`
    // must stay alive until the join.
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    EXPECT_TRUE(run.ended) << ifs;
  }
}

}  // namespace
