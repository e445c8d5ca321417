#include "assistant/procs/menuprocs.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/shell/hotstream.h"

namespace {

// A number the main program cannot take as an int (NaN, the infinities,
// past 32 bits) is refused before anything is sent.
constexpr const char* kBadType = "bad type";
constexpr const char* kNoSuchPanel = "There is no panel of that number.";
// The main program's panels are numbered 0 to 15, and its listener refuses
// any other number alike for every panel word: past them there is no
// panel at all, which the refusal of a panel in no room would misname.
constexpr int kPanelSlots = 16;
constexpr int kEventSolveRequested = 13;

int Count(const RCLXTree* call) { return call ? call->Count() : 0; }

// The check and the step's end (QilFace::EndStep) of every procedure here
// but QMisopen: false when there is no main program.
bool Released(RCLWorld* w) {
  if (!w->face->IsOpen()) return false;
  w->face->EndStep();
  return true;
}

// The number of an argument as the main program takes it: the nearest
// int, halves to the even one.
bool NumberAt(const RCLXTree* arg, int* out) {
  int32_t v = 0;
  if (!CheckedInt(ArgNumber(arg), &v)) return false;
  *out = v;
  return true;
}

// The answer to a command the main program refused (BADARG), which
// changed nothing: the sentence that says why, for the chat.
RCLXTree* Answer(RCLWorld* w, const char* refusal) {
  return w->face->Refused() ? new RCLXTree(refusal) : nullptr;
}

// The words before and after the last argument's number, then the reply;
// refusal is said when the main program refuses the number.
RCLXTree* NumberCommand(RCLXTree* call, RCLWorld* w, const char* before, const char* word,
                        const char* after, const char* refusal) {
  int n = 0;
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  if (!NumberAt(LastArg(call), &n)) return new RCLXTree(kBadType);
  QilFace* face = w->face;
  face->EndStep();
  if (before) face->SendIdent(before);
  face->EmitI(n);
  face->SendIdent(word);
  if (after) face->SendIdent(after);
  face->Sync();
  return Answer(w, refusal);
}

RCLXTree* TextCommand(RCLXTree* call, RCLWorld* w, const char* word, const char* refusal) {
  if (!Released(w)) return new RCLXTree(kNoQuillmere);
  w->face->SendS(ArgText(LastArg(call)));
  w->face->SendIdent(word);
  w->face->SendIdent("REDRAW");
  w->face->Sync();
  return Answer(w, refusal);
}

// A menu item's state in the menu bar (window null) or in a window's menu;
// the answer is inverted from `invertFrom` arguments on.
RCLXTree* MenuState(RCLXTree* call, RCLWorld* w, bool inWindow, const char* query, int invertFrom) {
  int id = 0;
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  if (!NumberAt(ProcArg(call, 0), &id)) return new RCLXTree(kBadType);
  QilFace* face = w->face;
  face->EndStep();
  if (inWindow) {
    face->PushWindow(LastArg(call) ? LastArg(call)->Atom() : nullptr);
    face->SendIdent("INITMENU1");
  } else {
    face->SendIdent("INITMENU");
    face->SendIdent("TOPMENU");
  }
  face->EmitI(id);
  face->EmitI(0);
  face->SendIdent(query);
  const bool set = face->NextI() != 0;
  return YesNoValue(Count(call) >= invertFrom ? !set : set);
}

// The rule that names the current value, by the kind's name space; null
// when no rule names a value of that kind (then no such atom need exist).
template <class Value>
RCLXTree* Named(RCLWorld* w, const char* kind, Value value, const char* none) {
  RCLAtom* space = w->dict->FindNoAdd(kind, static_cast<int>(std::strlen(kind)), Stock(kStockNamespace));
  RCLRule* r = space ? w->FindNamedMetaValue(space, value) : nullptr;
  if (!r) return new RCLXTree(none);
  return r->auxiliary ? RCLXTree::intClone(r->auxiliary) : nullptr;
}

RCLXTree* CurrentName(RCLWorld* w, const char* query, const char* kind, const char* none) {
  if (!Released(w)) return new RCLXTree(kNoQuillmere);
  w->face->SendIdent(query);
  std::string name;
  w->face->NextS(name);
  return Named(w, kind, name.c_str(), none);
}

// The solve mode: 1 for the longer sentence; a solve the main program
// handed over (its Go!, Solve and AUTO with the assistant linked) runs in
// the mode its note carries, when the solve-requested event rule runs it.
int SolveMode(const RCLRule* rule, const RCLXTree* call, const RCLWorld* w) {
  const HotLine* e = w->currentEvent;
  const bool handedOver = e && e->kind == kEventSolveRequested && rule && rule->body.Count() > 0 &&
                          IsWordAtom(rule->body[0], "process");
  if (handedOver) return e->value;
  return Count(call) >= 4 ? 1 : 0;
}

}  // namespace

