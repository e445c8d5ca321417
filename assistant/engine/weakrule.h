// Weak holders of rules: objects that keep rules without owning them. A
// rule tells each of its holders when it is destroyed, before anything of
// it is released, so no holder ever sees a freed rule.
#pragma once

#include "core/base/tab.h"

class RCLRule;

class WeakRuleHolder {
 public:
  virtual void RuleDying(RCLRule* rule) = 0;

 protected:
  ~WeakRuleHolder() = default;  // holders are never deleted through this type
};

// A set of rules sorted by identity; a rule appears at most once.
class WeakRuleList final : public WeakRuleHolder {
 public:
  WeakRuleList() = default;
  ~WeakRuleList();  // unregisters from every rule it holds
  WeakRuleList(const WeakRuleList&) = delete;
  WeakRuleList& operator=(const WeakRuleList&) = delete;

  // False when the rule is already there.
  bool Insert(RCLRule* rule);
  void RuleDying(RCLRule* rule) override;

  int Count() const { return rules.Count(); }
  RCLRule* operator[](int i) const { return rules[i]; }
  bool Contains(const RCLRule* rule) const;

 private:
  int Place(const RCLRule* rule) const;  // lower bound by identity
  Tab<RCLRule*> rules;
};

// One rule, or null once it has been destroyed.
class WeakRulePtr final : public WeakRuleHolder {
 public:
  WeakRulePtr() = default;
  ~WeakRulePtr();
  WeakRulePtr(const WeakRulePtr&) = delete;
  WeakRulePtr& operator=(const WeakRulePtr&) = delete;

  WeakRulePtr& operator=(RCLRule* rule);
  RCLRule* Get() const { return rule; }
  void RuleDying(RCLRule* dying) override;

 private:
  RCLRule* rule = nullptr;
};
