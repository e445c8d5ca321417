/*
 * Runs a script's statements as a tree of nodes, each with its parts at fixed operand positions
 * set by the New functions at the end. Break, continue and return travel as a flow state in the
 * interpreter: CtlFlowThing sets it, statement lists stop on it, and loops consume or pass it on.
 * The error count stops lists and loops in the same way. Locals are global variables whose old
 * values wait on a stack until the statement list that declared them ends. Function results and
 * call arguments also pass through the interpreter.
 */
#include "script/stmtnodes.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "script/callinvoke.h"
#include "script/compiledbody.h"
#include "script/nodedispatch.h"
#include "script/stackroom.h"
#include "script/tamsel.h"
#include "script/tmswatch.h"
#include "script/values.h"

namespace {

template <typename T>
TmsRef* CloneStmt(T* self) {
  auto* copy = new T(self->interp, self->line, self->code);
  copy->CopyFrom(self);
  // The tag is copied by hand because several node kinds get theirs from a New function rather
  // than from the constructor.
  copy->tag = self->tag;
  return copy;
}

TmsRef* Make(TmsStmtNode* node, std::initializer_list<TmsRef*> operands) {
  // Null operands are inserted as well, so positions stay fixed: a for loop without a condition
  // still has its step at 2 and its body at 3.
  for (TmsRef* o : operands) node->InsertElement(node->ElementCount(), o);
  return node;
}

void Run(TmsRef* node) {
  if (node) TmsRunStatement(node);
}

bool Errors(Tamsel* interp) { return interp && interp->errorCount != 0; }
int& Flow(Tamsel* interp) { return interp->flowState; }

// After a loop body: whether the loop stops, by the flow state.
bool LoopStops(Tamsel* interp) {
  int& f = Flow(interp);
  // Return, and states above kFlowEndsRun, stay set so that the enclosing lists and loops stop
  // too. Break and continue are reset below, so they act on the innermost loop only.
  if (f == Tamsel::kFlowReturn || f > Tamsel::kFlowEndsRun) return true;
  if (f == Tamsel::kFlowBreak) {
    f = Tamsel::kFlowRun;
    return true;
  }
  if (f == Tamsel::kFlowContinue) f = Tamsel::kFlowRun;
  return false;
}

void NameOf(TmsRef* node, char* name) {
  // The buffer must hold 256 bytes. It is emptied first so that it is a valid string even if
  // nothing gets written.
  name[0] = 0;
  node->ToCString(name, 256);
}

}  // namespace

#define TMS_STMT_COMMON(Class, Text, KindValue)                                      \
  TmsRef* Class::Clone() { return CloneStmt(this); }                                 \
  void Class::Describe(char* buf) { std::snprintf(buf, 256, "%s", Text); }         \
  int Class::Kind() { return KindValue; }
TMS_STMT_COMMON(StmtListThing, "StmtList", kTmsNone)
TMS_STMT_COMMON(LocalDefThing, "LocalDef", kTmsNone)
TMS_STMT_COMMON(OutputterThing, "Outputter", kTmsNone)
TMS_STMT_COMMON(ForLoopThing, "ForLoop", kTmsNone)
TMS_STMT_COMMON(ForEachLoopThing, "ForEachLoop", kTmsNone)
TMS_STMT_COMMON(IfElseThing, "IfElse", kTmsNone)
TMS_STMT_COMMON(FunctionDefThing, "FunctionDef", kTmsFunction)
TMS_STMT_COMMON(FunctionCallThing, "FunctionCall", kTmsFunction)
#undef TMS_STMT_COMMON

TmsRef* CtlFlowThing::Clone() { return CloneStmt(this); }
void CtlFlowThing::Describe(char* buf) { std::snprintf(buf, 256, "CtlFlow %d", code); }
int CtlFlowThing::Kind() { return kTmsExpression; }

// Only a function definition can be called.
#define TMS_NOT_CALLABLE(Class) \
  TmsRef* Class::Call(const char* name, Tab<TmsRef*>& args, int line) { return TmsRef::Call(name, args, line); }
