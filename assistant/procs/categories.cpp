/*
 * Turns category and item definitions into rules, and moves or tests each category's current item
 * in the world. An item is an atom whose kind is its category's name space, so the procedures that
 * start from an item get the category from its kind. Its integer holds a time stamp from
 * CTXnewitem, by which eCTXthis later recognizes it. CTXsetcat and CTXclrcat both go through
 * SetCurrent, so that a change of item is followed by a new decision on the live rules.
 */
#include "assistant/procs/categories.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contexts.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/ruledefs.h"
#include "scene/types/uid.h"

namespace {

RCLXTree* NotACategory() { return new RCLXTree("not defined as a context category"); }

// Makes the category's current item the item (none for null), then
// re-decides which rules are live.
RCLXTree* SetCurrent(RCLWorld* world, const char* category, RCLAtom* item) {
  // An unknown category changes nothing, so the live rules are left as they are.
  if (!world->SetCurrentContext(category, item)) return NotACategory();
  world->CheckContextAll();
  return nullptr;
}

}  // namespace

RCLXTree* CTXnewcat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The category is the last argument, however many words the sentence has before it.
  RCLAtom* category = call->Count() > 0 ? ArgAtom(call, call->Count() - 1) : nullptr;
  if (!category) return nullptr;
  RAtomList body;
  body.Add(category);
  RCLRule* named = world->NewRule(world->NewNonTerm("categoryname"), body, Stock(kStockLLarg1));
  // The same list serves for the second rule, whose body is "my" and the category.
  body.Clear();
  body.Add(world->NewWord("my"));
  body.Add(category);
  RCLRule* current =
      world->NewRule(world->NewNonTerm("categoryitem"), body, world->FindProc("CTXmine", 0));
  auto* both = new RCLXTree(kXList);
  both->Append(NameOf(named));
  both->Append(NameOf(current));
  return both;
}

RCLXTree* CTXnewitem(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* category = ArgAtom(call, 2);
  RAtomList body;
  ArgWords(call, 4, body);
  // Checked before anything is filed, so an item without a category or words leaves no rule
  // behind.
  if (!category || body.Count() == 0) return nullptr;
  RString text;
  // The item's text is its words joined by single spaces: "north" and "wing" make "north wing".
  for (int k = 0; k < body.Count(); ++k) {
    if (k) text.AppendChar(' ');
    text.Append(body[k]->Text());
  }
  RCLRule* r =
      world->NewRule(world->NewNonTerm("categoryitem"), body, world->FindProc("CTXdefval", 0));
  RCLAtom* item = world->NewAtom(text, world->NewNameSpace(category->Text()));
  // The stamp serves as the item's identity in eCTXthis.
  item->integer = CurrentTimeStamp();
  // The item becomes the rule's stored value, the one CTXdefval answers with when the rule runs.
  r->SetAuxiliary(new RCLXTree(kXTerminal, item));
  return NameOf(r);
}

RCLXTree* CTXsetcat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* item = ArgAtom(call, 4);
  if (!item || !item->Kind()) return NotACategory();
  // The item alone is enough to find the category: its kind was made from the category's text in
  // CTXnewitem.
  RString category;
  world->PlainName(item->Kind(), category);
  return SetCurrent(world, category.Text(), item);
}

RCLXTree* CTXclrcat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* category = call->Count() > 0 ? ArgAtom(call, call->Count() - 1) : nullptr;
  if (!category) return NotACategory();
  // A null item leaves the category without a current one.
  return SetCurrent(world, category->Text(), nullptr);
}

RCLXTree* CTXsaycat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* item = ArgAtom(call, 1);
  if (!item) {
    world->ShowAndSay("none");
    return nullptr;
  }
  // The item is shown in the words of the rule that defined it, one at a time, not by the atom's
  // own text.
  const RCLRule* definition = world->GetContextDefinition(nullptr, item);
  if (!definition) return new RCLXTree("unknown context identifier");
  for (int k = 0; k < definition->body.Count(); ++k) world->ShowAndSay(definition->body[k]->Text());
  return nullptr;
}

RCLXTree* CTXmine(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return LLgetval(rule, call, stuff, world);
}

RCLXTree* CTXdefval(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return LLgetval(rule, call, stuff, world);
}

RCLXTree* CTXthis(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // A missing category and a category with no current item end in the same error.
  RCLAtom* current =
      ArgAtom(call, 1) ? world->GetCurrentContext(ArgText(ProcArg(call, 1))) : nullptr;
  if (!current) return new RCLXTree("you haven't said which you are working on now");
  return WorkingOnContext(world, current);
}

RCLXTree* CTXanycat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* item = call->Count() > 0 ? ArgAtom(call, call->Count() - 1) : nullptr;
  if (!item) return new RCLXTree("undefined category item");
  return WorkingOnContext(world, item);
}

RCLXTree* eCTXthis(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* item = ArgAtom(call, 2);
  if (!item) return new RCLXTree("unknown context item");
  RString category;
  if (item->Kind()) world->PlainName(item->Kind(), category);
  RCLAtom* current = world->GetCurrentContext(category.Text());
  // Compares the stamps and not the atoms; with no current item the answer is no.
  return YesNo(current && current->integer == item->integer);
}
