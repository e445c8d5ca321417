#include "assistant/procs/eventprocs.h"

#include <initializer_list>
#include <string_view>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/waits.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"

void RCLWorld::EventType(int kind, RAtomList& words) {
  struct Words {
    int kind;
    const char *first, *second;
  };
  static const Words kWords[] = {
      {4, "window", "opened"},        {5, "window", "closed"},       {7, "quillmere", "moved"},
      {8, "quillmere", "hidden"},     {9, "quillmere", "closed"},    {10, "selection", "changed"},
      {11, "quillmere", "crashed"},   {12, "quillmere", "restored"}, {13, "solve", "requested"},
      {14, "solve", "completed"},     {36, "window", "control"},     {37, "menu", "command"},
      {41, "user", "input"},          {42, "timer", "update"},
  };
  for (const Words& w : kWords)
    if (w.kind == kind) {
      words.Add(NewWord(w.first));
      words.Add(NewWord(w.second));
    }
}

namespace {

constexpr int kControlEvent = 36, kMenuEvent = 37, kWindowOpened = 4, kWindowClosed = 5, kSolveRequested = 13;

// The rules of the three word lists, all fetched before any runs.
void RunFetched(RCLWorld* world, std::initializer_list<const RAtomList*> lists) {
  Tab<RCLRule*> table;
  for (const RAtomList* words : lists) world->RunEventFetch(*words, table);
  world->RunEventRun(table);
}

RAtomList Words(std::initializer_list<RCLAtom*> atoms) {
  RAtomList out;
  for (RCLAtom* a : atoms) out.Add(a);
  return out;
}

int LowId(const HotLine* event) { return event->value & 0xFFFF; }

}  // namespace

// Rules by the control's or command's full name, by its id, and for every
// one of its kind.
void RCLWorld::RunCtlEvent(HotLine* event) {
  RCLAtom* k = NewWord(event->kind == kControlEvent ? "control" : "menu");
  const RAtomList byName = Words({k, NewString(event->text ? event->text : "")});
  const RAtomList byId = Words({k, NewNumber(LowId(event))});
  const RAtomList any = Words({k});
  RunFetched(this, {&byName, &byId, &any});
}

void RCLWorld::RunWinEvent(HotLine* event) {
  RCLAtom* window = NewWord("window");
  RCLAtom* state = NewWord(event->kind == kWindowClosed ? "closed" : "opened");
  const RAtomList byName = Words({window, NewString(event->text ? event->text : ""), state});
  const RAtomList byId = Words({window, NewNumber(LowId(event)), state});
  const RAtomList any = Words({window, state});
  RunFetched(this, {&byName, &byId, &any});
}

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }
RCLXTree* Value(RCLAtom* atom) { return new RCLXTree(kXTerminal, atom); }
RCLXTree* StringValue(RCLWorld* world, const char* text) { return Value(world->NewString(text ? text : "")); }

// The position of the only item of the pattern that is this nonterminal;
// -1 when there is none or more than one.
int OnlyPosition(const RCLRule* rule, const char* nonterminal) {
  int at = -1;
  for (int k = 0; rule && k < rule->body.Count(); ++k)
    if (IsNonTermAtom(rule->body[k], nonterminal)) {
      if (at >= 0) return -1;
      at = k;
    }
  return at;
}

