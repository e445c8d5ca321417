// The evaluator: terminals and lists evaluate to copies of themselves; call
// nodes run a built-in procedure, named directly or through the rule whose
// name the node carries.
#include <cstring>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/ruleprocs.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"

namespace {

RCLXTree* Error(const char* format, const char* a = "", const char* b = "") {
  RString text;
  text.Printf(format, a, b);
  return new RCLXTree(text.Text());
}

RCLXTree* TooDeep() {
  RString text;
  text.Printf("evaluation nested too deeply (more than %d levels)", RCLWorld::kEvalDepthLimit);
  return new RCLXTree(text.Text());
}

// Counts one level of nested evaluation for as long as it lives.
class Nesting {
 public:
  explicit Nesting(RCLWorld* w) : world(w) { ++world->evalDepth; }
  ~Nesting() {
    if (--world->evalDepth == 0) world->requestEnd = nullptr;
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  RCLWorld* world;
};

// Procedures named with a leading "$" take the call itself, unevaluated;
// the others the list of their evaluated arguments, and an argument that
// stops (an error, a return, a jump) is the call's value without the
// procedure running. With givenFirst, first (the caller's, taken; null
// is a value too) is the node's first argument, evaluated already; never
// for a "$" procedure.
RCLXTree* Call(RCLRule* rule, RCLAtom* proc, const RCLXTree* node, RCLStuff* stuff, RCLWorld* world,
               bool givenFirst = false, RCLXTree* first = nullptr) {
  if (world->evalDepth >= RCLWorld::kEvalDepthLimit) {
    RCLXTree::Release(first);
    return TooDeep();
  }
  // A halt seen here is honoured here: left set, it would stop the next
  // request instead of this one.
  if (const char* why = world->HonourHalt("evaluation interrupted")) {
    RCLXTree::Release(first);
    return Error("%s", why);
  }
  Nesting level(world);
  if (proc->Text()[0] == '$') return proc->proc(rule, const_cast<RCLXTree*>(node), stuff, world);
  auto* args = new RCLXTree(kXList, node->Atom());
  args->Reserve(node->Count());
  if (givenFirst) args->Append(first);
  for (int i = givenFirst ? 1 : 0; i < node->Count(); ++i) {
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

// Runs the rule's outcome on the call (its first argument given, as Call
// takes it) and files its value.
RCLXTree* RunRule(RCLRule* rule, const RCLXTree* node, RCLStuff* stuff, RCLWorld* world, bool givenFirst = false,
                  RCLXTree* first = nullptr) {
  RCLXTree* value = Call(rule, rule->outcome, node, stuff, world, givenFirst, first);
  if (value && (value->Type() == kXTerminal || value->Type() == kXList)) FileValue(rule, node, value, world);
  return value;
}

// The rule of a call node whose outcome can run, or why not.
RCLRule* RunnableRule(const RCLXTree* node, RCLWorld* world, RCLXTree** error) {
  RCLRule* rule = node->Atom() && world ? world->rules->FindRule(node->Atom()) : nullptr;
  if (!rule) {
    RString phrase;
    if (node->Atom() && world && node->Count() > 0) {
      RAtomList words;
      world->MinimalPrintXTree(node, words);
      world->ReconstructText(words, phrase, 0);
    }
    // A phrase read back while no rule answered to it, and none did since:
    // the answer says which phrase has no rule.
    if (node->Atom() && std::strcmp(node->Atom()->Text(), kDeferredRuleName) == 0) {
      *error = Error("no rule is defined for \"%s\"", phrase.Text() ? phrase.Text() : "");
      return nullptr;
    }
    // Another rule name no rule answers to is a rule deleted since the call
    // was parsed: the user is told which phrase lost it, on a line of its
    // own.
    if (node->Atom() && world && node->Count() > 0) {
      RString note;
      note.Printf("The rule of \"%s\", %s, was deleted.", phrase.Text() ? phrase.Text() : "",
                  node->Atom()->Text());
      ShowMessage(note.Text());
    }
    *error = Error("can't find rule to execute");
    return nullptr;
  }
  RCLAtom* proc = rule->outcome;
  if (!proc || !proc->proc) {
    *error = Error("no executable procedure %s for rule %s", proc ? proc->Text() : "",
                   rule->name ? rule->name->Text() : "");
    return nullptr;
  }
  return rule;
}

// A phrase is built a word a level by a left-recursive rule whose outcome
// appends its last word ("_phrase := _phrase any_word").
bool AppendsAWord(const RCLRule* rule) {
  return rule && rule->outcome && std::strcmp(rule->outcome->Text(), "LLphrs2") == 0;
}
bool AppendsAWord(const RCLXTree* node, RCLWorld* world) {
  return node && node->Type() == kXRuleCall && node->Atom() && node->Count() > 0 &&
         AppendsAWord(world->rules->FindRule(node->Atom()));
}

RCLXTree* EvalRuleCall(const RCLXTree* node, RCLStuff* stuff, RCLWorld* world);

// The left spine of such a phrase is walked in a loop, innermost first,
// each level run as the recursion would run it (its value filed as
// usual), so a phrase of any length takes two nesting levels, not one a
// word.
RCLXTree* EvalPhraseSpine(const RCLXTree* node, RCLStuff* stuff, RCLWorld* world) {
  Tab<const RCLXTree*> spine;
  for (const RCLXTree* n = node; AppendsAWord(n, world); n = n->Child(0)) spine.Add(n);
  RCLXTree* value = RCLXTree::Eval(spine[spine.Count() - 1]->Child(0), stuff, world);
  for (int k = spine.Count() - 1; k >= 0 && !(value && value->IsStop()); --k) {
    RCLXTree* error = nullptr;
    RCLRule* rule = RunnableRule(spine[k], world, &error);
    if (!rule) {
      RCLXTree::Release(value);
      value = error;
      break;
    }
    value = RunRule(rule, spine[k], stuff, world, true, value);
  }
  spine.Release();
  return value;
}

RCLXTree* EvalRuleCall(const RCLXTree* node, RCLStuff* stuff, RCLWorld* world) {
  RCLXTree* error = nullptr;
  RCLRule* rule = RunnableRule(node, world, &error);
  if (!rule) return error;
  if (AppendsAWord(rule) && AppendsAWord(node->Child(0), world)) {
    if (world->evalDepth >= RCLWorld::kEvalDepthLimit) return TooDeep();
    Nesting level(world);
    return EvalPhraseSpine(node, stuff, world);
  }
  return RunRule(rule, node, stuff, world);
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
