/*
 * Helpers without state of their own that read arguments, look up atoms and rules, and build name
 * trees. Several report a miss as null, 0 or -1, so calls can be chained: ArgRule on a missing
 * argument gives null, and BodyPlace on that null rule gives -1. The Known functions search the
 * dictionary without adding to it.
 */
#include "assistant/procs/ruleargs.h"

#include <algorithm>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"

RCLAtom* ArgAtom(const RCLXTree* call, int i) {
  const RCLXTree* a = ProcArg(call, i);
  return a ? a->Atom() : nullptr;
}

void ArgWords(const RCLXTree* call, int i, RAtomList& out) {
  const RCLXTree* list = ProcArg(call, i);
  for (int k = 0; list && k < list->Count(); ++k)
    if (list->Child(k) && list->Child(k)->Atom()) out.Add(list->Child(k)->Atom());
}

RCLRule* ArgRule(RCLWorld* world, const RCLXTree* arg) {
  return arg && arg->Atom() ? world->rules->FindRule(arg->Atom()) : nullptr;
}

RCLRule* RuleByText(RCLWorld* world, const char* text) {
  RCLAtom* name = world->NewAtom(text, Stock(kStockRule));
  name->AddRef();
  RCLRule* r = world->rules->FindRule(name);
  Release(name);
  return r;
}

int ElementCount(const RCLXTree* arg) {
  if (!arg) return 0;
  return arg->Type() == kXList ? arg->Count() : 1;
}

const RCLXTree* Element(const RCLXTree* arg, int i) {
  // Pair it with ElementCount, which gives 0 for a null arg that this would dereference. For a
  // single value the count is 1 and i is ignored.
  return arg->Type() == kXList ? arg->Child(i) : arg;
}

RCLXTree* YesNo(bool yes) { return new RCLXTree(kXTerminal, Stock(yes ? kStockYes : kStockNo)); }

RCLXTree* NameOf(const RCLRule* rule) { return new RCLXTree(kXTerminal, rule->name); }

RCLXTree* NameList(const Tab<RCLRule*>& rules) {
  auto* list = new RCLXTree(kXList);
  for (int k = 0; k < rules.Count(); ++k) list->Append(NameOf(rules[k]));
  return list;
}

void SortByNumber(Tab<RCLRule*>& rules) {
  std::stable_sort(rules.Items(), rules.Items() + rules.Count(),
                   [](const RCLRule* a, const RCLRule* b) { return a->number < b->number; });
}

int BodyPlace(const RCLRule* rule, const RCLAtom* symbol) {
  for (int k = 0; rule && symbol && k < rule->body.Count(); ++k)
    if (rule->body[k] == symbol) return k;
  return -1;
}

int BodyCount(const RCLRule* rule, const RCLAtom* symbol) {
  int n = 0;
  for (int k = 0; rule && symbol && k < rule->body.Count(); ++k) n += rule->body[k] == symbol;
  return n;
}

RCLAtom* TagAtom(RCLWorld* world, RCLAtom* tag, int create) {
  // Tags that are already strings, or of another kind than word, pass through as they are.
  if (!tag || tag->Kind() != Stock(kStockWord)) return tag;
  if (create) return world->NewString(tag->Text());
  return world->dict->FindNoAdd(tag->Text(), tag->Len(), Stock(kStockString));
}

RCLAtom* KnownNonTerm(RCLWorld* world, const char* name) {
  // Both "tracker" and "_tracker" are looked up as "_tracker".
  RString text(name && name[0] == '_' ? "" : "_");
  text.Append(name);
  return world->dict->FindNoAdd(text.Text(), text.Len(), Stock(kStockNonTerminal));
}

RCLAtom* KnownWord(RCLWorld* world, const char* text) {
  return world->dict->FindNoAdd(text, RString(text).Len(), Stock(kStockWord));
}

bool LeadingInteger(const char* text, int64_t* out) {
  const char* p = text ? text : "";
  const bool negative = *p == '-';
  if (negative) ++p;
  // One past INT64_MAX is still -2^63.
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  uint64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const auto digit = static_cast<uint64_t>(*p - '0');
    // Tested before multiplying, so n cannot wrap. After 922337203685477580 a digit 8 is refused
    // for a positive number, as (limit - 8) / 10 ends in 579, but accepted after a minus, where it
    // ends in 580. On false, *out is not written.
    if (n > (limit - digit) / 10) return false;
    n = n * 10 + digit;
  }
  *out = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
  return true;
}
