// What the procedure families share: the open procedure's steps, whole
// numbers, step references and their renumbering.
#pragma once

#include <cstdint>

#include "assistant/procs/atom.h"
#include "core/base/tab.h"

// The current procedure (null once its rule is gone) and its stored list of
// steps (null when it has none).
RCLRule* CurrentProcedure(RCLWorld* world);
RCLXTree* ProcedureBody(const RCLRule* procedure);
int StepCount(const RCLRule* procedure);
// Replaces the procedure's steps by the tree (taken).
void SetProcedureBody(RCLRule* procedure, RCLXTree* body);

// True with the value in *out when it is a 32-bit integer exactly.
bool WholeNumber(double value, int32_t* out);
// The number of an argument's atom rounded, halves to even; 0 when it does
// not fit.
int32_t RoundedArg(const RCLXTree* arg);

// The nonterminal of the atom's kind: "_tracker" for an atom of kind
// "@tracker"; null without an atom or a kind.
RCLAtom* KindType(RCLWorld* world, const RCLAtom* atom);

// A value node of a new number, or of the step atom.
RCLXTree* NumberValue(RCLWorld* world, double v);
RCLXTree* StepValue(RCLWorld* world, int n);

// Whether the node calls a rule that names a step by its number ("step"
// and a number).
bool IsStepReference(RCLWorld* world, const RCLXTree* node);
// The number a step reference names, rounded.
int StepReferenceNumber(const RCLXTree* node);
// Points the reference at step n.
void SetStepReference(RCLWorld* world, RCLXTree* node, int n);
// Rewrites every step reference in the tree by map (old index -> new
// index): below 1 becomes 1, past the map its size + 1.
void RenumberStepRefs(RCLWorld* world, RCLXTree* tree, const Tab<int>& map);
// The type a list of steps returns: a nonterminal, null when no step
// returns anything, or the word "no" when the returns disagree.
RCLAtom* FindReturnType(RCLWorld* world, const RCLXTree* tree);

// The current resolver pushed (a new one current) and popped back.
void PushResolver(RCLWorld* world, RCLResolver* fresh);
void PopResolver(RCLWorld* world);

// The stop values that the procedure library makes beside the engine's:
// a break out of a run or a repetition, and an end of the steps.
constexpr uint32_t kXBreak = 7;
constexpr uint32_t kXEndSteps = 8;

// The texts of a loop that the user halted or the assistant's exit ended;
// null while it may go on. A halt request is consumed, and ends the whole
// request: the loops around this one stop with the same text.
const char* LoopCanceled(RCLWorld* world);

// The most times a statement is repeated, repetitions within repetitions
// multiplied: a count typed by mistake (or read back from a rules file)
// must not hold the assistant for minutes.
constexpr int32_t kMaxRepeats = 1000000;
// A repetition's count: null with the count in *out when it may run, else
// why not. A count that passes the bound only with the repetitions around
// it ends the whole request, or each of theirs would meet it again.
const char* RepeatCount(RCLWorld* world, double value, int32_t* out);

// A repetition's count in the product of those running, while it lives.
class Repeating {
 public:
  Repeating(RCLWorld* w, int32_t times);
  ~Repeating();
  Repeating(const Repeating&) = delete;
  Repeating& operator=(const Repeating&) = delete;

 private:
  RCLWorld* world;
  int64_t outer;
};
