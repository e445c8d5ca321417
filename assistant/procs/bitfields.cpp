/*
 * Defines and runs attributes that stand for one bit of a whole number. BFatrdef files the rules
 * and hangs a list on each, the word's attribute and then the bit number; BFgetatr and BFsetatr
 * run later as the outcomes of those rules and get the list back through BitOf. Both then fetch
 * the current word with ReadWord. The places where they look for the object and the new value
 * follow from the word order of the rule bodies built in BFatrdef, so the two must change
 * together.
 */
#include "assistant/procs/bitfields.h"

#include <cstdint>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr const char* kNotANumber = "bit field expects a number to get the bit from";

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }
RCLXTree* Value(RCLAtom* atom) { return new RCLXTree(kXTerminal, atom); }

// The word's attribute and the bit's index (0 to 31) from a rule's data;
// false without well-formed data.
bool BitOf(const RCLRule* rule, RCLAtom** word, uint32_t* index, bool* numberOk) {
  const RCLXTree* data = rule ? rule->auxiliary : nullptr;
  if (!data || data->Type() != kXList || data->Count() != 2 || !data->Child(0) || !data->Child(1)) return false;
  *word = data->Child(0)->Atom();
  // Masking with 31 keeps the later shifts within the word's 32 bits: 33 becomes 1, and -1 becomes
  // 31.
  int32_t bit = 0;
  *numberOk = data->Child(1)->Atom() && CheckedInt(data->Child(1)->Atom()->number, &bit);
  *index = static_cast<uint32_t>(bit) & 31;
  // True speaks only for the shape of the data. A bad bit number is told through numberOk, so that
  // callers can answer nothing in the first case and an error in the second.
  return true;
}

// The flags word of the object: its whole number, or why there is none (an
// error of the reading itself, or the bit-field error).
bool ReadWord(RCLWorld* world, RCLAtom* object, RCLAtom* attribute, int32_t* word, RCLAtom** kind,
              RCLXTree** failure) {
  RCLXTree* read = world->MetaGET(object, attribute);
  // The error tree itself goes to the caller, who then owns it; any other answer is released
  // below.
  if (read && read->Type() == kXError) {
    *failure = read;
    return false;
  }
  const bool ok = read && read->Type() == kXTerminal && read->Atom() && CheckedInt(read->Atom()->number, word);
  // Taken before the Release, while the tree still holds the atom.
  if (ok) *kind = read->Atom()->Kind();
  RCLXTree::Release(read);
  if (!ok) *failure = Fail(kNotANumber);
  return ok;
}

// The number n as an atom of the kind, with the number atom's values.
RCLAtom* NumberOfKind(RCLWorld* world, double n, RCLAtom* kind) {
  RCLAtom* number = world->NewNumber(n);
  if (!kind || kind == number->Kind()) return number;
  // Keeps the number atom alive while the typed one is made and its values are copied.
  const HeldAtoms held{number};
  RCLAtom* typed = world->NewAtom(number->Text(), kind);
  typed->number = number->number;
  typed->integer = number->integer;
  return typed;
}

}  // namespace

RCLXTree* BFatrdef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The read-only form has 12 items, and both operands sit one place later in it: 11 and 9 instead
  // of 10 and 8.
  const bool readOnly = call->Count() == 12;
  auto* made = new RCLXTree(kXList);
  RCLRule* declaration = nullptr;
  if (world->VerifyIsMetaAttribute(ProcArg(call, 3), &declaration) == 1) made->Append(Value(declaration->name));
  auto* data = new RCLXTree(kXList);
  data->Append(Value(ArgAtom(call, readOnly ? 11 : 10)));
  data->Append(Value(ArgAtom(call, readOnly ? 9 : 8)));
  RCLAtom* type = ArgAtom(call, 1);
  RAtomList getter;
  // The type lands at item 3 of this body, which is where BFgetatr finds the object.
  for (const char* w : {"the", "value", "of"}) getter.Add(world->NewWord(w));
  getter.Add(type);
  getter.Add(Stock(kStockApostrophe));
  getter.Add(Stock(kStockS));
  for (int k = 0; k < declaration->body.Count(); ++k) getter.Add(declaration->body[k]);
  RCLRule* reader = world->NewRule(ArgAtom(call, 6), getter, world->FindProc("BFgetatr", 0));
  // Each rule gets its own copy of the data; the original is released at the end.
  reader->SetAuxiliary(RCLXTree::intClone(data));
  made->Append(Value(reader->name));
  if (!readOnly) {
    RAtomList setter;
    // Here the type is item 1 and the new value comes last, as BFsetatr reads them.
    setter.Add(world->NewWord("set"));
    setter.Add(type);
    setter.Add(Stock(kStockApostrophe));
    setter.Add(Stock(kStockS));
    for (int k = 0; k < declaration->body.Count(); ++k) setter.Add(declaration->body[k]);
    setter.Add(world->NewWord("to"));
    setter.Add(world->NewNonTerm("metavalue"));
    RCLRule* writer = world->NewRule(Stock(kStockNtSentence), setter, world->FindProc("BFsetatr", 0));
    writer->SetAuxiliary(RCLXTree::intClone(data));
    made->Append(Value(writer->name));
  }
  RCLXTree::Release(data);
  return made;
}

RCLXTree* BFgetatr(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* attribute = nullptr;
  uint32_t index = 0;
  bool numberOk = false;
  if (!BitOf(rule, &attribute, &index, &numberOk)) return nullptr;
  if (!numberOk) return Fail(kNotANumber);
  int32_t word = 0;
  RCLAtom* kind = nullptr;
  RCLXTree* failure = nullptr;
  if (!ReadWord(world, ArgAtom(call, 3), attribute, &word, &kind, &failure)) return failure;
  // Shifted as unsigned, so bit 31 of a negative word comes out as 1. For the word 10, index 3
  // gives 1 and index 2 gives 0.
  const double bit = (static_cast<uint32_t>(word) >> index) & 1u;
  // The bit takes the name space of the rule's head as its kind; without a head it stays a plain
  // number.
  RCLAtom* space = rule->head ? world->IntoNameSpace(rule->head) : nullptr;
  return Value(NumberOfKind(world, bit, space));
}

RCLXTree* BFsetatr(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* attribute = nullptr;
  uint32_t index = 0;
  bool numberOk = false;
  if (!BitOf(rule, &attribute, &index, &numberOk)) return nullptr;
  if (!numberOk) return Fail(kNotANumber);
  RCLAtom* object = ArgAtom(call, 1);
  int32_t word = 0;
  RCLAtom* kind = nullptr;
  RCLXTree* failure = nullptr;
  if (!ReadWord(world, object, attribute, &word, &kind, &failure)) return failure;
  const uint32_t mask = 1u << index;
  const uint32_t old = static_cast<uint32_t>(word);
  // Zero clears the bit and any other value sets it, leaving the rest alone: with index 3 the mask
  // is 8, so 5 becomes 13 when set and 13 becomes 5 when cleared.
  const uint32_t next = ArgNumber(LastArg(call)) == 0 ? old & ~mask : old | mask;
  // Written back signed and in the kind it was read with: setting bit 31 of 0 writes -2147483648.
  RCLAtom* written = NumberOfKind(world, static_cast<int32_t>(next), kind);
  const HeldAtoms held{written};
  return world->MetaSETD(object, attribute, written);
}
