// Creating, opening, recording and finishing procedures; the step
// references kept right when steps move; the type a procedure returns.
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/procedures_pvt.h"

RCLRule* CurrentProcedure(RCLWorld* world) { return world->recording.Get(); }
RCLXTree* ProcedureBody(const RCLRule* procedure) {
  return procedure ? procedure->auxiliary : nullptr;
}
int StepCount(const RCLRule* procedure) {
  const RCLXTree* body = ProcedureBody(procedure);
  return body ? body->Count() : 0;
}
void SetProcedureBody(RCLRule* procedure, RCLXTree* body) { procedure->SetAuxiliary(body); }

bool WholeNumber(double value, int32_t* out) {
  int32_t n = 0;
  if (!CheckedInt(value, &n) || static_cast<double>(n) != value) return false;
  *out = n;
  return true;
}

int32_t RoundedArg(const RCLXTree* arg) {
  int32_t n = 0;
  return CheckedInt(ArgNumber(arg), &n) ? n : 0;
}

RCLAtom* KindType(RCLWorld* world, const RCLAtom* atom) {
  return atom && atom->Kind() ? world->IntoNonTerm(atom->Kind()) : nullptr;
}

RCLXTree* NumberValue(RCLWorld* world, double v) {
  return new RCLXTree(kXTerminal, world->NewNumber(v));
}
RCLXTree* StepValue(RCLWorld* world, int n) { return new RCLXTree(kXTerminal, world->NewStep(n)); }

void PushResolver(RCLWorld* world, RCLResolver* fresh) {
  world->savedResolvers.Add(world->resolver);
  world->resolver = fresh;
}

void PopResolver(RCLWorld* world) {
  delete world->resolver;
  const int n = world->savedResolvers.Count();
  world->resolver = world->savedResolvers[n - 1];
  world->savedResolvers.SetCount(n - 1);
}

bool IsStepReference(RCLWorld* world, const RCLXTree* node) {
  if (!node || node->Type() != kXRuleCall || !node->Atom()) return false;
  const RCLRule* r = world->rules->FindRule(node->Atom());
  return r && r->outcome == Stock(kStockSTEPnum) && r->body.Count() > 1 &&
         r->body[1] == Stock(kStockAnyNumber) && node->Count() > 1;
}

int StepReferenceNumber(const RCLXTree* node) { return RoundedArg(node->Child(1)); }

void SetStepReference(RCLWorld* world, RCLXTree* node, int n) {
  node->Delete(1);
  node->Append(NumberValue(world, n));
}

void RenumberStepRefs(RCLWorld* world, RCLXTree* tree, const Tab<int>& map) {
  if (!tree) return;
  const uint32_t type = tree->Type();
  if (type != kXList && type != kXRuleCall && type != kXProcCall) return;
  if (IsStepReference(world, tree)) {
    const int n = StepReferenceNumber(tree);
    const int size = map.Count();
    const int to = n < 1 ? 1 : n <= size ? map[n - 1] + 1 : size + 1;
    if (to != n) SetStepReference(world, tree, to);
    return;
  }
  for (int i = 0; i < tree->Count(); ++i) RenumberStepRefs(world, tree->Child(i), map);
}

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

bool IsMetaObjectType(RCLWorld* world, RCLAtom* t) { return world->IsMetaObjectNT(t) != 0; }

// Two return types met in one body: their common type, or "no".
RCLAtom* Combine(RCLWorld* world, RCLAtom* t, RCLAtom* u) {
  RCLAtom* no = Stock(kStockNo);
  if (!IsMetaObjectType(world, t) || !IsMetaObjectType(world, u)) return no;
  if (RCLAtom* single = world->MetaSingularOf(t)) {
    RCLAtom* other = world->MetaSingularOf(u) ? world->MetaSingularOf(u) : u;
    RCLAtom* common = world->MetaPluralOf(world->MetaInCommon(single, other));
    return common ? common : no;
  }
  if (world->MetaPluralOf(t) && world->MetaPluralOf(u)) return world->MetaInCommon(t, u);
  return no;
}

