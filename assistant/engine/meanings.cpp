#include "assistant/engine/meanings.h"

#include "assistant/engine/rcllog.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/consoleprint.h"

namespace {

bool IsNonTerminal(const RCLAtom* a) { return a && a->Kind() == Stock(kStockNonTerminal); }

// One argument of the meaning, gathered before the frame is pushed.
struct Binding {
  RCLAtom* type;
  RCLXTree* value;
  int flags;
  int metaFlag;
};

// The argument's type: its nonterminal, or the kind of a bare atom.
RCLAtom* ArgumentType(RCLWorld* world, const RCLXTree* arg) {
  if (arg->NonTerm()) return arg->NonTerm();
  if (arg->Type() == kXTerminal && arg->Atom()) return world->IntoNonTerm(arg->Atom());
  return nullptr;
}

// The stored sentence, parsed again when a rule it names is gone; the old
// tree stays when the new parse fails. The re-parse runs whatever rules read
// the words back, and a user's may forget this very meaning: the rule is
// found again by name, and null comes back when it went.
RCLRule* RepairStored(RCLWorld* world, RCLRule* rule) {
  if (world->CheckAnyMissing(rule->auxiliary) == 0) return rule;
  RCLAtom* name = rule->name;
  name->AddRef();
  RCLXTree* fresh = nullptr;
  const bool ok = world->ReparseXTree(rule->auxiliary, fresh);
  rule = world->rules->FindRule(name);
  Release(name);
  if (ok && rule)
    rule->SetAuxiliary(fresh);
  else
    RCLXTree::Release(fresh);
  return rule;
}

void PushFrame(RCLWorld* world) {
  world->savedResolvers.Add(world->resolver);
  world->resolver = new RCLResolver(world);
}

void PopFrame(RCLWorld* world) {
  delete world->resolver;
  const int n = world->savedResolvers.Count();
  world->resolver = world->savedResolvers[n - 1];
  world->savedResolvers.SetCount(n - 1);
}

}  // namespace

RCLXTree* rdMeans(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world) {
  const int n = args ? args->Count() : 0;
  RCLXTree* phrase = n > 1 ? RCLXTree::Eval(args->Child(1), stuff, world) : nullptr;
  const bool lastIsNonTerminal =
      rule && rule->body.Count() > 0 && IsNonTerminal(rule->body[rule->body.Count() - 1]);
  const int at = lastIsNonTerminal ? n - 1 : n - 2;
  if (at < 0 || !args->Child(at)) {
    RCLXTree::Release(phrase);
    return new RCLXTree("this statement has no meaning.");
  }
  RCLXTree* prepared = RCLXTree::PreEvaluate(args->Child(at), stuff, world);
  RCLAtom* head = prepared ? prepared->NonTerm() : nullptr;
  if (head == Stock(kStockNtCompoundSentence)) head = Stock(kStockNtSentence);
  if (world->traceLevel && head)
    rclprintf("relevant portion of means will be a %s\n", head->Text());
  RAtomList body;
  for (int k = 0; phrase && k < phrase->Count(); ++k)
    if (phrase->Child(k) && phrase->Child(k)->Atom()) body.Add(phrase->Child(k)->Atom());
  RCLXTree::Release(phrase);
  if (!head || body.Count() == 0) {
    RCLXTree::Release(prepared);
    return new RCLXTree("malformed new rule?");
  }
  RCLRule* made = world->NewRule(head, body, Stock(kStockEXmeans));
  made->SetAuxiliary(prepared);
  return new RCLXTree(kXTerminal, made->name);
}

RCLXTree* EXmeans(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world) {
  // A rules file may hold such a rule without its sentence.
  if (!rule || !rule->auxiliary) return new RCLXTree("the meaning has no statement");
  Tab<Binding> bindings;
  const int n = args ? args->Count() : 0;
  for (int i = 0; i < n && i < rule->body.Count(); ++i) {
    if (!IsNonTerminal(rule->body[i]) || !args->Child(i)) continue;
    const RCLXTree* arg = args->Child(i);
    Binding b{rule->body[i], nullptr, 2, 0};
    if (world->ShouldNotEval(rule, i)) {
      b.value = RCLXTree::intClone(arg);
      b.flags = 6;
    } else {
      b.value = RCLXTree::Eval(arg, stuff, world);
      if (b.value && b.value->Type() == kXError) {
        for (Binding& done : bindings) RCLXTree::Release(done.value);
        bindings.Release();
        return b.value;
      }
    }
    b.metaFlag = world->IsMetaObjectNT(ArgumentType(world, arg));
    bindings.Add(b);
  }
  PushFrame(world);
  for (Binding& b : bindings) world->resolver->AddInterp(b.type, b.value, b.flags, b.metaFlag);
  bindings.Release();
  rule = RepairStored(world, rule);
  if (!rule) {
    PopFrame(world);
    return new RCLXTree("the meaning has no statement");
  }
  world->log->RecordUsage(rule->auxiliary);
  RCLXTree* copy = RCLXTree::intClone(rule->auxiliary);
  RCLXTree* value = RCLXTree::Eval(copy, stuff, world);
  RCLXTree::Release(copy);
  PopFrame(world);
  return value;
}
