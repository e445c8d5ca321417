// Stand-in for the attribute reader of the procedure library: the
// object's reading rule, found at its type or the nearest ancestor that
// has one, applied to the object. Replaced when the attribute procedures
// are built.
#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

RCLXTree* RCLWorld::MetaGET(RCLAtom* object, RCLAtom* attribute) {
  const RCLRule* a = attribute ? rules->FindRule(attribute) : nullptr;
  if (!object || !a) return nullptr;
  const HeldAtoms held{object};
  RAtomList chain;
  TypeChain(object->Kind() ? IntoNonTerm(object->Kind()) : nullptr, chain);
  for (int k = 0; k < chain.Count(); ++k) {
    RAtomList body;
    AttributeReaderBody(this, chain[k], a, body);
    int count = 0;
    RCLRule* reader = NewestFact(this, nullptr, body, nullptr, &count);
    if (count > 1) return new RCLXTree("more than one rule for getting the object's attribute");
    if (!reader) continue;
    // The call as the parser would build it: one child per body element,
    // the object where its type stands.
    auto* call = new RCLXTree(kXRuleCall, reader->name);
    call->SetNonTerm(reader->head);
    for (int j = 0; j < reader->body.Count(); ++j)
      call->Append(new RCLXTree(kXTerminal, j == 3 ? object : reader->body[j]));
    RCLXTree* value = RCLXTree::Eval(call, nullptr, this);
    RCLXTree::Release(call);
    return value;
  }
  return new RCLXTree("can't find a rule defining the object's attribute");
}