// The procedure's right side as one line of text.
void RightSideText(RCLWorld* world, const RCLRule* procedure, RString& out) {
  RAtomList words;
  world->ReconstructRHS(procedure, words, 1);
  world->ReconstructText(words, out, 1);
}

// Opens a procedure for editing, new steps going to its end.
RCLXTree* Open(RCLWorld* world, RCLRule* procedure) {
  world->recording = procedure;
  world->recordMode = kProcEditing;
  world->recordStep = StepCount(procedure);
  world->ShowAndSay("editing");
  return new RCLXTree(kXTerminal, procedure->name);
}

// Files the procedure again under the type it returns.
void Refile(RCLWorld* world, RCLRule* procedure, RCLAtom* type) {
  world->rules->DeIndexRule(procedure);
  type->AddRef();
  Release(procedure->head);
  procedure->head = type;
  RCLXTree* body = RCLXTree::intClone(ProcedureBody(procedure));
  if (!body) body = new RCLXTree(kXList);
  body->SetNonTerm(type);
  SetProcedureBody(procedure, body);
  world->rules->AddRule(procedure);
  world->SettleLiveness(procedure);
}

void Close(RCLWorld* world) {
  world->recording = nullptr;
  world->recordStep = 0;
  world->recordMode = kProcIdle;
}

enum class Finish { kPlain, kToEditing, kClose };

RCLXTree* FinishProcedure(RCLWorld* world, Finish how) {
  RCLRule* procedure = CurrentProcedure(world);
  const int mode = world->recordMode;
  if (!procedure || mode < kProcEditing || mode > kProcRecordNew)
    return Fail("not currently editing or recording");
  RCLAtom* type = FindReturnType(world, ProcedureBody(procedure));
  if (type == Stock(kStockNo)) {
    world->recordMode = kProcEditing;
    return Fail("all return values must have the same type, please fix (now editing)");
  }
  if (type) Refile(world, procedure, type);
  RString line("finished recording procedure for ");
  line.Append(procedure->name->Text());
  RString words;
  RightSideText(world, procedure, words);
  line.Append(how == Finish::kPlain ? " to \"" : " to ");
  line.Append(words.Text() ? words.Text() : "");
  if (how == Finish::kPlain) line.Append("\"");
  if (type) {
    line.Append(" that produces ");
    world->NonTerminalWords(type, line);
  }
  world->showList.Add(line.Text(), 0);
  if (world->speechOn) {
    RString said("finished recording ");
    said.Append(procedure->name->Text());
    world->sayList.Add(said.Text(), 0);
  }
  const bool backToEditing =
      how == Finish::kToEditing || (how == Finish::kPlain && mode == kProcRecordEdit);
  if (backToEditing)
    world->recordMode = kProcEditing;
  else
    Close(world);
  return nullptr;
}

// The name words of the last argument; empty for none.
void NameWords(const RCLXTree* call, RAtomList& out) {
  const RCLXTree* words = LastArg(call);
  for (int i = 0; words && i < words->Count(); ++i)
    if (words->Child(i)) out.Add(words->Child(i)->Atom());
}

}  // namespace

RCLAtom* FindReturnType(RCLWorld* world, const RCLXTree* tree) {
  if (!tree) return nullptr;
  const uint32_t type = tree->Type();
  if (type != kXList && type != kXRuleCall && type != kXProcCall) return nullptr;
  if (type == kXRuleCall && tree->Atom()) {
    const RCLRule* r = world->rules->FindRule(tree->Atom());
    if (r && r->outcome == Stock(kStockCTLreturn))
      return tree->Count() > 1 && tree->Child(1) ? tree->Child(1)->NonTerm() : nullptr;
  }
  RCLAtom* t = nullptr;
  for (int i = 0; i < tree->Count(); ++i) {
    RCLAtom* u = FindReturnType(world, tree->Child(i));
    if (!u) continue;
    if (u == Stock(kStockNo)) return u;
    if (!t)
      t = u;
    else if (u != t)
      t = Combine(world, t, u);
    if (t == Stock(kStockNo)) return t;
  }
  return t;
}

