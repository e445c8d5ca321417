#include "assistant/procs/metaset.h"

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procedures_pvt.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/stuff.h"

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

// "set", the object type, "'", "s", the attribute's words, "to", the value
// type.
void SetterBody(RCLWorld* world, RCLAtom* objectType, const RCLRule* declaration, RCLAtom* valueType,
                RAtomList& out) {
  out.Clear();
  out.Add(world->NewWord("set"));
  out.Add(objectType);
  out.Add(Stock(kStockApostrophe));
  out.Add(Stock(kStockS));
  for (int k = 0; k < declaration->body.Count(); ++k) out.Add(declaration->body[k]);
  out.Add(world->NewWord("to"));
  out.Add(valueType);
}

// The setter: object types outermost, so the object's own type with the
// catch-all value type wins over an ancestor's exact one. Each walk meets
// a type once.
RCLRule* FindSetter(RCLWorld* world, RCLAtom* objectType, const RCLRule* declaration, RCLAtom* valueType,
                    RAtomList& body, const char** failure) {
  RCLAtom* metavalue = world->NewNonTerm("metavalue");
  const HeldAtoms held{metavalue};
  RAtomList objectTypes, valueTypes;
  world->TypeChain(objectType, objectTypes);
  world->TypeChain(valueType, valueTypes);
  bool triedCatchAll = false;
  for (int v = 0; v < valueTypes.Count(); ++v) triedCatchAll = triedCatchAll || valueTypes[v] == metavalue;
  if (!triedCatchAll) valueTypes.Add(metavalue);
  for (int o = 0; o < objectTypes.Count(); ++o) {
    for (int v = 0; v < valueTypes.Count(); ++v) {
      SetterBody(world, objectTypes[o], declaration, valueTypes[v], body);
      const RCLRule probe(nullptr, body, nullptr);
      int count = 0;
      RCLRule* found = world->rules->FindByExample(&probe, &count);
      if (count > 1) {
        *failure = "more than one rule for setting the object's attribute";
        return nullptr;
      }
      if (found) return found;
    }
  }
  *failure = "can't find a rule for setting the object's attribute";
  return nullptr;
}

}  // namespace

RCLXTree* RCLWorld::MetaSETD(RCLAtom* object, RCLAtom* attribute, RCLAtom* value) {
  if (!object || !attribute || !value) return Fail("can't find a rule for setting the object's attribute");
  const HeldAtoms held{object, attribute, value};
  if (value->Kind() == Stock(kStockAmbiguous)) {
    value = FindRightMetavalue(object, attribute, value);
    if (!value) return Fail("can't find right unambiguous value");
  }
  const HeldAtoms heldValue{value};
  RCLAtom* objectType = KindType(this, object);
  RCLAtom* valueType = KindType(this, value);
  const HeldAtoms types{objectType, valueType};
  const RCLRule* getter = MetaGetRuleNTA(objectType, attribute, nullptr);
  const RCLRule* declaration = rules->FindRule(attribute);
  if (!getter || !getter->head || !declaration) return Fail("Can't find attribute type");
  if (value != Stock(kStockNothing) && getter->head != Stock(kStockNtMetaObject) &&
      !IsTypeOrAncestor(valueType, getter->head))
    return Fail("value isn't the required type");
  RAtomList body;
  const char* failure = nullptr;
  const RCLRule* setter = FindSetter(this, objectType, declaration, valueType, body, &failure);
  if (!setter) return Fail(failure);
  // The call as the parser builds it, the object and the value in their
  // places.
  auto* call = new RCLXTree(kXRuleCall, setter->name);
  for (int k = 0; k < body.Count(); ++k)
    call->Append(new RCLXTree(kXTerminal, k == 1 ? object : k == body.Count() - 1 ? value : body[k]));
  RCLStuff fresh;
  RCLXTree* result = RCLXTree::Eval(call, &fresh, this);
  RCLXTree::Release(fresh.candidates);
  RCLXTree::Release(call);
  return result;
}

