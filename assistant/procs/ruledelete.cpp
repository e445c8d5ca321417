#include "assistant/procs/ruledelete.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/sortedlist.h"

namespace {

// The ground rules (creator 0) are the language itself: a sentence that
// took one could leave an assistant that reads nothing, not even "exit".
// Null when the names hold none.
RCLXTree* RefuseGroundRules(RCLWorld* world, const RCLXTree* names) {
  int ground = 0;
  const RCLRule* first = nullptr;
  for (int k = 0; k < ElementCount(names); ++k)
    if (const RCLRule* r = ArgRule(world, Element(names, k)); r && r->creator == 0 && ground++ == 0) first = r;
  if (ground == 0) return nullptr;
  RString text;
  if (ground == 1)
    text.Printf("%s is a ground rule: ground rules cannot be deleted or forgotten.", first->name->Text());
  else
    text.Printf("%d of these rules are ground rules: ground rules cannot be deleted or forgotten, so none was.",
                ground);
  return new RCLXTree(text.Text());
}

// Forgets the rules the list names, or answers the error naming the rules
// outside the list that use them.
RCLXTree* DeleteUnused(RCLWorld* world, const RCLXTree* names, const char* what) {
  if (RCLXTree* refused = RefuseGroundRules(world, names)) return refused;
  SortedList<RCLRule*> set, users;
  for (int k = 0; k < ElementCount(names); ++k)
    if (RCLRule* r = ArgRule(world, Element(names, k))) set.Insert(r, 0);
  world->CheckUsageOf(set, users);
  if (users.Count() > 0) {
    RString text;
    text.Printf(
        "%s used by %d others. delete them first, or all together, or use 'forget' to delete "
        "unconditionally:",
        what, users.Count());
    for (int k = 0; k < users.Count(); ++k) text.AppendMany(" ", users[k]->name->Text());
    return new RCLXTree(text.Text());
  }
  Forget(world, names);
  return nullptr;
}

// The rules whose values name missing rules, by number.
void Unrunnable(RCLWorld* world, Tab<RCLRule*>& out) {
  world->CheckAnyMissing(out);
  SortByNumber(out);
}

}  // namespace

void Forget(RCLWorld* world, const RCLXTree* names) {
  // Each name is looked up as it comes: forgetting one rule never takes
  // another with it.
  for (int k = 0; k < ElementCount(names); ++k)
    if (const RCLXTree* e = Element(names, k); e && e->Atom()) world->rules->ForgetRule(e->Atom());
}

RCLXTree* LLdelrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* name = ProcArg(call, 1);
  if (!ArgRule(world, name)) return nullptr;
  return DeleteUnused(world, name, "this rule is");
}

RCLXTree* LLdelrlz(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* names = ProcArg(call, 1);
  if (!names || names->Type() != kXList) return nullptr;
  return DeleteUnused(world, names, "these rules are");
}

RCLXTree* LLforgetrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* name = ProcArg(call, 1);
  if (RCLXTree* refused = RefuseGroundRules(world, name)) return refused;
  if (name && name->Atom()) world->rules->ForgetRule(name->Atom());
  return nullptr;
}

RCLXTree* LLforgetrlz(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* names = ProcArg(call, 1);
  if (!names || names->Type() != kXList) return nullptr;
  if (RCLXTree* refused = RefuseGroundRules(world, names)) return refused;
  Forget(world, names);
  return nullptr;
}

RCLXTree* LLunrunnable(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> found;
  Unrunnable(world, found);
  RCLXTree* list = NameList(found);
  found.Release();
  return list;
}

RCLXTree* LLunparsable(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> found, failed;
  Unrunnable(world, found);
  // A trial parse only: the stored statements must not run (and act) again
  // just to be asked about.
  for (RCLRule* r : found)
    if (!world->TrialParseXTree(r->auxiliary)) failed.Add(r);
  RCLXTree* list = NameList(failed);
  found.Release();
  failed.Release();
  return list;
}

RCLXTree* LLreparse(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* names = ProcArg(call, 1);
  auto* failures = new RCLXTree(kXList);
  for (int k = 0; names && k < names->Count(); ++k) {
    RCLRule* r = ArgRule(world, names->Child(k));
    // Only references to rules that exist nowhere are repaired: a rule that
    // is merely out of context now is still there to be used.
    if (!r || !r->auxiliary || world->CheckAnyMissing(r->auxiliary) == 0) continue;
    RCLAtom* name = r->name;
    name->AddRef();
    RCLXTree* rebuilt = nullptr;
    const bool ok = world->ReparseXTree(r->auxiliary, rebuilt);
    // The re-parse may have run rules that forgot this one.
    r = world->rules->FindRule(name);
    if (ok && r)
      r->SetAuxiliary(rebuilt);
    else
      RCLXTree::Release(rebuilt);
    if (!ok) failures->Append(new RCLXTree(kXTerminal, name));
    Release(name);
  }
  if (failures->Count() > 0) {
    RString text;
    text.Printf("Could not parse %d rules.", failures->Count());
    world->ShowAndSay(text.Text());
    world->MetaSAY(failures);
  }
  RCLXTree::Release(failures);
  return nullptr;
}
