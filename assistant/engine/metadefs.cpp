/*
 * Turns definitions of types and values into grammar rules. A definition procedure checks its
 * elements, holds the atoms it needs and files rules through a Definer, whose list of rule names
 * becomes the result. The type rules lead from a type to the general meta-object and back again,
 * so the preconditions look at the rule below a candidate node and drop readings that only undo
 * the step before. The saying procedures go the other way, from an atom back to the words in a
 * rule's body.
 */
#include "assistant/engine/metadefs.h"

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"

namespace {

// Counts elements from 1 while ProcArg counts from 0, so n = 5 reads argument 4. Null when the
// element is missing or has no atom.
RCLAtom* ElementAtom(const RCLXTree* args, int n) {
  const RCLXTree* e = ProcArg(args, n - 1);
  return e ? e->Atom() : nullptr;
}

// One rule of a definition, its name added to the result list.
struct Definer {
  RCLWorld* w;
  // No destructor frees this list, so a Definer is made after the early error returns, and its
  // names are then handed to the caller.
  RCLXTree* names = new RCLXTree(kXList);

  RCLRule* Rule(RCLAtom* head, std::initializer_list<RCLAtom*> body, int outcome) {
    return Rule(head, body, Stock(outcome));
  }
  RCLRule* Rule(RCLAtom* head, std::initializer_list<RCLAtom*> body, RCLAtom* outcome) {
    RAtomList list;
    for (RCLAtom* a : body) list.Add(a);
    return Rule(head, list, outcome);
  }
  // The other overloads end here, so the names are listed in the order the rules are made. The
  // rule is returned so that callers can add marks, a tree or a precondition.
  RCLRule* Rule(RCLAtom* head, const RAtomList& body, RCLAtom* outcome) {
    RCLRule* r = w->NewRule(head, body, outcome);
    names->Append(new RCLXTree(kXTerminal, r->name));
    return r;
  }
};

void Mark(RCLRule* r, int stockMark) {
  if (!r->HasMark(Stock(stockMark))) r->AddMark(Stock(stockMark));
}

RCLXTree* Leaf(RCLAtom* a) { return new RCLXTree(kXTerminal, a); }

// The singular and plural types of a definition, as nonterminals.
bool TypePair(RCLWorld* w, const RCLXTree* args, RCLAtom** s, RCLAtom** p) {
  RCLAtom* a = ElementAtom(args, 5);
  RCLAtom* b = ElementAtom(args, 7);
  // Both texts are checked before either is converted, so a failure leaves the caller's pointers
  // untouched.
  if (!a || !b || !*a->Text() || !*b->Text()) return false;
  *s = w->IntoNonTerm(a);
  *p = w->IntoNonTerm(b);
  return true;
}

// Rules 5 to 8 of a type definition: the word forms and the type names.
void WordForms(RCLWorld* w, Definer& d, RCLAtom* s, RCLAtom* p) {
  // The phrase about one form carries the other form as its auxiliary leaf: "the plural of" S
  // holds P, and the next rule holds S for P.
  d.Rule(Stock(kStockNtNonterminal), {Stock(kStockThe), w->NewWord("plural"), Stock(kStockOf), s},
         kStockLLgetval)
      ->SetAuxiliary(Leaf(p));
  d.Rule(Stock(kStockNtNonterminal), {Stock(kStockThe), w->NewWord("singular"), Stock(kStockOf), p},
         kStockLLgetval)
      ->SetAuxiliary(Leaf(s));
  RString name;
  w->PlainName(s, name);
  d.Rule(Stock(kStockNtMetaObjectName), {w->NewWord(name)}, kStockLLarg1);
  w->PlainName(p, name);
  d.Rule(Stock(kStockNtMetaObjectsName), {w->NewWord(name)}, kStockLLarg1);
}

// The rules of a type definition; the meta-object readings and the last
// result only for a meta-object type.
RCLXTree* DefineType(RCLXTree* args, RCLWorld* world, bool metaObject) {
  RCLAtom *s = nullptr, *p = nullptr;
  if (!TypePair(world, args, &s, &p)) return new RCLXTree("bad type name");
  // The types are held while rules are made: nothing else may yet.
  RAtomList held;
  held.Add(s);
  held.Add(p);
  Definer d{world};
  if (metaObject) {
    // The preconditions test this mark. Without it the rules from S to meta-object and from
    // meta-object to S could keep wrapping each other.
    Mark(d.Rule(Stock(kStockNtMetaObject), {s}, kStockLLarg1), kStockToMetaObject);
    Mark(d.Rule(Stock(kStockNtMetaObjects), {p}, kStockLLarg1), kStockToMetaObject);
    d.Rule(s, {Stock(kStockNtMetaObject)}, kStockLLarg1)
        ->SetPrecondition(world->FindPrecond("MetaChksingPC", 1));
    d.Rule(p, {Stock(kStockNtMetaObjects)}, kStockLLarg1)
        ->SetPrecondition(world->FindPrecond("MetaChkplurPC", 1));
  }
  WordForms(world, d, s, p);
  if (metaObject) {
    RCLAtom* result = world->NewNonTerm("result");
    RCLAtom* category = world->NewString("result");
    held.Add(result);
    held.Add(category);
    d.Rule(p, {result}, kStockRESchk)->SetSelectOver(category, 10);
    d.Rule(s, {result}, kStockRESchk)->SetSelectOver(category, 0);
  }
  return d.names;
}

}  // namespace

