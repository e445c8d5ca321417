// Running a recorded procedure step by step, and the steps' jumps and
// returns.
#include "assistant/engine/rcllog.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/procedures_pvt.h"

const char* LoopCanceled(RCLWorld* world) {
  if (!world->running.load()) return "for loop canceled due to exit";
  return world->HonourHalt("for loop canceled by request");
}

const char* RepeatCount(RCLWorld* world, double value, int32_t* out) {
  static_assert(kMaxRepeats == 1000000, "the refusals name the bound");
  if (!WholeNumber(value, out)) return "count must be an integer";
  if (*out > kMaxRepeats) return "a statement is repeated at most 1000000 times";
  // Both factors are at most the bound: the product fits.
  if (*out > 0 && world->repeatsRunning * *out > kMaxRepeats) {
    const char* why = "a statement is repeated at most 1000000 times, repetitions within repetitions multiplied";
    world->EndRequest(why);
    return why;
  }
  return nullptr;
}

Repeating::Repeating(RCLWorld* w, int32_t times) : world(w), outer(w->repeatsRunning) {
  if (times > 0) w->repeatsRunning *= times;
}

Repeating::~Repeating() { world->repeatsRunning = outer; }

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

// The procedure state around one run, put back whatever the run's end.
class RunScope {
 public:
  RunScope(RCLWorld* w, RCLRule* rule)
      : world(w), savedStep(w->recordStep), savedMode(w->recordMode) {
    saved = w->recording.Get();
    results = new BlockResults;
    results->procedure = rule;
    outer = w->blockResults;
    w->blockResults = results;
    w->recording = rule;
    w->recordStep = 0;
    w->recordMode = kProcRunning;
  }
  ~RunScope() {
    delete results;
    world->blockResults = outer;
    world->recording = saved.Get();
    world->recordStep = savedStep;
    world->recordMode = savedMode;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  RCLRule* Procedure() const { return results->procedure.Get(); }
  // The step's resolver goes into its slot; the next step starts from a
  // copy that carries its conditional flags over.
  void KeepResults(int step) {
    Tab<RCLResolver*>& slots = results->resolvers;
    while (slots.Count() <= step) slots.Add(nullptr);
    delete slots[step];
    slots[step] = world->resolver;
    world->resolver =
        world->resolver ? new RCLResolver(*world->resolver, 1) : new RCLResolver(world);
  }

 private:
  RCLWorld* world;
  WeakRulePtr saved;
  int savedStep, savedMode;
  BlockResults* results;
  BlockResults* outer;
};

// The parameters of the call in a new resolver scope; an argument that
// fails is the run's error and no scope is opened.
RCLXTree* BindParameters(RCLRule* rule, const RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  struct Parameter {
    RCLAtom* word;
    RCLXTree* value;
    int flags, mark;
  };
  Tab<Parameter> params;
  RCLXTree* failed = nullptr;
  for (int i = 0; i < call->Count() && i < rule->body.Count() && !failed; ++i) {
    RCLAtom* word = rule->body[i];
    if (!word || word->Kind() != Stock(kStockNonTerminal)) continue;
    const RCLXTree* child = call->Child(i);
    const bool raw = world->ShouldNotEval(rule, i);
    RCLXTree* value = raw ? RCLXTree::intClone(child) : RCLXTree::Eval(child, stuff, world);
    if (value && value->Type() == kXError) {
      failed = value;
      break;
    }
    RCLAtom* type = child ? child->NonTerm() : nullptr;
    if (!type && child && child->Type() == kXTerminal) type = KindType(world, child->Atom());
    const int mark = world->IsMetaObjectNT(type);
    params.Add(Parameter{word, value, raw ? 6 : 2, mark});
  }
  if (failed) {
    for (const Parameter& p : params) RCLXTree::Release(p.value);
  } else {
    PushResolver(world, new RCLResolver(world));
    for (const Parameter& p : params) world->resolver->AddInterp(p.word, p.value, p.flags, p.mark);
  }
  params.Release();
  return failed;
}

// Puts the repaired step into a copy of the body.
void ReplaceStep(RCLRule* procedure, int i, RCLXTree* step) {
  const RCLXTree* body = ProcedureBody(procedure);
  auto* copy = new RCLXTree(kXList, body->Atom());
  copy->SetNonTerm(body->NonTerm());
  for (int j = 0; j < body->Count(); ++j)
    copy->Append(j == i ? step : RCLXTree::intClone(body->Child(j)));
  SetProcedureBody(procedure, copy);
}

// A step that names rules that exist nowhere is parsed again from its
// words, and the new parse replaces it for good. Rules out of context still
// exist: such a step stays as it was recorded.
void RepairStep(RunScope& scope, int i, RCLWorld* world) {
  const RCLXTree* step = ProcedureBody(scope.Procedure())->Child(i);
  int outOfContext = 0;
  if (!step || world->CheckAnyMissing(step, &outOfContext) == 0) return;
  RCLXTree* fresh = nullptr;
  const bool parsed = world->ReparseXTree(step, fresh);
  // The reparse runs rules, which may forget the procedure or its steps.
  RCLRule* procedure = scope.Procedure();
  if (parsed && fresh && procedure && i < StepCount(procedure))
    ReplaceStep(procedure, i, fresh);
  else
    RCLXTree::Release(fresh);
}

int RoundedStep(const RCLXTree* node) {
  int32_t n = 0;
  return node && node->Atom() && CheckedInt(node->Atom()->number, &n) ? n : 0;
}

RCLXTree* Jump(RCLWorld* world, int64_t step) {
  const int n = step > INT32_MAX   ? INT32_MAX
                : step < INT32_MIN ? INT32_MIN
                                   : static_cast<int>(step);
  return new RCLXTree(kXJump, world->NewStep(n));
}

// The common checks of the go-to procedures: null when they may go on.
RCLXTree* CheckGoTo(RCLWorld* world) {
  if (world->recordMode == kProcIdle) return Fail("not running or editing, can't go to");
  if (!CurrentProcedure(world)) return Fail("no active block");
  return nullptr;
}

RCLXTree* BadStep() { return Fail("trying to `go to` bad step number"); }

const RCLXTree* SecondToLast(const RCLXTree* call) { return ProcArg(call, call->Count() - 2); }

}  // namespace