namespace {

// The one value of a node: a value node's atom, or the atom of a node's
// only child.
RCLAtom* OneValue(const RCLXTree* node, const char** failure) {
  if (node && node->Type() == kXTerminal && node->Atom()) return node->Atom();
  const int n = node && node->Type() != kXTerminal ? node->Count() : 0;
  if (n == 1 && node->Child(0) && node->Child(0)->Atom()) return node->Child(0)->Atom();
  *failure = n >= 2 ? "trying to assign one attribute to multiple values" : "trying to assign an attribute to nothing";
  return nullptr;
}

RCLXTree* SetAll(RCLWorld* world, const RCLXTree* objects, RCLAtom* attribute, const RCLXTree* valueArg) {
  const char* failure = nullptr;
  RCLAtom* value = OneValue(valueArg, &failure);
  if (!value) return Fail(failure);
  for (int k = 0; objects && objects->Type() != kXTerminal && k < objects->Count(); ++k) {
    const RCLXTree* object = objects->Child(k);
    if (!object || !object->Atom()) continue;
    RCLXTree* r = world->MetaSETD(object->Atom(), attribute, value);
    if (r && r->Type() == kXError) return r;
    RCLXTree::Release(r);
  }
  return nullptr;
}

// The attribute's one value of an object, or why there is none.
RCLAtom* ReadOne(RCLWorld* world, RCLAtom* object, RCLAtom* attribute, RCLXTree** read, RCLXTree** failure) {
  *read = world->MetaGET(object, attribute);
  if (*read && (*read)->Type() == kXError) {
    *failure = *read;
    *read = nullptr;
    return nullptr;
  }
  const char* why = nullptr;
  RCLAtom* value = OneValue(*read, &why);
  if (!value) *failure = Fail(why);
  return value;
}

}  // namespace

RCLXTree* MetaSet1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return SetAll(world, ProcArg(call, 1), ArgAtom(call, 4), ProcArg(call, 5));
}

RCLXTree* MetaSet2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return SetAll(world, ProcArg(call, 4), ArgAtom(call, 2), ProcArg(call, 5));
}

RCLXTree* MetaSet3(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* objects = ProcArg(call, 1);
  const RCLXTree* values = ProcArg(call, 2);
  if (!values || !objects) return nullptr;
  // One object ("make tracker 12 hidden") is a set of one.
  const bool one = objects->Type() == kXTerminal;
  const bool single = values->Type() == kXTerminal;
  const int valueCount = single ? 1 : values->Type() == kXList ? values->Count() : 0;
  for (int o = 0; o < (one ? 1 : objects->Count()); ++o) {
    const RCLXTree* node = one ? objects : objects->Child(o);
    RCLAtom* object = node ? node->Atom() : nullptr;
    if (!object) continue;
    RCLAtom* type = KindType(world, object);
    const HeldAtoms held{type};
    for (int v = 0; v < valueCount; ++v) {
      const RCLXTree* node = single ? values : values->Child(v);
      RCLAtom* value = node ? node->Atom() : nullptr;
      if (!value) continue;
      RCLAtom* attribute = nullptr;
      if (value->Kind() == Stock(kStockAmbiguous)) {
        RCLAtom* reading = nullptr;
        if (!world->MetaDisAmbig(type, value, &attribute, &reading)) attribute = nullptr;
      } else {
        RCLAtom* valueType = KindType(world, value);
        const HeldAtoms heldValueType{valueType};
        attribute = world->MetaCAtrNTNT(type, valueType);
      }
      if (attribute) RCLXTree::Release(world->MetaSETD(object, attribute, value));
    }
  }
  return nullptr;
}

RCLXTree* MetaSwap(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* attribute = ArgAtom(call, 2);
  RCLAtom* first = ArgAtom(call, 4);
  RCLAtom* second = ArgAtom(call, 6);
  RCLXTree *readFirst = nullptr, *readSecond = nullptr, *failure = nullptr;
  RCLAtom* a = ReadOne(world, first, attribute, &readFirst, &failure);
  RCLAtom* b = a ? ReadOne(world, second, attribute, &readSecond, &failure) : nullptr;
  const HeldAtoms held{a, b};
  RCLXTree::Release(readFirst);
  RCLXTree::Release(readSecond);
  if (!a || !b) return failure;
  RCLXTree* r = world->MetaSETD(first, attribute, b);
  if (r && r->Type() == kXError) return r;
  RCLXTree::Release(r);
  r = world->MetaSETD(second, attribute, a);
  if (!r || r->Type() == kXError) return r;
  RCLXTree::Release(r);
  return nullptr;
}
