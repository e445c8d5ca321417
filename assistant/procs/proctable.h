// The built-in procedure table: every procedure of the rule language by
// name, in the table's fixed order, and the precondition procedures. A
// name beginning with "$" marks a procedure that receives its call
// unevaluated. An entry without a function is registered all the same: a
// call of it is the evaluator's "no executable procedure" error.
#pragma once

#include "assistant/procs/atom.h"

struct RCLProcEntry {
  const char* name;
  RCLProc function;
};

struct RCLPrecondEntry {
  const char* name;
  RCLPrecond function;
};

constexpr int kProcCount = 644;
constexpr int kPrecondCount = 21;

// In table order.
const RCLProcEntry* ProcTable(int* count);
const RCLPrecondEntry* PrecondTable(int* count);