bool SameWords(const RAtomList& a, const RAtomList& b) {
  if (a.Count() != b.Count()) return false;
  for (int k = 0; k < a.Count(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The continuation runs as the event's handler would: with the event
// current and no typed request in progress.
RCLXTree* RunContinuation(const RCLXTree* continuation, HotLine* event, RCLStuff* stuff, RCLWorld* world) {
  HotLine* outer = world->currentEvent;
  const int typed = world->commandBusy;
  world->currentEvent = event;
  world->commandBusy = 0;
  RCLXTree* result = RCLXTree::Eval(continuation, stuff, world);
  world->currentEvent = outer;
  world->commandBusy = typed;
  return result;
}

}  // namespace

RCLXTree* EVwait(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int typeAt = OnlyPosition(rule, "eventtype");
  if (typeAt < 0 || typeAt >= call->Count()) return Fail("bad rule");
  RCLXTree* type = RCLXTree::Eval(call->Child(typeAt), stuff, world);
  if (!type) return Fail("bad eventtype");
  const uint32_t kind = type->Type();
  const RCLRule* typeRule = kind == kXTerminal && type->Atom() ? world->rules->FindRule(type->Atom()) : nullptr;
  RCLXTree::Release(type);
  if (kind == kXError) return Fail("bad return");
  if (kind != kXTerminal) return Fail("bad eventtype");
  if (!typeRule) {
    world->ShowAndSay("unknown event type");
    return nullptr;
  }
  const RAtomList wanted = typeRule->body;
  const int nextAt = OnlyPosition(rule, "compoundsentence");
  LetGoForWait(world);
  Tab<int> aside;
  for (;;) {
    HotLine* event = world->eventQueue->TakeOneCommand();
    if (const char* why = WaitCanceled(world)) {
      delete event;
      return Fail(why);
    }
    if (event->kind == kHotWakeUp) {
      aside.Add(event->value);
      delete event;
      continue;
    }
    RAtomList words;
    world->EventType(event->kind, words);
    if (!SameWords(words, wanted)) {
      world->ProcessHot(event);
      continue;
    }
    RepostWakeUps(world, aside);
    if (event->kind == kHotTyped) world->lastInput = event->name ? event->name : "";
    RCLXTree* result =
        nextAt >= 0 && nextAt < call->Count() ? RunContinuation(call->Child(nextAt), event, stuff, world) : nullptr;
    // The line waited for was the answer, not a request.
    if (event->kind == kHotTyped) {
      TheChatList()->SendLine("", kChatSetInput);
      delete event;
    } else {
      world->ProcessHot(event);
    }
    return result;
  }
}

RCLXTree* EVcompleted(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  world->eventsCompleted = 1;
  return nullptr;
}

RCLXTree* EVtype(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!world->currentEvent) return Fail("no event type currently available");
  RAtomList words;
  world->EventType(world->currentEvent->kind, words);
  if (!words.Count()) return Fail("undefined event type");
  const RCLRule probe(world->NewNonTerm("eventtype"), words, Stock(kStockLLmyrul));
  const RCLRule* found = world->rules->FindByExample(&probe);
  return found ? Value(found->name) : Fail("no rule defines this event type");
}

namespace {

// The current event when it is of one of the kinds, else null.
const HotLine* EventOf(RCLWorld* world, std::initializer_list<int> kinds) {
  const HotLine* e = world->currentEvent;
  if (!e) return nullptr;
  for (int k : kinds)
    if (e->kind == k) return e;
  return nullptr;
}

// An id as the rule wants it: a plain number under a rule whose pattern
// ends with the word "number", else an atom of the same text in the kind
// given, which the grammar tells apart from numbers.
RCLXTree* TypedNumber(const RCLRule* rule, RCLWorld* world, int id, RCLAtom* kind) {
  RCLAtom* number = world->NewNumber(id);
  const int n = rule ? rule->body.Count() : 0;
  if (n > 0 && IsWordAtom(rule->body[n - 1], "number")) return Value(number);
  RCLAtom* typed = world->NewAtom(number->Text(), kind);
  typed->number = number->number;
  typed->integer = number->integer;
  return Value(typed);
}

enum class Part { First, Middle, Last, Whole };

RCLXTree* TextPart(RCLWorld* world, std::initializer_list<int> kinds, Part part, const char* unavailable) {
  const HotLine* e = EventOf(world, kinds);
  if (!e) return Fail(unavailable);
  if (part == Part::Whole) return StringValue(world, e->text);
  Str first, middle, last;
  e->Split(first, middle, last);
  return StringValue(world, (part == Part::First ? first : part == Part::Middle ? middle : last).Text());
}

}  // namespace

RCLXTree* EVinput(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const HotLine* e = EventOf(world, {kHotTyped});
  return e ? StringValue(world, e->name) : Fail("event's input line currently unavailable");
}

RCLXTree* EVwindow(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const HotLine* e = EventOf(world, {kWindowOpened, kWindowClosed, kControlEvent, kMenuEvent});
  return e ? Value(world->NewWindow(e->name ? e->name : "")) : Fail("event's window currently unavailable");
}

RCLXTree* EVwindowid(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const HotLine* e = EventOf(world, {kWindowOpened, kWindowClosed});
  return e ? TypedNumber(rule, world, LowId(e), world->NewNameSpace("windowid"))
           : Fail("event's window id currently unavailable");
}

RCLXTree* EVmenucmd(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const HotLine* e = EventOf(world, {kMenuEvent});
  return e ? TypedNumber(rule, world, LowId(e), world->NewNonTerm("menucmd"))
           : Fail("event's menu command currently unavailable");
}

RCLXTree* EVcontrol(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const bool asNumber = rule && IsNonTermAtom(rule->head, "number");
  const HotLine* e = asNumber ? EventOf(world, {kControlEvent, kSolveRequested}) : EventOf(world, {kControlEvent});
  return e ? TypedNumber(rule, world, LowId(e), world->NewNonTerm("controlid"))
           : Fail("event's control currently unavailable");
}

RCLXTree* EVnotify(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const HotLine* e = EventOf(world, {kControlEvent, kMenuEvent});
  return e ? Value(world->NewNumber((static_cast<uint32_t>(e->value) >> 16) & 0xFFFF))
           : Fail("event's notification code currently unavailable");
}

RCLXTree* EVwname(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return TextPart(world, {kWindowOpened, kWindowClosed, kControlEvent, kMenuEvent}, Part::First,
                  "event's window name currently unavailable");
}

RCLXTree* EVfname(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return TextPart(world, {kControlEvent, kMenuEvent}, Part::Whole, "event's full name currently unavailable");
}

RCLXTree* EVcname(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return TextPart(world, {kControlEvent}, Part::Middle, "event's control name currently unavailable");
}

RCLXTree* EVcclass(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return TextPart(world, {kControlEvent}, Part::Last, "event's control class currently unavailable");
}

RCLXTree* EVmname(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return TextPart(world, {kMenuEvent}, Part::Middle, "event's menu name currently unavailable");
}

RCLXTree* EVlastfull(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastEventText.Text());
}
RCLXTree* EVlastclass(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastControlClass.Text());
}
RCLXTree* EVlastmnm(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastMenuName.Text());
}
RCLXTree* EVlastcnm(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastControlName.Text());
}
RCLXTree* EVlastwnm(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastWindowName.Text());
}
RCLXTree* EVlastinput(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return StringValue(world, world->lastInput.Text());
}

