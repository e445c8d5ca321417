#include "assistant/procs/metaverbs.h"

#include <string>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procedures_pvt.h"

namespace {

RCLXTree* Fail(const std::string& text) { return new RCLXTree(text.c_str()); }

RCLRule* SentenceWithBody(RCLWorld* world, const RAtomList& body) {
  const RCLRule probe(Stock(kStockNtSentence), body, nullptr);
  return world->rules->FindByExample(&probe);
}

// The action rule run: the verb's words, then the objects (a list or one).
RCLXTree* RunAction(const RCLRule* action, const RCLRule* verb, RCLXTree* objects, RCLStuff* stuff,
                    RCLWorld* world) {
  auto* call = new RCLXTree(kXRuleCall, action->name);
  for (int k = 0; k < verb->body.Count(); ++k) call->Append(new RCLXTree(kXTerminal, verb->body[k]));
  call->Append(objects);
  RCLXTree* result = RCLXTree::Eval(call, stuff, world);
  RCLXTree::Release(call);
  return result;
}

// One plural rule for all the objects: their common type's, else the one
// every object's type finds, else any object's.
RCLRule* PluralAction(RCLWorld* world, const RCLRule* verb, const RCLXTree* objects, RCLAtom* common) {
  RCLRule* found = nullptr;
  if (common) {
    found = FindMetaVerbRule(world, verb, common, true);
  } else if (objects->Count()) {
    for (int k = 0; k < objects->Count(); ++k) {
      const RCLXTree* o = objects->Child(k);
      RCLAtom* type = KindType(world, o ? o->Atom() : nullptr);
      const HeldAtoms held{type};
      RCLRule* r = type ? FindMetaVerbRule(world, verb, type, true) : nullptr;
      if (k == 0) found = r;
      if (!r || r != found) {
        found = nullptr;
        break;
      }
    }
  }
  return found ? found : FindMetaVerbRule(world, verb, Stock(kStockNtMetaObject), true);
}

// The type all objects share; null when two differ or one has none.
RCLAtom* CommonKind(const RCLXTree* objects) {
  RCLAtom* kind = nullptr;
  bool seen = false;
  for (int k = 0; k < objects->Count(); ++k) {
    const RCLXTree* o = objects->Child(k);
    RCLAtom* ok = o && o->Atom() ? o->Atom()->Kind() : nullptr;
    if (!seen) {
      if (!ok) continue;
      kind = ok;
      seen = true;
    } else if (ok != kind) {
      return nullptr;
    }
  }
  return kind;
}

}  // namespace

RCLRule* FindMetaVerbRule(RCLWorld* world, const RCLRule* verb, RCLAtom* type, bool plural) {
  RAtomList chain;
  world->TypeChain(type, chain);
  RAtomList body = verb->body;
  for (int k = 0; k < chain.Count(); ++k) {
    RCLAtom* candidate = plural ? world->MetaPluralOf(chain[k]) : chain[k];
    if (!candidate) continue;
    body.Add(candidate);
    if (RCLRule* r = SentenceWithBody(world, body)) return r;
    body = verb->body;
  }
  if (plural) return nullptr;
  body.Add(Stock(kStockNtMetaObject));
  return SentenceWithBody(world, body);
}

RCLXTree* MetaVerbDef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* words = ProcArg(call, 1);
  RAtomList body;
  for (int k = 0; words && k < words->Count(); ++k) body.Add(words->Child(k) ? words->Child(k)->Atom() : nullptr);
  RCLRule* verb = world->NewRule(world->NewNonTerm("metaverb"), body, Stock(kStockLLmyrul));
  return new RCLXTree(kXTerminal, verb->name);
}

RCLXTree* MetaVerbL1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  auto* list = new RCLXTree(kXList);
  if (const RCLXTree* first = ProcArg(call, 0)) list->Append(RCLXTree::intClone(first));
  return list;
}

RCLXTree* MetaVerbL2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const RCLXTree* verbs = ProcArg(call, 0);
  RCLXTree* out = verbs && verbs->Type() == kXList ? RCLXTree::intClone(verbs) : new RCLXTree(kXList);
  const RCLXTree* last = call->Count() > 1 ? ProcArg(call, call->Count() - 1) : nullptr;
  if (last) out->Append(RCLXTree::intClone(last));
  return out;
}

RCLXTree* MetaVerb(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const RCLXTree* verbs = ProcArg(call, 0);
  const RCLXTree* given = ProcArg(call, 1);
  if (!given || !verbs) return nullptr;
  RCLXTree* one = nullptr;
  if (given->Type() == kXTerminal) {
    one = new RCLXTree(kXList);
    one->Append(RCLXTree::intClone(given));
  }
  const RCLXTree* objects = one ? one : given;
  RCLAtom* kind = CommonKind(objects);
  RCLAtom* common = kind ? world->IntoNonTerm(kind) : nullptr;
  const HeldAtoms held{common};
  RCLXTree* failure = nullptr;
  for (int v = 0; v < verbs->Count() && !failure; ++v) {
    RCLAtom* name = verbs->Child(v) ? verbs->Child(v)->Atom() : nullptr;
    const RCLRule* verb = name ? world->rules->FindRule(name) : nullptr;
    if (!verb) {
      failure = Fail(std::string("no rule for verb ") + (name ? name->Text() : ""));
      break;
    }
    if (const RCLRule* all = PluralAction(world, verb, objects, common)) {
      RCLXTree::Release(RunAction(all, verb, RCLXTree::intClone(objects), stuff, world));
      continue;
    }
    RCLAtom* lastKind = nullptr;
    const RCLRule* action = nullptr;
    for (int k = 0; k < objects->Count(); ++k) {
      RCLAtom* object = objects->Child(k) ? objects->Child(k)->Atom() : nullptr;
      if (!object) continue;
      if (!action || object->Kind() != lastKind) {
        lastKind = object->Kind();
        RCLAtom* type = KindType(world, object);
        const HeldAtoms heldType{type};
        action = type ? FindMetaVerbRule(world, verb, type, false) : nullptr;
        if (!action) {
          failure = Fail(std::string("can't find the right rule for metaverb ") + name->Text() + "  on object type " +
                         (lastKind ? lastKind->Text() : ""));
          break;
        }
      }
      RCLXTree* r = RunAction(action, verb, new RCLXTree(kXTerminal, object), stuff, world);
      if (r && r->Type() == kXError) {
        failure = r;
        break;
      }
      RCLXTree::Release(r);
    }
  }
  RCLXTree::Release(one);
  return failure;
}
