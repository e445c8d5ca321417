#include "assistant/procs/contexts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "core/base/utils.h"

std::string (*gLoginName)() = UserName;

namespace {

constexpr size_t kLoginMax = 255;

RCLXTree* Word(RCLWorld* world, const char* text) {
  return new RCLXTree(kXTerminal, world->NewWord(text));
}

// A context expression: a call of the evaluator with the words and values.
RCLXTree* Expression(RCLWorld* world, const char* evaluator,
                     std::initializer_list<RCLXTree*> children) {
  auto* call = new RCLXTree(kXProcCall, world->FindProc(evaluator, 0));
  for (RCLXTree* c : children) call->Append(c);
  return call;
}

RCLXTree* Clone(const RCLXTree* call, int i) { return RCLXTree::intClone(ProcArg(call, i)); }

bool IsAlways(RCLWorld* world, const RCLXTree* context) {
  return context && context->Type() == kXProcCall &&
         context->Atom() == world->FindProc("eCTXalways", 0);
}

// A context to keep: null for none and for always.
RCLXTree* Kept(RCLWorld* world, const RCLXTree* context) {
  return !context || IsAlways(world, context) ? nullptr : RCLXTree::intClone(context);
}

bool IsYes(RCLAtom* a) { return a == Stock(kStockYes); }

// The login name, or false when it cannot be had or is not 1 to 255 bytes.
bool Login(std::string& name) {
  name = gLoginName();
  return !name.empty() && name.size() <= kLoginMax;
}

bool Machine(char* address) { return GetMACAddress(address) == 1; }

// The rules the names name, each in turn; a name of no rule is skipped with
// a warning.
void ForEachNamed(RCLWorld* world, const RCLXTree* names,
                  void (*act)(RCLWorld*, RCLRule*, const RCLXTree*), const RCLXTree* context) {
  for (int k = 0; k < ElementCount(names); ++k) {
    RCLRule* r = ArgRule(world, Element(names, k));
    if (!r) {
      world->pendingLines.Add("can't find the rule", 0);
      continue;
    }
    act(world, r, context);
  }
}

void SetContext(RCLWorld* world, RCLRule* rule, const RCLXTree* context) {
  rule->SetContext(Kept(world, context));
  world->SettleLiveness(rule);
}

void Recheck(RCLWorld* world, RCLRule* rule, const RCLXTree*) { world->SettleLiveness(rule); }

RCLXTree* AlwaysExpression(RCLWorld* world) {
  return Expression(world, "eCTXalways", {Word(world, "always")});
}

}  // namespace

RCLXTree* WorkingOnContext(RCLWorld* world, RCLAtom* item) {
  return Expression(world, "eCTXthis",
                    {Word(world, "working"), Word(world, "on"), new RCLXTree(kXTerminal, item)});
}

// Builders.

RCLXTree* CTXand(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXand", {Clone(call, 0), Word(world, "and"), Clone(call, 2)});
}

RCLXTree* CTXor(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXor", {Clone(call, 0), Word(world, "or"), Clone(call, 2)});
}

RCLXTree* CTXnot(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXnot", {Word(world, "not"), Clone(call, 1)});
}

RCLXTree* CTXalways(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return AlwaysExpression(world);
}

RCLXTree* CTXnever(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXnever", {Word(world, "never")});
}

RCLXTree* CTXwindows(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXwindows", {Word(world, "windows")});
}

RCLXTree* CTXmacosx(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXmacosx", {Word(world, "macosx")});
}

RCLXTree* CTXlinux(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Expression(world, "eCTXlinux", {Word(world, "linux")});
}

RCLXTree* CTXme(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const auto id = static_cast<int64_t>(world->CreatorID());
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, id);
  RCLAtom* person = world->NewAtom(text, Stock(kStockLongInt));
  person->integer = id;
  return Expression(world, "eCTXme", {Word(world, "person"), new RCLXTree(kXTerminal, person)});
}

RCLXTree* CTXlogin(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  std::string name;
  if (!Login(name)) return new RCLXTree("can't get username");
  return Expression(
      world, "eCTXlogin",
      {Word(world, "login"), new RCLXTree(kXTerminal, world->NewString(name.c_str()))});
}

RCLXTree* CTXmachine(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  char address[32] = {};
  if (!Machine(address)) return new RCLXTree("can't get machine");
  return Expression(world, "eCTXmachine",
                    {Word(world, "machine"), new RCLXTree(kXTerminal, world->NewString(address))});
}

RCLXTree* CTXaxismode(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* mode = call->Count() > 0 ? ArgAtom(call, call->Count() - 1) : nullptr;
  return Expression(
      world, "eCTXaxismode",
      {Word(world, "axis"), Word(world, "mode"), mode ? new RCLXTree(kXTerminal, mode) : nullptr});
}

// Evaluators.

