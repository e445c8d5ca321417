#include "assistant/engine/weakrule.h"

#include <cstdint>

#include "assistant/engine/rule.h"

namespace {
uintptr_t Id(const RCLRule* r) { return reinterpret_cast<uintptr_t>(r); }
}  // namespace

int WeakRuleList::Place(const RCLRule* rule) const {
  int lo = 0, hi = rules.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Id(rules[mid]) < Id(rule))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool WeakRuleList::Contains(const RCLRule* rule) const {
  const int i = Place(rule);
  return i < rules.Count() && rules[i] == rule;
}

bool WeakRuleList::Insert(RCLRule* rule) {
  const int i = Place(rule);
  if (i < rules.Count() && rules[i] == rule) return false;
  rules.InsertAt(i, rule);
  rule->AddHolder(this);
  return true;
}

void WeakRuleList::RuleDying(RCLRule* rule) {
  const int i = Place(rule);
  if (i < rules.Count() && rules[i] == rule) rules.RemoveAt(i);
}

WeakRuleList::~WeakRuleList() {
  for (RCLRule* r : rules) r->RemoveHolder(this);
}

WeakRulePtr& WeakRulePtr::operator=(RCLRule* r) {
  if (rule) rule->RemoveHolder(this);
  rule = r;
  if (rule) rule->AddHolder(this);
  return *this;
}

void WeakRulePtr::RuleDying(RCLRule*) { rule = nullptr; }

WeakRulePtr::~WeakRulePtr() { *this = nullptr; }
