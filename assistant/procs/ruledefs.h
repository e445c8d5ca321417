// The procedures that teach the rule set by talking: each makes one rule
// from parts of the sentence understood and answers its name; the value
// rules keep a copy of a value that their outcome gives back later.
#pragma once

#include "assistant/procs/atom.h"

// New rules: a phrasing with a named outcome, a pass-through of one word,
// a stored value, a number, a substitution and a canned reply.
RCLXTree* LLaddrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLtrvrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLaddval(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLdefnum(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLdefsubst(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLdsnark(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The nonterminal a word names ("_" added when missing).
RCLXTree* LLnontrm(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Gives the rule named by argument 0 the precondition named by argument 2.
// A name no precondition has is kept all the same, with the warning
// "precondition doesn't exist"; a rule name of no rule is skipped with the
// warning "can't find the rule".
RCLXTree* LLadcond(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The outcomes of the value rules: a copy of the running rule's value;
// the ambiguous atom of the rule's name; the canned reply shown and said.
RCLXTree* LLgetval(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLgetnmv(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLambnmv(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLbsnark(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
