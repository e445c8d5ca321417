// Attributes of the main program's objects: which rule reads an attribute
// for a type, which attribute takes values of a type, and how a named
// value shared by several types is resolved.
#include <cstring>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/metaattrs.h"

namespace {

// The words that name the attribute start at this index in a reader rule's body, so it must agree
// with the prefix AttributeReaderBody builds.
constexpr int kPrefixCount = 6;  // "the value of T ' s"

void AppendBody(const RCLRule* r, int from, RAtomList& out) {
  for (int k = from; k < r->body.Count(); ++k) out.Add(r->body[k]);
}

// Elements are compared as pointers, so a match needs the very same atoms in the same order.
bool StartsWith(const RAtomList& body, const RAtomList& prefix) {
  if (body.Count() < prefix.Count()) return false;
  for (int k = 0; k < prefix.Count(); ++k)
    if (body[k] != prefix[k]) return false;
  return true;
}

RCLAtom* TypeOf(RCLWorld* w, const RCLAtom* value) {
  return value && value->Kind() ? w->IntoNonTerm(value->Kind()) : nullptr;
}

bool IsAmbiguous(const RCLAtom* a) { return a && a->Kind() == Stock(kStockAmbiguous); }

// The rule an ambiguous atom names: its text is that rule's name.
RCLRule* AmbiguityRule(RCLWorld* w, const RCLAtom* ambiguous) {
  return ambiguous ? w->rules->FindRule(ambiguous) : nullptr;
}

// "is T ' s W hidden" stated by a "yes" read by "LLgetval".
bool IsHidden(RCLWorld* w, RCLAtom* type, const RCLRule* candidate) {
  RAtomList body;
  body.Add(w->NewWord("is"));
  body.Add(type);
  body.Add(Stock(kStockApostrophe));
  body.Add(Stock(kStockS));
  AppendBody(candidate, kPrefixCount, body);
  body.Add(w->NewWord("hidden"));
  // The one rule NewestFact returns decides; without such a rule the attribute counts as visible.
  const RCLRule* r = NewestFact(w, Stock(kStockNtCondition), body, nullptr);
  return r && r->outcome == Stock(kStockLLgetval) && AuxAtom(r) == Stock(kStockYes);
}

}  // namespace

RCLRule* RCLWorld::MetaGetRuleNTA(RCLAtom* type, RCLAtom* attribute, RCLAtom** definingType) {
  // Set before any test, so a caller that gets no rule still finds the type it asked about here.
  if (definingType) *definingType = type;
  const RCLRule* a = attribute ? rules->FindRule(attribute) : nullptr;
  if (!a) return nullptr;
  RAtomList chain;
  TypeChain(type, chain);
  for (int k = 0; k < chain.Count(); ++k) {
    RAtomList body;
    AttributeReaderBody(this, chain[k], a, body);
    // The head is left open because the value type is not known yet; callers read it from the head
    // of the rule found. The first type in the chain with a reader wins.
    if (RCLRule* r = NewestFact(this, nullptr, body, nullptr)) {
      if (definingType) *definingType = chain[k];
      return r;
    }
  }
  return nullptr;
}

// Finds the attribute by the type of its values: for the first type in the chain with a visible
// reader of that value type, it takes the attribute's words from the reader's body and looks up
// the rule they name.
RCLAtom* RCLWorld::MetaCAtrNTNT(RCLAtom* type, RCLAtom* valueType) {
  if (!valueType) return nullptr;
  const HeldAtoms held{valueType};
  RAtomList chain;
  TypeChain(type, chain);
  for (int k = 0; k < chain.Count(); ++k) {
    RAtomList prefix;
    AttributeReaderBody(this, chain[k], nullptr, prefix);
    // Serves only as a search key, marking where the walk through the rules ordered by head and
    // body begins.
    const RCLRule probe(valueType, prefix, nullptr);
    RCLRule* kept = nullptr;
    RuleStore::WalkFrom(rules->headAndBody, &probe, [&](RCLRule* r) {
      // Matching rules lie next to each other in this order, so the first one that differs ends
      // the walk.
      if (r->head != valueType || !StartsWith(r->body, prefix)) return false;
      // A hidden reader is passed over but the walk goes on; among the visible ones the highest
      // stamp is kept.
      if (!IsHidden(this, chain[k], r) && (!kept || r->stamp > kept->stamp)) kept = r;
      return true;
    });
    if (!kept) continue;
    RAtomList words;
    AppendBody(kept, kPrefixCount, words);
    const RCLRule* named = NewestFact(this, Stock(kStockNtMetaAttribute), words, nullptr);
    // The search ends at this type even when its words name no attribute; later types in the chain
    // are not tried.
    return named ? named->name : nullptr;
  }
  return nullptr;
}