TMS_NOT_CALLABLE(StmtListThing)
TMS_NOT_CALLABLE(LocalDefThing)
TMS_NOT_CALLABLE(OutputterThing)
TMS_NOT_CALLABLE(ForLoopThing)
TMS_NOT_CALLABLE(ForEachLoopThing)
TMS_NOT_CALLABLE(IfElseThing)
TMS_NOT_CALLABLE(CtlFlowThing)
TMS_NOT_CALLABLE(FunctionCallThing)
#undef TMS_NOT_CALLABLE

TmsRef* StmtListThing::Evaluate() {
  Flow(interp) = Tamsel::kFlowRun;
  // Locals declared while this list runs are saved above this depth; a nested list has already
  // restored its own by the time it returns.
  const int depth = interp->localSaves.Count();
  TmsRef** items = elements.Items();
  // The state that ended the list is left as it is, which is how a break inside the body reaches
  // the loop around it.
  for (int i = 0; i < elements.Count() && Flow(interp) == Tamsel::kFlowRun && !Errors(interp); ++i)
    Run(items[i]);
  // Reached after an error, a break or a return as well, so the variables get their old values
  // back however the list ends.
  TmsRestoreLocals(interp, depth);
  return nullptr;
}

void TmsRestoreLocals(Tamsel* interp, int depth) {
  Tab<Tamsel::LocalSave>& saves = interp->localSaves;
  // The newest save goes back first. If a variable was saved as 1 and later again as 2, it gets 2
  // and then 1, the value it had before the list.
  while (saves.Count() > depth) {
    Tamsel::LocalSave s = saves.Items()[saves.Count() - 1];
    saves.SetCount(saves.Count() - 1);
    if (s.variable->tag == kTmsTagVariable) {
      // The variable takes the saved reference back.
      TmsRef* current = s.variable->elements.Items()[0];
      // The slot is filled before the old value is released, so the variable never points at a
      // released object.
      s.variable->elements.Items()[0] = s.saved;
      if (current) current->Release();
      continue;
    }
    // Other targets are restored through Assign, after which the reference that LocalDefThing took
    // for the save is dropped.
    s.variable->Assign(s.saved);
    if (s.saved) s.saved->Release();
  }
}

TmsRef* LocalDefThing::Evaluate() {
  TmsRef* names = Operand(0);
  // The names are looked up once per interpreter and the variables kept for later runs. A missing
  // name keeps its place as null and is skipped below.
  if (varsOf != interp) {
    vars.Clear();
    for (int i = 0; names && i < names->ElementCount(); ++i) {
      TmsRef* n = names->ElementAt(i);
      Str name;
      if (n) n->ToStr(name);
      vars.Add(n ? interp->GetGlobal(name) : nullptr);
    }
    varsOf = interp;
  }
  for (int i = 0; i < vars.Count(); ++i) {
    TmsRef* var = vars.Items()[i];
    if (!var) continue;
    if (var->tag == kTmsTagVariable) {
      // The saved value takes over the variable's reference; the variable
      // starts empty.
      interp->localSaves.Add({var, var->elements.Items()[0]});
      // Cleared without a release, because the reference now belongs to the save.
      var->elements.Items()[0] = nullptr;
      continue;
    }
    TmsRef* value = var->Evaluate();
    // Here the save needs a reference of its own, since Assign(nullptr) may drop the one the
    // variable holds.
    interp->localSaves.Add({var, value ? value->AddRef() : nullptr});
    var->Assign(nullptr);
  }
  return nullptr;
}

TmsRef* OutputterThing::Evaluate() {
  if (!Operand(0)) return nullptr;
  // Called without a buffer, ToCString returns allocated text that must be freed here, whether or
  // not there is an output to write it to.
  char* text = Operand(0)->ToCString(nullptr, 0);
  if (text && interp->output && interp->output->file) std::fputs(text, interp->output->file);
  std::free(text);
  return nullptr;
}

