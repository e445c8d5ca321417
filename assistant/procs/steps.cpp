// Steps named by number and by position in the current procedure, their
// names said, steps deleted, and the step numbers a step refers to changed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/procedures_pvt.h"

namespace {

// Errors go back as values: a new tree made from the text takes the place of the result.
RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

constexpr const char* kNotInteger = "step number must be an integer";

// The procedure that the position procedures need: run or open.
RCLRule* OpenProcedure(RCLWorld* world) {
  // The mode is tested first, so an idle world gives null whatever CurrentProcedure would return.
  return world->recordMode == kProcIdle ? nullptr : CurrentProcedure(world);
}
RCLXTree* NoProcedure() { return Fail("no procedure being run or open for editing"); }

RCLXTree* Step(RCLWorld* world, int64_t n) {
  // Positions are worked out in 64 bits; a number beyond int is pinned to the nearest limit,
  // 3000000000 to 2147483647, instead of wrapping round to some real step.
  return StepValue(world, static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
}

// Steps lo to hi, clipped to the procedure's 1 to c.
RCLXTree* StepRange(RCLWorld* world, int64_t lo, int64_t hi, int c) {
  auto* list = new RCLXTree(kXList);
  // Clipping both ends first keeps huge arguments cheap: -5 to 1000000 with c 4 visits 1 to 4.
  // When lo passes hi the list stays empty.
  for (int64_t n = std::max<int64_t>(lo, 1); n <= std::min<int64_t>(hi, c); ++n)
    list->Append(Step(world, n));
  return list;
}

using Position = int64_t (*)(int64_t p, int64_t k, int c);

// The single-step answers: step f(p, k, c), k read as a whole number when
// the position needs one.
RCLXTree* StepAtPosition(RCLXTree* call, RCLWorld* world, Position f, bool readsK) {
  // f gets the recordStep, the number k (0 unless readsK) and the step count. Its answer isn't
  // clipped as in StepRange: STEPback with p 1 and k 3 asks for step -1.
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  int32_t k = 0;
  if (readsK && !WholeNumber(ArgNumber(ProcArg(call, 0)), &k)) return Fail(kNotInteger);
  return Step(world, f(world->recordStep, k, StepCount(procedure)));
}

// Points references of step b at d: those naming c, or any when c is -1.
int ChangeStepRefs(RCLWorld* world, RCLXTree* tree, int c, int d) {
  // Changes the tree in place, so STEPchg passes a copy, and returns how many references it
  // changed. Nodes other than lists, rule calls and procedure calls are not entered.
  if (!tree) return 0;
  const uint32_t type = tree->Type();
  if (type != kXList && type != kXRuleCall && type != kXProcCall) return 0;
  if (IsStepReference(world, tree)) {
    if (c != -1 && StepReferenceNumber(tree) != c) return 0;
    SetStepReference(world, tree, d);
    return 1;
  }
  int changed = 0;
  for (int i = 0; i < tree->Count(); ++i) changed += ChangeStepRefs(world, tree->Child(i), c, d);
  return changed;
}

}  // namespace

RCLXTree* STEPnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t n = 0;
  // Needs no open procedure: the number alone makes the value.
  if (!WholeNumber(ArgNumber(ProcArg(call, 1)), &n)) return Fail(kNotInteger);
  return StepValue(world, n);
}

RCLXTree* STEPsnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return NumberValue(world, ArgNumber(ProcArg(call, 0)));
}

RCLXTree* STEPnums(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* numbers = ProcArg(call, 1);
  auto* list = new RCLXTree(kXList);
  for (int i = 0; numbers && i < numbers->Count(); ++i) {
    int32_t n = 0;
    // A bad element is left out and reported in pendingLines, so the list can be shorter than the
    // numbers given.
    if (WholeNumber(ArgNumber(numbers->Child(i)), &n))
      list->Append(StepValue(world, n));
    else
      world->pendingLines.Add(kNotInteger, 0);
  }
  return list;
}

RCLXTree* STEPall(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  return StepRange(world, 1, StepCount(procedure), StepCount(procedure));
}

RCLXTree* STEPpsteps(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  // With p 5 and k 3 the range starts at 5 - 3 + 1 = 3 and gives steps 3, 4 and 5. p is 64 bits
  // wide so that the sums can't overflow.
  const int64_t p = world->recordStep, k = RoundedArg(ProcArg(call, 1));
  if (k < 1) return new RCLXTree(kXList);
  return StepRange(world, p - k + 1, p, StepCount(procedure));
}

RCLXTree* STEPnsteps(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  const int64_t p = world->recordStep, k = RoundedArg(ProcArg(call, 1));
  if (k < 1) return new RCLXTree(kXList);
  // With p 5 and k 2 this gives steps 6 and 7.
  return StepRange(world, p + 1, p + k, StepCount(procedure));
}

RCLXTree* STEPcurr(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!CurrentProcedure(world)) return NoProcedure();
  // recordStep is the current step's index from 0, so its number is one more. Read as a number,
  // the same value names the step before, which is what STEPprev returns.
  return Step(world, static_cast<int64_t>(world->recordStep) + 1);
}

RCLXTree* STEPlast(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  // The number of items tells the two phrasings apart: with 6 steps, a call of four or more items
  // gives step 5, a shorter one step 6.
  return Step(world, StepCount(procedure) - (call->Count() >= 4 ? 1 : 0));
}