RCLXTree* QMisopen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const bool open = w->face->IsOpen();
  return YesNoValue(Count(call) >= 4 ? !open : open);
}

RCLXTree* QMsolve(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Released(w)) return new RCLXTree(kNoQuillmere);
  w->face->EmitI(SolveMode(rule, call, w));
  w->face->SendIdent("RUNSOLVER");
  w->face->Sync();
  return nullptr;
}

RCLXTree* QMclkmen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return NumberCommand(call, w, "INITMENU", "PCLICKMENUID1", nullptr,
                       "There is no menu item of that number.");
}

RCLXTree* QMclkwmen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return NumberCommand(call, w, "INITMENU", "CLICKMENUID1", nullptr,
                       "There is no menu item of that number.");
}

RCLXTree* QMclkmenustr(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Released(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  const bool wait = Count(call) >= 3;
  face->SendIdent("INITMENU");
  face->SendIdent("TOPMENU");
  face->SendS(ArgTextAt(call, wait ? 3 : 1));
  face->SendIdent("MENUIDBYNAMEREC2");
  face->SendIdent("DUPL1");
  face->SendIdent("RETRIEVE1");
  if (face->NextI() == 0) {
    // The kept copy goes; its empty reply waits for the next reader.
    face->SendIdent("POP1");
    return new RCLXTree("menu item not found");
  }
  face->SendIdent(wait ? "CLICKMENUID1" : "PCLICKMENUID1");
  face->Sync();
  return nullptr;
}

RCLXTree* QMischk(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MenuState(call, w, false, "ISMENUCHECKED3", 4);
}

RCLXTree* QMisgray(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MenuState(call, w, false, "ISMENUGRAYED3", 4);
}

RCLXTree* QMischkw(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MenuState(call, w, true, "ISMENUCHECKED3", 6);
}

RCLXTree* QMisgrayw(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MenuState(call, w, true, "ISMENUGRAYED3", 6);
}

RCLXTree* QMchgpan(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return NumberCommand(call, w, nullptr, "SETCURPANEL1", "REDRAW", kNoSuchPanel);
}

RCLXTree* QMchgroompan(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int n = 0;
  if (w->face->IsOpen() && NumberAt(LastArg(call), &n) && (n < 0 || n >= kPanelSlots))
    return new RCLXTree(kNoSuchPanel);
  return NumberCommand(call, w, nullptr, "SETROOMBYPAN1", "REDRAW",
                       "That panel is in no room, so the room was not changed.");
}

RCLXTree* QMchgroom(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return TextCommand(call, w, "SETROOM1", "There is no room of that name.");
}

RCLXTree* QMsetview(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return TextCommand(call, w, "SETVIEW1", "There is no view layout of that name.");
}

RCLXTree* QMsetroomview(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return TextCommand(call, w, "SETROOMWITHVIEW1", "No room shows a view layout of that name.");
}

RCLXTree* QMcurpan(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!Released(w)) return new RCLXTree(kNoQuillmere);
  w->face->SendIdent("CURPANEL");
  return Named(w, "@panel", static_cast<double>(w->face->NextI()), "no definition for the panel");
}

RCLXTree* QMcurroom(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return CurrentName(w, "ROOM", "@room", "no definition for the room");
}

RCLXTree* QMview(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return CurrentName(w, "VIEW", "@viewlayout", "no definition for the view");
}
