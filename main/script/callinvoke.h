// A call of a named function, with each argument's value given by the
// caller's own evaluator: the node tree and a compiled function body both
// call this way, so the order of reads, the depth limit and the error
// texts are one code.
#pragma once

#include <memory>

#include "script/compiledbody.h"
#include "script/nodedispatch.h"
#include "script/stackroom.h"
#include "script/stmtnodes.h"
#include "script/tamsel.h"
#include "script/values.h"

TmsRef* FunctionDefThing::CallTaking(TmsRef* const* args, int count, int callLine, double* number,
                                            bool* isNumber) {
  *isNumber = false;
  // The parameters' variables, once looked up, are as many as the names;
  // they are looked up only for a call with the right count.
  auto wrongCount = [&] {
    Tamsel::ExecError(interp, "Wrong number of arguments supplied", callLine);
    for (int i = 0; i < count; ++i)
      if (args[i]) TmsRelease(args[i]);
    return nullptr;
  };
  if (paramsOf != interp) [[unlikely]] {
    TmsRef* params = Operand(0);
    if ((params ? params->elements.Count() : 0) != count) return wrongCount();
    FindParamVars();
  }
  const Tab<TmsRef*>& vars = paramVars;
  const int p = vars.Count();
  if (p != count) [[unlikely]]
    return wrongCount();
  // The interpreter is read once before the body and once after it: a
  // store through it could otherwise be to its own field, and it holds no
  // register while the body runs.
  {
    Tamsel* const tms = interp;
    if (tms->returnValue) tms->returnValue->Release();
    tms->returnValue = nullptr;
    tms->returnIsNumber = false;
  }
  // The values the parameters' variables held, given back after the body.
  constexpr int kInline = 8;
  TmsRef* inlineSaved[kInline];
  TmsRef** saved = p > kInline ? new TmsRef*[p] : inlineSaved;
  TmsRef* const* varItems = vars.Items();
  // A parameter's variable takes over its argument's reference; an argument
  // with no variable to take it stays held until the body has run.
  auto takes = [](TmsRef* var) { return var && var->tag == kTmsTagVariable; };
  for (int i = 0; i < p; ++i) {
    TmsRef* var = varItems[i];
    if (takes(var)) {
      TmsRef*& held = var->elements.Items()[0];
      saved[i] = held;
      held = args[i];
      continue;
    }
    if (!var) continue;
    TmsRef* old = var->Evaluate();
    saved[i] = old ? old->AddRef() : nullptr;
    var->Assign(args[i]);
  }
  // A body laid out for this interpreter is run without looking at the tree.
  if (compiledFor == interp && interp->compileBodies) {
    compiled->Run();
  } else if (TmsRef* body = Operand(1)) {
    if (!interp->compileBodies) {
      TmsRunStatement(body);
    } else {
      // Laid out at the first call; a redefinition is a new definition.
      compiled = std::make_unique<TmsCompiledBody>(body);
      compiledFor = interp;
      compiled->Run();
    }
  }
  for (int i = 0; i < p; ++i) {
    TmsRef* var = varItems[i];
    if (takes(var)) {
      TmsRef*& held = var->elements.Items()[0];
      TmsRef* current = held;
      held = saved[i];
      if (current) TmsRelease(current);
      continue;
    }
    if (var) {
      TmsRef* old = saved[i];
      var->Assign(old);
      if (old) old->Release();
    }
    if (args[i]) TmsRelease(args[i]);
  }
  if (saved != inlineSaved) [[unlikely]]
    delete[] saved;
  Tamsel* const tms = interp;
  TmsRef* r = tms->returnValue;
  tms->returnValue = nullptr;
  if (r) --r->refCount;
  if (tms->returnIsNumber) {
    *number = tms->returnNumber;
    *isNumber = true;
    tms->returnIsNumber = false;
  }
  if (tms->flowState <= Tamsel::kFlowEndsRun) tms->flowState = Tamsel::kFlowRun;
  return r;
}

template <typename ArgValue>
TmsRef* FunctionCallThing::Invoke(ArgValue argValue, double* number, bool* isNumber) {
  *isNumber = false;
  Resolve();
  TmsRef* object = nullptr;  // held
  TmsRef* target;
  bool isVariable;
  if (objectNode) {
    target = objectNode->Evaluate();
    if (target) object = target->AddRef();
    isVariable = target && target->tag == kTmsTagVariable;
  } else {
    target = global;
    isVariable = globalIsVariable;
  }
  // A variable answers as its value does; it is read again after the
  // arguments, which may assign to it.
  TmsRef* callee = isVariable ? static_cast<ContainerObThing*>(target)->Value() : target;
  // A script's function takes values.
  int nodes = callee && callee->tag != kTmsTagFunction ? callee->TakesNodeArgs() : 0;
  // The argument list is a statement list, read directly.
  const int argCount = argList ? argList->elements.Count() : 0;
  // The arguments' values, each held: the usual few in place, more in a
  // list kept from call to call.
  constexpr int kFew = 8;
  TmsRef* few[kFew];
  Tab<TmsRef*>* frame = nullptr;
  TmsRef** values = few;
  if (argCount > kFew) [[unlikely]] {
    frame = TakeArgFrame();
    frame->SetCount(argCount);
    values = frame->Items();
  }
  // The call's line stands on the stack of calls for its arguments and for
  // the call itself, not for the errors of the call.
  interp->callLines.Add(line);
  for (int i = 0; i < argCount; ++i) {
    TmsRef* a = argList->elements.Items()[i];
    TmsRef* v = nodes ? a : a ? argValue(i, a) : nullptr;
    values[i] = !nodes && v ? v->AddRef() : v;
  }
  TmsRef* r = nullptr;
  if (isVariable) callee = static_cast<ContainerObThing*>(target)->Value();
  const char* failure = nullptr;
  if (!target)
    failure = "Call to a non-function";
  else if (!callee)
    failure = "Call to an undefined function";
  else if (interp->callLines.Count() > kTmsMaxCallDepth || StackRoomShort(kTmsStackReserve))
    // Deeper recursion would overflow the stack of the thread running the
    // script and lose the user's unsaved work.
    failure = "Function calls nested too deeply";
  // Whether the values are still held here once the call is done.
  bool held = !nodes;
  if (!failure) {
    // Held for its run: a function may assign its own name, which would
    // otherwise free the body it is running.
    callee->AddRef();
    if (callee->tag == kTmsTagFunction) {
      // The function takes the values over, nodes given as they are held.
      if (nodes)
        for (int i = 0; i < argCount; ++i)
          if (values[i]) values[i]->AddRef();
      r = static_cast<FunctionDefThing*>(callee)->CallTaking(values, argCount, line, number, isNumber);
      held = false;
    } else {
      if (!frame) {
        frame = TakeArgFrame();
        for (int i = 0; i < argCount; ++i) frame->Add(values[i]);
      }
      r = callee->Call(name, *frame, line);
    }
    if (r) r->AddRef();
    // Still held by its variable, as a rule: no virtual Release then.
    if (callee->refCount > 1)
      --callee->refCount;
    else
      callee->Release();
  }
  interp->callLines.SetCount(interp->callLines.Count() - 1);
  if (failure) [[unlikely]]
    ReportFailure(failure, !callee && target);
  if (held) {
    // What a called object left in its list is released.
    const int n = frame ? frame->Count() : argCount;
    TmsRef* const* items = frame ? frame->Items() : values;
    for (int i = 0; i < n; ++i)
      if (TmsRef* a = items[i]) TmsRelease(a);
  }
  if (frame) --interp->argDepth;
  if (object) object->Release();
  if (r) --r->refCount;
  return r;
}