RCLXTree* eCTXalways(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return YesNo(true); }
RCLXTree* eCTXnever(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return YesNo(false); }
RCLXTree* eCTXwindows(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return YesNo(false); }
RCLXTree* eCTXmacosx(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return YesNo(true); }
RCLXTree* eCTXlinux(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return YesNo(false); }

RCLXTree* eCTXand(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNo(IsYes(ArgAtom(call, 0)) && IsYes(ArgAtom(call, 2)));
}

RCLXTree* eCTXor(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNo(IsYes(ArgAtom(call, 0)) || IsYes(ArgAtom(call, 2)));
}

RCLXTree* eCTXnot(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNo(!IsYes(ArgAtom(call, 1)));
}

RCLXTree* eCTXme(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* person = ArgAtom(call, 1);
  return YesNo(person && person->integer == static_cast<int64_t>(world->CreatorID()));
}

RCLXTree* eCTXlogin(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  std::string name;
  if (!Login(name)) return new RCLXTree("can't get username");
  RCLAtom* login = ArgAtom(call, 1);
  return YesNo(login && name == login->Text());
}

RCLXTree* eCTXmachine(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  char address[32] = {};
  if (!Machine(address)) return new RCLXTree("can't get machine");
  RCLAtom* machine = ArgAtom(call, 1);
  return YesNo(machine && std::strcmp(machine->Text(), address) == 0);
}

RCLXTree* eCTXaxismode(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* mode = ArgAtom(call, 2);
  int32_t n = 0;
  return YesNo(mode && CheckedInt(mode->number, &n) && n == world->axisMode);
}

// Managing contexts.

RCLXTree* CTXnewrules(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLXTree* context = call->Count() > 0 ? Kept(world, ProcArg(call, call->Count() - 1)) : nullptr;
  RCLXTree::Release(world->newRulesContext);
  world->newRulesContext = context;
  return nullptr;
}

RCLXTree* CTXcurrent(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return world->newRulesContext ? RCLXTree::intClone(world->newRulesContext)
                                : AlwaysExpression(world);
}

RCLXTree* CTXsetrules1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  ForEachNamed(world, ProcArg(call, 0), SetContext, ProcArg(call, 3));
  return Clone(call, 0);
}

RCLXTree* CTXsetrules2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* names = ProcArg(call, 3);
  // Only the children of the list name rules here.
  if (names && names->Type() == kXList) ForEachNamed(world, names, SetContext, ProcArg(call, 5));
  return nullptr;
}

RCLXTree* CTXcheck(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (call->Count() == 2) {
    world->CheckContextAll();
    return nullptr;
  }
  if (call->Count() > 0) ForEachNamed(world, ProcArg(call, call->Count() - 1), Recheck, nullptr);
  return nullptr;
}

RCLXTree* CTXgetctx(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* r = call->Count() > 0 ? ArgRule(world, ProcArg(call, call->Count() - 1)) : nullptr;
  if (!r) return new RCLXTree("can't find that rule");
  return r->context ? RCLXTree::intClone(r->context) : AlwaysExpression(world);
}

RCLXTree* CTXactive(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const bool atTwo = rule && rule->body.Count() > 2 && rule->body[2] &&
                     rule->body[2]->Kind() == Stock(kStockNonTerminal);
  const RCLXTree* context = ProcArg(call, atTwo ? 2 : call->Count() - 1);
  RCLXTree* value = RCLXTree::Eval(context, stuff, world);
  if (value && value->Type() == kXError) return value;
  const bool answer = value && value->Type() == kXTerminal &&
                      (value->Atom() == Stock(kStockYes) || value->Atom() == Stock(kStockNo));
  if (!answer) {
    RCLXTree::Release(value);
    return new RCLXTree("strange context return");
  }
  return value;
}

RCLXTree* CTXsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RString text;
  world->PrintContext(ProcArg(call, 1), text);
  world->ShowAndSay(text.Text());
  return nullptr;
}

RCLXTree* CTXrulz(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* filter = call->Count() > 0 ? ProcArg(call, call->Count() - 1) : nullptr;
  if (IsAlways(world, filter)) filter = nullptr;
  const bool about = std::string_view(ArgText(ProcArg(call, 1))) == "about";
  Tab<RCLRule*> found;
  for (const RCLIndex* index : {&world->rules->numbers, &world->rules->dead})
    for (int k = 0; k < index->Count(); ++k) {
      auto* r = static_cast<RCLRule*>(index->NodeAt(k)->item);
      const bool keep = !filter       ? !r->context
                        : !r->context ? false
                        : about       ? world->MatchPartialContext(r->context, filter) != nullptr
                                      : world->MatchExactContext(r->context, filter) != 0;
      if (keep) found.Add(r);
    }
  RCLXTree* list = NameList(found);
  found.Release();
  return list;
}

RCLXTree* CTXverifyaxis(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  QilFace* face = world->face;
  if (!face || !face->link) return nullptr;
  if (!face->link->connected) {
    face->CloseLink();
    return nullptr;
  }
  face->VerifyAxisMode();
  return nullptr;
}
