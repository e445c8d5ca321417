/*
 * Names colours, builds them, takes them apart and describes them. A colour travels as one whole
 * number with red in the lowest byte, green in the next and blue above it, the order Part and
 * CLprint read. The two defining procedures differ only in where the value comes from and share
 * NameColour to file it as a rule's stored value. CLprint and CLclose go the other way, from a
 * number to the closest named rule.
 */
#include "assistant/procs/colours.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// A whole number of an argument's atom, halves to even; NaN, the
// infinities and values past 32 bits count 0.
int Whole(const RCLXTree* arg) {
  int32_t n = 0;
  return arg && arg->Atom() && CheckedInt(arg->Atom()->number, &n) ? n : 0;
}

// Files "_color" -> the words of argument 2 with outcome LLgetnmv and the
// value; answers the rule's name.
RCLXTree* NameColour(RCLWorld* world, const RCLXTree* call, RCLXTree* value) {
  RAtomList words;
  ArgWords(call, 2, words);
  RCLRule* r = world->NewRule(world->NewNonTerm("color"), words, Stock(kStockLLgetnmv));
  // The rule takes the value over, so callers pass a tree of their own.
  r->SetAuxiliary(value);
  return NameOf(r);
}

// One byte of the colour the running rule's first "color" item holds; none
// without such an item.
RCLXTree* Part(RCLRule* rule, const RCLXTree* call, RCLWorld* world, int shift) {
  const int at = BodyPlace(rule, KnownNonTerm(world, "color"));
  if (at < 0) return nullptr;
  // With red lowest, 33023 (0x80FF) gives 255 at shift 0, 128 at shift 8 and 0 at shift 16.
  return new RCLXTree(kXTerminal, world->NewNumber((Whole(ProcArg(call, at)) >> shift) & 255));
}

}  // namespace

RCLXTree* CLwebdef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The number typed has red in the highest byte, the reverse of the order Part reads: 0xFF8000 is
  // red 255, green 128, blue 0.
  const int v = Whole(ProcArg(call, 5));
  return NameColour(
      world, call,
      new RCLXTree(kXTerminal, world->NewColor((v >> 16) & 255, (v >> 8) & 255, v & 255)));
}

RCLXTree* CLclrdef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // Copied, because the argument stays part of the call.
  return NameColour(world, call, RCLXTree::intClone(ProcArg(call, 4)));
}

RCLXTree* CLrgb(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The form with six items has the parts at 1, 3 and 5, any other at 2, 3 and 4; green is at 3 in
  // both.
  const bool six = call->Count() == 6;
  const int red = Whole(ProcArg(call, six ? 1 : 2));
  const int green = Whole(ProcArg(call, 3));
  const int blue = Whole(ProcArg(call, six ? 5 : 4));
  return new RCLXTree(kXTerminal, world->NewColor(red, green, blue));
}

RCLXTree* CLredc(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Part(rule, call, world, 0);
}
RCLXTree* CLgrnc(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Part(rule, call, world, 8);
}
RCLXTree* CLbluc(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return Part(rule, call, world, 16);
}

RCLXTree* CLprint(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const int c = Whole(ProcArg(call, 1));
  static const char* const kParts[] = {"red", "green", "blue"};
  for (int k = 0; k < 3; ++k) {
    RString part;
    // Shifts of 0, 8 and 16 match the order of the names in kParts.
    part.Printf("%d", (c >> (8 * k)) & 255);
    world->showList.Add(kParts[k], 0);
    world->showList.Add(part.Text(), 0);
  }
  const RCLRule* named = world->ClosestColor(c);
  if (!named) return nullptr;
  world->showList.Add("-", 0);
  // An exact match shows just the name; any difference puts "close to" before it.
  if (Whole(named->auxiliary) != c) {
    world->ShowAndSay("close");
    world->ShowAndSay("to");
  }
  for (int k = 0; k < named->body.Count(); ++k) world->ShowAndSay(named->body[k]->Text());
  return nullptr;
}

RCLXTree* CLclose(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLRule* named = world->ClosestColor(Whole(LastArg(call)));
  if (!named) return new RCLXTree("no nearby color?");
  // A copy, since the rule keeps its stored value.
  return RCLXTree::intClone(named->auxiliary);
}
