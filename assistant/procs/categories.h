// Categories of things the user works on, their items, the current item of
// each, and the working-on context that holds while an item is current.
#pragma once

#include "assistant/procs/atom.h"

// Defining a category (its name rule and current-item rule) and an item
// (its rule and its atom, kind the category, stamped).
RCLXTree* CTXnewcat(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXnewitem(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Setting and clearing the current item ("not defined as a context
// category"), then re-deciding which rules are live; showing an item.
RCLXTree* CTXsetcat(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXclrcat(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXsaycat(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The outcomes of the current-item and item rules: the running rule's
// value.
RCLXTree* CTXmine(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXdefval(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The working-on context of the current item ("you haven't said which you
// are working on now") or of a given item, and its evaluator.
RCLXTree* CTXthis(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXanycat(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXthis(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