RCLXTree* RCLWorld::RecordParse(const RCLXTree* parse) {
  RCLRule* procedure = CurrentProcedure(this);
  if (!parse || !procedure || recordMode == kProcIdle) return nullptr;
  const RCLXTree* step = parse;
  if (parse->Type() == kXRuleCall && parse->Atom()) {
    const RCLRule* r = rules->FindRule(parse->Atom());
    RCLAtom* topRoot = NewNonTerm("top_root");
    const HeldAtoms held{topRoot};
    if (r && r->head == topRoot) step = parse->Count() > 0 ? parse->Child(0) : nullptr;
  }
  RCLXTree* body = RCLXTree::intClone(ProcedureBody(procedure));
  if (!body) body = new RCLXTree(kXList);
  const int n = body->Count(), p = recordStep;
  Tab<int> map;
  for (int i = 0; i < n; ++i) map.Add(p < 0 || i >= p ? i + 1 : i);
  if (p < n) RenumberStepRefs(this, body, map);
  map.Release();
  const int at = p < 0 ? 0 : p < n ? p : n;
  auto* rebuilt = new RCLXTree(kXList, body->Atom());
  rebuilt->SetNonTerm(body->NonTerm());
  for (int i = 0; i <= n; ++i) {
    if (i == at) rebuilt->Append(RCLXTree::intClone(step));
    if (i < n) rebuilt->Append(body->TakeChild(i));
  }
  RCLXTree::Release(body);
  SetProcedureBody(procedure, rebuilt);
  showList.Add(p < 0 ? "prepended" : p < n ? "inserted" : "added", 0);
  ++recordStep;
  return nullptr;
}

RCLXTree* CTLcreate(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList words;
  NameWords(call, words);
  if (words.Count() == 0) return Fail("malformed new rule?");
  RCLRule* procedure = world->NewRule(Stock(kStockNtSentence), words, Stock(kStockCTLblock));
  SetProcedureBody(procedure, new RCLXTree(kXList));
  world->recording = procedure;
  world->recordStep = 0;
  world->recordMode = kProcRecordNew;
  RString line("recording procedure for \"");
  RightSideText(world, procedure, line);
  line.Append("\"");
  world->ShowAndSay(line.Text());
  return new RCLXTree(kXTerminal, procedure->name);
}

RCLXTree* CTLedit(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList words;
  NameWords(call, words);
  if (words.Count() == 0) return Fail("malformed rule?");
  RCLRule probe(nullptr, words, Stock(kStockCTLblock));
  int count = 0;
  RCLRule* found = world->rules->FindByExample(&probe, &count);
  if (!found || count == 0) return Fail("can't find the existing procedure");
  if (count > 1) return Fail("more than one existing procedure?");
  return Open(world, found);
}

RCLXTree* CTLeditrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* name = ProcArg(call, 1);
  RCLRule* found = name && name->Atom() ? world->rules->FindRule(name->Atom()) : nullptr;
  if (!found) return Fail("can't find the existing procedure");
  if (found->outcome != Stock(kStockCTLblock)) return Fail("can only edit a procedure");
  return Open(world, found);
}

RCLXTree* CTLrecord(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!CurrentProcedure(world)) return Fail("no edit procedure");
  world->recordMode = kProcRecordEdit;
  world->ShowAndSay("recording");
  return nullptr;
}

RCLXTree* CTLfinish(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return FinishProcedure(world, Finish::kPlain);
}
RCLXTree* CTLfinishrec(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return FinishProcedure(world, Finish::kToEditing);
}
RCLXTree* CTLfinishedt(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return FinishProcedure(world, Finish::kClose);
}
