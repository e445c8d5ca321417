// The control statements: if, else if and else across the steps of a
// procedure, repetition, the success test and the loops over objects and
// frames. Each takes its call unevaluated and evaluates the children it
// needs when it needs them.
#include <vector>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/procedures_pvt.h"

namespace {

// The conditional bits of the current resolver: this statement's (a
// conditional skipped its branch, or its chain ran one) and the statement
// before's, which a step's successor sees after the shift by four bits.
constexpr int32_t kSkipped = 0x10;
constexpr int32_t kRan = 0x20;
constexpr int32_t kBeforeSkipped = 1;
constexpr int32_t kBeforeRan = 2;

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

int32_t Flags(const RCLWorld* world) { return world->resolver ? world->resolver->flags : 0; }
void SetFlag(RCLWorld* world, int32_t bit) {
  if (world->resolver) world->resolver->flags |= bit;
}

const RCLXTree* LastChild(const RCLXTree* call) {
  return call->Count() ? call->Child(call->Count() - 1) : nullptr;
}

// The condition at a position and, when it holds, the branch.
RCLXTree* Conditional(const RCLXTree* call, int at, RCLStuff* stuff, RCLWorld* world) {
  RCLXTree* cond = RCLXTree::Eval(at < call->Count() ? call->Child(at) : nullptr, stuff, world);
  if (cond && cond->Type() == kXError) return cond;
  const bool holds = cond && cond->Type() == kXTerminal && cond->Atom() == Stock(kStockYes);
  RCLXTree::Release(cond);
  if (!holds) {
    SetFlag(world, kSkipped);
    return nullptr;
  }
  SetFlag(world, kRan);
  return RCLXTree::Eval(LastChild(call), stuff, world);
}

// The link's current frame for the loop body: the frames the loop made
// current, put back in turn. The outermost gives the main program its own
// current frame back (-1).
class LoopFrames {
 public:
  explicit LoopFrames(RCLWorld* w) : world(w) {}
  // False when no main program is connected.
  bool Start() {
    if (on) return true;
    if (!world->face || !world->face->IsOpen()) return false;
    on = true;
    return true;
  }
  bool On() const { return on; }
  // The session keeps the frame stack: the main program evaluates at the
  // top frame, and at the current one again once the stack is empty.
  void Push(int frame) {
    if (world->face) world->face->PushFrame(frame);
  }
  void Pop() {
    if (world->face) world->face->PopFrame();
  }

 private:
  RCLWorld* world;
  bool on = false;
};

// Runs the body once per element with the element filed as its type (null:
// the type of the element's kind); the list is the caller's. Null when
// every element ran.
RCLXTree* LoopOver(const RCLXTree* list, RCLAtom* type, const RCLXTree* call, RCLStuff* stuff,
                   RCLWorld* world) {
  LoopFrames frames(world);
  RCLAtom* frameKind = world->NewNameSpace("frame");
  const HeldAtoms held{frameKind};
  for (int i = 0; i < list->Count(); ++i) {
    if (const char* canceled = LoopCanceled(world)) return Fail(canceled);
    const RCLXTree* element = list->Child(i);
    RCLAtom* atom = element ? element->Atom() : nullptr;
    const bool isFrame = frames.On() || (atom && atom->Kind() == frameKind);
    if (isFrame && !frames.Start()) return Fail("No Quillmere instance available");
    PushResolver(world,
                 world->resolver ? new RCLResolver(*world->resolver, 0) : new RCLResolver(world));
    RCLAtom* elementType = type ? type : KindType(world, atom);
    const HeldAtoms heldType{elementType};
    world->resolver->AddInterp(elementType, RCLXTree::intClone(element), 1, 0);
    int32_t frame = 0;
    if (isFrame) {
      CheckedInt(atom ? atom->number : 0, &frame);
      frames.Push(frame);
    }
    RCLXTree* r = RCLXTree::Eval(LastChild(call), stuff, world);
    if (isFrame) frames.Pop();
    PopResolver(world);
    if (r && r->Type() == kXError) return r;
    RCLXTree::Release(r);
  }
  return nullptr;
}

// The list filed as the newest interpretation of its plural type (taken),
// or released without one.
void FileList(RCLWorld* world, RCLAtom* plural, RCLXTree* list) {
  if (plural && world->resolver)
    world->resolver->AddInterp(plural, list, 0, world->IsMetaObjectNT(plural));
  else
    RCLXTree::Release(list);
}

}  // namespace

RCLXTree* CTLif(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return Conditional(call, 1, stuff, world);
}

RCLXTree* CTLelseif(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int32_t flags = Flags(world);
  if (!(flags & (kBeforeSkipped | kBeforeRan))) return Fail("no previous conditional statement");
  if (flags & kBeforeRan) {
    SetFlag(world, kRan);
    return nullptr;
  }
  int at = -1;
  for (int j = 0; rule && j < rule->body.Count() && at < 0; ++j)
    if (rule->body[j] == Stock(kStockNtCondition)) at = j;
  if (at < 0) return Fail("no condition?");
  return Conditional(call, at, stuff, world);
}