namespace {

// While a procedure runs its steps, every step that talks to the main
// program holds its lock (QilFace::EndStep), reads or none.
class ProcedureSteps {
 public:
  explicit ProcedureSteps(QilFace* face) : face_(face) {
    if (face_) ++face_->procedureSteps;
  }
  ~ProcedureSteps() {
    if (face_) --face_->procedureSteps;
  }
  ProcedureSteps(const ProcedureSteps&) = delete;
  ProcedureSteps& operator=(const ProcedureSteps&) = delete;

 private:
  QilFace* face_;
};

// What one step did to the run.
struct StepOutcome {
  enum { kGoOn, kStop, kReturned, kEnd } what = kGoOn;
  int next = 0;              // kGoOn: the index of the step to run next
  RCLXTree* node = nullptr;  // kStop: the error or break; kReturned: the value
};

// Runs step i of the running procedure (parsed again first when it names
// rules that exist nowhere). A step may change or forget the procedure, so
// it runs as a copy.
StepOutcome RunStep(RunScope& scope, int i, RCLStuff* stuff, RCLWorld* world) {
  StepOutcome out;
  out.next = i + 1;
  RepairStep(scope, i, world);
  RCLRule* procedure = scope.Procedure();
  if (!procedure) return out;  // the loop reports it
  if (i >= StepCount(procedure)) {
    out.what = StepOutcome::kEnd;
    return out;
  }
  const RCLXTree* step = ProcedureBody(procedure)->Child(i);
  if (world->log) world->log->RecordUsage(step);
  RCLXTree* copy = RCLXTree::intClone(step);
  RCLXTree* r = RCLXTree::Eval(copy, stuff, world);
  RCLXTree::Release(copy);
  const uint32_t type = r ? r->Type() : kXTerminal;
  if (type == kXError || type == kXBreak) {
    out.what = StepOutcome::kStop;
    out.node = r;
    return out;
  }
  if (type == kXReturn) {
    out.what = StepOutcome::kReturned;
    out.node = RCLXTree::intClone(r->Count() > 0 ? r->Child(0) : nullptr);
  } else if (type == kXJump) {
    const int m = RoundedStep(r);
    out.next = m >= 2 ? m - 1 : 0;
  } else if (type == kXEndSteps) {
    out.what = StepOutcome::kEnd;
  }
  RCLXTree::Release(r);
  return out;
}

}  // namespace