RCLXTree* EVlastm(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return world->lastMenuId ? TypedNumber(rule, world, world->lastMenuId, world->NewNameSpace("menucmd"))
                           : Fail("no last menu command available?");
}
RCLXTree* EVlastc(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return world->lastControlId ? TypedNumber(rule, world, world->lastControlId, world->NewNameSpace("controlid"))
                              : Fail("no last control available?");
}
RCLXTree* EVlasti(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return world->lastWindowId ? TypedNumber(rule, world, world->lastWindowId, world->NewNameSpace("windowid"))
                             : Fail("no last window id?");
}

RCLXTree* EVsaytype(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* name = call->Count() > 1 && call->Child(1) ? call->Child(1)->Atom() : nullptr;
  const RCLRule* type = name ? world->rules->FindRule(name) : nullptr;
  if (!type) {
    world->ShowAndSay("unknown event type");
    return nullptr;
  }
  for (int k = 0; k < type->body.Count(); ++k) world->ShowAndSay(type->body[k] ? type->body[k]->Text() : "");
  return nullptr;
}

RCLXTree* EVstartup(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RAtomList body =
      Words({world->NewWord("process"), world->NewWord("parlune"), world->NewWord("startup"), world->NewWord("event")});
  RCLRule* made = world->NewRule(Stock(kStockNtSentence), body, Stock(kStockEXmeans));
  made->SetAuxiliary(call->Count() > 3 && call->Child(3) ? RCLXTree::intClone(call->Child(3)) : nullptr);
  return Value(made->name);
}