RCLAtom* RCLWorld::MetaCAtrNTV(RCLAtom* type, RCLAtom* value) {
  if (!value) return nullptr;
  // A plain value has one type, which settles the attribute; an ambiguous one must first be
  // narrowed to a single reading.
  if (!IsAmbiguous(value)) return MetaCAtrNTNT(type, TypeOf(this, value));
  RCLAtom *attribute = nullptr, *reading = nullptr;
  return MetaDisAmbig(type, value, &attribute, &reading) ? attribute : nullptr;
}

bool RCLWorld::MetaDisAmbig(RCLAtom* type, RCLAtom* ambiguous, RCLAtom** attribute,
                            RCLAtom** value) {
  *attribute = *value = nullptr;
  const HeldAtoms held{type};
  const RCLRule* n = AmbiguityRule(this, ambiguous);
  if (!n) return false;
  int fits = 0;
  RCLAtom *firstAttribute = nullptr, *firstValue = nullptr;
  // Rules that share the ambiguous name's body are its possible readings. If a name is both a
  // colour and a fruit, and the type has an attribute for colours but none for fruits, the colour
  // is chosen.
  ForEachWithBody(rules, n->body, [&](RCLRule* r) {
    RCLAtom* reading = AuxAtom(r);
    if (r->outcome != Stock(kStockLLgetnmv) || !reading) return true;
    if (RCLAtom* a = MetaCAtrNTNT(type, TypeOf(this, reading))) {
      if (++fits == 1) firstAttribute = a, firstValue = reading;
    }
    return true;
  });
  // With no fit or several, both outputs stay null and nothing is guessed.
  if (fits != 1) return false;
  *attribute = firstAttribute;
  *value = firstValue;
  return true;
}

// Here the attribute is known, so its reader's head gives the value type, and the reading must
// come from a rule with that same head.
RCLAtom* RCLWorld::FindRightMetavalue(RCLAtom* object, RCLAtom* attribute, RCLAtom* ambiguous) {
  const RCLRule* reader = MetaGetRuleNTA(TypeOf(this, object), attribute, nullptr);
  if (!reader || !reader->head) return nullptr;
  const RCLRule* n = AmbiguityRule(this, ambiguous);
  if (!n) return nullptr;
  int count = 0;
  RCLAtom* first = nullptr;
  ForEachWithBody(rules, n->body, [&](RCLRule* r) {
    // The count goes up only after both other tests pass, so it counts true candidates; a second
    // one makes the result null.
    if (r->outcome == Stock(kStockLLgetnmv) && r->head == reader->head && ++count == 1)
      first = AuxAtom(r);
    return true;
  });
  return count == 1 ? first : nullptr;
}

// Picks the reading that has the same type as the sample, provided exactly one rule gives it.
RCLAtom* RCLWorld::MetaAmbigOfType(RCLAtom* sample, RCLAtom* ambiguous) {
  const RCLRule* n = AmbiguityRule(this, ambiguous);
  RCLAtom* type = TypeOf(this, sample);
  if (!n || !type) return nullptr;
  int count = 0;
  const RCLRule* r = NewestFact(this, type, n->body, Stock(kStockLLgetnmv), &count);
  return count == 1 ? AuxAtom(r) : nullptr;
}