RCLXTree* MetObDef(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return DefineType(args, world, true);
}
RCLXTree* MetSubDef(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return DefineType(args, world, false);
}

RCLXTree* MetaNull(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return Leaf(Stock(kStockNothing)); }

RCLXTree* MetaNmVl(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  RCLAtom* type = ElementAtom(args, 2);
  RCLAtom* value = ElementAtom(args, 6);
  const RCLXTree* words = ProcArg(args, 7);
  RAtomList name;
  // The tag is built from the words, so rules for the same name share one category: "dark blue"
  // gives "namedmetavalue_dark_blue".
  RString tag("namedmetavalue");
  for (int k = 0; words && k < words->Count(); ++k) {
    RCLAtom* word = words->Child(k) ? words->Child(k)->Atom() : nullptr;
    if (!word) continue;
    name.Add(word);
    tag.Append("_");
    tag.Append(word->Text());
  }
  if (!type || !value || name.Count() == 0) return new RCLXTree("bad named value");
  RAtomList held;
  held.Add(type = world->IntoNonTerm(type));
  RCLAtom* named = world->NewNonTerm("namedmetavalue");
  held.Add(named);
  RCLAtom* tagAtom = world->NewString(tag);
  held.Add(tagAtom);
  Definer d{world};
  // A name that already names a value of some type becomes ambiguous.
  if (NewestFact(world, nullptr, name, Stock(kStockLLgetnmv)) &&
      !NewestFact(world, named, name, Stock(kStockLLambnmv)))
    d.Rule(named, name, Stock(kStockLLambnmv))->SetSelectOver(tagAtom, 20);
  // The value's text is filed again under the type's own name space, so equal texts of two types
  // stay different atoms. The number and integer are handed over separately, since SAYnmvl may
  // search by number.
  RCLAtom* typed = world->NewAtom(value->Text(), world->IntoNameSpace(type));
  GiveAtomValues(typed, &value->number, &value->integer);
  RCLXTree* leaf = Leaf(typed);
  leaf->SetNonTerm(type);
  // Must follow the ambiguity test: made earlier, this rule would itself be found as an older use
  // of the name.
  RCLRule* naming = d.Rule(type, name, Stock(kStockLLgetnmv));
  naming->SetSelectOver(tagAtom, 0);
  naming->SetAuxiliary(leaf);
  // Made once per type, so the string mark is decided by the value that first brings the rule in.
  if (!world->rules->FindTrivialRule(named, type, nullptr)) {
    RCLRule* r = d.Rule(named, {type}, kStockLLarg1);
    Mark(r, kStockTransparent);
    if (value->Kind() == Stock(kStockString)) Mark(r, kStockNamedString);
  }
  RCLAtom* say = world->NewWord("say");
  held.Add(say);
  if (!NewestFact(world, Stock(kStockNtSentence), {say, type}, nullptr))
    d.Rule(Stock(kStockNtSentence), {say, type}, world->FindProc("SAYnmvl", 1));
  return d.names;
}

// Works back from the atom: its kind is the name space MetaNmVl filed it under, which gives the
// type, and the naming rule found from it holds the words to say in its body.
RCLXTree* SAYnmvl(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  RCLAtom* x = ElementAtom(args, 2);
  if (!x || !x->Kind()) return new RCLXTree("unknown named value");
  RCLAtom* type = world->IntoNonTerm(x->Kind());
  RAtomList held;
  held.Add(x);
  // A result of 2 selects the search by text; other types are searched by the atom's number.
  const RCLRule* naming = world->IsNamedMetaValue(type) == 2
                              ? world->FindNamedMetaValue(x->Kind(), x->Text())
                              : world->FindNamedMetaValue(x->Kind(), x->number);
  if (!naming) return new RCLXTree("unknown named value");
  for (int k = 0; k < naming->body.Count(); ++k) {
    RCLXTree* word = Leaf(naming->body[k]);
    world->MetaSAY(word);
    RCLXTree::Release(word);
  }
  return nullptr;
}