TmsRef* ForLoopThing::Evaluate() {
  Flow(interp) = Tamsel::kFlowRun;
  Run(Operand(0));
  for (;;) {
    // Without a condition the loop runs until a break, a return, an error or the watch tick stops
    // it. The tick is asked in each round, so even an empty body can be stopped.
    if (Operand(1) && TmsConditionValue(Operand(1)) == 0) break;
    if (Errors(interp) || TmsWatchTick(interp, line)) break;
    // The body is operand 3 but runs before the step, operand 2. After a continue LoopStops
    // returns false, so the step still runs; after a break it does not.
    Run(Operand(3));
    if (Errors(interp) || LoopStops(interp)) break;
    Run(Operand(2));
    if (Errors(interp)) break;
  }
  return nullptr;
}

TmsRef* ForEachLoopThing::Evaluate() {
  Flow(interp) = Tamsel::kFlowRun;
  if (!Operand(1)) return nullptr;
  // Held for the whole loop, because the body may assign over the variable the list came from.
  TmsHold list(Operand(1)->Evaluate());
  if (!list.get()) return nullptr;
  // The count is taken once and items are numbered from 1, so items added by the body are not
  // visited.
  int n = list->ObjectCount();
  for (int i = 1; i <= n; ++i) {
    TmsRef* item = list->ObjectAt(i, line);
    if (Operand(0)) Operand(0)->Assign(item);
    if (Errors(interp) || TmsWatchTick(interp, line)) break;
    // An item may have been deleted by an earlier round. It is skipped, but the loop variable has
    // already been set to it.
    if (item && item->IsDeleted()) continue;
    Run(Operand(2));
    if (Errors(interp) || LoopStops(interp)) break;
  }
  return nullptr;
}

TmsRef* IfElseThing::Evaluate() {
  if (Operand(0) && TmsConditionValue(Operand(0)) != 0) {
    Run(Operand(1));
    return nullptr;
  }
  TmsRef* pairs = Operand(2);
  // Conditions and bodies alternate, and the first true condition ends the search. A last
  // condition without a body is ignored: with 5 elements only those at 0 and 2 are tested.
  for (int i = 0; pairs && i + 1 < pairs->ElementCount(); i += 2) {
    TmsRef* c = pairs->ElementAt(i);
    if (!c || TmsConditionValue(c) == 0) continue;
    Run(pairs->ElementAt(i + 1));
    return nullptr;
  }
  Run(Operand(3));
  return nullptr;
}

TmsRef* CtlFlowThing::Evaluate() {
  if (Operand(0)) {
    // The old result is dropped before the expression runs, because functions called in the
    // expression return through the same fields; the new result is stored afterwards.
    if (interp->returnValue) interp->returnValue->Release();
    interp->returnValue = nullptr;
    interp->returnIsNumber = false;
    double number;
    bool isNumber;
    TmsRef* v = TmsEvaluateNode(Operand(0), &number, &isNumber);
    if (isNumber) {
      interp->returnNumber = number;
      interp->returnIsNumber = true;
    } else {
      interp->returnValue = v ? v->AddRef() : nullptr;
    }
  }
  // Set only after the expression, since statement lists run by it reset the state. A state above
  // kFlowEndsRun is kept, so a return cannot cancel it.
  if (Flow(interp) <= Tamsel::kFlowEndsRun) Flow(interp) = code;
  return nullptr;
}

FunctionDefThing::FunctionDefThing(Tamsel* interp, int line, int code) : TmsStmtNode(interp, line, code) {
  tag = kTmsTagFunction;
}

FunctionDefThing::~FunctionDefThing() = default;

// Reaching a definition does not run its body; that happens through Call.
TmsRef* FunctionDefThing::Evaluate() { return this; }

const Tab<TmsRef*>& FunctionDefThing::FindParamVars() {
  paramVars.Clear();
  TmsRef* params = Operand(0);
  char text[256];
  for (int i = 0; params && i < params->ElementCount(); ++i) {
    TmsRef* n = params->ElementAt(i);
    if (n) NameOf(n, text);
    // Parameters are global variables found by name. A missing name adds null, so positions still
    // match the arguments.
    paramVars.Add(n ? interp->GetGlobal(text) : nullptr);
  }
  paramsOf = interp;
  return paramVars;
}

TmsRef* FunctionDefThing::Call(const char* name, Tab<TmsRef*>& args, int callLine) {
  // The caller keeps its own references: the call is given one more each.
  for (TmsRef* a : args)
    if (a) a->AddRef();
  double number;
  bool isNumber;
  TmsRef* r = CallTaking(args.Items(), args.Count(), callLine, &number, &isNumber);
  // A number comes back without an object, so one is made here for callers that need a value.
  return isNumber ? NewDoubleThing(interp, line, number) : r;
}

