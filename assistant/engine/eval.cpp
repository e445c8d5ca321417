// The evaluator: terminals and lists evaluate to copies of themselves; call
// nodes run a built-in procedure, named directly or through the rule whose
// name the node carries.
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

RCLXTree* Error(const char* format, const char* a = "", const char* b = "") {
  RString text;
  text.Printf(format, a, b);
  return new RCLXTree(text.Text());
}

// Counts one level of nested evaluation for as long as it lives.
class Nesting {
 public:
  explicit Nesting(RCLWorld* w) : world(w) { ++world->evalDepth; }
  ~Nesting() { --world->evalDepth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  RCLWorld* world;
};

// Procedures named with a leading "$" take the call itself, unevaluated;
// the others the list of their evaluated arguments, and an argument that
// stops (an error, a return, a jump) is the call's value without the
// procedure running.
RCLXTree* Call(RCLRule* rule, RCLAtom* proc, const RCLXTree* node, RCLStuff* stuff, RCLWorld* world) {
  if (world->evalDepth >= RCLWorld::kEvalDepthLimit) return Error("evaluation nested too deeply");
  if (world->interrupt.load(std::memory_order_relaxed)) return Error("evaluation interrupted");
  Nesting level(world);
  if (proc->Text()[0] == '$') return proc->proc(rule, const_cast<RCLXTree*>(node), stuff, world);
  auto* args = new RCLXTree(kXList, node->Atom());
  args->Reserve(node->Count());
  for (int i = 0; i < node->Count(); ++i) {
    RCLXTree* v = RCLXTree::Eval(node->Child(i), stuff, world);
    if (v && v->IsStop()) {
      RCLXTree::Release(args);
      return v;
    }
    args->Append(v);
  }
  RCLXTree* value = proc->proc(rule, args, stuff, world);
  RCLXTree::Release(args);
  return value;
}

// A rule's value takes the nonterminal of the call (or of the value itself
// for "UseRTType"), else the rule's head, and a copy enters the current
// resolver unless the rule's marks keep it out.
void FileValue(RCLRule* rule, const RCLXTree* node, RCLXTree* value, RCLWorld* world) {
  if (rule->HasMark(Stock(kStockRTTUnstored))) return;
  const RCLXTree* source = rule->HasMark(Stock(kStockUseRTType)) ? value : node;
  RCLAtom* nt = source->NonTerm() ? source->NonTerm() : rule->head;
  value->SetNonTerm(nt);
  if (rule->HasMark(Stock(kStockRTNotToResolver)) || !world->resolver) return;
  if (world->resolver->unreadDepth == world->evalDepth) return;
  world->resolver->AddInterp(nt, RCLXTree::intClone(value), 0, world->IsMetaObjectNT(nt));
}

RCLXTree* EvalRuleCall(const RCLXTree* node, RCLStuff* stuff, RCLWorld* world) {
  RCLRule* rule = node->Atom() && world ? world->rules->FindRule(node->Atom()) : nullptr;
  if (!rule) return Error("can't find rule to execute");
  RCLAtom* proc = rule->outcome;
  if (!proc || !proc->proc)
    return Error("no executable procedure %s for rule %s", proc ? proc->Text() : "",
                 rule->name ? rule->name->Text() : "");
  RCLXTree* value = Call(rule, proc, node, stuff, world);
  if (value && (value->Type() == kXTerminal || value->Type() == kXList)) FileValue(rule, node, value, world);
  return value;
}

}  // namespace

RCLXTree* RCLXTree::Eval(const RCLXTree* tree, RCLStuff* stuff, RCLWorld* world) {
  if (!tree) return nullptr;
  switch (tree->type) {
    case kXTerminal:
      return new RCLXTree(kXTerminal, tree->atom);
    case kXList: {
      auto* copy = new RCLXTree(kXList, tree->atom);
      for (int i = 0; i < tree->count; ++i) copy->Append(intClone(tree->children[i]));
      return copy;
    }
    case kXError:
      return intClone(tree);
    case kXRuleCall:
      return EvalRuleCall(tree, stuff, world);
    case kXProcCall:
      if (!tree->atom || !tree->atom->proc)
        return Error("no executable procedure %s for call", tree->atom ? tree->atom->Text() : "");
      if (!world) return Error("can't eval this xtree type");
      return Call(nullptr, tree->atom, tree, stuff, world);
    default:
      return Error("can't eval this xtree type");
  }
}

RCLXTree* RCLXTree::PreEvaluate(const RCLXTree* tree, RCLStuff* stuff, RCLWorld* world) {
  if (!tree) return nullptr;
  RCLRule* rule = tree->type == kXRuleCall && tree->atom && world ? world->rules->FindRule(tree->atom) : nullptr;
  if (!rule) return intClone(tree);
  if (rule->HasMark(Stock(kStockPreEvaluate))) return Eval(tree, stuff, world);
  RCLXTree* copy = Shell(tree);
  for (int i = 0; i < tree->count; ++i) {
    RCLXTree* child = PreEvaluate(tree->children[i], stuff, world);
    if (child && child->type == kXError) {
      Release(copy);
      return child;
    }
    copy->children[copy->count++] = child;
  }
  return copy;
}