// Element 2 is taken as the name of a rule, whose body is said one symbol at a time. Failure is
// announced here as well, so the result is null either way.
RCLXTree* SAYambig(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  RCLAtom* a = ElementAtom(args, 2);
  const RCLRule* r = a ? world->rules->FindRule(a) : nullptr;
  if (!r) {
    world->ShowAndSay("unknown ambiguous named value");
    return nullptr;
  }
  for (int k = 0; k < r->body.Count(); ++k) world->ShowAndSay(r->body[k] ? r->body[k]->Text() : "");
  return nullptr;
}

namespace {

RCLRule* RuleOfNode(RCLWorld* w, const RCLXTree* n) {
  return n && n->Type() == kXRuleCall ? w->rules->FindRule(n->Atom()) : nullptr;
}

// From the node's first child down through rules marked "SkipMetaThe" to
// the target's one place in their bodies: the rule reached, null when a
// node on the way is no rule node of an existing rule.
const RCLRule* Descend(RCLWorld* w, const RCLXTree* node, RCLAtom* target) {
  const RCLXTree* x = node && node->Count() > 0 ? node->Child(0) : nullptr;
  const RCLRule* q = RuleOfNode(w, x);
  while (q && x->Count() >= 2 && q->HasMark(Stock(kStockSkipMetaThe))) {
    // A body of "the" and the target gives at = 1, so the walk goes on in child 1. When the target
    // is absent or there twice the walk stops, and the rule reached so far is returned, not null.
    int at = -1, seen = 0;
    for (int k = 0; k < q->body.Count(); ++k)
      if (q->body[k] == target) ++seen, at = k;
    if (seen != 1 || at >= x->Count()) break;
    x = x->Child(at);
    q = RuleOfNode(w, x);
  }
  return q;
}

RCLAtom* FirstChildType(const RCLXTree* node) {
  return node && node->Count() > 0 && node->Child(0) ? node->Child(0)->NonTerm() : nullptr;
}

}  // namespace

// Drops a node when the rule reached below it is itself a step up to meta-object, which breaks the
// circle in the type rules.
int MetaChksingPC(RCLRule* rule, RCLXTree* node, RCLWorld* world) {
  const RCLRule* q = Descend(world, node, Stock(kStockNtMetaObject));
  if (!q || q->HasMark(Stock(kStockToMetaObject))) return 0;
  if (rule->head == Stock(kStockNtMetaObject)) return 1;
  return world->IsTypeOrAncestor(FirstChildType(node), rule->head) ? 1 : 0;
}

int MetaChkplurPC(RCLRule* rule, RCLXTree* node, RCLWorld* world) {
  const RCLRule* q = Descend(world, node, Stock(kStockNtMetaObjects));
  if (!q || q->HasMark(Stock(kStockToMetaObject))) return 0;
  RCLAtom* a = FirstChildType(node);
  RCLAtom* h = rule->head;
  // True when the type has a singular form, which marks it as a plural type. A plural and a
  // non-plural type do not fit together; two non-plural ones pass without the ancestor test.
  const bool singularA = a && world->MetaSingularOf(a), singularH = h && world->MetaSingularOf(h);
  if (singularA != singularH) return 0;
  if (!singularA) return 1;
  return h == Stock(kStockNtMetaObject) || world->IsTypeOrAncestor(a, h) ? 1 : 0;
}

int VerifyValuePC(RCLRule* rule, RCLXTree* node, RCLWorld* world) {
  const RCLRule* q = Descend(world, node, Stock(kStockNtMetaValue));
  if (!q || q->HasMark(Stock(kStockToValue))) return 0;
  RCLAtom* v = FirstChildType(node);
  RCLAtom* h = rule->head;
  const RuleStore& r = *world->rules;
  const bool single = h == Stock(kStockNtMetaObject), plural = h == Stock(kStockNtMetaObjects);
  if (!single && !plural) return world->IsTypeOrAncestor(v, h) ? 1 : 0;
  if (!v) return 0;
  const bool isObject =
      r.FindTrivialRule(Stock(kStockNtMetaObject), v, Stock(kStockLLarg1)) != nullptr;
  const bool isObjects =
      r.FindTrivialRule(Stock(kStockNtMetaObjects), v, Stock(kStockLLarg1)) != nullptr;
  if (single ? !isObject : !(isObject || isObjects)) return 0;
  // Changed only after the last test, so a dropped node keeps its type.
  if (v != Stock(kStockNtMetaValue)) node->SetNonTerm(v);
  return 1;
}
