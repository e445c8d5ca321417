#include "assistant/procs/metaattrs.h"

#include <cstring>
#include <utility>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/stuff.h"

int RCLWorld::VerifyIsMetaAttribute(const RCLXTree* words, RCLRule** declaration) {
  RAtomList body;
  for (int k = 0; words && k < words->Count(); ++k)
    body.Add(words->Child(k) ? words->Child(k)->Atom() : nullptr);
  RCLAtom* head = Stock(kStockNtMetaAttribute);
  const RCLRule probe(head, body, nullptr);
  RCLRule* found = rules->FindByExample(&probe);
  const int made = found ? 0 : 1;
  if (!found) found = NewRule(head, body, Stock(kStockLLmyrul));
  if (declaration) *declaration = found;
  return made;
}

RCLXTree* RCLWorld::MetaGET(RCLAtom* object, RCLAtom* attribute) {
  return AttributeReading(this, attribute).Of(object);
}

namespace {

constexpr int kObjectPlace = 3;  // where the type stands in a reader's body

}  // namespace

AttributeReading::AttributeReading(RCLWorld* w, RCLAtom* a) : world(w), attribute(a) {}

AttributeReading::~AttributeReading() {
  RCLXTree::Release(call);
  for (RCLAtom* a : recent) Release(a);
}

void AttributeReading::Keep(const RCLXTree* value) {
  RCLAtom* a = value && value->Type() == kXTerminal ? value->Atom() : nullptr;
  if (!a) return;
  for (const RCLAtom* r : recent)
    if (r == a) return;
  a->AddRef();
  Release(std::exchange(recent[nextRecent], a));
  nextRecent = (nextRecent + 1) % kRecent;
}

// The walk up the types meets each type once (TypeChain), so parents
// taught in a circle end the search.
void AttributeReading::Find(RCLAtom* k) {
  kind.SetTo(k);
  generation = world->rules->generation;
  reader = nullptr;
  readers = 0;
  const RCLRule* a = world->rules->FindRule(attribute);
  RAtomList chain;
  world->TypeChain(k ? world->IntoNonTerm(k) : nullptr, chain);
  for (int i = 0; i < chain.Count() && readers == 0; ++i) {
    RAtomList body;
    AttributeReaderBody(world, chain[i], a, body);
    reader = NewestFact(world, nullptr, body, nullptr, &readers);
  }
  RCLXTree::Release(std::exchange(call, nullptr));
  if (readers != 1 || !reader) return;
  call = new RCLXTree(kXRuleCall, reader->name);
  for (int j = 0; j < reader->body.Count(); ++j)
    call->Append(j == kObjectPlace ? nullptr : new RCLXTree(kXTerminal, reader->body[j]));
}

bool AttributeReading::Declared() {
  if (declaredAt != world->rules->generation || declared < 0) {
    declared = world->rules->FindRule(attribute) ? 1 : 0;
    declaredAt = world->rules->generation;
  }
  return declared == 1;
}

RCLXTree* AttributeReading::Of(RCLAtom* object) {
  if (!object || !attribute || !Declared()) return nullptr;
  const HeldAtoms held{object};
  if (readers < 0 || generation != world->rules->generation || kind[0] != object->Kind())
    Find(object->Kind());
  if (readers > 1) return new RCLXTree("more than one rule for getting the object's attribute");
  if (!reader) return new RCLXTree("can't find a rule defining the object's attribute");
  // The object stands where its type stands in the reader's body.
  const bool placed = call->Count() > kObjectPlace;
  if (placed) call->PutChild(kObjectPlace, new RCLXTree(kXTerminal, object));
  RCLStuff fresh;
  RCLXTree* value = RCLXTree::Eval(call, &fresh, world);
  RCLXTree::Release(fresh.candidates);
  if (placed) RCLXTree::Release(call->TakeChild(kObjectPlace));
  Keep(value);
  return value;
}

