// The statement nodes of a script and its user functions. There are no call
// frames: locals and parameters save the value of the global variable of
// their name and give it back when the block or call ends, so a called
// function sees its callers' locals (dynamic scope). Each node finds the
// variables of its names once and saves and restores through them.
#pragma once

#include <cstddef>
#include <memory>

#include "script/tmsref.h"

class TmsCompiledBody;

class TmsStmtNode : public TmsRef {
public:
  TmsStmtNode(Tamsel* interp, int line, int code = 0) : TmsRef(interp, line), code(code) {}
  // Read from the element list itself, as no node overrides the element
  // accessors: operands are read on every evaluation.
  TmsRef* Operand(int i) { return i < elements.Count() ? elements.Items()[i] : nullptr; }
  int code;
};

#define TMS_STMT(Class, Name, Text)                                                              \
  class Class : public TmsStmtNode {                                                             \
  public:                                                                                        \
    using TmsStmtNode::TmsStmtNode;                                                              \
    TmsRef* Clone() override;                                                                    \
    TmsRef* Evaluate() override;                                                                 \
    /* Statements give no number: straight to Evaluate. */                                       \
    TmsRef* EvaluateNumber(double*, bool* isNumber) override {                                   \
      *isNumber = false;                                                                         \
      return Class::Evaluate();                                                                  \
    }                                                                                            \
    const char* TypeName() override { return Name; }                                             \
    void Describe(char* buf) override;                                                           \
    int Kind() override;                                                                         \
    TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;                       \
  };
TMS_STMT(StmtListThing, "Statement List", "StmtList")
TMS_STMT(OutputterThing, "Outputter", "Outputter")
TMS_STMT(ForLoopThing, "ForLoop", "ForLoop")
TMS_STMT(ForEachLoopThing, "ForEach", "ForEachLoop")
TMS_STMT(IfElseThing, "IfElse", "IfElse")
TMS_STMT(CtlFlowThing, "CtlFlow", "CtlFlow")
#undef TMS_STMT

class LocalDefThing : public TmsStmtNode {
public:
  using TmsStmtNode::TmsStmtNode;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override;
  TmsRef* EvaluateNumber(double*, bool* isNumber) override {
    *isNumber = false;
    return LocalDefThing::Evaluate();
  }
  const char* TypeName() override { return "LocalDef"; }
  void Describe(char* buf) override;
  int Kind() override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

private:
  // What the declared names stand for (null for a missing name), looked up
  // once: the symbol table never drops a name, so they stay the same.
  Tab<TmsRef*> vars;
  Tamsel* varsOf = nullptr;
};

class FunctionDefThing : public TmsStmtNode {
public:
  FunctionDefThing(Tamsel* interp, int line, int code = 0);
  ~FunctionDefThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override;
  const char* TypeName() override { return "FunctionDef"; }
  void Describe(char* buf) override;
  int Kind() override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // The call of FunctionCallThing::Invoke: each of the `count` arguments'
  // values holds one reference, which the call takes over (a parameter's
  // variable keeps it while the body runs). A plain number result comes
  // back in *number with *isNumber set and a null result.
  // Inline in each call (script/callinvoke.h): it is most of a call.
  [[gnu::always_inline]] inline TmsRef* CallTaking(TmsRef* const* args, int count, int line, double* number,
                                                   bool* isNumber);

private:
  // The variables of the parameters (null for a missing name), looked up
  // once: the symbol table never drops a name, so they stay the same.
  const Tab<TmsRef*>& ParamVars() { return paramsOf == interp ? paramVars : FindParamVars(); }
  const Tab<TmsRef*>& FindParamVars();
  Tab<TmsRef*> paramVars;
  Tamsel* paramsOf = nullptr;
  // The body laid out for its calls, made at the first call.
  std::unique_ptr<TmsCompiledBody> compiled;
  Tamsel* compiledFor = nullptr;
};

class FunctionCallThing : public TmsStmtNode {
public:
  using TmsStmtNode::TmsStmtNode;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override;
  TmsRef* EvaluateNumber(double* number, bool* isNumber) override;
  const char* TypeName() override { return "FunctionCall"; }
  void Describe(char* buf) override;
  int Kind() override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // The call, with argValue(i, node) giving the value of argument i
  // (script/callinvoke.h).
  template <typename ArgValue>
  TmsRef* Invoke(ArgValue argValue, double* number, bool* isNumber);

private:
  // The called name and, for a call without an object, its global, found
  // on the first call and kept (the symbol table never drops a name).
  void Resolve() {
    if (resolvedFor != interp) ResolveNow();
  }
  void ResolveNow();
  // An empty argument list of the interpreter's, in use until argDepth
  // drops back.
  Tab<TmsRef*>* TakeArgFrame();
  // A call that could not run, reported at the call; `named` adds the name.
  [[gnu::noinline]] void ReportFailure(const char* failure, bool named);
  Str name;
  TmsRef* global = nullptr;
  bool globalIsVariable = false;
  Tamsel* resolvedFor = nullptr;
  // The object and argument list operands, as found then.
  TmsRef* objectNode = nullptr;
  TmsRef* argList = nullptr;
};

// Calls nested deeper than this report an error instead of running out of
// stack; so does a call with less than the reserve of its thread's stack
// left, since how much stack a call level takes depends on the statements
// around the call (and the reserve leaves room for the report).
constexpr int kTmsMaxCallDepth = 5000;
constexpr size_t kTmsStackReserve = size_t{1} << 20;

// Gives the locals declared since the local stack had `depth` entries
// their saved values back, as a block does when it ends.
void TmsRestoreLocals(Tamsel* interp, int depth);

TmsRef* NewStmtListThing(Tamsel* interp, int line);
TmsRef* NewLocalDefThing(Tamsel* interp, TmsRef* names, int line);
TmsRef* NewOutputterThing(Tamsel* interp, TmsRef* expression, int line);
TmsRef* NewForLoopThing(Tamsel* interp, TmsRef* init, TmsRef* condition, TmsRef* step, TmsRef* body, int line);
TmsRef* NewForEachLoopThing(Tamsel* interp, TmsRef* target, TmsRef* list, TmsRef* body, int line);
TmsRef* NewIfElseThing(Tamsel* interp, TmsRef* condition, TmsRef* then, TmsRef* elseIfs, TmsRef* otherwise,
                       int line);
TmsRef* NewCtlFlowThing(Tamsel* interp, int code, TmsRef* value, int line);
TmsRef* NewFunctionDefThing(Tamsel* interp, TmsRef* params, TmsRef* body, int line);
TmsRef* NewFunctionCallThing(Tamsel* interp, TmsRef* object, TmsRef* name, TmsRef* args, int line);