RCLXTree* CTLblock(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  // Only a rule carries the steps: a bare call has nothing to run.
  if (!rule) return Fail("no procedure to run");
  RunScope scope(world, rule);
  const ProcedureSteps steps(world->face);
  if (RCLXTree* failed = BindParameters(rule, call, stuff, world)) return failed;
  StepOutcome last;
  for (int i = 0;;) {
    RCLRule* procedure = scope.Procedure();
    if (!procedure) {
      last = {StepOutcome::kStop, 0, Fail("the running procedure was deleted")};
      break;
    }
    if (i >= StepCount(procedure)) break;
    if (const char* canceled = LoopCanceled(world)) {
      last = {StepOutcome::kStop, 0, Fail(canceled)};
      break;
    }
    // The main program's lock, once a step takes it, is held across the
    // steps to the sentence's end: let go between them, the user's click
    // landed between a step that selects and one that acts on the
    // selection. The main program still serves its window, a screen reader,
    // Quit and the close under the lock, and refuses the rest of the user's
    // input aloud; a wait lets go while it waits.
    last = RunStep(scope, i, stuff, world);
    if (last.what != StepOutcome::kGoOn) break;
    if (!scope.Procedure()) continue;
    // Only the loop moves the position: what a step wrote there goes.
    scope.KeepResults(i);
    world->recordStep = last.next;
    i = last.next;
  }
  RCLXTree* result = last.node;
  RCLRule* procedure = scope.Procedure();
  const bool failed = result && result->Type() == kXError;
  if (last.what != StepOutcome::kReturned && !failed && procedure &&
      procedure->head != Stock(kStockNtSentence)) {
    RCLXTree::Release(result);
    result = Fail("value must be returned");
  }
  PopResolver(world);
  return result;
}

RCLXTree* CTLgoto(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* e = CheckGoTo(world)) return e;
  const int n = RoundedStep(LastArg(call));
  if (n < 1) return BadStep();
  if (world->recordMode == kProcRunning) return Jump(world, n);
  world->recordStep = n - 1;
  return nullptr;
}

RCLXTree* CTLgoback(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* e = CheckGoTo(world)) return e;
  const int64_t p = world->recordStep, k = RoundedStep(SecondToLast(call));
  if (world->recordMode == kProcRunning) return Jump(world, p - k + 1);
  if (p - k < 0) return BadStep();
  world->recordStep = static_cast<int>(p - k);
  return nullptr;
}

RCLXTree* CTLgofwd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* e = CheckGoTo(world)) return e;
  const int64_t p = world->recordStep, k = RoundedStep(SecondToLast(call));
  if (world->recordMode == kProcRunning) return Jump(world, p + k + 1);
  if (p + k < 0 || p + k >= StepCount(CurrentProcedure(world))) return BadStep();
  world->recordStep = static_cast<int>(p + k);
  return nullptr;
}

RCLXTree* CTLnulret(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (world->recordMode != kProcRunning) return Fail("not running, can't return");
  RCLRule* procedure = CurrentProcedure(world);
  if (!procedure) return Fail("no active block");
  return Jump(world, static_cast<int64_t>(StepCount(procedure)) + 1);
}

RCLXTree* CTLreturn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (world->recordMode != kProcRunning || !CurrentProcedure(world))
    return Fail("no procedure to return from");
  const RCLXTree* v = LastArg(call);
  if (!v) return Fail("no value to return");
  auto* node = new RCLXTree(kXReturn);
  node->Append(RCLXTree::intClone(v));
  return node;
}

RCLXTree* CTLimmed(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return RCLXTree::intClone(ProcArg(call, 1));
}

RCLXTree* CTLcproc(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = CurrentProcedure(world);
  if (world->recordMode == kProcIdle || !procedure) return Fail("no current procedure");
  return new RCLXTree(kXTerminal, procedure->name);
}