RCLXTree* CTLelse(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int32_t flags = Flags(world);
  if (!(flags & (kBeforeSkipped | kBeforeRan))) return Fail("no previous conditional statement");
  if (flags & kBeforeSkipped && !(flags & kBeforeRan))
    return RCLXTree::Eval(LastChild(call), stuff, world);
  return nullptr;
}

RCLXTree* CTLrepeat(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int n = call->Count();
  RCLXTree* count = RCLXTree::Eval(n >= 2 ? call->Child(n - 2) : nullptr, stuff, world);
  if (count && count->Type() == kXError) return count;
  const double x = count && count->Atom() ? count->Atom()->number : 0;
  RCLXTree::Release(count);
  int32_t times = 0;
  if (const char* refused = RepeatCount(world, x, &times)) return Fail(refused);
  const Repeating counted(world, times);
  for (int32_t i = 0; i < times; ++i) {
    if (const char* canceled = LoopCanceled(world)) return Fail(canceled);
    RCLXTree* r = RCLXTree::Eval(n ? call->Child(0) : nullptr, stuff, world);
    const bool stop = r && r->Type() == kXBreak;
    RCLXTree::Release(r);
    if (stop) break;
  }
  return nullptr;
}

RCLXTree* CTLsucceeds(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  RCLXTree* r = RCLXTree::Eval(call->Count() > 2 ? call->Child(2) : nullptr, stuff, world);
  const bool failed = r && r->Type() == kXError;
  RCLXTree::Release(r);
  return YesNoValue(!failed);
}

RCLXTree* CTLforeach(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  int k = -1;
  for (int j = 0; rule && j < rule->body.Count() && k < 0; ++j)
    if (rule->body[j] && rule->body[j]->Kind() == Stock(kStockNonTerminal)) k = j;
  if (k < 0 || k >= call->Count()) return Fail("not a list of objects");
  RCLAtom* type = rule->body[k];
  if (type == Stock(kStockNtMetaObjects))
    type = call->Child(k) ? call->Child(k)->NonTerm() : nullptr;
  RCLAtom* single = type ? world->MetaSingularOf(type) : nullptr;
  if (!single) return Fail("no singular version of this type");
  RCLAtom* plural = world->MetaPluralOf(single);
  RCLXTree* list = RCLXTree::Eval(call->Child(k), stuff, world);
  if (list && list->Type() == kXError) return list;
  if (!list || list->Type() != kXList) {
    RCLXTree::Release(list);
    return Fail("not a list of objects");
  }
  if (RCLXTree* stopped = LoopOver(list, single, call, stuff, world)) {
    RCLXTree::Release(list);
    return stopped;
  }
  FileList(world, plural, list);
  return nullptr;
}

namespace {

// The plural type's name of a "for all" rule's type phrase; false with the
// error in *failed.
bool PluralName(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world, RString& name,
                RCLXTree** failed) {
  const int n = call->Count();
  int at = -1;
  for (int i = 0; rule && i < n - 1 && i < rule->body.Count() && at < 0; ++i)
    if (rule->body[i] == Stock(kStockNtMetaObjectName) ||
        rule->body[i] == Stock(kStockNtMetaObjectsName))
      at = i;
  if (at < 0) {
    *failed = Fail("bad foreach rule");
    return false;
  }
  RCLXTree* named = RCLXTree::Eval(call->Child(at), stuff, world);
  if (named && named->Type() == kXError) {
    *failed = named;
    return false;
  }
  if (!named || named->Type() != kXTerminal || !named->Atom()) {
    RCLXTree::Release(named);
    *failed = Fail("not a metaobject name");
    return false;
  }
  if (rule->body[at] == Stock(kStockNtMetaObjectsName)) {
    name = named->Atom()->Text();
  } else {
    RCLAtom* single = world->IntoNonTerm(named->Atom());
    const HeldAtoms held{single};
    RCLAtom* plural = world->MetaPluralOf(single);
    if (plural)
      world->PlainName(plural, name);
    else
      *failed = Fail("can't find the plural form");
  }
  RCLXTree::Release(named);
  return !*failed;
}

}  // namespace

RCLXTree* CTLforall(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  RString name;
  RCLXTree* failed = nullptr;
  if (!PluralName(rule, call, stuff, world, name, &failed)) return failed;
  RCLAtom* plural = world->NewNonTerm(name.Text() ? name.Text() : "");
  const HeldAtoms held{plural};
  const RCLXTree* which = call->Child(1);
  RCLAtom* each = world->NewWord("each");
  const HeldAtoms heldEach{each};
  RCLXTree* list = nullptr;
  // "each": the objects named last; otherwise, or when there are none, all
  // of that kind.
  if (which && which->Atom() == each && world->resolver)
    list = world->resolver->LastNT(plural, stuff, 0);
  if (!list) list = world->AllWhatevers(name.Text(), stuff);
  if (list && list->Type() == kXError) return list;
  if (!list || list->Type() != kXList) {
    RCLXTree::Release(list);
    return Fail("not a list of objects");
  }
  if (RCLXTree* stopped = LoopOver(list, nullptr, call, stuff, world)) {
    RCLXTree::Release(list);
    return stopped;
  }
  FileList(world, plural, list);
  return nullptr;
}