RCLXTree* STEPplast(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // k counts from the end with 1 as the last step: with 6 steps, k 2 gives step 5.
  return StepAtPosition(
      call, world, [](int64_t, int64_t k, int c) { return c - k + 1; }, true);
}
RCLXTree* STEPprev(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return StepAtPosition(
      call, world, [](int64_t p, int64_t, int) { return p; }, false);
}
RCLXTree* STEPback(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // k 1 is the step before the current one, as in STEPprev; with p 4, k 2 gives step 3.
  return StepAtPosition(
      call, world, [](int64_t p, int64_t k, int) { return p - k + 1; }, true);
}
RCLXTree* STEPfoll(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The current step is p + 1, so the one after it is p + 2; STEPahead with k 1 gives the same.
  return StepAtPosition(
      call, world, [](int64_t p, int64_t, int) { return p + 2; }, false);
}
RCLXTree* STEPahead(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return StepAtPosition(
      call, world, [](int64_t p, int64_t k, int) { return p + k + 1; }, true);
}

RCLXTree* STEPsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const double v = ArgNumber(ProcArg(call, 1));
  RString text;
  // Casting NaN, an infinity or a value beyond int is undefined, so those are said as step 0. A
  // fraction is cut: 2.7 is said as step 2.
  text.Printf("step %d", std::isfinite(v) && std::fabs(v) < 2147483648.0 ? static_cast<int>(v) : 0);
  world->ShowAndSay(text.Text());
  return nullptr;
}

RCLXTree* STEPforget(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = OpenProcedure(world);
  if (!procedure) return NoProcedure();
  // The work is done on a copy, and the procedure gets it at the end, with references already
  // renumbered.
  RCLXTree* body = RCLXTree::intClone(ProcedureBody(procedure));
  if (!body) body = new RCLXTree(kXList);
  const int c = body->Count();
  std::vector<int> gone;
  const RCLXTree* numbers = ProcArg(call, 1);
  for (int i = 0; numbers && i < numbers->Count(); ++i) {
    const int n = RoundedArg(numbers->Child(i));
    if (n < 1 || n > c)
      world->pendingLines.Add("out of range step to delete", 0);
    else
      gone.push_back(n - 1);
  }
  // Sorting serves the binary search below, and a step named twice must go once, or its neighbour
  // would be deleted too.
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  Tab<int> map;
  // map takes an old index to its new one. With 5 steps and indexes 1 and 3 gone it is 0, 1, 1, 2,
  // 2: a deleted step maps to where the next kept step lands.
  for (int k = 0, below = 0; k < c; ++k) {
    map.Add(k - below);
    if (std::binary_search(gone.begin(), gone.end(), k)) ++below;
  }
  // Deleting from the end keeps the smaller indexes still to come valid.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) body->Delete(*it);
  RenumberStepRefs(world, body, map);
  const int p = world->recordStep;
  // The position moves with the steps; one outside the old steps, such as just past the last, has
  // no entry in map and is left alone.
  if (p >= 0 && p < c) world->recordStep = map[p];
  map.Release();
  SetProcedureBody(procedure, body);
  return nullptr;
}

RCLXTree* STEPchg(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* procedure = CurrentProcedure(world);
  if (!procedure) return Fail("no procedure open for editing");
  const int mode = world->recordMode;
  // The range test relies on the order of the mode constants between kProcEditing and
  // kProcRecordNew.
  if (mode < kProcEditing || mode > kProcRecordNew)
    return Fail("procedure is not open for editing");
  if (!rule) return Fail("bad rule");
  RCLAtom* stepWord = world->NewNonTerm("step");
  const HeldAtoms held{stepWord};
  int stepAt = -1, stepSlots = 0, first = -1, second = -1;
  for (int j = 0; j < rule->body.Count(); ++j) {
    RCLAtom* w = rule->body[j];
    if (w == stepWord) stepAt = j, ++stepSlots;
    if (w != Stock(kStockAnyNumber)) continue;
    if (first < 0)
      first = j;
    else if (second < 0)
      second = j;
  }
  // Exactly one _step item in the rule names the step to change, and 1 comes off to make an index.
  // Otherwise it is the current step when editing, and the one before recordStep in the other
  // modes allowed here.
  const int64_t b = stepSlots == 1 ? static_cast<int64_t>(RoundedArg(ProcArg(call, stepAt))) - 1
                                   : world->recordStep - (mode == kProcEditing ? 0 : 1);
  if (first < 0) return Fail("bad rule");
  // Two numbers mean old and new. A single number is the new one, and c becomes -1 to match any
  // reference.
  int c = RoundedArg(ProcArg(call, first)), d = c;
  if (second >= 0)
    d = RoundedArg(ProcArg(call, second));
  else
    c = -1;
  RCLXTree* body = RCLXTree::intClone(ProcedureBody(procedure));
  if (!body || b < 0 || b >= body->Count()) {
    RCLXTree::Release(body);
    return Fail("bad step number to change");
  }
  const int changed = ChangeStepRefs(world, body->Child(static_cast<int>(b)), c, d);
  // With one number, two matches would leave it unclear which was meant. Dropping the copy undoes
  // the changes already made in it.
  if (changed == 0 || (c == -1 && changed > 1)) {
    RCLXTree::Release(body);
    return Fail(changed == 0 ? "nothing to change" : "more than one change");
  }
  SetProcedureBody(procedure, body);
  return nullptr;
}