void FunctionCallThing::ResolveNow() {
  name.Empty();
  if (Operand(0)) Operand(0)->ToStr(name);
  objectNode = Operand(2);
  argList = Operand(1);
  // The global is looked up only for a plain call; with an object node the name belongs to that
  // object. resolvedFor records which interpreter the result is valid for.
  global = objectNode ? nullptr : interp->GetGlobal(name);
  globalIsVariable = global && global->tag == kTmsTagVariable;
  resolvedFor = interp;
}

Tab<TmsRef*>* FunctionCallThing::TakeArgFrame() {
  // Argument lists are reused by call depth: in f(g(1)), if f has taken list 0, g gets list 1.
  // They are kept by pointer, so adding one does not move those in use. The caller must lower
  // argDepth again when its call ends.
  if (interp->argFrames.Count() == interp->argDepth) interp->argFrames.Add(new Tab<TmsRef*>);
  Tab<TmsRef*>* frame = interp->argFrames.Items()[interp->argDepth++];
  frame->Clear();
  return frame;
}

void FunctionCallThing::ReportFailure(const char* failure, bool named) {
  if (!named) {
    Error(failure);
    return;
  }
  Str message;
  message.Printf("%s '%s'\n", failure, name.Text());
  Error(message);
}

TmsRef* FunctionCallThing::Evaluate() {
  double number;
  bool isNumber;
  TmsRef* r = EvaluateNumber(&number, &isNumber);
  return isNumber ? NewDoubleThing(interp, line, number) : r;
}

TmsRef* FunctionCallThing::EvaluateNumber(double* number, bool* isNumber) {
  // Arguments are evaluated one by one through this function; their index is not needed.
  return Invoke([](int, TmsRef* a) { return TmsArgumentValue(a); }, number, isNumber);
}

TmsRef* NewStmtListThing(Tamsel* interp, int line) {
  TmsRef* node = new StmtListThing(interp, line);
  node->tag = kTmsTagStmtList;
  return node;
}
TmsRef* NewLocalDefThing(Tamsel* interp, TmsRef* names, int line) {
  return Make(new LocalDefThing(interp, line), {names});
}
TmsRef* NewOutputterThing(Tamsel* interp, TmsRef* expression, int line) {
  return Make(new OutputterThing(interp, line), {expression});
}
TmsRef* NewForLoopThing(Tamsel* interp, TmsRef* init, TmsRef* condition, TmsRef* step, TmsRef* body, int line) {
  return Make(new ForLoopThing(interp, line), {init, condition, step, body});
}
TmsRef* NewForEachLoopThing(Tamsel* interp, TmsRef* target, TmsRef* list, TmsRef* body, int line) {
  return Make(new ForEachLoopThing(interp, line), {target, list, body});
}
TmsRef* NewIfElseThing(Tamsel* interp, TmsRef* condition, TmsRef* then, TmsRef* elseIfs, TmsRef* otherwise,
                       int line) {
  TmsRef* node = Make(new IfElseThing(interp, line), {condition, then, elseIfs, otherwise});
  node->tag = kTmsTagIf;
  return node;
}
TmsRef* NewCtlFlowThing(Tamsel* interp, int code, TmsRef* value, int line) {
  TmsRef* node = Make(new CtlFlowThing(interp, line, code), {value});
  node->tag = kTmsTagFlow;
  return node;
}
TmsRef* NewFunctionDefThing(Tamsel* interp, TmsRef* params, TmsRef* body, int line) {
  return Make(new FunctionDefThing(interp, line), {params, body});
}
TmsRef* NewFunctionCallThing(Tamsel* interp, TmsRef* object, TmsRef* name, TmsRef* args, int line) {
  // The operand order differs from the parameter order: name 0, arguments 1, object 2, as
  // ResolveNow reads them.
  TmsRef* node = Make(new FunctionCallThing(interp, line), {name, args, object});
  node->tag = kTmsTagCall;
  return node;
}