RCLXTree* AttributeReading::Compare(RCLAtom* object, RCLAtom* value, int kind) {
  const HeldAtoms held{object, attribute, value};
  if (value && value->Kind() == Stock(kStockAmbiguous)) {
    value = world->FindRightMetavalue(object, attribute, value);
    if (!value) return new RCLXTree("can't find right unambiguous value");
  }
  RCLXTree* current = Of(object);
  if (!current) return nullptr;
  // The reading's own error goes on to the caller; a list, or a leaf
  // without an atom, is no single value to compare.
  if (current->Type() == kXError) return current;
  RCLXTree* result = nullptr;
  if (current->Type() == kXTerminal && current->Atom())
    result = world->MetaCmp(current->Atom(), value, kind);
  RCLXTree::Release(current);
  return result;
}

RCLXTree* MetaAtrDef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  auto* list = new RCLXTree(kXList);
  RCLRule* declaration = nullptr;
  if (w->VerifyIsMetaAttribute(ProcArg(call, 4), &declaration) == 1)
    list->Append(new RCLXTree(kXTerminal, declaration->name));
  return list;
}

RCLXTree* MetaGet1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return w->MetaGET(ArgAtom(call, 3), ArgAtom(call, 1));
}

RCLXTree* MetaGet2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return w->MetaGET(ArgAtom(call, 0), ArgAtom(call, 3));
}

RCLXTree* MAthide(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLRule* attribute = ArgAtom(call, 4) ? w->rules->FindRule(ArgAtom(call, 4)) : nullptr;
  if (!attribute) return new RCLXTree("can't find a rule for the attribute name");
  RAtomList body;
  body.Add(w->NewWord("is"));
  body.Add(ArgAtom(call, 1));
  body.Add(Stock(kStockApostrophe));
  body.Add(Stock(kStockS));
  for (int k = 0; k < attribute->body.Count(); ++k) body.Add(attribute->body[k]);
  body.Add(w->NewWord("hidden"));
  RCLRule* rule = NewestFact(w, nullptr, body, nullptr);
  if (!rule) rule = w->NewRule(Stock(kStockNtCondition), body, Stock(kStockLLgetval));
  const RCLAtom* word = ArgAtom(call, 0);
  const bool show =
      word && word->Kind() == Stock(kStockWord) && std::strcmp(word->Text(), "show") == 0;
  rule->SetAuxiliary(new RCLXTree(kXTerminal, Stock(show ? kStockNo : kStockYes)));
  return new RCLXTree(kXTerminal, rule->name);
}

namespace {

// The attribute declaration an attribute phrase names, looking through a
// phrase defined to mean another; null when it names none.
const RCLRule* DeclarationOf(const RCLXTree* phrase, RCLWorld* w) {
  if (!phrase || phrase->Type() != kXRuleCall || !phrase->Atom()) return nullptr;
  const RCLRule* r = w->rules->FindRule(phrase->Atom());
  if (r && r->outcome == Stock(kStockEXmeans)) {
    const RCLXTree* meaning = r->auxiliary;
    if (!meaning || meaning->Type() != kXRuleCall || !meaning->Atom()) return nullptr;
    r = w->rules->FindRule(meaning->Atom());
  }
  return r && r->outcome == Stock(kStockLLmyrul) ? r : nullptr;
}

}  // namespace

int MetaGetPC(RCLRule* rule, RCLXTree* node, RCLWorld* w) {
  if (!rule || !node) return 1;
  const bool objectFirst = rule->body.Count() > 0 && rule->body[0] == Stock(kStockNtMetaObject);
  const RCLXTree* object = ProcArg(node, objectFirst ? 0 : 3);
  const RCLXTree* phrase = ProcArg(node, objectFirst ? 3 : 1);
  const RCLRule* declaration = DeclarationOf(phrase, w);
  if (!declaration) return 1;
  RCLAtom* type = object && object->NonTerm() ? object->NonTerm() : Stock(kStockNtMetaObject);
  if (type != Stock(kStockNtMetaObject)) {
    const RCLRule* reader = w->MetaGetRuleNTA(type, declaration->name, nullptr);
    if (!reader || !reader->head) return 0;
    node->SetNonTerm(reader->head);
    return 1;
  }
  RAtomList types;
  if (w->MetaPossibleAttributeTypes(declaration->name, types) == 0) return 0;
  if (types.Count() == 1) node->SetNonTerm(types[0]);
  return 1;
}
