// What the procedures about rules share: reading atoms, word lists and rule
// names from arguments, and making the answers (yes or no, a rule's name,
// a list of rule names).
#pragma once

#include <cstdint>

#include "core/base/tab.h"

class RAtomList;
class RCLAtom;
class RCLRule;
class RCLWorld;
class RCLXTree;

// The atom of argument i; null when missing.
RCLAtom* ArgAtom(const RCLXTree* call, int i);
// Appends the atoms of the children of argument i (a list), in order;
// children without an atom are left out.
void ArgWords(const RCLXTree* call, int i, RAtomList& out);
// The rule an argument names; null for none.
RCLRule* ArgRule(RCLWorld* world, const RCLXTree* arg);
// The rule named by a text. The name atom is held only for the lookup, so
// a text that names no rule leaves no atom behind.
RCLRule* RuleByText(RCLWorld* world, const char* text);
// The elements an argument names: the children of a list, else the
// argument itself.
int ElementCount(const RCLXTree* arg);
const RCLXTree* Element(const RCLXTree* arg, int i);

// A value of the word "yes" or "no".
RCLXTree* YesNo(bool yes);
// A value of the rule's name.
RCLXTree* NameOf(const RCLRule* rule);
// A list of the rules' names, in table order.
RCLXTree* NameList(const Tab<RCLRule*>& rules);
// Ascending rule number.
void SortByNumber(Tab<RCLRule*>& rules);
// The first place of the symbol in the rule's body; -1 when absent or
// without a rule.
int BodyPlace(const RCLRule* rule, const RCLAtom* symbol);
// How many times the symbol occurs in the rule's body.
int BodyCount(const RCLRule* rule, const RCLAtom* symbol);
// A tag as rules keep it: a word stands for the string of its text. With
// create 0 a string nobody made yet gives null.
RCLAtom* TagAtom(RCLWorld* world, RCLAtom* tag, int create);
// A nonterminal ("_" added when missing) only looked up, never made: null
// when no atom has the name, so a probe or comparison leaves no atom
// behind.
RCLAtom* KnownNonTerm(RCLWorld* world, const char* name);
// A word only looked up, never made: null when no atom has the text, so
// a comparison leaves no atom behind.
RCLAtom* KnownWord(RCLWorld* world, const char* text);
// The decimal integer a text starts with ("-" and digits, no digits 0);
// false when its digits run past 64 bits.
bool LeadingInteger(const char* text, int64_t* out);
