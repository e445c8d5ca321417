// The adjective procedures: noun phrases over all objects of a kind, the
// tests and combinators that filter a candidate list, picks by position,
// order and name, and questions whether objects pass an adjective. The
// procedures whose names begin with "$" in the table receive their call
// unevaluated; the candidate list arrives in the RCLStuff (stuff.h).
#pragma once

#include "assistant/procs/atom.h"

#define QM_ADJ_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
// Noun phrases: the adjectives applied to all objects of the noun's kind;
// 1, 3 and 5 answer the one object left, 2, 4 and 6 what the adjectives
// leave.
QM_ADJ_PROC(MetaAdj1);
QM_ADJ_PROC(MetaAdj2);
QM_ADJ_PROC(MetaAdj3);
QM_ADJ_PROC(MetaAdj4);
QM_ADJ_PROC(MetaAdj5);
QM_ADJ_PROC(MetaAdj6);
// Tests by value and comparison, the yes-or-no comparisons, and the
// combinators.
QM_ADJ_PROC(AJmval);
QM_ADJ_PROC(AJnmval);
QM_ADJ_PROC(AJcmp);
QM_ADJ_PROC(BLcmp1);
QM_ADJ_PROC(BLcmp2);
QM_ADJ_PROC(AJandSC);
QM_ADJ_PROC(AJandCC);
QM_ADJ_PROC(AJorCC);
QM_ADJ_PROC(AJpass1);
QM_ADJ_PROC(AJpass2);
QM_ADJ_PROC(AJpass3);
// Position and order. Without a candidate list AJfirst, AJlast and AJordin
// answer "bad adjective test list"; a count that is NaN, infinite or past
// 32 bits keeps none (AJfirst, AJlast) or is the procedure's error.
QM_ADJ_PROC(AJfirst);
QM_ADJ_PROC(AJlast);
QM_ADJ_PROC(AJordin);
QM_ADJ_PROC(AJsort);
// Names, compared ignoring the case of ASCII letters only.
// AJcontaining keeps names that contain the text; names shorter than the
// text are skipped, also when negated.
QM_ADJ_PROC(AJnamed);
QM_ADJ_PROC(AJstarting);
QM_ADJ_PROC(AJending);
QM_ADJ_PROC(AJcontaining);
// Questions over one object, a set, or all objects of a kind.
QM_ADJ_PROC(AJcond1);
QM_ADJ_PROC(AJcond2);
QM_ADJ_PROC(AJcond3);
// Adjectives the user defines: by a condition on each candidate, or as a
// shorthand for an adjective expression. The definitions ("$") make a
// "simpleadjective" rule whose stored data is the kind and the
// unevaluated condition or expression; the meanings are those rules'
// outcomes.
QM_ADJ_PROC(AJdefcond);
QM_ADJ_PROC(AJmncond);
QM_ADJ_PROC(AJdefcadj);
QM_ADJ_PROC(AJmncadj);
#undef QM_ADJ_PROC

// Rejects a noun phrase whose named adjective values the noun's kind has
// no attribute for.
int MetaAdjPC(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);
