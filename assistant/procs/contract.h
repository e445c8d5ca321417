// The procedures that belong to the procedure contract itself: the
// argument pass-throughs, the running rule's name, the answer for a
// sentence nothing understood, and the version text.
#pragma once

#include "assistant/procs/atom.h"

// Arguments are read by position from 0; a position past the list's count
// reads as null.
const RCLXTree* ProcArg(const RCLXTree* call, int index);

RCLXTree* LLarg1(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLarg2(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLarg3(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLarg4(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The last argument; null for an empty list.
RCLXTree* LLargN(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The running rule's name; null when reached without a rule.
RCLXTree* LLmyrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// "Sorry, I don't understand. " and the possible-error texts after it.
RCLXTree* RLnothing(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The answer for a sentence of several readings: each reading is shown as
// "interpretation %d: " and its bracketed form, the readings become the
// world's alternatives list, and the value is the error "I can take this
// several different ways.". Receives its call unevaluated.
RCLXTree* RLambig(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// "parlune version 2025.02 build 1072 with rules version %.3lf", and the
// main program's version once the link has it.
RCLXTree* LLabout(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The assistant's own version and build.
constexpr double kParluneVersion = 2025.02;
constexpr int kParluneBuild = 1072;