// The value alone determines the attribute, so null comes back when the object's type has no
// attribute for it or the value stays ambiguous.
RCLXTree* RCLWorld::MetaAdjT(RCLAtom* object, RCLAtom* value) {
  const HeldAtoms held{object, value};
  RCLAtom* attribute = MetaCAtrNTV(TypeOf(this, object), value);
  return attribute ? MetaAdjC(object, attribute, value, 0) : nullptr;
}

RCLXTree* RCLWorld::MetaAdjC(RCLAtom* object, RCLAtom* attribute, RCLAtom* value, int kind) {
  return AttributeReading(this, attribute).Compare(object, value, kind);
}

// Walks down through rule calls only; a node of another kind passes at once, together with what
// lies below it.
bool RCLWorld::NamedMetaAdjValuesOK(const RCLXTree* tree, RCLAtom* type) {
  if (!tree || tree->Type() != kXRuleCall || !tree->Atom()) return true;
  const RCLRule* r = rules->FindRule(tree->Atom());
  if (!r) return true;
  const HeldAtoms held{type};
  if (r->outcome == Stock(kStockAJmval)) {
    const RCLXTree* first = tree->Count() > 0 ? tree->Child(0) : nullptr;
    const RCLRule* named = first ? rules->FindRule(first->Atom()) : nullptr;
    // The name may be wrapped in one argument-passing rule; a single layer is taken off to reach
    // the naming rule.
    if (named && named->outcome == Stock(kStockLLarg1)) {
      const RCLXTree* inner = first->Count() > 0 ? first->Child(0) : nullptr;
      named = inner ? rules->FindRule(inner->Atom()) : nullptr;
    }
    const bool naming = named && (named->outcome == Stock(kStockLLgetnmv) ||
                                  named->outcome == Stock(kStockLLambnmv));
    if (naming && named->auxiliary && named->auxiliary->Type() == kXTerminal && AuxAtom(named)) {
      RCLAtom* x = AuxAtom(named);
      if (!MetaCAtrNTV(type, x)) {
        RString text;
        text.Printf("Possible error: %s has no %s attribute, or more than one",
                    type ? type->Text() : "", x->Kind() ? x->Kind()->Text() : "");
        AddPossible(text.Text());
        return false;
      }
    }
  }
  // The first failure ends the walk, so at most one message is added per call.
  for (int k = 0; k < tree->Count(); ++k)
    if (!NamedMetaAdjValuesOK(tree->Child(k), type)) return false;
  return true;
}

int RCLWorld::MetaPossibleAttributeTypes(RCLAtom* attribute, RAtomList& out) {
  const RCLRule* a = attribute ? rules->FindRule(attribute) : nullptr;
  if (!a) return 0;
  RAtomList types;
  ForEachOfHead(rules, Stock(kStockNtMetaObjectName), [&](RCLRule* r) {
    if (r->outcome == Stock(kStockLLarg1) && r->body.Count() > 0 && r->body[0])
      types.Add(IntoNonTerm(r->body[0]));
    return true;
  });
  // Cleared only now: an unknown attribute returns 0 earlier and leaves the caller's list as it
  // was.
  out.Clear();
  for (int k = 0; k < types.Count(); ++k) {
    RAtomList body;
    AttributeReaderBody(this, types[k], a, body);
    const RCLRule* r = NewestFact(this, nullptr, body, nullptr);
    if (!r || !r->head) continue;
    bool present = false;
    // Several object types can share a value type, so each head is added once, in the order first
    // met.
    for (int j = 0; j < out.Count(); ++j) present = present || out[j] == r->head;
    if (!present) out.Add(r->head);
  }
  return out.Count();
}

void RCLWorld::MetaAttributeName(RCLAtom* attribute, RString& out) {
  out = "";
  const RCLRule* a = attribute ? rules->FindRule(attribute) : nullptr;
  // An attribute without a rule leaves the text empty.
  for (int k = 0; a && k < a->body.Count(); ++k) {
    if (k) out.AppendChar(' ');
    out.Append(a->body[k] ? a->body[k]->Text() : "");
  }
}
